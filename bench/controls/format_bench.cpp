// Every shown amount goes through FormatByMask("T0"); a course report formats many thousands.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "controls/filters.h"
#include "text/numbers.h"

namespace {

// Times the formatting of amounts, from texts made beforehand and from integers converted inside
// the loop, and then two formatting calls on one fixed value. The random input is drawn from fixed
// seeds before timing starts, so its cost stays out of the figures and repeated runs of one build
// see the same amounts.
std::vector<std::string> Amounts(size_t n) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> dist(-50'000'000, 50'000'000);
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(std::to_string(dist(rng)));
    return out;
}

// A million amounts per iteration, as texts already (the way the calculation objects hold them).
void BM_FormatByMaskT0_Million(benchmark::State& state) {
    const std::vector<std::string> amounts = Amounts(1'000'000);
    // Adding up the lengths and handing the sum to DoNotOptimize gives each result a use, so the
    // compiler cannot drop the calls.
    size_t total = 0;
    for (auto _ : state) {
        for (const std::string& a : amounts) {
            std::string shown = korvant::controls::FormatByMask(a, "T0");
            total += shown.size();
        }
        benchmark::DoNotOptimize(total);
    }
    // An item is one amount, not one iteration, so the factor must follow the count passed to
    // Amounts. The cast comes first to keep the product in 64 bits.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1'000'000);
}
BENCHMARK(BM_FormatByMaskT0_Million)->Unit(benchmark::kMillisecond);

// The same with the number-to-text step included.
void BM_FormatByMaskT0_FromIntegers_Million(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(-50'000'000, 50'000'000);
    std::vector<int> values(1'000'000);
    // Drawn before the loop, so only to_string and the formatting are timed.
    for (int& v : values) v = dist(rng);
    size_t total = 0;
    for (auto _ : state) {
        for (int v : values)
            total += korvant::controls::FormatByMask(std::to_string(v), "T0").size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1'000'000);
}
BENCHMARK(BM_FormatByMaskT0_FromIntegers_Million)->Unit(benchmark::kMillisecond);

void BM_FormatByMaskN3(benchmark::State& state) {
    const std::string value = "3,4567";
    for (auto _ : state) benchmark::DoNotOptimize(korvant::controls::FormatByMask(value, "N3"));
}
BENCHMARK(BM_FormatByMaskN3);

void BM_FloatToThousandsStr(benchmark::State& state) {
    double v = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(korvant::text::FloatToThousandsStr(v, 2));
}
BENCHMARK(BM_FloatToThousandsStr);

}  // namespace
