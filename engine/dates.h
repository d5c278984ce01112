// Dates of the engine: whole days packed in 32 bits, their text forms, month arithmetic and
// the day numbers of the three day-count calendars.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvant::engine {

// Day - 1 in bits 0-7, month - 1 in bits 8-15, the four-digit year in bits 16-31; 0 = no date.
// Packed dates compare as unsigned integers.
using TPackedDate = std::uint32_t;

// Day numbers count from 1 January 1900 = 1 (1900 counted as a leap year). Within the 16-bit
// range (up to 4 June 2079 = 65535) they equal the classic 16-bit day numbers; past it they
// simply go on counting instead of wrapping, so periods running beyond 2079 keep their
// length. Dates before 1900 give values below 1 (negative further back).
using TDayNumber = std::int32_t;

inline constexpr TDayNumber kLastShortDayNumber = 65535;  // 4 June 2079

// Two-digit years 00-79 are 2000-2079, 80-99 are 1980-1999.
inline constexpr int kTwoDigitYearPivot = 1980;

// Day-count calendars of the simulation.
enum class TCalendar : int {
    Days360 = 0,  // "360": every month 30 days, 1440 days per four years
    Days365 = 1,  // "365": 1460 days per four years, 29 February counts as 1 March
    Actual = 2,   // "366" / "365(6)": actual days, 1461 per four years
};

// Day, month (1-12) and year of a packed date; an invalid date gives its raw fields + 1.
constexpr int DayOf(TPackedDate date) { return static_cast<int>(date & 0xFFu) + 1; }
constexpr int MonthOf(TPackedDate date) { return static_cast<int>((date >> 8) & 0xFFu) + 1; }
constexpr int YearOf(TPackedDate date) { return static_cast<int>(date >> 16); }

// Packs day, month and year as given (day and month 1-based; not validated). Year outside
// 0..65535 and day or month outside 1..256 are cut into their fields.
TPackedDate MakeDate(int day, int month, int year);

// Reads day, month, year (in that order); "", "0" and 00.00.0000 give 0; a missing day or
// month gives a value IsValidDate rejects. A year of one or two digits is a two-digit year
// (pivot 1980); three or four digits are the year as written.
TPackedDate ParseDate(std::string_view text);

// Runs of D, M and Y in the mask become the day, month and year; "" for date 0.
std::string FormatDate(TPackedDate date, std::string_view mask);

// Month 1..12 and day 1..DaysInMonth. Every year divisible by 4 is a leap year.
bool IsValidDate(TPackedDate date);
bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int month, int year);

// Month arithmetic; a day above 28 is cut to the last day of the new month when needed.
// The year saturates at 0 and 65535.
TPackedDate AddMonths(TPackedDate date, int months);
// Actual calendar days; the result saturates at 1 January of year 0 and 31 December 65535.
TPackedDate AddDays(TPackedDate date, int days);
TPackedDate FirstOfMonth(TPackedDate date);
TPackedDate FirstOfYear(TPackedDate date);

// The day number under the current calendar mode, or under the given one.
TDayNumber DayNumber(TPackedDate date);
TDayNumber DayNumber(TPackedDate date, TCalendar mode);
TDayNumber DayNumber360(TPackedDate date);
TDayNumber DayNumberActual(TPackedDate date);
// The 365-day calendar's day number (1460 days per four years), whatever the mode.
TDayNumber DayNumber365(TPackedDate date);
// The date of an actual day number (inverse of DayNumberActual), saturating like AddDays.
TPackedDate DateFromDayNumberActual(TDayNumber number);

// The current calendar mode of the calling thread; starts at Days360. A mode outside 0..2 is
// ignored. The simulation passes its own mode explicitly and never changes this one.
void SetCalendar(TCalendar mode);
void SetCalendar(int mode);
TCalendar Calendar();
// Days per four years of a mode: 1440, 1460 or 1461.
int DaysPerFourYears(TCalendar mode);
// Interest-day basis of a year under the current mode: 360, 365, or 366/365 by the year of
// the accrued date in the actual mode.
int InterestDayBasis(TPackedDate date);
int InterestDayBasis(TPackedDate date, TCalendar mode);

// The system's local date.
TPackedDate Today();

}  // namespace korvant::engine
