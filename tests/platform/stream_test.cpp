/*
 * Exercises the memory and file streams through their common interface, plus the temporary-file
 * helper. A shared script writes, seeks and cuts on either stream type and returns the bytes left,
 * so both can be held to one expected result. The remaining tests cover copying between streams,
 * the errors raised on short reads, bad seeks and failed opens, and the name and permissions of a
 * temporary file. Files live in a fresh directory per test, removed afterwards.
 */
#include "platform/stream.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

using namespace korvant::platform;
namespace fs = std::filesystem;

namespace {

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the path has to be a writable string;
        // afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "korvant-stream-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string FileText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

// One script of writes, seeks and cuts; memory and file streams end with the same bytes.
std::string RunScript(TStream& s) {
    s.WriteText("abcdef");
    // Six bytes less two is 4, so the next three bytes replace "ef" and add one: "abcdEFG", size
    // 7.
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::End), 4);
    s.WriteText("EFG");  // overwrites and extends
    s.SetPosition(10);   // beyond the end: the gap fills with zero bytes
    s.WriteText("xy");
    EXPECT_EQ(s.Size(), 12u);
    s.SetPosition(5);
    // Cuts at the current position and leaves "abcdE".
    s.Truncate();
    EXPECT_EQ(s.Size(), 5u);
    s.SetSize(7);  // extends with zero bytes, the position stays
    EXPECT_EQ(s.Position(), 5u);
    s.SetSize(3);  // and the position follows a cut
    EXPECT_EQ(s.Position(), 3u);
    s.Rewind();
    std::string out(16, '?');
    out.resize(s.Read(out.data(), out.size()));
    return out;
}

}  // namespace

TEST_F(StreamTest, MemoryAndFileStreamsBehaveAlike) {
    TMemoryStream memory;
    EXPECT_EQ(RunScript(memory), "abc");
    EXPECT_EQ(memory.Bytes(), "abc");

    TMemoryStream gap;
    gap.SetPosition(3);
    gap.WriteText("z");
    EXPECT_EQ(gap.Bytes(), std::string("\0\0\0z", 4));

    const fs::path path = dir_ / "a.bin";
    {
        TFileStream file(path, TFileStream::TMode::Create);
        EXPECT_EQ(RunScript(file), "abc");
        EXPECT_EQ(file.Path(), path);
    }
    EXPECT_EQ(FileText(path), "abc");
}

TEST_F(StreamTest, CopyReadExactlyAndFailures) {
    TMemoryStream from(std::string("0123456789"));
    from.SetPosition(2);
    TMemoryStream to;
    EXPECT_EQ(to.CopyFrom(from, 5), 5u);
    // Without a count the copy runs to the source's end: 2 + 5 leaves the source at 7, with "789"
    // to go.
    EXPECT_EQ(to.CopyFrom(from), 3u);
    EXPECT_EQ(to.Bytes(), "23456789");

    char buf[8];
    to.Rewind();
    EXPECT_THROW(to.ReadBuffer(buf, 9), EStreamError);
    EXPECT_THROW(to.Seek(-1, TSeekOrigin::Beginning), EStreamError);
    EXPECT_EQ(to.TakeBytes(), "23456789");
    EXPECT_EQ(to.Size(), 0u);

    // A file copy goes through the buffer; a missing file names itself and keeps errno.
    {
        TFileStream file(dir_ / "copy.bin", TFileStream::TMode::Create);
        TMemoryStream big(std::string(300000, 'k'));
        // The file must already exist to be opened for reading. The writer is still open during
        // the read back, so the bytes have to be visible before it closes.
        TFileStream reread(dir_ / "copy.bin", TFileStream::TMode::Read);
        EXPECT_EQ(file.CopyFrom(big), 300000u);
        TMemoryStream back;
        EXPECT_EQ(back.CopyFrom(reread), 300000u);
        EXPECT_EQ(back.Bytes(), big.Bytes());
    }
    try {
        TFileStream missing(dir_ / "mangler.bin", TFileStream::TMode::Read);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EStreamError& e) {
        // Read errno first, before another library call can change it.
        EXPECT_EQ(errno, ENOENT);
        EXPECT_NE(std::string(e.what()).find("mangler.bin"), std::string::npos) << e.what();
    }
    TFileStream readOnly(dir_ / "copy.bin", TFileStream::TMode::Read);
    EXPECT_THROW(readOnly.WriteText("x"), EStreamError);
}

TEST_F(StreamTest, TemporaryFileNextToItsTarget) {
    fs::path temp;
    auto file = TFileStream::CreateTemporary(dir_ / "target.zip", temp);
    EXPECT_EQ(temp.parent_path(), dir_);
    EXPECT_EQ(temp.filename().string().rfind("target.zip.", 0), 0u);
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    file->WriteText("data");
    file->Sync();
    EXPECT_EQ(FileText(temp), "data");
}
