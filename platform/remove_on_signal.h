// Files that must not outlive a process ended by SIGINT, SIGTERM or SIGHUP: temporary files
// being written, private copies of customer data. One handler for the whole program removes
// every registered path (unlink) before the signal ends the process as it would have.
//
// A signal the process ignores stays ignored, and a handler the program installed before the
// first registration runs instead (the program then cleans up itself). The list has a fixed
// size; a path that does not fit is not watched (it still goes with its owner).
#pragma once

#include <signal.h>

#include <filesystem>

namespace korvant::platform {

class TRemoveOnSignal {
public:
    TRemoveOnSignal() = default;
    // Watches `path` from now on. Make the file inside a TSignalBlock and register it there,
    // so that no signal falls between the two.
    explicit TRemoveOnSignal(const std::filesystem::path& path);
    ~TRemoveOnSignal() { Release(); }
    TRemoveOnSignal(TRemoveOnSignal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    TRemoveOnSignal& operator=(TRemoveOnSignal&& other) noexcept;
    TRemoveOnSignal(const TRemoveOnSignal&) = delete;
    TRemoveOnSignal& operator=(const TRemoveOnSignal&) = delete;

    // Stops watching; the file itself stays. Called after the owner removed or renamed it.
    void Release() noexcept;
    bool IsWatching() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// Keeps SIGINT, SIGTERM and SIGHUP out of this thread while a watched file is made, renamed or
// removed, so that the list and the disk agree when the signal comes.
class TSignalBlock {
public:
    TSignalBlock() noexcept;
    ~TSignalBlock();
    TSignalBlock(const TSignalBlock&) = delete;
    TSignalBlock& operator=(const TSignalBlock&) = delete;

private:
    sigset_t old_;
};

// Removes `path` and stops watching it, with the signals kept out in between.
void RemoveWatched(const std::filesystem::path& path, TRemoveOnSignal& watch) noexcept;

}  // namespace korvant::platform
