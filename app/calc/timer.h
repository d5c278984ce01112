// The debounce timer of a calculation object, behind an interface so that tests drive time
// without waiting. The program uses a QTimer (makeQtTimer); tests use a manual clock.
#pragma once

#include <functional>
#include <memory>

namespace korvant::calc {

class TDebounceTimer {
public:
    virtual ~TDebounceTimer() = default;
    // Starts (or restarts) a single-shot count of `ms` milliseconds.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setTimeout(std::function<void()> handler) { onTimeout_ = std::move(handler); }

protected:
    void fire() {
        if (onTimeout_) onTimeout_();
    }

private:
    std::function<void()> onTimeout_;
};

using TimerFactory = std::function<std::unique_ptr<TDebounceTimer>()>;

// A window timer on the Qt event loop of the calling thread.
std::unique_ptr<TDebounceTimer> makeQtTimer();

}  // namespace korvant::calc
