// The text the merge's character handlers collect, and small text helpers of the merge.
//
// Inside fields and command parameters the merge needs to tell a character of the template
// from one that came from a field value: a value's "=", "(" or ")" must not end or split a
// parameter list. Every byte of the template and of the values is kept as it is; the mark lives
// outside the byte range, in a 16-bit character: a byte b is the character b, and a value's
// command character is b + kValueMark.
#pragma once

#include <string>
#include <string_view>

#include "text/cp1252_case.h"

namespace korvant::report {

using TMergeChar = char16_t;
using TMergeText = std::u16string;
using TMergeTextView = std::u16string_view;

// Added to a byte that must stay text: a field value's command character, or a character that
// stands in for a Unicode character ("\uN" fallback).
inline constexpr TMergeChar kValueMark = 0x100;
// Added to a byte of a double-byte character: text, written as "\'hh".
inline constexpr TMergeChar kDoubleByteMark = 0x200;

constexpr TMergeChar MergeChar(char byte) { return static_cast<unsigned char>(byte); }
constexpr char ByteOf(TMergeChar c) { return static_cast<char>(c & 0xFF); }
constexpr bool IsMarked(TMergeChar c) { return c > 0xFF; }

// Template bytes as merge text (no marks).
inline TMergeText ToMergeText(std::string_view bytes) {
    TMergeText out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = MergeChar(bytes[i]);
    return out;
}

// A value's character: "=", "(" and ")" marked, the rest as it is.
constexpr TMergeChar MarkCommandChar(TMergeChar c) {
    return c == u'=' || c == u'(' || c == u')' ? static_cast<TMergeChar>(c + kValueMark) : c;
}

// A value as merge text: its "=", "(" and ")" are marked.
inline TMergeText EscapeCommandChars(std::string_view value) {
    TMergeText out(value.size(), u'\0');
    for (size_t i = 0; i < value.size(); ++i) out[i] = MarkCommandChar(MergeChar(value[i]));
    return out;
}

// The bytes of merge text, marks dropped.
inline std::string UnescapeCommandChars(TMergeTextView text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = ByteOf(text[i]);
    return out;
}

// Without the control characters and spaces at both ends (a marked character is no blank).
template <class C>
std::basic_string<C> TrimBlanks(std::basic_string_view<C> s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned>(s[e - 1]) <= ' ') --e;
    return std::basic_string<C>(s.substr(b, e - b));
}
inline std::string TrimBlanks(std::string_view s) { return TrimBlanks<char>(s); }
inline TMergeText TrimBlanks(TMergeTextView s) { return TrimBlanks<char16_t>(s); }

// Equal ignoring the case of Windows-1252 letters, as the merge compares names.
inline bool SameName(std::string_view a, std::string_view b) { return text::SameTextCp1252(a, b); }

}  // namespace korvant::report
