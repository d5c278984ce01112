/*
 * Exercises the memory, string and file streams through their shared calls for reading, writing
 * and positioning. The first test runs one stream through a chain of steps, so each expectation
 * rests on the position and contents left by the lines before it. The second writes, patches and
 * rereads one file in three scopes, each ending its stream before the next opens the same path.
 */
#include "report/rtf_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/rtf_tokenizer.h"

namespace korvant::report {
namespace {

TEST(RtfStream, MemoryAndStringStreams) {
    TRtfStringStream s("abcdef");
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(s.ReadText(10), "ef");
    EXPECT_EQ(s.ReadText(10), "");
    s.SetPosition(8);  // beyond the end: the gap fills with zero bytes
    s.WriteText("xy");
    EXPECT_EQ(s.Text(), std::string("abcdef\0\0xy", 10));
    s.SetPosition(1);
    s.WriteText("BCDEFGHIJKL");  // overwrites and extends
    EXPECT_EQ(s.Text(), "aBCDEFGHIJKL");
    s.SetSize(3);
    // The write from 1 left the position at 12, past the new size, so SetSize pulls it back to the
    // end.
    EXPECT_EQ(s.Position(), 3u);
    EXPECT_EQ(s.Text(), "aBC");
    EXPECT_EQ(TRtfStringStream(std::string(300, 'z')).FirstText(), std::string(256, 'z'));
    EXPECT_EQ(TRtfStringStream("{\\rtf1").FirstText(), "{\\rtf1");

    TRtfStringStream from("0123456789");
    from.SetPosition(2);
    TMemoryStream to;
    EXPECT_EQ(to.CopyFrom(from, 5), 5u);
    // Without a count the copy takes what is left: 10 - 2 - 5 = 3 bytes.
    EXPECT_EQ(to.CopyFrom(from), 3u);
    EXPECT_EQ(to.Bytes(), "23456789");
    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
}

TEST(RtfStream, FileStream) {
    const auto dir = std::filesystem::temp_directory_path() / "korvant_rtf_stream_test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "a.rtf";
    {
        TFileStream f(path, TFileStream::TMode::Create);
        f.WriteText("{\\rtf1 hei}");
        EXPECT_EQ(f.Size(), 11u);
        // Keeps the seven bytes "{\rtf1 ", to which the next scope appends.
        f.SetSize(7);
        EXPECT_EQ(f.Position(), 7u);
    }
    {
        TFileStream f(path, TFileStream::TMode::ReadWrite);
        f.SetPosition(7);
        f.WriteText("h\xe5}");
        f.Rewind();
        TRtfTokenizer t(f);
        // The three tokens are "{", "\rtf1 " and "h".
        for (int i = 0; i < 3; ++i) t.Next();
        EXPECT_EQ(t.Text(), "h");
    }
    {
        TFileStream f(path, TFileStream::TMode::Read);
        char buf[32];
        EXPECT_EQ(std::string(buf, f.Read(buf, sizeof buf)), "{\\rtf1 h\xe5}");
        EXPECT_THROW(f.Write("x", 1), EStreamError);
    }
    try {
        TFileStream missing(dir / "missing.rtf", TFileStream::TMode::Read);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.rtf"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvant::report
