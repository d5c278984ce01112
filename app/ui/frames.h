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

// What the two input pages share: the generated form, the view of its controls and the page's
// rules, which also answer the file manager.
template <class TForm, class TRules>
class TInputPage : public persist::TFileMngPage {
public:
    TForm& Form() { return *ui_; }
    TRules& Rules() { return *rules_; }
    TWidgetPageView& View() { return *view_; }

    void BeginUpdate() override { rules_->BeginUpdate(); }
    void EndUpdate() override { rules_->EndUpdate(); }
    void RederivePrices() override { rules_->RederivePrices(); }
    void NewCalculation() override { rules_->NewCalculation(); }

protected:
    std::unique_ptr<TForm> ui_;
    std::unique_ptr<TWidgetPageView> view_;
    std::unique_ptr<TRules> rules_;
};

class TFrameLeasing : public QWidget, public TInputPage<Ui::TFrameLeasing, TLeasingPageRules> {
    Q_OBJECT
public:
    explicit TFrameLeasing(calc::TLeasingCalc& calc, QWidget* parent = nullptr);
    ~TFrameLeasing() override;
};

class TFrameLaan : public QWidget, public TInputPage<Ui::TFrameLaan, TLaanPageRules> {
    Q_OBJECT
public:
    explicit TFrameLaan(calc::TLaanCalc& calc, QWidget* parent = nullptr);
    ~TFrameLaan() override;
};

}  // namespace korvant::ui
