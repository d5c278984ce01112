#include "engine/text.h"

#include <algorithm>
#include <cstring>

namespace korvant::engine {

namespace {

constexpr unsigned char upperOf(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A: return 0x8A;  // š
        case 0x9C: return 0x8C;  // œ
        case 0x9E: return 0x8E;  // ž
        case 0xFF: return 0x9F;  // ÿ
        default: return c;
    }
}

// Names are compared on every input and result; a table keeps that cheap.
struct TUpperTable {
    unsigned char upper[256];
    constexpr TUpperTable() : upper() {
        for (int c = 0; c < 256; ++c) upper[c] = upperOf(static_cast<unsigned char>(c));
    }
};

constexpr TUpperTable kUpper;

}  // namespace

unsigned char UpperCp1252(unsigned char c) { return kUpper.upper[c]; }

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && kUpper.upper[static_cast<unsigned char>(a[i])] !=
                                kUpper.upper[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

void TOutBuffer::WriteCut(std::string_view text) const {
    if (!data) return;
    const std::size_t n = std::min<std::size_t>(text.size(), capacity);
    if (n > 0) std::memcpy(data, text.data(), n);
    data[n] = '\0';
}

bool TOutBuffer::WriteWhole(std::string_view text) const {
    if (!data || std::size_t{capacity} < text.size() + 2) return false;
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    return true;
}

void TOutBuffer::Clear() const {
    if (data) data[0] = '\0';
}

}  // namespace korvant::engine
