// Archives written here against Info-ZIP and 7-Zip, and theirs read here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>

#include "archive/zip.h"
#include "test_util.h"

using namespace korvant::archive;
using namespace archive_test;

namespace {

// Outcome of one shell command. rc is the exit status, or -1 when the command could not be started
// or ended in some other way than by exiting; output holds what it printed.
struct Result {
    int rc;
    std::string output;
};

// Wraps text in single quotes so the shell takes it as one word. A quote inside closes the string,
// adds an escaped quote and opens it again: a'b becomes 'a'\''b'. Passwords go through here too,
// as a string converts to a path.
std::string quote(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

Result run(const std::string& command) {
    // popen passes on standard output alone, so 2>&1 adds the error text, which the tests print
    // when a check fails.
    const std::string full = "LC_ALL=C.UTF-8 " + command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    std::array<char, 4096> buf{};
    // Reads to the end of the pipe before pclose, so a tool that prints more than the pipe holds
    // is not cut off.
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;)
        out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The shell's command -v exits with 0 when it finds the tool.
bool have(const char* tool) { return run(std::string("command -v ") + tool).rc == 0; }

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used in the test
// body; from a helper function the test would go on.
#define REQUIRE_TOOL(t) \
    if (!have(t)) GTEST_SKIP() << t << " is not installed (scripts/install-deps)"

std::string noise(std::size_t size) {
    std::mt19937 rng(5);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

const std::map<std::string, std::string>& sampleFiles() {
    static const std::map<std::string, std::string> files = {
        {"kalkyle.ls", "[Kunde]\r\nNavn=Ola Nordmann\r\n"},
        {"tom.txt", ""},
        {"blåbærsyltetøy.txt", mixedData(3000, 11)},
        {"mappe/stor.bin", mixedData(600000, 12)},
        {"mappe/under/Ærfugl.txt", "ÆØÅ æøå\n"},
        {"bilde.jpg", noise(5000)},  // deflate would make it larger: stored
    };
    return files;
}

void writeSamples(const fs::path& root) {
    for (const auto& [name, data] : sampleFiles()) writeFile(root / name, data);
}

void expectSamples(const fs::path& root) {
    for (const auto& [name, data] : sampleFiles()) {
        // ASSERT_TRUE leaves this helper at the first missing file, but the calling test carries
        // on.
        ASSERT_TRUE(fs::exists(root / name)) << name;
        EXPECT_EQ(readFile(root / name), data) << name;
    }
}

// Packs a folder rather than its files, so entry names start with src/ and callers look for the
// samples under a src folder after unpacking.
fs::path ourArchive(const TempDir& dir, const std::string& password,
                    TZipEncryption kind = TZipEncryption::WinZipAES, int strength = 1) {
    writeSamples(dir / "src");
    TZip zip;
    zip.FileName = dir / "ours.zip";
    zip.Files = {dir / "src"};
    zip.Password = password;
    zip.Encryption = kind;
    zip.AesStrength = strength;
    zip.ZipFiles();
    return zip.FileName;
}

}  // namespace

TEST(Interop, PlainArchivePassesUnzipAnd7z) {
    REQUIRE_TOOL("unzip");
    REQUIRE_TOOL("7z");
    TempDir dir;
    const fs::path zip = ourArchive(dir, "");
    const Result t = run("unzip -t " + quote(zip));
    EXPECT_EQ(t.rc, 0) << t.output;
    EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
    const Result x = run("unzip -q " + quote(zip) + " -d " + quote(dir / "unzipped"));
    EXPECT_EQ(x.rc, 0) << x.output;
    expectSamples(dir / "unzipped" / "src");
    const Result s = run("7z t " + quote(zip));
    EXPECT_EQ(s.rc, 0) << s.output;
}

TEST(Interop, AesArchivesOfBothStrengthsPass7zWithThePassword) {
    REQUIRE_TOOL("7z");
    // Strengths 1 and 3 must show up in 7z as AES-128 and AES-256. Each gets its own TempDir, so
    // the folder x is new both times.
    for (int strength : {1, 3}) {
        TempDir dir;
        const fs::path zip = ourArchive(dir, "Hemmelig æ!", TZipEncryption::WinZipAES, strength);
        const Result t = run("7z t -p" + quote("Hemmelig æ!") + " " + quote(zip));
        EXPECT_EQ(t.rc, 0) << t.output;
        EXPECT_NE(t.output.find("Everything is Ok"), std::string::npos) << t.output;
        const Result l = run("7z l -slt -p" + quote("Hemmelig æ!") + " " + quote(zip));
        const std::string aes = strength == 1 ? "AES-128" : "AES-256";
        // The samples must yield both methods: the long texts shrink under deflate, while the
        // noise in bilde.jpg is stored.
        EXPECT_NE(l.output.find("Method = " + aes + " Deflate"), std::string::npos) << l.output;
        EXPECT_NE(l.output.find("Method = " + aes + " Store"), std::string::npos) << l.output;
        const Result x =
            run("7z x -y -p" + quote("Hemmelig æ!") + " -o" + quote(dir / "x") + " " + quote(zip));
        EXPECT_EQ(x.rc, 0) << x.output;
        expectSamples(dir / "x" / "src");
        EXPECT_NE(run("7z t -pfeil " + quote(zip)).rc, 0);
    }
}

TEST(Interop, TraditionalArchivePassesUnzipWithThePassword) {
    REQUIRE_TOOL("unzip");
    TempDir dir;
    const fs::path zip = ourArchive(dir, "gammel", TZipEncryption::Traditional);
    const Result t = run("unzip -t -P gammel " + quote(zip));
    EXPECT_EQ(t.rc, 0) << t.output;
    EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
}

TEST(Interop, NorwegianNamesAreListedBy7z) {
    REQUIRE_TOOL("7z");
    TempDir dir;
    const fs::path zip = ourArchive(dir, "");
    const Result l = run("7z l " + quote(zip));
    EXPECT_EQ(l.rc, 0) << l.output;
    EXPECT_NE(l.output.find("blåbærsyltetøy.txt"), std::string::npos) << l.output;
    EXPECT_NE(l.output.find("mappe/under/Ærfugl.txt"), std::string::npos) << l.output;
}

TEST(Interop, InfoZipArchivesExtractByteForByte) {
    REQUIRE_TOOL("zip");
    TempDir dir;
    writeSamples(dir / "src");
    // The length of the option string names the output folder: out0 for the plain pass, out20 for
    // the encrypted one.
    for (const std::string options : {"", "-P 'gammelt passord'"}) {
        const fs::path zip = dir / "infozip.zip";
        // zip adds to an archive that already exists, so the one from the previous pass has to go
        // first.
        fs::remove(zip);
        // Packing . from inside src leaves src/ out of the names, so the samples come out directly
        // under out.
        const Result z =
            run("cd " + quote(dir / "src") + " && zip -q -r " + options + " " + quote(zip) + " .");
        ASSERT_EQ(z.rc, 0) << z.output;
        const fs::path out = dir / ("out" + std::to_string(options.size()));
        std::string error;
        // The password is given in the plain pass too, where it must make no difference.
        ASSERT_EQ(ExtractFromZip(zip, out, {}, "gammelt passord", &error), 0)
            << options << ": " << error;
        expectSamples(out);
        if (!options.empty()) {
            EXPECT_EQ(ExtractFromZip(zip, dir / "wrong", {}, "galt", &error), -1);
            EXPECT_EQ(error, "Feil passord for zip-fil");
        }
    }
}

TEST(Interop, SevenZipAesArchivesExtractByteForByte) {
    REQUIRE_TOOL("7z");
    TempDir dir;
    writeSamples(dir / "src");
    const fs::path zip = dir / "7z.zip";
    std::string error;
    for (const char* method : {"AES256", "AES128"}) {  // the second stays for the checks below
        fs::remove(zip);
        const Result z = run("cd " + quote(dir / "src") + " && 7z a -tzip -mem=" + method +
                             " -p'sju zipp' " + quote(zip) + " .");
        ASSERT_EQ(z.rc, 0) << z.output;
        const fs::path out = dir / (std::string("out") + method);
        ASSERT_EQ(ExtractFromZip(zip, out, {}, "sju zipp", &error), 0) << method << ": " << error;
        expectSamples(out);
    }
    EXPECT_EQ(ExtractFromZip(zip, dir / "wrong", {}, "galt", &error), -1);
    EXPECT_EQ(error, "Feil passord!");
    EXPECT_TRUE(!fs::exists(dir / "wrong") || fs::is_empty(dir / "wrong") ||
                !fs::exists(dir / "wrong" / "kalkyle.ls"));
}
