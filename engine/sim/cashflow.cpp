#include "engine/sim/cashflow.h"

#include <cmath>

namespace korvant::engine {

namespace {
constexpr double kTolerance = 0.0000001;
// The continuous rate stays within these bounds (about -99.3 % and +14 700 % a year);
// beyond them the rate is not sensible and the discount factors would overflow.
constexpr double kMinDelta = -5.0;
constexpr double kMaxDelta = 5.0;
}  // namespace

void TCashFlowTable::Clear() {
    count_ = 0;
    overflow_ = false;
    previous_ = 0;
    rate_ = 0.0;
    found_ = false;
    solved_ = false;
}

void TCashFlowTable::Add(TPackedDate date, double x) {
    if (count_ == 0) previous_ = date;
    if (x == 0.0 || !std::isfinite(x) || count_ >= kCapacity) {
        overflow_ = true;  // any refused entry
        return;
    }
    const auto i = static_cast<std::size_t>(count_);
    time_[i] = static_cast<float>(
        static_cast<double>(DayNumber360(date) - DayNumber360(previous_)) / 360.0);
    amount_[i] = static_cast<float>(-x);
    previous_ = date;
    ++count_;
    solved_ = false;
}

std::optional<double> TCashFlowTable::Solve() const {
    // Without money going both ways there is no root.
    bool in = false, out = false;
    for (int i = 0; i < count_; ++i) {
        in = in || amount_[static_cast<std::size_t>(i)] < 0.0f;
        out = out || amount_[static_cast<std::size_t>(i)] > 0.0f;
    }
    if (!in || !out) return std::nullopt;
    double delta = std::log(1.0 + 10.0 / 100.0);
    for (int step = 0; step < kMaxSteps; ++step) {
        double f = 0.0, df = 0.0;
        double discount = 1.0, elapsed = 0.0;
        double lastTime = -1.0, lastFactor = 1.0;
        for (int i = 0; i < count_; ++i) {
            const double t = time_[static_cast<std::size_t>(i)];
            // Terms are mostly equally spaced: reuse the factor of the previous gap.
            if (t != lastTime) {
                lastTime = t;
                lastFactor = std::exp(-delta * t);
            }
            discount *= lastFactor;
            elapsed += t;
            const double a = amount_[static_cast<std::size_t>(i)];
            f += a * discount;
            df -= a * elapsed * discount;
        }
        if (!std::isfinite(f) || !std::isfinite(df)) return std::nullopt;
        // A flat function (all money at one moment) has no rate either.
        if (df == 0.0) return std::nullopt;
        const double change = f / df;
        double next = delta - change;
        // Keep Newton inside the sensible range; a root outside it is reported as none.
        if (next > kMaxDelta) next = (delta + kMaxDelta) / 2.0;
        if (next < kMinDelta) next = (delta + kMinDelta) / 2.0;
        if (!std::isfinite(next)) return std::nullopt;
        const bool done = std::fabs(change) < kTolerance;
        delta = next;
        if (done) {
            const double rate = (std::exp(delta) - 1.0) * 100.0;
            if (!std::isfinite(rate) || rate > kMaxRate) return std::nullopt;
            return rate;
        }
    }
    return std::nullopt;
}

double TCashFlowTable::EffectiveRate() {
    if (!solved_) {
        const std::optional<double> rate = Solve();
        found_ = rate.has_value();
        rate_ = rate.value_or(-1.0);
        solved_ = true;
    }
    return rate_;
}

bool TCashFlowTable::RateFound() {
    EffectiveRate();
    return found_;
}

}  // namespace korvant::engine
