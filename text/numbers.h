// The number texts of the whole program: decimal comma, "." as thousands separator in shown
// texts only, "-" as sign. Every text here is Windows-1252 bytes; no locale is involved.
//
// Raw value texts (calculation files, the calculation model) look like "1234567", "-1234",
// "3,4567"; shown texts like "1.234.567", "3,457". Masks and edits build on these in
// controls/filters.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvant::text {

// Fixed decimals, no grouping, "," as decimal separator, "-" for negatives; rounds half away
// from zero on the value's 15-digit decimal form (2.675 with 2 decimals gives "2,68").
// A result that rounds to zero carries no sign. Negative decimals count as 0; a value that
// is not finite (infinity, NaN) gives the empty text.
std::string FloatToCommaStr(double value, int decimals);

// FloatToCommaStr, then "." before every group of three digits left of the comma
// (1234567.5 with 1 decimal gives "1.234.567,5"; -1234 with 0 gives "-1.234").
std::string FloatToThousandsStr(double value, int decimals);

// `most` decimals, then trailing zeros dropped while more than `least` decimals remain;
// a trailing comma is dropped too (1.5 with 0..6 gives "1,5"; 2 gives "2").
std::string FloatToTrimmedStr(double value, int least, int most);

// The first "," becomes the decimal point, then the text is read as a decimal number
// (sign, digits, fraction, exponent; leading blanks skipped). An empty text is 0; a text that
// is not a number gives the value of its leading valid part ("12abc" is 12, "abc" is 0).
// No locale is involved. A number beyond the range of double gives an infinity.
double CommaStrToFloat(std::string_view text);

// The same after dropping leading blanks, but only when the whole text is a number:
// the value, or nothing. An empty (or all-blank) text gives 0.
std::optional<double> TryCommaStrToFloat(std::string_view text);

// value * 10^decimals rounded half away from zero, divided again.
double RoundTo(double value, int decimals);

// The general form of a value (printf's %.15g): up to 15 significant digits, no trailing
// zeros, an exponent only for very large or small values, "," as decimal separator (2.5 gives
// "2,5", 1e20 "1e+20").
// A value that is not finite gives the empty text.
std::string FloatToGeneralStr(double value);

// Groups a typed number text without rounding: leading zeros dropped (one kept before a
// comma or when the number is zero), then "." inserted as in FloatToThousandsStr
// ("0012" -> "12", "-1234567,891" -> "-1.234.567,891"). A text that is not of the form
// [-]digits[,digits] is returned unchanged.
std::string GroupThousands(std::string_view text);

// Whole-number reading shared by the filters (AsInteger): optional leading blanks, sign and
// digits, and nothing else; anything else, or a value outside 32 bits, gives the default.
int StrToIntDef(std::string_view text, int defaultValue);

}  // namespace korvant::text
