// The printouts page: which panels each printout shows and how they stack, the scroll box
// keeping the edited panel in place, the case-handler check before printing, the copy from the
// case handler to the seller, "Lagre som PDF", and the fields bound to the calculation file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <set>
#include <stdexcept>

#include "app/calc/calc_manager.h"
#include "app/persist/case_handler_forms.h"
#include "app/persist/case_handlers.h"
#include "app/persist/file_mng.h"
#include "app/persist/lock_file.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_print.h"
#include "app/ui/frames.h"
#include "app/ui/print_rules.h"
#include "controls/dates.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/select_edits.h"
#include "tests/support/test_util.h"
#include "ui_form_saksbeh_liste.h"

namespace {

namespace fs = std::filesystem;
using korvant::controls::TChoiceBox;
using korvant::controls::TFastEdit;
using korvant::controls::TModalKind;
using korvant::controls::TModalRequest;
using korvant::controls::TModalScript;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
using namespace korvant::ui;
using P = TPrintPanel;

// Focus moves, layouts and scroll ranges settle through queued events that can post new ones,
// hence several rounds, with a fixed end.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Collects the panels that the rule shows for a state. The frame tests use it as their
// expectation, so they check that the window follows the rules, while the table below checks the
// rules themselves.
std::set<P> ShownBy(const TPrintPanelState& state) {
    std::set<P> shown;
    for (P p : PrintPanels())
        if (PrintPanelShown(p, state)) shown.insert(p);
    return shown;
}

// The panels that choices 3 to 6 have in common, whatever the customer; each case adds its own to
// them.
const std::set<P> kCustomer = {P::pnSelger, P::pnKunde1A, P::pnKunde1D};

// The first set is taken by value, so the shared constant is copied and stays as it is.
std::set<P> With(std::set<P> a, std::initializer_list<P> more) {
    a.insert(more);
    return a;
}

// ---- Rules without a window ------------------------------------------------------------------

TEST(PrintRules, EachChoiceShowsItsPanels) {
    using C = TCustomerType;
    struct Case {
        // Counted from 0, while the button captions count from 1: choice 3 is the one captioned 4,
        // the leasing offer.
        int choice;
        C customer;
        const char* sivilstand;
        std::set<P> shown;
    } cases[] = {
        {0, C::Privat, "Gift", {P::pnNoEdit}},
        {1, C::Bedrift, "", {P::pnNoEdit}},
        {2, C::None, "", {P::pnNoEdit}},
        {3, C::Privat, "", With(kCustomer, {P::pnObjekt1Leasing, P::pnSaksbeh, P::pnKunde1C})},
        {3, C::Bedrift, "", With(kCustomer, {P::pnObjekt1Leasing, P::pnSaksbeh, P::pnKunde1B})},
        {4, C::None, "", With(kCustomer, {P::pnObjektLaan, P::pnSaksbeh})},
        // The leasing application has no case-handler panel.
        {5, C::Privat, "Gift",
         With(kCustomer, {P::pnObjekt1Leasing, P::pnObjekt2Leasing, P::pnKunde1C})},
        {6, C::Privat, "Skilt",
         With(kCustomer, {P::pnObjektLaan, P::pnSaksbeh, P::pnKunde1C, P::pnKunde1E, P::pnOkonomi,
                          P::pnHusstand})},
        {6, C::Privat, "Gift",
         With(kCustomer, {P::pnObjektLaan, P::pnSaksbeh, P::pnKunde1C, P::pnKunde1E, P::pnEktefelle,
                          P::pnOkonomi, P::pnHusstand})},
        {6, C::Privat, "samboer",
         With(kCustomer, {P::pnObjektLaan, P::pnSaksbeh, P::pnKunde1C, P::pnKunde1E, P::pnEktefelle,
                          P::pnOkonomi, P::pnHusstand})},
        {6, C::Bedrift, "Gift", With(kCustomer, {P::pnObjektLaan, P::pnSaksbeh, P::pnKunde1B})},
        {-1, C::Privat, "", {}},
    };
    // For choice 6 the spouse panel comes with "Gift" and also with "samboer" in lower case, so
    // the status is compared without regard to case; "Skilt" leaves it out, and a business
    // customer ignores the status altogether. Choice -1 shows no panel at all, not even pnNoEdit.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.choice << " " << k.sivilstand);
        EXPECT_EQ(ShownBy({k.choice, k.customer, k.sivilstand}), k.shown);
    }
}

TEST(PrintRules, StackingScrollAndTheCaseHandlerQuestion) {
    const int heights[] = {10, 20, 30, 40};
    const bool shown[] = {true, false, true, true};
    // The hidden second panel gets no position and takes no room: the first stands at 0, the third
    // at 10 and the fourth at 10 + 30 = 40.
    EXPECT_EQ(StackPanels(heights, shown),
              (std::vector<std::optional<int>>{0, std::nullopt, 10, 40}));

    // The first argument is where the edited panel stood on the screen, the second its new place
    // in the content. Scrolling by the difference, 130 - 30 = 100, puts it back where it was.
    EXPECT_EQ(ScrollAfterLayout(30, 130), 100);
    EXPECT_EQ(ScrollAfterLayout(30, 10), 0);  // the box cannot scroll above its top
    // Without a panel to hold in place, before or after the layout, the box goes to its top.
    EXPECT_EQ(ScrollAfterLayout(std::nullopt, 130), 0);
    EXPECT_EQ(ScrollAfterLayout(30, std::nullopt), 0);

    // The question depends on two things: the printout must have a case-handler panel, and the
    // name must be empty. Choice 5 has no such panel, so it does not ask even without a name.
    EXPECT_TRUE(AsksForCaseHandler({3, TCustomerType::Privat, ""}, ""));
    EXPECT_FALSE(AsksForCaseHandler({3, TCustomerType::Privat, ""}, "Kari"));
    EXPECT_FALSE(AsksForCaseHandler({5, TCustomerType::Privat, ""}, ""));
    EXPECT_FALSE(AsksForCaseHandler({0, TCustomerType::Privat, ""}, ""));
}

// ---- The frame -------------------------------------------------------------------------------

QRadioButton* KundeType(TFramePrint& page, int index) {
    // findChildren lists the buttons in the order they were added to the group, so 0 is private
    // and 1 business. The index is not checked.
    return page.findChild<QGroupBox*>("edKundeType")->findChildren<QRadioButton*>()[index];
}

TChoiceBox* Sivilstand(TFramePrint& page) {
    return page.findChild<TChoiceBox*>("edKundeSivilstand");
}

// The shown panels stand one under the other from the top, in table order.
void ExpectStacked(TFramePrint& page, const std::set<P>& shown) {
    // top gathers the heights of the shown panels so far; a hidden panel adds nothing, so a gap
    // left in its place would fail at the next one.
    int top = 0;
    for (P p : PrintPanels()) {
        SCOPED_TRACE(PrintPanelName(p));
        QWidget* panel = page.Panel(p);
        // isHidden looks at the panel's own flag, not at whether its parents are on the screen.
        EXPECT_EQ(!panel->isHidden(), shown.count(p) == 1);
        if (panel->isHidden()) continue;
        EXPECT_EQ(panel->y(), top);
        top += panel->height();
    }
    // The scrolled content must end where the last panel ends. Otherwise the box could scroll into
    // blank space or cut off the lowest fields.
    EXPECT_EQ(page.pnPrintEdit()->widget()->height(), top);
}

TEST(FramePrint, ItemsButtonsAndEveryBoundControl) {
    TFramePrint page;
    const auto buttons = page.edPrnChoice()->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 7);
    const char* items[] = {"&1. Detaljert rapport - Leasing",
                           "&2. Detaljert rapport - Lån ",
                           "&3. Leasing vs Lån ",
                           "&4. Tilbudsbrev - Leasing ",
                           "&5. Tilbudsbrev - Lån",
                           "&6. Søknad - Leasing",
                           "&7. Søknad - Lån"};
    // The comparison is exact, including the spaces that end some captions and the & that marks
    // the shortcut key.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(buttons[i]->text(), QString::fromUtf8(items[i]));
    EXPECT_EQ(page.edPrnChoice()->title(), QStringLiteral("Utskriftsvalg"));
    EXPECT_EQ(page.btPrint()->text(), QStringLiteral("Kjør Utskrift"));
    EXPECT_TRUE(page.btPrint()->isDefault());
    EXPECT_EQ(page.btPreview()->text(), QStringLiteral("Forhånds&visning"));
    EXPECT_EQ(page.btSaveAsPdf()->text(), QStringLiteral("Lagre som PDF"));
    // Nothing to run them with yet.
    EXPECT_FALSE(page.btPrint()->isEnabled());
    EXPECT_EQ(page.Choice(), 0);

    // The binding table names its controls by text, which the compiler cannot check. A binding
    // whose control is missing from the page would show up here.
    for (const korvant::persist::TFieldBinding& b : korvant::persist::CalcFileBindings())
        if (b.Page == korvant::persist::TCalcPage::Print) {
            EXPECT_NE(page.findChild<QObject*>(b.Control), nullptr) << b.Control;
        }
    for (const char* name : {"edSaksbehFirma", "edSaksbehNavn"}) {
        auto* e = page.findChild<TFastEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_TRUE(e->isReadOnly());
    }
    EXPECT_EQ(page.findChild<QPushButton*>("btCopySaksbehToSelger")->text(),
              QStringLiteral("Saksbehandler ---> Selger"));
    EXPECT_EQ(Sivilstand(page)->ChoiceItems().Items(),
              (std::vector<std::string>{"Ugift", "Gift", "Samboer", "Skilt", "Enke/enkemann"}));
}

TEST(FramePrint, PanelsStackByChoiceCustomerAndMaritalStatus) {
    TFramePrint page;
    page.resize(760, 440);
    page.show();
    KundeType(page, 0)->setChecked(true);
    ExpectStacked(page, {P::pnNoEdit});

    page.SetChoice(6);
    Sivilstand(page)->SetChoice("Skilt");
    ExpectStacked(page, ShownBy({6, TCustomerType::Privat, "Skilt"}));
    EXPECT_TRUE(page.Panel(P::pnHusstand)->isVisible());
    EXPECT_FALSE(page.Panel(P::pnEktefelle)->isVisible());

    Sivilstand(page)->SetChoice("Gift");  // the change handler lays out again
    ExpectStacked(page, ShownBy({6, TCustomerType::Privat, "Gift"}));
    // The marital status is still "Gift", but a business customer has no spouse panel, so the
    // customer type must win over it.
    KundeType(page, 1)->setChecked(true);
    ExpectStacked(page, ShownBy({6, TCustomerType::Bedrift, "Gift"}));

    page.SetChoice(0);
    ExpectStacked(page, {P::pnNoEdit});
}

TEST(FramePrint, TheEditedPanelStaysWhereItWasOnTheScreen) {
    TFramePrint page;
    page.resize(760, 300);  // shorter than the panels of an offer
    page.show();
    page.activateWindow();
    KundeType(page, 0)->setChecked(true);
    page.SetChoice(3);
    settle();
    QScrollBar* bar = page.pnPrintEdit()->verticalScrollBar();
    QWidget* address = page.Panel(P::pnKunde1D);
    // The focus decides which panel counts as the edited one, so a field in the address panel has
    // to hold it before the layout changes.
    page.findChild<TFastEdit*>("edKundeAdresse1")->setFocus();
    settle();
    // Scrolled to the end, the box has room to move back up when the panels above the address
    // change height.
    bar->setValue(bar->maximum());
    settle();
    // The content's y is the scroll position with a minus sign, so the sum is the panel's top as
    // seen in the box. An address at 240 with the box scrolled by 200 stands at 40.
    const int screenTop = address->y() + page.pnPrintEdit()->widget()->y();
    ASSERT_GT(bar->value(), 0);
    ASSERT_GT(screenTop, 0);

    // The customer type changes (from the file or the customer page) while the address is
    // edited: the panels above it change height, the address stays on the screen.
    const int oldY = address->y();
    KundeType(page, 1)->setChecked(true);
    // The address must really have moved within the content; if it had not, the next checks would
    // hold without any correction. No events are processed in between, so the scroll position has
    // to be right as soon as the layout is done.
    ASSERT_NE(address->y(), oldY);
    EXPECT_EQ(address->y() + page.pnPrintEdit()->widget()->y(), screenTop);
    EXPECT_EQ(bar->value(), address->y() - screenTop);

    // With the focus outside the scroll box the new layout starts at the top.
    page.edPrnChoice()->findChildren<QRadioButton*>()[4]->setFocus();
    settle();
    page.SetChoice(4);
    // The focus is now on one of the choice buttons, so no panel is being edited and the earlier
    // scroll position is dropped.
    EXPECT_EQ(bar->value(), 0);
}

// A case-handler register of two in a temporary data directory, none of them current.
class FramePrintCaseHandler : public testing::Test {
protected:
    // The lock policy is global, so the destructor sets it back for the tests that follow. With no
    // retries a register that is locked answers at once instead of holding up the run.
    FramePrintCaseHandler() {
        korvant::persist::TLockPolicy lock;
        lock.Retries = 0;
        korvant::persist::SetLockPolicy(lock);
        // The records have the ids 1 and 2, but GoTo takes positions from 0: position 0 is the
        // complete case handler, position 1 the one without a name.
        WriteFile(dir_ / korvant::persist::kCaseHandlerFile,
                  "[Saksbeh]\r\nNextID=3\r\nRecordCount=2\r\nRecordID0=1\r\nRecordID1=2\r\n"
                  "[Saksbeh#1]\r\nNavn=Kari \xc5s\r\nFirma=Bil AS\r\nOrgnr=974760673\r\n"
                  "Adr1=Storgata 1\r\nAdr2=Postboks 9\r\nPostNr=0155\r\nPostSted=Oslo\r\n"
                  "Tlf=22334455\r\nMobTlf=91234567\r\nFax=22334456\r\nEpost=kari@bil.no\r\n"
                  "[Saksbeh#2]\r\nFirma=Uten Navn AS\r\n");
        reg_ = korvant::persist::MakeCaseHandlerRegister(dir_ / korvant::persist::kCaseHandlerFile);
        reg_->GoTo(-1);
        page_ = std::make_unique<TFramePrint>(nullptr, reg_.get());
        // The services only note what they are asked for, so nothing is printed. They capture the
        // fixture, which therefore has to outlive the page.
        page_->SetServices({
            .Print = [this](int c) { printed_.push_back(c); },
            .Preview = [this](int c) { previewed_.push_back(c); },
            .SaveAsPdf = [this](int c, const fs::path& f) { saved_.emplace_back(c, f); },
            .PdfFileName = [this](int) { return dir_ / "Tilbud - Leasing - Kari.pdf"; },
        });
        KundeType(*page_, 0)->setChecked(true);
    }
    ~FramePrintCaseHandler() override {
        // The page is destroyed first, while the register it was given a pointer to and the lock
        // policy are still in place.
        page_.reset();
        korvant::persist::SetLockPolicy({});
    }
    // The list dialog's answer: picks a row (or none) and closes the dialog by its frame.
    static korvant::controls::TModalAnswerer PickAndClose(int row) {
        // Setting the current row is not a click, so the click handler is called by hand to make
        // the record current. The answer is Rejected even after a pick, so the page must go by the
        // register's current record and not by the dialog's result.
        return [row](TModalRequest& r) {
            auto& list = *qobject_cast<korvant::persist::TFormSaksbehListe*>(r.dialog);
            if (row >= 0) {
                list.Form().listSaksbeh->setCurrentRow(row);
                list.listSaksbehClick();
            }
            return QDialog::Rejected;
        };
    }
    TFastEdit* Edit(const char* name) { return page_->findChild<TFastEdit*>(name); }

    // Fixes the date for as long as the fixture lives, so code that asks for today gets the same
    // answer on every run.
    korvant::controls::ScopedToday today_{korvant::controls::MakePackedDate(15, 3, 2025)};
    // Destruction runs from the bottom up: the page goes before the register, and the register
    // before the directory that holds its file.
    TTempDir dir_;
    std::unique_ptr<korvant::persist::TSharedTableDb> reg_;
    std::unique_ptr<TFramePrint> page_;
    std::vector<int> printed_, previewed_;
    std::vector<std::pair<int, fs::path>> saved_;
};

TEST_F(FramePrintCaseHandler, PrintAsksForACaseHandlerOnlyWhereThePrintoutShowsOne) {
    struct Case {
        int choice;
        int current;  // the register's current record before printing
        bool asks;
    } cases[] = {
        {3, -1, true}, {4, -1, true},  {6, -1, true},  {6, 1, true},  // record 1 has no name
        {3, 0, false}, {5, -1, false}, {0, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.choice << " " << k.current);
        reg_->GoTo(k.current);
        page_->SetChoice(k.choice);
        printed_.clear();
        TModalScript modal;
        // The answer is queued for the cases without a question too. There it goes unused, and the
        // number of shown dialogs tells them apart.
        modal.Then(PickAndClose(-1));  // left without choosing: printed anyway
        page_->btPrint()->click();
        EXPECT_EQ(modal.Shown().size(), k.asks ? 1u : 0u);
        if (k.asks) {
            EXPECT_EQ(modal.Shown()[0].objectName, QStringLiteral("TFormSaksbehListe"));
        }
        // printed_ was cleared for this case, so the choice must have been printed exactly once,
        // both with a question and without.
        EXPECT_EQ(printed_, std::vector<int>{k.choice});
    }
    // The preview never asks.
    reg_->GoTo(-1);
    page_->SetChoice(3);
    TModalScript modal;
    page_->btPreview()->click();
    EXPECT_TRUE(modal.Shown().empty());
    EXPECT_EQ(previewed_, std::vector<int>{3});
}

TEST_F(FramePrintCaseHandler, AFailedRequestIsShownInTheErrorBox) {
    // The print manager's texts are Windows-1252, the field database's UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        {"Finner ikke utskriftsmalen \xabtilbud-leasing.rtf\xbb",
         "Finner ikke utskriftsmalen «tilbud-leasing.rtf»"},
        {"Har ikke skriveaksess til filen /data/tilbud-\xc3\xa6.pdf",
         "Har ikke skriveaksess til filen /data/tilbud-æ.pdf"},
    };
    // Only the bytes tell the two encodings apart. \xab cannot begin a UTF-8 sequence, so the
    // first text has to be read as Windows-1252, while \xc3\xa6 is valid UTF-8 for one letter and
    // would turn into two if read the other way.
    for (const auto& [raised, shown] : cases) {
        TFramePrintServices failing;
        // The init capture makes an ordinary copy, since a structured binding cannot be captured
        // directly before C++20.
        failing.Print = [raised = raised](int) { throw std::runtime_error(raised); };
        page_->SetServices(failing);
        page_->SetChoice(0);
        TModalScript modal;
        // The exception has to be caught within the click and turned into a message, because Qt
        // does not support exceptions that pass through its event handling.
        page_->btPrint()->click();
        ASSERT_EQ(modal.Shown().size(), 1u);
        EXPECT_EQ(modal.Shown()[0].text, QString::fromUtf8(shown));
        EXPECT_EQ(modal.Shown()[0].icon, QMessageBox::Critical);
    }
}

TEST_F(FramePrintCaseHandler, TheCaseHandlerIsCopiedToTheSeller) {
    page_->SetChoice(3);
    reg_->GoTo(1);  // a case handler without a name: the list first
    TModalScript modal;
    modal.Then(PickAndClose(0));  // Kari
    page_->findChild<QPushButton*>("btCopySaksbehToSelger")->click();
    EXPECT_EQ(modal.Shown().size(), 1u);
    const std::pair<const char*, const char*> expected[] = {
        {"edSelgerFirma", "Bil AS"},        {"edSelgerOrgNr", "974760673"},
        {"edSelgerKontakt", "Kari \xc5s"},  {"edSelgerAdresse1", "Storgata 1"},
        {"edSelgerAdresse2", "Postboks 9"}, {"edSelgerPostnr", "0155"},
        {"edSelgerPoststed", "Oslo"},       {"edSelgerTlf", "22334455"},
        {"edSelgerMobil", "91234567"},      {"edSelgerFax", "22334456"},
        {"edSelgerEpost", "kari@bil.no"},
    };
    // The fields return the register's Windows-1252 bytes unchanged, so the contact name is
    // compared with \xc5 and not with a UTF-8 letter.
    for (const auto& [name, value] : expected) EXPECT_EQ(Edit(name)->GetStr(), value) << name;

    // With a named case handler current, no question.
    TModalScript quiet;
    // The pick in the first dialog left position 0 current, and that record has a name, so this
    // time the copy goes ahead at once.
    page_->findChild<QPushButton*>("btCopySaksbehToSelger")->click();
    EXPECT_TRUE(quiet.Shown().empty());
}

TEST_F(FramePrintCaseHandler, SaveAsPdfProposesTheCaseNameAndAddsTheExtension) {
    reg_->GoTo(0);
    page_->SetChoice(3);
    QString proposed;
    TModalScript modal;
    modal.Then([&](TModalRequest& r) {
        EXPECT_EQ(r.kind, TModalKind::SaveFile);
        // The proposal is a complete path with the file name, although it arrives in the field
        // called directory.
        proposed = r.directory;
        // The path is answered without an ending, so the .pdf expected below has to be added by
        // the page.
        r.path = QString::fromStdString((dir_ / "tilbud").string());
        return QDialog::Accepted;
    });
    modal.Then(QDialog::Rejected);  // the second time: cancelled
    // The two clicks use up the two answers in order: the first saves, the second is cancelled and
    // must leave no entry in saved_.
    page_->btSaveAsPdf()->click();
    page_->btSaveAsPdf()->click();
    EXPECT_EQ(proposed, QString::fromStdString((dir_ / "Tilbud - Leasing - Kari.pdf").string()));
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].first, 3);
    EXPECT_EQ(saved_[0].second, dir_ / "tilbud.pdf");
}

TEST_F(FramePrintCaseHandler, AnEmptyRegisterLeavesTheSellerAsTyped) {
    const fs::path file = dir_ / "tom" / korvant::persist::kCaseHandlerFile;
    // Only the folder is made, not the register file, so the register opens without any records.
    fs::create_directory(file.parent_path());
    auto empty = korvant::persist::MakeCaseHandlerRegister(file);
    TFramePrint page(nullptr, empty.get());
    page.SetChoice(3);
    page.findChild<TFastEdit*>("edSelgerFirma")->SetStr("Skrevet AS");
    TModalScript modal;
    page.findChild<QPushButton*>("btCopySaksbehToSelger")->click();
    EXPECT_EQ(modal.Shown().size(), 1u);  // the list, closed without a case handler
    // With no case handler to copy from, the copy must stop before it writes; otherwise empty
    // values would replace what was typed.
    EXPECT_EQ(page.findChild<TFastEdit*>("edSelgerFirma")->GetStr(), "Skrevet AS");
    EXPECT_EQ(page.findChild<TFastEdit*>("edSelgerKontakt")->GetStr(), "");
}

// ---- Bound by the file manager ---------------------------------------------------------------

TEST_F(FramePrintCaseHandler, FieldsRoundTripThroughTheFileAndMirrorTheCustomerPage) {
    // Declared before the manager that uses its factory, so it is destroyed after it.
    korvant::ui::TPendingTimers timers;
    korvant::calc::TCalcManager manager{timers.Factory()};
    QWidget main;
    main.setObjectName("FormMain");
    TFrameKunde kunde;
    TFrameLeasing leasing(manager.Leasing);
    TFrameLaan laan(manager.Laan);
    page_->SetChoice(6);
    auto mng = std::make_unique<korvant::persist::TFileMng>(
        &main, korvant::persist::TFileMngFrames{&kunde, &leasing, &laan, page_.get()}, nullptr,
        reg_.get());

    // The register's current case handler shows, read-only.
    reg_->GoTo(0);
    // The move in the register came after the binding, so the field follows the current record and
    // is not just filled once at the start.
    EXPECT_EQ(Edit("edSaksbehNavn")->GetStr(), "Kari \xc5s");

    // Shared with the customer page, both ways; the type switches the panels of both pages.
    kunde.findChild<TFastEdit*>("edKundeNavn")->SetStr("Ola Nordmann");
    EXPECT_EQ(Edit("edKundeNavn")->GetStr(), "Ola Nordmann");
    Edit("edKundeAdresse1")->SetStr("Fjellveien 3");
    EXPECT_EQ(kunde.findChild<TFastEdit*>("edKundeAdresse1")->GetStr(), "Fjellveien 3");
    kunde.edKundeType()->SetItemIndex(1);
    // The print page is refreshed before its button and panels are checked. In the other
    // direction, when its own button is clicked, the customer page follows without such a call.
    page_->Refresh();
    EXPECT_TRUE(KundeType(*page_, 1)->isChecked());
    // Neither page is ever shown here, so isVisible would be false for every panel. isVisibleTo
    // asks whether the panel would show along with its page.
    EXPECT_FALSE(page_->Panel(P::pnKunde1E)->isVisibleTo(page_.get()));
    KundeType(*page_, 0)->setChecked(true);
    EXPECT_EQ(kunde.edKundeType()->ItemIndex(), 0);
    EXPECT_FALSE(kunde.pnKunde1B()->isVisibleTo(&kunde));
    EXPECT_TRUE(page_->Panel(P::pnKunde1E)->isVisibleTo(page_.get()));

    // A cohabitant brings the spouse panel into the application, which is where the edKunde2
    // values below belong; the same status has to bring it back after the file is read.
    Sivilstand(*page_)->SetChoice("Samboer");
    const std::pair<const char*, const char*> values[] = {
        {"edKunde2Navn", "Kari Nordmann"},
        {"edKunde2Inntekt", "41000"},
        {"edKundeInntekt", "52000"},
        {"edKundeHustandAntPers", "3"},
        {"edLeasingObjekt", "Varebil"},
        {"edLaanObjektRegnr", "EL 12345"},
        {"edLeasingObjektOveskrGb", "2,50"},
        {"edSelgerEpost", "selger@bil.no"},
        {"edKundeBankForbindelse", "Sparebanken"},
    };
    for (const auto& [name, value] : values) Edit(name)->SetStr(value);
    // The line break must survive a format with one line for each key: the file holds it as a
    // written-out \n with a space on either side, and reading has to turn it back into a real
    // break without the spaces.
    page_->findChild<QPlainTextEdit*>("edLeasingObjektEkstraUtstyr")
        ->setPlainText(QStringLiteral("Hengerfeste\nVinterhjul"));
    const fs::path file = dir_ / "kunde.ls";
    TModalScript modal;
    modal.ThenPath(QString::fromStdString(file.string()));
    ASSERT_TRUE(mng->SaveFileAs());
    // The manager is released before page_ is replaced, as it is bound to the fields of the old
    // page.
    mng.reset();

    const std::string saved = korvant::support::test::ReadFile(file);
    for (const char* line : {"Sivilstand=Samboer", "EkstraUtstyr=Hengerfeste \\n Vinterhjul",
                             "Kundetype=Privatkunde", "[Kunde2]", "Navn=Kari Nordmann"})
        EXPECT_THAT(saved, testing::HasSubstr(line));

    // A new page, the file opened again: every value back in its field.
    page_ = std::make_unique<TFramePrint>(nullptr, reg_.get());
    TFrameKunde kunde2;
    // The customer and print pages are new, so the values found in their fields can only have come
    // from the file.
    mng = std::make_unique<korvant::persist::TFileMng>(
        &main, korvant::persist::TFileMngFrames{&kunde2, &leasing, &laan, page_.get()}, nullptr,
        reg_.get());
    mng->OpenFile(file);
    page_->SetChoice(6);
    for (const auto& [name, value] : values) EXPECT_EQ(Edit(name)->GetStr(), value) << name;
    EXPECT_EQ(Edit("edKundeNavn")->GetStr(), "Ola Nordmann");
    EXPECT_EQ(Sivilstand(*page_)->Choice(), "Samboer");
    EXPECT_TRUE(page_->Panel(P::pnEktefelle)->isVisibleTo(page_.get()));
    EXPECT_EQ(page_->findChild<QPlainTextEdit*>("edLeasingObjektEkstraUtstyr")->toPlainText(),
              QStringLiteral("Hengerfeste\nVinterhjul"));
    // kunde2 was declared after mng and would be destroyed before it, so the manager is released
    // by hand while the frames it is bound to still exist.
    mng.reset();
}

}  // namespace
