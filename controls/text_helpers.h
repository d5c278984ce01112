// The number and text convention of the whole program: decimal comma, "." as thousands
// separator in shown texts only, "-" as sign. Every text here is Windows-1252 bytes.
//
// Raw value texts (calculation files, the calculation model) look like "1234567", "-1234",
// "3,4567"; shown texts like "1.234.567", "3,457", "5,00 %". Convert between them with
// FormatByMask (display) or a filter (controls/filters.h) bound to an edit.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace korvant::controls {

// A set of Windows-1252 bytes (the character sets of masks and of KeepChars).
using TCharSet = std::bitset<256>;

// The set of the bytes of `chars`.
TCharSet MakeCharSet(std::string_view chars);
// The set of the digits 0-9.
const TCharSet& DigitSet();

// Windows-1252 case folding (æ/Æ, ø/Ø, å/Å, š/Š ... included); other bytes unchanged.
unsigned char UpperCp1252(unsigned char c);
unsigned char LowerCp1252(unsigned char c);
std::string UpperCaseCp1252(std::string_view text);
// Case-insensitive comparison under Windows-1252 folding.
bool SameTextCp1252(std::string_view a, std::string_view b);

// Formats a raw value for display outside a control. A format text that contains "\" is a
// packed choice list ("Ugift\Gift\Samboer", "Ja[J]\Nei[N]"): the value is taken as a code and
// shown as its item text, or returned unchanged when no item matches. Any other format text
// is a filter mask: FormatByMask("1234567", "T0") == "1.234.567",
// FormatByMask("3,4567", "N3") == "3,457", FormatByMask("0,05", "N2;100;%") == "5,00 %".
// Uses one filter per thread, so it is safe from any thread and cheap for a repeated mask.
std::string FormatByMask(std::string_view value, std::string_view format);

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

// True when the first character, upper-cased, is one of 1 J S T X Y; false for 0 F N U;
// otherwise (and for the empty text) the default. INI files write booleans "Ja"/"Nei".
bool StrToBoolDef(std::string_view text, bool defaultValue);

// Groups a typed number text without rounding: leading zeros dropped (one kept before a
// comma or when the number is zero), then "." inserted as in FloatToThousandsStr
// ("0012" -> "12", "-1234567,891" -> "-1.234.567,891"). A text that is not of the form
// [-]digits[,digits] is returned unchanged.
std::string GroupThousands(std::string_view text);

// Field n (counted from 1) of the text split at `separator`; empty fields count; empty when
// there are fewer fields (FieldOf("a;;c", 3, ';') == "c").
std::string FieldOf(std::string_view text, int n, char separator);

// The text with only the characters of the set.
std::string KeepChars(std::string_view text, const TCharSet& set);

// Whole-number reading shared by the filters (AsInteger): optional leading blanks, sign and
// digits, and nothing else; anything else, or a value outside 32 bits, gives the default.
int StrToIntDef(std::string_view text, int defaultValue);

}  // namespace korvant::controls
