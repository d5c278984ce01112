// The user interface's date helpers: packed dates as typed and shown in fields ("DD.MM.YYYY"),
// with the two-digit-year window and the guessing of missing parts. The engine has its own,
// stricter reader and formatter; these are the ones the fields, the grid and the INI layer use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvant::controls {

// Day - 1 in bits 0-7, month - 1 in bits 8-15, year in bits 16-31; 0 is "no date".
// Packed dates compare as unsigned integers.
using TPackedDate = std::uint32_t;

// Days since 30 December 1899, with the time of day as the fraction (the toolkit's date-time).
using TDateTime = double;

// Builds a packed date without checking it (see IsValidPackedDate). Out-of-range parts give 0.
TPackedDate MakePackedDate(int day, int month, int year);
int DayOf(TPackedDate date);    // 1-based
int MonthOf(TPackedDate date);  // 1-based
int YearOf(TPackedDate date);

// Usual month lengths; February has 29 days in every year divisible by 4 (no century rule,
// so 29.02.2100 is accepted: platform::DaysInMonthEveryFourth). A month outside 1-12 gives 0.
int DaysInMonthOf(int month, int year);

// Month 1-12 and day within the month's length (0, "no date", is not valid).
bool IsValidPackedDate(TPackedDate date);

// Conversions to and from the date-time; a zero date-time gives 0 and a date that is not
// valid gives 0.0. 29.02 of a century year that is not a Gregorian leap year counts as 01.03.
TDateTime PackedDateToDateTime(TPackedDate date);
TPackedDate DateTimeToPackedDate(TDateTime dateTime);

// "Today" for all date rules. Comes from the system's local date unless a provider is
// installed (tests install a fixed day); an empty provider restores the system clock.
using TodayProvider = std::function<TPackedDate()>;
void SetTodayProvider(TodayProvider provider);
TPackedDate TodayPacked();

// Installs a fixed "today" for the lifetime of the object (tests).
class ScopedToday {
public:
    explicit ScopedToday(TPackedDate today);
    ~ScopedToday();
    ScopedToday(const ScopedToday&) = delete;
    ScopedToday& operator=(const ScopedToday&) = delete;
};

// Walks the mask: a run of D gives the day, of M the month, of Y (or the byte 0x86, the
// old DOS letter å) the year, each zero-padded on the left to the run's length (a longer
// number is not cut: "YY" gives 2025); "Q" gives "Q" and the quarter (Q1-Q4); every other
// character is copied. The letters are upper case only. Date 0 gives the empty text.
std::string FormatPackedDate(TPackedDate date, std::string_view mask);

// The default two-digit-year window: a two-digit year means the latest year, not after the
// current one, that ends in those digits (26 in 2026 is 2026, 27 is 1927).
inline constexpr int kDefaultDateWindow = -1;

// Reads a date typed against a mask of D, M, Y letters ("DD.MM.YYYY", "DDMMYY", "YYYY.MM.DD",
// "MM.YYYY" ...); returns 0 for anything that is not a valid date, never throws.
// - A mask without D reads the day as 01, a mask without Y the current year.
// - Without `guess` the text must hold 6 or 8 digits: "010125", "01.01.2025", "1.1.2025".
//   Without dots the digits are cut as the mask's field order gives.
// - With `guess` dotted fields are normalised ("1.2.25"); for "DD.MM.YYYY" a day alone
//   ("15." or "15..", or "15") gets the current month when it lies after today's day, else
//   the next month; a day and month ("15.3.", "1503") get the current year, or the next one
//   when that day has passed this year.
// - Years below 100 are windowed: window -1 as kDefaultDateWindow; 0-99 the first year is
//   that year of the current century (a century earlier when it lies after the current
//   year); any other value is the first year itself. The year becomes the first year, not
//   before the window's first year, that ends in the two digits.
TPackedDate ParseDateText(std::string_view text, std::string_view mask,
                          int window = kDefaultDateWindow, bool guess = false);
// The same against an explicit today (no clock involved).
TPackedDate ParseDateText(std::string_view text, std::string_view mask, int window, bool guess,
                          TPackedDate today);

}  // namespace korvant::controls
