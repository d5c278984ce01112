// Writing and reading the user's files so that neither can hurt: a write never leaves a torn
// or empty file and never replaces a device, a link or a file planted by someone else; a read
// never hangs on a FIFO nor eats memory on /dev/zero.
//
// Messages are UTF-8 and Norwegian and name the file as the caller gave it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/remove_on_signal.h"

namespace korvant::platform {

// The reason for an errno value as a short Norwegian text ("finnes ikke", "ingen tilgang").
// Values without a text of their own get the C library's text.
std::string ErrnoText(int error);

// A byte count as the messages show it: "16 MB" for whole mebibytes, else "1234 byte".
std::string SizeText(std::uint64_t bytes);

enum class TFileFault {
    System,      // the operating system refused; Errno() says why
    NotRegular,  // a folder, device, FIFO or socket where a file was expected
    TooLarge,    // past the size limit of the read
};

// "<action> «<file>»: <reason>", for example "Kan ikke lese «mal.rtf»: er ikke en vanlig fil".
class EFileError : public std::runtime_error {
public:
    EFileError(std::string_view action, const std::filesystem::path& path, TFileFault fault,
               std::string reason, int error = 0);

    const std::filesystem::path& Path() const { return path_; }
    TFileFault Fault() const { return fault_; }
    // The reason alone, for callers that put it after a fixed text of their own.
    const std::string& Reason() const { return reason_; }
    int Errno() const { return errno_; }

private:
    std::filesystem::path path_;
    TFileFault fault_;
    std::string reason_;
    int errno_;
};

// ---- Writing ---------------------------------------------------------------------------------

struct TSafeWriteOptions {
    // A character device or FIFO named on purpose (/dev/null, a pipe) is written straight
    // through, never replaced; so is a file reached through a descriptor link (/dev/stdout
    // redirected to a file: appended to). Off, devices and FIFOs are refused like every other
    // file that is not regular.
    bool WriteThroughDevices = false;
    // Permissions of a new file, before the umask. A replaced file keeps its own.
    mode_t NewFileMode = 0666;
    // Removes our dead temporary files in the folder first (see RemoveStaleTemporaryFiles).
    // Writers of many files into one folder turn it off and call that function once.
    bool RemoveStale = true;
};

// The prefix of every temporary file this module makes.
inline constexpr std::string_view kTemporaryPrefix = ".korvant-tmp-";

// One file being written. The bytes go to a temporary file in the target's folder, created
// exclusively (random name, mode 0600, links not followed); Commit() flushes it to the disk,
// gives it the mode and, where the process may, the owner of the file it replaces, renames it
// over the target and flushes the folder. Without Commit() the destructor removes it, so the
// old file stays as it was. A target that is a symbolic link is written at its destination.
//
// SIGINT, SIGTERM and SIGHUP remove the live temporary files before the process ends (when
// the signal's action is to end it; a handler the program installed itself runs instead).
class TSafeFile {
public:
    explicit TSafeFile(const std::filesystem::path& target, const TSafeWriteOptions& options = {});
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

    // The open descriptor, for writers that seek (the zip writer). Not closed by the caller.
    int Handle() const { return fd_; }
    // True when a device or FIFO is written directly (no temporary file; cannot seek).
    bool IsPassThrough() const { return passThrough_; }

    // Makes the new content the file's. Throws EFileError and leaves the old file on failure.
    void Commit();
    // Gives up now: the temporary file is removed.
    void Discard() noexcept;

    const std::filesystem::path& Target() const { return given_; }
    // The temporary file (empty for a pass-through or after Commit/Discard).
    const std::filesystem::path& TemporaryPath() const { return tempPath_; }

private:
    [[noreturn]] void Fail(int error) const;
    void OpenPassThrough(int flags, bool regular);
    void CheckTargetKind(bool atCommit);

    std::filesystem::path given_;     // as the caller named it, for messages
    std::filesystem::path folder_;    // absolute folder of the file that is replaced
    std::string name_;                // its name in that folder
    std::filesystem::path tempPath_;  // absolute
    std::string tempName_;
    TSafeWriteOptions options_;
    int fd_ = -1;
    int dirFd_ = -1;
    TRemoveOnSignal watch_;  // the temporary file, for the signal handler
    bool passThrough_ = false;
};

// Writes `bytes` as the whole new content of `target` through a TSafeFile.
void SafeWriteFile(const std::filesystem::path& target, std::string_view bytes,
                   const TSafeWriteOptions& options = {});

// Removes, in `folder`, the temporary files of ours that nobody writes any more: those of a
// process on this machine that has ended, and any older than a day. Failures are ignored.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// The process's umask, read without changing it.
mode_t CurrentUmask();

// ---- Reading ---------------------------------------------------------------------------------

// How large a file each kind of reader takes: one process-wide setting, which the program sets
// from its settings at start. Past the limit a read fails with TFileFault::TooLarge.
struct TReadLimits {
    std::uint64_t Documents = 64u << 20;  // templates, pictures, included and inserted documents
    std::uint64_t DataFiles = 16u << 20;  // INI files: settings, calculation files, merge data
};
TReadLimits ReadLimits();
void SetReadLimits(const TReadLimits& limits);

// A regular file opened for reading: the open never blocks (O_NONBLOCK), the kind is checked on
// the open descriptor (so a link to /dev/zero or a FIFO is refused), and reading past `limit`
// bytes throws TooLarge (a file that grows while it is read included).
class TReadFile {
public:
    TReadFile(const std::filesystem::path& path, std::uint64_t limit);
    ~TReadFile();
    TReadFile(TReadFile&& other) noexcept;
    TReadFile& operator=(TReadFile&&) = delete;
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    // Size at opening (at most the limit).
    std::uint64_t Size() const { return size_; }
    int Handle() const { return fd_; }
    // Hands the descriptor over (for a stream class that closes it); Read is not used after.
    int Release();

    // Up to `count` bytes; 0 at the end. Throws EFileError.
    std::size_t Read(void* buffer, std::size_t count);
    // The rest of the file.
    std::string ReadAll();

private:
    std::filesystem::path path_;
    std::uint64_t limit_;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    int fd_ = -1;
};

// The whole content of a regular file of at most `limit` bytes. Throws EFileError.
std::string ReadRegularFile(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace korvant::platform
