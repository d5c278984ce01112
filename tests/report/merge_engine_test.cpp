/*
 * Exercises the RTF merge engine from the outside: template text goes in, and the tests check the
 * RTF that comes out, the plain text read back from it, or the exception raised. A shared fixture
 * supplies the engine, a map that answers its field lookups, and a scratch folder for linked files
 * and output. Google Test builds a new fixture for each test, so options, fields and files set in
 * one test do not reach another. Within a test the engine is reused from merge to merge, so an
 * option changed halfway holds for the merges after it.
 */
#include "report/merge_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../common/expect_throw.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "../support/test_util.h"
#include "controls/dates.h"
#include "merge_test_util.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/report_table.h"
#include "support/folders.h"
#include "text/cp1252_case.h"

using namespace korvant::report;
using korvant::platform::utf8ToCp1252;
using mergetest::Merge;
using mergetest::MergeText;
using mergetest::Template;

namespace {

// The lookup lambda reads `fields` when a merge asks for a value, not when it is installed. A test
// can therefore assign or extend `fields` between two merges and the next one sees the change. The
// lambda keeps `this`, which is valid because the engine is a member and dies with the fixture.
class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.OnGetField = [this](std::string_view name) -> std::optional<TMergeValue> {
            // Asks SameTextCp1252 about the keys in turn instead of using the map's own find,
            // which would accept only byte-identical names. Where more than one key matches, the
            // first in map order answers.
            for (const auto& [n, v] : fields)
                if (korvant::text::SameTextCp1252(n, name)) return v;
            // No value is different from an empty value: it says the host does not know the name,
            // and the engine goes on to its other sources. LookupOrder relies on this for "bare"
            // and "liste".
            return std::nullopt;
        };
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's files, since TearDown removes the whole folder.
        dir = std::filesystem::temp_directory_path() /
              ("korvant-merge-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // Lets templates name linked files without a path: "@LINK(rad.rtf)" finds what writeFile
        // put here.
        engine.TemplateDir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and a
    // merge on the next line reads the complete file. Binary mode keeps "\r\n" and bytes above
    // 0x7F as given.
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // E cannot be deduced from the arguments, so callers name the exception class. The body is
    // printed on failure, which tells apart several calls in one test.
    template <class E>
    void expectError(const std::string& body, const std::string& message) {
        EXPECT_THROW_MSG(Merge(engine, body), E, message) << body;
    }

    TRtfExtended engine;
    std::map<std::string, TMergeValue> fields;
    std::filesystem::path dir;
    // Pins the current date to 18 December 2026 for as long as the fixture lives, so no result can
    // depend on the day the tests run.
    korvant::controls::ScopedToday today{korvant::controls::MakePackedDate(18, 12, 2026)};
};

}  // namespace

TEST_F(MergeTest, TemplateWithoutFieldsKeepsItsBodyUnderANewHeader) {
    const std::string rtf = Merge(engine, "\\pard\\b Hei\\b0  verden\\par\r\n");
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check; the same idiom is used further down.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    EXPECT_NE(rtf.find("{\\fonttbl"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
    // The first space after "\b0" ends the control word and the second one is text. Both must
    // survive, or the words would run together as "Heiverden".
    EXPECT_NE(rtf.find("\\b Hei\\b0  verden\\par"), std::string::npos) << rtf;
    EXPECT_EQ(mergetest::TextOf(rtf), "Hei verden\n");
}

TEST_F(MergeTest, HeaderGroupsAndCharacterSetSurviveTheMerge) {
    // As the tokenizer writes tokens back: every control word ends with a space.
    const std::string groups[] = {
        "{\\stylesheet {\\s0 \\f0 Normal;}{\\s1 \\b \\fs32 heading 1;}}",
        "{\\*\\listtable {\\list \\listtemplateid1 {\\listlevel \\levelnfc0 {\\leveltext "
        "\\'02\\'00.;}{\\levelnumbers \\'01;}}\\listid7 }}",
        "{\\*\\listoverridetable {\\listoverride \\listid7 \\listoverridecount0 \\ls1 }}",
        "{\\*\\revtbl {Unknown;}{Kari Nordmann;}}",
        "{\\*\\rsidtbl \\rsid123 \\rsid456 }",
        "{\\*\\generator Tekstbehandler 1.0;}",
        "{\\info {\\title Tilbud}{\\author Kari}}",
        "{\\*\\listpicture {\\pict \\pngblip 89504e47}}"};
    // The groups are joined in array order, and the loop below expects them back in that same
    // order.
    std::string header;
    for (const std::string& g : groups) header += g;
    // The character set words decide how bytes above 0x7F are read, so the new header has to
    // repeat the source's own words and not put cp1252 in their place.
    for (const char* charset : {"\\ansi\\ansicpg1251", "\\mac", "\\pc", "\\ansi\\ansicpg932"}) {
        SCOPED_TRACE(charset);
        TRtfStringStream source(std::string("{\\rtf1") + charset +
                                "\\deff0{\\fonttbl{\\f0\\froman Times;}}" + header +
                                "\\pard\\s1\\ls1 Punkt\\par}");
        TMemoryStream target;
        engine.Convert(source, target);
        const std::string& rtf = target.Bytes();
        EXPECT_EQ(rtf.rfind(std::string("{\\rtf1") + charset + "\\deff0", 0), 0u) << rtf;
        // Each search starts where the previous group ended. A group that came out too early, or
        // twice in place of another, is therefore not accepted, and after the loop `at` lies
        // behind the last group.
        size_t at = 0;
        for (const std::string& g : groups) {  // as written, in their order, before the body
            const size_t found = rtf.find(g, at);
            ASSERT_NE(found, std::string::npos) << g << "\n" << rtf;
            at = found + g.size();
        }
        EXPECT_LT(at, rtf.find("Punkt"));
        EXPECT_EQ(mergetest::TextOf(rtf), "Punkt\n");
    }
}

TEST_F(MergeTest, NoTextGivesAValidEmptyDocument) {
    // Three ways to have no text: paragraphs only, nothing at all, and text that a false condition
    // removes. In the last case the template does hold characters, so TextWritten has to reflect
    // what was output and not what was read.
    for (const char* body : {"\\pard\\par\\par", "", "@IF(0)@BEGIN alt er borte@END"}) {
        SCOPED_TRACE(body);
        const std::string rtf = Merge(engine, body);
        EXPECT_FALSE(engine.TextWritten());
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u) << rtf;
        EXPECT_NE(rtf.find("{\\fonttbl"), std::string::npos);
        EXPECT_EQ(rtf.back(), '}');
        // Its paragraphs stay, its text is none.
        EXPECT_EQ(mergetest::TextOf(rtf).find_first_not_of("\n"), std::string::npos);
    }
}

// The old output must survive any failure, so it may be replaced only after the whole merge is
// done. "tekst @ABORT(stopp)" is the telling case: text has already been merged when the error
// comes, and none of it may reach the file.
TEST_F(MergeTest, MergeToFileReplacesTheOutputOnlyWhenTheMergeSucceeds) {
    const auto read = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    writeFile("ut.rtf", "forrige utskrift");
    // An unusual mode, set before the merges, shows at the end whether the replaced file takes
    // over the permissions of the one it replaces.
    std::filesystem::permissions(dir / "ut.rtf", std::filesystem::perms(0640));
    for (const char* failing :
         {"tekst @ABORT(stopp)", "@END", "@IF(1)\\{x\\}", "@LINK(borte.rtf)"}) {
        writeFile("feil.rtf", Template(failing));
        EXPECT_ANY_THROW(engine.MergeToFile(dir / "feil.rtf", dir / "ut.rtf")) << failing;
        EXPECT_EQ(read("ut.rtf"), "forrige utskrift") << failing;
    }
    // A template without text gives an empty document, not an empty file.
    writeFile("tom.rtf", Template("@IF(0)@BEGIN x@END"));
    engine.MergeToFile(dir / "tom.rtf", dir / "ut.rtf");
    EXPECT_EQ(read("ut.rtf").rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(mergetest::TextOf(read("ut.rtf")), "");
    EXPECT_EQ(std::filesystem::status(dir / "ut.rtf").permissions(), std::filesystem::perms(0640));
    // Nothing is left beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    // The three are ut.rtf, feil.rtf and tom.rtf. A fourth would be a temporary file left behind
    // by one of the merges, failed or successful.
    EXPECT_EQ(files, 3u);
}

// The format stands in brackets after the field name. Numbers come out the Norwegian way: 1234567
// with [T0] becomes "1.234.567", and 7.25 becomes "7,25" even without a format. Dates are accepted
// as text, both as "170326" and as "01.05.2026".
TEST_F(MergeTest, FieldsAndTheirFormats) {
    fields = {{"Navn", std::string("OLSEN OG HANSEN AS")},
              {"Pris", std::int64_t{1234567}},
              {"Rente", 7.25},
              {"Null", std::int64_t{0}},
              {"Dato", std::string("170326")},
              {"Start", std::string("01.05.2026")}};
    EXPECT_EQ(MergeText(engine, "\\{Navn[Aa]\\}: \\{Pris[T0]\\} kr, \\{Rente\\} %"),
              "Olsen og Hansen AS: 1.234.567 kr, 7,25 %");
    // With [N0h0] the value 0 leaves nothing, so "a" and "b" meet.
    EXPECT_EQ(MergeText(engine, "a\\{Null[N0h0]\\}b \\{Rente[N2]\\}"), "ab 7,25");
    EXPECT_EQ(MergeText(engine, "\\{Dato[D8]\\} \\{Start[DT]\\}"), "17.03.2026 1. mai 2026");
    EXPECT_EQ(MergeText(engine, "[\\{Ukjent\\}]"), "[]");  // unknown names merge empty
}

// The inner field is resolved first and its value becomes part of the outer name: \{x\} gives
// "Navn", the outer name becomes "k.Navn", and that gives "Kari".
TEST_F(MergeTest, FieldInsideAField) {
    fields = {{"x", std::string("Navn")}, {"k.Navn", std::string("Kari")}};
    EXPECT_EQ(MergeText(engine, "\\{k.\\{x\\}\\}"), "Kari");
}

// A value is data, so its braces and backslashes are escaped on the way out; unescaped, "{\b b}"
// would open a group and turn on bold. A "\r\n" in the value becomes a single \line.
TEST_F(MergeTest, ValuesAreWrittenSafely) {
    fields = {{"v", std::string("a{\\b b}c\\d\r\ne")}, {"m", std::string("x y")}};
    const std::string rtf = Merge(engine, "\\{v\\}|\\{m[_]\\}");
    EXPECT_NE(rtf.find("a\\{\\\\b b\\}c\\\\d\\line e"), std::string::npos) << rtf;
    EXPECT_EQ(mergetest::TextOf(rtf), "a{\\b b}c\\d\ne|x~y");
}

TEST_F(MergeTest, EveryByteOfTemplateAndValuesIsKept) {
    // ý, þ and ÿ (0xFD-0xFF) of the template, of a value and of a value used in a command.
    const std::string czech = utf8ToCp1252("týdne þorn ÿ");
    fields = {{"navn", czech}, {"x", std::string("a)=(b")}};
    // A hex escape takes exactly two digits, so "t\'fddne" is "t", the byte 0xFD and "dne". These
    // top byte values must pass through as ordinary characters, which means the engine cannot use
    // them as internal markers.
    EXPECT_EQ(MergeText(engine, "t\\'fddne \\'fe\\'ff|\\{navn\\}"),
              utf8ToCp1252("týdne þÿ|") + czech);
    EXPECT_EQ(MergeText(engine, "@IF(\\{navn\\}=" + czech + ")@BEGIN ja@END"), "ja");
    // The value "a)=(b" holds the characters that end a parameter list and split an assignment.
    // Since it arrives through a field it must be stored whole and not be parsed again.
    EXPECT_EQ(MergeText(engine, "@SET(v = \\{navn\\})\\{v\\}|@SET(w = \\{x\\})\\{w\\}"),
              czech + "|a)=(b");
    // The key is spelled with the raw byte and the template with "\'fd"; the name has to be
    // decoded before the lookup for the two to meet.
    fields["k" + utf8ToCp1252("ý")] = std::string("funnet");
    EXPECT_EQ(MergeText(engine, "\\{k\\'fd\\}"), "funnet");
    // A cp1251 document: я, ю, э are 0xFF, 0xFE, 0xFD.
    EXPECT_EQ(MergeText(engine, "\\'ff\\'fe\\'fd"), "\xFF\xFE\xFD");
}

// In a double-byte character set the second byte can have the value of "{", "}", "\" or "@". Read
// on its own it would open a group or start a command, so the engine has to take it together with
// its lead byte, here 0x83. The lead and the second byte may each be raw or written as a hex
// escape.
TEST_F(MergeTest, DoubleByteAndUnicodeTextIsNeverSyntax) {
    fields = {{"navn", std::string("Kari")}};
    // Second bytes "{", "}", "\" and "@", raw and as "\'hh"; a "\uN" whose fallback is "{".
    const std::string japanese = "\x83{\x83}\x83\\\x83@\\'83\\'7b\\'83@";
    const std::string expected = "\x83{\x83}\x83\\\x83@\x83{\x83@";
    // The double-byte set comes from two places: the document's code page in the first header, and
    // in the second only the selected font's \fcharset128.
    for (const char* head : {"{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0 MS Mincho;}}",
                             "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 "
                             "Mincho;}}\\f1 "}) {
        SCOPED_TRACE(head);
        TRtfStringStream source(std::string(head) + japanese +
                                " \\{navn\\} {\\uc1\\u12354\\'7b}\\{navn\\}"
                                "{\\field{\\*\\fldinst TOC}{\\fldrslt \\'83\\'7b\x83}}}\\par}");
        TMemoryStream target;
        // The fields after the double-byte text show that the parser is back in step: \{navn\} is
        // still merged right after it. The TOC result ends the test with a raw "}" as second byte,
        // directly before the braces that really close the groups.
        engine.Convert(source, target);
        EXPECT_EQ(mergetest::TextOf(target.Bytes()), expected + " Kari {Kari\x83{\x83}\n")
            << target.Bytes();
    }
}

// Used alone, a value counts as false when it is "nei", "0", "-", empty or unknown. Comparisons
// are numeric where both sides are numbers, so "1,5" equals "1.50" and 2 < 10 holds although "2"
// sorts after "1" as text. Text is compared without regard to case.
TEST_F(MergeTest, IfConditions) {
    fields = {{"a", std::string("Ja")},    {"b", std::string("nei")},  {"z", std::string("0")},
              {"d", std::string("-")},     {"e", std::string("")},     {"n1", std::string("1,5")},
              {"n2", std::string("1.50")}, {"t1", std::string("ABC")}, {"t2", std::string("abc")},
              {"p", std::string("x)=(y")}};
    struct Case {
        const char* condition;
        bool result;
    } cases[] = {
        {"\\{a\\}", true},
        {"\\{b\\}", false},
        {"\\{z\\}", false},
        {"\\{d\\}", false},
        {"\\{e\\}", false},
        {"\\{ukjent\\}", false},
        {"\\{n1\\}=\\{n2\\}", true},
        {"\\{t1\\}=\\{t2\\}", true},
        {"2 < 10", true},
        {"B < A", false},
        {"\\{a\\}=Ja", true},
        {"\\{a\\}<>Ja", false},
        {"((1=1) AND (2=3))", false},
        {"((1=1) OR (2=3))", true},
        {"((1=1) XOR (1=1))", false},
        {"((1=1) & (2=2) | (1=0))", true},
        {"\\{p\\}=\\{p\\}", true},
        {"\\{p\\}=X", false},
        {"search(bc; ABCD)", true},
        {"search(x; ABCD)", false},
        {"1 =< 2", false},
    };
    // The brackets stand directly around the statement, so a false condition must leave exactly
    // "[]", without a stray space from the skipped block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(MergeText(engine, std::string("[@IF(") + c.condition + ")@BEGIN ja@END]"),
                  c.result ? "[ja]" : "[]");
    }
}

// The exception class tells the stage that failed. ERtfIfCmd means the parameter list was read but
// the condition in it is malformed: both sides of AND need their own parentheses, so "(1=1) AND
// 2=2" is refused. ERtfCmdParam means the list itself has no beginning or no end. Message texts,
// spelling included, have to agree with the engine's.
TEST_F(MergeTest, IfErrors) {
    expectError<ERtfIfCmd>("@IF((1=1) AND 2=2)@BEGIN x@END", "Parantees error in IF-statement");
    expectError<ERtfIfCmd>("@IF((1=1) NAND (2=2))@BEGIN x@END",
                           "Unknown operator used in IF-statement");
    expectError<ERtfCmdParam>("@IF 1=1) x", "Missing parantees in statement parameter list");
    expectError<ERtfCmdParam>("x @SET(a = 1", "Missing parantees in statement parameter list");
}

TEST_F(MergeTest, ElseAndSkip) {
    // Spaces after a command are dropped.
    EXPECT_EQ(MergeText(engine, "@IF(0)@BEGIN a@ELSE b@END c"), "bc");
    // Blocks are counted even while text is skipped. If the inner @BEGIN were ignored, the first
    // @END would close the hidden block, and the second would be one too many and raise an error.
    EXPECT_EQ(MergeText(engine, "@SKIP@BEGIN hidden @IF(1)@BEGIN x@END@END shown"), "shown");
}

// The right-hand side is calculated when it is an expression and kept as text otherwise: 2*3+1
// gives 7, while 12.03.2026 stays a date. 1/3 comes out as "0,333333", with six decimals and a
// decimal comma. A second @SET replaces the value, and variable names ignore case, since \{T\}
// finds "t".
TEST_F(MergeTest, SetVariables) {
    fields = {{"p", std::string("1=2")}};
    EXPECT_EQ(MergeText(engine, "@SET(x = 2*3+1)\\{x\\} @SET(y = 12.03.2026)\\{y\\}"),
              "7 12.03.2026");
    EXPECT_EQ(MergeText(engine, "@SET(s = 1/3)\\{s\\}|@SET(t = tekst)\\{t\\}|@SET(t = ny)\\{T\\}"),
              "0,333333|tekst|ny");
    EXPECT_EQ(MergeText(engine, "@SET(q = \\{p\\})\\{q\\}"),
              "1=2");  // a value's "=" does not split
    EXPECT_EQ(MergeText(engine, "@SET(n = 42)\\{n\\}"), "42");
}

// The paragraph mark after a command goes away only when the command had the line to itself. In
// the second template the marks after @BEGIN and after @END vanish and the one after "B" stays. In
// the third, text stands on the same line, so only the single space after the command is dropped.
TEST_F(MergeTest, CommandAloneOnItsLineLeavesNoEmptyLine) {
    EXPECT_EQ(MergeText(engine, "A\\par\r\n@SET(x = 1)\\par\r\nB\\par\r\n"), "A\nB\n");
    EXPECT_EQ(MergeText(engine, "A\\par @IF(1)@BEGIN\\par B\\par @END\\par C"), "A\nB\nC");
    EXPECT_EQ(MergeText(engine, "mid @SET(x = 1) text"), "mid text");
}

// "@FIRMA" begins like @FIRSTPAGE, so the engine has to write back what it had collected once the
// word turns out not to be a command. The same goes for an "@" just before a field and for one at
// the very end.
TEST_F(MergeTest, AtSignsThatAreNoCommands) {
    fields = {{"e", std::string("post@FIRMA.no")}};
    EXPECT_EQ(MergeText(engine, "post@firma.no @FIRMA @\\{e\\} @"),
              "post@firma.no @FIRMA @post@FIRMA.no @");
}

TEST_F(MergeTest, EndTooMany) {
    expectError<ERtfExtendedCmd>("a @END", "To many @END-commands or missing @BEGIN-command");
}

TEST_F(MergeTest, ErrorsNameTheirPlaceInTheTemplate) {
    writeFile("ubalansert.rtf", Template("@IF(1)@BEGIN x"));
    // Each body holds "|" just after the token that raises the error; the place lies there. A
    // parameter list left open is found at the end of the template.
    const char* const bodies[] = {
        "Linje en\\par\r\nAndre @IF(1)\\{x\\}| rest\\par ",
        "a\r\nb\r\nc @END| d",
        "tekst @ABORT(stopp)| mer",
        "\\pard Her @LINK(ubalansert.rtf)| slutt",
        "x @SET(a = 1 og resten",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        std::string text = Template(body);
        // The bar only marks the expected place and is removed before the merge, so its index is
        // also the offset the engine should report. With no bar, the expected place is the end of
        // the whole template, including what Template adds after the body.
        size_t bar = text.find('|');
        if (bar == std::string::npos)
            bar = text.size();
        else
            text.erase(bar, 1);
        const size_t line =
            1 + static_cast<size_t>(std::count(text.begin(), text.begin() + bar, '\n'));
        // Columns count from 1. With a line end at 7 and the place at 12, the line starts at 8 and
        // the column is 12 - 8 + 1 = 5. When no line end comes before, rfind gives npos, npos + 1
        // wraps to 0, and the column counts from the start of the text.
        const size_t column = bar - (text.rfind('\n', bar - 1) + 1) + 1;
        TRtfStringStream source(text);
        TMemoryStream target;
        try {
            engine.Convert(source, target);
            ADD_FAILURE() << "no error";
        } catch (const EExtRtfException& e) {
            ASSERT_TRUE(e.Place.Known);
            EXPECT_EQ(e.Place.Offset, bar);
            EXPECT_EQ(static_cast<size_t>(e.Place.Line), line);
            EXPECT_EQ(static_cast<size_t>(e.Place.Column), column);
            // The place text quotes the source just before the error with line ends shown as
            // spaces, followed by "her" between cp1252 guillemets. The header that Template puts
            // in front keeps `bar` above 10.
            std::string before = text.substr(bar - 10, 10);
            std::replace(before.begin(), before.end(), '\r', ' ');
            std::replace(before.begin(), before.end(), '\n', ' ');
            EXPECT_NE(PlaceText(e.Place).find(before + "\xBB her \xAB"), std::string::npos)
                << PlaceText(e.Place);
        }
    }
}

// @IF must be followed by something it can govern; a @SET or a field directly after it is refused.
// For a faulty @LINK the class is ERtfLink and not the general one. @ABORT raises its own
// parameter as the message, but not from inside a block that is skipped.
TEST_F(MergeTest, IllegalCombinations) {
    expectError<ERtfExtendedCmd>("@IF(1)@SET(a=1)", "Illigal combination of commands");
    expectError<ERtfLink>("@SKIP@LINK(x.rtf)",
                          "Illigal combination of LINK command and other command");
    expectError<ERtfExtendedCmd>("@IF(1)\\{x\\}", "Command Syntax Error");
    expectError<ERtfAbort>("tekst @ABORT(Mangler kunde)", "Mangler kunde");
    EXPECT_EQ(MergeText(engine, "@IF(0)@BEGIN @ABORT(nei)@END ok"), "ok");
}

TEST_F(MergeTest, ForWithLinkAndTheLoopVariablesScope) {
    writeFile("rad.rtf", Template("Rad \\{i\\}\\par "));
    // Both limits are included, and the loop variable exists only inside the loop: the \{i\} after
    // it finds nothing and leaves "[]".
    EXPECT_EQ(MergeText(engine, "@FOR(i = 1 TO 3)@LINK(rad.rtf)[\\{i\\}]"),
              "Rad 1\nRad 2\nRad 3\n[]");
    fields = {{"n", std::int64_t{2}}};
    // Limits are expressions, and a bare name in them is looked up like a field: with n = 2 the
    // range is 2 to 3. A range that runs backwards, as 5 TO 1 below, is no error but runs zero
    // times.
    EXPECT_EQ(MergeText(engine, "@FOR(i = \\{n\\} TO n+1)@LINK(rad.rtf)"), "Rad 2\nRad 3\n");
    EXPECT_EQ(MergeText(engine, "x@FOR(i = 5 TO 1)@LINK(rad.rtf)"), "x");
    expectError<ERtfForCmd>("@FOR(i = 1)@LINK(rad.rtf)", "Syntax error in FOR-statement");
    expectError<ERtfForCmd>("@FOR( = 1 TO 2)@LINK(rad.rtf)", "Syntax error in FOR-statement");
    expectError<ERtfForCmd>("@FOR(i = 1 TO 1/0)@LINK(rad.rtf)", "Syntax error in FOR-statement");
    // A runaway range ends at once; so do loops that multiply through linked files.
    expectError<ERtfForCmd>("@FOR(i = 1 TO 2000000)@LINK(rad.rtf)",
                            "Syntax error in FOR-statement");
    writeFile("indre.rtf", Template("@FOR(j = 1 TO 5)@LINK(rad.rtf)"));
    // Runs of nested links add up: 6 of indre.rtf plus 6 * 5 of rad.rtf make exactly 36, which is
    // still allowed. A seventh round would need 7 + 35 = 42. The merges above have already run
    // rad.rtf, so the count has to start afresh with each merge.
    engine.MaxIncludeRuns = 36;  // 6 runs of indre.rtf with 5 rows each
    // Each row is "Rad ", one digit and a line end, six bytes, and there are 30 rows.
    EXPECT_EQ(MergeText(engine, "@FOR(i = 1 TO 6)@LINK(indre.rtf)").size(), 30u * 6);
    expectError<ERtfLink>("@FOR(i = 1 TO 7)@LINK(indre.rtf)",
                          "LINK/INSERT merged more than 36 times");
}

// A linked file must close the blocks it opens; an open @BEGIN may not run on into the including
// document. A file that links itself has to end in an error that names it, not in endless
// recursion.
TEST_F(MergeTest, LinkErrors) {
    writeFile("ubalansert.rtf", Template("@IF(1)@BEGIN x"));
    expectError<ERtfLink>(
        "@LINK(ubalansert.rtf)",
        "Unbalanced use of @BEGIN/@END or missing parantees in function parameter "
        "list in file ubalansert.rtf");
    writeFile("selv.rtf", Template("a@LINK(selv.rtf)"));
    EXPECT_THROW_HAS(Merge(engine, "@LINK(selv.rtf)"), ERtfLink, "selv.rtf");
    EXPECT_THROW(Merge(engine, "@LINK(finnes-ikke.rtf)"), ERtfLink);
    // The engine is usable again after an error.
    fields = {{"a", std::string("b")}};
    EXPECT_EQ(MergeText(engine, "\\{a\\}"), "b");
}

// Font and colour numbers mean something only within their own document, so a linked file's
// numbers are translated on the way in. What the including document lacks, here Times and blue, is
// added to its tables; what it already has is reused under its existing number.
TEST_F(MergeTest, LinkMapsFontsAndColoursIntoTheDocument) {
    writeFile("del.rtf",
              "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
              "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"
              "\\pard\\f0\\cf1 bl\\'e5\\cf2\\f1  r\\'f8d\\par}");
    const std::string rtf = Merge(engine, "@LINK(del.rtf)");
    EXPECT_NE(rtf.find("Times;"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\red0\\green0\\blue255;"), std::string::npos);
    // Arial is font 0 and red is colour 1 of the including document.
    EXPECT_NE(rtf.find("\\cf1 \\f0  r"), std::string::npos) << rtf;
    EXPECT_EQ(mergetest::TextOf(rtf), korvant::platform::utf8ToCp1252("blå rød\n"));
}

TEST_F(MergeTest, FilesTheMergeReadsAreRegularFilesWithinTheLimit) {
    namespace fs = std::filesystem;
    // Opening a FIFO that nobody writes to blocks, and /dev/zero never ends. The type of the file
    // has to be checked before reading, and for the symbolic link it is the target's type that
    // counts.
    ASSERT_EQ(::mkfifo((dir / "fifo.rtf").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "null.rtf");
    writeFile("stor.rtf", Template(std::string(4000, 'x')));
    writeFile("mal.rtf", Template("tekst"));
    const auto saved = korvant::platform::ReadLimits();
    // Only the first limit changes; the one for data files keeps its value.
    korvant::platform::SetReadLimits({2048, saved.DataFiles});
    struct TRestore {
        korvant::platform::TReadLimits limits;
        // The limits are shared by the whole process and not held by the engine, so they are put
        // back on every way out of the test, or later tests would run with 2048 bytes.
        ~TRestore() { korvant::platform::SetReadLimits(limits); }
    } restore{saved};
    // LINK: the described error with the reason; never a hang on the FIFO or a read of /dev/zero.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"fifo.rtf", "er ikke en vanlig fil"},
                 {"null.rtf", "er ikke en vanlig fil"},
                 {"stor.rtf", "er st\xF8rre enn grensen p\xE5 2048 byte"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            Merge(engine, std::string("a @LINK(") + c.file + ")");
            ADD_FAILURE() << "no error";
        } catch (const ERtfLink& e) {
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The template itself.
        EXPECT_THROW(engine.MergeToFile(dir / c.file, dir / "ut.rtf"),
                     korvant::platform::EFileError);
        EXPECT_FALSE(fs::exists(dir / "ut.rtf"));
    }
    EXPECT_NO_THROW(engine.MergeToFile(dir / "mal.rtf", dir / "ut.rtf"));
}

TEST_F(MergeTest, InsertFromTheHost) {
    expectError<ERtfLink>("@INSERT(tabell)", "OnMergeRtfStream event not assigned");
    // The host may answer with a complete RTF document or with plain text. Plain text is inserted
    // as it is, so the "@IF" and the parentheses in it start no command. For a name the handler
    // does not know it writes nothing, and the insert contributes nothing.
    engine.OnMergeRtfStream = [](std::string_view name, TStream& s) {
        if (name == "tabell") {
            TRtfReport report;
            TReportRow& row = report.AddRow(TRowStyle::Normal);
            row.AddCell("celle 1");
            row.AddCell("celle 2");
            report.FitColumns();
            std::string rtf;
            report.WriteTo(rtf);
            s.WriteText(rtf);
        } else if (name == "tekst") {
            s.WriteText("ren tekst (1) = @IF");
        }
    };
    const std::string text = MergeText(engine, "A @INSERT(tabell) B @INSERT(tekst) @INSERT(tom)C");
    EXPECT_NE(text.find("celle 1"), std::string::npos) << text;
    EXPECT_NE(text.find("ren tekst (1) = @IF"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("C"), text.size() - 1);
}

TEST_F(MergeTest, IniDataWithSections) {
    // The first section of a name and the first line of a key are the ones found.
    writeFile("data.ini",
              "[Kunde]\r\nNavn=Kari\r\nBy=Oslo\r\nnavn=Ola\r\n[Selger]\r\nNavn=Per\r\n"
              "[kunde]\r\nBy=Bergen\r\nPost=0150\r\n");
    engine.MergeIniFile = dir / "data.ini";
    // A name without a section finds the values of [Kunde], the first section. "navn=Ola" is a
    // second line for the same key and is passed over, as is the whole second [kunde] section;
    // that is why "Post" comes out empty below, with or without its section name.
    EXPECT_EQ(MergeText(engine, "\\{Selger.Navn\\} \\{Navn\\} \\{By\\}"), "Per Kari Oslo");
    EXPECT_EQ(MergeText(engine, "\\{KUNDE.NAVN\\}|\\{kunde.post\\}|\\{Post\\}"), "Kari||");
    EXPECT_EQ(MergeText(engine, "@INISECTIONS(Selger)\\{Navn\\}"), "Per");
    EXPECT_EQ(MergeText(engine, "@IF(1)@INISECTIONS(Selger)\\{Navn\\}"), "Per");
    // The merge just before selected Selger, yet this one reads Kari again: a selection lasts only
    // for its own merge, and one under a false condition has no effect. Within a merge, "*" takes
    // the selection back.
    EXPECT_EQ(MergeText(engine, "@IF(0)@INISECTIONS(Selger)\\{Navn\\}"), "Kari");
    EXPECT_EQ(MergeText(engine, "@INISECTIONS(Selger)@INISECTIONS(*)\\{Navn\\}"), "Kari");
    expectError<ERtfField>("@SKIP@INISECTIONS(Selger)",
                           "Illigal combination of INISECTION command and other command");
    engine.MergeIniFile.clear();
    expectError<ERtfField>("@INISECTIONS(Selger)", "Merge Inifile not loaded");
}

// "kilde" has a value in all three sources and the host's wins; "bare" and "liste" are each known
// to one source only and show that the search goes on past the host. A variable from @SET comes
// before all of them. ValueList holds "name=value" lines.
TEST_F(MergeTest, LookupOrder) {
    engine.Values = {{"kilde", "array"}, {"bare", "array2"}};
    engine.ValueList = {"kilde=liste", "liste=ja"};
    fields = {{"kilde", std::string("host")}};
    EXPECT_EQ(MergeText(engine, "\\{kilde\\} \\{bare\\} \\{liste\\}"), "host array2 ja");
    EXPECT_EQ(MergeText(engine, "@SET(kilde = set)\\{kilde\\}"), "set");
}

// @IGNORE changes an option on the engine itself, so it still holds after the merge. "Nei" turns
// strict fields on and "ja" turns them off, and unlike other commands it takes effect even in a
// skipped block.
TEST_F(MergeTest, IgnoreSetsStrictFields) {
    engine.StrictFields = false;
    Merge(engine, "@IGNORE(Nei)x");
    EXPECT_TRUE(engine.StrictFields);
    Merge(engine, "@SKIP@BEGIN @IGNORE(ja)@END x");
    EXPECT_FALSE(engine.StrictFields);
}

TEST_F(MergeTest, CommentsAreSkipped) {
    // A comment runs from "@\\" to the next "\\" in the template. Braces and an unfinished "@IF("
    // inside it must not be parsed, or the parameter list would be reported as open.
    EXPECT_EQ(MergeText(engine, "a @\\\\ alt her {x} @IF( er borte \\\\b"), "a b");
}

// Whether a page break must be a section break is known only when @FIRSTPAGE turns up after it.
// The engine therefore writes the break with room behind it, the "{}{}", and later writes the
// section's text over it. A break without the command keeps its \page and the empty groups. The
// paper trays go into the first section as well as into the new one.
TEST_F(MergeTest, PageBreaksWithFirstPageBecomeSections) {
    engine.PrintOptions.FirstPageBin = 2;
    engine.PrintOptions.OtherPagesBin = 3;
    engine.PrintOptions.Duplex = true;
    const std::string rtf =
        Merge(engine, "\\sectd\\margl1134 Side 1\\page @FIRSTPAGE Side 2\\page Side 3");
    EXPECT_NE(rtf.find("\\sectd\\binfsxn2\\binsxn3 "), std::string::npos);
    EXPECT_NE(rtf.find("\\margl01134 "), std::string::npos);
    EXPECT_NE(rtf.find("\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts1\\binfsxn2\\binsxn3\\sbkodd"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\page {}{}"), std::string::npos);  // the second break stays a page break
    EXPECT_TRUE(engine.FirstPageUsed());
    EXPECT_EQ(mergetest::TextOf(rtf), "Side 1\fSide 2\fSide 3");
}

// The break stands inside forty groups and the landscape format comes from a file linked after it,
// which makes the section's text longer than the room reserved at the break. It then has to be
// inserted, moving what follows, without upsetting the braces.
TEST_F(MergeTest, LandscapeSectionTooLongForItsPlaceholderIsSplicedIn) {
    engine.SectionMarginsOff = false;
    engine.PrintOptions.FirstPageBin = 1;
    engine.PrintOptions.OtherPagesBin = 1;
    writeFile("liggende.rtf", Template("\\landscape\\margl2000 Liggende"));
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "{";
    std::string close(40, '}');
    const std::string rtf =
        Merge(engine, "Side 1" + deep + "\\page @FIRSTPAGE" + close + "@LINK(liggende.rtf)");
    EXPECT_NE(rtf.find("\\lndscpsxn\\pgwsxn16840\\pghsxn11907"), std::string::npos) << rtf;
    EXPECT_EQ(mergetest::TextOf(rtf), "Side 1\fLiggende");
    // Still one balanced document.
    long depth = 0;
    // Skips the character after a backslash, so an escaped brace does not count as a group.
    // Checking the depth at each step also catches a "}" that comes before its "{", which the
    // final sum alone would not show.
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}') --depth;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// A section states only margins that some source has set. The linked file gives left and right, so
// top and bottom are not mentioned, rather than written with an invented value. The document's own
// left and right give way to the linked file's.
TEST_F(MergeTest, SectionMarginsOnlyForTheMarginsASourceSets) {
    engine.SectionMarginsOff = false;
    writeFile("smal.rtf", Template("\\margl2000\\margr1500 Smal"));
    const std::string rtf =
        Merge(engine, "\\margl1134\\margr1134 Side 1\\page @FIRSTPAGE @LINK(smal.rtf)");
    EXPECT_NE(rtf.find("\\marglsxn2000\\margrsxn1500"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\margtsxn"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\margbsxn"), std::string::npos) << rtf;
    // A document that sets its top margin passes it on.
    const std::string withTop = Merge(engine, "\\margt720 Side 1\\page @FIRSTPAGE @LINK(smal.rtf)");
    EXPECT_NE(withTop.find("\\marglsxn2000\\margrsxn1500\\margtsxn720"), std::string::npos)
        << withTop;
    EXPECT_EQ(withTop.find("\\margbsxn"), std::string::npos) << withTop;
}

TEST_F(MergeTest, OddPageMakesTheBreakASectionOnAnOddPageWhenPrintingDuplex) {
    // Printed on one side there is no back page to leave blank, so the command has no effect and
    // the break stays an ordinary page break.
    const std::string simplex = Merge(engine, "Side 1\\page @ODDPAGE Side 2");
    EXPECT_EQ(simplex.find("\\sbkodd"), std::string::npos);
    EXPECT_NE(simplex.find("\\page {}{}"), std::string::npos);  // a plain page break
    engine.PrintOptions.Duplex = true;
    const std::string duplex = Merge(engine, "Side 1\\page @ODDPAGE Side 2");
    EXPECT_NE(duplex.find("\\sect\\sectd\\sbkpage\\sbkodd"), std::string::npos) << duplex;
    EXPECT_EQ(duplex.find("\\pgnrestart"), std::string::npos);  // unlike FIRSTPAGE
    EXPECT_FALSE(engine.FirstPageUsed());
    EXPECT_EQ(mergetest::TextOf(duplex), "Side 1\fSide 2");
}

TEST_F(MergeTest, OpenSourceLooksAsGivenThenInTheTemplateDataAndProgramFolders) {
    namespace fs = std::filesystem;
    // Must come first: it gives the test a program folder of its own, and ProgramFolder and
    // ProgramSettingsFile below are to point there.
    korvant::support::test::TFakeProcess proc;
    const fs::path program = korvant::support::ProgramFolder();
    const fs::path data = dir / "data", templates = dir / "maler";
    fs::create_directories(data);
    fs::create_directories(templates);
    std::ofstream(korvant::support::ProgramSettingsFile(), std::ios::binary)
        << "[Config]\r\nDatadir=" << data.string() << "\r\n";
    // Stops the test if the settings file was not picked up, since the search order below would
    // then mean nothing. Appending an empty name gives the path a trailing separator, so that both
    // sides are written alike.
    ASSERT_EQ(fs::path(korvant::support::DataDir()).lexically_normal(),
              (data / "").lexically_normal());
    TRtfExtended local;
    local.TemplateDir = templates;
    const auto put = [](const fs::path& folder, const std::string& text) {
        std::ofstream(folder / "del.rtf", std::ios::binary) << Template(text);
    };
    // The same name lies in all three folders with different text. Removing the copy that was
    // found, one at a time, shows which folder is next in line.
    put(program, "fra programmet");
    put(data, "fra data");
    put(templates, "fra malene");
    const auto linked = [&] { return MergeText(local, "@LINK(del.rtf)"); };
    EXPECT_EQ(linked(), "fra malene");
    fs::remove(templates / "del.rtf");
    EXPECT_EQ(linked(), "fra data");
    fs::remove(data / "del.rtf");
    EXPECT_EQ(linked(), "fra programmet");
    // A name that exists as given is used as it is.
    std::ofstream(dir / "egen.rtf", std::ios::binary) << Template("som gitt");
    EXPECT_EQ(MergeText(local, "@LINK(" + (dir / "egen.rtf").string() + ")"), "som gitt");
    fs::remove(program / "del.rtf");
    EXPECT_THROW(linked(), ERtfLink);
}

// A picture inside formatting groups is moved out to body level: the two open groups are closed,
// the picture is written, and the groups are opened again. Nothing followed the picture in them,
// so what remains of them is "{{}}".
TEST_F(MergeTest, PictureIsHoistedToBodyLevel) {
    const std::string rtf = Merge(engine, "x{\\b{\\i{\\pict\\wmetafile8 0102}}}y");
    EXPECT_NE(rtf.find("x{\\b {\\i }}{\\pict \\wmetafile8 0102}{{}}y"), std::string::npos) << rtf;
}

TEST_F(MergeTest, PicturesInShapesHeadersAndDestinationsStayWhereTheyAre) {
    // As Word writes them: a shape's picture property, the picture pair of an inline picture, a
    // picture in a header. Moving any of them out of its group would break the document.
    for (const std::string group :
         {"{\\shp {\\*\\shpinst {\\sp {\\sn pib}{\\sv {\\pict \\pngblip 0102}}}}}",
          "{\\*\\shppict {\\pict \\pngblip 0102}}{\\nonshppict {\\pict \\wmetafile8 0304}}",
          "{\\header \\pard {\\b {\\pict \\pngblip 0102}}\\par }"}) {
        SCOPED_TRACE(group);
        // The surrounding {\b } is what would make a plain picture move, as in the test above.
        // Here the text must come back unchanged.
        const std::string rtf = Merge(engine, "x{\\b " + group + "}y");
        EXPECT_NE(rtf.find("x{\\b " + group + "}y"), std::string::npos) << rtf;
    }
}

// The engine leaves HYPERLINK and TOC fields in the output with instruction and stored result, but
// a merge field inside such a result is still filled in. Only the results count as text, not the
// instructions.
TEST_F(MergeTest, FieldsTheMergeDoesNotComputeStayFields) {
    fields = {{"epost", std::string("kari@firma.no")}};
    std::string rtf =
        Merge(engine,
              "a{\\field\\fldlock{\\*\\fldinst HYPERLINK \"mailto:kari@firma.no\"}{\\fldrslt "
              "{\\ul \\{epost\\}}}}b{\\field{\\*\\fldinst TOC \\\\o \"1-3\"}{\\fldrslt Innhold}}c");
    std::erase(rtf, '\r');  // the line breaks every 80 characters are no part of it
    std::erase(rtf, '\n');
    EXPECT_NE(rtf.find("\\field\\fldlock{\\*\\fldinst HYPERLINK \"mailto:kari@firma.no\"}"
                       "{\\fldrslt {\\ul kari@firma.no}}"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\field{\\*\\fldinst TOC \\\\o \"1-3\"}{\\fldrslt Innhold}"),
              std::string::npos)
        << rtf;
    EXPECT_EQ(mergetest::TextOf(rtf), "akari@firma.nobInnholdc");
}

// Helvetica names no character set and its bytes follow the document's \mac. Writing \fcharset0
// for it would make 0xF1 and 0xF2 be read as Windows characters. Arial states its 0 explicitly and
// has to keep it.
TEST_F(MergeTest, AFontWithoutCharacterSetKeepsTheDocuments) {
    TRtfStringStream source(
        "{\\rtf1\\mac\\deff0{\\fonttbl{\\f0\\fmodern Helvetica;}{\\f1\\fcharset0 "
        "Arial;}}\\pard\\f0 \\'f1\\'f2\\par}");
    TMemoryStream target;
    engine.Convert(source, target);
    EXPECT_NE(target.Bytes().find("{\\f0\\fmodern\\fprq0 Helvetica;}"), std::string::npos)
        << target.Bytes();
    EXPECT_NE(target.Bytes().find("{\\f1\\fnil\\fcharset0\\fprq0 Arial;}"), std::string::npos);
}

TEST_F(MergeTest, MergeToFileAndPrintStream) {
    writeFile("mal.rtf", Template("Hei \\{navn\\}"));
    fields = {{"navn", std::string("Kari")}};
    engine.MergeToFile(dir / "mal.rtf", dir / "ut.rtf");
    std::ifstream in(dir / "ut.rtf", std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mergetest::TextOf(out), "Hei Kari");

    // Stands in for the document builder and notes each call, so that the order of calls and the
    // arguments can be compared as one list.
    struct TRecorder : TDocumentBuilder {
        std::vector<std::string>* log;
        void SetFieldEvents(TGetFieldEvent g, TMergeRtfStreamEvent) override {
            log->push_back(g ? "events" : "no events");
        }
        void BeginJob(std::string_view title) override {
            log->push_back("begin " + std::string(title));
        }
        void AddDocument(TStream& rtf, bool first, int a, int b) override {
            // Reads the stream into memory during the call; what is logged is the merged text
            // followed by the three arguments as digits.
            TMemoryStream copy;
            copy.CopyFrom(rtf);
            log->push_back("doc " + mergetest::TextOf(copy.Bytes()) + " " + std::to_string(first) +
                           std::to_string(a) + std::to_string(b));
        }
        void EndJob() override { log->push_back("end"); }
    };
    std::vector<std::string> log;
    // Set before BeginDocument, which is where the engine starts the job. The factory and the
    // recorder both refer to the local `log`, so the job has to end before the test returns.
    engine.DocumentBuilderFactory = [&log](const TPrintOptions&) {
        auto r = std::make_unique<TRecorder>();
        r->log = &log;
        return r;
    };
    TPrintOptions options;
    options.FirstPageBin = 4;
    engine.BeginDocument("Tilbud", options);
    engine.PrintMerged("Tilbud", dir / "mal.rtf", options);
    TRtfStringStream empty(Template("\\par"));
    engine.PrintStream("Tilbud", empty, options);  // no text: nothing printed
    engine.EndDocument();
    // Field events are connected before the job begins. "040" is first = 0, the tray 4 from
    // FirstPageBin, and 0. The \par-only stream leaves no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"events", "begin Tilbud", "doc Hei Kari 040", "end"}));
}

TEST_F(MergeTest, PathologicalTemplates) {
    // Fields nested a thousand deep, a long run of groups, and a huge flat template.
    std::string nested;
    for (int i = 0; i < 1000; ++i) nested += "\\{";
    for (int i = 0; i < 1000; ++i) nested += "\\}";
    EXPECT_NO_THROW(Merge(engine, "a" + nested + "b"));
    // Word fields nested a thousand deep in their instructions: the innermost that are too deep
    // keep their stored result "x", which the QUOTEs around them pass on.
    std::string word = "MERGEFIELD navn";
    // Wraps the previous instruction in one more field on each round, so the innermost one is the
    // MERGEFIELD.
    for (int i = 0; i < 1000; ++i) word = "QUOTE {\\field{\\*\\fldinst " + word + "}{\\fldrslt x}}";
    EXPECT_EQ(MergeText(engine, "a{\\field{\\*\\fldinst " + word + "}{\\fldrslt gammel}}b"), "axb");
    // A million fields left open: an error, and the handlers are freed without recursing.
    std::string open;
    for (int i = 0; i < 1000000; ++i) open += "\\{";
    EXPECT_THROW(Merge(engine, open), ERtfExtendedCmd);
    std::string groups(100000, '{');
    groups += "tekst" + std::string(100000, '}');
    EXPECT_EQ(MergeText(engine, groups), "tekst");
    // Only a loop with @LINK is used in these tests as valid; two loops in a row before a @BEGIN
    // are an error, not a nested loop.
    EXPECT_THROW(Merge(engine, "@FOR(i=1 TO 3)@FOR(j=1 TO 2)@BEGIN x@END"), ERtfExtendedCmd);
}

// After "\bin4 " exactly four raw bytes follow. A line break put there would be counted as data,
// and the last bytes of the picture would then be read as RTF. Ninety paddings move the word past
// every position of an 80-character line.
TEST_F(MergeTest, BinaryDataFollowsItsWordWherever80CharactersEnd) {
    // Wherever the line rule falls, no line break comes between "\binN " and its data.
    for (int pad = 0; pad < 90; ++pad) {
        const std::string rtf = Merge(engine, std::string(static_cast<size_t>(pad), 'x') +
                                                  "{\\pict\\wmetafile8\\bin4 \x01\x02\x03\x04}y");
        ASSERT_NE(rtf.find("\\bin4 \x01\x02\x03\x04"), std::string::npos) << pad;
    }
}

TEST_F(MergeTest, WordMergeFieldValuesAreTextNotCommands) {
    // The value is full of things that would act if it were parsed again: a command that closes a
    // block, an assignment, and {kunde}, which has a value of its own. If "feil" shows up in a
    // result, the value was scanned a second time.
    fields = {{"epost", std::string("post@IF.no {kunde} @END @SET(a = 1)")},
              {"x", std::string("Navn")},
              {"k.Navn", std::string("Kari")},
              {"kunde", std::string("feil")}};
    const auto field = [](const std::string& name) {
        return "{\\field{\\*\\fldinst MERGEFIELD " + name + "}{\\fldrslt gammel}}";
    };
    EXPECT_EQ(MergeText(engine, "[" + field("epost") + "]"),
              "[post@IF.no {kunde} @END @SET(a = 1)]");
    // As part of a merge field's name or a command's parameter the value is still text.
    EXPECT_EQ(MergeText(engine, "\\{k." + field("x") + "\\}"), "Kari");
    fields["x"] = std::string("a)=(b");
    EXPECT_EQ(MergeText(engine, "@IF(" + field("x") + " = " + field("x") + ")@BEGIN ja@END"), "ja");
    EXPECT_EQ(MergeText(engine, "@SET(v = " + field("x") + ")\\{v\\}"), "a)=(b");
    // The value holds "@END" as well. Counted as a command it would close the skipped block early
    // and let the rest of the value through.
    EXPECT_EQ(MergeText(engine, "@SKIP@BEGIN " + field("epost") + "@END ok"), "ok");
}

TEST_F(MergeTest, RunsOfPlainTextComeOutAsCharacterByCharacter) {
    // With the program log on, every character takes the long way; the output is the same.
    fields = {{"navn", std::string("Kari")}};
    std::string body;
    // The two runs add up to 200 characters per line, while the field and the commands move seven
    // places further on each round, so they meet the 80-character line rule at many positions.
    for (int n = 0; n < 200; n += 7)
        body += std::string(static_cast<size_t>(n), 'x') + " post@firma.no \\{navn\\}\\b y\\b0 " +
                std::string(static_cast<size_t>(200 - n), 'z') + "@SET(a = 1)  \\par\r\n";
    const std::string fast = Merge(engine, body);
    // Created before logging is switched on, so that the log files land in a folder of their own.
    korvant::support::test::TFakeProcess proc;
    engine.LogEnabled = true;
    const std::string slow = Merge(engine, body);
    EXPECT_EQ(fast, slow);
    EXPECT_NE(fast.find("post@firma.no Kari"), std::string::npos);
}

// The four logs show different stages: A the template as read, linked file included, B the merged
// result, C the tokens one per line, and D the progress messages.
TEST_F(MergeTest, DiagnosticLogsWhenSwitchedOn) {
    korvant::support::test::TFakeProcess proc;  // the program log's folder is its own
    const std::filesystem::path folder = proc.ProgramDir;
    writeFile("rad.rtf", Template("Rad\\par "));
    engine.LogEnabled = true;
    fields = {{"a", std::string("Ja")}};
    EXPECT_EQ(MergeText(engine, "{\\b Hei} \\{a\\}@IF(\\{a\\} = Ja)@LINK(rad.rtf)"), "Hei JaRad\n");
    const auto read = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(read("rtflogA.txt").find("{\\b Hei} {a}@IF({a} = Ja)@LINK(rad.rtf)Rad\\par "),
              std::string::npos)
        << read("rtflogA.txt");
    EXPECT_NE(read("rtflogB.txt").find("{\\b Hei} Ja"), std::string::npos) << read("rtflogB.txt");
    EXPECT_NE(read("rtflogC.txt").find("\\b \r\n"), std::string::npos) << read("rtflogC.txt");
    const std::string progress = read("rtflogD.txt");
    std::vector<std::string> lines;
    // Splits the progress log at "\r\n" and also takes a last line without one, since substr then
    // runs to the end. Lines with "StartTime" are dropped and the part up to "] " is cut, because
    // both change from run to run.
    for (size_t at = 0; at < progress.size();) {
        const size_t end = progress.find("\r\n", at);
        const std::string line = progress.substr(at, end - at);
        if (line.find("StartTime") == std::string::npos)
            lines.push_back(line.substr(line.find("] ") + 2));  // without the time
        at = end == std::string::npos ? progress.size() : end + 2;
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Convert - Start", "-> (Ja = Ja)", "Start LINK: rad.rtf",
                                        "Slutt LINK: rad.rtf", "Rtf convert er ferdig behandlet"}));
    // Switched off: no log is written.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    engine.LogEnabled = false;
    Merge(engine, "x");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(MergeTest, SectionTextsOfEveryLengthLeaveNoStrayText) {
    // A section text written over its placeholder ends where the placeholder's empty groups or
    // its closing word begin; a longer one is spliced in.
    for (int depth = 60; depth <= 100; ++depth) {
        const std::string open(static_cast<size_t>(depth), '{'),
            close(static_cast<size_t>(depth), '}');
        const std::string rtf = Merge(engine, "A" + open + "\\page @FIRSTPAGE B" + close);
        ASSERT_EQ(mergetest::TextOf(rtf), "A\fB") << depth;
    }
}

// Margins are written with five digits, 1134 as 01134 and 567 as 00567. A line break between the
// word and its digits would leave \margl without a value and turn the digits into text. The
// padding is control words, so the margins still come before any text.
TEST_F(MergeTest, MarginDigitsFollowTheirWordWherever80CharactersEnd) {
    for (int pad = 0; pad < 40; ++pad) {
        std::string words;
        for (int i = 0; i < pad; ++i) words += "\\b0";
        const std::string rtf = Merge(engine, words + "\\margl1134\\margr567 Tekst");
        ASSERT_NE(rtf.find("\\margl01134 "), std::string::npos) << pad << rtf;
        ASSERT_NE(rtf.find("\\margr00567 "), std::string::npos) << pad << rtf;
    }
}
