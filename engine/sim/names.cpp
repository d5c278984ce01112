#include "engine/sim/names.h"

namespace korvant::engine {

namespace {
constexpr unsigned char kAring = 0xC5;   // Å
constexpr unsigned char kAelig = 0xC6;   // Æ
constexpr unsigned char kOslash = 0xD8;  // Ø
}  // namespace

unsigned char FoldNameChar(unsigned char c) {
    switch (c) {
        case 0xE5:
        case 0xC5:
        case 0x86:
        case 0x8F: return kAring;
        case 0xE6:
        case 0xC6:
        case 0x91:
        case 0x92: return kAelig;
        case 0xF8:
        case 0xD8:
        case 0x9B:
        case 0x9D: return kOslash;
        default: break;
    }
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

bool IsNameWordChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return true;
    const unsigned char f = FoldNameChar(c);
    return f == kAring || f == kAelig || f == kOslash;
}

bool NameAt(std::string_view text, std::size_t pos, std::string_view name, std::size_t& end) {
    if (name.empty() || pos > text.size() || text.size() - pos < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (FoldNameChar(static_cast<unsigned char>(text[pos + i])) !=
            FoldNameChar(static_cast<unsigned char>(name[i])))
            return false;
    }
    const std::size_t after = pos + name.size();
    if (after < text.size() && IsNameWordChar(static_cast<unsigned char>(text[after])))
        return false;
    end = after;
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    std::size_t end = 0;
    return a.size() == b.size() && NameAt(a, 0, b, end);
}

bool NameAssignmentAt(std::string_view text, std::size_t pos, std::string_view name,
                      std::size_t& valueStart) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t p = 0;
    if (!NameAt(text, pos, name, p)) return false;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '=') return false;
    ++p;
    while (p < text.size() && text[p] == ' ') ++p;
    valueStart = p;
    return true;
}

}  // namespace korvant::engine
