/*
 * Supplies the time and the repeating ticks behind NowMs and MakeTickSource, from Qt or from an
 * installed TManualClock. Manual sources register with their clock, which picks the next due one
 * in Advance; clock and source point at each other, so whichever goes first detaches itself from
 * the other. Both installing and removing a clock raise the generation, by which holders of a
 * source see that theirs is outdated.
 */
#include "controls/widgets/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace korvant::controls {

namespace {

TManualClock*& installedClock() {
    static TManualClock* clock = nullptr;
    return clock;
}

int& generation() {
    static int value = 0;
    return value;
}

class TQtTickSource final : public TTickSource {
public:
    TQtTickSource() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    }
    void Start(int intervalMs) override {
        // QTimer::start on a running timer would restart the interval and so lose the phase.
        if (!timer_.isActive()) timer_.start(intervalMs);
    }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

qint64 NowMs() {
    if (TManualClock* clock = installedClock()) return clock->Now();
    static QElapsedTimer elapsed = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return elapsed.elapsed();
}

std::unique_ptr<TTickSource> MakeQtTickSource() { return std::make_unique<TQtTickSource>(); }

class TManualClock::Source final : public TTickSource {
public:
    explicit Source(TManualClock* clock) : clock_(clock) { clock_->sources_.push_back(this); }
    ~Source() override {
        if (!clock_) return;
        auto& v = clock_->sources_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void Start(int intervalMs) override {
        if (active_) return;
        active_ = true;
        interval_ = std::max(intervalMs, 1);
        due_ = (clock_ ? clock_->now_ : 0) + interval_;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }

    qint64 due_ = 0;
    qint64 interval_ = 1;
    bool active_ = false;
    TManualClock* clock_;

    void Fire() {
        // Moved on before Tick, so a Stop and Start inside the callback sets its own due time.
        due_ += interval_;
        Tick();
    }
};

TManualClock::TManualClock() {
    installedClock() = this;
    ++generation();
}

TManualClock::~TManualClock() {
    for (Source* s : sources_) {
        s->clock_ = nullptr;
        s->active_ = false;
    }
    if (installedClock() == this) installedClock() = nullptr;
    ++generation();
}

void TManualClock::Advance(qint64 ms) {
    const qint64 end = now_ + ms;
    for (;;) {
        Source* next = nullptr;
        // Searched anew after each tick, as a callback may start, stop or remove sources;
        // Advance(1000) over a 400 ms source started at 0 fires at 400 and 800 and ends at 1000.
        for (Source* s : sources_)
            if (s->active_ && s->due_ <= end && (!next || s->due_ < next->due_)) next = s;
        if (!next) break;
        now_ = next->due_;
        next->Fire();
    }
    now_ = end;
}

std::unique_ptr<TTickSource> MakeTickSource() {
    if (TManualClock* clock = installedClock())
        return std::make_unique<TManualClock::Source>(clock);
    return MakeQtTickSource();
}

int ClockGeneration() { return generation(); }

}  // namespace korvant::controls
