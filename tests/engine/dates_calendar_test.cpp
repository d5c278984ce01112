#include "engine/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace korvant::engine {
namespace {

TPackedDate D(int day, int month, int year) { return MakeDate(day, month, year); }

class CalendarGuard {
public:
    CalendarGuard() : saved_(Calendar()) {}
    ~CalendarGuard() { SetCalendar(saved_); }

private:
    TCalendar saved_;
};

TEST(DatesTest, PackedLayoutComparesAsUnsigned) {
    EXPECT_EQ(D(5, 3, 2024), (2024u << 16) | (2u << 8) | 4u);
    EXPECT_LT(D(31, 12, 2023), D(1, 1, 2024));
    EXPECT_LT(D(28, 2, 2024), D(1, 3, 2024));
}

TEST(DatesTest, ParseDateReadsDayMonthYear) {
    struct Case {
        const char* text;
        TPackedDate expected;
    } cases[] = {
        {"05.03.2024", D(5, 3, 2024)},
        {"5.3.24", D(5, 3, 2024)},
        {"5/3-2024", D(5, 3, 2024)},
        {"050324", D(5, 3, 2024)},
        {" 5.3.24", D(5, 3, 2024)},
        {"1.1.79", D(1, 1, 2079)},
        {"1.1.80", D(1, 1, 1980)},
        {"31.12.99", D(31, 12, 1999)},
        {"1.1.00", D(1, 1, 2000)},
        {"15.01.2024", D(15, 1, 2024)},
        {"", 0},
        {"0", 0},
        {"00.00.0000", 0},
        {"1.2.0100", D(1, 2, 100)},
        // Only one or two year digits make a two-digit year.
        {"01.01.0001", D(1, 1, 1)},
        {"01.01.001", D(1, 1, 1)},
        {"01.01.01", D(1, 1, 2001)},
        {"01.01.1", D(1, 1, 2001)},
        {"31.12.9999", D(31, 12, 9999)},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << c.text;
}

TEST(DatesTest, MissingOrImpossibleFieldsAreInvalid) {
    for (const char* text : {"abc", ".3.2024", "5..2024", "00.03.2024", "05.00.2024", "31.02.2024",
                             "29.02.2023", "32.01.2024", "01.13.2024", "31.04.2024"}) {
        EXPECT_FALSE(IsValidDate(ParseDate(text))) << text;
    }
    for (const char* text : {"29.02.2024", "29.02.2100", "31.12.2024", "30.04.2024"}) {
        EXPECT_TRUE(IsValidDate(ParseDate(text))) << text;
    }
}

TEST(DatesTest, DaysInMonth) {
    EXPECT_EQ(DaysInMonth(1, 2023), 31);
    EXPECT_EQ(DaysInMonth(4, 2023), 30);
    EXPECT_EQ(DaysInMonth(2, 2023), 28);
    EXPECT_EQ(DaysInMonth(2, 2024), 29);
    EXPECT_EQ(DaysInMonth(2, 2100), 29);  // no century rule
    EXPECT_EQ(DaysInMonth(13, 2024), 0);
}

TEST(DatesTest, FormatDateMasks) {
    const TPackedDate d = D(5, 3, 2024);
    EXPECT_EQ(FormatDate(d, "DD.MM.YYYY"), "05.03.2024");
    EXPECT_EQ(FormatDate(d, "DD.MM.YY"), "05.03.24");
    EXPECT_EQ(FormatDate(d, "D.M.YY"), "5.3.24");
    EXPECT_EQ(FormatDate(d, "d.m.y"), "5.3.24");
    EXPECT_EQ(FormatDate(D(15, 11, 2024), "D.M"), "15.11");
    EXPECT_EQ(FormatDate(d, "DDDD"), "0005");
    EXPECT_EQ(FormatDate(d, std::string("\x86\x86\x86\x8F-MM")), "2024-03");
    EXPECT_EQ(FormatDate(d, "Kl: DD/MM"), "Kl: 05/03");
    EXPECT_EQ(FormatDate(0, "DD.MM.YYYY"), "");
}

TEST(DatesTest, AddMonthsCutsLongMonthEnds) {
    EXPECT_EQ(AddMonths(D(31, 1, 2024), 1), D(29, 2, 2024));
    EXPECT_EQ(AddMonths(D(31, 1, 2023), 1), D(28, 2, 2023));
    EXPECT_EQ(AddMonths(D(30, 4, 2024), 1), D(30, 5, 2024));
    EXPECT_EQ(AddMonths(D(31, 5, 2024), 1), D(30, 6, 2024));
    EXPECT_EQ(AddMonths(D(15, 3, 2024), -3), D(15, 12, 2023));
    EXPECT_EQ(AddMonths(D(29, 2, 2024), 12), D(28, 2, 2025));
    EXPECT_EQ(AddMonths(D(15, 1, 2024), 35), D(15, 12, 2026));
    // Saturates at the ends of the year field instead of wrapping.
    EXPECT_EQ(AddMonths(D(15, 6, 2), -100), D(15, 1, 0));
    EXPECT_EQ(AddMonths(D(15, 6, 65535), 100), D(15, 12, 65535));
}

TEST(DatesTest, DayNumbersOfTheCalendars) {
    EXPECT_EQ(DayNumberActual(D(1, 1, 1900)), 1);
    EXPECT_EQ(DayNumber360(D(1, 1, 1900)), 1);
    EXPECT_EQ(DayNumberActual(D(1, 3, 1900)), 61);
    EXPECT_EQ(DayNumberActual(D(1, 1, 2024)), 45292);  // days since 30.12.1899
    EXPECT_EQ(DayNumberActual(D(4, 6, 2079)), kLastShortDayNumber);

    EXPECT_EQ(DayNumber360(D(1, 3, 2024)) - DayNumber360(D(1, 2, 2024)), 30);
    EXPECT_EQ(DayNumber360(D(31, 1, 2024)) - DayNumber360(D(30, 1, 2024)), 1);
    EXPECT_EQ(DayNumber360(D(1, 2, 2024)) - DayNumber360(D(31, 1, 2024)), 0);
    EXPECT_EQ(DayNumberActual(D(1, 3, 2024)) - DayNumberActual(D(1, 2, 2024)), 29);
    EXPECT_EQ(DayNumber365(D(1, 3, 2024)) - DayNumber365(D(28, 2, 2024)), 1);
    EXPECT_EQ(DayNumber365(D(1, 1, 2025)) - DayNumber365(D(1, 1, 2024)), 365);
    EXPECT_EQ(DayNumberActual(D(1, 1, 2025)) - DayNumberActual(D(1, 1, 2024)), 366);
}

TEST(DatesTest, DayNumberFollowsTheCalendarMode) {
    CalendarGuard guard;
    SetCalendar(TCalendar::Days360);
    const TPackedDate feb28 = D(28, 2, 2024);
    const TPackedDate mar1 = D(1, 3, 2024);
    EXPECT_EQ(DayNumber(mar1) - DayNumber(feb28), 3);
    EXPECT_EQ(InterestDayBasis(mar1), 360);
    SetCalendar(TCalendar::Days365);
    EXPECT_EQ(DayNumber(mar1) - DayNumber(feb28), 1);
    EXPECT_EQ(InterestDayBasis(mar1), 365);
    SetCalendar(TCalendar::Actual);
    EXPECT_EQ(DayNumber(mar1) - DayNumber(feb28), 2);
    EXPECT_EQ(InterestDayBasis(mar1), 366);
    EXPECT_EQ(InterestDayBasis(D(1, 3, 2025)), 365);
    SetCalendar(7);  // unknown modes leave it alone
    EXPECT_EQ(Calendar(), TCalendar::Actual);
    EXPECT_EQ(DaysPerFourYears(TCalendar::Days360), 1440);
    EXPECT_EQ(DaysPerFourYears(TCalendar::Days365), 1460);
    EXPECT_EQ(DaysPerFourYears(TCalendar::Actual), 1461);
}

TEST(DatesTest, AddDaysIsActualAndInvertsTheDayNumber) {
    CalendarGuard guard;
    SetCalendar(TCalendar::Days360);  // AddDays ignores the mode
    EXPECT_EQ(AddDays(D(28, 2, 2024), 1), D(29, 2, 2024));
    EXPECT_EQ(AddDays(D(28, 2, 2023), 1), D(1, 3, 2023));
    EXPECT_EQ(AddDays(D(1, 1, 2024), -1), D(31, 12, 2023));
    EXPECT_EQ(AddDays(D(1, 1, 2024), 366), D(1, 1, 2025));
    for (TPackedDate d : {D(1, 1, 0), D(1, 3, 1900), D(31, 12, 1999), D(29, 2, 2096), D(4, 6, 2079),
                          D(31, 12, 9999)}) {
        EXPECT_EQ(DateFromDayNumberActual(DayNumberActual(d)), d);
    }
    EXPECT_EQ(AddDays(D(1, 1, 0), -5), D(1, 1, 0));
    EXPECT_EQ(AddDays(D(31, 12, 65535), 5), D(31, 12, 65535));
}

TEST(DatesTest, DatesPastTheShortDayRangeKeepCounting) {
    // 16-bit day numbers end on 4 June 2079; later dates go on without wrapping.
    EXPECT_EQ(DayNumberActual(D(5, 6, 2079)), kLastShortDayNumber + 1);
    EXPECT_EQ(AddDays(D(4, 6, 2079), 1), D(5, 6, 2079));
    EXPECT_EQ(DayNumberActual(D(1, 1, 2100)) - DayNumberActual(D(31, 12, 2099)), 1);
    EXPECT_LT(DayNumber360(D(31, 12, 2081)), kLastShortDayNumber);
    EXPECT_GT(DayNumber360(D(1, 1, 2083)), kLastShortDayNumber);
    EXPECT_EQ(DayNumber360(D(1, 1, 2083)) - DayNumber360(D(1, 1, 2082)), 360);
    EXPECT_EQ(DayNumberActual(D(1, 1, 2110)) - DayNumberActual(D(1, 1, 2080)), 30 * 365 + 8);
}

TEST(DatesTest, FirstOfMonthYearAndToday) {
    EXPECT_EQ(FirstOfMonth(D(17, 8, 2024)), D(1, 8, 2024));
    EXPECT_EQ(FirstOfYear(D(17, 8, 2024)), D(1, 1, 2024));
    const TPackedDate today = Today();
    EXPECT_TRUE(IsValidDate(today));
    EXPECT_GE(YearOf(today), 2024);
}

}  // namespace
}  // namespace korvant::engine
