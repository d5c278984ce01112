// The one change timer of the process: fields with ChangeDelay raise their change event once
// the user pauses. It ticks every 400 ms and fires the bound control's change on the third
// tick since the last start; starting a running timer only resets the count, so the event
// comes 0,8 to 1,2 s after the last key.
#pragma once

#include <memory>

#include "controls/widgets/clock.h"

namespace korvant::controls {

// A control whose change event the timer can raise.
class IDelayedChange {
public:
    virtual void FireChange() = 0;

protected:
    ~IDelayedChange() = default;
};

class TChangeEventTimer {
public:
    static constexpr int kTickMs = 400;
    static constexpr int kTicks = 3;

    // Made on first use (the first ChangeDelay switched on); freed when the application ends.
    static TChangeEventTimer& Instance();
    static bool Exists();

    // Binds to a control (stopped, count 0), or to none.
    void Bind(IDelayedChange* control);
    IDelayedChange* Bound() const { return bound_; }
    // A control going away drops the binding, so no tick reaches it.
    void Forget(IDelayedChange* control);

    void Start();
    void Stop();
    bool Active() const;

    ~TChangeEventTimer();

private:
    TChangeEventTimer() = default;
    void Tick();
    TTickSource& Source();

    std::unique_ptr<TTickSource> source_;
    int generation_ = -1;
    IDelayedChange* bound_ = nullptr;
    int count_ = 0;
};

}  // namespace korvant::controls
