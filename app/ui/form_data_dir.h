// "Standardkatalog for datafiler": the data directory of the program settings, with a folder
// browser.
#pragma once

#include <QLineEdit>
#include <QPushButton>

#include "app/persist/ini_db.h"
#include "controls/widgets/form_base.h"

namespace korvant::ui {

class TFormDataDir : public controls::TBrixForm {
    Q_OBJECT
public:
    // Binds edPath to `Datadir` of the settings section; the bindings go when the dialog closes.
    TFormDataDir(persist::TIniSectionDb& settings, QWidget* parent = nullptr);
    ~TFormDataDir() override;

    QLineEdit* edPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnBrowseClick();
    // Shows the dialog; OK stores the section (Post), anything else discards its edits (Reload).
    static bool Execute(persist::TIniSectionDb& settings, QWidget* parent = nullptr);

private:
    persist::TIniSectionDb& settings_;
};

// Folders "Bla gjennom..." made because they did not exist are removed at program end when
// they are still empty. Returns how many were removed.
int RemoveEmptyCreatedFolders();

}  // namespace korvant::ui
