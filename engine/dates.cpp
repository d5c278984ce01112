#include "engine/dates.h"

#include <algorithm>
#include <ctime>

#include "platform/calendar.h"

namespace korvant::engine {
namespace {

thread_local TCalendar gCalendar = TCalendar::Days360;

constexpr std::int64_t kMaxYear = 65535;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Reads a number of at most `width` characters; spaces are skipped but count. Returns the
// number of digits read.
int readNumber(std::string_view text, std::size_t& pos, int width, int& value) {
    value = 0;
    int any = 0;
    for (int used = 0; used < width && pos < text.size(); ++used) {
        const char c = text[pos];
        if (isDigit(c)) {
            value = value * 10 + (c - '0');
            ++any;
        } else if (c != ' ') {
            break;
        }
        ++pos;
    }
    // One separator after the number.
    if (pos < text.size() && !isDigit(text[pos])) ++pos;
    return any;
}

// The calendar day number with `daysPerFourYears` (1461 actual, 1460 for 365 days).
TDayNumber dayNumberFormula(TPackedDate date, std::int32_t daysPerFourYears) {
    // Every field fits comfortably in 32 bits: the year is at most 65535.
    std::int32_t year = static_cast<std::int32_t>(date >> 16);
    std::int32_t month = static_cast<std::int32_t>((date >> 8) & 0xFFu) + 1;
    const std::int32_t day = static_cast<std::int32_t>(date & 0xFFu) + 1;
    // March-based year: January and February belong to the year before.
    if (month >= 3) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    // year >= -1, so adding 4 keeps the division a floor division.
    const std::int32_t cycles = (year + 4) / 4 - 1;
    const std::int32_t yearInCycle = year - cycles * 4;
    return day - 1 + 61 + (153 * month + 2) / 5 + 365 * yearInCycle +
           (cycles - 475) * daysPerFourYears;
}

std::string digitsOf(int value, int runLength) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    const int d = static_cast<int>(digits.size());
    const int width = std::max(runLength, std::min(d, 2));
    if (d < width) return std::string(static_cast<std::size_t>(width - d), '0') + digits;
    return digits.substr(static_cast<std::size_t>(d - width));
}

char formatClass(unsigned char c) {
    if (c == 0x86 || c == 0x8F) return 'Y';  // å and Å of the old DOS code page
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c == 'D' || c == 'M' || c == 'Y') return static_cast<char>(c);
    return 0;
}

}  // namespace

TPackedDate MakeDate(int day, int month, int year) {
    const auto y = static_cast<std::uint32_t>(std::clamp<std::int64_t>(year, 0, kMaxYear));
    const auto m = static_cast<std::uint32_t>(month - 1) & 0xFFu;
    const auto d = static_cast<std::uint32_t>(day - 1) & 0xFFu;
    return (y << 16) | (m << 8) | d;
}

TPackedDate ParseDate(std::string_view text) {
    if (text.empty() || text == "0") return 0;
    std::size_t pos = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    const bool haveDay = readNumber(text, pos, 2, day) > 0;
    const bool haveMonth = readNumber(text, pos, 2, month) > 0;
    const int yearDigits = readNumber(text, pos, 4, year);
    if (haveDay && haveMonth && day == 0 && month == 0 && year == 0) return 0;
    // Only a year written with one or two digits is a two-digit year: 0001 is the year 1.
    if (yearDigits <= 2) year += year < kTwoDigitYearPivot % 100 ? 2000 : 1900;
    // A missing day or month is kept as an impossible field value (0xFF).
    return MakeDate(haveDay ? day : 0, haveMonth ? month : 0, year);
}

std::string FormatDate(TPackedDate date, std::string_view mask) {
    std::string out;
    if (date == 0) return out;
    for (std::size_t i = 0; i < mask.size();) {
        const char cls = formatClass(static_cast<unsigned char>(mask[i]));
        if (cls == 0) {
            out += mask[i++];
            continue;
        }
        std::size_t j = i;
        while (j < mask.size() && formatClass(static_cast<unsigned char>(mask[j])) == cls) ++j;
        const int run = static_cast<int>(j - i);
        const int value = cls == 'D' ? DayOf(date) : cls == 'M' ? MonthOf(date) : YearOf(date);
        out += digitsOf(value, run);
        i = j;
    }
    return out;
}

bool IsLeapYear(int year) { return platform::IsLeapYearEveryFourth(year); }

int DaysInMonth(int month, int year) { return platform::DaysInMonthEveryFourth(month, year); }

bool IsValidDate(TPackedDate date) {
    const int month = MonthOf(date);
    return month <= 12 && DayOf(date) <= DaysInMonth(month, YearOf(date));
}

TPackedDate AddMonths(TPackedDate date, int months) {
    std::int64_t count = std::int64_t{YearOf(date)} * 12 + (MonthOf(date) - 1) + months;
    count = std::clamp<std::int64_t>(count, 0, kMaxYear * 12 + 11);
    const int year = static_cast<int>(count / 12);
    const int month = static_cast<int>(count % 12) + 1;
    int day = DayOf(date);
    if (day > 28) day = std::min(day, DaysInMonth(month, year));
    return MakeDate(day, month, year);
}

TPackedDate DateFromDayNumberActual(TDayNumber number) {
    const TDayNumber lowest = DayNumberActual(MakeDate(1, 1, 0));
    const TDayNumber highest = DayNumberActual(MakeDate(31, 12, static_cast<int>(kMaxYear)));
    const std::int64_t n = std::clamp(number, lowest, highest);
    const std::int64_t k = n - 61 + 475 * 1461;
    const std::int64_t cycle = floorDiv(k, 1461);
    const std::int64_t inCycle = k - cycle * 1461;
    const std::int64_t yearInCycle = std::min<std::int64_t>(inCycle / 365, 3);
    const std::int64_t dayOfYear = inCycle - 365 * yearInCycle;
    const std::int64_t m = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * m + 2) / 5 + 1;
    std::int64_t year = cycle * 4 + yearInCycle;
    std::int64_t month = m + 3;
    if (month > 12) {
        month -= 12;
        year += 1;
    }
    return MakeDate(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
}

TPackedDate AddDays(TPackedDate date, int days) {
    const std::int64_t n = std::int64_t{DayNumberActual(date)} + days;
    return DateFromDayNumberActual(
        static_cast<TDayNumber>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX)));
}

TPackedDate FirstOfMonth(TPackedDate date) { return date & ~TPackedDate{0xFF}; }

TPackedDate FirstOfYear(TPackedDate date) { return date & ~TPackedDate{0xFFFF}; }

TDayNumber DayNumber360(TPackedDate date) {
    std::int64_t year = YearOf(date);
    std::int64_t month = MonthOf(date);
    if (month >= 3) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    return static_cast<TDayNumber>(((year - 1900) * 12 + month) * 30 + DayOf(date) - 1 + 61);
}

TDayNumber DayNumberActual(TPackedDate date) { return dayNumberFormula(date, 1461); }

TDayNumber DayNumber365(TPackedDate date) { return dayNumberFormula(date, 1460); }

TDayNumber DayNumber(TPackedDate date) { return DayNumber(date, gCalendar); }

TDayNumber DayNumber(TPackedDate date, TCalendar mode) {
    switch (mode) {
        case TCalendar::Days365: return DayNumber365(date);
        case TCalendar::Actual: return DayNumberActual(date);
        case TCalendar::Days360: break;
    }
    return DayNumber360(date);
}

void SetCalendar(TCalendar mode) { SetCalendar(static_cast<int>(mode)); }

void SetCalendar(int mode) {
    if (mode >= 0 && mode <= 2) gCalendar = static_cast<TCalendar>(mode);
}

TCalendar Calendar() { return gCalendar; }

int DaysPerFourYears(TCalendar mode) {
    switch (mode) {
        case TCalendar::Days365: return 1460;
        case TCalendar::Actual: return 1461;
        case TCalendar::Days360: break;
    }
    return 1440;
}

int InterestDayBasis(TPackedDate date) { return InterestDayBasis(date, gCalendar); }

int InterestDayBasis(TPackedDate date, TCalendar mode) {
    switch (mode) {
        case TCalendar::Days365: return 365;
        case TCalendar::Actual: return IsLeapYear(YearOf(date)) ? 366 : 365;
        case TCalendar::Days360: break;
    }
    return 360;
}

TPackedDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return MakeDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

}  // namespace korvant::engine
