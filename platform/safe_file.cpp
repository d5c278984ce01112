/*
 * Replaces files in one step and reads regular files under a size limit. A write goes through
 * TSafeFile: the constructor follows links to the real target and opens a locked temporary file in
 * the same folder, Write fills it, and Commit gives it the old file's owner and mode, flushes it
 * and renames it over the target. Until that rename the target is untouched, and Discard, also run
 * by the destructor, drops the temporary file. Devices and descriptor links may instead be written
 * directly, with no such undo. Temporary names and locks let a later writer clear leftovers of
 * ended processes. Errors reach the caller as EFileError.
 */
#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace korvant::platform {

namespace fs = std::filesystem;

// The text completes a sentence after the path, so it starts in lower case and has no full stop.
// Codes outside the list get the system's own wording.
std::string ErrnoText(int error) {
    switch (error) {
        case ENOENT: return "finnes ikke";
        case EACCES:
        case EPERM: return "ingen tilgang";
        case EEXIST: return "finnes fra før";
        case ENOSPC: return "ikke mer plass på disken";
        case EDQUOT: return "diskkvoten er brukt opp";
        case EROFS: return "filsystemet er skrivebeskyttet";
        case EISDIR: return "er en mappe";
        case ENOTDIR: return "en del av stien er ikke en mappe";
        case ENAMETOOLONG: return "navnet er for langt";
        case ELOOP: return "for mange symbolske lenker";
        case EIO: return "lese- eller skrivefeil på disken";
        case EMFILE:
        case ENFILE: return "for mange åpne filer";
        case EFBIG: return "filen blir for stor";
        case ENXIO: return "ingen leser i den andre enden";
        case EBUSY:
        case ETXTBSY: return "er i bruk";
        case EXDEV: return "ligger på et annet filsystem";
        case ENOMEM: return "ikke nok minne";
        case EPIPE: return "mottakeren har lukket";
        case EAGAIN: return "er låst av en annen prosess";
        default: break;
    }
    char buffer[256];
    // GNU strerror_r: the text may or may not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

// Whole multiples of 1 MiB are shortened, all else stays exact: 5242880 gives "5 MB", 5242881
// gives "5242881 byte". The lower bound keeps 0 at "0 byte" instead of "0 MB".
std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
    return std::to_string(bytes) + " byte";
}

namespace {

// Joins the parts into one line, for example: Kan ikke skrive «/tmp/a»: finnes ikke.
std::string Message(std::string_view action, const fs::path& path, const std::string& reason) {
    std::string m(action);
    m += " «";
    m += path.string();
    m += "»: ";
    m += reason;
    return m;
}

// Meant for modes already found unsuitable: whatever is not a folder is called "not a regular
// file", so callers test the kind first.
std::string KindText(mode_t mode) {
    return S_ISDIR(mode) ? "er en mappe" : "er ikke en vanlig fil";
}

constexpr std::string_view kWriteAction = "Kan ikke skrive";
constexpr std::string_view kReadAction = "Kan ikke lese";
// What earlier versions of the zip writer left behind.
constexpr std::string_view kOldZipPrefix = ".korvant-zip.";
// In seconds. Age is the fallback where the name cannot prove that the writer has ended, such as a
// file made by another machine on a shared folder.
constexpr std::time_t kStaleAge = 24 * 60 * 60;

// ---- Temporary names -------------------------------------------------------------------------
// ".korvant-tmp-<machine>-<pid>-<random>": the machine and the process tell a later writer
// whether the file's writer has ended.

const std::string& MachineTag() {
    // Computed once per process. The tag has exactly eight hex digits and no "-", which keeps the
    // name easy to split in WriterHasEnded. The host name stands in when the machine id cannot be
    // read.
    static const std::string tag = [] {
        std::string id;
        std::ifstream("/etc/machine-id") >> id;
        if (id.empty()) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            id = host;
        }
        std::uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : id) h = (h ^ c) * 16777619u;
        char out[9];
        std::snprintf(out, sizeof out, "%08x", h);
        return std::string(out);
    }();
    return tag;
}

std::string RandomPart() {
    unsigned char bytes[8];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called
    // until all eight are there; other errors end the loop and lead to the fallback below.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {  // no entropy source: the exclusive create still guards us
        const auto t =
            static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&got);
        std::memcpy(bytes, &t, sizeof bytes);
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    // One character per byte: 200 % 36 is 20, which gives "k". The name need not be secret or
    // perfectly even, since O_EXCL decides whether it is free.
    for (unsigned char b : bytes) s += kDigits[b % 36];
    return s;
}

std::string TemporaryName() {
    return std::string(kTemporaryPrefix) + MachineTag() + "-" + std::to_string(::getpid()) + "-" +
           RandomPart();
}

// Whether the name says its writer was a process of this machine that has ended.
bool WriterHasEnded(std::string_view name) {
    // Every doubt answers false, so a name of another shape or from another machine is left to the
    // age rule in RemoveStaleIn.
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
    name.remove_prefix(kTemporaryPrefix.size());
    const std::string& tag = MachineTag();
    if (name.size() <= tag.size() + 1 || name.substr(0, tag.size()) != tag ||
        name[tag.size()] != '-')
        return false;
    name.remove_prefix(tag.size() + 1);
    long pid = 0;
    std::size_t i = 0;
    // At most nine digits are taken, so the number cannot overflow. With a tenth digit the next
    // character is not "-", and the name is rejected.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 9; ++i)
        pid = pid * 10 + (name[i] - '0');
    if (i == 0 || i >= name.size() || name[i] != '-' || pid <= 0) return false;
    // Signal 0 sends nothing and only tests for the process. EPERM means it exists under another
    // user, so only ESRCH counts as ended. A process number taken over by a new process looks
    // alive, and the file then waits for its age.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleIn(int dirFd) {
    // closedir closes the descriptor given to fdopendir, so the listing runs on a duplicate and
    // the caller's dirFd stays usable.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        const bool ours = name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
        if (!ours && name.substr(0, kOldZipPrefix.size()) != kOldZipPrefix) continue;
        struct stat st {};
        // Links are not followed: a link or folder with a matching name is passed over, never
        // removed.
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool old = now - st.st_mtime > kStaleAge;
        // Files with the old zip prefix carry no process number that is read here, so they go by
        // age alone. Our own go as soon as their writer has ended, or after a day.
        if (!old && !(ours && WriterHasEnded(name))) continue;
        // A writer still holding its lock is alive, whatever its name or age says.
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // The lock is tried without waiting. EWOULDBLOCK means another open descriptor holds
            // it, as TSafeFile does while writing; if we get the lock, closing fd gives it back.
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (!held) ::unlinkat(dirFd, e->d_name, 0);
            ::close(fd);
        } else if (old) {
            ::unlinkat(dirFd, e->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Resets the descriptor to -1, so a second call does nothing and cannot close a number that has
// since been reused.
void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Whether a link is one of the kernel's links to an open descriptor (/proc/<pid>/fd/<n>, which
// /dev/stdout and /dev/fd/<n> lead to).
bool IsDescriptorLink(const fs::path& link) {
    std::error_code ec;
    // Only the parent is made canonical, because resolving the link itself would lead to the open
    // file. /proc/self/fd/1 thus gives a folder like /proc/1234/fd; a size above 9 demands
    // something between "/proc/" and "/fd".
    const std::string folder = fs::weakly_canonical(link.parent_path(), ec).string();
    return !ec && folder.rfind("/proc/", 0) == 0 && folder.size() > 9 &&
           folder.compare(folder.size() - 3, 3, "/fd") == 0;
}

// The file a write lands in: a link is followed to its destination (also a dangling one).
fs::path ResolveLinks(const fs::path& given, int& error, bool& throughDescriptor) {
    fs::path p = fs::absolute(given);
    throughDescriptor = false;
    // Links are followed one at a time, since each one must be tested for being a descriptor link.
    // The bound ends a circle of links with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            // A missing last part is no error: it is a new file, or the destination of a dangling
            // link, and the write creates it there.
            error = errno == ENOENT ? 0 : errno;
            return p;
        }
        if (!S_ISLNK(st.st_mode)) return p;
        if (IsDescriptorLink(p)) throughDescriptor = true;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) {
            error = errno;
            return p;
        }
        link.resize(static_cast<std::size_t>(n));
        const fs::path next(link);
        // A relative link counts from the folder that holds it: /a/b pointing to ../c becomes
        // /a/../c.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    error = ELOOP;
    return p;
}

}  // namespace

// The base class is initialised first, so Message reads the reason before it is moved into the
// member.
EFileError::EFileError(std::string_view action, const fs::path& path, TFileFault fault,
                       std::string reason, int error)
    : std::runtime_error(Message(action, path, reason)),
      path_(path),
      fault_(fault),
      reason_(std::move(reason)),
      errno_(error) {}

// Reads the "Umask:" line, an octal number, and falls back to 022 when the file or the line is not
// there.
mode_t CurrentUmask() {
    // umask() itself would change it, for every thread, for a moment.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(f);
        return static_cast<mode_t>(mask);
    }
    return 022;
}

// ---- TSafeFile -------------------------------------------------------------------------------

TSafeFile::TSafeFile(const fs::path& target, const TSafeWriteOptions& options)
    : given_(target), options_(options) {
    if (target.empty()) Fail(ENOENT);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Only character devices and FIFOs can be written through. Folders, sockets and block
        // devices are refused whatever the options say.
        const bool device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
        if (!device || !options.WriteThroughDevices)
            throw EFileError(kWriteAction, given_, TFileFault::NotRegular, KindText(st.st_mode));
        // No reader on a FIFO is an error (ENXIO), not a wait for ever.
        OpenPassThrough(O_NONBLOCK, false);
        return;
    }

    int error = 0;
    bool throughDescriptor = false;
    const fs::path resolved = ResolveLinks(target, error, throughDescriptor);
    if (error != 0) Fail(error);
    if (exists && throughDescriptor && options.WriteThroughDevices) {
        // /dev/stdout redirected to a file: the bytes join that stream; replacing the file
        // would leave the descriptor on a deleted one.
        OpenPassThrough(O_APPEND, true);
        return;
    }
    folder_ = resolved.parent_path();
    name_ = resolved.filename().string();
    // A path ending in "/" has no file name and would leave nothing to rename to.
    if (name_.empty() || name_ == "." || name_ == "..")
        throw EFileError(kWriteAction, given_, TFileFault::NotRegular, "er en mappe");
    // Later steps work relative to this descriptor, so the temporary file and the target stay in
    // one folder, and on one file system as rename demands, even if the folder is moved meanwhile.
    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) Fail(errno);
    CheckTargetKind(false);
    if (options_.RemoveStale) RemoveStaleIn(dirFd_);

    TSignalBlock block;
    // Only a name already taken is worth another try; any other error would come back. Mode 0600
    // keeps the unfinished contents private until Commit sets the final mode.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        tempName_ = TemporaryName();
        fd_ = ::openat(dirFd_, tempName_.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Saved first, because closing the folder may overwrite errno. The destructor does not run
        // when a constructor throws, so the clean-up is done here.
        const int e = errno;
        tempName_.clear();
        CloseQuietly(dirFd_);
        Fail(e);
    }
    // Held while we live: a later writer in the folder sees that this file is in use.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    tempPath_ = folder_ / tempName_;
    watch_ = TRemoveOnSignal(tempPath_);
}

TSafeFile::~TSafeFile() { Discard(); }

// Opens without O_CREAT or O_TRUNC, so nothing is created or emptied. The kind is checked again on
// the descriptor, since the path may lead elsewhere than when the constructor looked.
void TSafeFile::OpenPassThrough(int flags, bool regular) {
    fd_ = ::open(given_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    if (fd_ < 0) Fail(errno);
    struct stat st {};
    const bool fits = ::fstat(fd_, &st) == 0 &&
                      (regular ? S_ISREG(st.st_mode) : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    if (!fits) {
        CloseQuietly(fd_);
        throw EFileError(kWriteAction, given_, TFileFault::NotRegular,
                         "ble byttet ut under skrivingen");
    }
    // Non-blocking mode served only the open. Left on, a full pipe would make Write fail with
    // EAGAIN instead of waiting for the reader.
    if (flags & O_NONBLOCK) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    passThrough_ = true;
}

void TSafeFile::Fail(int error) const {
    throw EFileError(kWriteAction, given_, TFileFault::System, ErrnoText(error), error);
}

// A missing target is accepted, as it is about to be created. The constructor passes a name with
// its links already resolved, so a link found then is refused.
void TSafeFile::CheckTargetKind(bool atCommit) {
    struct stat st {};
    if (::fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        Fail(errno);
    }
    // At commit a link put there meanwhile is replaced by the rename, never followed.
    if (S_ISREG(st.st_mode) || (atCommit && S_ISLNK(st.st_mode))) return;
    throw EFileError(kWriteAction, given_, TFileFault::NotRegular, KindText(st.st_mode));
}

void TSafeFile::Write(const void* data, std::size_t size) {
    // The descriptor is gone after Commit or Discard, so writing then fails with EBADF.
    if (fd_ < 0) Fail(EBADF);
    const auto* p = static_cast<const char*>(data);
    // write may take only part of the data; the rest is sent from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Can succeed only once, as the descriptor is closed on the way. Order matters: owner, mode,
// flush, close, rename.
void TSafeFile::Commit() {
    if (fd_ < 0) Fail(EBADF);
    if (passThrough_) {
        // Devices and pipes have nothing to flush to a disk.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
            const int e = errno;
            CloseQuietly(fd_);
            Fail(e);
        }
        // On Linux the descriptor is released even when close reports EINTR. Trying again could
        // close one that another thread has just opened.
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0 && errno != EINTR) Fail(errno);
        return;
    }
    // The error code is passed by value, so it survives the system calls in Discard that may
    // change errno.
    auto failNow = [this](int e) {
        Discard();
        Fail(e);
    };
    struct stat old {};
    bool haveOld = false;
    try {
        CheckTargetKind(true);
    } catch (...) {
        Discard();
        throw;
    }
    // A target that is missing or is a link leaves haveOld false, and the file gets the owner and
    // mode of a new one.
    if (::fstatat(dirFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        haveOld = true;
    if (haveOld && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Best effort: an ordinary user can at most keep a group it belongs to.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, -1, old.st_gid);
    }
    // After the chown, which clears the set-id bits.
    const mode_t mode =
        haveOld ? (old.st_mode & 07777) : (options_.NewFileMode & 07777 & ~CurrentUmask());
    // fchmod ignores the umask, which is why it was taken off above: 0666 under umask 022 gives
    // 0644.
    if (::fchmod(fd_, mode) != 0) failNow(errno);
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(fd_) != 0) failNow(errno);
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0 && errno != EINTR) failNow(errno);
    }
    {
        TSignalBlock block;
        if (::renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0) {
            const int e = errno;
            Discard();
            Fail(e);
        }
        watch_.Release();
    }
    // With the names cleared, the destructor's Discard has nothing left to remove.
    tempName_.clear();
    tempPath_.clear();
    // The new name is in place; a folder that cannot be flushed changes nothing of that.
    (void)::fsync(dirFd_);
    CloseQuietly(dirFd_);
}

// May be called repeatedly and after Commit. The folder is closed last because unlinkat needs it.
void TSafeFile::Discard() noexcept {
    CloseQuietly(fd_);
    if (!tempName_.empty() && dirFd_ >= 0) {
        TSignalBlock block;
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        watch_.Release();
    }
    tempName_.clear();
    tempPath_.clear();
    CloseQuietly(dirFd_);
}

// If Write or Commit throws, the destructor of file removes the temporary file and the old target
// stays.
void SafeWriteFile(const fs::path& target, std::string_view bytes,
                   const TSafeWriteOptions& options) {
    TSafeFile file(target, options);
    file.Write(bytes);
    file.Commit();
}

void RemoveStaleTemporaryFiles(const fs::path& folder) {
    // An empty path means the current folder, as parent_path() gives for a bare file name. A
    // folder that cannot be opened is silently skipped.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    RemoveStaleIn(fd);
    ::close(fd);
}

// ---- Reading ---------------------------------------------------------------------------------

namespace {
// Process-wide, starting from the defaults in TReadLimits. Each value is atomic by itself, but the
// two are not read or set as one unit.
std::atomic<std::uint64_t> gDocumentLimit{TReadLimits{}.Documents};
std::atomic<std::uint64_t> gDataFileLimit{TReadLimits{}.DataFiles};
}  // namespace

TReadLimits ReadLimits() { return {gDocumentLimit.load(), gDataFileLimit.load()}; }

void SetReadLimits(const TReadLimits& limits) {
    gDocumentLimit = limits.Documents;
    gDataFileLimit = limits.DataFiles;
}

TReadFile::TReadFile(const fs::path& path, std::uint64_t limit) : path_(path), limit_(limit) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The checks use the open
    // descriptor, so they apply to the very file that is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int e = errno;
        throw EFileError(kReadAction, path_, TFileFault::System, ErrnoText(e), e);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int e = errno;
        CloseQuietly(fd_);
        throw EFileError(kReadAction, path_, TFileFault::System, ErrnoText(e), e);
    }
    if (!S_ISREG(st.st_mode)) {
        CloseQuietly(fd_);
        throw EFileError(kReadAction, path_, TFileFault::NotRegular, KindText(st.st_mode));
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    // The limit itself is allowed: with a limit of 10, a file of 10 bytes passes and one of 11 is
    // refused.
    if (size_ > limit_) {
        CloseQuietly(fd_);
        throw EFileError(kReadAction, path_, TFileFault::TooLarge,
                         "er større enn grensen på " + SizeText(limit_), EFBIG);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TReadFile::TReadFile(TReadFile&& other) noexcept
    : path_(std::move(other.path_)),
      limit_(other.limit_),
      size_(other.size_),
      read_(other.read_),
      fd_(other.fd_) {
    // Leaves the source without a descriptor, so only the new object closes it.
    other.fd_ = -1;
}

TReadFile::~TReadFile() { CloseQuietly(fd_); }

// The caller takes over the descriptor and must close it. A later Read on this object fails with
// EBADF.
int TReadFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::size_t TReadFile::Read(void* buffer, std::size_t count) {
    if (fd_ < 0) throw EFileError(kReadAction, path_, TFileFault::System, ErrnoText(EBADF), EBADF);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            throw EFileError(kReadAction, path_, TFileFault::System, ErrnoText(e), e);
        }
        // Counted again while reading, because the file may grow after the check in the
        // constructor or report a size smaller than its contents.
        read_ += static_cast<std::uint64_t>(n);
        if (read_ > limit_)
            throw EFileError(kReadAction, path_, TFileFault::TooLarge,
                             "er større enn grensen på " + SizeText(limit_), EFBIG);
        return static_cast<std::size_t>(n);
    }
}

std::string TReadFile::ReadAll() {
    std::string out;
    // The size is only a hint. Without min the unsigned difference would wrap when more was read
    // than first reported: size 100 with 120 read reserves 0.
    out.reserve(static_cast<std::size_t>(size_ - std::min(size_, read_)));
    char buffer[65536];
    for (;;) {
        const std::size_t n = Read(buffer, sizeof buffer);
        // Reading goes on to the real end of the file, not to size_, and starts after whatever
        // earlier calls to Read consumed.
        if (n == 0) return out;
        out.append(buffer, n);
    }
}

std::string ReadRegularFile(const fs::path& path, std::uint64_t limit) {
    TReadFile file(path, limit);
    return file.ReadAll();
}

}  // namespace korvant::platform
