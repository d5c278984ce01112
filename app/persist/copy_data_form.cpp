#include "app/persist/copy_data_form.h"

#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "ui_form_copy_data.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace korvant::persist {

TFormCopyData::TFormCopyData(TCopyDirection direction, QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TFormCopyData>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    controls::SetFormPosition(this, controls::TFormPosition::poMainFormCenter);
    for (QCheckBox* box :
         {ui_->edPris, ui_->edMva, ui_->edEgenKap, ui_->edVarighet, ui_->edSalg, ui_->edSluttVerdi,
          ui_->edAvskrivning, ui_->edStartdato, ui_->edInflasjon})
        box->setChecked(true);
    (direction == TCopyDirection::LeasingToLaan ? ui_->rbLeasingTilLaan : ui_->rbLaanTilLeasing)
        ->setChecked(true);
    connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormCopyData::~TFormCopyData() = default;

TCopyDirection TFormCopyData::Direction() const {
    return ui_->rbLaanTilLeasing->isChecked() ? TCopyDirection::LaanToLeasing
                                              : TCopyDirection::LeasingToLaan;
}

TCopyChoices TFormCopyData::Choices() const {
    TCopyChoices c;
    c.Pris = ui_->edPris->isChecked();
    c.Mva = ui_->edMva->isChecked();
    c.EgenKap = ui_->edEgenKap->isChecked();
    c.Varighet = ui_->edVarighet->isChecked();
    c.Salg = ui_->edSalg->isChecked();
    c.SluttVerdi = ui_->edSluttVerdi->isChecked();
    c.Avskrivning = ui_->edAvskrivning->isChecked();
    c.Startdato = ui_->edStartdato->isChecked();
    c.Inflasjon = ui_->edInflasjon->isChecked();
    return c;
}

bool CopyPremises(TIniFileDb& db, TCopyDirection direction, QWidget* parent) {
    TFormCopyData form(direction, parent);
    if (controls::ShowModalCascaded(form) != QDialog::Accepted) return false;
    CopyPremiseValues(db, form.Direction(), form.Choices());
    return true;
}

}  // namespace korvant::persist
