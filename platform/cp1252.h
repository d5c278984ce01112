// Windows-1252 text, the code page of every file and interface of the program, to and from
// Unicode. Files and the engine boundary keep Windows-1252 bytes; only the edges convert.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace korvant::platform {

// 0x80..0x9F; the rest of the code page equals Latin-1. The five bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// Windows itself does, so every byte survives a round trip.
inline constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Unicode code point of one Windows-1252 byte.
constexpr char32_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

// The Windows-1252 byte of a code point, or -1 when the code page has none.
constexpr int unicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

// A UTF-8 string literal of the source as Windows-1252 bytes, converted while compiling (see
// operator""_cp1252). A text that is not UTF-8 or holds a character the code page lacks does
// not compile.
template <std::size_t N>
struct TCp1252Literal {
    char bytes[N]{};
    std::size_t size = 0;

    consteval TCp1252Literal(const char (&utf8)[N]) {
        const std::string_view s(utf8, N - 1);
        for (std::size_t i = 0; i < s.size();) {
            char32_t cp = 0;
            const std::size_t len = DecodeUtf8(s, i, cp);
            if (len == 0) throw "not UTF-8";
            const int b = unicodeToCp1252(cp);
            if (b < 0) throw "no Windows-1252 byte for this character";
            bytes[size++] = static_cast<char>(b);
            i += len;
        }
    }
};

std::string cp1252ToUtf8(std::string_view cp1252);

// Characters that Windows-1252 cannot hold become `replacement`; malformed UTF-8 sequences
// are taken byte for byte as Windows-1252, so a text that was never UTF-8 is not lost.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?');

}  // namespace korvant::platform

namespace korvant {

// Norwegian texts of the code that leave through a Windows-1252 channel (files, the engine
// boundary, RTF): "Beløp"_cp1252 is the NUL-terminated bytes "Bel\xF8p", fixed at compile time.
template <platform::TCp1252Literal L>
constexpr const char* operator""_cp1252() {
    return L.bytes;
}

}  // namespace korvant
