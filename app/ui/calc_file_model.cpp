/*
 * Opens a calculation file on headless pages and brings the calculations to rest without waiting
 * for real time. The constructor gives the manager hand-driven timers, attaches the page rules and
 * binds each table row of the two pages to its control. Open then loads the file with both pages
 * in update mode, re-derives the prices and fires the pending timers through Settle.
 */
#include "app/ui/calc_file_model.h"

#include "app/persist/calc_file.h"
#include "controls/dates.h"

namespace korvant::ui {

// ---- TPendingTimers --------------------------------------------------------------------------

class TPendingTimers::TTimer final : public calc::TDebounceTimer {
public:
    explicit TTimer(TPendingTimers& owner) : owner_(owner) {}
    // The list holds bare pointers while the caller owns the timer, so each timer takes itself
    // off. The owner must therefore outlive its timers, which is why timers_ is the model's first
    // member.
    ~TTimer() override { std::erase(owner_.timers_, this); }
    // The interval is ignored; a started timer waits for RunPending.
    void start(int) override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void Tick() {
        // Cleared before firing, so that a handler which starts this timer again leaves it pending
        // for the next round.
        active_ = false;
        fire();
    }

private:
    TPendingTimers& owner_;
    bool active_ = false;
};

calc::TimerFactory TPendingTimers::Factory() {
    // The factory keeps this object's address, so the object must not move or go away while the
    // factory is in use.
    return [this] {
        auto timer = std::make_unique<TTimer>(*this);
        timers_.push_back(timer.get());
        return std::unique_ptr<calc::TDebounceTimer>(std::move(timer));
    };
}

bool TPendingTimers::AnyActive() const {
    for (const TTimer* t : timers_)
        if (t->isActive()) return true;
    return false;
}

int TPendingTimers::RunPending(int rounds) {
    int ticks = 0;
    // Stops early once nothing is pending. Two timers that restart themselves at every tick use up
    // all 16 rounds and give 32 ticks.
    for (int round = 0; round < rounds && AnyActive(); ++round) {
        // A copy: a tick may start other timers, which wait for the next round.
        const std::vector<TTimer*> due = timers_;
        // Activity is tested right before each tick, because an earlier tick in the same round may
        // have stopped the timer.
        for (TTimer* t : due)
            if (t->isActive()) {
                t->Tick();
                ++ticks;
            }
    }
    return ticks;
}

// ---- TCalcFileModel --------------------------------------------------------------------------

TCalcFileModel::TCalcFileModel()
    : manager_(std::make_unique<calc::TCalcManager>(timers_.Factory())),
      leasingPage_("FrameLeasing", LeasingPageControls()),
      laanPage_("FrameLaan", LaanPageControls()),
      leasingRules_(leasingPage_, manager_->Leasing),
      laanRules_(laanPage_, manager_->Laan),
      db_(std::make_unique<persist::TIniFileDb>()) {
    db_->BackupSuffix = "~";
    struct TPage {
        persist::TCalcPage page;
        THeadlessPage& view;
        TPageRules& rules;
        std::span<const TPageCtl> controls;
    };
    const TPage pages[] = {
        {persist::TCalcPage::Leasing, leasingPage_, leasingRules_, LeasingPageControls()},
        {persist::TCalcPage::Laan, laanPage_, laanRules_, LaanPageControls()},
    };
    for (const TPage& p : pages) {
        AttachHandlers(p.rules, p.controls,
                       [&p](TPageCtl ctl) -> QObject* { return &p.view.Field(ctl); });
        p.rules.Loaded();
    }
    // The sections in the order the program makes them (the customer page binds first), so
    // that a file is read in the same order.
    for (const persist::TFieldBinding& b : persist::CalcFileBindings()) db_->Section(b.Section);
    const std::string startDate = controls::FormatPackedDate(controls::TodayPacked(), "DDMMYYYY");
    // Rows of other pages, such as the customer page, match neither entry and stay unbound; only
    // their sections were made above.
    for (const persist::TFieldBinding& b : persist::CalcFileBindings())
        for (const TPage& p : pages)
            if (b.Page == p.page) {
                // Controls are found by object name. A table row without its control fails at
                // construction instead of silently losing a field.
                auto* control = p.view.findChild<QObject*>(QString::fromLatin1(b.Control));
                if (!control)
                    throw persist::EIniDbError(std::string("Finner ikke feltet ") + b.Control +
                                               " (" + p.view.objectName().toStdString() + ")");
                persist::BindCalcFileRow(*db_, b, control, startDate);
            }
}

TCalcFileModel::~TCalcFileModel() {
    // The bindings go before the controls they point at.
    db_.reset();
}

void TCalcFileModel::Open(const std::filesystem::path& fileName) {
    {
        // A guard object, so that both pages leave update mode even when opening the file throws.
        struct TLoad {
            TCalcFileModel& m;
            explicit TLoad(TCalcFileModel& model) : m(model) {
                m.leasingRules_.BeginUpdate();
                m.laanRules_.BeginUpdate();
            }
            ~TLoad() {
                m.leasingRules_.EndUpdate();
                m.laanRules_.EndUpdate();
                // Prices are re-derived only after both pages have left update mode.
                m.leasingRules_.RederivePrices();
                m.laanRules_.RederivePrices();
            }
        } load(*this);
        db_->Open(fileName);
    }
    // Comes after the guard's scope, so that timers started by the re-derivation are fired too. A
    // failed open does not get here.
    Settle();
}

}  // namespace korvant::ui
