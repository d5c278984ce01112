// The numbered simulation parameters: their names, the parameter list and how a text is cut
// before it is stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::engine {

using ParamNo = int;

inline constexpr ParamNo kFirstParam = 1;
inline constexpr ParamNo kLastParam = 56;
inline constexpr std::size_t kMaxParamText = 255;

// Parameter numbers with a meaning of their own in the run.
namespace param {
inline constexpr ParamNo LoanAmount = 1;
inline constexpr ParamNo Rate = 2;
inline constexpr ParamNo Rate2 = 3;
inline constexpr ParamNo Rate3 = 4;
inline constexpr ParamNo Limit2 = 5;
inline constexpr ParamNo Limit3 = 6;
inline constexpr ParamNo TermFee = 7;
inline constexpr ParamNo LoanType = 8;
inline constexpr ParamNo PayoutDate = 9;
inline constexpr ParamNo FirstDue = 10;
inline constexpr ParamNo ChangeDate = 11;
inline constexpr ParamNo TermLength = 12;
inline constexpr ParamNo CapPeriod = 13;
inline constexpr ParamNo MonthSet = 14;
inline constexpr ParamNo Duration = 15;
inline constexpr ParamNo EndDate = 16;
inline constexpr ParamNo Calendar = 17;
inline constexpr ParamNo InterestMethod = 18;
inline constexpr ParamNo SecondRate = 19;
inline constexpr ParamNo SecondCeiling = 20;
inline constexpr ParamNo YearEndAddition = 21;
inline constexpr ParamNo TermAmount = 22;
inline constexpr ParamNo EstablishmentFee = 24;
inline constexpr ParamNo DepotFee = 25;
inline constexpr ParamNo InstalmentFree = 26;
inline constexpr ParamNo Inert33 = 33;
inline constexpr ParamNo Extraordinary = 44;
inline constexpr ParamNo ChangeCost = 45;
inline constexpr ParamNo FallingStep = 46;
inline constexpr ParamNo TermProgram = 47;
inline constexpr ParamNo FirstTermProgram = 48;
inline constexpr ParamNo TermZeroProgram = 49;
inline constexpr ParamNo EstablishmentProgram = 50;
inline constexpr ParamNo CapProgram = 51;
inline constexpr ParamNo InterestFromDayBefore = 52;
inline constexpr ParamNo InterestFromDayBefore2 = 53;
inline constexpr ParamNo FlagOdms = 54;
inline constexpr ParamNo FlagRntGf = 55;
inline constexpr ParamNo ResetChangeDate = 56;
}  // namespace param

// One entry of a simulation's parameter list.
struct SimParameter {
    ParamNo Number = 0;
    std::string Text;  // at most kMaxParamText characters
};

// The names of a parameter number (Windows-1252 texts); empty for numbers without a name.
std::span<const std::string_view> ParameterNames(ParamNo number);

// The parameter whose name stands at `pos` of `text` as "name = value"; 0 when none does.
// `valueStart` receives where the value begins.
ParamNo MatchParameter(std::string_view text, std::size_t pos, std::size_t& valueStart);

// The number of a bare parameter name (whole text, folded); 0 when unknown.
ParamNo ParameterByName(std::string_view name);

// A text as SetParameter stores it: cut at the first NUL, line feed or ";" and at 255
// characters.
std::string CutParameterText(std::string_view text);

// Whether the whole text of a parameter is its value (1, 8, 9, 11, 15, 16, 22, 24, 33); the
// others end at the first space or control character.
bool TakesWholeText(ParamNo number);

// The value part of a stored text: leading spaces skipped, then the whole rest or up to the
// first space or control character.
std::string_view ParameterValue(ParamNo number, std::string_view text);

// Month numbers 1-12 of a list separated by any non-digits (first 20 characters only) as a
// 12-bit set: bit 0 is January.
std::uint16_t ParseMonthSet(std::string_view text);

// "360" = 0, "365" = 1, "366" or "365(6)" = 2; -1 for any other text.
int ParseCalendarText(std::string_view text);

}  // namespace korvant::engine
