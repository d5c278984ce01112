// The RC4 stream cipher of the encrypted documents (".TVNK"): the whole key, no IV.
#pragma once

#include <string>
#include <string_view>

namespace korvant::archive {

// Encrypts or decrypts (the same operation).
std::string Rc4(std::string_view key, std::string_view data);

}  // namespace korvant::archive
