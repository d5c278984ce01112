#include "engine/sim/loantypes.h"

#include <fstream>
#include <system_error>

#include "engine/sim/names.h"

namespace korvant::engine {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldNameChar(static_cast<unsigned char>(a[i])) !=
            FoldNameChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

TLoanTypes& Table() {
    static TLoanTypes table;
    return table;
}

// Read when the library is loaded; a missing file is no error.
struct TLoanTypeLoader {
    TLoanTypeLoader() {
        try {
            const auto folder = ProgramFolder();
            if (!folder.empty())
                Table() = TLoanTypes::Load(folder / std::string(kLoanTypeFileName));
        } catch (...) {
            Table() = TLoanTypes();
        }
    }
};
const TLoanTypeLoader gLoader;

}  // namespace

TLoanTypes TLoanTypes::Parse(std::string_view fileText) {
    TLoanTypes types;
    fileText = fileText.substr(0, std::min(fileText.size(), kFileLimit));
    TLoanTypeSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < fileText.size()) {
        std::size_t lineEnd = fileText.find('\n', pos);
        if (lineEnd == std::string_view::npos) lineEnd = fileText.size();
        std::string_view line = fileText.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        std::size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first < line.size() && line[first] == '[') {
            std::size_t nameEnd = first + 1;
            while (nameEnd < line.size() && line[nameEnd] != ' ' && line[nameEnd] != ']' &&
                   line[nameEnd] != '\r')
                ++nameEnd;
            std::string_view name = line.substr(first + 1, nameEnd - first - 1);
            TLoanTypeSection section;
            if (!name.empty() && name.front() == '*') {
                section.Hidden = true;
                name.remove_prefix(1);
            }
            section.Name = std::string(name.substr(0, std::min(name.size(), kNameLimit)));
            // Anything after the closing bracket on the header line belongs to the body.
            const std::size_t close = line.find(']', nameEnd);
            if (close != std::string_view::npos) section.Body = std::string(line.substr(close + 1));
            types.sections_.push_back(std::move(section));
            current = &types.sections_.back();
            continue;
        }
        // Before the first section everything (comments with ";" included) is skipped.
        if (!current) continue;
        if (!current->Body.empty()) current->Body += '\n';
        current->Body += line;
    }
    return types;
}

TLoanTypes TLoanTypes::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(kFileLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return Parse(text);
}

const TLoanTypeSection* TLoanTypes::Find(std::string_view name) const {
    name = Trim(name);
    for (const auto& s : sections_)
        if (SameFolded(s.Name, name)) return &s;
    if (name.empty() || name.size() > 6) return nullptr;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return nullptr;
        n = n * 10 + (c - '0');
    }
    if (n < 1) return nullptr;
    for (const auto& s : sections_) {
        if (s.Hidden) continue;
        if (--n == 0) return &s;
    }
    return nullptr;
}

const TLoanTypes& LoanTypes() { return Table(); }

void SetLoanTypes(TLoanTypes types) { Table() = std::move(types); }

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace korvant::engine
