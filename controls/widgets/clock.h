// Time for the controls: the change timer's ticks and the drop-down's re-open guard. The
// program runs on QTimer and a monotonic clock; tests install a TManualClock and advance it.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace korvant::controls {

// Monotonic milliseconds.
qint64 NowMs();

// A repeating tick (the change timer's 400 ms window timer).
class TTickSource {
public:
    virtual ~TTickSource() = default;
    // Starting a running source keeps its phase, as a window timer does.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    void SetOnTick(std::function<void()> fn) { onTick_ = std::move(fn); }

protected:
    void Tick() {
        if (onTick_) onTick_();
    }

private:
    std::function<void()> onTick_;
};

// A tick source on the Qt event loop (the default).
std::unique_ptr<TTickSource> MakeQtTickSource();

// Tests: replaces NowMs and every tick source made while it lives (MakeTickSource) with a
// clock that only moves on Advance. One at a time.
class TManualClock {
public:
    TManualClock();
    ~TManualClock();
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;

    qint64 Now() const { return now_; }
    // Moves the clock on, firing the due ticks in order.
    void Advance(qint64 ms);

private:
    class Source;
    friend class Source;
    friend std::unique_ptr<TTickSource> MakeTickSource();
    qint64 now_ = 0;
    std::vector<Source*> sources_;
};

// The tick source to use now: the manual clock's while one is installed, else a QTimer.
std::unique_ptr<TTickSource> MakeTickSource();
// Changes whenever a manual clock comes or goes, so that long-lived timers fetch a new source.
int ClockGeneration();

}  // namespace korvant::controls
