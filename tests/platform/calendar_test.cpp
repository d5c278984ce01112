/*
 * Checks the conversion between civil dates and day counts from 1970-01-01 in both directions. The
 * first test uses std::chrono as the independent reference, the second goes past the years chrono
 * holds, and the third sets the plain every-fourth-year leap rule against the Gregorian one.
 */
#include "platform/calendar.h"

#include <chrono>

#include <gtest/gtest.h>

using namespace korvant::platform;
namespace chr = std::chrono;

// The civil algorithm against std::chrono over the years chrono covers, every 17th day.
TEST(Calendar, CivilDaysAgreeWithStdChrono) {
    const auto first = chr::sys_days(chr::year(-2000) / 1 / 1).time_since_epoch().count();
    const auto last = chr::sys_days(chr::year(12000) / 12 / 31).time_since_epoch().count();
    // A step of 17 is shorter than any month, so no month in the range is passed over.
    for (std::int64_t n = first; n <= last; n += 17) {
        const chr::year_month_day ymd{chr::sys_days(chr::days(n))};
        const TCivilDate c = CivilFromDays(n);
        ASSERT_EQ(c.Year, int(ymd.year())) << n;
        ASSERT_EQ(c.Month, unsigned(ymd.month())) << n;
        ASSERT_EQ(c.Day, unsigned(ymd.day())) << n;
        ASSERT_EQ(DaysFromCivil(c.Year, c.Month, c.Day), n);
        ASSERT_EQ(IsGregorianLeapYear(c.Year), ymd.year().is_leap()) << n;
    }
}

TEST(Calendar, DateTimeEpochAndBeyondChronosYears) {
    static_assert(kDateTimeEpoch == -25569);
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    // A day past the month's end runs on.
    EXPECT_EQ(DaysFromCivil(2023, 2, 29), DaysFromCivil(2023, 3, 1));
    // Packed dates reach year 65535, past std::chrono's year.
    const std::int64_t n = DaysFromCivil(65535, 12, 31);
    const TCivilDate c = CivilFromDays(n);
    EXPECT_EQ(c.Year, 65535);
    EXPECT_EQ(c.Month, 12u);
    EXPECT_EQ(c.Day, 31u);
    // One day more must give 65536, so the year has to be wider than 16 bits.
    EXPECT_EQ(CivilFromDays(n + 1).Year, 65536);
}

TEST(Calendar, TheFourYearRuleKeepsCenturyLeapDays) {
    // 2100 divides by 4 and by 100 but not by 400, so its February has 29 days under one rule and
    // 28 under the other. Months 0 and 13 give 0.
    struct Case {
        int month, year, everyFourth, gregorian;
    } cases[] = {
        {2, 2024, 29, 29}, {2, 2023, 28, 28}, {2, 2100, 29, 28},
        {2, 2000, 29, 29}, {2, 1900, 29, 28}, {1, 2100, 31, 31},
        {4, 2025, 30, 30}, {13, 2024, 0, 0},  {0, 2024, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonthEveryFourth(c.month, c.year), c.everyFourth)
            << c.month << "/" << c.year;
        EXPECT_EQ(DaysInGregorianMonth(c.month, c.year), c.gregorian) << c.month << "/" << c.year;
    }
    EXPECT_TRUE(IsLeapYearEveryFourth(2100));
    EXPECT_FALSE(IsGregorianLeapYear(2100));
}
