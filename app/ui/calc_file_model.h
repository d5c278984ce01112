// A calculation file opened without a window: the leasing and loan pages as headless pages with
// their rules, bound to the file's keys by the calculation file's own table, opened as the file
// manager opens a file, and the calculations brought to rest as the program's one-second
// debounce would bring them, without waiting.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/calc/calc_manager.h"
#include "app/calc/timer.h"
#include "app/persist/ini_db.h"
#include "app/ui/headless_page.h"
#include "app/ui/page_rules.h"

namespace korvant::ui {

// Debounce timers that never fire by themselves: RunPending fires those that were started.
class TPendingTimers {
public:
    calc::TimerFactory Factory();
    // Fires every started timer, again and again while firing starts timers, at most `rounds`
    // rounds (a page that keeps correcting its inputs must not hold the caller forever).
    // Returns the number of ticks.
    int RunPending(int rounds = 16);
    bool AnyActive() const;

private:
    class TTimer;
    std::vector<TTimer*> timers_;
};

class TCalcFileModel {
public:
    TCalcFileModel();
    ~TCalcFileModel();
    TCalcFileModel(const TCalcFileModel&) = delete;
    TCalcFileModel& operator=(const TCalcFileModel&) = delete;

    // Reads the file into the pages (EIniDbError and the INI layer's errors when it cannot be
    // opened), then lets the calculations run until the pages show their results.
    void Open(const std::filesystem::path& fileName);
    // Fires the pending debounce ticks.
    void Settle() { timers_.RunPending(); }

    calc::TCalcManager& Manager() { return *manager_; }
    THeadlessPage& LeasingPage() { return leasingPage_; }
    THeadlessPage& LaanPage() { return laanPage_; }
    TLeasingPageRules& LeasingRules() { return leasingRules_; }
    TLaanPageRules& LaanRules() { return laanRules_; }
    persist::TIniFileDb& Db() { return *db_; }

private:
    TPendingTimers timers_;
    std::unique_ptr<calc::TCalcManager> manager_;
    THeadlessPage leasingPage_;
    THeadlessPage laanPage_;
    TLeasingPageRules leasingRules_;
    TLaanPageRules laanRules_;
    std::unique_ptr<persist::TIniFileDb> db_;
};

}  // namespace korvant::ui
