/*
 * Checks how fields in RTF documents are replaced by their results: merge values, conditions,
 * dates, number pictures, included files, document information, fill-ins and form fields. Most
 * tests build a field with Field, run it through TTvFieldComputer and compare the plain text that
 * is left; where formatting or control words matter they search the raw RTF instead. The fixture
 * supplies the property bag, a fixed clock and a folder of its own for each test. Bag, switches
 * and callbacks keep their state between the reads of one test, so the order of the checks
 * matters. Some tests run the whole TRtfExtended merge or call the formatting functions directly.
 */
#include "report/field_computer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "../support/test_util.h"
#include "archive/rc4.h"
#include "merge_test_util.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/field_format.h"

using namespace korvant::report;
using mergetest::Template;
using mergetest::TextOf;

namespace {

// The default result "gammel" shows up in the text whenever a field keeps its stored result
// instead of being computed. Switches in the instructions need four backslashes in C++: "\\\\*" is
// \\* in the RTF, an escaped backslash, which the field code reads as \*.
std::string Field(const std::string& instruction, const std::string& result = "gammel") {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + result + "}}";
}

struct TBag : TPropertyBag {
    std::map<std::string, std::string> values;
    // An unknown name gives nullopt, which is different from a property that exists with an empty
    // value.
    std::optional<std::string> Get(std::string_view name) override {
        const auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Set(std::string_view name, std::string_view value) override {
        values[std::string(name)] = std::string(value);
    }
};

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        computer.HostData = &bag;
        // A fixed clock, 17 March 2026 14:05:09, lets the DATE and TIME results be compared
        // exactly.
        computer.Now = [] { return RtfEncodeDateTime(2026, 3, 17, 14, 5, 9); };
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("korvant-fields-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // Gives relative names such as "del.rtf" their folder. The document itself is never
        // written; only its path is used.
        computer.DocumentName = dir / "dok.rtf";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The text of the document after the fields were computed.
    std::string Read(const std::string& body) {
        TRtfStringStream s(Template(body));
        return TextOf(computer.ReadStream(s));
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps CR LF and encrypted bytes exactly as given. The temporary stream is
        // closed at the end of the statement, so the file is complete before a field reads it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // The computer holds a pointer to the bag. Members are destroyed in reverse order, so the bag
    // has to stay declared before it.
    TBag bag;
    TTvFieldComputer computer;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(FieldTest, MergeFieldsIfAndCase) {
    // A value that begins with "@" points to another property: "ref" gives "olsen", not "@navn".
    // The braces in "linjer" have to come out as text and must not open or close RTF groups.
    bag.values = {{"navn", "olsen"},
                  {"x", "Ja"},
                  {"full", "OLSEN HANSEN"},
                  {"ref", "@navn"},
                  {"linjer", "a\r\nb{c}"}};
    EXPECT_EQ(Read(Field("MERGEFIELD navn")), "olsen");
    EXPECT_EQ(Read(Field("MERGEFIELD ukjent")), "");
    EXPECT_EQ(Read(Field("MERGEFIELD ref")), "olsen");
    EXPECT_EQ(Read(Field("MERGEFIELD linjer")), "a\nb{c}");  // CR LF is one paragraph break
    // The inner field is computed first, so the IF compares its value, "Ja", with the quoted "Ja".
    EXPECT_EQ(Read(Field("IF " + Field("MERGEFIELD x") + " = \"Ja\" \"yes\" \"no\"")), "yes");
    bag.values["x"] = "Nei";
    EXPECT_EQ(Read(Field("IF " + Field("MERGEFIELD x") + " = \"Ja\" \"yes\" \"no\"")), "no");
    EXPECT_EQ(Read(Field("MERGEFIELD navn \\\\* UPPER")), "OLSEN");
    // CAPS also lowers the rest of each word, which is why the value here is all upper case.
    EXPECT_EQ(Read(Field("MERGEFIELD full \\\\* CAPS")), "Olsen Hansen");
    EXPECT_EQ(Read(Field("MERGEFIELD navn \\\\* FIRSTCAP")), "Olsen");
    // Both sides are compared as numbers. As text "10" sorts before "9" and the answer would be 0.
    EXPECT_EQ(Read(Field("COMPARE 10 > 9")), "1");
    bag.values["rente"] = "7,25";
    EXPECT_EQ(Read(Field("IF " + Field("MERGEFIELD rente") + " > 5 \"h\xF8y\" \"lav\"")), "h\xF8y");
    EXPECT_EQ(Read(Field("COMPARE -1 > 1")), "0");
    computer.ShowNames = true;
    EXPECT_EQ(Read(Field("MERGEFIELD navn")), "navn");
}

TEST_F(FieldTest, DatesAndNumberPictures) {
    bag.values = {{"belop", "1234.5"}, {"neg", "-42"}, {"dato", "24.12.2026"}};
    EXPECT_EQ(Read(Field("DATE \\\\@ \"dd.MM.yyyy\"")), "17.03.2026");
    EXPECT_EQ(Read(Field("DATE \\\\@ \"d. mmmm yyyy\"")), "17. mars 2026");
    EXPECT_EQ(Read(Field("DATE")), "17.03.2026");
    EXPECT_EQ(Read(Field("TIME")), "14:05");
    // "mm" means minutes here, after the hours, but the month in a picture such as "d. mmmm yyyy".
    EXPECT_EQ(Read(Field("TIME \\\\@ \"hh:mm:ss\"")), "14:05:09");
    EXPECT_EQ(Read(Field("MERGEFIELD dato \\\\@ \"dddd d. mmm\"")), "torsdag 24. des");
    // The \d switch names the decimal sign of the output. The value is stored with a point,
    // 1234.5, and is written with a comma here and with a point in the next case.
    EXPECT_EQ(Read(Field("MERGEFIELD belop \\\\# \"# ##0,00\" \\\\d \",\"")), "1 234,50");
    EXPECT_EQ(Read(Field("MERGEFIELD belop \\\\# \"#,##0.00\" \\\\d \".\"")), "1,234.50");
    // The section after ";" is for negative numbers and brings its own sign, so -42 is written as
    // (42) without a minus.
    EXPECT_EQ(Read(Field("MERGEFIELD neg \\\\# \"0;(0)\"")), "(42)");
    EXPECT_EQ(Read(Field("MERGEFIELD belop \\\\# \"0 \x91kr\x92\"")),
              "1235 kr");  // typographic quotes
    // With a number picture an unknown property counts as zero; without one it prints nothing.
    EXPECT_EQ(Read(Field("MERGEFIELD ukjent \\\\# \"0,00\"")), "0,00");
    EXPECT_EQ(Read(Field("= 2 * (3 + 4) \\\\# \"0,0\"")), "14,0");
    EXPECT_EQ(Read(Field("= SUM(ABOVE)", "12")), "12");  // no script engine: result kept
}

TEST_F(FieldTest, UnknownFieldTypesAndFailuresKeepTheirResult) {
    EXPECT_EQ(Read(Field("TOC \\\\o \"1-3\"", "innhold")), "innhold");
    EXPECT_EQ(Read(Field("DATABASE \\\\s x", "tabell")), "tabell");
    EXPECT_EQ(Read(Field("MERGEFIELD x \\\\@ \"dd\"", "gammel")), "");  // empty value, no date
    EXPECT_EQ(Read(Field("PAGE")), "");  // \chpgn: a page number the layout fills in
    // TextOf leaves the page number word out, so it is looked for in the raw RTF. Dereferencing
    // the pointer gives ReadStream an object it can take by reference, and it lives until the end
    // of the statement.
    EXPECT_NE(computer.ReadStream(*std::make_unique<TRtfStringStream>(Template(Field("PAGE"))))
                  .find("\\chpgn"),
              std::string::npos);
}

TEST_F(FieldTest, QuoteAndPrivate) {
    // A bare number is a character code, 65 being "A", while the quoted "a b" stays one argument.
    // The arguments are joined with single spaces.
    EXPECT_EQ(Read(Field("QUOTE \"a b\" 65 c")), "a b A c");
    EXPECT_EQ(Read(Field("PRIVATE $$SC REM noe", "x")), "");
    EXPECT_EQ(Read(Field("PRIVATE SET farge gul")), "");
    // PRIVATE SET prints nothing; its effect is the value written to the host's properties.
    EXPECT_EQ(bag.values["farge"], "gul");
    EXPECT_EQ(Read(Field("PRIVATE TAVLO SQL select", "rader")), "rader");
    // FMTS leaves its date picture behind for later fields, so a plain DATE gives the year alone.
    EXPECT_EQ(Read(Field("PRIVATE FMTS \\\\@ \"yyyy\"") + Field("DATE")), "2026");
}

TEST_F(FieldTest, IncludeTextOfRtfTxtAndEncryptedDocuments) {
    // The font table must not leak into the included text: "Arial" is absent from the expected
    // result.
    WriteFile("del.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Inkludert \\'e5\\par}");
    WriteFile("notat.txt", "linje 1\r\nlinje 2\ttab {x}");
    EXPECT_EQ(Read(Field("INCLUDETEXT del.rtf")), korvant::platform::utf8ToCp1252("Inkludert å\n"));
    // Without an extension the name still finds del.rtf.
    EXPECT_EQ(Read(Field("INCLUDETEXT del")), korvant::platform::utf8ToCp1252("Inkludert å\n"));
    EXPECT_EQ(Read(Field("INCLUDETEXT notat.txt")), "linje 1\nlinje 2\ttab {x}");
    // rfind with position 0 can match only at the very start, so this tests that the text begins
    // with the error mark. The reason after it is left open.
    EXPECT_EQ(Read(Field("INCLUDETEXT finnes-ikke.rtf")).rfind("ERROR!!! ", 0), 0u);
    WriteFile("bilde.xyz", "x");
    EXPECT_EQ(Read(Field("INCLUDETEXT bilde.xyz")), "ERROR!!! Ukjent filtype");
    WriteFile("skript.js", "x");
    // A script file keeps the field's stored result, whereas the unknown extension above is
    // reported in the text.
    EXPECT_EQ(Read(Field("INCLUDETEXT skript.js", "gammelt")), "gammelt");

    const std::string key = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";
    ASSERT_EQ(key.size(), 42u);
    // RC4 encrypts and decrypts with the same operation, so applying it once here makes a file
    // that the reader can open with the same key.
    WriteFile("hemmelig.tvnk", korvant::archive::Rc4(key, "{\\rtf1\\ansi Hemmelig tekst}"));
    EXPECT_EQ(Read(Field("INCLUDETEXT hemmelig.tvnk")).rfind("ERROR!!! ", 0), 0u);  // no key set
    computer.DocumentKey = key;
    EXPECT_EQ(Read(Field("INCLUDETEXT hemmelig.tvnk")), "Hemmelig tekst");
}

TEST_F(FieldTest, DocumentIncludingItselfStopsWithAnError) {
    // Every level writes an "x" before including the file again. The error therefore stands
    // somewhere inside the text and is searched for, not expected at the start.
    WriteFile("selv.rtf", Template("x" + Field("INCLUDETEXT selv.rtf")));
    TRtfExtended engine;
    engine.TemplateDir = dir;
    TRtfStringStream source(Template(Field("INCLUDETEXT " + (dir / "selv.rtf").string())));
    TMemoryStream target;
    engine.Convert(source, target);
    const std::string text = TextOf(target.Bytes());
    EXPECT_NE(text.find("ERROR!!! "), std::string::npos) << text.substr(0, 200);
}

TEST_F(FieldTest, IncludePictureBothWays) {
    WriteFile("logo.wmf", std::string("\x01\x02\xff", 3));
    const std::string embedded = [&] {
        TRtfStringStream s(Template(Field("INCLUDEPICTURE logo.wmf")));
        return computer.ReadStream(s);
    }();
    // The file's three bytes 01 02 ff come back as hex digits inside the picture group.
    EXPECT_NE(embedded.find("{\\pict\\wmetafileext 0102ff}"), std::string::npos) << embedded;
    computer.EmbedPictures = false;
    TRtfStringStream s(Template(Field("INCLUDEPICTURE logo.wmf")));
    const std::string linked = computer.ReadStream(s);
    // The start and the end of the field are checked separately, so the folder written before the
    // file name does not matter.
    EXPECT_NE(linked.find("{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \""), std::string::npos)
        << linked;
    EXPECT_NE(linked.find("logo.wmf\" \\\\d }{\\fldrslt }}"), std::string::npos);
}

TEST_F(FieldTest, FilesTheFieldsReadAreRegularFilesWithinTheLimit) {
    namespace fs = std::filesystem;
    const auto saved = korvant::platform::ReadLimits();
    korvant::platform::SetReadLimits({1024, saved.DataFiles});
    // The limits are set through a free function and outlast this test's computer. The destructor
    // puts them back also when an ASSERT leaves the test early.
    struct TRestore {
        korvant::platform::TReadLimits limits;
        ~TRestore() { korvant::platform::SetReadLimits(limits); }
    } restore{saved};
    const std::string big(2000, 'x');
    const char* const kinds[] = {".rtf", ".txt", ".wmf"};
    for (const char* ext : kinds) {
        SCOPED_TRACE(ext);
        const std::string fifo = std::string("fifo") + ext, zero = std::string("null") + ext,
                          large = std::string("stor") + ext;
        // Opening a FIFO for reading blocks until a writer appears, so a reader that did not look
        // at the file type first would hang here.
        ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
        // /dev/zero never ends, so reading until end of file would not stop. The check has to see
        // through the link to the device behind it.
        fs::create_symlink("/dev/zero", dir / zero);
        // The RTF case is a well-formed document, so its size is the only reason to refuse it.
        WriteFile(large, std::string(ext) == ".rtf" ? Template(big) : big);
        const struct {
            std::string file, reason;
        } cases[] = {{fifo, "er ikke en vanlig fil"},
                     {zero, "er ikke en vanlig fil"},
                     {large, "er st\xF8rre enn grensen p\xE5 1024 byte"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            if (std::string(ext) == ".wmf") {  // a picture that cannot be read keeps its result
                EXPECT_EQ(Read(Field("INCLUDEPICTURE " + c.file, "bilde")), "bilde");
                continue;
            }
            const std::string text = Read(Field("INCLUDETEXT " + c.file));
            EXPECT_EQ(text.rfind("ERROR!!! ", 0), 0u) << text;
            EXPECT_NE(text.find(c.file), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
    // A document read whole, and the include file its user properties name.
    EXPECT_THROW(computer.ReadDocument(dir / "fifo.rtf", false), std::runtime_error);
    // INCLUDETEXT puts its error into the text, but a failure in the document itself or in its
    // INCLUDEFILE raises. null.rtf is the link made in the first pass of the loop above.
    EXPECT_THROW(
        Read("{\\*\\userprops {\\propname INCLUDEFILE}\\proptype30{\\staticval null.rtf}}x"),
        std::runtime_error);
}

TEST_F(FieldTest, DocumentInformationDatesPagesAndCase) {
    // Two similar groups have to be kept apart: COMMENTS reads \comment, "Kommentar", while
    // DOCPROPERTY Comments reads \doccomm, "Internt".
    const std::string info =
        "{\\info{\\title Tilbud}{\\subject Leasing}{\\author Kari Nordmann}{\\keywords bil, "
        "leie}{\\doccomm Internt}{\\comment Kommentar}"
        "{\\creatim\\yr2026\\mo3\\dy1\\hr9\\min30}{\\revtim\\yr2026\\mo3\\dy2\\hr10\\min0}"
        "{\\printim\\yr2026\\mo3\\dy3\\hr11\\min15}}";
    bag.values = {{"navn", "OLSEN"}};
    const struct {
        const char* field;
        const char* text;
    } cases[] = {
        {"TITLE", "Tilbud"},
        {"SUBJECT", "Leasing"},
        {"AUTHOR", "Kari Nordmann"},
        {"KEYWORDS", "bil, leie"},
        {"COMMENTS", "Kommentar"},
        {"DOCPROPERTY Comments", "Internt"},
        {"CREATEDATE", "01.03.2026"},
        {"SAVEDATE \\\\@ \"d. mmmm yyyy\"", "2. mars 2026"},
        {"PRINTDATE \\\\@ \"dd.mm.yy hh:nn\"", "03.03.26 11:15"},
        {"MERGEFIELD navn \\\\* LOWER", "olsen"},
        {"TITLE \\\\* UPPER", "TILBUD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(info + Field(c.field)), c.text) << c.field;
    // A document without the information keeps the stored results.
    EXPECT_EQ(Read(Field("CREATEDATE", "lagret")), "lagret");
    // Page words with the formatting of the field code, for the layout to fill in.
    const auto rtfOf = [&](const std::string& body) {
        TRtfStringStream src(Template(body));
        return computer.ReadStream(src);
    };
    // The bold of the field code must be repeated in the result, since the page count is filled in
    // later and takes its look from there.
    EXPECT_NE(rtfOf(Field("{\\b NUMPAGES}")).find("{\\fldrslt {\\b \\numpages }}"),
              std::string::npos);
    EXPECT_NE(rtfOf(Field("SECTION")).find("{\\fldrslt \\sectnum }"), std::string::npos);
    EXPECT_NE(
        rtfOf(Field("PRIVATE $$SC USEPAGESIZE", "")).find("{\\fldrslt \\uselogicalpagesize1 }"),
        std::string::npos);
}

TEST_F(FieldTest, FillinsAreAskedOnceAndGivenInOrder) {
    bag.values = {{"kunde", "Kari"}};
    std::vector<TFillinRec> asked;
    computer.OnFillin = [&](std::string_view, std::vector<TFillinRec>& list) {
        // Copied before the answers are filled in, so the checks below see what the user would be
        // offered: the \d default for the first question and the current property value for the
        // one with \k.
        asked = list;
        list[0].Value = "svar 1";
        list[2].Value = "Per";
        return true;
    };
    const std::string body = Field("FILLIN \"Spørsmål 1\" \\\\d \"standard\"") + "|" +
                             Field("FILLIN \"Avkrysning\" \\\\x") + "|" +
                             Field("FILLIN \"Kunde\" \\\\k kunde \\\\l 3");
    // The check box answer was left untouched, so nothing stands between the two bars.
    EXPECT_EQ(Read(body), "svar 1||Per");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Value, "standard");
    EXPECT_TRUE(asked[1].CheckBox);
    EXPECT_EQ(asked[2].Value, "Kari");
    EXPECT_EQ(asked[2].Lines, 3);
    // An answer to a question with \k is also written back to the property it names.
    EXPECT_EQ(bag.values["kunde"], "Per");

    // Returning false cancels the whole reading with an exception instead of leaving the fields
    // empty.
    computer.OnFillin = [](std::string_view, std::vector<TFillinRec>&) { return false; };
    TRtfStringStream s(Template(body));
    EXPECT_THROW(computer.ReadStream(s), EFillinCancelled);
}

TEST_F(FieldTest, MetaOnlyReadingStopsAtTheFirstField) {
    WriteFile("meta.rtf",
              Template("{\\info{\\title Tittel}}tekst " + Field("MERGEFIELD a") + " mer"));
    // With true as second argument reading ends at the first field: the title is known, and
    // neither the field nor " mer" after it appears in the text.
    const std::string r = computer.ReadDocument(dir / "meta.rtf", true);
    ASSERT_NE(computer.LastDocument(), nullptr);
    EXPECT_EQ(computer.LastDocument()->Info.Title, "Tittel");
    EXPECT_EQ(TextOf(r), "tekst ");
}

TEST_F(FieldTest, DeeplyNestedFieldsAndHugeInstructions) {
    std::string nested = "MERGEFIELD navn";
    // A thousand levels must neither throw nor exhaust the stack; what the text becomes is checked
    // further down, around the limit.
    for (int i = 0; i < 1000; ++i) nested = "QUOTE " + Field(nested);
    EXPECT_NO_THROW(Read(Field(nested)));
    EXPECT_NO_THROW(Read(Field("QUOTE " + std::string(1 << 20, 'x'))));
    // Fields inside each other are computed from the inside out, each once; deeper than the
    // computer goes, the innermost keep their stored result.
    bag.values = {{"navn", "Kari"}};
    // The depths lie on both sides of the limit, since the expected innermost text changes at
    // exactly MaxNestedFields.
    for (int depth : {1, 2, 10, TTvFieldComputer::MaxNestedFields - 1,
                      TTvFieldComputer::MaxNestedFields, TTvFieldComputer::MaxNestedFields + 5}) {
        std::string field = Field("MERGEFIELD navn", "lagret");
        for (int i = 0; i < depth; ++i) field = Field("QUOTE \"<\"" + field + "\">\"", "x");
        // The MERGEFIELD is at depth + 1; below the last computed QUOTE a QUOTE keeps "x".
        const int max = TTvFieldComputer::MaxNestedFields;
        std::string expected = depth < max ? "Kari" : (depth == max ? "lagret" : "x");
        // Each computed QUOTE adds one pair of signs, so depth 2 gives "< < Kari > >". Beyond the
        // limit the number of pairs stays at max.
        for (int i = 0; i < std::min(depth, max); ++i)
            expected = "< " + expected + " >";  // QUOTE joins its arguments with spaces
        EXPECT_EQ(Read(field), expected) << depth;
    }
}

TEST_F(FieldTest, MergeEngineAnswersMergeFieldsFirst) {
    TRtfExtended engine;
    // nullopt means that the callback does not know the name. "v" is then found among the
    // variables set by @SET, and "ukjent", known nowhere, becomes empty.
    engine.OnGetField = [](std::string_view name) -> std::optional<TMergeValue> {
        if (name == "kunde") return std::string("Kari");
        return std::nullopt;
    };
    TRtfStringStream source(Template("@SET(v = 5)" + Field("MERGEFIELD kunde") + " " +
                                     Field("MERGEFIELD v") + " [" + Field("MERGEFIELD ukjent") +
                                     "] " + Field("FILLIN \"Hva\"", "svar")));
    TMemoryStream target;
    engine.Convert(source, target);
    EXPECT_EQ(TextOf(target.Bytes()), "Kari 5 [] svar");
    // The fill-in stays a field for the printer, unless it stands in skipped text.
    EXPECT_NE(target.Bytes().find("\\fldinst FILLIN"), std::string::npos);
    TRtfStringStream skipped(
        Template("@IF(0)@BEGIN " + Field("FILLIN \"Hva\"", "svar") + "@END x"));
    // The target is used a second time. The exact match with "x" also requires that Convert
    // replaces what the first run wrote.
    engine.Convert(skipped, target);
    EXPECT_EQ(TextOf(target.Bytes()), "x");
    EXPECT_EQ(target.Bytes().find("FILLIN"), std::string::npos);
}

TEST(FieldFormat, ComparisonKeysAndPictures) {
    // ComparisonKey turns numbers into strings that sort by value, so "9" comes before "10" and
    // "1.0" equals "1". Text that is not a plain decimal number, such as "1,2,3" or "0x10", is
    // returned unchanged.
    EXPECT_EQ(ComparisonKey(""), " ");
    EXPECT_EQ(ComparisonKey("abc"), "abc");
    EXPECT_LT(ComparisonKey("9"), ComparisonKey("10"));
    EXPECT_LT(ComparisonKey("-1"), ComparisonKey("1"));
    EXPECT_EQ(ComparisonKey("1.0"), ComparisonKey("1"));
    EXPECT_EQ(ComparisonKey("7,25"), ComparisonKey("7.25"));  // decimal comma of merged values
    EXPECT_LT(ComparisonKey("5"), ComparisonKey("7,25"));
    EXPECT_EQ(ComparisonKey("1,2,3"), "1,2,3");
    EXPECT_EQ(ComparisonKey("0x10"), "0x10");
    EXPECT_EQ(FormatNumberPicture(1234567.891, "# ##0,00", ','), "1 234 567,89");
    // "#" writes no digit for a leading or trailing zero, so neither "0" before the comma nor a
    // second decimal appears.
    EXPECT_EQ(FormatNumberPicture(0.5, "#,##", ','), ",5");
    // A negative number that rounds to zero loses its minus.
    EXPECT_EQ(FormatNumberPicture(-0.001, "0,00", ','), "0,00");
    // The double nearest 2.675 lies slightly below it, so rounding the exact binary value would
    // give 2,67. The rounding has to work on the decimal digits.
    EXPECT_EQ(FormatNumberPicture(2.675, "0,00", ','), "2,68");  // halves away from zero
    EXPECT_EQ(FormatNumberPicture(-2.5, "0", ','), "-3");
    // 1e300 has 301 digits before the decimal sign, so the output cannot be built in a small fixed
    // buffer.
    EXPECT_EQ(FormatNumberPicture(1e300, "0", ',').size(), 301u);
    // The third section is used for zero.
    EXPECT_EQ(FormatNumberPicture(0, "0;-0;null", ','), "null");
    // Just the first comma is the decimal sign; the one after the digits is copied as text.
    EXPECT_EQ(FormatNumberPicture(12, "kr 0,00 ,-", ','), "kr 12,00 ,-");
    // With both "," and ".", the last is the decimal sign: written as the output's, and a
    // grouping sign equal to that one becomes the Norwegian space.
    struct Mixed {
        const char* picture;
        char decimal;
        const char* text;
    } mixed[] = {{"#,##0.00", ',', "1 234,50"}, {"#.##0,00", ',', "1.234,50"},
                 {"#,##0.00", '.', "1,234.50"}, {"# ##0,00", ',', "1 234,50"},
                 {"#,##0.###", ',', "1 234,5"}, {"0.00", '.', "1234.50"}};
    for (const Mixed& m : mixed)
        EXPECT_EQ(FormatNumberPicture(1234.5, m.picture, m.decimal), m.text) << m.picture;
    // Quoted text is copied without its quotes, also when it holds placeholders or ";".
    EXPECT_EQ(FormatNumberPicture(12, "'nr 0#;' 0 'stk.'", ','), "nr 0#; 12 stk.");
    EXPECT_EQ(FormatNumberPicture(-3, "0;\"minus\" 0", ','), "minus 3");
    // A closing brace without a partner gets an opening one in front, and an unclosed group is
    // closed at the end. An escaped brace is text and does not count.
    EXPECT_EQ(BalanceBraces("}a{b"), "{}a{b}");
    EXPECT_EQ(BalanceBraces("\\{a"), "\\{a");
    // Escaped letters change case through their code, \'e5 (å) to \'c5 (Å), while control words
    // such as \b must stay as they are.
    EXPECT_EQ(ApplyCaseSwitch("{\\b ole} \\'e5se", TCaseSwitch::Upper), "{\\b OLE} \\'c5SE");
    EXPECT_EQ(ApplyCaseSwitch("\\'d8YVIND \\par \\'c5S", TCaseSwitch::Caps),
              "\\'d8yvind \\par \\'c5s");
    EXPECT_EQ(ApplyCaseSwitch("\\'e6re \\'e5", TCaseSwitch::FirstCap), "\\'c6re \\'e5");
}

TEST_F(FieldTest, FormFieldsInWordsLayoutAndTheFlatOne) {
    // Word wraps the form field data in a group of its own inside the instruction.
    const std::string word =
        "{\\lang1024 FORMTEXT }{\\lang1024 {\\*\\datafield 8001000000000000065465}"
        "{\\*\\formfield{\\fftype0\\ffownhelp\\ffownstat\\fftypetxt0{\\*\\ffname Tekst1}"
        "{\\*\\ffdeftext standard}{\\*\\ffhelptext hjelp}}}}";
    const std::string box =
        "{ FORMCHECKBOX }{{\\*\\formfield{\\fftype1\\ffres25\\ffhps20{\\*\\ffname Avkryss}}}}";
    const std::string flat = "FORMTEXT {\\*\\formfield\\fftype0{\\*\\ffname Tekst1}}";
    bag.values = {{"Tekst1", "Kari"}, {"Avkryss", "X"}};
    // The property named in \ffname goes before the text typed into the form, "skrevet".
    EXPECT_EQ(Read(Field(word, "{\\lang1024 skrevet}")), "Kari");
    EXPECT_EQ(Read(Field(box, "")), "X");
    EXPECT_EQ(Read(Field(flat)), "Kari");
    // A name no source knows keeps what was typed into the form.
    bag.values.clear();
    EXPECT_EQ(Read(Field(word, "{\\lang1024 skrevet}")), "skrevet");
    computer.ShowNames = true;
    EXPECT_EQ(Read(Field(word)), "Tekst1");
}

TEST_F(FieldTest, MergeFormatAndCharFormatKeepTheirFormatting) {
    bag.values = {{"navn", "Kari"}};
    // Returns the raw RTF, since these tests are about the formatting words that TextOf would
    // drop.
    const auto rtfOf = [&](const std::string& body) {
        TRtfStringStream s(Template(body));
        return computer.ReadStream(s);
    };
    // The old result as Word writes it, in a group; and the formatting of the field code.
    EXPECT_NE(rtfOf(Field("MERGEFIELD navn \\\\* MERGEFORMAT", "{\\b\\f0 \xABnavn\xBB}"))
                  .find("{\\fldrslt \\b \\f0 Kari}"),
              std::string::npos);
    EXPECT_NE(rtfOf(Field("MERGEFIELD navn \\\\* MERGEFORMAT", "\\i gammel")).find("\\i Kari"),
              std::string::npos);
    EXPECT_NE(rtfOf(Field("{\\b\\ul MERGEFIELD navn \\\\* CHARFORMAT}")).find("{\\b \\ul Kari}"),
              std::string::npos);
    // A nested field at the start of the old result is content, not formatting.
    EXPECT_EQ(rtfOf(Field("MERGEFIELD navn \\\\* MERGEFORMAT", Field("PAGE", "1")))
                  .find("{\\fldrslt \\field"),
              std::string::npos);
}

TEST_F(FieldTest, NumbersAreReadTheSameUnderANorwegianLocale) {
    // Kept as a copy, because later setlocale calls may overwrite the string the pointer refers
    // to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so the test can be skipped here without restoring the
    // locale.
    if (!std::setlocale(LC_ALL, "nb_NO.UTF-8"))
        GTEST_SKIP() << "no nb_NO.UTF-8 locale (scripts/install-deps makes it)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    bag.values = {{"a", "1.5"}, {"b", "1234.25"}, {"d", "24.12.2026 14:05"}};
    // Everything that depends on the locale is collected first and compared only after the old one
    // is back, so a failed check cannot leave the Norwegian locale to the tests that follow.
    const std::string pictured = Read(Field("MERGEFIELD a \\\\# \"0,00\"")) + "|" +
                                 Read(Field("MERGEFIELD b \\\\# \"# ##0,0\"")) + "|" +
                                 Read(Field("MERGEFIELD d \\\\@ \"d.m.yy hh:nn\"")) + "|" +
                                 Read(Field("QUOTE 65 66"));
    const std::optional<double> parsed = ParseFieldNumber("1.5");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(probe, "1,5");  // the locale does change what the C library reads and writes
    EXPECT_EQ(parsed, 1.5);
    EXPECT_EQ(pictured, "1,50|1 234,3|24.12.26 14:05|A B");
}

TEST_F(FieldTest, PrivateSwitchesAreParametersNotFormats) {
    bag.values = {{"belop", "1234.5"}};
    // FMTS itself prints nothing, also with a number picture; later fields get the formats.
    EXPECT_EQ(
        Read("[" + Field("PRIVATE $$SC FMTS \\\\# \"0,00\"", "") + "]" + Field("MERGEFIELD belop")),
        "[]1234,50");
    // The picture "0" from FMTS is in force when REM runs. If it were applied to REM's empty
    // value, a 0 would appear between the brackets.
    EXPECT_EQ(Read(Field("PRIVATE FMTS \\\\# \"0\"") + "[" + Field("PRIVATE REM x", "") + "]"),
              "[]");
}

TEST_F(FieldTest, FillinAnswersAreText) {
    computer.OnFillin = [](std::string_view, std::vector<TFillinRec>& list) {
        // The answer holds characters with a meaning in RTF, and a lone CR. They must be escaped
        // on their way into the document, and the CR becomes a paragraph break, read back as \n.
        list[0].Value = "a\\b {c}\rd";
        list[1].Value = "{x}";
        return true;
    };
    EXPECT_EQ(Read(Field("FILLIN \"Hva\"") + "|" + Field("FILLIN \"Kunde\" \\\\k kunde")),
              "a\\b {c}\nd|{x}");
    EXPECT_EQ(bag.values["kunde"], "{x}");  // the property gets the answer as typed
}

TEST_F(FieldTest, IncludeFileOfTheUserPropertiesIsAnRtfFile) {
    // Both files share the base name, so the name without an extension must pick the RTF file. Its
    // text replaces the body, "Original", and its own fields are computed.
    WriteFile("vedlegg.SP2", Template("feil fil"));
    WriteFile("vedlegg.RTF", Template("Vedlegg " + Field("MERGEFIELD navn")));
    bag.values = {{"navn", "Kari"}};
    EXPECT_EQ(
        Read("{\\*\\userprops {\\propname INCLUDEFILE}\\proptype30{\\staticval vedlegg}}Original"),
        "Vedlegg Kari");
}

TEST_F(FieldTest, ProgramLogLines) {
    korvant::support::test::TFakeProcess proc;
    // The argument switches the program log on, so it has to be in place before the fields are
    // read.
    proc.Args = {"/logg"};
    bag.values = {{"navn", "Kari"}, {"x", "Ja"}};
    Read(Field("MERGEFIELD navn") + Field("MERGEFIELD ukjent") +
         Field("IF " + Field("MERGEFIELD x") + " = \"Ja\" \"yes\" \"no\"") +
         Field("INCLUDETEXT finnes-ikke.rtf") + Field("DATABASE \\\\s x"));
    const std::string log =
        korvant::support::test::ReadFile(korvant::support::ProgramLog().FileName());
    std::vector<std::string> lines;
    // Cuts the log at CR LF, drops the start time line and strips the prefix up to "] " from each
    // line. If the last line has no line end, substr takes the rest and the loop stops.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        const std::string line = log.substr(at, end - at);
        if (line.find("StartTime") == std::string::npos)
            lines.push_back(line.substr(line.find("] ") + 2));
        at = end == std::string::npos ? log.size() : end + 2;
    }
    // An ASSERT, because the checks below index as far as lines[14] and would run past the end of
    // a shorter log.
    ASSERT_GE(lines.size(), 16u) << log;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"ENTER COMPUTEFIELD MERGEFIELD", "navn=Kari",
                                        "EXIT COMPUTEFIELD", "ENTER COMPUTEFIELD MERGEFIELD",
                                        "RTF MERGE INGEN ukjent", "EXIT COMPUTEFIELD"}));
    // The nested field is computed inside the IF.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 6, lines.begin() + 12),
        (std::vector<std::string>{"ENTER COMPUTEFIELD MERGEFIELD", "x=Ja", "EXIT COMPUTEFIELD",
                                  "ENTER COMPUTEFIELD IF", "Ja = Ja ja", "IF-result: yes"}));
    EXPECT_EQ(lines[12], "EXIT COMPUTEFIELD");
    EXPECT_EQ(lines[13], "ENTER COMPUTEFIELD INCLUDETEXT");
    EXPECT_EQ(lines[14].rfind("RTF INCLUDETEXT ERR ", 0), 0u) << lines[14];
    // Counted from the end, so the number of lines the failed INCLUDETEXT writes before its EXIT
    // does not matter.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"EXIT COMPUTEFIELD", "ENTER COMPUTEFIELD DATABASE",
                                        "EXIT COMPUTEFIELD"}));
}
