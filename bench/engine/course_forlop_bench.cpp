// The full course text of a 30-year monthly annuity loan, calculation included.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "engine/course/simlaan.h"
#include "leasing.h"

namespace {

using namespace korvant::engine;

constexpr std::uint16_t kLoanBuffer = 32768;

// Through the library's exports, as the front end asks for it.
void BM_ForlopLoan30YearsExports(benchmark::State& state) {
    static std::array<char, kLoanBuffer + 1> buffer;
    const char* inputs[][2] = {
        {"INVESTERING", "2500000"}, {"MVABELAGT", "TRUE"},   {"MVAPLIKTIG", "TRUE"},
        {"LBELOP", "2000000"},      {"RNTSATS", "5,2500"},   {"TERMLEN", "30"},
        {"DATO", "15.01.2024"},     {"LOPETIDY", "30"},      {"LOPETIDM", "0"},
        {"LNTYPE", "Annuitet"},     {"PROVISJON", "50"},     {"ETBLGBYR", "2500"},
        {"AVSKRSATS", "20,0000"},   {"INFLASJON", "2,5000"}, {"SALGSPRIS", "400000"},
        {"BRUKSTIDY", "30"},
    };
    std::size_t length = 0;
    for (auto _ : state) {
        const LeasHandle loan = LaanInitialize();
        for (const auto& input : inputs) LaanInput(loan, input[0], input[1]);
        const int16_t status = LaanGetResult(loan, "FORLOP", 99, buffer.data(), kLoanBuffer);
        if (status != 0) state.SkipWithError("the calculation failed");
        length = std::string(buffer.data()).size();
        LaanTerminate(loan);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_ForlopLoan30YearsExports)->Unit(benchmark::kMicrosecond);

// A 30-year monthly annuity loan with every course option, as the loan calculation sets it up.
void SetUpLoan30Years(TSimLaan& sim) {
    const TPackedDate start = MakeDate(15, 1, 2024);
    sim.SetParameter(param::Calendar, "366");
    sim.SetParameter(param::InterestMethod, "0");
    sim.SetParameter(param::EstablishmentProgram, "BROF");
    sim.SetParameter(param::TermProgram, "AROBF");
    sim.SetParameter(param::TermZeroProgram, "UR");
    sim.SetParameter(param::FirstTermProgram, "CAROBF");
    sim.SetParameter(param::Rate, "5.25");
    sim.SetParameter(param::TermLength, "30");
    sim.SetParameter(param::LoanAmount, "2000000");
    sim.SetParameter(param::PayoutDate, "15.01.24");
    sim.SetParameter(param::FirstDue, "15.02.24");
    sim.SetParameter(param::Duration, "10800");
    sim.SetParameter(param::TermFee, "50");
    sim.SetParameter(param::EstablishmentFee, "2500");
    sim.LastTermDate = AddMonths(start, 360);
    sim.LoanAmountValue = 2000000;
    sim.ObjectPriceValue = 2500000;
    sim.VatCharged = sim.VatRegistered = true;
    sim.DepreciationRate = 20;
    sim.DiscountRate = 2.5;
    sim.RegistrationFee = 1690;
    sim.TermFeeInput = 50;
    sim.UsePeriod = 360;
    sim.SalePrice = 400000;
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
