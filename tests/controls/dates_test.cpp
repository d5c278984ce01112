/*
 * Pins down how packed dates are built, checked, converted, formatted and read from typed text,
 * and how check digits and Norwegian identity, account and organisation numbers are tested.
 * Expected dates are made with the library's own packing, so the layout test is what ties that
 * packing to actual bits and the other tests lean on it. Results that depend on the current day
 * take it as an argument or from a ScopedToday, which keeps them the same on every run. Where a
 * date is the result, a packed 0 means that there is none.
 */
#include "controls/dates.h"
#include "controls/checkdigits.h"

#include <gtest/gtest.h>

namespace korvant::controls {
namespace {

TPackedDate D(int day, int month, int year) { return MakePackedDate(day, month, year); }

TEST(PackedDate, LayoutAndValidity) {
    // Month and day are stored from zero below the year, so 5 March 2024 is held as 2024, 2, 4.
    // With the year in the high bits, plain integer comparison puts dates in calendar order.
    EXPECT_EQ(D(5, 3, 2024), (2024u << 16) | (2u << 8) | 4u);
    EXPECT_LT(D(31, 12, 2023), D(1, 1, 2024));
    EXPECT_EQ(DaysInMonthOf(2, 2100), 29);  // every fourth year, no century rule
    EXPECT_EQ(DaysInMonthOf(2, 2023), 28);
    EXPECT_EQ(DaysInMonthOf(4, 2023), 30);
    EXPECT_EQ(DaysInMonthOf(13, 2023), 0);
    EXPECT_TRUE(IsValidPackedDate(D(29, 2, 2100)));
    EXPECT_TRUE(IsValidPackedDate(D(29, 2, 2024)));
    EXPECT_FALSE(IsValidPackedDate(D(29, 2, 2023)));
    EXPECT_FALSE(IsValidPackedDate(D(31, 4, 2023)));
    EXPECT_FALSE(IsValidPackedDate(D(1, 13, 2023)));
    // Read by the layout, 0 would be day 1 of month 1 in year 0. Refusing it leaves the value free
    // to mean no date.
    EXPECT_FALSE(IsValidPackedDate(0));
}

TEST(PackedDate, DateTimeConversion) {
    EXPECT_EQ(PackedDateToDateTime(D(31, 12, 1899)), 1.0);
    EXPECT_EQ(PackedDateToDateTime(D(1, 1, 1900)), 2.0);
    EXPECT_EQ(PackedDateToDateTime(D(1, 3, 2024)) - PackedDateToDateTime(D(1, 2, 2024)), 29.0);
    // The fraction is the time of day: 0.75 is 18:00 and must not push the date on to the 19th.
    EXPECT_EQ(DateTimeToPackedDate(PackedDateToDateTime(D(18, 12, 2026)) + 0.75), D(18, 12, 2026));
    // By the count above, 0.0 would be 30 December 1899, but it becomes no date, so an empty value
    // survives conversion in both directions.
    EXPECT_EQ(DateTimeToPackedDate(0.0), 0u);
    EXPECT_EQ(PackedDateToDateTime(0), 0.0);
    EXPECT_EQ(DateTimeToPackedDate(1e300), 0u);
}

TEST(PackedDate, TodayComesFromTheInstalledClock) {
    {
        ScopedToday today(D(15, 6, 2026));
        EXPECT_EQ(TodayPacked(), D(15, 6, 2026));
    }
    // The ScopedToday has ended with its block, so this reads the clock in force before it. The
    // day is unknown here, which leaves only validity and a lower bound to check.
    EXPECT_TRUE(IsValidPackedDate(TodayPacked()));
    EXPECT_GE(YearOf(TodayPacked()), 2024);
}

TEST(FormatPackedDate, RunsQuarterAndDosYearLetter) {
    const TPackedDate d = D(5, 3, 2024);
    EXPECT_EQ(FormatPackedDate(d, "DD.MM.YYYY"), "05.03.2024");
    EXPECT_EQ(FormatPackedDate(d, "D.M.YY"), "5.3.2024");  // a longer number is not cut
    EXPECT_EQ(FormatPackedDate(d, "YYYYMMDD"), "20240305");
    // The byte 0x86 also acts as a year letter: four of them give the same year as YYYY.
    EXPECT_EQ(FormatPackedDate(d, "DD.MM.\x86\x86\x86\x86"), "05.03.2024");
    // Q writes the letter as well as the number, so March gives Q1 and October, below, gives Q4.
    EXPECT_EQ(FormatPackedDate(d, "Q YYYY"), "Q1 2024");
    EXPECT_EQ(FormatPackedDate(D(1, 10, 2024), "Q"), "Q4");
    // Lower-case letters are copied as plain text when formatting, although ParseDateText accepts
    // yyyy.mm.dd as a mask.
    EXPECT_EQ(FormatPackedDate(d, "dd/mm"), "dd/mm");
    EXPECT_EQ(FormatPackedDate(0, "DD.MM.YYYY"), "");
}

struct ParseCase {
    const char* text;
    const char* mask;
    // First year of the hundred that a two-digit year may fall in, given as two digits or as a
    // full year; -1 lets the range end with today's year.
    int window;
    // Allows a missing month or year to be filled in from today.
    bool guess;
    TPackedDate expected;
};

TEST(ParseDateText, WindowAndMasksForAFixedToday) {
    const TPackedDate today = D(15, 6, 2026);
    // With today in 2026, -1 covers 1927 to 2026, so 26 reads as 2026 but 27 as 1927. A window of
    // 50 covers 1950 to 2049, and 20 covers 2020 to 2119. A mask without a day gives the first of
    // the month. One without a year takes today's year even when the day has passed, so 15.03 is
    // 15 March 2026.
    const ParseCase cases[] = {
        {"01.01.26", "DD.MM.YY", -1, false, D(1, 1, 2026)},
        {"01.01.27", "DD.MM.YY", -1, false, D(1, 1, 1927)},
        {"010125", "DDMMYY", -1, false, D(1, 1, 2025)},
        {"01012025", "DD.MM.YYYY", -1, false, D(1, 1, 2025)},
        {"010125", "DD.MM.YYYY", -1, false, D(1, 1, 2025)},
        {"1.1.2025", "DD.MM.YYYY", -1, false, D(1, 1, 2025)},
        {"1.2.25", "DD.MM.YYYY", -1, false, 0},  // 4 digits need guessing
        {"1.2.25", "DD.MM.YYYY", -1, true, D(1, 2, 2025)},
        {"310225", "DD.MM.YYYY", -1, false, 0},
        {"29.02.2100", "DD.MM.YYYY", -1, false, D(29, 2, 2100)},
        {"29.02.2023", "DD.MM.YYYY", -1, false, 0},
        {"20250301", "YYYY.MM.DD", -1, false, D(1, 3, 2025)},
        {"2025.03.01", "yyyy.mm.dd", -1, false, D(1, 3, 2025)},
        {"250301", "YYMMDD", -1, false, D(1, 3, 2025)},
        {"03.2025", "MM.YYYY", -1, false, D(1, 3, 2025)},
        {"2025.03", "YYYY.MM", -1, false, D(1, 3, 2025)},
        {"15.03", "DD.MM", -1, false, D(15, 3, 2026)},
        {"1503", "DD.MM", -1, false, D(15, 3, 2026)},
        {"15.03", "DDMM", -1, false, D(15, 3, 2026)},
        {"03/05/2025", "MM.DD.YYYY", -1, false, D(5, 3, 2025)},
        {"01.01.49", "DD.MM.YY", 50, false, D(1, 1, 2049)},
        {"01.01.50", "DD.MM.YY", 50, false, D(1, 1, 1950)},
        {"01.01.19", "DD.MM.YY", 20, false, D(1, 1, 2119)},
        {"01.01.20", "DD.MM.YY", 20, false, D(1, 1, 2020)},
        {"01.01.79", "DD.MM.YY", 1980, false, D(1, 1, 2079)},
        {"01.01.80", "DD.MM.YY", 1980, false, D(1, 1, 1980)},
        {"", "DD.MM.YYYY", -1, true, 0},
        {"abc", "DD.MM.YYYY", -1, true, 0},
        {"01.01.2025.5", "DD.MM.YYYY", -1, true, 0},
        {"01.01.2025", "XX", -1, false, 0},
        {"00.00.0000", "DD.MM.YYYY", -1, false, 0},
        {"99.99.99999999", "DD.MM.YYYY", -1, true, 0},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(ParseDateText(c.text, c.mask, c.window, c.guess, today), c.expected)
            << c.text << " / " << c.mask << " / " << c.window;
}

TEST(ParseDateText, GuessesMonthAndYearFromToday) {
    const TPackedDate june15 = D(15, 6, 2026);
    // The mask changes the answer for the same text: 1503 under the full mask moves on to 2027
    // because 15 March has passed, while DD.MM above keeps 2026.
    const ParseCase cases[] = {
        {"20..", "DD.MM.YYYY", -1, true, D(20, 6, 2026)},  // after today's day: this month
        {"15..", "DD.MM.YYYY", -1, true, D(15, 7, 2026)},  // today's day itself: next month
        {"10..", "DD.MM.YYYY", -1, true, D(10, 7, 2026)},
        {"20", "DD.MM.YYYY", -1, true, D(20, 6, 2026)},
        {"20.5.", "DD.MM.YYYY", -1, true, D(20, 5, 2027)},  // passed this year: next year
        {"15.6.", "DD.MM.YYYY", -1, true, D(15, 6, 2026)},
        {"1503", "DD.MM.YYYY", -1, true, D(15, 3, 2027)},
        {"20..", "DD.MM.YY", -1, true, 0},  // guessing is for the full mask
        {"20..", "DD.MM.YYYY", -1, false, 0},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(ParseDateText(c.text, c.mask, c.window, c.guess, june15), c.expected) << c.text;
    // December wraps to January of the next year.
    EXPECT_EQ(ParseDateText("10..", "DD.MM.YYYY", -1, true, D(20, 12, 2026)), D(10, 1, 2027));
    // The clock-driven overload reads the installed today.
    ScopedToday fixed(june15);
    EXPECT_EQ(ParseDateText("01.01.27", "DD.MM.YY"), D(1, 1, 1927));
    EXPECT_EQ(ParseDateText("20..", "DD.MM.YYYY", -1, true), D(20, 6, 2026));
}

TEST(CheckDigits, Mod10AndMod11) {
    // Every second digit from the right is doubled, and 9 is taken off a result above 9. The sum
    // here is 67, and 3 brings it to 70.
    EXPECT_EQ(Mod10CheckDigit("7992739871"), '3');
    EXPECT_EQ(Mod10CheckDigit("7992-7398-71"), '3');
    EXPECT_EQ(Mod10CheckDigit(""), '0');
    // Weights 2 to 7 repeat from the right. The sum is 173, which leaves 8 when divided by 11, and
    // 11 - 8 = 3.
    EXPECT_EQ(Mod11CheckDigit("97476067"), '3');
    EXPECT_EQ(Mod11CheckDigit("8601111794"), '7');
    EXPECT_EQ(Mod11CheckDigit("1000000009"), '-');  // remainder 1: no digit
    EXPECT_EQ(Mod11CheckDigit(""), '0');

    EXPECT_TRUE(IsCdvValid("79927398713", 10));
    EXPECT_FALSE(IsCdvValid("79927398710", 10));
    EXPECT_TRUE(IsCdvValid("974760673", 11));
    EXPECT_FALSE(IsCdvValid("974760674", 11));
    EXPECT_TRUE(IsCdvValid("1000000009-", 11));
    EXPECT_TRUE(IsCdvValid("", 10));
    // The digit computed for an empty string is 0, yet a lone 0 fails: there must be something in
    // front of the check digit.
    EXPECT_FALSE(IsCdvValid("0", 10));
    EXPECT_FALSE(IsCdvValid("79927398713", 12));
}

TEST(CheckDigits, NorwegianNumbers) {
    for (const char* valid :
         {"15076500565", "01010750160", "17054026641", "41018036736", "150765 00565"})
        EXPECT_TRUE(IsValidFodselsnr(valid)) << valid;
    // The first two each spoil one control digit of the valid number above, and the next two are
    // one digit short and one digit long.
    for (const char* invalid : {"15076500566", "15076500575", "1507650056", "150765005650",
                                "01129955131", "12345678901", ""})
        EXPECT_FALSE(IsValidFodselsnr(invalid)) << invalid;

    for (const char* valid : {"86011117947", "12345678903"})
        EXPECT_TRUE(IsValidKontonr(valid)) << valid;
    // Points are refused here, while a birth number may contain a blank.
    for (const char* invalid : {"86011117948", "15038623551", "8601.11.17947", "8601111794", ""})
        EXPECT_FALSE(IsValidKontonr(invalid)) << invalid;
    // A prefix whose weighted sum leaves remainder 1 has no valid account number at all.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_FALSE(IsValidKontonr(std::string("1000000009") + last));

    for (const char* valid : {"974760673", "923609016"}) EXPECT_TRUE(IsValidOrgnr(valid)) << valid;
    // The last entry has the letter O in place of the zero and must not pass as a number.
    for (const char* invalid : {"986186703", "123456789", "97476067", "9747606730", "97476O673"})
        EXPECT_FALSE(IsValidOrgnr(invalid)) << invalid;
}

TEST(CheckDigits, FodselsnrToDate) {
    // Needed for the six-digit inputs below: their century follows from today's year, so 30 is
    // 1930 only while today lies before 2030.
    ScopedToday fixed(D(15, 6, 2026));
    EXPECT_EQ(FodselsnrToDate("15076500565"), D(15, 7, 1965));
    EXPECT_EQ(FodselsnrToDate("01010750160"), D(1, 1, 2007));  // individual 501, year 07
    EXPECT_EQ(FodselsnrToDate("41018036736"), D(1, 1, 1980));  // D-number
    EXPECT_EQ(FodselsnrToDate("17054026641"), D(17, 5, 1940));
    // The three digits after the date choose the century together with the year: 500 with year 60
    // means 1860, while 501 with year 07 above means 2007.
    EXPECT_EQ(FodselsnrToDate("01016050012"), D(1, 1, 1860));  // individual 500, year 60
    EXPECT_EQ(FodselsnrToDate("31120550260"), D(31, 12, 2005));
    EXPECT_EQ(FodselsnrToDate("31120510048"), D(31, 12, 1905));
    EXPECT_EQ(FodselsnrToDate("01014590001"), D(1, 1, 1945));  // individual 900, year 45
    EXPECT_EQ(FodselsnrToDate("01013090099"), D(1, 1, 2030));  // individual 900, year 30
    EXPECT_EQ(FodselsnrToDate("29029900157"), 0u);             // right control digits, no such day
    EXPECT_EQ(FodselsnrToDate("010190"), D(1, 1, 1990));
    EXPECT_EQ(FodselsnrToDate("010130"), D(1, 1, 1930));
    EXPECT_EQ(FodselsnrToDate("15076500566"), D(15, 7, 1965));  // wrong digits: read as a date
    EXPECT_EQ(FodselsnrToDate("311390"), 0u);
    EXPECT_EQ(FodselsnrToDate(""), 0u);
}

}  // namespace
}  // namespace korvant::controls
