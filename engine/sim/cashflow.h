// The cash flows of a run and the effective yearly rate that discounts them to zero.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/dates.h"

namespace korvant::engine {

class TCashFlowTable {
public:
    static constexpr int kCapacity = 1200;
    // Newton steps before the solver gives up.
    static constexpr int kMaxSteps = 100;
    // Rates above this (percent) are not sensible.
    static constexpr double kMaxRate = 10000.0;

    void Clear();

    // x in the simulation's sign: payouts positive, customer payments negative. Zero
    // amounts and entries beyond the capacity are refused and set the overflow flag.
    void Add(TPackedDate date, double x);

    // Percent per year, continuous-compounding root converted to a yearly rate; -1 when no
    // sensible rate exists. Solved once, then cached until Clear or Add.
    double EffectiveRate();
    // Whether EffectiveRate found a rate (-1 is then a rate of -1 %, not the marker).
    bool RateFound();

    int Count() const { return count_; }
    bool Overflow() const { return overflow_; }
    bool Solved() const { return solved_; }
    // Years since the previous entry, and the amount (negated input) of entry i (0-based).
    float Time(int i) const { return time_[static_cast<std::size_t>(i)]; }
    float Amount(int i) const { return amount_[static_cast<std::size_t>(i)]; }

private:
    // The rate, or nothing when no sensible rate exists.
    std::optional<double> Solve() const;

    std::int32_t count_ = 0;
    bool overflow_ = false;
    TPackedDate previous_ = 0;
    std::array<float, kCapacity> time_{};
    std::array<float, kCapacity> amount_{};
    double rate_ = 0.0;
    bool found_ = false;
    bool solved_ = false;
};

}  // namespace korvant::engine
