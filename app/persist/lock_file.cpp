/*
 * Guards a resource between processes with a lock file that names its holder. The TLockFile
 * constructor creates the file exclusively, takes a flock on it and writes the holder's text; if
 * the file exists, it reads the holder, moves a stale lock aside or waits and tries again. A
 * random token in the file tells one lock from another, and Held and Release compare it before
 * they trust or remove the file. Waiting and staleness follow one policy shared by the whole
 * process.
 */
#include "app/persist/lock_file.h"

#include "app/persist/file_util.h"
#include "platform/safe_file.h"
#include "support/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

namespace korvant::persist {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Read afresh at each use, so SetLockPolicy also affects a lock that is already waiting.
TLockPolicy gPolicy;

// A Wait function in the policy replaces the sleep, so a caller can decide how the time is spent.
void Pause() {
    if (gPolicy.Wait)
        gPolicy.Wait(gPolicy.Delay);
    else
        std::this_thread::sleep_for(gPolicy.Delay);
}

std::string HostName() {
    // The zeroed buffer and the length one short keep the name terminated even if it is cut off.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "ukjent maskin";
    return host;
}

std::string UserName() {
    std::string name;
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
    // name points into buffer and is copied before that goes away.
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        const auto& env = support::SystemInputs().GetEnv;
        for (const char* var : {"USER", "LOGNAME"})
            if (auto v = env ? env(var) : std::nullopt; v && !v->empty()) return *v;
        // The last resort, so a holder is never written without a user.
        name = "uid " + std::to_string(::geteuid());
    }
    return name;
}

std::string RandomToken() {
    std::random_device random;
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 6; ++i) {
        const unsigned v = random();
        // Takes the low 16 bits of a draw, lowest digit first: 0x1234 adds "4321". Six draws make
        // 24 digits.
        for (int shift = 0; shift < 16; shift += 4) s += kHex[(v >> shift) & 15];
    }
    return s;
}

std::int64_t ToSeconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string TimeText(Clock::time_point t) {
    const std::time_t s = Clock::to_time_t(t);
    std::tm tm{};
    if (!::localtime_r(&s, &tm)) return {};
    char out[80];
    // tm counts months from 0 and years from 1900, so month 0 prints as 01.
    std::snprintf(out, sizeof out, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

// ParseHolder reads these lines back. It uses Tid for the time and ignores Tidspunkt, which is the
// same moment in readable local time.
std::string HolderText(const TLockHolder& h) {
    std::string s;
    s += "Bruker=" + h.User + "\n";
    s += "Maskin=" + h.Host + "\n";
    s += "Prosess=" + std::to_string(h.Pid) + "\n";
    s += "Tid=" + std::to_string(ToSeconds(h.Time)) + "\n";
    s += "Tidspunkt=" + TimeText(h.Time) + "\n";
    s += "Merke=" + h.Token + "\n";
    return s;
}

bool ParseInt(std::string_view text, std::int64_t& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be a number: "12a" stops at the letter and is refused, and so is an
    // empty text.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Accepts incomplete files: lines without "=" and unknown keys are skipped, and a field that is
// absent keeps its default.
TLockHolder ParseHolder(std::string_view text) {
    TLockHolder h;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // A last line without a line break ends the loop, as the length is capped at what is left.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        std::int64_t n = 0;
        if (key == "Bruker") h.User = value;
        if (key == "Maskin") h.Host = value;
        if (key == "Merke") h.Token = value;
        // Only positive ids are kept, because kill treats zero and negative numbers as process
        // groups.
        if (key == "Prosess" && ParseInt(value, n) && n > 0) h.Pid = n;
        if (key == "Tid" && ParseInt(value, n) && n > 0)
            h.Time = Clock::time_point(std::chrono::seconds(n));
    }
    return h;
}

// Writes the whole text; false on a failure.
bool WriteAll(int fd, std::string_view text) {
    // write may take only part of the text, so the loop goes on with the rest; a call interrupted
    // by a signal is repeated.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves a stale lock file out of the way. Renaming is atomic, so of several processes that
// judged it stale one wins; the winner checks that it moved the file it judged (not a fresh
// lock someone made meanwhile), and puts a fresh one back.
void TakeOver(const fs::path& lockFile, const TLockHolder& judged, const struct stat& judgedStat,
              const std::string& ourToken) {
    // The token makes the name unique, so processes moving the same lock do not collide.
    fs::path moved = lockFile;
    moved += ".stale-" + ourToken;
    if (::rename(lockFile.c_str(), moved.c_str()) != 0) return;  // taken by another already
    struct stat st {};
    // A rename keeps device and inode, so a difference means another file had taken the name since
    // it was judged. The token is compared as well, because an inode number can be used again.
    const bool same = ::stat(moved.c_str(), &st) == 0 && SameFile(st, judgedStat);
    const std::optional<TLockHolder> now = ReadLockHolder(moved);
    if (!same || !now || now->Token != judged.Token) {
        // link fails if the name exists, where a rename would replace a newer lock.
        if (::link(moved.c_str(), lockFile.c_str()) != 0) {
            // A third process made a lock meanwhile; the moved one's holder will see at its
            // next check that it lost the lock.
        }
    }
    ::unlink(moved.c_str());
}

}  // namespace

TLockPolicy LockPolicy() { return gPolicy; }
void SetLockPolicy(const TLockPolicy& policy) { gPolicy = policy; }

// Time and Token stay empty; the TLockFile constructor sets them for each attempt.
TLockHolder ThisProcessHolder() {
    TLockHolder h;
    h.User = UserName();
    h.Host = HostName();
    h.Pid = ::getpid();
    return h;
}

// Three outcomes: no value when the file does not exist, an empty holder when it cannot be read,
// and otherwise the parsed one. An empty holder still counts as a lock by someone unknown.
std::optional<TLockHolder> ReadLockHolder(const fs::path& lockFile) {
    try {
        return ParseHolder(platform::ReadRegularFile(lockFile, 64 * 1024));
    } catch (const platform::EFileError& e) {
        if (e.Fault() == platform::TFileFault::System && e.Errno() == ENOENT) return std::nullopt;
        return TLockHolder{};
    }
}

std::string LockBusyText(const std::string& subject, const TLockHolder& holder) {
    std::string text = subject;
    if (holder.User.empty() && holder.Host.empty()) {
        text += " er låst av en annen bruker.";
    } else {
        text +=
            " er i bruk av " + (holder.User.empty() ? std::string("en annen bruker") : holder.User);
        if (!holder.Host.empty()) text += " på " + holder.Host;
        if (holder.Time != Clock::time_point{}) text += " (siden " + TimeText(holder.Time) + ")";
        text += ".";
    }
    return text + " Prøv igjen om litt.";
}

// The base class is initialised before holder_, so the text is built before the holder is moved
// from.
ELockBusy::ELockBusy(const std::string& subject, TLockHolder holder)
    : EIniDbError(LockBusyText(subject, holder)), holder_(std::move(holder)) {}

bool IsStaleLock(const fs::path& lockFile, const TLockHolder& holder) {
    struct stat st {};
    if (::stat(lockFile.c_str(), &st) != 0) return false;  // gone already: simply try again
    const Clock::time_point now =
        support::SystemInputs().Now ? support::SystemInputs().Now() : Clock::now();
    const Clock::time_point modified = Clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    Clock::time_point taken = modified;
    // The later of the two times counts, so a disagreement makes the lock look younger and it is
    // left alone longer.
    if (holder.Time != Clock::time_point{}) taken = std::max(taken, holder.Time);
    if (now - taken < gPolicy.StaleAfter) return false;

    // A live holder keeps its flock. The probe's own lock goes with the descriptor at once.
    bool flockFree = false;
    // O_NONBLOCK keeps the open from hanging on a pipe, and O_NOFOLLOW refuses a symbolic link.
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            flockFree = true;
        else if (errno == EWOULDBLOCK) {
            ::close(fd);
            return false;
        }
        ::close(fd);
    }
    if (!holder.Host.empty() && holder.Host == HostName()) {
        if (flockFree) return true;
        // Reached when the flock could not be tested. Signal 0 sends nothing and only asks whether
        // the process exists; any error but ESRCH leaves the lock in force.
        return holder.Pid > 0 && ::kill(static_cast<pid_t>(holder.Pid), 0) != 0 && errno == ESRCH;
    }
    // Another machine's processes cannot be seen from here: after two minutes of a lock that
    // is held for the moment of a save, its holder has died.
    return true;
}

TLockFile::TLockFile(fs::path lockFile, const std::string& subject)
    : fileName_(std::move(lockFile)), holder_(ThisProcessHolder()) {
    for (int attempt = 0;; ++attempt) {
        // Renewed for each attempt, so the file shows when the lock was taken and not when the
        // waiting began.
        holder_.Time = support::SystemInputs().Now ? support::SystemInputs().Now() : Clock::now();
        holder_.Token = holder_.Host + "-" + std::to_string(holder_.Pid) + "-" + RandomToken();
        // O_EXCL makes the check and the creation one step, so only one of several processes can
        // succeed.
        const int fd =
            ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            // Where flock is not supported the lock file alone serves.
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
            if (!WriteAll(fd_, HolderText(holder_))) {
                // Kept first, because the calls in Release may change errno.
                const int error = errno;
                Release();
                throw EIniDbError("Kan ikke låse " + PathText(fileName_) + ": " +
                                  platform::ErrnoText(error));
            }
            return;
        }
        if (errno != EEXIST)
            throw EIniDbError("Kan ikke låse " + PathText(fileName_) + ": " +
                              platform::ErrnoText(errno));
        const std::optional<TLockHolder> other = ReadLockHolder(fileName_);
        if (!other) continue;  // released just now
        struct stat st {};
        // The stat result goes on to TakeOver, which uses it to check that it moved this same
        // file.
        if (::stat(fileName_.c_str(), &st) == 0 && IsStaleLock(fileName_, *other)) {
            TakeOver(fileName_, *other, st, holder_.Token);
            continue;
        }
        // With Retries 3, attempts 0 to 2 may pause and attempt 3 throws. Passes that end in
        // continue count too, but do not wait.
        if (attempt >= gPolicy.Retries) throw ELockBusy(subject, *other);
        Pause();
    }
}

TLockFile::~TLockFile() { Release(); }

// Reads the file again each time, since another process may have taken the lock over as stale.
bool TLockFile::Held() const {
    if (fd_ < 0) return false;
    const std::optional<TLockHolder> now = ReadLockHolder(fileName_);
    return now && now->Token == holder_.Token;
}

// May be called more than once. The name is removed before the descriptor is closed, so the flock
// covers the file for as long as others can find it.
void TLockFile::Release() {
    if (fd_ < 0) return;
    // Only our own lock file is removed: one taken over as stale belongs to its new holder.
    if (Held()) ::unlink(fileName_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace korvant::persist
