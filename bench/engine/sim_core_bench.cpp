// The simulation core on its own and behind the exports: a 5-year monthly lease from fresh
// inputs to EFFRNT and TERMBELOP, a 30-year annuity loan whose term amount is searched, and
// the allocations of a run (which must not grow with the number of events).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "engine/sim/simulering.h"
#include "leasing.h"

namespace {
// Times the simulation core directly and through the exported functions, and counts the heap
// allocations of a run. The replaced operator new raises this counter, and the allocation
// benchmark reads it before and after a step and reports the difference. The core benchmarks fill
// a new TSimulering with numbered parameters and then ask for results; the export benchmarks do
// the same with named inputs between initialize and terminate. The counter is atomic because
// operator new can be called from any thread.
std::atomic<long> gAllocations{0};
}  // namespace

// The counting operator new pairs malloc with free on purpose; g++ 12 cannot see that
// through the inlined replacements and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the allocation function for the whole program, so allocations inside the engine and the
// benchmark library count too. The standard array form calls this one by default and is counted
// with it.
void* operator new(std::size_t size) {
    // Relaxed order is enough, as the counter guards no other data.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like memory running out, so a request for zero
    // bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace korvant::engine;

// Fills a lease into a fresh simulation; days must agree with the last term date set below. The
// caller's 1800 days are 60 terms of 30 days.
void Leasing(TSimulering& s, const char* days) {
    // The pairs are applied in list order and number 18 occurs twice, with 0 before number 2 and 1
    // after it. A map keyed by number would lose one of the two calls.
    const std::pair<int, const char*> list[] = {
        {17, "366"},     {47, "AREBOFK"},  {49, "X"},  {22, "LEASING"}, {18, "0"},
        {50, "BROF"},    {2, "7.5"},       {18, "1"},  {12, "30"},      {1, "225000"},
        {9, "15.01.24"}, {10, "15.01.24"}, {15, days}, {7, "50"},       {24, "2500"}};
    for (const auto& [n, t] : list) s.SetParameter(n, t);
    s.TargetBalance = s.Residual = 50000;
    s.EndProgram.Assign("B");
    // 59 months after 15.01.2024 is 15.12.2028, which makes 60 monthly dates when both ends are
    // counted.
    s.LastTermDate = AddMonths(MakeDate(15, 1, 2024), 59);
}

// Unlike the lease, the date in parameter 10 lies a month after the one in parameter 9, and no
// balance, end program or last term date is set.
void Annuity(TSimulering& s, const char* days) {
    const std::pair<int, const char*> list[] = {
        {17, "366"},     {18, "0"},        {50, "BROF"}, {47, "AROBF"}, {49, "UR"},
        {48, "CAROBF"},  {2, "4.95"},      {18, "0"},    {12, "30"},    {1, "2500000"},
        {9, "15.01.24"}, {10, "15.02.24"}, {15, days},   {7, "50"},     {24, "2500"}};
    for (const auto& [n, t] : list) s.SetParameter(n, t);
}

void BM_SimLeasing5Years(benchmark::State& state) {
    char rate[40], amount[40];
    for (auto _ : state) {
        // A new object for each iteration keeps results of an earlier run from being reused;
        // setting the parameters is therefore part of the time.
        TSimulering s;
        Leasing(s, "1800");
        // A failed run stops the program, so a quick refusal cannot pass for a fast calculation.
        if (s.GetCoreResult("EFFRNT", rate, sizeof rate) != 0) std::abort();
        s.GetCoreResult("TERMBELOP", amount, sizeof amount);
        benchmark::DoNotOptimize(rate);
        benchmark::DoNotOptimize(amount);
    }
}
BENCHMARK(BM_SimLeasing5Years);

void BM_SimAnnuity30Years(benchmark::State& state) {
    char rate[40], amount[40];
    int trials = 0;
    for (auto _ : state) {
        TSimulering s;
        Annuity(s, "10800");
        if (s.GetCoreResult("EFFRNT", rate, sizeof rate) != 0) std::abort();
        s.GetCoreResult("TERMBELOP", amount, sizeof amount);
        // Overwritten on each pass, so the counter shows the last run; all passes use the same
        // inputs.
        trials = s.SearchTrials();
        benchmark::DoNotOptimize(rate);
    }
    state.counters["search_trials"] = trials;
}
BENCHMARK(BM_SimAnnuity30Years);

// Allocations of one whole run (parameters included) for a 1-year and a 30-year loan: the
// same count means nothing is allocated per event.
void BM_SimAllocationsPerRun(benchmark::State& state) {
    // 360 days are 12 terms of 30 days and 10800 are 360 terms. An argument other than 1 selects
    // the long loan.
    const char* days = state.range(0) == 1 ? "360" : "10800";
    long allocations = 0, setup = 0;
    for (auto _ : state) {
        const long start = gAllocations.load();
        TSimulering s;
        Annuity(s, days);
        // Covers the construction of the simulation as well as its parameters.
        setup = gAllocations.load() - start;
        char rate[40];
        // Read again after the setup, so the difference holds only what GetCoreResult allocates.
        // The rate buffer is on the stack and adds nothing.
        const long before = gAllocations.load();
        s.GetCoreResult("EFFRNT", rate, sizeof rate);
        allocations = gAllocations.load() - before;
    }
    state.counters["allocations_in_run"] = static_cast<double>(allocations);
    state.counters["allocations_setting_parameters"] = static_cast<double>(setup);
}
BENCHMARK(BM_SimAllocationsPerRun)->Arg(1)->Arg(30);

struct Input {
    const char* name;
    const char* value;
};

// The same path as a front end: text inputs by name, two results, and a terminate for each
// initialize, all inside the timed loop. Rates are written with a decimal comma here, while the
// core's parameters above use a point.
void BM_ExportsLeasing5Years(benchmark::State& state) {
    constexpr Input inputs[] = {{"INVESTERING", "312500"}, {"INVESTERINGEXMVA", "250000"},
                                {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
                                {"RNTSATS", "7,5000"},     {"TERMLEN", "30"},
                                {"DATO", "15.01.2024"},    {"LOPETIDY", "5"},
                                {"LOPETIDM", "0"},         {"PROVISJON", "50"},
                                {"ETBLGBYR", "2500"},      {"SLUTTSLD", "50000"},
                                {"FORSKUDD", "25000"},     {"INFLASJON", "2,5000"},
                                {"AVSKRSATS", "20"}};
    char rate[64], amount[64];
    for (auto _ : state) {
        const LeasHandle h = LeasInitialize();
        for (const Input& in : inputs) LeasInput(h, in.name, in.value);
        if (LeasGetResult(h, "EFFRNT", 0, rate, sizeof rate - 1) != 0) std::abort();
        LeasGetResult(h, "TERMBELOP", 0, amount, sizeof amount - 1);
        LeasTerminate(h);
        benchmark::DoNotOptimize(rate);
    }
}
BENCHMARK(BM_ExportsLeasing5Years);

void BM_ExportsAnnuity30Years(benchmark::State& state) {
    constexpr Input inputs[] = {
        {"INVESTERING", "3125000"}, {"MVABELAGT", "FALSE"}, {"RNTSATS", "4,9500"},
        {"TERMLEN", "30"},          {"DATO", "15.01.2024"}, {"LOPETIDY", "30"},
        {"LOPETIDM", "0"},          {"PROVISJON", "50"},    {"ETBLGBYR", "2500"},
        {"LNTYPE", "Annuitet"},     {"LBELOP", "2500000"},  {"INFLASJON", "2,5000"}};
    // Static storage keeps 32 KB off the stack. Both results use this buffer, so TERMBELOP
    // overwrites EFFRNT.
    static char buffer[32768];
    for (auto _ : state) {
        const LeasHandle h = LaanInitialize();
        for (const Input& in : inputs) LaanInput(h, in.name, in.value);
        if (LaanGetResult(h, "EFFRNT", 0, buffer, sizeof buffer - 1) != 0) std::abort();
        LaanGetResult(h, "TERMBELOP", 0, buffer, sizeof buffer - 1);
        LaanTerminate(h);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_ExportsAnnuity30Years);

}  // namespace
