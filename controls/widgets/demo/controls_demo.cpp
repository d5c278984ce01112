/*
 * Connects the controls of a designed form to their handlers and fills them with sample values.
 * The price handler derives the price without VAT, the loan type handler writes the choice into
 * the hint memo, and OK closes the dialog after a confirmed question.
 */
#include "controls/widgets/demo/controls_demo.h"

#include "controls/widgets/dialogs.h"
#include "text/numbers.h"
#include "ui_controls_demo.h"

namespace korvant::controls {

TControlsDemo::TControlsDemo(QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TControlsDemo>()) {
    // Makes the widgets; the ui_ pointers used below are not set before it.
    ui_->setupUi(this);
    SetHintMemo(ui_->memHint);
    connect(ui_->edPrisInklMva, &TNumEdit::OnChange, this, &TControlsDemo::edPrisInklMvaChange);
    connect(ui_->edLanetype, &TDropDownMenuEdit::OnItemClicked, this,
            &TControlsDemo::edLanetypeItemClicked);
    connect(ui_->btnOk, &QPushButton::clicked, this, &TControlsDemo::btnOkClick);
    connect(ui_->btnAvbryt, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the Ui class is complete, as unique_ptr needs that to delete it.
TControlsDemo::~TControlsDemo() = default;

void TControlsDemo::FillExample() {
    ui_->edPrisInklMva->SetStr("625000");
    ui_->edRntSats->SetStr("6,5");
    ui_->edJustering->SetStr("-1250,5");
    ui_->edStartAvtale->SetStr("01.02.2025");
    ui_->edKlokke->SetStr("0830");
    ui_->edNavn->SetRawText(QStringLiteral("Kari Nordmann Ærø"));
    ui_->edTelefon->SetStr("22334455");
    ui_->edPostNr->SetStr("0150");
    ui_->edPersonNr->SetStr("15076010029");
    ui_->edKontoNr->SetStr("12345678903");
    ui_->edOrgNr->SetStr("NO 123456785 MVA");
    ui_->edFodselsNr->SetStr("15076010029");
    ui_->cbSivilstand->SetChoice("Samboer");
    ui_->edLanetype->SetSelectValue(QStringLiteral("Annuitet"));
    ui_->rgKundetype->SetSelectValue(QStringLiteral("B"));
    ui_->chkMvaPliktig->SetChecked(true);
    // Called directly, so the result is filled whether or not SetStr raised OnChange: 625000 /
    // 1,25 gives 500000.
    edPrisInklMvaChange();
    ui_->lbEffRente->SetStr("6,697");
}

void TControlsDemo::edPrisInklMvaChange() {
    // The price fields' VAT factor is 1,25; whole kroner.
    ui_->lbPrisEksMva->SetFloat(text::RoundTo(ui_->edPrisInklMva->AsFloat() / 1.25, 0));
}

void TControlsDemo::edLanetypeItemClicked() {
    ui_->memHint->setPlainText(QStringLiteral("Valgt lånetype: ") + ui_->edLanetype->ShownText());
}

void TControlsDemo::btnOkClick() {
    // Any answer other than Yes leaves the form open with its values.
    if (ShowMessageBox(QStringLiteral("Kontroller"), QStringLiteral("Lagre endringene?"),
                       QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Question) == QMessageBox::Yes)
        accept();
}

}  // namespace korvant::controls
