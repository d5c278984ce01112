#include "app/persist/case_handler_forms.h"

#include "app/persist/case_handlers.h"
#include "app/persist/widget_links.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/qt_text.h"
#include "support/folders.h"
#include "ui_form_saksbeh.h"
#include "ui_form_saksbeh_liste.h"

#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace korvant::persist {

namespace {

void ShowFailure(const std::exception& e) {
    controls::ShowError(QString(), QString::fromUtf8(e.what()));
}

// The register dialogs are darkened like the program's other dialogs and centred on the main
// window.
void DressDialog(QWidget* form) {
    controls::SetTintedBackground(form, -20);
    controls::SetFormPosition(form, controls::TFormPosition::poMainFormCenter);
}

}  // namespace

// ---- TFormSaksbeh ------------------------------------------------------------------------------

TFormSaksbeh::TFormSaksbeh(QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TFormSaksbeh>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    DressDialog(this);
    connect(ui_->btnOk, &QPushButton::clicked, this, &TFormSaksbeh::btnOkClick);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSaksbeh::~TFormSaksbeh() = default;

void TFormSaksbeh::btnOkClick() {
    try {
        if (OnOk) OnOk();
    } catch (const std::exception& e) {
        ShowFailure(e);
        return;  // the edits stay for the user to keep or to cancel
    }
    accept();
}

bool EditCaseHandler(TSharedTableDb& reg, QWidget* parent) {
    RegisterWidgetCtrlLinks();
    TFormSaksbeh form(parent);
    std::vector<QObject*> bound;
    // The bindings go in every case; the printouts page's own bindings of the register stay.
    struct TUnbind {
        TSharedTableDb& reg;
        std::vector<QObject*>& bound;
        ~TUnbind() {
            for (QObject* c : bound) reg.Unbind(c);
        }
    } unbind{reg, bound};
    for (const TCaseHandlerField& f : CaseHandlerFields()) {
        QObject* control = form.findChild<QObject*>(QString::fromLatin1(f.Control));
        if (!control) throw EIniDbError(std::string("Finner ikke feltet ") + f.Control);
        if (f.Kind == TBindKind::Memo)
            reg.BindMemo(f.Key, control);
        else
            reg.BindEdit(f.Key, control);
        bound.push_back(control);
    }
    bool posted = false;
    form.OnOk = [&] {
        reg.Post();
        posted = true;
    };
    if (controls::ShowModalCascaded(form) != QDialog::Accepted || !posted) reg.Reload();
    return posted;
}

// ---- TFormSaksbehListe ---------------------------------------------------------------------

TFormSaksbehListe::TFormSaksbehListe(TSharedTableDb& reg, const std::filesystem::path& settingsFile,
                                     QWidget* parent)
    : TBrixForm(parent),
      reg_(reg),
      settingsFile_(settingsFile),
      ui_(std::make_unique<Ui::TFormSaksbehListe>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    DressDialog(this);
    connect(ui_->listSaksbeh, &QListWidget::currentRowChanged, this,
            &TFormSaksbehListe::listSaksbehClick);
    connect(ui_->btnOk, &QPushButton::clicked, this, &TFormSaksbehListe::btnOkClick);
    connect(ui_->btnDelete, &QPushButton::clicked, this, &TFormSaksbehListe::btnDeleteClick);
    connect(ui_->btNew, &QPushButton::clicked, this, &TFormSaksbehListe::btNewClick);
    connect(ui_->btnEdit, &QPushButton::clicked, this, &TFormSaksbehListe::btnEditClick);
    Refill();
}

TFormSaksbehListe::~TFormSaksbehListe() = default;

void TFormSaksbehListe::FillList() {
    struct TFilling {
        bool& flag;
        explicit TFilling(bool& f) : flag(f) { flag = true; }
        ~TFilling() { flag = false; }
    } filling(filling_);
    try {
        reg_.Refresh();  // what other users changed since
        if (reg_.RecNo < 0) reg_.FirstRecord();
        const std::int32_t current = reg_.CurrentId();
        ui_->listSaksbeh->clear();
        for (int i = 0; i < reg_.RecordCount(); ++i)
            ui_->listSaksbeh->addItem(controls::FromCp1252(reg_.RecordValue(i, "Navn")));
        if (current >= 0) reg_.Locate(current);
        ui_->listSaksbeh->setCurrentRow(reg_.RecNo);
    } catch (...) {
        filling_ = false;
        listSaksbehClick();
        throw;
    }
}

void TFormSaksbehListe::Refill() {
    try {
        FillList();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void TFormSaksbehListe::listSaksbehClick() {
    if (filling_) return;
    const int row = ui_->listSaksbeh->currentRow();
    if (row < 0 || row == reg_.RecNo) return;
    try {
        reg_.GoTo(row);  // the list is in register order
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void TFormSaksbehListe::btNewClick() {
    try {
        reg_.Append();
        EditCaseHandler(reg_, this);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    Refill();
}

void TFormSaksbehListe::btnEditClick() {
    try {
        EditCaseHandler(reg_, this);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    Refill();
}

void TFormSaksbehListe::btnDeleteClick() {
    if (reg_.CurrentId() >= 0) {
        const QString text = QStringLiteral("Skal data for saksbehandler ") +
                             controls::FromCp1252(reg_.ReadValue("Navn")) +
                             QStringLiteral(" slettes?");
        if (controls::ShowMessageBox(QStringLiteral("Advarsel"), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Information) == QMessageBox::Yes) {
            try {
                reg_.Delete();
            } catch (const std::exception& e) {
                ShowFailure(e);
            }
        }
    }
    Refill();
}

void TFormSaksbehListe::btnOkClick() {
    if (!StoreUserCaseHandler(reg_.CurrentId(), settingsFile_))
        controls::ShowError(QString(), QStringLiteral("Kan ikke lagre valget av saksbehandler i ") +
                                           QString::fromStdString(settingsFile_.string()) +
                                           QStringLiteral(". Valget gjelder til programmet "
                                                          "avsluttes."));
    accept();
}

bool ShowCaseHandlerList(TSharedTableDb& reg, const std::filesystem::path& settingsFile,
                         QWidget* parent) {
    TFormSaksbehListe form(reg, settingsFile, parent);
    return controls::ShowModalCascaded(form) == QDialog::Accepted;
}

bool ShowCaseHandlerList(TSharedTableDb& reg, QWidget* parent) {
    return ShowCaseHandlerList(reg, support::UserSettingsFile(), parent);
}

bool ShowCaseHandlerList(QWidget* parent) {
    TSharedTableDb* reg = CaseHandlers();
    if (!reg) {
        controls::ShowError(QString(), QStringLiteral("Saksbehandlerregisteret er ikke åpnet."));
        return false;
    }
    return ShowCaseHandlerList(*reg, parent);
}

}  // namespace korvant::persist
