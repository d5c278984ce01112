/*
 * Offers byte-wise helpers for character sets, separated fields and yes/no settings, all without
 * state apart from one shared digit set.
 */
#include "text/strings.h"

#include "text/cp1252_case.h"

namespace korvant::text {

TCharSet MakeCharSet(std::string_view chars) {
    TCharSet set;
    for (char c : chars) set.set(static_cast<unsigned char>(c));
    return set;
}

const TCharSet& DigitSet() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const TCharSet digits = MakeCharSet("0123456789");
    return digits;
}

bool StrToBoolDef(std::string_view text, bool defaultValue) {
    if (text.empty()) return defaultValue;
    // Just the first byte decides, so "Nei" is false through its N, while a leading blank gives
    // the default.
    switch (UpperCp1252(static_cast<unsigned char>(text[0]))) {
        case '1':
        case 'J':
        case 'S':
        case 'T':
        case 'X':
        case 'Y': return true;
        case '0':
        case 'F':
        case 'N':
        case 'U': return false;
        default: return defaultValue;
    }
}

std::string FieldOf(std::string_view text, int n, char separator) {
    if (n < 1) return {};
    size_t start = 0;
    for (int field = 1;; ++field) {
        size_t end = text.find(separator, start);
        // Tested before the missing separator below, because the last field has none after it: in
        // "a;b" field 2 is "b", field 3 empty.
        if (field == n)
            return std::string(
                text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

std::string KeepChars(std::string_view text, const TCharSet& set) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (set.test(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

}  // namespace korvant::text
