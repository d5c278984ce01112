/*
 * Lets the user choose the standard folder for data files and later removes folders that were made
 * along the way and stayed empty. The edit is bound to "Datadir" in the settings section, and
 * Execute settles the section's fate by Post or Reload once the form is gone. Browsing may add to
 * a list shared by the whole program, which RemoveEmptyCreatedFolders works through.
 */
#include "app/ui/form_data_dir.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/persist/widget_links.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "support/log.h"

namespace fs = std::filesystem;

namespace korvant::ui {

namespace {

// One list for all instances of the dialog, created on first use and kept until the program ends.
// It has no lock, so it belongs to the GUI thread.
std::vector<fs::path>& CreatedFolders() {
    static std::vector<fs::path> folders;
    return folders;
}

fs::path ToPath(const QString& text) { return fs::path(text.toStdString()); }

}  // namespace

TFormDataDir::TFormDataDir(persist::TIniSectionDb& settings, QWidget* parent)
    : TBrixForm(parent), settings_(settings) {
    setObjectName(QStringLiteral("FormDataDir"));
    setWindowTitle(QStringLiteral("Standardkatalog for datafiler"));
    controls::SetTintedBackground(this, -20);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    // BindEdit gets the pointer with its TFastEdit type, while the public edPath shows the same
    // widget as a QLineEdit.
    auto* edit = new controls::TFastEdit(panel);
    edPath = edit;
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setMinimumWidth(320);
    btnBrowse = new QPushButton(QStringLiteral("Bla gjennom..."), panel);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    row->addWidget(edPath, 1);
    row->addWidget(btnBrowse);
    layout->addWidget(panel);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Avbryt"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TFormDataDir::btnBrowseClick);

    persist::RegisterWidgetCtrlLinks();
    settings_.BindEdit("Datadir", edit);
}

// This body runs before Qt deletes the child widgets, so the edit still exists while it is
// unbound.
TFormDataDir::~TFormDataDir() { settings_.UnbindAll(); }

void TFormDataDir::btnBrowseClick() {
    const QString proposed = edPath->text();
    const fs::path folder = ToPath(proposed);
    std::error_code ec;
    // The folder is made first so that the browser can open there. Errors go into ec instead of
    // being thrown, and only a folder that create_directories really made is noted for removal.
    if (!proposed.isEmpty() && !fs::exists(folder, ec)) {
        if (fs::create_directories(folder, ec)) CreatedFolders().push_back(folder);
    }
    const QString chosen =
        controls::GetExistingDirectory(this, QStringLiteral("Velg katalog"), proposed);
    // Cancelling the browser gives an empty text, and the edit keeps what it had.
    if (!chosen.isEmpty()) edPath->setText(chosen);
}

bool TFormDataDir::Execute(persist::TIniSectionDb& settings, QWidget* parent) {
    bool ok = false;
    {
        TFormDataDir form(settings, parent);
        ok = controls::ExecModal(form) == QDialog::Accepted;
    }  // the bindings go first, so the edit no longer writes into the section
    if (ok)
        settings.Post();
    else
        settings.Reload();
    return ok;
}

int RemoveEmptyCreatedFolders() {
    int removed = 0;
    for (const fs::path& folder : CreatedFolders()) {
        std::error_code ec;
        // A folder that has gone, has content or cannot be read is passed over without an
        // exception. fs::remove refuses a directory that is not empty, so files arriving after the
        // test are kept.
        if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && fs::remove(folder, ec)) {
            ++removed;
            support::LogFmt("Tom katalog fjernet: %s", folder.c_str());
        }
    }
    // Emptied whatever the outcome, so a second call returns 0 unless new folders were made in
    // between.
    CreatedFolders().clear();
    return removed;
}

}  // namespace korvant::ui
