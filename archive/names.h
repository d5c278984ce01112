// Entry names: what the archive stores and what the file system gets.
#pragma once

#include <string>
#include <string_view>

namespace korvant::archive {

// The Unicode code point of one byte of the OEM code page 850.
char32_t Cp850ToUnicode(unsigned char byte);
std::string Cp850ToUtf8(std::string_view cp850);

bool IsAscii(std::string_view text);

}  // namespace korvant::archive
