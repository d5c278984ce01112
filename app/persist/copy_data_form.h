// The dialog "Samkjør forutsetninger": which premises go from one alternative to the other.
#pragma once

#include "app/persist/copy_premises.h"
#include "controls/widgets/form_base.h"

#include <memory>

namespace Ui {
class TFormCopyData;
}

namespace korvant::persist {

class TFormCopyData : public controls::TBrixForm {
    Q_OBJECT
public:
    // Every box checked, the radio group on `direction`.
    explicit TFormCopyData(TCopyDirection direction, QWidget* parent = nullptr);
    ~TFormCopyData() override;

    Ui::TFormCopyData& Form() { return *ui_; }
    // The radio group's choice and the boxes as they are now.
    TCopyDirection Direction() const;
    TCopyChoices Choices() const;

private:
    std::unique_ptr<Ui::TFormCopyData> ui_;
};

// Shows the dialog preset to `direction`; with OK the chosen values are copied in the direction
// the radio group shows then. True when the user confirmed.
bool CopyPremises(TIniFileDb& db, TCopyDirection direction, QWidget* parent = nullptr);

}  // namespace korvant::persist
