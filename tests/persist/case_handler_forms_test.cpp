// The case-handler dialogs on a register in a temporary data directory, answered through the
// modal seam.
#include "app/persist/case_handler_forms.h"

#include "app/persist/case_handlers.h"
#include "app/persist/copy_data_form.h"
#include "app/persist/lock_file.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "tests/support/test_util.h"
#include "ui_form_copy_data.h"
#include "ui_form_saksbeh.h"
#include "ui_form_saksbeh_liste.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

using namespace korvant::persist;
using korvant::controls::TModalKind;
using korvant::controls::TModalRequest;
using korvant::controls::TModalScript;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
namespace fs = std::filesystem;
namespace support = korvant::support;

namespace {

// NextID holds the last id handed out: a fresh register with one record is written with NextID=1.
// A record appended to this text therefore gets id 4. Row and id differ by one, Kari being row 0
// and id 1, so a test can tell them apart. Only Kari has a Firma.
const std::string kThree =
    "[Saksbeh]\r\nNextID=3\r\nRecordCount=3\r\nRecordID0=1\r\nRecordID1=2\r\nRecordID2=3\r\n"
    "[Saksbeh#1]\r\nNavn=Kari\r\nFirma=Bil AS\r\n[Saksbeh#2]\r\nNavn=Ola\r\n"
    "[Saksbeh#3]\r\nNavn=Per\r\n";

// The cast gives null when the open dialog is of another class, so a script must list its answers
// in the order the dialogs open.
TFormSaksbehListe& List(TModalRequest& r) { return *qobject_cast<TFormSaksbehListe*>(r.dialog); }
TFormSaksbeh& Edit(TModalRequest& r) { return *qobject_cast<TFormSaksbeh*>(r.dialog); }

// Reads the texts from the list widget, not the register, so a test sees what the user sees and in
// the same order.
QStringList Names(TFormSaksbehListe& list) {
    QStringList names;
    for (int i = 0; i < list.Form().listSaksbeh->count(); ++i)
        names << list.Form().listSaksbeh->item(i)->text();
    return names;
}

// Reads the settings file itself. The default "(ingen)" keeps a key that was never stored apart
// from a stored "-1", which stands for no current case handler.
std::string StoredChoice(const fs::path& settings) {
    std::string v;
    support::IniReadKey(settings, "User", "SaksbehID", "(ingen)", v);
    return v;
}

class CaseHandlerForms : public testing::Test {
protected:
    // With no retries a held lock fails at the first attempt. The policy is set through a free
    // function and not on a register, so the destructor puts the default back for the tests that
    // follow.
    CaseHandlerForms() {
        TLockPolicy lock;
        lock.Retries = 0;
        SetLockPolicy(lock);
    }
    ~CaseHandlerForms() override { SetLockPolicy(TLockPolicy{}); }

    // The answer to the list dialog: `inside` acts on it while it is open.
    static korvant::controls::TModalAnswerer InList(std::function<int(TFormSaksbehListe&)> inside) {
        // The callback is copied into the answer because it is called later, when the dialog
        // opens. What it captures by reference must live until then.
        return [inside](TModalRequest& r) { return inside(List(r)); };
    }
    bool ShowList(TSharedTableDb& reg) { return ShowCaseHandlerList(reg, settings_, nullptr); }
    // An edit dialog that types a name and presses OK.
    static korvant::controls::TModalAnswerer TypeName(const QString& name) {
        return [name](TModalRequest& r) {
            TFormSaksbeh& f = Edit(r);
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Saksbehandler"));
            // Empties the field first, so the typed keys make up the whole name. keyClicks sends
            // key events, which takes the name through the field's own input handling.
            f.Form().edNavn->SetRawText(QString());
            QTest::keyClicks(f.Form().edNavn, name);
            f.Form().btnOk->click();
            return QDialog::Accepted;
        };
    }

    TTempDir dir_;
    fs::path file_ = dir_ / kCaseHandlerFile;
    fs::path settings_ = dir_ / "Korvant.ini";
};

}  // namespace

TEST_F(CaseHandlerForms, FirstStartNewNameAndOkThenCancelledNewKeepsItsId) {
    auto reg = MakeCaseHandlerRegister(file_);
    {
        TModalScript modal;
        // Answers nest: the click on btNew opens the edit dialog inside the list's answer, and
        // that dialog takes the next answer from the script before this one has returned.
        modal.Then([&](TModalRequest& r) {
            TFormSaksbehListe& list = List(r);
            EXPECT_EQ(list.windowTitle(), QStringLiteral("Saksbehandlere"));
            EXPECT_EQ(list.Form().listSaksbeh->count(), 0);
            list.Form().btNew->click();  // the edit dialog: the next answer
            EXPECT_EQ(Names(list), QStringList{QStringLiteral("Kari Ås")});
            EXPECT_EQ(list.Form().listSaksbeh->currentRow(), 0);
            list.Form().btnOk->click();
            return QDialog::Accepted;
        });
        modal.Then(TypeName(QStringLiteral("Kari Ås")));
        EXPECT_TRUE(ShowCaseHandlerList(*reg, settings_, nullptr));
        EXPECT_EQ(modal.Unanswered(), 0);
    }
    // Å is stored as the single byte C5, not as UTF-8. The s that follows is no hex digit, so the
    // escape in the literal ends there.
    EXPECT_EQ(ReadFile(file_),
              "[Saksbeh]\r\nNextID=1\r\nRecordCount=1\r\nRecordID0=1\r\n\r\n"
              "[Saksbeh#1]\r\nNavn=Kari \xc5s\r\n\r\n");
    // The id is stored, not the row, which was 0.
    EXPECT_EQ(StoredChoice(settings_), "1");

    // "Ny" and "Avbryt": the list stays; the next "Ny" gets the following id.
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().btNew->click();
        EXPECT_EQ(Names(list), QStringList{QStringLiteral("Kari Ås")});
        list.Form().btNew->click();
        EXPECT_EQ(Names(list), (QStringList{QStringLiteral("Kari Ås"), QStringLiteral("Ola")}));
        return QDialog::Rejected;
    }));
    modal.Then([](TModalRequest& r) {
        QTest::keyClicks(Edit(r).Form().edNavn, QStringLiteral("Glemt"));
        Edit(r).Form().btnCancel->click();
        return QDialog::Rejected;
    });
    modal.Then(TypeName(QStringLiteral("Ola")));
    ShowList(*reg);
    EXPECT_EQ(modal.Unanswered(), 0);
    // Kari has 1, the cancelled record used up 2 and Ola got 3: a cancelled id is not given out
    // again.
    EXPECT_EQ(reg->Ids, (std::vector<std::int32_t>{1, 3}));
    EXPECT_THAT(ReadFile(file_), testing::Not(testing::HasSubstr("Glemt")));
    EXPECT_EQ(StoredChoice(settings_), "1");  // closed without OK: nothing stored
}

TEST_F(CaseHandlerForms, EditShowsTheRecordAndBindsEveryField) {
    WriteFile(file_, kThree);
    auto reg = MakeCaseHandlerRegister(file_);
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().listSaksbeh->setCurrentRow(0);
        list.Form().btnEdit->click();
        return QDialog::Rejected;
    }));
    modal.Then([](TModalRequest& r) {
        auto& f = Edit(r).Form();
        EXPECT_EQ(f.edNavn->GetStr(), "Kari");
        EXPECT_EQ(f.edFirma->GetStr(), "Bil AS");
        f.edTelefonnr->SetStr("22334455");
        f.edMobil->SetStr("91234567");
        f.edPostNr->SetStr("0150");
        f.edPostSted->SetStr("Oslo");
        f.edOrgnr->SetStr("123456785");
        f.edEpost->SetStr("kari@bil.no");
        // The memo's line break has to fit on one line of the file: it is stored as a backslash
        // and an n between two spaces.
        f.edNotater->setPlainText(QStringLiteral("Linje 1\nLinje 2"));
        f.btnOk->click();
        return QDialog::Accepted;
    });
    ShowList(*reg);
    EXPECT_EQ(modal.Unanswered(), 0);
    const std::string text = ReadFile(file_);
    for (const char* line : {"Tlf=22334455", "MobTlf=91234567", "PostNr=0150", "PostSted=Oslo",
                             "Orgnr=123456785", "Epost=kari@bil.no", "Notater=Linje 1 \\n Linje 2"})
        EXPECT_THAT(text, testing::HasSubstr(line));
    EXPECT_TRUE(reg->Items.empty());  // the dialog's bindings went with it
}

TEST_F(CaseHandlerForms, DeletingTheSecondOfThreeSelectsTheOneThatFollowed) {
    WriteFile(file_, kThree);
    auto reg = MakeCaseHandlerRegister(file_);
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().listSaksbeh->setCurrentRow(1);
        list.Form().btnDelete->click();  // No
        EXPECT_EQ(Names(list).size(), 3);
        list.Form().btnDelete->click();  // Yes
        EXPECT_EQ(Names(list), (QStringList{QStringLiteral("Kari"), QStringLiteral("Per")}));
        // Per was row 2 and moves up to row 1 when Ola goes, so the row number stays while the
        // current record becomes id 3.
        EXPECT_EQ(list.Form().listSaksbeh->currentRow(), 1);
        EXPECT_EQ(reg->CurrentId(), 3);
        return QDialog::Rejected;
    }));
    // One answer for each click on btnDelete. With the list dialog that makes three shown dialogs,
    // and the first question is at index 1.
    modal.Then(QMessageBox::No);
    modal.Then(QMessageBox::Yes);
    ShowList(*reg);
    ASSERT_EQ(modal.Shown().size(), 3u);
    EXPECT_EQ(modal.Shown()[1].title, QStringLiteral("Advarsel"));
    EXPECT_EQ(modal.Shown()[1].text, QStringLiteral("Skal data for saksbehandler Ola slettes?"));
    EXPECT_EQ(modal.Shown()[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(modal.Shown()[1].icon, QMessageBox::Information);
    EXPECT_THAT(ReadFile(file_), testing::Not(testing::HasSubstr("Saksbeh#2")));
}

TEST_F(CaseHandlerForms, OkStoresTheChoiceAndTheNextStartSelectsIt) {
    WriteFile(file_, kThree);
    {
        auto reg = MakeCaseHandlerRegister(file_);
        TModalScript modal;
        modal.Then(InList([&](TFormSaksbehListe& list) {
            // Row 2 is record 3, so the stored text "3" below shows that the id is kept.
            list.Form().listSaksbeh->setCurrentRow(2);
            list.Form().btnOk->click();
            return QDialog::Accepted;
        }));
        ShowList(*reg);
    }
    EXPECT_EQ(StoredChoice(settings_), "3");
    // A new register object on the same file plays the next start. Its current record has to come
    // from the settings.
    auto reg = MakeCaseHandlerRegister(file_);
    SelectUserCaseHandler(*reg, settings_);
    EXPECT_EQ(reg->CurrentId(), 3);
    EXPECT_EQ(reg->ReadValue("Navn"), "Per");

    // No case handler current and OK: -1, and at the next start none is current.
    fs::create_directory(dir_ / "tom");
    // The same file name in a directory of its own gives a register without records, while the
    // settings file still holds "3" from above.
    auto empty = MakeCaseHandlerRegister(dir_ / "tom" / kCaseHandlerFile);
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().btnEdit->click();  // edits no record: OK with nothing typed closes
        list.Form().btnOk->click();
        return QDialog::Accepted;
    }));
    modal.Then([](TModalRequest& r) {
        Edit(r).Form().btnOk->click();
        return QDialog::Accepted;
    });
    ShowList(*empty);
    // The earlier "3" is overwritten. Left in place, it would name a record this register does not
    // have.
    EXPECT_EQ(StoredChoice(settings_), "-1");
    SelectUserCaseHandler(*empty, settings_);
    EXPECT_EQ(empty->CurrentId(), -1);
}

TEST_F(CaseHandlerForms, AConflictingEditIsRefusedAndTheDialogKeepsTheEdits) {
    WriteFile(file_, kThree);
    auto reg = MakeCaseHandlerRegister(file_);
    // The extra "." spells the same path differently. This second register works on the same file
    // and plays the other user.
    auto other = MakeCaseHandlerRegister(dir_.path() / "." / kCaseHandlerFile);
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().listSaksbeh->setCurrentRow(0);
        list.Form().btnEdit->click();
        EXPECT_EQ(Names(list).front(), QStringLiteral("Kari"));
        return QDialog::Rejected;
    }));
    std::string message;
    modal.Then([&](TModalRequest& r) {
        TFormSaksbeh& f = Edit(r);
        // These edits come before the other user's Post, so they rest on the record as it was when
        // the dialog opened.
        f.Form().edTelefonnr->SetStr("22334455");
        f.Form().edNotater->setPlainText(QStringLiteral("Ring før kl. 12"));
        // Meanwhile another user changes the same case handler.
        other->Locate(1);
        // Another field than the ones edited above: two changes to the same record conflict even
        // when they touch different fields.
        other->WriteValue("Firma", "Annen AS");
        other->Post();
        f.Form().btnOk->click();  // refused: the error box, then still open
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.Form().edTelefonnr->GetStr(), "22334455");
        EXPECT_EQ(f.Form().edNotater->toPlainText(), QStringLiteral("Ring før kl. 12"));
        // Still the value from when the dialog opened: a refused save does not read the record
        // again into the fields.
        EXPECT_EQ(f.Form().edFirma->GetStr(), "Bil AS");
        f.Form().btnCancel->click();
        return QDialog::Rejected;
    });
    // Runs inside the click on btnOk above. The text is kept in a local and checked once the
    // dialogs are closed.
    modal.Then([&](TModalRequest& r) {
        EXPECT_EQ(r.kind, TModalKind::MessageBox);
        EXPECT_EQ(r.icon, QMessageBox::Critical);
        message = r.text.toStdString();
        return QMessageBox::Ok;
    });
    ShowList(*reg);
    EXPECT_EQ(modal.Unanswered(), 0);
    EXPECT_THAT(message,
                testing::StartsWith("Saksbehandleren «Kari» er endret av en annen bruker"));
    const std::string text = ReadFile(file_);
    EXPECT_THAT(text, testing::HasSubstr("Firma=Annen AS"));
    // The refused phone number must not reach the file, not even next to the other user's change.
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("22334455")));
    EXPECT_EQ(reg->ReadValue("Firma"), "Annen AS");  // after "Avbryt": what is stored now
}

TEST_F(CaseHandlerForms, TheListShowsWhatAnotherUserDidWhenItOpens) {
    WriteFile(file_, kThree);
    auto reg = MakeCaseHandlerRegister(file_);
    auto other = MakeCaseHandlerRegister(dir_.path() / "." / kCaseHandlerFile);
    // The other user adds Nina, who gets id 4, and removes Ola, all after the first register was
    // made. A list built from what that register held at first would still show Ola.
    other->Append();
    other->WriteValue("Navn", "Nina");
    other->Post();
    other->Locate(2);
    other->Delete();
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        // Nina comes after Per: records stand in the order they were added, not by name.
        EXPECT_EQ(Names(list), (QStringList{QStringLiteral("Kari"), QStringLiteral("Per"),
                                            QStringLiteral("Nina")}));
        return QDialog::Rejected;
    }));
    ShowList(*reg);
}

TEST_F(CaseHandlerForms, ALockedRegisterSaysWhoHoldsIt) {
    WriteFile(file_, kThree);
    auto reg = MakeCaseHandlerRegister(file_);
    // The lock is held until the test ends. New needs it, and with no retries the click below
    // fails at once with a message box in place of the edit dialog.
    TLockFile held(reg->LockFileName(), "Saksbehandlerregisteret");
    TModalScript modal;
    modal.Then(InList([&](TFormSaksbehListe& list) {
        list.Form().btNew->click();
        EXPECT_EQ(Names(list).size(), 3);
        return QDialog::Rejected;
    }));
    modal.Then(QMessageBox::Ok);
    ShowList(*reg);
    ASSERT_EQ(modal.Shown().size(), 2u);
    // This process took the lock itself, so its own user is the one the message names.
    EXPECT_THAT(
        modal.Shown()[1].text.toStdString(),
        testing::StartsWith("Saksbehandlerregisteret er i bruk av " + ThisProcessHolder().User));
    EXPECT_EQ(reg->Ids, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(CaseHandlerForms, CopyDialogStartsCheckedOnItsDirectionAndFollowsTheRadioGroup) {
    TIniFileDb db;
    db.New();
    // The two prices differ, so the one that ends up in both sections tells which way the copy
    // went.
    db.Section("Leasing")->WriteValue("PrisExMva", "400000");
    db.Section("Laan")->WriteValue("PrisExMva", "300000");
    TModalScript modal;
    modal.Then([](TModalRequest& r) {
        auto* form = qobject_cast<TFormCopyData*>(r.dialog);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Samkjør forutsetninger"));
        EXPECT_TRUE(form->Form().rbLeasingTilLaan->isChecked());
        for (QCheckBox* box : form->Form().grpData->findChildren<QCheckBox*>())
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        form->Form().btnCancel->click();
        return QDialog::Rejected;
    });
    // The direction passed in is just the starting choice. Cancelling returns false and leaves the
    // loan's price alone.
    EXPECT_FALSE(CopyPremises(db, TCopyDirection::LeasingToLaan));
    EXPECT_EQ(db.Section("Laan")->ReadValue("PrisExMva"), "300000");

    modal.Then([](TModalRequest& r) {
        auto* form = qobject_cast<TFormCopyData*>(r.dialog);
        EXPECT_TRUE(form->Form().rbLeasingTilLaan->isChecked());
        form->Form().rbLaanTilLeasing->setChecked(true);  // the final choice decides
        form->Form().btnOk->click();
        return QDialog::Accepted;
    });
    EXPECT_TRUE(CopyPremises(db, TCopyDirection::LeasingToLaan));
    // The loan's price went to the leasing, against the direction passed in, because the radio
    // button was changed before OK.
    EXPECT_EQ(db.Section("Leasing")->ReadValue("PrisExMva"), "300000");
    EXPECT_EQ(modal.Unanswered(), 0);
}
