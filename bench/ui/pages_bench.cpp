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
#include <memory>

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

// A five-year car lease, monthly.
void FillLease(TPageView& v) {
    v.SetRaw(edPrisInklMva, "625000");
    v.SetChecked(edMvaPliktigJa, true);
    v.SetRaw(edForskudd, "50000");
    v.SetRaw(edStartAvtale, "01.02.2025");
    v.SetRaw(edVarighetY, "5");
    v.SetRaw(edSluttverdi, "150000");
    v.SetRaw(edEtableringsgebyr, "3500");
    v.SetRaw(edTermingebyr, "75");
    v.SetRaw(edRentesats, "6,9");
    v.SetRaw(edInflasjon, "4");
}

// A 30-year monthly annuity loan.
void FillLoan(TPageView& v) {
    v.SetRaw(edPrisInklMva, "4375000");
    v.SetRaw(edEgenKap, "875000");
    v.SetRaw(edStartAvtale, "15.06.2025");
    v.SetRaw(edVarighetY, "30");
    v.SetRaw(edEtableringsgebyr, "5000");
    v.SetRaw(edTermingebyr, "50");
    v.SetRaw(edRentesats, "4,75");
    v.SetRaw(edInflasjon, "3");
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

void BM_LeasingFrameTickToResults(benchmark::State& state) {
    App();
    TPendingTimers timers;
    korvant::calc::TCalcManager manager(timers.Factory());
    TFrameLeasing frame(manager.Leasing);
    frame.resize(780, 430);
    frame.show();
    Start(frame.Rules(), LeasingPageControls());
    Choose(frame);
    FillLease(frame.View());
    MeasureTicks(state, timers, frame.View(), [](int i) { return i % 2 ? "6,9" : "7,1"; });
    if (frame.View().GridRowCount() < 6) state.SkipWithError("no yearly summary shown");
}
BENCHMARK(BM_LeasingFrameTickToResults)->Unit(benchmark::kMillisecond);

void BM_LaanFrameTickToResults30Years(benchmark::State& state) {
    App();
    TPendingTimers timers;
    korvant::calc::TCalcManager manager(timers.Factory());
    TFrameLaan frame(manager.Laan);
    frame.resize(780, 430);
    frame.show();
    Start(frame.Rules(), LaanPageControls());
    Choose(frame);
    FillLoan(frame.View());
    MeasureTicks(state, timers, frame.View(), [](int i) { return i % 2 ? "4,75" : "4,9"; });
    if (frame.View().GridRowCount() < 30) state.SkipWithError("no yearly summary shown");
}
BENCHMARK(BM_LaanFrameTickToResults30Years)->Unit(benchmark::kMillisecond);

void BM_HeadlessLaanTickToResults30Years(benchmark::State& state) {
    TPendingTimers timers;
    korvant::calc::TCalcManager manager(timers.Factory());
    THeadlessPage page("FrameLaan", LaanPageControls());
    TLaanPageRules rules(page, manager.Laan);
    AttachHandlers(rules, LaanPageControls(), [&page](TPageCtl c) { return &page.Field(c); });
    rules.Loaded();
    Start(rules, LaanPageControls());
    page.Field(edTerminLengde).SetSelectValue("1");
    page.Field(edLaanetype).SetSelectValue("Annuitet");
    FillLoan(page);
    MeasureTicks(state, timers, page, [](int i) { return i % 2 ? "4,75" : "4,9"; });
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
