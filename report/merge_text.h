// Small text helpers shared by the merge's files (Windows-1252 bytes).
#pragma once

#include <string>
#include <string_view>

#include "controls/text_helpers.h"

namespace korvant::report {

// Without the control characters and spaces at both ends.
inline std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Equal ignoring the case of Windows-1252 letters, as the merge compares names.
inline bool SameName(std::string_view a, std::string_view b) {
    return controls::SameTextCp1252(a, b);
}

}  // namespace korvant::report
