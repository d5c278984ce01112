// Names in parameter texts: case-blind, with the Norwegian letters (and their old DOS code-page
// bytes) folded, ending at a word boundary.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvant::engine {

// Upper case with the Norwegian letters folded: å Å 0x86 0x8F become Å, æ Æ 0x91 0x92 become
// Æ, ø Ø 0x9B 0x9D become Ø (Windows-1252 bytes).
unsigned char FoldNameChar(unsigned char c);

// Digits, A-Z, a-z, "_" and the Norwegian letters in any of their forms.
bool IsNameWordChar(unsigned char c);

// Whether `name` stands at `pos` of `text`, folded and followed by a word boundary. On a match
// `end` is the position after the name.
bool NameAt(std::string_view text, std::size_t pos, std::string_view name, std::size_t& end);

// Whole-word comparison of two names, folded.
bool SameName(std::string_view a, std::string_view b);

// "name = value" at `pos` (after leading spaces): the name matches, then spaces, "=" and
// spaces follow. On a match `valueStart` is where the value begins.
bool NameAssignmentAt(std::string_view text, std::size_t pos, std::string_view name,
                      std::size_t& valueStart);

}  // namespace korvant::engine
