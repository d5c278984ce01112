#include "engine/sim/loantypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

#include "engine/diagnostics.h"
#include "engine/sim/names.h"
#include "engine/text.h"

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

// The table and the file it came from, read on first use (a function-local static, so the
// first thread reads it and the others wait for it).
struct TTableHolder {
    std::mutex Mutex;
    std::shared_ptr<const TLoanTypes> Types;
    std::filesystem::path File;

    TTableHolder() {
        std::filesystem::path folder;
        try {
            folder = ProgramFolder();
            if (!folder.empty()) File = TLoanTypes::FindFile(folder);
            if (!File.empty()) Types = std::make_shared<const TLoanTypes>(TLoanTypes::Load(File));
        } catch (...) {
            Types.reset();
        }
        if (!Types) Types = std::make_shared<const TLoanTypes>();
        if (!File.empty())
            DiagnosticLine("Lånetyper lest fra " + File.string());
        else
            DiagnosticLine("Ingen lånetypefil (" + std::string(kLoanTypeFileName) + ") i " +
                           folder.string());
    }
};

TTableHolder& Holder() {
    static TTableHolder holder;
    return holder;
}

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
    // Opened without waiting (a FIFO would block) and read only when it is a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(kFileLimit);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return Parse(text);
}

std::filesystem::path TLoanTypes::FindFile(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path best;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!SameText(name, kLoanTypeFileName)) continue;
        std::error_code statusError;
        if (!it->is_regular_file(statusError)) continue;
        if (name == kLoanTypeFileName) return it->path();
        if (best.empty() || name < best.filename().string()) best = it->path();
    }
    return best;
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

std::shared_ptr<const TLoanTypes> CurrentLoanTypes() {
    TTableHolder& holder = Holder();
    const std::lock_guard lock(holder.Mutex);
    return holder.Types;
}

const TLoanTypes& LoanTypes() { return *CurrentLoanTypes(); }

void SetLoanTypes(TLoanTypes types) {
    auto table = std::make_shared<const TLoanTypes>(std::move(types));
    TTableHolder& holder = Holder();
    const std::lock_guard lock(holder.Mutex);
    holder.Types = std::move(table);
}

std::filesystem::path LoanTypeFile() {
    TTableHolder& holder = Holder();
    const std::lock_guard lock(holder.Mutex);
    return holder.File;
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace korvant::engine
