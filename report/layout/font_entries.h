// The one list of fonts that every paragraph of the program refers to by a 16-bit index: an
// entry is the character set (three digits) and the face name, so a paragraph stores two bytes
// per font change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvant::layout {

struct TFontEntry {
    int CharSet = 0;
    std::string Face;
};

class TFontEntries {
public:
    static constexpr int MaxEntries = 32767;
    // The index of the entry, appended when new. When the list is full, entry 0 stands in.
    static std::uint16_t Index(int charSet, std::string_view face);
    // The entry of an index (entry 0 for an unknown index; Arial when the list is empty).
    static TFontEntry Entry(std::uint16_t index);
    static int Count();
};

}  // namespace korvant::layout
