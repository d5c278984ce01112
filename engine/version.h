// The engine's version number, taken from the library's own compiled-in version record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvant::engine {

// The product version as shown: trimmed; rebuilt from the file version when empty, "1.0.0.0"
// or containing "xx"; trailing zeros of a long second field dropped.
std::string NormaliseProductVersion(std::string_view productVersion, std::string_view fileVersion);

// a * 100 + b * 10 + c of the first ten characters: a the number before the first ".", b and c
// the first two characters of the second field (missing or non-digit characters count 0).
std::uint16_t VersionNumber(std::string_view normalised);

// The number of this library's own version record.
std::uint16_t EngineVersion();

}  // namespace korvant::engine
