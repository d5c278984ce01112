/*
 * Delays a control's change event by counting ticks: a control binds itself, Start sets the count
 * to 0, and the tick that brings it to kTicks stops the source and calls FireChange on the bound
 * control. Source makes the tick source on first use.
 */
#include "controls/widgets/change_timer.h"

#include <QCoreApplication>

namespace korvant::controls {

namespace {

std::unique_ptr<TChangeEventTimer>& instance() {
    static std::unique_ptr<TChangeEventTimer> timer;
    return timer;
}

void freeInstance() { instance().reset(); }

}  // namespace

TChangeEventTimer& TChangeEventTimer::Instance() {
    auto& timer = instance();
    if (!timer) {
        timer.reset(new TChangeEventTimer);
        // The QTimer inside must go while the event loop's thread data still exists.
        if (QCoreApplication::instance()) qAddPostRoutine(freeInstance);
    }
    return *timer;
}

bool TChangeEventTimer::Exists() { return instance() != nullptr; }

TChangeEventTimer::~TChangeEventTimer() = default;

TTickSource& TChangeEventTimer::Source() {
    // A manual clock that came or went changes the generation; the replacement source takes over
    // the running state, and count_ is kept.
    if (!source_ || generation_ != ClockGeneration()) {
        const bool wasActive = source_ && source_->IsActive();
        source_ = MakeTickSource();
        generation_ = ClockGeneration();
        source_->SetOnTick([this] { Tick(); });
        if (wasActive) source_->Start(kTickMs);
    }
    return *source_;
}

void TChangeEventTimer::Bind(IDelayedChange* control) {
    Stop();
    bound_ = control;
}

void TChangeEventTimer::Forget(IDelayedChange* control) {
    if (bound_ != control) return;
    Stop();
    bound_ = nullptr;
}

void TChangeEventTimer::Start() {
    count_ = 0;
    Source().Start(kTickMs);
}

void TChangeEventTimer::Stop() {
    count_ = 0;
    if (source_) source_->Stop();
}

bool TChangeEventTimer::Active() const { return source_ && source_->IsActive(); }

void TChangeEventTimer::Tick() {
    if (++count_ < kTicks) return;
    // Stopped before the call, so the handler may bind or start the timer again.
    Stop();
    if (bound_) bound_->FireChange();
}

}  // namespace korvant::controls
