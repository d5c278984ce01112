// The file manager on the real leasing and loan pages and on stand-in frames that hold controls
// of the described object names for the other pages.
#include "app/persist/file_mng.h"

#include "app/calc/calc_manager.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/frames.h"

#include "app/persist/calc_file.h"
#include "app/persist/case_handlers.h"
#include "app/persist/ctrl_link.h"
#include "controls/dates.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/select_edits.h"
#include "controls/widgets/special_edits.h"
#include "support/version.h"
#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cmath>
#include <set>

using namespace korvant::persist;
using korvant::controls::TAlfaEdit;
using korvant::controls::TBoxCheck;
using korvant::controls::TChoiceBox;
using korvant::controls::TCustomSelectEdit;
using korvant::controls::TDatetimeEdit;
using korvant::controls::TDropDownMenuEdit;
using korvant::controls::TFastEdit;
using korvant::controls::TModalKind;
using korvant::controls::TModalScript;
using korvant::controls::TNumEdit;
using korvant::controls::TRadioGroupEdit;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

const std::set<std::string> kAmounts = {"edPrisInklMva", "edPrisExMva",  "edImportAvgift",
                                        "edForskudd",    "edLaanebelop", "edEgenKap"};

// A frame with one control of the described kind for every binding of its page.
class TStandInFrame : public QWidget {
public:
    TStandInFrame(TCalcPage page, const char* name) {
        setObjectName(name);
        for (const TFieldBinding& b : CalcFileBindings()) {
            // A control that was already made under the name is skipped, so a name occurring twice
            // on a page still gives one control.
            if (b.Page != page || findChild<QObject*>(b.Control)) continue;
            const std::string name = b.Control;
            QWidget* w = nullptr;
            switch (b.Kind) {
                case TBindKind::Edit:
                    if (kAmounts.count(name)) {
                        w = new TNumEdit(this);
                    } else if (name == "edStartAvtale" || name == "edSalgsDato") {
                        auto* d = new TDatetimeEdit(this);
                        d->SetSaveLiterals(true);
                        w = d;
                    } else {
                        w = new TAlfaEdit(this);
                    }
                    break;
                case TBindKind::Check: w = new TBoxCheck(this); break;
                case TBindKind::Memo: w = new QPlainTextEdit(this); break;
                case TBindKind::Choice: {
                    auto* c = new TChoiceBox(this);
                    c->setProperty("ChoiceItems", QStringLiteral("Ugift\\Gift\\Samboer"));
                    w = c;
                    break;
                }
                case TBindKind::Radio: {
                    auto* g = new QGroupBox(this);
                    // The buttons are made in this order because a test picks them by position:
                    // Privatkunde first, then Bedriftskunde. The & marks the shortcut key; the
                    // file holds the text without it.
                    new QRadioButton(QStringLiteral("&Privatkunde"), g);
                    new QRadioButton(QStringLiteral("&Bedriftskunde"), g);
                    w = g;
                    break;
                }
                case TBindKind::Select: {
                    TCustomSelectEdit* e = nullptr;
                    if (name == "edKundeType")
                        e = new TRadioGroupEdit(this);
                    else
                        e = new TDropDownMenuEdit(this);
                    // An item is either a key and its text, as in 3=Kvartalsvis, or a text that
                    // serves as its own key, as in Serie.
                    if (name == "edTerminLengde")
                        e->SetItems({"1=Månedlig", "3=Kvartalsvis", "12=Årlig"});
                    else if (name == "edLaanetype")
                        e->SetItems({"Annuitet", "Serie"});
                    else
                        e->SetItems({"Privatkunde", "Bedriftskunde"});
                    w = e;
                    break;
                }
            }
            // Controls are found by object name, both in the check for repeats above and in Ctl
            // below.
            w->setObjectName(b.Control);
        }
    }
    template <class T = QObject>
    T* Ctl(const char* name) const {
        T* c = findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TFastEdit* Edit(const char* name) const { return Ctl<TFastEdit>(name); }
};

// A real leasing or loan page with the helpers the stand-ins have.
template <class TFrame>
class TPageFrame : public TFrame {
public:
    using TFrame::TFrame;
    template <class T = QObject>
    T* Ctl(const char* name) const {
        // The template keyword is needed because the base class depends on the template parameter:
        // without it the compiler would not read findChild as a template.
        T* c = this->template findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TFastEdit* Edit(const char* name) const { return Ctl<TFastEdit>(name); }
    bool Updating() { return this->Rules().Updating(); }
};

class FileMng : public testing::Test {
protected:
    FileMng() {
        main_.setObjectName("FormMain");
        mng_ =
            std::make_unique<TFileMng>(&main_, TFileMngFrames{&kunde_, &leasing_, &laan_, &print_});
    }
    // Drops the manager while the window and the frames it is bound to still exist.
    ~FileMng() override { mng_.reset(); }
    fs::path File(const std::string& name) const { return dir_ / name; }
    QString Title() const { return main_.windowTitle(); }
    // Reads the version from the manager, so it may be called only while mng_ is set.
    std::string Prefix() const { return "  K o r v a n t   " + mng_->Version; }

    // Fixes the day at 15 March 2025, which a new file takes as its start date.
    korvant::controls::ScopedToday today_{korvant::controls::MakePackedDate(15, 3, 2025)};
    TTempDir dir_;
    QWidget main_;
    TStandInFrame kunde_{TCalcPage::Kunde, "FrameKunde"};
    // Order matters from here: the timers give manager_ its factory, manager_ gives the two real
    // pages their parts, and mng_ is bound to the frames. Members are destroyed in the reverse
    // order, so each of these goes before the ones it uses.
    korvant::ui::TPendingTimers timers_;
    korvant::calc::TCalcManager manager_{timers_.Factory()};
    TPageFrame<korvant::ui::TFrameLeasing> leasing_{manager_.Leasing};
    TPageFrame<korvant::ui::TFrameLaan> laan_{manager_.Laan};
    TStandInFrame print_{TCalcPage::Print, "FramePrint"};
    std::unique_ptr<TFileMng> mng_;
};

}  // namespace

TEST_F(FileMng, EveryControlIsBoundAndTheTitleStartsPlain) {
    // There must be as many items over the five sections as there are bindings: a binding that was
    // skipped or made twice would show in the count.
    std::size_t items = 0;
    for (TIniSectionDb* s : mng_->Db->Sections) items += s->Items.size();
    EXPECT_EQ(items, CalcFileBindings().size());
    std::vector<std::string> names;
    for (TIniSectionDb* s : mng_->Db->Sections) names.push_back(s->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Kunde", "Leasing", "Laan", "Kunde2", "Selger"}));
    EXPECT_EQ(Title().toStdString(), Prefix());
    EXPECT_FALSE(mng_->IsModified());

    // A frame without a described control is a fault of the frame, said at once.
    QWidget empty;
    empty.setObjectName("FrameTom");
    EXPECT_THAT(
        [&] {
            // The frame holds no controls, so the constructor throws on the first one it looks
            // for, and the message gives both the control's name and the frame's.
            TFileMng m(&main_, {&empty, nullptr, nullptr, nullptr});
        },
        testing::ThrowsMessage<EIniDbError>(
            testing::StrEq("Finner ikke feltet edKundeType (FrameTom)")));
}

TEST_F(FileMng, CustomerNameMirrorsAndFollowsTheTitle) {
    // Name and contact person on both pages show the same stored value, so setting one fills the
    // others.
    kunde_.Edit("edKundeNavn")->SetStr("Kari Nordmann");
    EXPECT_EQ(kunde_.Edit("edKundeKontPers")->GetStr(), "Kari Nordmann");
    EXPECT_EQ(print_.Edit("edKundeNavn")->GetStr(), "Kari Nordmann");
    EXPECT_EQ(Title().toStdString(), Prefix() + "   [Kari Nordmann]");
    print_.Edit("edKundeKontPers")->SetStr("");  // clearing anywhere clears the title at once
    EXPECT_EQ(kunde_.Edit("edKundeNavn")->GetStr(), "");
    EXPECT_EQ(Title().toStdString(), Prefix());
    EXPECT_TRUE(mng_->IsModified());

    // Without the manager the controls are plain controls again.
    mng_.reset();
    kunde_.Edit("edKundeNavn")->SetStr("Ola");
    EXPECT_EQ(kunde_.Edit("edKundeKontPers")->GetStr(), "");
    // Prefix() needs the manager, which is gone, so the version is taken from TVersionInfo. The
    // title no longer follows the name just typed.
    EXPECT_EQ(Title().toStdString(),
              "  K o r v a n t   " + korvant::support::TVersionInfo().ProductVersion);
}

TEST_F(FileMng, TitleShowsTheFullPathUpToFiftyCharacters) {
    struct Case {
        std::string path;
        std::string shown;
    };
    // "/data/" is 6 characters and ".ls" is 3, so 41 letters make 50, the longest path shown
    // whole; one letter more leaves the file name alone.
    const std::string fifty = "/data/" + std::string(41, 'a') + ".ls";     // 50 characters
    const std::string fiftyOne = "/data/" + std::string(42, 'b') + ".ls";  // 51 characters
    ASSERT_EQ(fifty.size(), 50u);
    // The last path has 55 characters, so it is cut to its file name, which must keep the two
    // bytes of æ together.
    const Case cases[] = {
        {fifty, fifty},
        {fiftyOne, std::string(42, 'b') + ".ls"},
        {"/k/kunde.ls", "/k/kunde.ls"},
        {"/k/" + std::string(47, 'x') + "/\xc3\xa6.ls", "\xc3\xa6.ls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CalcFileTitle("2.31", c.path, QStringLiteral("Ola")).toStdString(),
                  "  K o r v a n t   2.31   -    " + c.shown + "   [Ola]");
    }
    EXPECT_EQ(CalcFileTitle("2.31", "", {}).toStdString(), "  K o r v a n t   2.31");
}

TEST_F(FileMng, NewAfterTypingAsksAndCancelKeepsThePrice) {
    leasing_.Edit("edPrisInklMva")->SetStr("125000");
    const QString before = Title();
    {
        TModalScript modal;
        modal.Then(QMessageBox::Cancel);
        // Cancel stops NewFile before it changes the data, so the price and the title stay and no
        // update is left open on the page.
        EXPECT_FALSE(mng_->NewFile());
        ASSERT_EQ(modal.Shown().size(), 1u);
        EXPECT_EQ(modal.Shown()[0].title, "Advarsel");
        EXPECT_EQ(modal.Shown()[0].text, "Lagre endringer?");
        EXPECT_EQ(modal.Shown()[0].buttons,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(modal.Shown()[0].icon, QMessageBox::Information);
    }
    EXPECT_EQ(leasing_.Edit("edPrisInklMva")->GetStr(), "125000");
    EXPECT_EQ(Title(), before);
    EXPECT_FALSE(leasing_.Updating());
    {
        TModalScript modal;
        modal.Then(QMessageBox::No);
        EXPECT_TRUE(mng_->NewFile());
        EXPECT_EQ(modal.Unanswered(), 0);
    }
    EXPECT_EQ(leasing_.Edit("edPrisInklMva")->GetStr(), "");
    EXPECT_EQ(leasing_.Ctl<TCustomSelectEdit>("edTerminLengde")->Key(), "1");
    EXPECT_TRUE(leasing_.Ctl<QCheckBox>("edMvaBelagtJa")->isChecked());
    EXPECT_FALSE(leasing_.Ctl<QCheckBox>("edMvaPliktigJa")->isChecked());
    EXPECT_EQ(leasing_.Edit("edStartAvtale")->GetStr(), "15.03.2025");
    EXPECT_EQ(laan_.Ctl<TCustomSelectEdit>("edLaanetype")->Key(), "Annuitet");
    EXPECT_TRUE(laan_.Ctl<QCheckBox>("edLaanebelopInklEtablGb")->isChecked());
    // The new customer is not registered for VAT: the loan covers the object's VAT.
    EXPECT_TRUE(laan_.Ctl<QCheckBox>("edLaanebelopInklMva")->isChecked());
    EXPECT_FALSE(laan_.Ctl<QCheckBox>("edLaanebelopInklMva")->isEnabled());
    EXPECT_EQ(kunde_.Ctl<TCustomSelectEdit>("edKundeType")->Key(), "Privatkunde");
    // Filling in the defaults does not count as a change; otherwise the next NewFile would ask
    // about saving a file nobody has touched.
    EXPECT_FALSE(mng_->IsModified());
    EXPECT_TRUE(mng_->FileName.empty());

    // Unchanged: no question.
    TModalScript modal;
    EXPECT_TRUE(mng_->NewFile());
    EXPECT_TRUE(modal.Shown().empty());
}

TEST_F(FileMng, YesSavesAndACancelledSaveDialogKeepsTheData) {
    // The page works out the price with VAT from this one: 90000 plus 25 percent is 112500, which
    // is why the saved file has both.
    leasing_.Edit("edPrisExMva")->SetStr("90000");
    {
        TModalScript modal;
        // The empty path plays a cancelled save dialog. Yes with nothing saved must stop NewFile,
        // or the data would be lost.
        modal.Then(QMessageBox::Yes).ThenPath("");
        EXPECT_FALSE(mng_->NewFile());
        ASSERT_EQ(modal.Shown().size(), 2u);
        EXPECT_EQ(modal.Shown()[1].kind, TModalKind::SaveFile);
    }
    EXPECT_EQ(leasing_.Edit("edPrisExMva")->GetStr(), "90000");
    EXPECT_TRUE(mng_->IsModified());
    {
        TModalScript modal;
        modal.Then(QMessageBox::Yes).ThenPath(QString::fromStdString(File("ny").string()));
        EXPECT_TRUE(mng_->NewFile());
    }
    // The default extension is added; the new file has only the sections that were changed.
    EXPECT_EQ(ReadFile(File("ny.ls")),
              "[Leasing]\r\nPrisExMva=90000\r\nPrisInklMva=112500\r\n\r\n");
    // The name belonged to the saved file; the new one has none until it is saved.
    EXPECT_TRUE(mng_->FileName.empty());
}

TEST_F(FileMng, SaveWritesOnlyChangesSaveAsAlwaysAndKeepsABackup) {
    kunde_.Edit("edKundeNavn")->SetStr("Kari");
    {
        TModalScript modal;
        modal.ThenPath(QString::fromStdString(File("kari.ls").string()));
        EXPECT_TRUE(mng_->SaveFileAs());
        EXPECT_EQ(modal.Shown()[0].kind, TModalKind::SaveFile);
        EXPECT_EQ(modal.Shown()[0].title, "Lagre som");
    }
    EXPECT_EQ(mng_->FileName, File("kari.ls"));
    EXPECT_THAT(Title().toStdString(),
                testing::EndsWith("   -    " + File("kari.ls").string() + "   [Kari]"));
    const std::string saved = ReadFile(File("kari.ls"));
    EXPECT_THAT(saved, testing::StartsWith("[Kunde]\r\nNavn=Kari\r\n"));

    // Lagre without changes: nothing is written.
    WriteFile(File("kari.ls"), saved + "[Merke]\r\n");
    mng_->SaveFile();
    EXPECT_EQ(ReadFile(File("kari.ls")), saved + "[Merke]\r\n");
    EXPECT_FALSE(fs::exists(File("kari.ls~")));

    // Lagre som without changes: written, and the old content is kept as the backup.
    {
        TModalScript modal;
        modal.ThenPath(QString::fromStdString(File("kari.ls").string()));
        EXPECT_TRUE(mng_->SaveFileAs());
    }
    // Saving to the file's own path also makes a backup, and it holds the content from just before
    // the write, with the added section.
    EXPECT_EQ(ReadFile(File("kari.ls~")), saved + "[Merke]\r\n");
    kunde_.Edit("edKundePoststed")->SetStr("Oslo");
    // Read before the save, because the backup must be the content that this save replaces and not
    // the one from the earlier save.
    const std::string second = ReadFile(File("kari.ls"));
    mng_->SaveFile();
    EXPECT_EQ(ReadFile(File("kari.ls~")), second);
    EXPECT_THAT(ReadFile(File("kari.ls")), testing::HasSubstr("Poststed=Oslo"));
}

TEST_F(FileMng, SaveAsFromAnOpenedFileCopiesItFirst) {
    const fs::path a = File("gammel.ls");
    // Objekt and Fremtid are not among the manager's five sections. Writing its own sections alone
    // would lose them, so the opened file has to be copied to the new path first. The key Ekstra
    // must come along in the same way.
    WriteFile(a,
              "[Kunde]\r\nNavn=Kari\r\nEkstra=fra ny versjon\r\n[Objekt]\r\nMerke=Volvo\r\n"
              "[Fremtid]\r\nX=1\r\n");
    ASSERT_TRUE(mng_->OpenFile(a));
    EXPECT_EQ(kunde_.Edit("edKundeNavn")->GetStr(), "Kari");
    {
        TModalScript modal;
        modal.ThenPath(QString::fromStdString(File("ny.ls").string()));
        EXPECT_TRUE(mng_->SaveFileAs());
    }
    const std::string copy = ReadFile(File("ny.ls"));
    EXPECT_THAT(copy, testing::HasSubstr("Ekstra=fra ny versjon\r\n"));
    EXPECT_THAT(copy, testing::HasSubstr("[Objekt]\r\nMerke=Volvo\r\n"));
    EXPECT_THAT(copy, testing::HasSubstr("[Fremtid]\r\nX=1\r\n"));
}

TEST_F(FileMng, OpenedValuesAndRecomputedPrices) {
    struct Case {
        const char* leasing;
        bool mvaBelagt;
        const char* prisInkl;
    };
    // The two prices in the file disagree. The price without VAT counts, and the other is worked
    // out again: 90000 plus 25 percent is 112500 when MvaBelagt is on, and 90000 when it is off. A
    // file without MvaBelagt is read as on.
    const Case cases[] = {
        {"MvaBelagt=Nei\r\nPrisInklMva=125000\r\nPrisExMva=90000\r\n", false, "90000"},
        {"PrisInklMva=125000\r\nPrisExMva=90000\r\n", true, "112500"},
        {"MvaBelagt=Ja\r\nPrisInklMva=125000\r\nPrisExMva=90000\r\n", true, "112500"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leasing);
        const fs::path f = File("pris" + std::to_string(++n) + ".ls");
        WriteFile(f, std::string("[Leasing]\r\n") + c.leasing);
        ASSERT_TRUE(mng_->OpenFile(f));
        EXPECT_EQ(leasing_.Ctl<QCheckBox>("edMvaBelagtJa")->isChecked(), c.mvaBelagt);
        EXPECT_EQ(leasing_.Edit("edPrisInklMva")->GetStr(), c.prisInkl);
        EXPECT_FALSE(leasing_.Updating());
    }
    // GetFmtStr gives the text with a dot between thousands, while GetStr gives the bare digits.
    // The price is the one from the last case.
    EXPECT_EQ(leasing_.Edit("edPrisInklMva")->GetFmtStr(), "112.500");
}

TEST_F(FileMng, FailedOpenLeavesDataAndTitle) {
    const fs::path a = File("a.ls");
    WriteFile(a, "[Kunde]\r\nNavn=Kari\r\n");
    ASSERT_TRUE(mng_->OpenFile(a));
    // An unsaved change, so the failed open has something to lose: the address and the modified
    // mark must both survive it.
    kunde_.Edit("edKundeAdresse1")->SetStr("Storgata 1");
    const QString title = Title();
    const fs::path missing = File("borte.ls");
    EXPECT_THAT([&] { mng_->OpenFile(missing); },
                testing::ThrowsMessage<EIniDbError>(
                    testing::StrEq("Finner ikke filen " + missing.string())));
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(mng_->FileName, a);
    EXPECT_EQ(kunde_.Edit("edKundeAdresse1")->GetStr(), "Storgata 1");
    EXPECT_TRUE(mng_->IsModified());
    EXPECT_FALSE(leasing_.Updating());

    // Hent: the open dialog starts in the data directory with the file type's filter.
    QString filter, folder;
    TModalScript modal;
    // The address is still unsaved, so the question about saving comes first and takes the No; the
    // open dialog is then answered with a path.
    modal.Then(QMessageBox::No).Then([&](korvant::controls::TModalRequest& r) {
        filter = r.filter;
        folder = r.directory;
        r.path = QString::fromStdString(a.string());
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(mng_->LoadFile());
    ASSERT_EQ(modal.Shown().size(), 2u);
    EXPECT_EQ(modal.Shown()[1].kind, TModalKind::OpenFile);
    EXPECT_EQ(filter, "Leasing fil (*.ls)");
    EXPECT_EQ(folder.toStdString(), mng_->DataDir().string());
    // The opened file has no address, and opening it must empty the field and not leave the old
    // text.
    EXPECT_EQ(kunde_.Edit("edKundeAdresse1")->GetStr(), "");
}

TEST_F(FileMng, SelectionControlsStoreTheirValues) {
    const fs::path f = File("valg.ls");
    // Stored values need not look like the shown ones: "gift" selects Gift, 12 is shown as År, and
    // a backslash and n with a space on each side becomes a line break.
    WriteFile(f,
              "[Kunde]\r\nKundetype=Bedriftskunde\r\nSivilstand=gift\r\nNotater=En \\n To\r\n"
              "[Leasing]\r\nTermin=12\r\nStartAvtale=01.02.2025\r\n[Laan]\r\nType=Serie\r\n");
    ASSERT_TRUE(mng_->OpenFile(f));
    EXPECT_EQ(kunde_.Ctl<TCustomSelectEdit>("edKundeType")->Key(), "Bedriftskunde");
    auto* radio = print_.Ctl<QGroupBox>("edKundeType");
    const auto buttons = radio->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_EQ(print_.Ctl<TChoiceBox>("edKundeSivilstand")->Choice(), "Gift");
    EXPECT_EQ(leasing_.Ctl<TCustomSelectEdit>("edTerminLengde")->ShownText(), "År");
    EXPECT_EQ(leasing_.Edit("edStartAvtale")->GetFmtStr(), "01.02.2025");
    EXPECT_EQ(laan_.Ctl<TCustomSelectEdit>("edLaanetype")->Key(), "Serie");
    EXPECT_EQ(kunde_.Ctl<QPlainTextEdit>("edNotater")->toPlainText(), "En\nTo");
    // Setting the controls from the file must not count as editing.
    EXPECT_FALSE(mng_->IsModified());

    // The printout page's radio group and the customer page's radio edit share the key.
    buttons[0]->click();
    EXPECT_EQ(kunde_.Ctl<TCustomSelectEdit>("edKundeType")->Key(), "Privatkunde");
    leasing_.Ctl<TCustomSelectEdit>("edTerminLengde")->SetSelectValue("3");
    // The two pages share this value, so checking the box on the loan page checks it on the
    // leasing page too.
    laan_.Ctl<TBoxCheck>("edMvaPliktigJa")->SetChecked(true);
    EXPECT_TRUE(leasing_.Ctl<TBoxCheck>("edMvaPliktigJa")->isChecked());
    mng_->SaveFile();
    const std::string saved = ReadFile(f);
    EXPECT_THAT(saved, testing::HasSubstr("Kundetype=Privatkunde\r\n"));
    EXPECT_THAT(saved, testing::HasSubstr("Termin=3\r\n"));
    EXPECT_THAT(saved, testing::HasSubstr("MvaPliktig=TRUE\r\n"));
    EXPECT_THAT(saved, testing::HasSubstr("Notater=En \\n To\r\n"));
}

TEST_F(FileMng, PrintoutCaseHandlerFieldsFollowTheRegisterReadOnly) {
    WriteFile(File("Kontor.idb"),
              "[Saksbeh]\r\nNextID=2\r\nRecordCount=2\r\nRecordID0=1\r\nRecordID1=2\r\n"
              "[Saksbeh#1]\r\nNavn=Kari\r\nFirma=Bil AS\r\n[Saksbeh#2]\r\nNavn=Ola\r\n");
    auto reg = MakeCaseHandlerRegister(File("Kontor.idb"));
    auto* firma = new TAlfaEdit(&print_);
    firma->setObjectName("edSaksbehFirma");
    auto* navn = new TAlfaEdit(&print_);
    navn->setObjectName("edSaksbehNavn");
    // The old manager goes first: in the assignment below the new one is built before the old one
    // is destroyed, and both would then be bound to the same controls.
    mng_.reset();
    mng_ = std::make_unique<TFileMng>(&main_, TFileMngFrames{&kunde_, &leasing_, &laan_, &print_},
                                      nullptr, reg.get());
    EXPECT_TRUE(firma->isReadOnly());
    EXPECT_EQ(navn->GetStr(), "Kari");
    EXPECT_EQ(firma->GetStr(), "Bil AS");
    reg->Locate(2);
    EXPECT_EQ(navn->GetStr(), "Ola");
    // Ola has no Firma, so the field is emptied and does not keep Kari's.
    EXPECT_EQ(firma->GetStr(), "");
    // -1 means no current record. The controls are loaded by an explicit call here, and the name
    // comes out empty.
    reg->GoTo(-1);
    reg->LoadControls();
    EXPECT_EQ(navn->GetStr(), "");
    // The calculation file does not hold them.
    for (TIniSectionDb* s : mng_->Db->Sections)
        for (const auto& item : s->Items) EXPECT_NE(item->Control.data(), navn) << s->Name;
    EXPECT_EQ(reg->Items.size(), 2u);
    // The register is a local and mng_ belongs to the fixture, so the manager has to go before the
    // test ends; it takes its two bindings in the register with it.
    mng_.reset();
    EXPECT_TRUE(reg->Items.empty());

    // A printouts page without the fields is a fault of the page, said at once.
    delete firma;
    EXPECT_THAT(
        [&] {
            // The name field is still on the page, so the message names the one field that was
            // deleted.
            TFileMng m(&main_, {&kunde_, &leasing_, &laan_, &print_}, nullptr, reg.get());
        },
        testing::ThrowsMessage<EIniDbError>(
            testing::StrEq("Finner ikke feltet edSaksbehFirma (FramePrint)")));
}

TEST_F(FileMng, CopyCommandsOpenTheDialogOnTheirDirection) {
    mng_->NewFile();
    // 3 years 6 months with 1 year of continued rent makes 4 years 6 months on the loan page, in
    // place of the 2 years typed there.
    leasing_.Edit("edVarighetY")->SetStr("3");
    leasing_.Edit("edVarighetM")->SetStr("6");
    leasing_.Edit("edVidereleieY")->SetStr("1");
    leasing_.Edit("edPrisExMva")->SetStr("400000");
    laan_.Edit("edVarighetY")->SetStr("2");
    TModalScript modal;
    modal.Then([](korvant::controls::TModalRequest& r) {
        EXPECT_TRUE(r.dialog->findChild<QRadioButton*>("rbLeasingTilLaan")->isChecked());
        r.dialog->findChild<QPushButton*>("btnOk")->click();
        return QDialog::Accepted;
    });
    modal.Then([](korvant::controls::TModalRequest& r) {
        EXPECT_TRUE(r.dialog->findChild<QRadioButton*>("rbLaanTilLeasing")->isChecked());
        return QDialog::Rejected;  // "Avbryt": nothing changes
    });
    EXPECT_TRUE(mng_->CopyLeasingToLaan());
    EXPECT_EQ(laan_.Edit("edVarighetY")->GetStr(), "4");
    EXPECT_EQ(laan_.Edit("edVarighetM")->GetStr(), "6");
    EXPECT_EQ(laan_.Edit("edPrisExMva")->GetStr(), "400000");
    EXPECT_FALSE(mng_->CopyLaanToLeasing());
    // A copy from loan to leasing empties the continued rent, so the 1 that is still here shows
    // that nothing was copied.
    EXPECT_EQ(leasing_.Edit("edVidereleieY")->GetStr(), "1");
    EXPECT_EQ(modal.Unanswered(), 0);
}
