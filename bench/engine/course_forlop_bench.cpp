// The full course text of a 30-year monthly annuity loan, calculation included.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "engine/course/simlaan.h"
#include "engine/finansiering.h"
#include "leasing.h"

namespace {

using namespace korvant::engine;

constexpr std::uint16_t kLoanBuffer = 32768;

// A 30-year monthly annuity loan with every course option.
constexpr const char* kLoan30Years[][2] = {
    {"INVESTERING", "2500000"}, {"MVABELAGT", "TRUE"},   {"MVAPLIKTIG", "TRUE"},
    {"LBELOP", "2000000"},      {"RNTSATS", "5,2500"},   {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},     {"LOPETIDY", "30"},      {"LOPETIDM", "0"},
    {"LNTYPE", "Annuitet"},     {"PROVISJON", "50"},     {"ETBLGBYR", "2500"},
    {"AVSKRSATS", "20,0000"},   {"INFLASJON", "2,5000"}, {"SALGSPRIS", "400000"},
    {"BRUKSTIDY", "30"},
};

// Through the library's exports, as the front end asks for it.
void BM_ForlopLoan30YearsExports(benchmark::State& state) {
    static std::array<char, kLoanBuffer + 1> buffer;
    std::size_t length = 0;
    for (auto _ : state) {
        const LeasHandle loan = LaanInitialize();
        for (const auto& input : kLoan30Years) LaanInput(loan, input[0], input[1]);
        const int16_t status = LaanGetResult(loan, "FORLOP", 99, buffer.data(), kLoanBuffer);
        if (status != 0) state.SkipWithError("the calculation failed");
        length = std::string(buffer.data()).size();
        LaanTerminate(loan);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_ForlopLoan30YearsExports)->Unit(benchmark::kMicrosecond);

// The same loan set up by the loan calculation's own recipe.
void SetUpLoan30Years(TSimLaan& sim) {
    TInputs inputs;
    for (const auto& input : kLoan30Years) inputs.Update(input[0], input[1]);
    SetUpLoanSimulation(sim, inputs);
}

// The simulation with its course directly, without the input store.
void BM_ForlopLoan30YearsSimulation(benchmark::State& state) {
    static std::array<char, kLoanBuffer> buffer;
    std::size_t length = 0;
    for (auto _ : state) {
        TSimLaan sim;
        SetUpLoan30Years(sim);
        sim.EnsureRun();
        if (sim.Status != 0) state.SkipWithError("the run failed");
        length = sim.WriteCourse(99, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_ForlopLoan30YearsSimulation)->Unit(benchmark::kMicrosecond);

// The course text alone, from a finished run.
void BM_ForlopLoan30YearsTextOnly(benchmark::State& state) {
    static std::array<char, kLoanBuffer> buffer;
    TSimLaan sim;
    SetUpLoan30Years(sim);
    sim.EnsureRun();
    if (sim.Status != 0) state.SkipWithError("the run failed");
    std::size_t length = 0;
    for (auto _ : state) {
        length = sim.WriteCourse(99, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_ForlopLoan30YearsTextOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
