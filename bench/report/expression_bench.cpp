// Goal: 100 000 evaluations of a 40-character expression in at most 0.1 s.
#include <benchmark/benchmark.h>

#include <string>

#include "report/expression.h"

namespace {

using korvant::report::TExpression;

// Times 100 000 evaluations per iteration in three ways: with the text set once, with the text set
// again before each evaluation, and with variables answered by a callback. The gap between the
// first two is the cost of SetText. Each loop sums its results so that no evaluation can be
// optimized away.
constexpr const char* Numbers = "(12,5+3*4)/2-MIN(3;4;5)+MAX(2;7)^2*1,250";  // 40 characters
// With A as 3 the condition A>2 holds, and with B as 1,5 the chosen branch is (12,5+6)/2, or 9,25.
constexpr const char* WithVariables = "IF(A>2;(12,5+B*4)/2;0)-MIN(3;4;5)*2^3+70";

void BM_Evaluate100k(benchmark::State& state) {
    TExpression e(Numbers);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 100000; ++i) sum += e.Evaluate();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Evaluate100k)->Unit(benchmark::kMillisecond);

void BM_SetTextAndEvaluate100k(benchmark::State& state) {
    TExpression e;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 100000; ++i) {
            e.SetText(Numbers);
            sum += e.Evaluate();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SetTextAndEvaluate100k)->Unit(benchmark::kMillisecond);

void BM_EvaluateWithVariables100k(benchmark::State& state) {
    TExpression e(WithVariables);
    // Answers with text, as 3 for A and 1,5 for any other name, so turning it into a number is
    // part of each evaluation.
    e.SetOnVariable([](std::string_view name) { return std::string(name == "A" ? "3" : "1,5"); });
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 100000; ++i) sum += e.Evaluate();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EvaluateWithVariables100k)->Unit(benchmark::kMillisecond);

}  // namespace
