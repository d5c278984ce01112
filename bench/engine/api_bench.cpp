// The engine through its exports: create, twenty inputs, a result that an input check
// refuses, terminate. Measures the fixed cost the front end pays on every change.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "leasing.h"

namespace {

struct Input {
    const char* name;
    const char* value;
};

// Everything a front end sends, with a rate of 0 so the last check refuses it.
constexpr Input kLeasingInputs[20] = {
    {"INVESTERING", "312500"}, {"INVESTERINGEXMVA", "250000"},
    {"IMPORTAVGIFT", "0"},     {"MVABELAGT", "TRUE"},
    {"MVAPLIKTIG", "TRUE"},    {"INVAVGIFT", "FALSE"},
    {"RNTSATS", "0,0000"},     {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "3"},
    {"LOPETIDM", "0"},         {"PROVISJON", "50"},
    {"ETBLGBYR", "2500"},      {"SLUTTSLD", "50000"},
    {"INFLASJON", "2,5000"},   {"AVSKRSATS", "20,0000"},
    {"FORSKUDD", "25000"},     {"FORTSLEIEY", "1"},
    {"FORTSLEIEM", "0"},       {"KJOPSPRIS", "40000"},
};

constexpr Input kLoanInputs[20] = {
    {"INVESTERING", "312500"}, {"INVESTERINGEXMVA", "250000"},
    {"IMPORTAVGIFT", "0"},     {"MVABELAGT", "TRUE"},
    {"MVAPLIKTIG", "TRUE"},    {"INVAVGIFT", "FALSE"},
    {"RNTSATS", "0,0000"},     {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "5"},
    {"LOPETIDM", "0"},         {"PROVISJON", "50"},
    {"ETBLGBYR", "2500"},      {"SLUTTSLD", "0"},
    {"INFLASJON", "2,5000"},   {"AVSKRSATS", "20,0000"},
    {"LNTYPE", "Annuitet"},    {"LBELOP", "250000"},
    {"EGENKAP", "62500"},      {"SALGSPRIS", "0"},
};

void BM_LeasingRefusedByCheck(benchmark::State& state) {
    char buffer[8096];
    for (auto _ : state) {
        const LeasHandle h = LeasInitialize();
        for (const Input& in : kLeasingInputs) LeasInput(h, in.name, in.value);
        const int16_t status = LeasGetResult(h, "EFFRNT", 0, buffer, sizeof buffer - 1);
        if (status != 3) std::abort();
        LeasTerminate(h);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_LeasingRefusedByCheck);

void BM_LoanRefusedByCheck(benchmark::State& state) {
    static char buffer[32768];
    for (auto _ : state) {
        const LeasHandle h = LaanInitialize();
        for (const Input& in : kLoanInputs) LaanInput(h, in.name, in.value);
        const int16_t status = LaanGetResult(h, "EFFRNT", 0, buffer, sizeof buffer - 1);
        if (status != 3) std::abort();
        LaanTerminate(h);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_LoanRefusedByCheck);

constexpr Input kFiveYearLeasing[] = {
    {"INVESTERING", "312500"}, {"INVESTERINGEXMVA", "250000"},
    {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
    {"RNTSATS", "6,5000"},     {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "5"},
    {"LOPETIDM", "0"},         {"PROVISJON", "50"},
    {"ETBLGBYR", "2500"},      {"SLUTTSLD", "25000"},
    {"FORSKUDD", "25000"},     {"AVSKRSATS", "20"},
    {"INFLASJON", "2,5000"},
};

constexpr Input kFiveYearLoan[] = {
    {"INVESTERING", "312500"}, {"MVABELAGT", "TRUE"},   {"MVAPLIKTIG", "TRUE"},
    {"RNTSATS", "6,5000"},     {"TERMLEN", "30"},       {"DATO", "15.01.2024"},
    {"LOPETIDY", "5"},         {"LOPETIDM", "0"},       {"PROVISJON", "50"},
    {"ETBLGBYR", "2500"},      {"LNTYPE", "Annuitet"},  {"LBELOP", "250000"},
    {"AVSKRSATS", "20"},       {"INFLASJON", "2,5000"},
};

// Fresh inputs to the effective rate and the payment of a 5-year monthly lease.
void BM_LeasingFiveYears(benchmark::State& state) {
    char buffer[8096];
    for (auto _ : state) {
        const LeasHandle h = LeasInitialize();
        for (const Input& in : kFiveYearLeasing) LeasInput(h, in.name, in.value);
        if (LeasGetResult(h, "EFFRNT", 0, buffer, sizeof buffer - 1) != 0) std::abort();
        if (LeasGetResult(h, "TERMBELOP", 0, buffer, sizeof buffer - 1) != 0) std::abort();
        LeasTerminate(h);
    }
}
BENCHMARK(BM_LeasingFiveYears);

// The comparison of a 5-year lease and a 5-year loan, both recalculated by Compare.
void BM_CompareFiveYears(benchmark::State& state) {
    char buffer[8096];
    const LeasHandle leasing = LeasInitialize();
    const LeasHandle loan = LaanInitialize();
    for (const Input& in : kFiveYearLeasing) LeasInput(leasing, in.name, in.value);
    for (const Input& in : kFiveYearLoan) LaanInput(loan, in.name, in.value);
    for (auto _ : state) {
        if (Compare(leasing, loan, "FORLOP", buffer, sizeof buffer - 1) != 0) std::abort();
        benchmark::DoNotOptimize(buffer);
    }
    LeasTerminate(leasing);
    LaanTerminate(loan);
}
BENCHMARK(BM_CompareFiveYears);

// Every result the front end reads of a 30-year annuity loan with an establishment fee: the
// rate without the fee comes from a run of its own, the others from the run with the fee.
void BM_LoanEveryResult30Years(benchmark::State& state) {
    constexpr Input inputs[] = {{"INVESTERING", "3125000"}, {"RNTSATS", "4,9500"},
                                {"TERMLEN", "30"},          {"DATO", "15.01.2024"},
                                {"LOPETIDY", "30"},         {"PROVISJON", "50"},
                                {"ETBLGBYR", "2500"},       {"LNTYPE", "Annuitet"},
                                {"LBELOP", "2500000"},      {"INFLASJON", "2,5000"}};
    static char buffer[32768];
    for (auto _ : state) {
        const LeasHandle h = LaanInitialize();
        for (const Input& in : inputs) LaanInput(h, in.name, in.value);
        for (const char* key : {"EFFRNT", "EFFRNTEXGB", "TERMBELOP", "SUMTOT", "SUMTOTEXMVA",
                                "SUMSKATTEFF", "SUMMVA", "SUMNETTO", "SUMNETTONV"})
            if (LaanGetResult(h, key, 0, buffer, sizeof buffer - 1) != 0) std::abort();
        LaanTerminate(h);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_LoanEveryResult30Years);

}  // namespace
