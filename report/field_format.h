// Formatting helpers of the word-processor fields: date-time formats, number pictures, the
// case switches, comparison keys and brace balancing. Texts are Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/rtf_parser.h"

namespace korvant::report {

// Formats with the date-time letters d dd ddd dddd, m mm mmm mmmm (minutes right after an
// hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm and ampm; quoted text is copied; Norwegian
// month and day names.
std::string FormatDateTimeText(TDateTime value, std::string_view format);

// Reads "dd.mm.yyyy", "dd.mm.yy", "yyyy-mm-dd", each with an optional " hh:nn[:ss]", or a time
// alone "hh:nn[:ss]" (on day 0).
std::optional<TDateTime> ParseDateTimeText(std::string_view text);

// Formats a number with a picture: 0 digit, # optional digit, the decimal character marks the
// decimal point, any of "," "." " " before it (other than the decimal character) groups the
// thousands with that character, ";" separates the positive, negative and zero sections, and
// every other character is copied.
std::string FormatNumberPicture(double value, std::string_view picture, char decimalChar);

// A number text read first with a decimal point, then with a decimal comma and "." or " "
// between the thousands. An empty text is 0.
std::optional<double> ParseFieldNumber(std::string_view text);

enum class TCaseSwitch { Upper, Lower, Caps, FirstCap };
// Applies a case switch to the text of RTF, leaving control words and braces alone.
std::string ApplyCaseSwitch(std::string_view rtf, TCaseSwitch kind);

// Adds the "{" missing in front and the "}" missing at the end (escaped braces not counted).
std::string BalanceBraces(std::string_view rtf);

// The comparison key of an IF or COMPARE operand: one space for an empty operand; a number
// right-aligned in 40 characters with 15 decimals, its first "-" a space and its first
// character "a" for a negative number and "b" otherwise; any other text unchanged.
std::string ComparisonKey(std::string_view operand);

// Plain text as RTF: backslash and braces escaped.
std::string RtfEscapeText(std::string_view text);

}  // namespace korvant::report
