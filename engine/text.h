// Text helpers of the engine boundary: case-blind names and copying into caller buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/cp1252_case.h"

namespace korvant::engine {

// Windows-1252 letter case, shared with the program (compiled into the engine).
using text::UpperCp1252;

// Whole-text comparison without regard to case.
inline bool SameText(std::string_view a, std::string_view b) { return text::SameTextCp1252(a, b); }

// A caller-owned result buffer: room for `capacity` characters plus the terminating NUL.
// A null buffer receives nothing.
struct TOutBuffer {
    char* data = nullptr;
    std::uint16_t capacity = 0;

    bool Present() const { return data != nullptr; }

    // The text cut to the capacity, NUL-terminated.
    void WriteCut(std::string_view text) const;
    // The whole text, only when the capacity is at least its length + 2; else untouched.
    // Returns whether it was written.
    bool WriteWhole(std::string_view text) const;
    // An empty text.
    void Clear() const;
};

// Makes a C text a view; NULL reads as the empty text.
inline std::string_view CText(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

}  // namespace korvant::engine
