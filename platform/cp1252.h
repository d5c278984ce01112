// Windows-1252 text, the code page of every file and interface of the program, to and from
// Unicode. Files and the engine boundary keep Windows-1252 bytes; only the edges convert.
#pragma once

#include <string>
#include <string_view>

namespace korvant::platform {

// The Unicode code point of one Windows-1252 byte. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// Windows itself does, so every byte survives a round trip.
char32_t cp1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int unicodeToCp1252(char32_t codePoint);

std::string cp1252ToUtf8(std::string_view cp1252);

// Characters that Windows-1252 cannot hold become `replacement`; malformed UTF-8 sequences
// are taken byte for byte as Windows-1252, so a text that was never UTF-8 is not lost.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?');

}  // namespace korvant::platform
