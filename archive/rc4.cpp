#include "archive/rc4.h"

#include <array>
#include <cstdint>
#include <utility>

namespace korvant::archive {

std::string Rc4(std::string_view key, std::string_view data) {
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    if (!key.empty()) {
        std::uint8_t j = 0;
        for (size_t i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + s[i] +
                                          static_cast<std::uint8_t>(key[i % key.size()]));
            std::swap(s[i], s[j]);
        }
    }
    std::string out(data);
    std::uint8_t i = 0, j = 0;
    for (char& c : out) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^
                              s[static_cast<std::uint8_t>(s[i] + s[j])]);
    }
    return out;
}

}  // namespace korvant::archive
