// Small text helpers of the whole program over Windows-1252 bytes: character sets, fields of
// a separated text, the boolean reading of settings.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace korvant::text {

// A set of Windows-1252 bytes (the character sets of masks and of KeepChars).
using TCharSet = std::bitset<256>;

// The set of the bytes of `chars`.
TCharSet MakeCharSet(std::string_view chars);
// The set of the digits 0-9.
const TCharSet& DigitSet();

// True when the first character, upper-cased, is one of 1 J S T X Y; false for 0 F N U;
// otherwise (and for the empty text) the default. INI files write booleans "Ja"/"Nei".
bool StrToBoolDef(std::string_view text, bool defaultValue);

// Field n (counted from 1) of the text split at `separator`; empty fields count; empty when
// there are fewer fields (FieldOf("a;;c", 3, ';') == "c").
std::string FieldOf(std::string_view text, int n, char separator);

// The text with only the characters of the set.
std::string KeepChars(std::string_view text, const TCharSet& set);

}  // namespace korvant::text
