/*
 * Checks how FormatMergeValue turns a field's value and its format code into document text, and
 * how command characters are hidden and brought back. A table of value, format and expected text
 * covers numbers, dates, letter case, digit patterns and choice lists, with a fixed day passed as
 * today. The other tests cover the non-breaking flag, the error for a bad date format and the
 * round trip through TMergeText.
 */
#include "report/merge_format.h"
#include "report/merge_text.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include "platform/cp1252.h"
#include "report/merge_errors.h"

using namespace korvant::report;
using korvant::controls::MakePackedDate;
using korvant::platform::utf8ToCp1252;

namespace {
// Two-digit years are read relative to this day, so the results for the years 99 and 30 below
// depend on it staying in 2026.
const auto kToday = MakePackedDate(18, 12, 2026);
}

TEST(MergeFormat, FormatsOfTheFieldTable) {
    struct Case {
        const char* value;
        const char* format;
        const char* expected;  // UTF-8
    } cases[] = {
        {"1.234,5", "N2", "1234,50"},
        {"1234567", "T0", "1.234.567"},
        {"0", "N0h0", ""},
        {"0", "T2H0", ""},
        {"12", "N0h0", "12"},
        {"3,14159", "N10", "3,1415900000"},
        {"7,5", "N", "8"},
        {"170326", "D8", "17.03.2026"},
        {"01.05.2026", "DT", "1. mai 2026"},
        {"2026.12.24", "d8", "24.12.2026"},
        {"24.12.26", "D", "241226"},
        {"24122026", "D6", "24122026"},  // 8 digits are year, month, day: no date, kept
        {"20261224", "D6", "24.12.26"},
        {"20261224", "D4", "24.12"},
        {"20261224", "DY", "2026"},
        {"010199", "D8", "01.01.1999"},  // 99 is more than 26 + 4 years ahead
        {"010130", "D8", "01.01.2030"},
        {"", "D8", ""},
        {"ikke dato", "D8", "ikke dato"},
        {"OLSEN OG HANSEN AS", "Aa", "Olsen og Hansen AS"},
        {"Olsen", "Aa", "Olsen"},
        {"  PER   HANSEN-BERG  ", "Aa", "Per Hansen-Berg"},
        {"BYGG V/PER I BERGEN FOR SALG PÅ TAK", "Aa", "Bygg v/Per i Bergen for Salg på Tak"},
        {"NORSK IKT ASA", "Aa", "Norsk IKT ASA"},
        {"SKI IL", "Aa", "Ski IL"},
        {"A B C D E F", "Aa?", "A B C D E F"},
        {"A B C D", "Aa?", "A B C D"},
        {"ole", "AA", "OLE"},
        {"øre", "A", "ØRE"},
        {"OLE", "a", "ole"},
        {"OLE HANSEN", "Aaa", "Ole hansen"},
        {"Ole", "Ab", "Ole"},
        {"12345678901", "###### #####", "123456 78901"},
        {"tlf 22 33 44 55", "## ## ## ##", "22 33 44 55"},
        {"nr 2", "Ugift[1]\\Gift[2]\\Samboer[3]", "Gift"},
        {"9", "Ugift[1]\\Gift[2]", "9"},
        {"verdi", "", "verdi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " [" + c.format + "]");
        const auto r = FormatMergeValue(utf8ToCp1252(c.value), c.format, kToday);
        EXPECT_EQ(r.Text, utf8ToCp1252(c.expected));
        EXPECT_FALSE(r.NonBreaking);
    }
}

// The underscore may stand first, last or alone in the format. It sets only the flag: the text
// keeps its ordinary spaces, as the result "a b" shows.
TEST(MergeFormat, UnderscoreGivesNonBreakingSpaces) {
    auto r = FormatMergeValue("1234567", "_T0", kToday);
    EXPECT_EQ(r.Text, "1.234.567");
    EXPECT_TRUE(r.NonBreaking);
    r = FormatMergeValue("a b", "_", kToday);
    EXPECT_EQ(r.Text, "a b");
    EXPECT_TRUE(r.NonBreaking);
    r = FormatMergeValue("ole", "AA_", kToday);
    EXPECT_EQ(r.Text, "OLE");
    EXPECT_TRUE(r.NonBreaking);
}

// A bad format throws, whereas a value that is no date, such as "ikke dato" with D8 above, comes
// back unchanged.
TEST(MergeFormat, UnknownDateFormatIsASyntaxError) {
    EXPECT_THROW_MSG(FormatMergeValue("170326", "DX", kToday), ERtfField,
                     "Field merge syntax Error");
}

TEST(MergeFormat, CommandCharactersAreMarkedBothWays) {
    // Every byte survives, the letters that share nothing with "=", "(" and ")" included.
    const std::string v = "a(b)=c \xFD\xFE\xFF \x3D";
    const TMergeText e = EscapeCommandChars(v);
    EXPECT_EQ(e.find_first_of(u"()="), TMergeText::npos);
    EXPECT_EQ(e.size(), v.size());
    EXPECT_EQ(UnescapeCommandChars(e), v);
    // The literal is split because d and e are hex digits: written together, \xFDd would be read
    // as one escape. The byte 0xFD is plain text here, so unescaping must leave it alone.
    EXPECT_EQ(UnescapeCommandChars(ToMergeText("t\xFD"
                                               "dne")),
              "t\xFD"
              "dne");
}
