// An exclusive lock between processes that also holds between machines sharing a folder (an
// SMB or NFS mount): a lock file created exclusively, naming its holder (user, machine, process,
// time). The holder also keeps an advisory lock (flock) on the file, so where advisory locks are
// shared a live holder is recognised however old its lock file is.
//
// A lock file is stale, and taken over, when it is older than the policy's StaleAfter (two
// minutes) and its holder is gone: on this machine when its process has ended (or no longer holds
// its flock); for another machine, whose processes cannot be seen from here, when nothing holds
// its flock. The holder's own time and the file's modification time must both be that old, so a
// machine whose clock is behind does not lose its lock early.
#pragma once

#include "app/persist/ini_db.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvant::persist {

// Who holds a lock file.
struct TLockHolder {
    std::string User;  // the user's login name
    std::string Host;  // the machine's name
    std::int64_t Pid = 0;
    std::chrono::system_clock::time_point Time{};  // when the lock was taken (epoch: unknown)
    std::string Token;                             // unique for each taking of a lock
};

// This process as a holder (user, machine, process), without time and token.
TLockHolder ThisProcessHolder();

// The holder a lock file names; nothing when there is no such file. A file that cannot be read
// or was left half-written gives a holder with empty fields.
std::optional<TLockHolder> ReadLockHolder(const std::filesystem::path& lockFile);

// How long a lock held by another process is waited for.
struct TLockPolicy {
    int Retries = 50;
    std::chrono::milliseconds Delay{100};
    // Waits one delay; empty: sleeps. Tests put a clock or a pipe of their own here.
    std::function<void(std::chrono::milliseconds)> Wait;
    std::chrono::seconds StaleAfter{120};
};
TLockPolicy LockPolicy();
void SetLockPolicy(const TLockPolicy& policy);

// The lock is held by someone else past the retries; what() names the holder.
class ELockBusy : public EIniDbError {
public:
    ELockBusy(const std::string& subject, TLockHolder holder);
    const TLockHolder& Holder() const { return holder_; }

private:
    TLockHolder holder_;
};

// One taking of the lock, released when it goes.
class TLockFile {
public:
    // Takes the lock on `lockFile`, waiting as the policy says and taking over a stale lock
    // file. Throws ELockBusy (the message begins with `subject`, "Saksbehandlerregisteret"),
    // or EIniDbError when the lock file cannot be made (a folder without write access).
    TLockFile(std::filesystem::path lockFile, const std::string& subject);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Removes the lock file when it is still ours. Later calls do nothing.
    void Release();
    // Whether the lock file is still ours (nobody took it over as stale meanwhile).
    bool Held() const;
    const TLockHolder& Holder() const { return holder_; }
    const std::filesystem::path& FileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
    TLockHolder holder_;
    int fd_ = -1;
};

// Whether the holder of `lockFile` (as read) is gone, by the rules above.
bool IsStaleLock(const std::filesystem::path& lockFile, const TLockHolder& holder);

// The text of a lock held by someone else: "<subject> er i bruk av <user> på <machine> (siden
// <time>). Prøv igjen om litt."
std::string LockBusyText(const std::string& subject, const TLockHolder& holder);

}  // namespace korvant::persist
