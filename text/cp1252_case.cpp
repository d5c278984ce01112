/*
 * Folds Windows-1252 letters one byte at a time. Two rule functions fill a pair of 256-entry
 * tables at compile time, and the public functions only look bytes up there. Comparison folds both
 * sides to capitals, so it needs no copies of the texts.
 */
#include "text/cp1252_case.h"

namespace korvant::text {

namespace {

constexpr unsigned char upperOf(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    // Capital and small letters lie 0x20 apart here. 0xF7 (÷) and 0xD7 (×) have the same distance
    // but are not letters, so both directions leave them out.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A: return 0x8A;  // š
        case 0x9C: return 0x8C;  // œ
        case 0x9E: return 0x8E;  // ž
        case 0xFF: return 0x9F;  // ÿ
        default: return c;
    }
}

constexpr unsigned char lowerOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

// Names are compared on every engine input and result; tables keep that cheap.
struct TCaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
    // Before C++20 a constexpr constructor must initialize its members, hence the empty
    // initializers ahead of the loop.
    constexpr TCaseTables() : upper(), lower() {
        for (int c = 0; c < 256; ++c) {
            upper[c] = upperOf(static_cast<unsigned char>(c));
            lower[c] = lowerOf(static_cast<unsigned char>(c));
        }
    }
};

constexpr TCaseTables kCase;

}  // namespace

unsigned char UpperCp1252(unsigned char c) { return kCase.upper[c]; }

unsigned char LowerCp1252(unsigned char c) { return kCase.lower[c]; }

std::string UpperCaseCp1252(std::string_view text) {
    std::string out(text);
    // Where char is signed, bytes from 0x80 up are negative; without the inner cast they would
    // index before the table.
    for (char& c : out) c = static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
    return out;
}

std::string LowerCaseCp1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
    return out;
}

bool SameTextCp1252(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && kCase.upper[static_cast<unsigned char>(a[i])] !=
                                kCase.upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

}  // namespace korvant::text
