// TFormAvskrivning, "Avskrivningssatser": the list of standard depreciation rates that the
// "..." button beside "Avskrivningssats" on the leasing and loan pages opens.
//
//     ui_->edAvskrivning->SetAsInteger(
//         korvant::ui::PickDepreciationRate(ui_->edAvskrivning->AsInteger(), this));
#pragma once

#include <memory>

#include "controls/widgets/form_base.h"

namespace Ui {
class TFormAvskrivning;
}

namespace korvant::ui {

class TFormAvskrivning : public controls::TBrixForm {
    Q_OBJECT
public:
    explicit TFormAvskrivning(QWidget* parent = nullptr);
    ~TFormAvskrivning() override;

    Ui::TFormAvskrivning& Form() { return *ui_; }
    // Selects the item the rate preselects and deselects every other.
    void Preselect(int rate);
    // The rate of the selected item, or `fallback` when none is selected.
    int SelectedRate(int fallback) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listSatserDblClick();

    std::unique_ptr<Ui::TFormAvskrivning> ui_;
};

// Shows the picker modally, centred on its owner, with the current rate preselected; returns
// the chosen rate with OK, the current rate when nothing is chosen or the dialog is cancelled.
int PickDepreciationRate(int currentRate, QWidget* owner = nullptr);

}  // namespace korvant::ui
