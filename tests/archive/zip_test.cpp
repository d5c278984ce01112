/*
 * Checks writing, reading, packing and extraction of zip archives, both as bytes in memory and as
 * files in a temporary folder. Small helpers read and write little-endian fields, so a test can
 * build an archive, find a header field, damage it and open the result. Records are located from
 * the back: the end record gives the directory offset, and the central records are walked from
 * there. Tests of the format use TZipFile on memory streams, while tests of whole runs use TZip
 * and ExtractFromZip on disk. Many error texts are compared word for word, so a changed message in
 * the library has to be changed here as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include "../common/expect_throw.h"

#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "archive/names.h"
#include "archive/zip.h"
#include "archive/zlibstream.h"
#include "test_util.h"

using namespace korvant::archive;
using namespace archive_test;

namespace {

// Zip fields are little-endian: the bytes 50 4B read as 0x4B50. Both at and at + 1 must lie inside
// d, as nothing here checks the range.
std::uint16_t get16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
// Low half first: the bytes 50 4B 03 04 give 0x04034B50, the signature of a local header.
std::uint32_t get32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return get16(d, at) | (std::uint32_t(get16(d, at + 2)) << 16);
}
// Overwrites in place. The archive keeps its size, so offsets worked out earlier still hold after
// the change.
void set16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<std::uint8_t>(v);
    d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    set16(d, at, static_cast<std::uint16_t>(v));
    set16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Appends where set16 overwrites; for archives that are built up field by field.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// One stored entry laid out by hand, for header forms our own writer never makes.
std::vector<std::uint8_t> rawStoredArchive(const std::string& rawName, const std::string& extra,
                                           std::uint16_t madeBy, std::uint16_t flags,
                                           const std::string& data) {
    const std::uint32_t crc = TCRC32hash::Of(data.data(), data.size());
    // The 26 bytes that the local header and the central record share, from the version needed to
    // the length of the extra field. The central record has the made-by version in front of them,
    // so it is written before this is called.
    auto common = [&](std::string& s) {
        put16(s, 10);
        put16(s, flags);
        put16(s, 0);  // stored
        put16(s, 0);
        // Date 0x21 is month 1 << 5 | day 1 in year 0, that is 1 January 1980, the first day the
        // DOS format can hold.
        put16(s, 0x21);
        // Both sizes below are the same number because the data is stored as it is.
        put32(s, crc);
        put32(s, static_cast<std::uint32_t>(data.size()));
        put32(s, static_cast<std::uint32_t>(data.size()));
        put16(s, static_cast<std::uint16_t>(rawName.size()));
        put16(s, static_cast<std::uint16_t>(extra.size()));
    };
    std::string z;
    put32(z, 0x04034b50);
    common(z);
    z += rawName + extra + data;
    // The directory starts where the data of the single entry ends.
    const std::size_t dirAt = z.size();
    put32(z, 0x02014b50);
    put16(z, madeBy);
    common(z);
    // Comment length, disk number and internal attributes, then the external attributes and the
    // offset of the local header, which is 0 because the entry comes first.
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put32(z, 0);
    put32(z, 0);
    z += rawName + extra;
    const std::size_t dirSize = z.size() - dirAt;
    put32(z, 0x06054b50);
    // Two 16-bit disk numbers written as one zero.
    put32(z, 0);
    // The number of entries on this disk, then in the whole archive.
    put16(z, 1);
    put16(z, 1);
    put32(z, static_cast<std::uint32_t>(dirSize));
    put32(z, static_cast<std::uint32_t>(dirAt));
    put16(z, 0);
    return {z.begin(), z.end()};
}

// One entry for buildArchive. The encryption kind counts only when there is a password.
struct Entry {
    std::string name, data, password;
    TZipEncryption encryption = TZipEncryption::WinZipAES;
};

std::vector<std::uint8_t> buildArchive(const std::vector<Entry>& entries) {
    auto mem = std::make_shared<TMemoryStream>();
    {
        TZipFile zip(mem, TZipFile::TOpenMode::Create);
        for (const Entry& e : entries) {
            // AddEntry returns a reference to the header, and the encryption kind is set through
            // it before WriteEntry writes the data.
            TZipHdr& h = zip.AddEntry(e.name, 1700000000, e.password);
            if (!e.password.empty()) h.Encryption = e.encryption;
            TMemoryStream src(e.data.data(), e.data.size());
            zip.WriteEntry(src);
        }
        // The directory and the end record must be in the stream before its bytes are taken.
        zip.Close();
    }
    return BytesOf(*mem);
}

// The end record is 22 bytes long when the archive has no comment, so this holds only for archives
// without one.
std::size_t endRecord(const std::vector<std::uint8_t>& d) { return d.size() - 22; }
// Walks the directory from the offset at byte 16 of the end record. A central record is 46 bytes
// plus name, extra field and comment, whose lengths stand at 28, 30 and 32: a 7-byte name with
// nothing else puts the next record 53 bytes on. index must be below the number of entries.
std::size_t centralRecord(const std::vector<std::uint8_t>& d, int index) {
    std::size_t pos = get32(d, endRecord(d) + 16);
    for (int i = 0; i < index; ++i)
        pos += 46 + get16(d, pos + 28) + get16(d, pos + 30) + get16(d, pos + 32);
    return pos;
}

// Opens the archive and extracts every entry; returns the first error text, "" when none.
std::string openAndExtractAll(const std::vector<std::uint8_t>& d,
                              const std::string& password = {}) {
    try {
        // Opening stands inside the try as well, so a bad directory and bad entry data are
        // reported in the same way.
        TZipFile zip(MemoryOf(d), TZipFile::TOpenMode::Read);
        for (std::size_t i = 0; i < zip.Count(); ++i) {
            TMemoryStream out;
            zip.ExtractEntry(i, out, password);
        }
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Unlike openAndExtractAll this lets exceptions out, so an archive that cannot be read fails the
// calling test.
std::string extractText(const std::vector<std::uint8_t>& d, std::size_t index,
                        const std::string& password = {}) {
    TZipFile zip(MemoryOf(d), TZipFile::TOpenMode::Read);
    TMemoryStream out;
    zip.ExtractEntry(index, out, password);
    return out.Bytes();
}

// A set makes the comparison independent of the order in the archive; two entries with the same
// name would count as one.
std::set<std::string> entryNames(const fs::path& archive) {
    TZipFile zip(archive, TZipFile::TOpenMode::Read);
    std::set<std::string> names;
    for (std::size_t i = 0; i < zip.Count(); ++i) names.insert(zip.Entry(i).Name);
    return names;
}

// Folders are left out, so tests that care about an empty folder check for it themselves. The
// iterator throws when root does not exist.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) names.insert(e.path().lexically_relative(root).generic_string());
    return names;
}

// Delivers one full buffer and then throws, so WriteEntry fails after it has taken in some data.
class FailingStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override {
        if (calls_++ > 0) throw EStreamError("Read error");
        std::memset(buffer, 'q', count);
        return count;
    }
    std::size_t Write(const void*, std::size_t) override { throw EStreamError("no"); }
    // Pretends to succeed, so the read is what fails.
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }

private:
    int calls_ = 0;
};

}  // namespace

TEST(ZipFiles, FolderAndPatternsStoreRelativeNamesAndRoundTrip) {
    TempDir dir;
    const fs::path src = dir / "src";
    const std::map<std::string, std::string> files = {
        {"a.txt", mixedData(40000, 1)},        {"empty.txt", ""},
        {"blåbærsyltetøy.txt", "norsk"},       {"sub/b.bin", mixedData(300000, 2)},
        {"sub/deeper/c.txt", "dypt nede\r\n"},
    };
    for (const auto& [name, data] : files) writeFile(src / name, data);

    TZip zip;
    zip.FileName = dir / "out.zip";
    zip.Files = {src};
    std::vector<fs::path> progress;
    zip.OnProgress = [&](const fs::path& p) { progress.push_back(p); };
    zip.ZipFiles();
    // One call for each file packed: five here, with folders not counted.
    EXPECT_EQ(progress.size(), files.size());
    // A folder's files keep the folder's own name in front.
    std::set<std::string> expected;
    for (const auto& f : files) expected.insert("src/" + f.first);
    EXPECT_EQ(entryNames(zip.FileName), expected);

    std::string error;
    // An empty list of names extracts the whole archive.
    ASSERT_EQ(ExtractFromZip(zip.FileName, dir / "x", {}, {}, &error), 0) << error;
    for (const auto& [name, data] : files)
        EXPECT_EQ(readFile(dir / "x" / "src" / name), data) << name;

    // A pattern matches in sub-folders too; a plain file goes under its bare name.
    zip.Files = {src / "*.txt", src / "sub" / "b.bin"};
    zip.OnProgress = nullptr;
    // The second run replaces the archive, so no src/ names from the first may be left. Names
    // found by the pattern are relative to the folder in front of it, as in sub/deeper/c.txt.
    zip.ZipFiles();
    EXPECT_EQ(entryNames(zip.FileName),
              (std::set<std::string>{"a.txt", "empty.txt", "blåbærsyltetøy.txt", "sub/deeper/c.txt",
                                     "b.bin"}));

    // Only the listed entries
    ASSERT_EQ(ExtractFromZip(zip.FileName, dir / "y", {"b.bin", "sub/deeper/c.txt"}), 0);
    EXPECT_EQ(filesUnder(dir / "y"), (std::set<std::string>{"b.bin", "sub/deeper/c.txt"}));
}

TEST(ZipFiles, ErrorsKeepTheOldArchive) {
    TempDir dir;
    writeFile(dir / "f.txt", "x");
    TZip zip;
    zip.FileName = dir / "out.zip";
    // An empty list is refused while there is no archive yet.
    EXPECT_THROW_MSG(zip.ZipFiles(), EZip, "No files specified");
    zip.Files = {dir / "f.txt"};
    zip.ZipFiles();
    const std::string before = readFile(zip.FileName);

    // The missing file comes after one that exists, so the run must fail although it has something
    // to pack. The message carries the path or pattern as it was given.
    for (const fs::path& missing : {dir / "nope.txt", dir / "nofolder" / "*.txt"}) {
        zip.Files = {dir / "f.txt", missing};
        EXPECT_THROW_MSG(zip.ZipFiles(), EZip, "File not found (" + missing.string() + ")");
        EXPECT_EQ(readFile(zip.FileName), before);
    }
    // The listing also shows that the failed runs left no temporary file beside the archive.
    EXPECT_EQ(filesUnder(dir.path()), (std::set<std::string>{"f.txt", "out.zip"}));

    // An archive inside the folder it packs does not pack itself.
    zip.Files = {dir.path()};
    // The folder packed is the TempDir itself, which holds both f.txt and out.zip; its own name
    // goes in front of the entry.
    zip.ZipFiles();
    EXPECT_EQ(entryNames(zip.FileName),
              (std::set<std::string>{dir.path().filename().string() + "/f.txt"}));
}

TEST(ZipFiles, RefusalsKeepTheOldArchiveAndNamesStayApart) {
    TempDir dir;
    writeFile(dir / "d1" / "x.txt", "one");
    writeFile(dir / "d2" / "x.txt", "two");
    writeFile(dir / "d2" / "sub" / "y.txt", "deep");
    fs::create_directories(dir / "empty");
    TZip zip;
    zip.FileName = dir / "a.zip";
    zip.Files = {dir / "d1" / "x.txt"};
    zip.ZipFiles();
    const std::string before = readFile(zip.FileName);

    const std::string nothing = "Ingen filer å pakke: mappene og mønstrene inneholder ingen filer";
    // Rows of input and expected message, where an empty message means that packing succeeds. Such
    // a row replaces the archive that the refusals are compared with, so it has to stay last.
    const std::vector<std::pair<std::vector<fs::path>, std::string>> refused = {
        {{dir / "empty"}, nothing},
        {{dir / "d1" / "*.nomatch", dir / "empty"}, nothing},
        {{dir / "a.zip"},
         "Arkivet kan ikke pakkes inn i seg selv (" + (dir / "a.zip").string() + ")"},
        {{dir / "d1" / "x.txt", dir / "d2" / "x.txt"},
         "To filer skulle få samme navn i arkivet, «x.txt»: " + (dir / "d1" / "x.txt").string() +
             " og " + (dir / "d2" / "x.txt").string()},
        {{dir / "d1", dir / "d1" / "x.txt", dir / "*.txt"}, ""},  // d1/x.txt twice
    };
    for (const auto& [files, message] : refused) {
        zip.Files = files;
        if (message.empty()) {  // packed after all
            // The folder and the pattern both reach d1/x.txt under that name, and it is packed
            // once. Named on its own the file is also x.txt, a different entry name, so it is
            // there a second time.
            EXPECT_NO_THROW(zip.ZipFiles());
            continue;
        }
        EXPECT_THROW_MSG(zip.ZipFiles(), EZip, message);
        EXPECT_EQ(readFile(zip.FileName), before);
    }
    // The same file reached twice is packed once (the pattern finds files in sub-folders).
    EXPECT_EQ(entryNames(zip.FileName),
              (std::set<std::string>{"d1/x.txt", "d2/x.txt", "d2/sub/y.txt", "x.txt"}));

    // Folders keep their own names, with or without a trailing slash.
    zip.Files = {dir / "d1", dir.path() / "d2/"};
    // A path that ends in a slash has an empty filename(), so the name d2 has to be found in
    // another way.
    zip.ZipFiles();
    EXPECT_EQ(entryNames(zip.FileName),
              (std::set<std::string>{"d1/x.txt", "d2/x.txt", "d2/sub/y.txt"}));
    ASSERT_EQ(ExtractFromZip(zip.FileName, dir / "out"), 0);
    EXPECT_EQ(readFile(dir / "out" / "d1" / "x.txt"), "one");
    EXPECT_EQ(readFile(dir / "out" / "d2" / "x.txt"), "two");
}

TEST(ZipFiles, ThreadsGiveTheBytesOfOneThreadWithinTheMemoryBudget) {
    TempDir dir;
    // A small budget here: more than it in all, one file too large to hold, empty and
    // incompressible ones.
    constexpr std::uint64_t kBudget = 256 * 1024, kLargest = 64 * 1024;
    // Forty files of 20000 to 59000 bytes, 1580000 in all against a budget of 262144. Each of them
    // is below kLargest, so it may be held in memory.
    for (int i = 0; i < 40; ++i)
        writeFile(dir / "src" / ("f" + std::to_string(100 + i) + ".txt"),
                  mixedData(20000 + 1000 * i, static_cast<unsigned>(i)));
    // One byte above the limit for holding a file in memory.
    writeFile(dir / "src" / "big.bin", mixedData(kLargest + 1, 99));
    writeFile(dir / "src" / "empty.txt", "");
    std::string noise(5000, '\0');
    std::mt19937 rng(3);
    for (auto& c : noise) c = static_cast<char>(rng());
    writeFile(dir / "src" / "noise.bin", noise);

    // Makes a new TZip with the same small limits for each run, so nothing carries over between
    // thread counts.
    auto pack = [&](unsigned threads, const fs::path& archive) {
        TZip zip;
        zip.FileName = archive;
        zip.Files = {dir / "src"};
        zip.Threads = threads;
        zip.BufferBudget = kBudget;
        zip.LargestBuffered = kLargest;
        return zip;
    };
    std::vector<std::string> archives;
    for (unsigned threads : {1u, 4u}) {
        TZip zip = pack(threads, dir / ("t" + std::to_string(threads) + ".zip"));
        std::vector<fs::path> progress;
        zip.OnProgress = [&](const fs::path& p) { progress.push_back(p); };
        zip.ZipFiles();
        // Progress must come in path order with four threads too, whichever thread finishes first.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << threads;
        // The 40 numbered files, big.bin, empty.txt and noise.bin.
        EXPECT_EQ(progress.size(), 43u);
        if (threads > 1) {
            // A peak above zero shows that the threads really did hold packed data; otherwise the
            // budget check below would prove nothing.
            EXPECT_GT(zip.PeakBufferedBytes(), 0u);
            EXPECT_LE(zip.PeakBufferedBytes(), kBudget);
        }
        archives.push_back(readFile(zip.FileName));
    }
    // There is no password, so no random salt can make the two archives differ.
    EXPECT_EQ(archives[0], archives[1]);
    ASSERT_EQ(ExtractFromZip(dir / "t4.zip", dir / "out"), 0);
    EXPECT_EQ(filesUnder(dir / "out" / "src"), filesUnder(dir / "src"));
    EXPECT_EQ(readFile(dir / "out" / "src" / "big.bin"), readFile(dir / "src" / "big.bin"));

    // A file that cannot be read fails the archive at its turn, with its own message.
    fs::permissions(dir / "src" / "f110.txt", fs::perms::none);
    // Root can read a file whatever its mode, and then there is no failure to test.
    if (::access((dir / "src" / "f110.txt").c_str(), R_OK) != 0) {  // not when run as root
        EXPECT_THROW_HAS(pack(4, dir / "t4.zip").ZipFiles(), std::exception, "f110.txt");
        // The archive from the run with four threads must still be there, byte for byte.
        EXPECT_EQ(readFile(dir / "t4.zip"), archives[1]);
    }
}

TEST(ZipFiles, WrongPasswordsOfBothKindsLeaveNoFile) {
    TempDir dir;
    writeFile(dir / "in" / "kalkyle.ls", mixedData(20000, 5));
    // Has the same name as the entry, so a failed extraction that writes too early would destroy
    // it.
    writeFile(dir / "out" / "kalkyle.ls", "older file");
    for (auto [kind, text] : {std::pair{TZipEncryption::WinZipAES, "Feil passord!"},
                              std::pair{TZipEncryption::Traditional, "Feil passord for zip-fil"}}) {
        TZip zip;
        zip.FileName = dir / "p.zip";
        zip.Files = {dir / "in" / "kalkyle.ls"};
        zip.Password = "riktig";
        zip.Encryption = kind;
        zip.ZipFiles();

        std::string error;
        EXPECT_EQ(ExtractFromZip(zip.FileName, dir / "out", {}, "galt", &error), -1);
        EXPECT_EQ(error, text);
        // The older file must be alone in the folder, with no temporary file from the failed run
        // next to it.
        EXPECT_EQ(filesUnder(dir / "out"), (std::set<std::string>{"kalkyle.ls"}));
        EXPECT_EQ(readFile(dir / "out" / "kalkyle.ls"), "older file");

        EXPECT_EQ(ExtractFromZip(zip.FileName, dir / "ok", {}, "riktig", &error), 0) << error;
        EXPECT_EQ(readFile(dir / "ok" / "kalkyle.ls"), readFile(dir / "in" / "kalkyle.ls"));
    }
}

TEST(ZipFile, WrittenHeadersFollowTheFormat) {
    const auto d = buildArchive({{"plain.txt", "hello hello hello", ""},
                                 {"sikret.txt", "abc", "pw"},
                                 {"ærlig.txt", "x", ""}});
    // local header of the plain entry: version 20, no flags, deflate, sizes patched in
    EXPECT_EQ(get32(d, 0), 0x04034b50u);
    // Offsets in a local header: version 4, flags 6, method 8, CRC 14, compressed size 18, size
    // 22. The first entry starts at byte 0, so they can be used directly.
    EXPECT_EQ(get16(d, 4), 20);
    EXPECT_EQ(get16(d, 6), 0);
    EXPECT_EQ(get16(d, 8), 8);
    EXPECT_EQ(get32(d, 14), TCRC32hash::Of("hello hello hello", 17));
    EXPECT_EQ(get32(d, 22), 17u);
    const std::size_t c0 = centralRecord(d, 0);
    EXPECT_EQ(get32(d, c0 + 20), get32(d, 18));  // compressed size equal in both headers
    EXPECT_EQ(get16(d, c0 + 4), 0x0314);         // made on Unix by version 2.0
    EXPECT_EQ(get16(d, c0 + 6), 20);
    // The upper half of the external attributes is the Unix mode: a regular file with rw-r--r--.
    EXPECT_EQ(get32(d, c0 + 38) >> 16, 0100644u);

    // the AES entry: encrypted flag, method 99, AE-2 with no CRC, the extra field 0x9901;
    // "abc" deflated takes 5 bytes, so it is stored (method 0 in the extra field)
    const std::size_t c1 = centralRecord(d, 1);
    EXPECT_EQ(get16(d, c1 + 8), 1);
    EXPECT_EQ(get16(d, c1 + 10), 99);
    EXPECT_EQ(get32(d, c1 + 16), 0u);
    // 23 bytes in all for three bytes of data.
    EXPECT_EQ(get32(d, c1 + 20), 8u + 2 + 3 + 10);  // salt, verifier, "abc", code
    // Four bytes of ID and length, then seven bytes of content.
    ASSERT_EQ(get16(d, c1 + 30), 11);
    // The extra field follows the 46 fixed bytes and the 10 bytes of the name sikret.txt.
    const std::vector<std::uint8_t> extra(d.begin() + c1 + 46 + 10, d.begin() + c1 + 46 + 10 + 11);
    // ID 0x9901 with the low byte first, length 7, version 2 for AE-2, the letters AE, strength 1
    // and real method 0.
    EXPECT_EQ(extra, (std::vector<std::uint8_t>{0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 1, 0, 0}));

    // only a non-ASCII name carries the UTF-8 flag
    EXPECT_EQ(get16(d, c0 + 8) & 0x800, 0);
    EXPECT_EQ(get16(d, centralRecord(d, 2) + 8) & 0x800, 0x800);

    // end record: no disks, counts, directory size and offset, no comment
    const std::size_t e = endRecord(d);
    EXPECT_EQ(get32(d, e), 0x06054b50u);
    EXPECT_EQ(get32(d, e + 4), 0u);
    EXPECT_EQ(get16(d, e + 8), 3);
    EXPECT_EQ(get16(d, e + 10), 3);
    // The directory ends where the end record begins, so its size is the distance between the two.
    EXPECT_EQ(get32(d, e + 12), e - get32(d, e + 16));
    EXPECT_EQ(get16(d, e + 20), 0);

    EXPECT_EQ(extractText(d, 0), "hello hello hello");
    EXPECT_EQ(extractText(d, 1, "pw"), "abc");
}

// A source that cannot seek back, like a pipe.
class PipeStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Reading still works as in a memory stream; only going back fails.
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError("Seek error"); }
};

TEST(ZipFile, DataThatDeflateGrowsIsStoredAndAes256) {
    const std::string noise = [] {
        std::mt19937 rng(7);
        std::string s(30000, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        return s;
    }();
    const std::string text = mixedData(30000, 3);
    struct Case {
        std::string data;
        TZipEncryption encryption;
        int strength;
        std::uint16_t method;  // the real method, in the AES extra field for AES
    };
    // Noise and empty data must come out stored and text deflated, with each kind of encryption
    // they are paired with here. Strength has no effect outside AES.
    const Case cases[] = {
        {noise, TZipEncryption::None, 1, 0},        {text, TZipEncryption::None, 1, 8},
        {"", TZipEncryption::None, 1, 0},           {noise, TZipEncryption::WinZipAES, 1, 0},
        {text, TZipEncryption::WinZipAES, 3, 8},    {noise, TZipEncryption::WinZipAES, 3, 0},
        {noise, TZipEncryption::Traditional, 1, 0}, {text, TZipEncryption::Traditional, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.data.size()) + " bytes, encryption " +
                     std::to_string(int(c.encryption)) + ", strength " +
                     std::to_string(c.strength));
        const std::string pw = c.encryption == TZipEncryption::None ? "" : "pw";
        // Written straight into the archive and packed apart: the same bytes, unless a
        // cipher's random salt or header makes them differ.
        auto streamed = std::make_shared<TMemoryStream>(),
             packed = std::make_shared<TMemoryStream>();
        {
            // Neither archive is closed by hand: leaving the block has to finish the directory, as
            // the records are read right after it.
            TZipFile a(streamed, TZipFile::TOpenMode::Create),
                b(packed, TZipFile::TOpenMode::Create);
            TZipHdr& h = a.AddEntry("f", 1700000000, pw);
            h.Encryption = c.encryption;
            h.AesStrength = c.strength;
            TMemoryStream src(c.data.data(), c.data.size());
            a.WriteEntry(src);
            // The same header as above, made without an archive. PackEntry takes it over, so h2
            // must not be used afterwards.
            TZipHdr h2 = TZipFile::NewEntry("f", 1700000000, pw);
            h2.Encryption = c.encryption;
            h2.AesStrength = c.strength;
            TMemoryStream src2(c.data.data(), c.data.size());
            b.WritePacked(TZipFile::PackEntry(std::move(h2), src2));
        }
        // The local header stands at byte 0, so its bytes 4 to 29 match bytes 6 to 31 of the
        // central record, which has the made-by version in front.
        for (const auto& mem : {streamed, packed}) {
            const auto d = BytesOf(*mem);
            const std::size_t c0 = centralRecord(d, 0);
            // What encryption adds to the data. AES has a salt of 4 * strength + 4 bytes, a 2-byte
            // verifier and a 10-byte code: 20 bytes for strength 1 and 28 for strength 3. The
            // traditional cipher adds a 12-byte header.
            const std::size_t overhead = c.encryption == TZipEncryption::WinZipAES
                                             ? 4 * c.strength + 4 + 2 + 10
                                         : c.encryption == TZipEncryption::Traditional ? 12
                                                                                       : 0;
            if (c.encryption == TZipEncryption::WinZipAES) {
                EXPECT_EQ(get16(d, c0 + 10), 99);
                // 46 fixed bytes, 1 for the name f, then 8 in the extra field for ID, length,
                // version and vendor letters. The method follows in the next two bytes.
                EXPECT_EQ(d[c0 + 46 + 1 + 8], c.strength);  // strength byte of the extra field
                EXPECT_EQ(get16(d, c0 + 46 + 1 + 9), c.method);
            } else {
                EXPECT_EQ(get16(d, c0 + 10), c.method);
            }
            if (c.method == 0) {
                EXPECT_EQ(get32(d, c0 + 20), c.data.size() + overhead);
            }
            // Holds for deflated entries too: an entry may not grow beyond its stored size plus
            // the encryption overhead.
            EXPECT_LE(get32(d, c0 + 20), c.data.size() + overhead);
            // the local header carries the same fields as the central record
            EXPECT_TRUE(std::equal(d.begin() + 4, d.begin() + 30, d.begin() + c0 + 6));
            EXPECT_EQ(extractText(d, 0, pw), c.data);
        }
        if (c.encryption == TZipEncryption::None) {
            EXPECT_EQ(streamed->Bytes(), packed->Bytes());
        }
    }

    // A source that cannot go back keeps what deflate made of it.
    auto mem = std::make_shared<TMemoryStream>();
    {
        TZipFile zip(mem, TZipFile::TOpenMode::Create);
        zip.AddEntry("pipe", 1700000000);
        PipeStream src(noise.data(), noise.size());
        zip.WriteEntry(src);
    }
    // Method 8, although the same noise was stored with method 0 in the table above.
    EXPECT_EQ(get16(BytesOf(*mem), centralRecord(BytesOf(*mem), 0) + 10), 8);
    EXPECT_EQ(extractText(BytesOf(*mem), 0), noise);
}

TEST(ZipFile, NamesFlaggedAreUtf8OthersCodePage850) {
    auto d = buildArchive({{"ab.txt", "1", ""}, {"æøå/Ø.txt", "2", ""}});
    TZipFile reread(MemoryOf(d), TZipFile::TOpenMode::Read);
    EXPECT_EQ(reread.Entry(1).Name, "æøå/Ø.txt");
    // the same two bytes unflagged in 850: 0x9B is ø, 0x86 is å
    const std::size_t c0 = centralRecord(d, 0);
    // Only the central record is changed; the local header still says ab.txt. The name that is
    // read must therefore come from the directory.
    d[c0 + 46] = 0x9B;
    d[c0 + 47] = 0x86;
    TZipFile oem(MemoryOf(d), TZipFile::TOpenMode::Read);
    // The record says it was made on Unix, but 0x9B cannot start a UTF-8 character, so code page
    // 850 is what remains.
    EXPECT_EQ(oem.Entry(0).Name, "øå.txt");
    // Bytes that are also UTF-8: a DOS tool meant code page 850, a Unix tool meant UTF-8.
    d[c0 + 46] = 0xC3;
    d[c0 + 47] = 0xA5;
    EXPECT_EQ(TZipFile(MemoryOf(d), TZipFile::TOpenMode::Read).Entry(0).Name, "å.txt");
    // The high byte of the made-by field is the host system: 20 is 0x0014, so the host becomes 0,
    // DOS, and the same two bytes turn into two characters.
    set16(d, c0 + 4, 20);
    EXPECT_EQ(TZipFile(MemoryOf(d), TZipFile::TOpenMode::Read).Entry(0).Name, "├Ñ.txt");
    EXPECT_EQ(Cp850ToUtf8("\x91\x92\x9d\xb5\xe1"), "æÆØÁß");
}

TEST(ZipFile, StoredEntriesAndInfoZipUnicodePath) {
    // Made by version 2.0 on DOS, with neither extra field nor flags.
    const auto plain = rawStoredArchive("lagret.txt", "", 20, 0, "stored bytes");
    EXPECT_EQ(extractText(plain, 0), "stored bytes");

    // Info-ZIP's Unicode path field counts while its CRC matches the stored name.
    const std::string raw = "o.txt", utf8 = "ø.txt";
    auto field = [&](std::uint8_t version, std::uint32_t crc) {
        std::string extra;
        put16(extra, 0x7075);
        // The length counts one version byte, four CRC bytes and the name: 5 + 6 = 11 for ø.txt,
        // where ø takes two bytes.
        put16(extra, static_cast<std::uint16_t>(5 + utf8.size()));
        extra += static_cast<char>(version);
        put32(extra, crc);
        return extra + utf8;
    };
    // The CRC is taken over the raw name in the header, not over the UTF-8 name in the field.
    const std::uint32_t crc = TCRC32hash::Of(raw.data(), raw.size());
    auto nameOf = [&](const std::string& extra) {
        const auto d = rawStoredArchive(raw, extra, 20, 0, "x");
        TZipFile zip(MemoryOf(d), TZipFile::TOpenMode::Read);
        EXPECT_EQ(extractText(d, 0), "x");
        return zip.Entry(0).Name;
    };
    EXPECT_EQ(nameOf(field(1, crc)), "ø.txt");
    // A CRC that does not match means that the field belongs to another name, so the raw name is
    // kept. An unknown version on the next line has the same effect.
    EXPECT_EQ(nameOf(field(1, crc ^ 1)), "o.txt");
    EXPECT_EQ(nameOf(field(2, crc)), "o.txt");
    // Seven bytes are the ID, the length, the version and half of the CRC, while the length still
    // promises 11. The name must survive such a field without an error.
    EXPECT_EQ(nameOf(field(1, crc).substr(0, 7)), "o.txt");  // cut short
}

TEST(ZipFile, OpeningWhatIsNotAnArchive) {
    EXPECT_EQ(openAndExtractAll(std::vector<std::uint8_t>(1000, 'a')), "Not a zip file!");
    EXPECT_EQ(openAndExtractAll({'P', 'K'}), "Not a zip file!");
    EXPECT_EQ(openAndExtractAll({}), "Not a zip file!");  // a 0-byte file is no archive either
    const auto empty = buildArchive({});
    // An empty archive is nothing but its end record.
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_EQ(openAndExtractAll(empty), "");

    // The end record behind a long comment is found in the last 65000 bytes.
    auto d = buildArchive({{"a", "abc", ""}});
    // The comment length is set before the comment is added, because endRecord finds the record
    // only while nothing follows it.
    set16(d, endRecord(d) + 20, 2000);
    d.insert(d.end(), 2000, 'c');
    EXPECT_EQ(openAndExtractAll(d), "");
}

TEST(ZipFile, BadInputGivesItsErrorText) {
    const std::vector<Entry> entries = {{"one.txt", mixedData(5000, 9), ""},
                                        {"two.txt", "second", ""}};
    const auto good = buildArchive(entries);
    // The undamaged archive must pass first, so that each error below comes from the one change
    // made to it.
    ASSERT_EQ(openAndExtractAll(good), "");
    // Worked out once and used for each copy, which is possible because the changes overwrite
    // bytes and do not move them.
    const std::size_t c0 = centralRecord(good, 0), c1 = centralRecord(good, 1), e = endRecord(good);

    // Offsets in a central record: flags 8, method 10, CRC 16, compressed size 20, size 24, local
    // header 42. The sizes 4999 and 5001 lie on either side of the true 5000. One byte more of
    // compressed data makes the first entry reach into the header of the second, and offset 0
    // points the second entry at the first.
    const std::vector<std::pair<std::function<void(std::vector<std::uint8_t>&)>, std::string>>
        cases = {
            {[&](auto& d) { d[c1] = 'X'; }, "Feil SIG."},
            {[&](auto& d) { d[0] = 'X'; }, "Feil SIG."},
            {[&](auto& d) { set32(d, c1 + 42, 0x7FFFFFF0); }, "Feil SIG."},
            {[&](auto& d) { set32(d, e + 16, static_cast<std::uint32_t>(d.size())); },
             "Not a zip file!"},
            {[&](auto& d) { set32(d, e + 12, 0x10000); }, "Not a zip file!"},
            {[&](auto& d) { set16(d, e + 10, 3); }, "Feil SIG."},
            {[&](auto& d) { set32(d, c0 + 16, 0x12345678); }, "Feil CRC!"},
            {[&](auto& d) { set32(d, c0 + 24, 4999); }, "Entry size does not match the archive"},
            {[&](auto& d) { set32(d, c0 + 24, 5001); }, "Entry size does not match the archive"},
            {[&](auto& d) { set32(d, c1 + 20, get32(d, c1 + 20) + 200); },
             "Entry data outside the archive"},
            {[&](auto& d) { set32(d, c0 + 20, get32(d, c0 + 20) + 1); },
             "Entry overlaps another entry"},
            {[&](auto& d) { set32(d, c1 + 42, 0); }, "Entry overlaps another entry"},
            {[&](auto& d) { set16(d, c0 + 10, 12); }, "Unsupported compression method"},
            {[&](auto& d) {
                 // Method 99 says that the real method is in the AES extra field, and this entry
                 // has none.
                 set16(d, c0 + 10, 99);
                 set16(d, c0 + 8, 1);
             },
             "EFData missing."},
            {[&](auto& d) { set16(d, c0 + 8, 0x41); }, "N.Sup."},
            {[&](auto& d) { set16(d, c0 + 8, 1); }, "Feil passord for zip-fil"},
        };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh copy for each case, so that the damage does not add up.
        auto d = good;
        cases[i].first(d);
        EXPECT_EQ(openAndExtractAll(d), cases[i].second) << "case " << i;
    }

    // A damaged AES entry fails its authentication.
    auto aes = buildArchive({{"s.txt", mixedData(3000, 3), "pw"}});
    // Skips the local header (30), the name s.txt (5), the extra field (11) and the salt with
    // verifier (10), and lands 100 bytes into the encrypted data. The password check still passes;
    // the code at the end does not.
    aes[30 + 5 + 11 + 10 + 100] ^= 0x20;
    EXPECT_EQ(openAndExtractAll(aes, "pw"), "Autentisering feila!!");

    // Every truncation and every single flipped byte: an error or a clean result, nothing else.
    const auto mixed = buildArchive({{"a.txt", mixedData(600, 1), ""},
                                     {"b.txt", "bbb", "pw"},
                                     {"c.txt", "ccc", "pw", TZipEncryption::Traditional}});
    // Cutting off even one byte damages the end record, so an error is expected for each shorter
    // length.
    for (std::size_t len = 1; len < mixed.size(); ++len) {
        const std::vector<std::uint8_t> cut(mixed.begin(), mixed.begin() + len);
        EXPECT_NE(openAndExtractAll(cut, "pw"), "") << "length " << len;
    }
    for (std::size_t at = 0; at < mixed.size(); ++at) {
        auto d = mixed;
        // The outcome is not compared, since a changed time, for example, does no harm. The helper
        // catches std::exception, so a crash or anything else thrown would stop the test.
        d[at] ^= 0x55;
        openAndExtractAll(d, "pw");
    }
}

TEST(ZipFile, FailedEntryIsOverwrittenByTheNext) {
    auto mem = std::make_shared<TMemoryStream>();
    {
        TZipFile zip(mem, TZipFile::TOpenMode::Create);
        zip.AddEntry("broken", 1700000000);
        FailingStream failing;
        EXPECT_THROW(zip.WriteEntry(failing), EStreamError);
        // The entry that failed halfway must be gone from the list, not left with half its data.
        EXPECT_EQ(zip.Count(), 0u);
        zip.AddEntry("good", 1700000000);
        TMemoryStream src(std::string("kept").data(), 4);
        zip.WriteEntry(src);
        zip.Close();
    }
    // Opens the same memory stream again, now for both reading and adding.
    TZipFile reread(mem, TZipFile::TOpenMode::ReadWrite);
    ASSERT_EQ(reread.Count(), 1u);
    // Offset 0 shows that the good entry was written over the data of the broken one, not behind
    // it.
    EXPECT_EQ(reread.Entry(0).LocalOffset, 0u);
    // adding to an existing archive
    reread.AddEntry("added", 1700000000);
    TMemoryStream src(std::string("more").data(), 4);
    reread.WriteEntry(src);
    reread.Close();
    // The old entry keeps its place and its data, and the added one comes after it.
    EXPECT_EQ(extractText(BytesOf(*mem), 0), "kept");
    EXPECT_EQ(extractText(BytesOf(*mem), 1), "more");
}

TEST(ZipFile, DosTimeRoundTrip) {
    std::uint16_t t = 0, d = 0;
    ToDosTime(1700000000, t, d);
    // DOS times count in steps of two seconds, so an odd second would not come back the same.
    EXPECT_EQ(FromDosTime(t, d), 1700000000);  // an even second
    ToDosTime(0, t, d);                        // before 1980
    // Time 0 lies in 1970 and is moved to 1 January 1980: month 1 << 5 | day 1.
    EXPECT_EQ(d, (1 << 5) | 1);
}

TEST(ExtractFromZip, NeverWritesOutsideTheTargetFolder) {
    TempDir dir;
    fs::create_directories(dir / "outside");
    // Parent steps at the start and in the middle, absolute paths, a drive letter, backslashes and
    // a bare double dot.
    for (const std::string name :
         {"../evil.txt", "/tmp/korvant-abs.txt", "C:/evil.txt", "a/../../evil.txt",
          "a\\..\\..\\evil.txt", "..", "ok/../../../evil.txt"}) {
        const auto d = buildArchive({{"fine.txt", "1", ""}, {name, "bad", ""}});
        writeFile(dir / "t.zip", std::string(d.begin(), d.end()));
        // Two levels deep, so that a name which climbs out by one or two steps lands inside the
        // TempDir, where the checks below look for it.
        const fs::path target = dir / "target" / "inner";
        std::string error;
        EXPECT_EQ(ExtractFromZip(dir / "t.zip", target, {}, {}, &error), -1) << name;
        // Backslashes are turned into slashes before the name is checked, so the message shows it
        // with slashes.
        EXPECT_EQ(error,
                  "Unsafe entry name (" +
                      std::string(name == "a\\..\\..\\evil.txt" ? "a/../../evil.txt" : name) + ")");
        EXPECT_FALSE(fs::exists(dir / "target" / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/korvant-abs.txt"));
        // Starts the next name with no target folder, so a file left by one name cannot hide what
        // another does.
        fs::remove_all(dir / "target");
    }

    // Links already in the target folder are not followed.
    const fs::path target = dir / "t2";
    fs::create_directories(target);
    // One link to a folder and one to a file. The first must not lead an entry out of the target,
    // and the second must be replaced and not written through.
    fs::create_directory_symlink(dir / "outside", target / "link");
    writeFile(dir / "outside" / "victim.txt", "keep");
    fs::create_symlink(dir / "outside" / "victim.txt", target / "file.txt");
    // A file directly behind the link, a file that needs a new folder there, and a folder entry of
    // its own.
    for (const std::string name : {"link/x.txt", "link/new/x.txt", "link/new/"}) {
        const auto bad = buildArchive({{name, "bad", ""}});
        writeFile(dir / "l.zip", std::string(bad.begin(), bad.end()));
        EXPECT_EQ(ExtractFromZip(dir / "l.zip", target), -1) << name;
        EXPECT_EQ(filesUnder(dir / "outside"), (std::set<std::string>{"victim.txt"})) << name;
        EXPECT_FALSE(fs::exists(dir / "outside" / "new")) << name;
    }
    std::vector<std::uint8_t> d;

    // A name that hits the file link, a name with single dots that must disappear, and a folder
    // entry, which ends in a slash.
    d = buildArchive({{"file.txt", "new", ""}, {"./dot/./y.txt", "y", ""}, {"folder/", "", ""}});
    writeFile(dir / "f.zip", std::string(d.begin(), d.end()));
    EXPECT_EQ(ExtractFromZip(dir / "f.zip", target), 0);
    EXPECT_EQ(readFile(dir / "outside" / "victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(target / "file.txt"));
    EXPECT_EQ(readFile(target / "file.txt"), "new");
    EXPECT_EQ(readFile(target / "dot" / "y.txt"), "y");
    EXPECT_TRUE(fs::is_directory(target / "folder"));

    // An entry that a Unix tool marked as a symbolic link becomes a plain file.
    auto mem = std::make_shared<TMemoryStream>();
    {
        TZipFile zip(mem, TZipFile::TOpenMode::Create);
        // 0120777 is the Unix mode of a symbolic link, placed in the upper half of the attributes.
        // The data of such an entry is the path it points to.
        zip.AddEntry("lenke", 1700000000).ExternalAttributes = std::uint32_t(0120777) << 16;
        TMemoryStream src(std::string("/etc/passwd").data(), 11);
        zip.WriteEntry(src);
    }
    writeFile(dir / "s.zip", mem->Bytes());
    EXPECT_EQ(ExtractFromZip(dir / "s.zip", target), 0);
    EXPECT_FALSE(fs::is_symlink(target / "lenke"));
    EXPECT_EQ(readFile(target / "lenke"), "/etc/passwd");
}

TEST(ExtractFromZip, FailedEntryLeavesNoPartialFile) {
    TempDir dir;
    auto d = buildArchive({{"first.txt", "ok", ""}, {"big.txt", mixedData(400000, 8), ""}});
    set32(d, centralRecord(d, 1) + 16, 1);  // wrong CRC: found only after all data is written
    writeFile(dir / "c.zip", std::string(d.begin(), d.end()));
    std::string error;
    EXPECT_EQ(ExtractFromZip(dir / "c.zip", dir / "out", {}, {}, &error), -1);
    EXPECT_EQ(error, "Feil CRC!");
    // Entries finished before the failure stay, unlike when a limit stops the extraction.
    EXPECT_EQ(filesUnder(dir / "out"), (std::set<std::string>{"first.txt"}));
    // The error argument may be left out; the result is still -1.
    EXPECT_EQ(ExtractFromZip(dir / "missing.zip", dir / "out2"), -1);

    // Damaged AES data is found only at the end, after everything was written.
    d = buildArchive({{"hemmelig.txt", mixedData(400000, 6), "pw"}});
    // The data fills nearly the whole archive, so the middle byte is encrypted data and not part
    // of a header.
    d[d.size() / 2] ^= 0x01;
    writeFile(dir / "h.zip", std::string(d.begin(), d.end()));
    EXPECT_EQ(ExtractFromZip(dir / "h.zip", dir / "out3", {}, "pw", &error), -1);
    EXPECT_EQ(error, "Autentisering feila!!");
    EXPECT_FALSE(fs::exists(dir / "out3"));  // made for nothing, so removed
}

TEST(ExtractFromZip, FailuresRemoveTheFoldersTheyMadeForNothing) {
    TempDir dir;
    auto d = buildArchive({{"a/b/c.txt", "kept", ""}, {"x/y/z.txt", mixedData(1000, 2), ""}});
    set32(d, centralRecord(d, 1) + 16, 1);  // wrong CRC
    writeFile(dir / "c.zip", std::string(d.begin(), d.end()));
    std::string error;
    EXPECT_EQ(ExtractFromZip(dir / "c.zip", dir / "new" / "deep", {}, {}, &error), -1);
    EXPECT_EQ(error, "Feil CRC!");
    // new/deep/a/b holds a finished file and stays, while x and x/y were made for the failed entry
    // and must go.
    EXPECT_EQ(filesUnder(dir / "new"), (std::set<std::string>{"deep/a/b/c.txt"}));
    EXPECT_FALSE(fs::exists(dir / "new" / "deep" / "x"));

    // What is no archive makes no folder; a 0-byte file is no archive.
    writeFile(dir / "empty.zip", "");
    // The second folder level in the target shows that a parent made on the way would be noticed
    // too.
    for (const fs::path& bad : {dir / "missing.zip", dir / "empty.zip"}) {
        EXPECT_EQ(ExtractFromZip(bad, dir / "none" / "t", {}, {}, &error), -1);
        EXPECT_FALSE(fs::exists(dir / "none"));
    }
    // Left over from the last pass of the loop, the one with empty.zip.
    EXPECT_EQ(error, "Not a zip file!");
}

TEST(ExtractFromZip, OnlyRegularFilesAreReadNeverWaitingOnAFifo) {
    TempDir dir;
    // Opening a FIFO for reading normally waits for a writer. There is none here, so such an open
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string error;
    // A FIFO that would wait, a device that has no end, and a folder.
    for (const fs::path& archive : {dir / "fifo", fs::path("/dev/zero"), dir.path()}) {
        EXPECT_EQ(ExtractFromZip(archive, dir / "out", {}, {}, &error), -1) << archive;
        // rfind with position 0 asks whether the text starts this way; the words after it, on what
        // kind of file it is, are left open.
        EXPECT_EQ(error.rfind("Kan ikke lese «" + archive.string() + "»: er ", 0), 0u) << error;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // Packing: a FIFO in a folder is passed over, one named on its own is not found.
    writeFile(dir / "src" / "a.txt", "a");
    ASSERT_EQ(::mkfifo((dir / "src" / "pipe").c_str(), 0600), 0);
    TZip zip;
    zip.FileName = dir / "a.zip";
    zip.Files = {dir / "src"};
    zip.ZipFiles();
    EXPECT_EQ(entryNames(zip.FileName), (std::set<std::string>{"src/a.txt"}));
    zip.Files = {dir / "src" / "pipe"};
    EXPECT_THROW(zip.ZipFiles(), EZip);
}

// Zeros, without holding them.
class ZeroStream : public TStream {
public:
    explicit ZeroStream(std::uint64_t size) : left_(size) {}
    // Gives fewer bytes near the end and then 0, which tells the reader that the data is finished.
    std::size_t Read(void* buffer, std::size_t count) override {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
        std::memset(buffer, 0, n);
        left_ -= n;
        return n;
    }
    std::size_t Write(const void*, std::size_t) override { throw EStreamError("read only"); }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError("no seek"); }

private:
    std::uint64_t left_;
};

TEST(ExtractFromZip, BombsStopAtTheLimitAndLeaveNothing) {
    // 20 times 100 MiB is 2000 MiB, below the floor of 2048 MiB, so the floor holds. 20 times 200
    // MiB is 4000 MiB and takes over.
    EXPECT_EQ(DefaultExtractLimit(0), std::uint64_t(2) << 30);
    EXPECT_EQ(DefaultExtractLimit(100u << 20), std::uint64_t(2) << 30);
    EXPECT_EQ(DefaultExtractLimit(200u << 20), std::uint64_t(4000) << 20);

    TempDir dir;
    // An honest bomb: five entries of 8 MiB zeros, about 1000 times the archive's size.
    constexpr std::uint64_t kEntry = 8u << 20;
    auto mem = std::make_shared<TMemoryStream>();
    {
        TZipFile zip(mem, TZipFile::TOpenMode::Create);
        for (int i = 0; i < 5; ++i) {
            zip.AddEntry("e" + std::to_string(i) + ".bin", 1700000000);
            ZeroStream zeros(kEntry);
            zip.WriteEntry(zeros);
        }
    }
    auto bomb = BytesOf(*mem);
    // 40 MiB of zeros must fit in at most 41943 bytes, or the archive is no real test of the
    // ratio.
    ASSERT_GE(5 * kEntry / bomb.size(), 1000u);
    writeFile(dir / "bomb.zip", std::string(bomb.begin(), bomb.end()));
    // Has the name of the second entry, which is extracted before the limits stop the run.
    writeFile(dir / "out" / "e1.bin", "an older file");

    // After a stop the folder must look as it did before: the new files gone and the older e1.bin
    // with its old text.
    auto leftOver = [&] {
        EXPECT_EQ(filesUnder(dir / "out"), (std::set<std::string>{"e1.bin"}));
        EXPECT_EQ(readFile(dir / "out" / "e1.bin"), "an older file");
    };
    const std::string undone = "; det som var pakket ut, er fjernet";
    std::string error;
    TExtractLimits limits;
    // Two entries make 16 MiB and a third would make 24.
    limits.MaxTotalBytes = 20u << 20;  // room for two entries
    EXPECT_EQ(ExtractFromZip(dir / "bomb.zip", dir / "out", {}, {}, &error, limits), -1);
    EXPECT_EQ(
        error,
        "Utpakkingen er stoppet: arkivet ville gi mer enn 20 MB, grensen for utpakking" + undone);
    leftOver();

    // Free space: the third entry would leave less than 5 % of the disk.
    int calls = 0;
    // Takes away the 20 MiB limit, so that free space is what stops the next run.
    limits.MaxTotalBytes = 0;
    limits.DiskSpace = [&](const fs::path&) {
        // Free space first, then the size of the disk, falling by one entry for each call: 70, 62
        // and 54 MiB of 1000. The third entry would leave 46 MiB, below the 50 that make 5 %.
        return TDiskSpace{(70u << 20) - (calls++) * kEntry, 1000u << 20};
    };
    EXPECT_EQ(ExtractFromZip(dir / "bomb.zip", dir / "out", {}, {}, &error, limits), -1);
    // The space is asked for once per entry, and the third answer stops the run.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(error, "Utpakkingen er stoppet: det ville bli mindre enn 5 % ledig plass der «" +
                         (dir / "out").string() + "» ligger" + undone);
    leftOver();

    // The default limit: an entry that declares more than 2 GiB stops it before it is written.
    set32(bomb, centralRecord(bomb, 2) + 24, 0xC0000000u);
    writeFile(dir / "bomb.zip", std::string(bomb.begin(), bomb.end()));
    EXPECT_EQ(ExtractFromZip(dir / "bomb.zip", dir / "out", {}, {}, &error), -1);
    EXPECT_EQ(
        error,
        "Utpakkingen er stoppet: arkivet ville gi mer enn 2048 MB, grensen for utpakking" + undone);
    leftOver();
    // The third entry still declares 3 GiB, but it is not asked for and so does not count towards
    // the limit.
    EXPECT_EQ(ExtractFromZip(dir / "bomb.zip", dir / "fresh", {"e0.bin", "e1.bin"}), 0);
    EXPECT_EQ(fs::file_size(dir / "fresh" / "e1.bin"), kEntry);
}
