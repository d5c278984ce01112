#include "archive/zip.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <algorithm>
#include <optional>

namespace korvant::archive {

namespace fs = std::filesystem;

namespace {

mode_t fileModeFromUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The entry name as a path below the target folder, or nothing when it would leave it.
std::optional<fs::path> safeRelative(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':')  // drive letter
        return std::nullopt;
    fs::path rel;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") rel /= part;
        start = end + 1;
    }
    if (rel.empty()) return std::nullopt;
    return rel;
}

bool inside(const fs::path& base, const fs::path& p) {
    const fs::path rel = p.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

void extractOne(TZipFile& zip, std::size_t index, const fs::path& base,
                const std::string& password) {
    const TZipHdr& h = zip.Entry(index);
    const auto rel = safeRelative(h.Name);
    if (!rel) throw EZip("Unsafe entry name (" + h.Name + ")");
    // Folders already there may be links to elsewhere: resolve before creating anything.
    // The last part is not resolved: a link of that name is replaced, not written through.
    const fs::path target = fs::weakly_canonical((base / *rel).parent_path()) / rel->filename();
    if (!inside(base, target)) throw EZip("Unsafe entry name (" + h.Name + ")");
    if (h.IsFolder()) {
        if (!inside(base, fs::weakly_canonical(target)))
            throw EZip("Unsafe entry name (" + h.Name + ")");
        fs::create_directories(target);
        return;
    }
    fs::create_directories(target.parent_path());

    // A short temporary name, so that an entry name of the longest length still fits.
    fs::path temp;
    auto out = TFileStream::CreateTemporary(target.parent_path() / ".korvant-unzip", temp);
    try {
        zip.ExtractEntry(index, *out, password);
        ::fchmod(out->Handle(), fileModeFromUmask());
        const std::time_t t = FromDosTime(h.Time, h.Date);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ::futimens(out->Handle(), times);
        out.reset();
        // rename replaces a link of that name instead of writing through it
        fs::rename(temp, target);
    } catch (...) {
        out.reset();
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

bool hasWildcard(const fs::path& p) {
    const std::string s = p.filename().string();
    return s.find_first_of("*?") != std::string::npos;
}

struct Item {
    fs::path source;
    std::string name;
};

void addTree(const fs::path& folder, const std::string& pattern, std::vector<Item>& items) {
    std::vector<Item> found;
    for (auto it = fs::recursive_directory_iterator(folder,
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        if (!pattern.empty() && ::fnmatch(pattern.c_str(), it->path().filename().c_str(), 0) != 0)
            continue;
        found.push_back({it->path(), it->path().lexically_relative(folder).generic_string()});
    }
    std::sort(found.begin(), found.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    items.insert(items.end(), found.begin(), found.end());
}

}  // namespace

int ExtractFromZip(const fs::path& zipFile, const fs::path& targetFolder,
                   const std::vector<std::string>& names, const std::string& password,
                   std::string* error) {
    try {
        fs::create_directories(targetFolder);
        const fs::path base = fs::canonical(targetFolder);
        TZipFile zip(zipFile, TZipFile::TOpenMode::Read);
        for (std::size_t i = 0; i < zip.Count(); ++i) {
            if (!names.empty() &&
                std::find(names.begin(), names.end(), zip.Entry(i).Name) == names.end())
                continue;
            extractOne(zip, i, base, password);
        }
        return 0;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "error";
    }
    return -1;
}

void TZip::ZipFiles() {
    if (Files.empty()) throw EZip("No files specified");
    std::vector<Item> items;
    for (const fs::path& f : Files) {
        std::error_code ec;
        if (hasWildcard(f)) {
            const fs::path folder = f.has_parent_path() ? f.parent_path() : fs::path(".");
            if (!fs::is_directory(folder, ec)) throw EZip("File not found (" + f.string() + ")");
            addTree(folder, f.filename().string(), items);
        } else if (fs::is_directory(f, ec)) {
            addTree(f, {}, items);
        } else if (fs::is_regular_file(f, ec)) {
            items.push_back({f, f.filename().string()});
        } else {
            throw EZip("File not found (" + f.string() + ")");
        }
    }

    // Refuses a target that is not a regular file; the old archive stays until the commit.
    platform::TSafeFile archive(FileName);
    const fs::path temp = archive.TemporaryPath();
    try {
        auto stream = std::make_shared<TFileStream>(::fcntl(archive.Handle(), F_DUPFD_CLOEXEC, 0),
                                                    temp.string());
        {
            // The archive may sit in a folder it packs; it must not pack itself.
            std::error_code ec;
            const bool exists = fs::exists(FileName, ec);
            items.erase(
                std::remove_if(items.begin(), items.end(),
                               [&](const Item& i) {
                                   std::error_code e2;
                                   return fs::equivalent(i.source, temp, e2) ||
                                          (exists && fs::equivalent(i.source, FileName, e2));
                               }),
                items.end());
        }
        TZipFile zip(stream, TZipFile::TOpenMode::Create);
        for (const Item& item : items) {
            if (OnProgress) OnProgress(item.source);
            struct stat st {};
            if (::stat(item.source.c_str(), &st) != 0)
                throw EZip("File not found (" + item.source.string() + ")");
            TFileStream source(item.source, TFileStream::Mode::Read);
            TZipHdr& h = zip.AddEntry(item.name, st.st_mtime, Password);
            if (!Password.empty()) h.Encryption = Encryption;
            h.ExternalAttributes = std::uint32_t(S_IFREG | (st.st_mode & 0777)) << 16;
            zip.WriteEntry(source);
        }
        zip.Close();
        stream.reset();
        archive.Commit();
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

}  // namespace korvant::archive
