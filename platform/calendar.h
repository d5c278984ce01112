// The calendar of the whole program: the civil (proleptic Gregorian) calendar for date-times,
// and the four-year leap rule of the fields and the calculation engine. Header only, so the
// engine takes it as its own copy.
#pragma once

#include <cstdint>

namespace korvant::platform {

// Days from 1 January 1970 of a proleptic Gregorian date, for any year: std::chrono's civil
// calendar computes the same, but its year stops at 32767 and packed dates go to 65535.
// A day past the month's end runs on into the next month (31.02 is 03.03 or 02.03).
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct TCivilDate {
    std::int64_t Year = 0;
    unsigned Month = 0;  // 1-12
    unsigned Day = 0;    // 1-31
};

// The date of a day counted from 1 January 1970 (inverse of DaysFromCivil).
constexpr TCivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    TCivilDate date;
    date.Day = doy - (153 * mp + 2) / 5 + 1;
    date.Month = mp < 10 ? mp + 3 : mp - 9;
    date.Year = static_cast<std::int64_t>(yoe) + era * 400 + (date.Month <= 2);
    return date;
}

constexpr bool IsGregorianLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

namespace detail {
constexpr int MonthLength(int month, bool leap) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}
}  // namespace detail

// 0 for a month outside 1-12.
constexpr int DaysInGregorianMonth(int month, std::int64_t year) {
    return detail::MonthLength(month, IsGregorianLeapYear(year));
}

// Date-times are days since 30 December 1899 with the time of day as the fraction (the serial
// of calculation files and RTF fields): the day of that epoch counted from 1 January 1970.
inline constexpr std::int64_t kDateTimeEpoch = DaysFromCivil(1899, 12, 30);

// Every year divisible by four is a leap year, century years included. The fields and the
// calculation engine keep this rule of the earlier program: the dates they accept and the
// day counts of a calculation (1461 days per four years) must give the figures and files it
// gave, so 29.02.2100 is a date there although the civil calendar has none.
constexpr bool IsLeapYearEveryFourth(std::int64_t year) { return year % 4 == 0; }

// Month lengths under that rule; 0 for a month outside 1-12.
constexpr int DaysInMonthEveryFourth(int month, std::int64_t year) {
    return detail::MonthLength(month, IsLeapYearEveryFourth(year));
}

}  // namespace korvant::platform
