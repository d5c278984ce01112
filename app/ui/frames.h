// The pages "Alt. Leasing" (TFrameLeasing) and "Alt. Lån" (TFrameLaan): their .ui forms with
// the rules of page_rules.h. Every input control gets its handler (named after the control) as
// its change handler of the field database, so the file manager's bindings keep it; the frames
// are the file manager's leasing and loan pages.
#pragma once

#include <QWidget>

#include <memory>

#include "app/calc/calc.h"
#include "app/persist/file_mng.h"
#include "app/ui/page_rules.h"
#include "app/ui/widget_page_view.h"

namespace Ui {
class TFrameLeasing;
class TFrameLaan;
}  // namespace Ui

namespace korvant::ui {

class TFrameLeasing : public QWidget, public persist::TFileMngPage {
    Q_OBJECT
public:
    explicit TFrameLeasing(calc::TLeasingCalc& calc, QWidget* parent = nullptr);
    ~TFrameLeasing() override;

    Ui::TFrameLeasing& Form() { return *ui_; }
    TLeasingPageRules& Rules() { return *rules_; }
    TWidgetPageView& View() { return *view_; }

    void BeginUpdate() override { rules_->BeginUpdate(); }
    void EndUpdate() override { rules_->EndUpdate(); }
    void RederivePrices() override { rules_->RederivePrices(); }
    void NewCalculation() override { rules_->NewCalculation(); }

private:
    std::unique_ptr<Ui::TFrameLeasing> ui_;
    std::unique_ptr<TWidgetPageView> view_;
    std::unique_ptr<TLeasingPageRules> rules_;
};

class TFrameLaan : public QWidget, public persist::TFileMngPage {
    Q_OBJECT
public:
    explicit TFrameLaan(calc::TLaanCalc& calc, QWidget* parent = nullptr);
    ~TFrameLaan() override;

    Ui::TFrameLaan& Form() { return *ui_; }
    TLaanPageRules& Rules() { return *rules_; }
    TWidgetPageView& View() { return *view_; }

    void BeginUpdate() override { rules_->BeginUpdate(); }
    void EndUpdate() override { rules_->EndUpdate(); }
    void RederivePrices() override { rules_->RederivePrices(); }
    void NewCalculation() override { rules_->NewCalculation(); }

private:
    std::unique_ptr<Ui::TFrameLaan> ui_;
    std::unique_ptr<TWidgetPageView> view_;
    std::unique_ptr<TLaanPageRules> rules_;
};

}  // namespace korvant::ui
