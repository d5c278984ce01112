// Damaged and extreme files load without a crash or hang and save back keeping their lines.
#include "support/ini.h"

#include "platform/safe_file.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include <random>

using namespace korvant::support;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Takes the literal as an array so that NUL bytes inside it are kept, where a plain const char*
// would end at the first one. N counts the terminator: "a\0b" has N = 4 and gives 3 bytes.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

using TShape = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Reduces a file to its section names and lines in order. Line ends and blank lines drop out, so a
// file can be compared with its saved form even though saving normalizes both.
TShape Shape(const TIniFile& f) {
    TShape out;
    for (const auto& s : f.Sections) out.emplace_back(s.Name, s.Lines());
    return out;
}

// Loads the bytes from disk, saves them (marked modified), loads the result again.
TShape RoundTrip(const std::string& bytes, TShape* loaded = nullptr) {
    TTempDir dir;
    const fs::path p = dir / "x.ini";
    WriteFile(p, bytes);
    TIniFile first(p);
    EXPECT_TRUE(first.Load(true));
    // Taken before the save, so the caller can compare the first reading with what comes back.
    if (loaded) *loaded = Shape(first);
    // An unchanged file may keep its old bytes. With the flag set, the second load reads what the
    // saver wrote and not the original input.
    first.Modified = true;
    first.Save();
    TIniFile second(p);
    EXPECT_TRUE(second.Load(false));
    // A scrambled file is saved in the second form whichever form it was read in, and a plain one
    // stays plain.
    EXPECT_EQ(second.Scrambled, first.Scrambled ? 2 : 0);
    return Shape(second);
}

}  // namespace

TEST(IniBadInput, LineEndsControlBytesAndMarkers) {
    // Each expected shape starts with the nameless section, even for an empty file. A NUL ends a
    // line in the body but is kept inside a section name, and the scramble marker is ordinary text
    // unless it is on the very first line.
    struct Case {
        const char* name;
        std::string bytes;
        TShape expected;
    } cases[] = {
        {"CR only", "a=1\rb=2\r[S]\rc=3", {{"", {"a=1", "b=2"}}, {"S", {"c=3"}}}},
        {"no final line end", "[S]\r\nk=v", {{"", {}}, {"S", {"k=v"}}}},
        {"mixed", "a=1\n\r\n\rb=2\r\n", {{"", {"a=1", "b=2"}}}},
        {"NUL bytes",
         Bytes("a=1\0x\r\n[S\0T]\r\nb=2"),
         {{"", {"a=1", "x"}}, {std::string("S\0T", 3), {"b=2"}}}},
        {"marker later", "\r\n@@@@\r\nk=1\r\n", {{"", {"@@@@", "k=1"}}}},
        {"empty", "", {{"", {}}}},
        {"only blanks", "\r\n\r\n\n", {{"", {}}}},
    };
    for (const auto& c : cases) {
        TShape loaded;
        const TShape back = RoundTrip(c.bytes, &loaded);
        EXPECT_EQ(loaded, c.expected) << c.name;
        EXPECT_EQ(back, c.expected) << c.name;
    }
}

// The default limit refuses such a file with its reason; a raised one reads it whole.
TEST(IniBadInput, FiftyMegabyteLine) {
    TTempDir dir;
    const fs::path p = dir / "big.ini";
    // 50 << 20 is 52,428,800 bytes, above the default 16 MB and below the 64 MB set further down.
    const std::size_t size = 50u << 20;
    WriteFile(p, "[T]\r\n[S]\r\nK=" + std::string(size, 'x'));  // no final line end either
    EXPECT_THROW_MSG(TBrixIni ini(p, false), EIniOpenError,
                     "Cannot open file " + p.string() + ": er større enn grensen på 16 MB");
    EXPECT_THROW(TBrixIni(p, true), EIniCreateError);
    const korvant::platform::TReadLimits saved = korvant::platform::ReadLimits();
    korvant::platform::SetReadLimits({saved.Documents, 64u << 20});
    // Puts the old limits back from a destructor, so they are restored even when an ASSERT leaves
    // the test early.
    struct TRestore {
        korvant::platform::TReadLimits limits;
        ~TRestore() { korvant::platform::SetReadLimits(limits); }
    } restore{saved};
    {
        TBrixIni ini(p, true);
        ASSERT_TRUE(ini.SelectSection("S"));
        EXPECT_EQ(ini.ReadString("K").size(), size);
        // T stands before the big section, so saving this small change also has to write the
        // untouched 50 MB line back whole.
        ini.UseSection("T");
        ini.WriteString("Ny", "1");
    }
    TBrixIni again(p, false);
    again.SelectSection("S");
    EXPECT_EQ(again.ReadString("K").size(), size);
    again.SelectSection("T");
    EXPECT_EQ(again.ReadString("Ny"), "1");
}

TEST(IniBadInput, HundredThousandSections) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "[S" + std::to_string(i) + "]\r\nK=" + std::to_string(i) + "\r\n";
    TTempDir dir;
    const fs::path p = dir / "many.ini";
    WriteFile(p, bytes);
    {
        TBrixIni ini(p, true);
        // The nameless section is counted too, hence 100001.
        EXPECT_EQ(ini.File().Sections.size(), 100001u);
        ASSERT_TRUE(ini.SelectSection("s99999"));
        EXPECT_EQ(ini.ReadInteger("K"), 99999);
        ini.WriteInteger("K", -1);
        // Erased while the handle stands on a later section. The -1 written just before must still
        // end up under S99999.
        ini.EraseSection("S5");
    }
    TBrixIni again(p, false);
    EXPECT_EQ(again.File().Sections.size(), 100000u);
    ASSERT_TRUE(again.SelectSection("S99999"));
    EXPECT_EQ(again.ReadInteger("K"), -1);
    EXPECT_FALSE(again.SelectSection("S5"));
}

TEST(IniBadInput, BinaryGarbageKeepsItsLines) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 rng(20261218);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(20000 + round * 997, '\0');
        // Biased towards the bytes that matter to the parser.
        const char special[] = {'\r', '\n', '[', ']', '=', ' ', '\0', '@', '\\', 'n'};
        // About one byte in four is drawn from the special set and the others are arbitrary. The
        // sizes run from 20000 to 38943 bytes over the 20 rounds.
        for (char& c : bytes)
            c = (rng() % 4 == 0) ? special[rng() % sizeof special] : static_cast<char>(rng());
        if (round == 0) bytes.insert(0, "@@@@\r\n");  // a scrambled one among them
        TShape loaded;
        const TShape back = RoundTrip(bytes, &loaded);
        // No result is predicted for the garbage. The rule is only that saving and loading again
        // gives the sections and lines of the first load.
        EXPECT_EQ(back, loaded) << "round " << round;
    }
}
