// The leasing and loan pages from the debounce tick to the results shown: the calculation
// object's tick, a fresh engine calculation fed with every input, the key figures read into
// the result fields and the yearly summary into the grid. On the Qt frames (offscreen; the
// platform is set here when the environment names none) and on the headless pages of
// korvant-cli; then korvant-cli calc of a 30-year loan file as a whole process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <array>
#include <memory>
#include <span>
#include <type_traits>

#include "app/calc/calc_manager.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/frames.h"
#include "app/ui/headless_page.h"
#include "controls/widgets/select_edits.h"

extern char** environ;

namespace {

using namespace korvant::ui;
using enum TPageCtl;

QApplication& App() {
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pages_bench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

struct TInput {
    TPageCtl ctl;
    const char* raw;
};

void Fill(TPageView& v, std::span<const TInput> inputs) {
    for (const TInput& in : inputs) v.SetRaw(in.ctl, in.raw);
}

// A five-year car lease, monthly, for a lessee registered for VAT.
void FillLease(TPageView& v) {
    static const TInput kLease[] = {
        {edPrisInklMva, "625000"}, {edForskudd, "50000"},    {edStartAvtale, "01.02.2025"},
        {edVarighetY, "5"},        {edSluttverdi, "150000"}, {edEtableringsgebyr, "3500"},
        {edTermingebyr, "75"},     {edRentesats, "6,9"},     {edInflasjon, "4"}};
    v.SetChecked(edMvaPliktigJa, true);
    Fill(v, kLease);
}

// A 30-year monthly annuity loan.
void FillLoan(TPageView& v) {
    static const TInput kLoan[] = {{edPrisInklMva, "4375000"},    {edEgenKap, "875000"},
                                   {edStartAvtale, "15.06.2025"}, {edVarighetY, "30"},
                                   {edEtableringsgebyr, "5000"},  {edTermingebyr, "50"},
                                   {edRentesats, "4,75"},         {edInflasjon, "3"}};
    Fill(v, kLoan);
}

// Every input's handler once, as a new calculation starts.
void Start(TPageRules& rules, std::span<const TPageCtl> controls) {
    rules.BeginUpdate();
    for (TPageCtl c : controls)
        if (auto h = rules.HandlerOf(c)) h();
    rules.EndUpdate();
}

// Monthly terms and, on the loan page, the annuity.
void Choose(QWidget& frame) {
    using korvant::controls::TCustomSelectEdit;
    frame.findChild<TCustomSelectEdit*>("edTerminLengde")->SetSelectValue(QStringLiteral("1"));
    if (auto* type = frame.findChild<TCustomSelectEdit*>("edLaanetype"))
        type->SetSelectValue(QStringLiteral("Annuitet"));
}

// Each round changes the rate (which empties the results and arms the debounce) outside the
// measurement, then measures the tick.
template <class TRate>
void MeasureTicks(benchmark::State& state, TPendingTimers& timers, TPageView& view, TRate rate) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.SetRaw(edRentesats, rate(round++));
        state.ResumeTiming();
        timers.RunPending(1);
    }
}

// The calculations, with debounce timers that fire only when told.
struct TCalcs {
    TPendingTimers timers;
    korvant::calc::TCalcManager manager{timers.Factory()};
};

// A frame shown offscreen, started as a new calculation, monthly (the loan an annuity), with the
// case's figures.
template <class TFrame>
struct TFrameCase : TCalcs {
    TFrameCase(std::span<const TPageCtl> controls, void (*fill)(TPageView&))
        : frame((App(), CalcOf(manager))) {
        frame.resize(780, 430);
        frame.show();
        Start(frame.Rules(), controls);
        Choose(frame);
        fill(frame.View());
    }
    static auto& CalcOf(korvant::calc::TCalcManager& m) {
        if constexpr (std::is_same_v<TFrame, TFrameLaan>)
            return m.Laan;
        else
            return m.Leasing;
    }

    TFrame frame;
};

// A frame's tick, the rate alternating between two values; at least `rows` summary rows shown.
template <class TFrame>
void FrameTickToResults(benchmark::State& state, std::span<const TPageCtl> controls,
                        void (*fill)(TPageView&), std::array<const char*, 2> rates, int rows) {
    TFrameCase<TFrame> page(controls, fill);
    MeasureTicks(state, page.timers, page.frame.View(), [rates](int i) { return rates[i % 2]; });
    if (page.frame.View().GridRowCount() < rows) state.SkipWithError("no yearly summary shown");
}

[[maybe_unused]] const benchmark::internal::Benchmark* const kFrameBenchmarks[] = {
    benchmark::RegisterBenchmark("BM_LeasingFrameTickToResults", FrameTickToResults<TFrameLeasing>,
                                 LeasingPageControls(), FillLease, std::array{"7,1", "6,9"}, 6)
        ->Unit(benchmark::kMillisecond),
    benchmark::RegisterBenchmark("BM_LaanFrameTickToResults30Years", FrameTickToResults<TFrameLaan>,
                                 LaanPageControls(), FillLoan, std::array{"4,9", "4,75"}, 30)
        ->Unit(benchmark::kMillisecond),
};

void BM_HeadlessLaanTickToResults30Years(benchmark::State& state) {
    TCalcs calcs;
    THeadlessPage page("FrameLaan", LaanPageControls());
    TLaanPageRules rules(page, calcs.manager.Laan);
    AttachHandlers(rules, LaanPageControls(), [&page](TPageCtl c) { return &page.Field(c); });
    rules.Loaded();
    Start(rules, LaanPageControls());
    page.Field(edTerminLengde).SetSelectValue("1");
    page.Field(edLaanetype).SetSelectValue("Annuitet");
    FillLoan(page);
    MeasureTicks(state, calcs.timers, page, [](int i) { return i % 2 ? "4,75" : "4,9"; });
    if (page.ResultText(calcTerminbelop).empty()) state.SkipWithError("no figures shown");
}
BENCHMARK(BM_HeadlessLaanTickToResults30Years)->Unit(benchmark::kMillisecond);

// korvant-cli calc FILE: start, read, calculate both alternatives, print, exit.
void BM_CliCalc30YearLoanProcess(benchmark::State& state) {
    const std::string file = std::string(KORVANT_SOURCE_DIR) + "/tests/data/calc/bolig30.ls";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(KORVANT_CLI),  const_cast<char*>("calc"),
                    const_cast<char*>(file.c_str()), const_cast<char*>("--format"),
                    const_cast<char*>("json"),       nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, KORVANT_CLI, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("korvant-cli could not be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("korvant-cli calc failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_CliCalc30YearLoanProcess)->Unit(benchmark::kMillisecond);

}  // namespace
