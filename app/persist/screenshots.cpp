// Writes the PNGs of the register and copy dialogs into the folder given as the argument; run
// under Xvfb by scripts/screenshots with the real fonts.
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>

#include "app/persist/case_handler_forms.h"
#include "app/persist/case_handlers.h"
#include "app/persist/copy_data_form.h"
#include "app/persist/widget_links.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/screenshot_program.h"
#include "controls/widgets/special_edits.h"
#include "ui_form_copy_data.h"
#include "ui_form_saksbeh.h"
#include "ui_form_saksbeh_liste.h"

namespace {

// The form must be shown and its pending events handled before the grab, or the picture could miss
// layout and painting still waiting in the queue. Returns whether the PNG was saved.
bool save(QWidget& form, const QDir& dir, const char* name) {
    form.show();
    korvant::controls::SettleEvents();
    const bool ok = korvant::controls::SavePng(form.grab(), dir, name);
    form.hide();
    return ok;
}

bool shoot(const QDir& dir) {
    using namespace korvant::persist;
    const QString tmp = QDir::tempPath() + QStringLiteral("/korvant-screenshots-XXXXXX");
    // mkdtemp overwrites the six X's in place, so it needs a writable byte buffer; afterwards this
    // buffer holds the real folder name.
    QByteArray folder = tmp.toLocal8Bit();
    if (!::mkdtemp(folder.data())) return false;
    const std::filesystem::path data(folder.toStdString());

    auto reg = MakeCaseHandlerRegister(data / kCaseHandlerFile);
    for (const char* name : {"Kari Nordmann", "Ola Åsen", "Per Ødegård"}) {
        reg->Append();
        // Values are passed as Windows-1252 bytes, so "Ola Åsen" is converted from UTF-8; the
        // plain ASCII texts are the same bytes in both and go in directly.
        reg->WriteValue("Navn", korvant::controls::ToCp1252(QString::fromUtf8(name)));
        reg->WriteValue("Firma", "Bil og Maskin AS");
        reg->Post();
    }
    reg->Locate(2);
    reg->WriteValue("Adr1", "Storgata 1");
    reg->WriteValue("PostNr", "0150");
    reg->WriteValue("PostSted", "Oslo");
    reg->WriteValue("Tlf", "22334455");
    reg->WriteValue("MobTlf", "91234567");
    reg->WriteValue("Epost", "ola@bilogmaskin.no");
    reg->WriteValue("Orgnr", "123456785");
    reg->WriteValue("Notater", korvant::controls::ToCp1252(QStringLiteral(
                                   "Har ansvar for maskiner.\r\nTreffes før kl. 12.")));
    reg->Post();

    bool ok = true;
    {
        TFormSaksbehListe list(*reg, data / "Korvant.ini");
        // save stands to the left of && so that it runs even when an earlier picture failed; with
        // ok first, one failure would skip the rest.
        ok = save(list, dir, "register-list.png") && ok;
    }
    {
        RegisterWidgetCtrlLinks();
        TFormSaksbeh edit;
        for (const TCaseHandlerField& f : CaseHandlerFields()) {
            // Controls are found by their Qt object name, so each field's Control must match a
            // name in the form.
            QObject* c = edit.findChild<QObject*>(QString::fromLatin1(f.Control));
            if (f.Kind == TBindKind::Memo)
                reg->BindMemo(f.Key, c);
            else
                reg->BindEdit(f.Key, c);
        }
        ok = save(edit, dir, "register-edit.png") && ok;
        // The controls are destroyed with the form at the end of this block while the register
        // lives on, so the bindings end first.
        reg->UnbindAll();
    }
    {
        TFormCopyData copy(TCopyDirection::LeasingToLaan);
        ok = save(copy, dir, "copy-premises.png") && ok;
    }
    // The register goes before its folder is deleted, so that whatever its destructor does still
    // finds the files in place.
    reg.reset();
    std::filesystem::remove_all(data);
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return korvant::controls::RunScreenshots(argc, argv, shoot); }
