#include "platform/remove_on_signal.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace korvant::platform {

namespace {

// Fixed slots, so the handler touches nothing but atomics and plain bytes. A slot is free (0),
// being filled or emptied (1), or names a live file (2). Room for the temporary files of a few
// writers and the files an unzip keeps aside until it is done.
constexpr int kSlots = 256;
struct TSlot {
    std::atomic<int> State{0};
    char Path[PATH_MAX];
};
TSlot gSlots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

int SignalIndex(int sig) {
    for (int i = 0; i < 3; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

void OnSignal(int sig, siginfo_t* info, void* context) {
    const int i = SignalIndex(sig);
    if (i < 0) return;
    const struct sigaction& prev = gPrevious[i];
    // The program's own handler decides what happens; its files are its business.
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, context);
            return;
        }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    const int saved = errno;
    for (TSlot& slot : gSlots)
        if (slot.State.load(std::memory_order_acquire) == 2) ::unlink(slot.Path);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Blocked while this handler runs: delivered, with the default action, once it returns.
    ::raise(sig);
    errno = saved;
}

void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            struct sigaction current {};
            if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
            // An ignored signal (nohup) stays ignored.
            if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
            gPrevious[i] = current;
            struct sigaction ours {};
            ours.sa_sigaction = OnSignal;
            ours.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&ours.sa_mask);
            for (int s : kSignals) sigaddset(&ours.sa_mask, s);
            ::sigaction(kSignals[i], &ours, nullptr);
        }
    });
}

}  // namespace

TRemoveOnSignal::TRemoveOnSignal(const std::filesystem::path& path) {
    InstallHandlers();
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) full = path;
    const std::string text = full.string();
    if (text.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!gSlots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSlots[i].Path, text.c_str(), text.size() + 1);
        gSlots[i].State.store(2, std::memory_order_release);
        slot_ = i;
        return;
    }
}

TRemoveOnSignal& TRemoveOnSignal::operator=(TRemoveOnSignal&& other) noexcept {
    if (this != &other) {
        Release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void TRemoveOnSignal::Release() noexcept {
    if (slot_ >= 0) gSlots[slot_].State.store(0, std::memory_order_release);
    slot_ = -1;
}

TSignalBlock::TSignalBlock() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

TSignalBlock::~TSignalBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void RemoveWatched(const std::filesystem::path& path, TRemoveOnSignal& watch) noexcept {
    TSignalBlock block;
    if (!path.empty()) ::unlink(path.c_str());
    watch.Release();
}

}  // namespace korvant::platform
