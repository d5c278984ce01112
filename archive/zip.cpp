#include "archive/zip.h"

#include "platform/remove_on_signal.h"
#include "platform/safe_file.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <variant>

namespace korvant::archive {

namespace fs = std::filesystem;

namespace {

// Read, not set: umask(0) and back would leave every other thread's new files at 0666 for a moment.
mode_t fileModeFromUmask() { return 0666 & ~platform::CurrentUmask(); }

// A file to pack or an archive to read: only a regular file, and the open never waits on a FIFO.
std::shared_ptr<TFileStream> openRegular(const fs::path& path) {
    platform::TReadFile file(path, std::numeric_limits<std::uint64_t>::max());
    return std::make_shared<TFileStream>(file.Release(), path);
}

// "2048 MB" for whole mebibytes, else the bytes.
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1u << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
    return std::to_string(bytes) + " byte";
}

// Stops an extraction that would pass its limits; what it wrote is then removed.
class EExtractStopped : public EZip {
public:
    using EZip::EZip;
};

// What one extraction has done to the file system, so that a stop can undo it: the folders it
// made and the files it put in place, with a hard link to each file it replaced.
class TExtraction {
public:
    // Makes `folder` and the missing folders above it.
    void MakeFolders(const fs::path& folder) {
        if (known_.count(folder)) return;
        std::vector<fs::path> missing;
        for (fs::path p = folder; !p.empty() && !known_.count(p); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0) break;
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (fs::create_directory(*it)) made_.push_back(*it);
            known_.insert(*it);
        }
        known_.insert(folder);
    }

    // The folder with the links already in it resolved; kept per folder, since the entries of
    // one folder follow one another and extraction itself makes no links.
    const fs::path& Resolve(const fs::path& folder) {
        auto it = resolved_.find(folder);
        if (it == resolved_.end())
            it = resolved_.emplace(folder, fs::weakly_canonical(folder)).first;
        return it->second;
    }

    // Renames a finished temporary file to `target`, keeping the file it replaces aside.
    void Place(const fs::path& temp, const fs::path& target) {
        fs::path backup;
        platform::TRemoveOnSignal watch;
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            backup = linkAside(target, watch);
        std::error_code ec;
        fs::rename(temp, target, ec);  // replaces a link of that name, never writes through it
        if (ec) {
            if (!backup.empty()) platform::RemoveWatched(backup, watch);
            throw fs::filesystem_error("Cannot create file", target, ec);
        }
        placed_.push_back({target, backup, std::move(watch)});
    }

    // The extraction stands: the replaced files go.
    void Keep() {
        for (Placed& p : placed_)
            if (!p.backup.empty()) platform::RemoveWatched(p.backup, p.watch);
        placed_.clear();
    }

    // Everything written goes and the replaced files come back.
    void Undo() {
        for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
            std::error_code ec;
            if (it->backup.empty()) {
                fs::remove(it->target, ec);
            } else {
                platform::TSignalBlock block;
                fs::rename(it->backup, it->target, ec);
                it->watch.Release();
            }
        }
        placed_.clear();
        RemoveEmptyFolders();
    }

    // The folders made for nothing go; those holding anything stay.
    void RemoveEmptyFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
        made_.clear();
    }

private:
    // A signal that ends the process takes the backups along: the extraction stands as far
    // as it came.
    struct Placed {
        fs::path target, backup;
        platform::TRemoveOnSignal watch;
    };

    // A second name for `file` in its folder; empty where the file system has no hard links
    // (such a file cannot come back after a stop).
    static fs::path linkAside(const fs::path& file, platform::TRemoveOnSignal& watch) {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = ".korvant-unzip-old.";
            for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
            const fs::path backup = file.parent_path() / name;
            int error = 0;
            {
                platform::TSignalBlock block;
                if (::link(file.c_str(), backup.c_str()) == 0)
                    watch = platform::TRemoveOnSignal(backup);
                else
                    error = errno;
            }
            if (error == 0) return backup;
            if (error != EEXIST) break;
        }
        return {};
    }

    std::vector<fs::path> made_;
    std::set<fs::path> known_;
    std::map<fs::path, fs::path> resolved_;
    std::vector<Placed> placed_;
};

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

void extractOne(TZipFile& zip, std::size_t index, const fs::path& base, const std::string& password,
                TExtraction& job) {
    const TZipHdr& h = zip.Entry(index);
    const auto rel = safeRelative(h.Name);
    if (!rel) throw EZip("Unsafe entry name (" + h.Name + ")");
    // Folders already there may be links to elsewhere: resolve before creating anything.
    // The last part is not resolved: a link of that name is replaced, not written through.
    const fs::path target = job.Resolve((base / *rel).parent_path()) / rel->filename();
    if (!inside(base, target)) throw EZip("Unsafe entry name (" + h.Name + ")");
    if (h.IsFolder()) {
        if (!inside(base, fs::weakly_canonical(target)))
            throw EZip("Unsafe entry name (" + h.Name + ")");
        job.MakeFolders(target);
        return;
    }
    job.MakeFolders(target.parent_path());

    // A short temporary name, so that an entry name of the longest length still fits.
    fs::path temp;
    std::unique_ptr<TFileStream> out;
    platform::TRemoveOnSignal watch;
    {
        platform::TSignalBlock block;
        out = TFileStream::CreateTemporary(target.parent_path() / ".korvant-unzip", temp);
        watch = platform::TRemoveOnSignal(temp);
    }
    try {
        zip.ExtractEntry(index, *out, password);
        ::fchmod(out->Handle(), fileModeFromUmask());
        const std::time_t t = FromDosTime(h.Time, h.Date);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ::futimens(out->Handle(), times);
        out.reset();
        job.Place(temp, target);
        watch.Release();
    } catch (...) {
        out.reset();
        platform::RemoveWatched(temp, watch);
        throw;
    }
}

// Stops before an entry of `size` bytes that would pass the limit or leave too little room.
void checkRoom(std::uint64_t size, std::uint64_t written, std::uint64_t limit,
               const TExtractLimits& limits, const fs::path& base, const fs::path& shownFolder) {
    const char* const undone = "; det som var pakket ut, er fjernet";
    if (size > limit || written > limit - size)
        throw EExtractStopped("Utpakkingen er stoppet: arkivet ville gi mer enn " +
                              sizeText(limit) + ", grensen for utpakking" + undone);
    const TDiskSpace space = limits.DiskSpace ? limits.DiskSpace(base) : DiskSpaceOf(base);
    if (space.Total == 0) return;
    const double keep = limits.MinFreeShare * static_cast<double>(space.Total);
    if (static_cast<double>(space.Free) < static_cast<double>(size) + keep) {
        const int percent = static_cast<int>(limits.MinFreeShare * 100 + 0.5);
        throw EExtractStopped("Utpakkingen er stoppet: det ville bli mindre enn " +
                              std::to_string(percent) + " % ledig plass der «" +
                              shownFolder.string() + "» ligger" + undone);
    }
}

// ---- packing --------------------------------------------------------------------------------

struct Item {
    fs::path source;
    std::string name;
    struct stat st {};
};

bool hasWildcard(const fs::path& p) {
    const std::string s = p.filename().string();
    return s.find_first_of("*?") != std::string::npos;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name a folder given for packing puts in front of its files: its own name, none for
// "." or "/" (as if the user had named its files one by one).
std::string ownName(const fs::path& folder) {
    fs::path p = folder.lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    std::string name = p.filename().string();
    if (name == "..") name = fs::weakly_canonical(fs::absolute(folder)).filename().string();
    return name == "." ? std::string() : name;
}

// The regular files under `folder` whose names match `pattern` (all when empty), named by their
// path below the folder with `prefix` in front. The archive being written is left out.
void addTree(const fs::path& folder, const std::string& pattern, const std::string& prefix,
             const std::optional<struct stat>& archive, std::vector<Item>& items) {
    std::vector<Item> found;
    for (auto it = fs::recursive_directory_iterator(folder,
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        if (!pattern.empty() && ::fnmatch(pattern.c_str(), it->path().filename().c_str(), 0) != 0)
            continue;
        Item item{it->path(), it->path().lexically_relative(folder).generic_string()};
        if (!prefix.empty()) item.name = prefix + "/" + item.name;
        if (::stat(item.source.c_str(), &item.st) != 0)
            throw EZip("File not found (" + item.source.string() + ")");
        if (archive && sameFile(item.st, *archive)) continue;
        found.push_back(std::move(item));
    }
    std::sort(found.begin(), found.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
}

std::vector<Item> collectItems(const std::vector<fs::path>& files, const fs::path& archivePath) {
    std::optional<struct stat> archive;
    if (struct stat st{}; ::stat(archivePath.c_str(), &st) == 0) archive = st;

    std::vector<Item> items;
    for (const fs::path& f : files) {
        std::error_code ec;
        if (hasWildcard(f)) {
            const fs::path folder = f.has_parent_path() ? f.parent_path() : fs::path(".");
            if (!fs::is_directory(folder, ec)) throw EZip("File not found (" + f.string() + ")");
            addTree(folder, f.filename().string(), {}, archive, items);
        } else if (fs::is_directory(f, ec)) {
            addTree(f, {}, ownName(f), archive, items);
        } else if (Item item{f, f.filename().string()};
                   fs::is_regular_file(f, ec) && ::stat(f.c_str(), &item.st) == 0) {
            if (archive && sameFile(item.st, *archive))
                throw EZip("Arkivet kan ikke pakkes inn i seg selv (" + f.string() + ")");
            items.push_back(std::move(item));
        } else {
            throw EZip("File not found (" + f.string() + ")");
        }
    }

    // One name, one file: the same file reached twice is packed once, two files that would
    // share a name are refused (unzip would keep only one of them).
    std::vector<Item> unique;
    std::unordered_map<std::string, std::size_t> byName;
    for (Item& item : items) {
        const auto [at, added] = byName.emplace(item.name, unique.size());
        if (added) {
            unique.push_back(std::move(item));
        } else if (!sameFile(unique[at->second].st, item.st)) {
            throw EZip("To filer skulle få samme navn i arkivet, «" + item.name +
                       "»: " + unique[at->second].source.string() + " og " + item.source.string());
        }
    }
    return unique;
}

// Compresses entries on worker threads; results are taken by ticket, in any order.
class TPackPool {
public:
    explicit TPackPool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~TPackPool() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            queue_.clear();
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    TPackPool(const TPackPool&) = delete;
    TPackPool& operator=(const TPackPool&) = delete;

    void Submit(std::size_t ticket, std::function<TPackedEntry()> job) {
        {
            std::lock_guard lock(m_);
            queue_.emplace_back(ticket, std::move(job));
        }
        work_.notify_one();
    }

    // Waits for the job's entry; a job's exception is thrown here.
    TPackedEntry Take(std::size_t ticket) {
        std::unique_lock lock(m_);
        done_.wait(lock, [&] { return results_.count(ticket) > 0; });
        auto node = results_.extract(ticket);
        if (auto* error = std::get_if<std::exception_ptr>(&node.mapped()))
            std::rethrow_exception(*error);
        TPackedEntry entry = std::move(std::get<TPackedEntry>(node.mapped()));
        held_ -= entry.Data.size();
        return entry;
    }

    // The most bytes of finished entries waiting to be taken at any time.
    std::uint64_t PeakHeld() {
        std::lock_guard lock(m_);
        return peak_;
    }

private:
    void Work() {
        for (;;) {
            std::pair<std::size_t, std::function<TPackedEntry()>> job;
            {
                std::unique_lock lock(m_);
                work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            std::variant<TPackedEntry, std::exception_ptr> result;
            try {
                result = job.second();
            } catch (...) {
                result = std::current_exception();
            }
            {
                std::lock_guard lock(m_);
                if (auto* entry = std::get_if<TPackedEntry>(&result)) {
                    held_ += entry->Data.size();
                    peak_ = std::max(peak_, held_);
                }
                results_.emplace(job.first, std::move(result));
            }
            done_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable work_, done_;
    std::deque<std::pair<std::size_t, std::function<TPackedEntry()>>> queue_;
    std::map<std::size_t, std::variant<TPackedEntry, std::exception_ptr>> results_;
    std::uint64_t held_ = 0, peak_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

TDiskSpace DiskSpaceOf(const fs::path& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return {};
    return {std::uint64_t(vfs.f_bavail) * vfs.f_frsize, std::uint64_t(vfs.f_blocks) * vfs.f_frsize};
}

std::uint64_t DefaultExtractLimit(std::uint64_t archiveSize) {
    constexpr std::uint64_t kFloor = std::uint64_t(2) << 30;
    return std::max(kFloor, archiveSize > UINT64_MAX / 20 ? UINT64_MAX : archiveSize * 20);
}

int ExtractFromZip(const fs::path& zipFile, const fs::path& targetFolder,
                   const std::vector<std::string>& names, const std::string& password,
                   std::string* error, const TExtractLimits& limits) {
    TExtraction job;
    try {
        // The archive first: a missing or damaged one makes no folder.
        const auto stream = openRegular(zipFile);
        TZipFile zip(stream, TZipFile::TOpenMode::Read);
        const std::uint64_t limit =
            limits.MaxTotalBytes ? limits.MaxTotalBytes
                                 : DefaultExtractLimit(static_cast<std::uint64_t>(stream->Size()));
        fs::path folder = fs::absolute(targetFolder).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();
        job.MakeFolders(folder);
        const fs::path base = fs::canonical(targetFolder);
        std::uint64_t written = 0;
        for (std::size_t i = 0; i < zip.Count(); ++i) {
            const TZipHdr& h = zip.Entry(i);
            if (!names.empty() && std::find(names.begin(), names.end(), h.Name) == names.end())
                continue;
            if (!h.IsFolder())
                checkRoom(h.UncompressedSize, written, limit, limits, base, targetFolder);
            extractOne(zip, i, base, password, job);
            if (!h.IsFolder()) written += h.UncompressedSize;
        }
        job.Keep();
        return 0;
    } catch (const EExtractStopped& e) {
        job.Undo();
        if (error) *error = e.what();
        return -1;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "error";
    }
    job.Keep();
    job.RemoveEmptyFolders();
    return -1;
}

void TZip::ZipFiles() {
    if (Files.empty()) throw EZip("No files specified");
    peakBuffered_ = 0;
    const std::vector<Item> items = collectItems(Files, FileName);
    if (items.empty())
        throw EZip("Ingen filer å pakke: mappene og mønstrene inneholder ingen filer");

    auto header = [&](const Item& item) {
        TZipHdr h = TZipFile::NewEntry(item.name, item.st.st_mtime, Password);
        if (!Password.empty()) {
            h.Encryption = Encryption;
            h.AesStrength = AesStrength;
        }
        h.ExternalAttributes = std::uint32_t(S_IFREG | (item.st.st_mode & 0777)) << 16;
        return h;
    };
    unsigned threads = Threads ? Threads : std::min(8u, std::thread::hardware_concurrency());
    threads = std::max(1u, threads);

    // Refuses a target that is not a regular file; the old archive stays until the commit.
    platform::TSafeFile archive(FileName);
    const fs::path temp = archive.TemporaryPath();
    try {
        auto stream = std::make_shared<TFileStream>(::fcntl(archive.Handle(), F_DUPFD_CLOEXEC, 0),
                                                    temp.string());
        TZipFile zip(stream, TZipFile::TOpenMode::Create);
        auto writeStraight = [&](const Item& item) {
            const auto source = openRegular(item.source);
            zip.AddEntry({}, 0) = header(item);
            zip.WriteEntry(*source);
        };
        if (threads == 1) {
            for (const Item& item : items) {
                if (OnProgress) OnProgress(item.source);
                writeStraight(item);
            }
        } else {
            // Workers compress the entries ahead of the one being written, as far as the
            // memory budget goes; the archive is written in order, so its bytes are those of
            // one thread. Files too large to hold are written straight in at their turn.
            TPackPool pool(threads);
            std::vector<std::uint64_t> cost(items.size(), 0);
            std::uint64_t reserved = 0;
            std::size_t next = 0;
            for (std::size_t w = 0; w < items.size(); ++w) {
                for (; next < items.size(); ++next) {
                    const Item& item = items[next];
                    const auto size = static_cast<std::uint64_t>(item.st.st_size);
                    if (size > LargestBuffered) continue;
                    if (reserved > 0 && reserved + size > BufferBudget) break;
                    cost[next] = std::max<std::uint64_t>(size, 1);
                    reserved += cost[next];
                    pool.Submit(next, [&item, h = header(item)]() mutable {
                        const auto source = openRegular(item.source);
                        return TZipFile::PackEntry(std::move(h), *source);
                    });
                }
                if (OnProgress) OnProgress(items[w].source);
                if (cost[w] == 0) {
                    writeStraight(items[w]);
                } else {
                    zip.WritePacked(pool.Take(w));
                    reserved -= cost[w];
                }
            }
            peakBuffered_ = pool.PeakHeld();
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
