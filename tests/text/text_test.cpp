/*
 * Checks the conversions between numbers and text with a decimal comma, the small text helpers,
 * and case folding in code page 1252. Most tests run a table of inputs through one function and
 * print the failing input. The formatting tests pin down rounding, grouping and the empty text for
 * values that are not finite. The reading tests set the lenient reader, which takes a leading
 * number, against the strict one, which demands a whole one. The tests share no state and can run
 * in any order.
 */
#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/cp1252.h"

namespace korvant::text {
namespace {

TEST(FloatToCommaStr, RoundsHalfAwayFromZeroOnTheDecimalForm) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // 2.675 and 1.005 are stored in binary as slightly less than they look, yet must round up as a
    // reader of the decimals expects. A carry may lengthen the number, as 999.995 to 1000,00. A
    // value that rounds to zero loses its minus sign, and a negative number of decimals counts as
    // none.
    const Case cases[] = {
        {3.4567, 3, "3,457"},
        {2.5, 3, "2,500"},
        {2.675, 2, "2,68"},
        {1.005, 2, "1,01"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {999.995, 2, "1000,00"},
        {-1234.5, 1, "-1234,5"},
        {0.0, 3, "0,000"},
        {-0.001, 2, "0,00"},
        {123456789.125, 2, "123456789,13"},
        {1e20, 0, "100000000000000000000"},
        {0.000123, 5, "0,00012"},
        {42.0, -3, "42"},
        {0.049, 1, "0,0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToCommaStr(c.value, c.decimals), c.expected)
            << c.value << " / " << c.decimals;
}

TEST(FloatToCommaStr, NonFiniteValuesGiveTheEmptyText) {
    EXPECT_EQ(FloatToCommaStr(std::numeric_limits<double>::infinity(), 2), "");
    EXPECT_EQ(FloatToCommaStr(-std::numeric_limits<double>::infinity(), 0), "");
    EXPECT_EQ(FloatToCommaStr(std::nan(""), 2), "");
}

// Rounding comes before grouping, so 999.5 becomes 1000 and then 1.000. The sign is not counted as
// a digit; otherwise -123 would come out as -.123.
TEST(FloatToThousandsStr, GroupsFromTheCommaNeverAfterTheSign) {
    EXPECT_EQ(FloatToThousandsStr(1234567.5, 1), "1.234.567,5");
    EXPECT_EQ(FloatToThousandsStr(-123456, 0), "-123.456");
    EXPECT_EQ(FloatToThousandsStr(-123, 0), "-123");
    EXPECT_EQ(FloatToThousandsStr(999.5, 0), "1.000");
    EXPECT_EQ(FloatToThousandsStr(0.25, 2), "0,25");
}

// The value is first rounded to the greatest number of decimals, then loses zeros until the least
// number is left. Only zeros after the comma may go: 100 with no decimals must stay 100.
TEST(FloatToTrimmedStr, DropsTrailingZerosDownToTheLeast) {
    EXPECT_EQ(FloatToTrimmedStr(1.5, 0, 6), "1,5");
    EXPECT_EQ(FloatToTrimmedStr(2.0, 0, 6), "2");
    EXPECT_EQ(FloatToTrimmedStr(2.0, 2, 6), "2,00");
    EXPECT_EQ(FloatToTrimmedStr(100.0, 0, 0), "100");
    EXPECT_EQ(FloatToTrimmedStr(0.125, 1, 2), "0,13");
}

TEST(CommaStrToFloat, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    };
    // Reading stops at the first character that cannot continue the number: "1,2,3" gives 1.2, and
    // "1e" gives 1 because the exponent has no digits. Comma and point both serve as decimal sign.
    // Text without a leading number gives 0.
    const Case cases[] = {
        {"3,5", 3.5},   {"", 0},   {"12abc", 12}, {"abc", 0}, {"-1,5e2", -150},
        {"1,2,3", 1.2}, {" 7", 7}, {"1.5", 1.5},  {"-", 0},   {",5", 0.5},
        {"5,", 5},      {"1e", 1}, {"+4", 4},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CommaStrToFloat(c.text), c.expected) << c.text;
    // Too large a number becomes infinity and too small a one zero; neither is treated as
    // unreadable.
    EXPECT_TRUE(std::isinf(CommaStrToFloat("1e999")));
    EXPECT_EQ(CommaStrToFloat("1e-999"), 0.0);
}

// Blank text counts as zero, so a caller cannot tell an empty field from a typed 0. Leading spaces
// are accepted, but a trailing one makes the text invalid.
TEST(TryCommaStrToFloat, AcceptsOnlyAWholeNumber) {
    EXPECT_EQ(TryCommaStrToFloat("  3,5"), 3.5);
    EXPECT_EQ(TryCommaStrToFloat(""), 0.0);
    EXPECT_EQ(TryCommaStrToFloat("   "), 0.0);
    EXPECT_EQ(TryCommaStrToFloat("-12"), -12.0);
    for (const char* bad : {"3,5 ", "12abc", "-", ",", "1,2,3", "e5", "1.2.3"})
        EXPECT_FALSE(TryCommaStrToFloat(bad).has_value()) << bad;
}

TEST(RoundTo, HalvesGoAwayFromZero) {
    EXPECT_EQ(RoundTo(2.5, 0), 3.0);
    EXPECT_EQ(RoundTo(-2.5, 0), -3.0);
    EXPECT_DOUBLE_EQ(RoundTo(1.2345, 2), 1.23);
    // A negative number of places rounds to the left of the comma, here to whole hundreds.
    EXPECT_DOUBLE_EQ(RoundTo(1234.5, -2), 1200.0);
}

// Only the first letter matters, in either case, so "Usann" is false although it contains "sann".
// The default is returned for empty text and for a first character with no meaning, such as "?".
TEST(StrToBoolDef, ReadsTheFirstLetter) {
    for (const char* t : {"Ja", "j", "1", "Sann", "True", "x", "Yes"})
        EXPECT_TRUE(StrToBoolDef(t, false)) << t;
    for (const char* f : {"Nei", "n", "0", "False", "Usann"})
        EXPECT_FALSE(StrToBoolDef(f, true)) << f;
    EXPECT_TRUE(StrToBoolDef("", true));
    EXPECT_FALSE(StrToBoolDef("?", false));
    EXPECT_TRUE(StrToBoolDef("?", true));
}

// Works on the text itself, so all typed decimals survive. Leading zeros go, except the last one
// before a comma or the end. Text that is not a plain number, including one already grouped such
// as "1.234", comes back unchanged.
TEST(GroupThousands, GroupsTypedDigitsWithoutRounding) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"0012", "12"},          {"0,5", "0,5"},
        {"00,5", "0,5"},         {"000", "0"},
        {"-0012", "-12"},        {"1234567,891", "1.234.567,891"},
        {"-123456", "-123.456"}, {"-", "-"},
        {"12a", "12a"},          {"", ""},
        {"1.234", "1.234"},      {",5", ",5"},
        {"999", "999"},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupThousands(c.text), c.expected) << c.text;
}

// Fields are numbered from 1. A number outside the text gives the same empty result as an empty
// field.
TEST(FieldOf, CountsEmptyFields) {
    EXPECT_EQ(FieldOf("a;;c", 1, ';'), "a");
    EXPECT_EQ(FieldOf("a;;c", 2, ';'), "");
    EXPECT_EQ(FieldOf("a;;c", 3, ';'), "c");
    EXPECT_EQ(FieldOf("a;;c", 4, ';'), "");
    EXPECT_EQ(FieldOf("a", 0, ';'), "");
    EXPECT_EQ(FieldOf("", 1, ';'), "");
}

TEST(KeepChars, KeepsOnlyTheSet) {
    EXPECT_EQ(KeepChars("NO 974 760 673 MVA", DigitSet()), "974760673");
    // The literal is split because b is also a hexadecimal digit and would otherwise be read as
    // part of the \xE5 escape.
    EXPECT_EQ(KeepChars("a\xE5"
                        "b\xC5",
                        MakeCharSet("\xE5\xC5")),
              "\xE5\xC5");
}

TEST(StrToIntDef, WholeTextOr32BitDefault) {
    EXPECT_EQ(StrToIntDef("1234567", 0), 1234567);
    EXPECT_EQ(StrToIntDef(" -12", 0), -12);
    EXPECT_EQ(StrToIntDef("+7", 0), 7);
    // The last valid number is 2147483647; one more must give the default and not wrap round to a
    // negative value. No text here spells -99, so that result can only be the default.
    for (const char* bad : {"", "3,5", "12a", "+-5", "--5", "2147483648", "-", " "})
        EXPECT_EQ(StrToIntDef(bad, -99), -99) << bad;
    EXPECT_EQ(StrToIntDef("-2147483648", 0), std::numeric_limits<int>::min());
}

TEST(Cp1252Case, FoldsTheNorwegianLetters) {
    const std::string lower = platform::utf8ToCp1252("æøåšÿ");
    const std::string upper = platform::utf8ToCp1252("ÆØÅŠŸ");
    // Checks the bytes first, so that the folding below is known to start from the right letters.
    // For š and ÿ the distance between the cases is not the usual 0x20: 9A goes to 8A, and FF to
    // 9F.
    ASSERT_EQ(lower, "\xE6\xF8\xE5\x9A\xFF");
    EXPECT_EQ(UpperCaseCp1252(lower), upper);
    EXPECT_TRUE(SameTextCp1252(platform::utf8ToCp1252("Blåbær"), platform::utf8ToCp1252("BLÅBÆR")));
    EXPECT_EQ(LowerCaseCp1252(upper), lower);
    EXPECT_EQ(LowerCaseCp1252("ABC xyz \xC9"), "abc xyz \xE9");
    EXPECT_EQ(UpperCp1252(0xF7), 0xF7);  // the division sign has no case
    EXPECT_EQ(UpperCp1252(0xDF), 0xDF);  // nor has ß
    EXPECT_EQ(LowerCp1252(0xD7), 0xD7);  // nor the multiplication sign
    // Every byte that has a case folds back to itself.
    for (int c = 0; c < 256; ++c) {
        // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
        const auto b = static_cast<unsigned char>(c);
        if (UpperCp1252(b) != b) {
            EXPECT_EQ(LowerCp1252(UpperCp1252(b)), b) << c;
        }
        if (LowerCp1252(b) != b) {
            EXPECT_EQ(UpperCp1252(LowerCp1252(b)), b) << c;
        }
    }
}

TEST(FloatToGeneralStr, FifteenDigitsWithTheDecimalComma) {
    struct Case {
        double value;
        const char* expected;
    };
    // Very large and very small values switch to an exponent, unlike FloatToCommaStr, which writes
    // 1e20 out in full. Trailing zeros are left out, so 100 has no comma.
    const Case cases[] = {
        {2.5, "2,5"},
        {-1234.25, "-1234,25"},
        {100, "100"},
        {0.1 + 0.2, "0,3"},  // 15 digits hide the binary noise
        {1.0 / 3, "0,333333333333333"},
        {1e20, "1e+20"},
        {1.5e-7, "1,5e-07"},
        {0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToGeneralStr(c.value), c.expected) << c.value;
    EXPECT_EQ(FloatToGeneralStr(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(FloatToGeneralStr(std::nan("")), "");
}

}  // namespace
}  // namespace korvant::text
