#include "platform/registry.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace korvant::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kHiveLimit = 16u << 20;

fs::path gFolder;

struct TValue {
    std::string Name;
    bool IsNumber = false;
    std::string Text;
    std::uint32_t Number = 0;
};

struct TKey {
    std::string Path;  // below the root, components joined by "\"; "" is the root
    std::vector<TValue> Values;
};

struct THive {
    std::vector<TKey> Keys;
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// `path` is `parent` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view parent) {
    if (parent.empty()) return true;
    if (path.size() < parent.size() || !Same(path.substr(0, parent.size()), parent)) return false;
    return path.size() == parent.size() || path[parent.size()] == '\\';
}

// Components split at "\", empty ones dropped.
std::string Normalize(std::string_view key) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= key.size()) {
        std::size_t end = key.find('\\', pos);
        if (end == std::string_view::npos) end = key.size();
        if (end > pos) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

TKey* FindKey(THive& hive, std::string_view path) {
    for (auto& k : hive.Keys)
        if (Same(k.Path, path)) return &k;
    return nullptr;
}

bool HasKey(const THive& hive, std::string_view path) {
    if (path.empty()) return true;
    return std::any_of(hive.Keys.begin(), hive.Keys.end(),
                       [&](const TKey& k) { return IsAtOrBelow(k.Path, path); });
}

// Makes the key and every key above it.
TKey& MakeKey(THive& hive, std::string_view path) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = path.find('\\', pos);
        const std::string_view prefix = path.substr(0, end);
        if (!FindKey(hive, prefix)) hive.Keys.push_back({std::string(prefix), {}});
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return *FindKey(hive, path);
}

TValue* FindValue(TKey& key, std::string_view name) {
    for (auto& v : key.Values)
        if (Same(v.Name, name)) return &v;
    return nullptr;
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text at `pos` (at the opening quote); false when it does not close.
bool Unquote(std::string_view line, std::size_t& pos, std::string& out) {
    out.clear();
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < line.size()) {
            const char e = line[pos++];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    return false;
}

std::string Serialize(const THive& hive, TRegRoot root) {
    std::string out = "REGEDIT4\r\n";
    for (const auto& k : hive.Keys) {
        out += "\r\n[";
        out += RegRootName(root);
        if (!k.Path.empty()) out += "\\" + k.Path;
        out += "]\r\n";
        for (const auto& v : k.Values) {
            out += v.Name.empty() ? std::string("@") : Quote(v.Name);
            out += '=';
            if (v.IsNumber) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.Number);
                out += buf;
            } else {
                out += Quote(v.Text);
            }
            out += "\r\n";
        }
    }
    return out;
}

THive Parse(std::string_view bytes, TRegRoot root) {
    THive hive;
    TKey* current = nullptr;
    const std::string rootName(RegRootName(root));
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            current = nullptr;
            if (line.back() != ']') continue;
            const std::string_view full = line.substr(1, line.size() - 2);
            if (!IsAtOrBelow(full, rootName)) continue;  // another root: not this hive's
            const std::string path = Normalize(full.substr(rootName.size()));
            current = FindKey(hive, path);
            if (!current) {
                hive.Keys.push_back({path, {}});
                current = &hive.Keys.back();
            }
            continue;
        }
        if (!current) continue;
        TValue v;
        std::size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (line[0] == '"') {
            if (!Unquote(line, at, v.Name)) continue;
        } else {
            continue;
        }
        if (at >= line.size() || line[at] != '=') continue;
        ++at;
        const std::string_view rest = line.substr(at);
        if (!rest.empty() && rest[0] == '"') {
            std::size_t q = at;
            if (!Unquote(line, q, v.Text)) continue;
        } else if (rest.substr(0, 6) == "dword:") {
            char* stop = nullptr;
            const std::string digits(rest.substr(6));
            const unsigned long n = std::strtoul(digits.c_str(), &stop, 16);
            if (digits.empty() || *stop != '\0' || n > 0xFFFFFFFFul) continue;
            v.IsNumber = true;
            v.Number = static_cast<std::uint32_t>(n);
        } else {
            continue;
        }
        if (TValue* old = FindValue(*current, v.Name))
            *old = std::move(v);
        else
            current->Values.push_back(std::move(v));
    }
    return hive;
}

THive Load(const fs::path& file, TRegRoot root) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    try {
        return Parse(ReadRegularFile(file, kHiveLimit), root);
    } catch (const EFileError& e) {
        throw ERegistryError(e.what());
    }
}

// Holds the hive's lock file exclusively while it lives.
class THiveLock {
public:
    explicit THiveLock(const fs::path& hive) {
        const fs::path lock = hive.string() + ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            throw ERegistryError("Kan ikke skrive «" + lock.string() + "»: " + ErrnoText(errno));
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~THiveLock() { ::close(fd_); }
    THiveLock(const THiveLock&) = delete;
    THiveLock& operator=(const THiveLock&) = delete;

private:
    int fd_ = -1;
};

template <class F>
void Change(const fs::path& file, TRegRoot root, F&& change) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    THiveLock lock(file);
    THive hive = Load(file, root);
    if (!change(hive)) return;
    try {
        SafeWriteFile(file, Serialize(hive, root));
    } catch (const EFileError& e) {
        throw ERegistryError(e.what());
    }
}

}  // namespace

std::string_view RegRootName(TRegRoot root) {
    switch (root) {
        case TRegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case TRegRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case TRegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case TRegRoot::Users: return "HKEY_USERS";
        case TRegRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
    }
    return "HKEY_CURRENT_USER";
}

fs::path RegistryFolder() {
    if (!gFolder.empty()) return gFolder;
    fs::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && h[0])
        base = fs::path(h) / ".config";
    else
        base = "/tmp";
    return base / "Tavlo" / "registry" / "";
}

void SetRegistryFolder(const fs::path& folder) { gFolder = folder; }

TRegistry::TRegistry(TRegRoot root, fs::path folder) : root_(root), folder_(std::move(folder)) {}

void TRegistry::SetRootKey(TRegRoot root) {
    root_ = root;
    CloseKey();
}

fs::path TRegistry::HiveFile() const {
    const fs::path folder = folder_.empty() ? RegistryFolder() : folder_;
    return folder / (std::string(RegRootName(root_)) + ".reg");
}

std::string TRegistry::Resolve(std::string_view key) const {
    if (!key.empty() && key[0] == '\\') return Normalize(key);
    if (current_.empty()) return Normalize(key);
    return Normalize(current_ + "\\" + std::string(key));
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    const std::string path = Resolve(key);
    if (!HasKey(Load(HiveFile(), root_), path)) {
        if (!canCreate) return false;
        Change(HiveFile(), root_, [&](THive& hive) {
            MakeKey(hive, path);
            return true;
        });
    }
    current_ = path;
    return true;
}

void TRegistry::CloseKey() { current_.clear(); }

bool TRegistry::KeyExists(std::string_view key) const {
    return HasKey(Load(HiveFile(), root_), Resolve(key));
}

bool TRegistry::DeleteKey(std::string_view key) {
    const std::string path = Resolve(key);
    if (path.empty()) return false;  // the root itself stays
    bool existed = false;
    Change(HiveFile(), root_, [&](THive& hive) {
        const auto n = hive.Keys.size();
        std::erase_if(hive.Keys, [&](const TKey& k) { return IsAtOrBelow(k.Path, path); });
        existed = hive.Keys.size() != n;
        return existed;
    });
    return existed;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    for (const auto& k : Load(HiveFile(), root_).Keys) {
        if (Same(k.Path, current_) || !IsAtOrBelow(k.Path, current_)) continue;
        std::string rest = k.Path.substr(current_.empty() ? 0 : current_.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return Same(n, rest); }))
            names.push_back(rest);
    }
    return names;
}

bool TRegistry::ValueExists(std::string_view name) const {
    THive hive = Load(HiveFile(), root_);
    TKey* k = FindKey(hive, current_);
    return k && FindValue(*k, name);
}

bool TRegistry::DeleteValue(std::string_view name) {
    bool existed = false;
    Change(HiveFile(), root_, [&](THive& hive) {
        TKey* k = FindKey(hive, current_);
        if (!k) return false;
        const auto n = k->Values.size();
        std::erase_if(k->Values, [&](const TValue& v) { return Same(v.Name, name); });
        existed = k->Values.size() != n;
        return existed;
    });
    return existed;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    THive hive = Load(HiveFile(), root_);
    std::vector<std::string> names;
    if (TKey* k = FindKey(hive, current_))
        for (const auto& v : k->Values) names.push_back(v.Name);
    return names;
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    Change(HiveFile(), root_, [&](THive& hive) {
        const std::size_t keys = hive.Keys.size();
        TKey& k = MakeKey(hive, current_);
        TValue* v = FindValue(k, name);
        // The program writes its registration at every start: an unchanged value costs no write.
        if (v && !v->IsNumber && v->Text == value && hive.Keys.size() == keys) return false;
        if (!v) {
            k.Values.push_back({std::string(name), false, {}, 0});
            v = &k.Values.back();
        }
        v->IsNumber = false;
        v->Text = value;
        return true;
    });
}

std::string TRegistry::ReadString(std::string_view name) const {
    THive hive = Load(HiveFile(), root_);
    TKey* k = FindKey(hive, current_);
    const TValue* v = k ? FindValue(*k, name) : nullptr;
    if (!v) return {};
    if (v->IsNumber) throw ERegistryError("Ugyldig datatype for '" + std::string(name) + "'");
    return v->Text;
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    Change(HiveFile(), root_, [&](THive& hive) {
        const std::size_t keys = hive.Keys.size();
        TKey& k = MakeKey(hive, current_);
        TValue* v = FindValue(k, name);
        if (v && v->IsNumber && v->Number == static_cast<std::uint32_t>(value) &&
            hive.Keys.size() == keys)
            return false;
        if (!v) {
            k.Values.push_back({std::string(name), true, {}, 0});
            v = &k.Values.back();
        }
        v->IsNumber = true;
        v->Text.clear();
        v->Number = static_cast<std::uint32_t>(value);
        return true;
    });
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
    THive hive = Load(HiveFile(), root_);
    TKey* k = FindKey(hive, current_);
    const TValue* v = k ? FindValue(*k, name) : nullptr;
    if (!v || !v->IsNumber)
        throw ERegistryError("Ugyldig datatype for '" + std::string(name) + "'");
    return static_cast<std::int32_t>(v->Number);
}

}  // namespace korvant::platform
