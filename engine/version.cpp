/*
 * Turns the compiled-in product and file version texts into one 16-bit number.
 * NormaliseProductVersion settles the text first, falling back on fields of the file version, and
 * VersionNumber then packs its first two dot-separated fields into decimal digits. EngineVersion
 * chains the two once and keeps the result.
 */
#include "engine/version.h"

#include <vector>

#include "engine/inputs.h"
#include "leasing_version.h"

namespace korvant::engine {
namespace {

// Gives at least one field, since an empty text yields one empty field. The views point into the
// given text, which must outlive them.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        out.push_back(text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::string_view field(const std::vector<std::string_view>& f, std::size_t i) {
    return i < f.size() ? f[i] : std::string_view();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool containsXx(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if ((s[i] == 'x' || s[i] == 'X') && (s[i + 1] == 'x' || s[i + 1] == 'X')) return true;
    }
    return false;
}

int digitAt(std::string_view s, std::size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : 0;
}

}  // namespace

std::string NormaliseProductVersion(std::string_view productVersion, std::string_view fileVersion) {
    const auto file = fields(trim(fileVersion));
    std::string text(trim(productVersion));
    if (text.empty() || text == "1.0.0.0") {
        text = std::string(field(file, 0)) + "." + std::string(field(file, 1)) +
               std::string(field(file, 2));
    }
    // The fields are split again on each pass because pop_back changes the text under the views.
    // "7.1200" becomes "7.12", while "7.100" stops at "7.10".
    while (field(fields(text), 1).size() >= 3 && !text.empty() && text.back() == '0')
        text.pop_back();
    if (containsXx(text)) {
        text = std::string(field(file, 0)) + "." + std::string(field(file, 1));
        if (field(file, 1).size() < 2) text += field(file, 2);
    }
    return text;
}

std::uint16_t VersionNumber(std::string_view normalised) {
    const auto f = fields(normalised.substr(0, 10));
    const std::int64_t a = ReadInt(field(f, 0));
    const std::string_view second = field(f, 1);
    // "7.12" gives 712 and "7.5" gives 750, as the missing digit counts 0.
    const std::int64_t number = a * 100 + digitAt(second, 0) * 10 + digitAt(second, 1);
    return static_cast<std::uint16_t>(number);
}

std::uint16_t EngineVersion() {
    static const std::uint16_t number =
        VersionNumber(NormaliseProductVersion(version::ProductVersion, version::FileVersion));
    return number;
}

}  // namespace korvant::engine
