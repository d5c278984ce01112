// Windows-1252 letter case: the folding of every name, key and comparison of the program
// (INI keys, engine input names, merge fields). Other bytes are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace korvant::text {

// a..z, à..þ (not ÷), š œ ž ÿ and their capitals.
unsigned char UpperCp1252(unsigned char c);
unsigned char LowerCp1252(unsigned char c);
std::string UpperCaseCp1252(std::string_view text);
std::string LowerCaseCp1252(std::string_view text);
// Case-insensitive comparison under Windows-1252 folding.
bool SameTextCp1252(std::string_view a, std::string_view b);

}  // namespace korvant::text
