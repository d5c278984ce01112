// The INI layer's text rules: folding, key matching, values, sections, scrambling.
#include "support/ini.h"

#include "test_util.h"

#include <gtest/gtest.h>

using namespace korvant::support;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;

namespace {

class IniTest : public ::testing::Test {
protected:
    // Writes content to a file in this test's own temporary folder and returns its path. A second
    // name gives a second file beside the first.
    std::filesystem::path File(const std::string& content, const std::string& name = "t.ini") {
        const auto p = dir_ / name;
        WriteFile(p, content);
        return p;
    }
    TTempDir dir_;
};

}  // namespace

TEST(IniFolding, TableOverWindows1252) {
    // Folding goes byte by byte over Windows-1252: letters become upper case and an underscore
    // becomes a blank. A byte without an upper-case form in that code page maps to itself.
    const auto& t = FoldTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t['a'], 'A');
    EXPECT_EQ(t['_'], ' ');
    EXPECT_EQ(t[0xE6], 0xC6);  // æ Æ
    EXPECT_EQ(t[0xF8], 0xD8);  // ø Ø
    EXPECT_EQ(t[0xE5], 0xC5);  // å Å
    EXPECT_EQ(t[0xF7], 0xF7);  // ÷ has no upper case
    EXPECT_EQ(t[0xFF], 0x9F);  // ÿ Ÿ
    EXPECT_EQ(t[0x9A], 0x8A);  // š Š
    EXPECT_EQ(t[0xDF], 0xDF);  // ß stays
    EXPECT_EQ(t['1'], '1');
    // Normalizing also drops the blanks, including those made from underscores, so "Pris inkl_mva"
    // and "PRIS INKL MVA" end up as the same key.
    EXPECT_EQ(NormalizeName("Pris inkl_mva"), "PRISINKLMVA");
    EXPECT_EQ(NormalizeName("pris_inkl_mva"), NormalizeName("PRIS INKL MVA"));
    EXPECT_EQ(NormalizeName("Bel\xF8p \xE5r"), "BEL\xD8P\xC5R");
    // Names are cut at 255 characters, so longer ones that differ only after that point normalize
    // to the same text.
    EXPECT_EQ(NormalizeName(std::string(300, 'x')).size(), 255u);
    // A name of only blanks and underscores becomes empty, and an empty key matches no line.
    EXPECT_EQ(NormalizeName(" _ "), "");
}

TEST_F(IniTest, KeyMatchingRule) {
    // A leading ';' is part of the name, so that line does not hide the real key. Blanks before
    // and inside a name are ignored, but one right before '=' makes the line unreachable, as for
    // Navn.
    const auto p = File(
        ";PrisInklMva=kommentar\r\n"
        "Pris inkl_mva=100\r\n"
        "Navn =x\r\n"
        "  B E L\xD8P=7\r\n"
        "Dobbel=1\r\n"
        "dobbel=2\r\n"
        "Kort=3\r\n");
    TBrixIni ini(p, false);
    // "Kor" and "KortX" check that a key must match in full, neither as a shorter nor as a longer
    // form of the name in the file.
    struct Case {
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"PrisInklMva", true, "100"},
        {"pris_inkl_mva", true, "100"},
        {"PRIS INKL MVA", true, "100"},
        {"Navn", false, ""},
        {"bel\xF8p", true, "7"},
        {"Dobbel", true, "1"},
        {"Kor", false, ""},
        {"KortX", false, ""},
        {"", false, ""},
        {" _ ", false, ""},
        {"Pris=", false, ""},
    };
    for (const auto& c : cases) {
        // TryReadString leaves the variable alone when the key is missing, while ReadString
        // returns an empty string.
        std::string v = "untouched";
        EXPECT_EQ(ini.TryReadString(c.key, v), c.found) << c.key;
        EXPECT_EQ(v, c.found ? std::string(c.value) : "untouched") << c.key;
        EXPECT_EQ(ini.ReadString(c.key), c.value) << c.key;
    }
}

TEST_F(IniTest, InPlaceEditsKeepTheLineAndTheRest) {
    const auto p = File("[S]\r\nNavn=ABCDE\r\nEtter=1\r\n");
    {
        TBrixIni ini(p, true);
        ASSERT_TRUE(ini.SelectSection("s"));
        // A shorter value is padded with blanks to the old width, so the following lines stay
        // where they are: "AB" in the room of "ABCDE" gets three blanks. Reading trims them off
        // again.
        ini.WriteString("Navn", "AB");
        EXPECT_EQ(ini.File().FindSection("S")->Text, "Navn=AB   \r\nEtter=1\r\n");
        EXPECT_EQ(ini.ReadString("Navn"), "AB");
        ini.WriteString("Navn", "ABCDEFGHIJ");  // longer than the room: the rest moves up
        EXPECT_EQ(ini.File().FindSection("S")->Text, "Navn=ABCDEFGHIJ\r\nEtter=1\r\n");
        // The line keeps the 10 characters it grew to, so "Z" is followed by nine blanks in the
        // saved file.
        ini.WriteString("Navn", "Z");
        ini.WriteString("Ny", "verdi");  // missing key: appended
        EXPECT_EQ(ini.ReadString("Etter"), "1");
    }
    EXPECT_EQ(ReadFile(p), "[S]\r\nNavn=Z         \r\nEtter=1\r\nNy=verdi\r\n\r\n");
}

TEST_F(IniTest, LineBreaksAreEncodedOnOneLine) {
    const auto p = File("");
    TBrixIni ini(p, true);
    ini.UseSection("M");
    // A line break is stored as a backslash and an n with a blank on each side, and turned back
    // into CRLF on reading. A raw break would split the value into two lines of the section.
    ini.WriteString("Memo", "Linje 1\r\nLinje 2");
    EXPECT_EQ(ini.File().FindSection("M")->Text, "Memo=Linje 1 \\n Linje 2\r\n");
    EXPECT_EQ(ini.ReadString("Memo"), "Linje 1\r\nLinje 2");
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"a\rb", "a\r\nb"},            // lone CR
        {"a\nb", "a\r\nb"},            // Linux line end: kept on one line too
        {"a\r\n\r\nb", "a\r\n\r\nb"},  // empty line inside
        {"\r\nb", "\r\nb"},            // leading and trailing breaks survive the trimming
        {"a\r\n", "a\r\n"},
        {"\r\n", "\r\n"},
        {"  x  ", "x"},  // outer blanks are not kept by the format
    };
    // Lone CR, lone LF and CRLF all come back as CRLF, so the original kind of line end is not
    // kept.
    for (const auto& c : cases) {
        ini.WriteString("K", c.written);
        EXPECT_EQ(ini.ReadString("K"), c.read) << c.written;
        // Memo and K stay one line each, whatever breaks the value of K contains.
        EXPECT_EQ(ini.File().FindSection("M")->Lines().size(), 2u) << c.written;
    }
    // Typed reads take the value as stored.
    ini.WriteString("Tall", "12");
    EXPECT_EQ(ini.ReadInteger("Tall"), 12);
}

TEST_F(IniTest, TypedValues) {
    const auto p = File(
        "[T]\r\nB1=Ja\r\nB2=JA\r\nB3=1\r\nB4=Nei\r\nB5=0\r\nB6=2\r\n"
        "I1=42\r\nI2=-7\r\nI3=abc\r\nI4=99999999999\r\nF1=12,5\r\nF2=-0,25x\r\n");
    TBrixIni ini(p, true);
    ini.SelectSection("T");
    for (const char* k : {"B1", "B2", "B3"}) EXPECT_TRUE(ini.ReadBool(k)) << k;
    // Anything but "Ja" in any case or "1" is false. That includes "2" and a missing key, so
    // ReadBool cannot tell a missing key from "Nei".
    for (const char* k : {"B4", "B5", "B6", "Mangler"}) EXPECT_FALSE(ini.ReadBool(k)) << k;
    EXPECT_EQ(ini.ReadInteger("I1"), 42);
    EXPECT_EQ(ini.ReadInteger("I2"), -7);
    EXPECT_EQ(ini.ReadInteger("I3"), 0);
    // 99999999999 does not fit in an int and gives 0, like text that is no number, and is not
    // clamped to the largest value.
    EXPECT_EQ(ini.ReadInteger("I4"), 0);
    EXPECT_EQ(ini.ReadInteger("Mangler"), 0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("F1"), 12.5);
    // A float is read up to the first character that does not belong to it, so "-0,25x" gives
    // -0.25.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("F2"), -0.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Mangler"), 0);

    // Floats are written with a decimal comma, without trailing zeros and without an exponent. A
    // negative value that rounds to nothing becomes "0" and not "-0".
    struct Case {
        double value;
        const char* text;
    } floats[] = {{0, "0"},        {-0.5, "-0,5"}, {1234.5678901, "1234,56789"},
                  {12.5, "12,5"},  {3, "3"},       {-0.0000001, "0"},
                  {1e6, "1000000"}};
    for (const auto& c : floats) {
        ini.WriteFloat("F", c.value);
        EXPECT_EQ(ini.ReadString("F"), c.text) << c.value;
    }
    ini.WriteBool("B", true);
    EXPECT_EQ(ini.ReadString("B"), "Ja");
    ini.WriteBool("B", false);
    EXPECT_EQ(ini.ReadString("B"), "Nei");
    // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
    // not be an int constant.
    ini.WriteInteger("I", -2147483647 - 1);
    EXPECT_EQ(ini.ReadInteger("I"), -2147483647 - 1);
}

TEST_F(IniTest, SectionsNamelessDuplicatesAndWalking) {
    // Covers a repeated name with blanks in the brackets, text after the closing bracket, and a
    // header without one, which gives a section with an empty name.
    const auto p = File(
        "Fri=1\r\n\r\n[A]\r\nX=a1\r\n[ a ]\r\nX=a2\r\n[B] rest ignored\r\nX=b\r\n[uten "
        "slutt\r\nX=u\r\n");
    TBrixIni ini(p, true);
    EXPECT_EQ(ini.CurrentSection(), "");
    EXPECT_EQ(ini.ReadString("Fri"), "1");
    ASSERT_TRUE(ini.SelectSection("A"));
    EXPECT_EQ(ini.ReadString("X"), "a1");  // the first of two sections of one name
    // A failed selection leaves the handle in the section it was in, so the return value must be
    // checked before reading on.
    EXPECT_FALSE(ini.SelectSection("Mangler"));
    EXPECT_EQ(ini.CurrentSection(), "A");
    ASSERT_TRUE(ini.SelectSection(""));
    EXPECT_EQ(ini.ReadString("Fri"), "1");

    std::vector<std::string> names;
    ASSERT_TRUE(ini.FirstSection());
    // The body runs before NextSection, so the first section is included. The names come out as
    // written, with the blanks of " a ", although selection ignores them.
    do names.push_back(ini.CurrentSection());
    while (ini.NextSection());
    EXPECT_EQ(names, (std::vector<std::string>{"", "A", " a ", "B", ""}));
    EXPECT_EQ(ini.CurrentSection(), "");  // the last one: NextSection left it there
    // This second section with an empty name is reached by walking. SelectSection("") stops at the
    // first one, which holds Fri.
    EXPECT_EQ(ini.ReadString("X"), "u");

    // Creates the section when it is missing, where SelectSection would return false, and makes it
    // current.
    ini.UseSection("Ny");
    EXPECT_EQ(ini.CurrentSection(), "Ny");
    EXPECT_GE(ini.File().Sections.back().Capacity(), TIniSection::NamedCapacity);
    ini.WriteString("K", "v");
    ini.Close();
    // Sections of the same name are not merged. The text after "[B]" is gone and the unclosed
    // header is saved as "[]".
    EXPECT_EQ(ReadFile(p),
              "Fri=1\r\n\r\n[A]\r\nX=a1\r\n\r\n[ a ]\r\nX=a2\r\n\r\n[B]\r\nX=b\r\n\r\n"
              "[]\r\nX=u\r\n\r\n[Ny]\r\nK=v\r\n\r\n");
}

TEST_F(IniTest, DeleteKeyAndSectionLines) {
    const auto p = File("[S]\r\nA=1\r\nkommentar\r\nB=2\r\n[T]\r\nC=3\r\n");
    TBrixIni ini(p, true);
    ini.SelectSection("S");
    EXPECT_TRUE(ini.DeleteKey("a"));
    EXPECT_FALSE(ini.DeleteKey("a"));
    // Filled beforehand to show that the list is replaced and not added to.
    std::vector<std::string> lines{"stale"};
    ini.ReadSectionLines("S", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"kommentar", "B=2"}));
    ini.ReadSectionLines("Mangler", lines);
    EXPECT_TRUE(lines.empty());

    // Replaces the whole section, so C=3 disappears, and leaves the handle in T. Line breaks
    // inside an entry are encoded as for single values.
    ini.WriteSectionLines("T", {"X=to\r\nlinjer", "Y=2"});
    EXPECT_EQ(ini.CurrentSection(), "T");
    ini.ReadSectionLines("T", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"X=to\r\nlinjer", "Y=2"}));
    EXPECT_EQ(ini.ReadString("X"), "to\r\nlinjer");
    // Emptying a section keeps its header, so "[S]" is still saved. Only EraseSection removes the
    // header too.
    ini.WriteSectionLines("S", {});
    ini.WriteSectionLines("Ny", {"Z=1"});
    ini.Close();
    EXPECT_EQ(ReadFile(p), "[S]\r\n[T]\r\nX=to \\n linjer\r\nY=2\r\n\r\n[Ny]\r\nZ=1\r\n\r\n");
}

TEST_F(IniTest, EraseSectionMovesHandlesAndMarksTheFile) {
    const auto p = File("Fri=1\r\n[A]\r\nX=1\r\n[B]\r\nX=2\r\n");
    // Both handles work on one shared copy, so an erase through one must not leave the other in a
    // section that is gone.
    TBrixIni a(p, true), b(p, false);
    ASSERT_TRUE(b.SelectSection("A"));
    a.SelectSection("B");
    // b stood in the erased section and moves to the nameless one. a stands in the section after
    // it and must still be in B, although B has moved up a place.
    a.EraseSection("a");
    EXPECT_TRUE(a.File().IsModified());
    EXPECT_EQ(b.CurrentSection(), "");
    EXPECT_EQ(b.ReadString("Fri"), "1");
    EXPECT_EQ(a.CurrentSection(), "B");
    EXPECT_FALSE(b.SelectSection("A"));
    a.EraseSection("");  // the nameless section stays, emptied
    EXPECT_EQ(b.ReadString("Fri"), "");
    a.EraseSection("Mangler");
    a.UpdateFile();
    // The emptied nameless section adds nothing in front of [B], not even a blank line.
    EXPECT_EQ(ReadFile(p), "[B]\r\nX=2\r\n\r\n");
}

TEST_F(IniTest, SharedHandlesAndReferenceCounts) {
    const auto p = File("[S]\r\nK=1\r\n");
    auto& list = IniFileList();
    // The list is shared by the whole process, so the count is compared with its value before the
    // test and not with zero.
    const auto before = list.OpenFileCount();
    {
        TBrixIni a(p, true);
        {
            TBrixIni b(p, false);
            EXPECT_EQ(&a.File(), &b.File());
            EXPECT_EQ(list.RefCount(p), 2);
            a.SelectSection("S");
            b.SelectSection("S");
            a.WriteString("K", "2");
            EXPECT_EQ(b.ReadString("K"), "2");  // shared text, seen at once
            // The file on disk changes; the shared copy does not see it.
            WriteFile(p, "[S]\r\nK=disk\r\n");
            // Opening a file that is already open joins the copy in memory and does not read the
            // disk again.
            TBrixIni c(p, false);
            c.SelectSection("S");
            EXPECT_EQ(c.ReadString("K"), "2");
        }
        EXPECT_EQ(list.RefCount(p), 1);
        EXPECT_EQ(ReadFile(p), "[S]\r\nK=disk\r\n");  // not written while a handle holds it
    }
    EXPECT_EQ(list.RefCount(p), 0);
    EXPECT_EQ(list.OpenFileCount(), before);
    // The text another writer put on disk in the meantime is overwritten. The copy in memory wins
    // without a comparison or a message.
    EXPECT_EQ(ReadFile(p), "[S]\r\nK=2\r\n\r\n");  // the last close wrote it

    // On Linux names differing in case are different files: two copies.
    const auto upper = File("[S]\r\nK=upper\r\n", "T.INI");
    {
        TBrixIni lower(p, false), up(upper, false);
        EXPECT_NE(&lower.File(), &up.File());
    }

    // A relative and an absolute spelling make two copies; the one saved last wins.
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back only after the handles
    // are closed, because "t.ini" must still lead to the same file when it is saved.
    std::filesystem::current_path(dir_.path());
    {
        TBrixIni relative("t.ini", true), absolute(p, true);
        EXPECT_NE(&relative.File(), &absolute.File());
        relative.WriteString("Fri", "relativ");
        absolute.WriteString("Fri", "absolutt");
        // Saves the relative copy first and leaves it without pending changes. The absolute copy
        // is saved when it closes, so its text is the one that remains.
        relative.UpdateFile();
    }
    std::filesystem::current_path(cwd);
    EXPECT_EQ(ReadFile(p), "Fri=absolutt\r\n\r\n[S]\r\nK=2\r\n\r\n");
}

TEST(IniScramble, FormsAreTheirOwnInverse) {
    // Position i holds byte i, so after a form has run, s[i] is what byte i turns into.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (auto form : {ScrambleForm1, ScrambleForm2}) {
        std::string s = all;
        form(s);
        EXPECT_NE(s, all);
        // CR and LF map to themselves, so a scrambled file still has its lines in the same places.
        for (unsigned char c : std::string("\r\n")) EXPECT_EQ(s[c], static_cast<char>(c));
        form(s);
        EXPECT_EQ(s, all);
    }
    std::string s = all;
    ScrambleForm2(s);
    // The second form keeps bytes below 32 below 32 and the others at 32 or above, so ordinary
    // text never turns into a control character or a line break.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(s[i]) < 32, i < 32) << i;
}

TEST_F(IniTest, ScrambledFileIsWrittenBackInTheSecondForm) {
    std::string body = "[Lisens]\r\nNavn=Tavlo \xC6\xD8\xC5\r\n";
    std::string scrambled = body;
    ScrambleForm1(scrambled);
    // Four signs mark the first form and five the second. The marker line itself is not scrambled.
    const auto p = File("@@@@\r\n" + scrambled);
    {
        TBrixIni ini(p, true);
        EXPECT_EQ(ini.File().Scrambled, 1);
        ASSERT_TRUE(ini.SelectSection("LISENS"));
        EXPECT_EQ(ini.ReadString("Navn"), "Tavlo \xC6\xD8\xC5");
        ini.WriteString("Ny", "1");
    }
    const std::string saved = ReadFile(p);
    // Seven bytes are five signs and a CRLF. The scrambled text starts right after them.
    ASSERT_EQ(saved.compare(0, 7, "@@@@@\r\n"), 0);
    std::string plain = saved.substr(7);
    ScrambleForm2(plain);
    EXPECT_EQ(plain, "[Lisens]\r\nNavn=Tavlo \xC6\xD8\xC5\r\nNy=1\r\n\r\n");
    TBrixIni again(p, false);
    EXPECT_EQ(again.File().Scrambled, 2);
    again.SelectSection("Lisens");
    EXPECT_EQ(again.ReadString("Ny"), "1");

    // A plain file stays plain; an empty first line is skipped.
    const auto q = File("\r\n@@@@\r\n", "plain.ini");
    TIniFile f(q);
    ASSERT_TRUE(f.Load(false));
    EXPECT_EQ(f.Scrambled, 0);
    EXPECT_EQ(f.Sections.front().Text, "@@@@\r\n");
}

TEST(IniSectionBuffer, GrowthRule) {
    TIniSection s("S");
    s.Text.reserve(TIniSection::NamedCapacity);
    const auto start = s.Capacity();
    // The line also takes "K=" and a CRLF, 4 bytes, so 4096 - 4 = 4092 bytes are left.
    s.SetValue("K", "K", std::string(start - 4096, 'x'));  // leaves less than 4096 free
    EXPECT_LT(s.Capacity() - s.Text.size(), TIniSection::MinFree);
    s.SetValue("L", "L", "1");  // the next append grows the buffer first
    // The small value would have fitted in what was left. The buffer grows anyway, because at
    // least MinFree bytes must stay free.
    EXPECT_GE(s.Capacity(), start + TIniSection::GrowBy);
    EXPECT_GE(s.Capacity() - s.Text.size(), TIniSection::MinFree);
    // A value larger than everything free gets room for all of it.
    s.SetValue("M", "M", std::string(100000, 'y'));
    std::string_view v;
    ASSERT_TRUE(s.FindValue("M", v));
    EXPECT_EQ(v.size(), 100000u);
}

TEST(IniSectionBuffer, KeyValuesAreWhatFindValueFinds) {
    TIniSection s("S");
    s.Text =
        "Navn=Kari\r\n"
        "  Fornavn =Ola\r\n"  // a blank before '=': no key FindValue can reach
        "Ett Ord= mellom rom  \r\n"
        "navn=Per\r\n"  // the first line of a key wins
        "=uten navn\r\n"
        "kommentar uten likhetstegn\r\n"
        "Tom=\r\n"
        "Linjer= a \\n \r\n";
    // Gives one pair for each key that FindValue can reach, in file order and with normalized
    // names. Later duplicates, lines without '=' and lines with no name before it are left out,
    // while an empty value such as Tom is kept.
    const auto all = s.KeyValues();
    std::vector<std::string> keys;
    for (const auto& [key, value] : all) {
        keys.push_back(key);
        std::string_view found;
        // Looks each listed key up again, so the two ways of reading a section cannot drift apart.
        ASSERT_TRUE(s.FindValue(key, found)) << key;
        EXPECT_EQ(found, value) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{NormalizeName("Navn"), NormalizeName("Ett Ord"),
                                              NormalizeName("Tom"), NormalizeName("Linjer")}));
    std::string_view none;
    EXPECT_FALSE(s.FindValue(NormalizeName("Fornavn"), none));
}
