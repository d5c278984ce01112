// The dialogs of the case-handler register: the list ("Saksbehandlere", menu "&Saksbehandlere
// ..." and the printouts page) and the edit dialog of one case handler ("Saksbehandler").
//
// Errors of the register (a lock held by someone else, a record another user changed, a
// register that cannot be written) are shown in the error box; the program goes on. A refused
// OK keeps the edit dialog open with the user's edits.
#pragma once

#include "app/persist/shared_table.h"
#include "controls/widgets/form_base.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace Ui {
class TFormSaksbehListe;
class TFormSaksbeh;
}  // namespace Ui

namespace korvant::persist {

// One case handler's fields with OK and "Avbryt".
class TFormSaksbeh : public controls::TBrixForm {
    Q_OBJECT
public:
    explicit TFormSaksbeh(QWidget* parent = nullptr);
    ~TFormSaksbeh() override;

    Ui::TFormSaksbeh& Form() { return *ui_; }
    // Run by OK; the dialog closes only when it returns (an error is shown and the dialog
    // stays open with its edits).
    std::function<void()> OnOk;

private:
    void btnOkClick();
    std::unique_ptr<Ui::TFormSaksbeh> ui_;
};

// The list of case handlers in register order.
class TFormSaksbehListe : public controls::TBrixForm {
    Q_OBJECT
public:
    // `settingsFile` receives the chosen case handler (`SaksbehID` of section "User").
    TFormSaksbehListe(TSharedTableDb& reg, const std::filesystem::path& settingsFile,
                      QWidget* parent = nullptr);
    ~TFormSaksbehListe() override;

    Ui::TFormSaksbehListe& Form() { return *ui_; }

    // Reads the register again (other users' changes), lists the names and selects the current
    // record. Throws what the register throws.
    void FillList();

    void listSaksbehClick();
    void btNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnOkClick();

private:
    // FillList, with its error shown.
    void Refill();
    TSharedTableDb& reg_;
    std::filesystem::path settingsFile_;
    std::unique_ptr<Ui::TFormSaksbehListe> ui_;
    bool filling_ = false;
};

// Shows the list dialog modally; true when it was closed with OK.
bool ShowCaseHandlerList(TSharedTableDb& reg, QWidget* parent = nullptr);
bool ShowCaseHandlerList(TSharedTableDb& reg, const std::filesystem::path& settingsFile,
                         QWidget* parent);
// The process-wide register (an error box when none is open).
bool ShowCaseHandlerList(QWidget* parent = nullptr);

// Shows the edit dialog for the current record: OK posts it, anything else discards the edits
// (a new record is dropped again). True when posted.
bool EditCaseHandler(TSharedTableDb& reg, QWidget* parent = nullptr);

}  // namespace korvant::persist
