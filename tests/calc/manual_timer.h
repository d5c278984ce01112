// Timers on a manual clock: tests advance time and the due timers fire in order.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "app/calc/timer.h"

class ManualClock {
public:
    class Timer final : public korvant::calc::TDebounceTimer {
    public:
        explicit Timer(ManualClock& clock) : clock_(clock) {}
        void start(int ms) override {
            due_ = clock_.now_ + ms;
            active_ = true;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }
        long long due() const { return due_; }
        void tick() {
            active_ = false;
            fire();
        }

    private:
        ManualClock& clock_;
        long long due_ = 0;
        bool active_ = false;
    };

    korvant::calc::TimerFactory factory() {
        return [this] {
            auto t = std::make_unique<Timer>(*this);
            timers_.push_back(t.get());
            return std::unique_ptr<korvant::calc::TDebounceTimer>(std::move(t));
        };
    }

    void advance(long long ms) {
        const long long end = now_ + ms;
        while (true) {
            Timer* next = nullptr;
            for (Timer* t : timers_)
                if (t->isActive() && t->due() <= end && (!next || t->due() < next->due())) next = t;
            if (!next) break;
            now_ = next->due();
            next->tick();
        }
        now_ = end;
    }

    long long now() const { return now_; }

private:
    long long now_ = 0;
    std::vector<Timer*> timers_;
};
