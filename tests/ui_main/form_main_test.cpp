// The main window in a program installed in a temporary folder.
#include "app/ui/form_main.h"

#include "app/ui/form_data_dir.h"
#include "app/ui/frame_beregninger.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_print.h"
#include "controls/dates.h"
#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/app_setup.h"
#include "controls/widgets/border_controls.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/select_edits.h"
#include "platform/registry.h"
#include "support/folders.h"
#include "support/ini.h"
#include "tests/calc/manual_timer.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>

using namespace korvant;
using controls::TModalKind;
using controls::TModalScript;
using support::test::ReadFile;
using support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folders, registry and clock, so windows can save files,
// settings and registrations without touching the user's own. Windows are made by the tests
// themselves, since several need a file, a setting or a service in place beforehand.
class FormMainTest : public testing::Test {
protected:
    FormMainTest() {
        // Set before a window exists, because making one already writes to the registry.
        platform::SetRegistryFolder(process_.Dir("registry"));
        WriteFile(calcFile_, "[Kunde]\r\nNavn=Kari Nordmann\r\n[Leasing]\r\nPrisExMva=400000\r\n");
    }
    // The registry folder is a setting of the whole process, so it is put back for the tests that
    // follow.
    ~FormMainTest() override { platform::SetRegistryFolder({}); }

    // The null pointer stands where a settings database may be passed. The caller owns the window,
    // and letting it go is how a test ends one session and starts the next.
    std::unique_ptr<ui::TFormMain> Make(QStringList args = {}) {
        return std::make_unique<ui::TFormMain>(manager_, nullptr, args, services_);
    }
    // The user settings file, its folders made (so a place can be written before a window).
    fs::path UserSettings() const {
        const fs::path file = support::UserSettingsFile();
        // A plain expectation, since the asserting kind returns without a value and cannot be used
        // in a function that returns one. It also proves that the file lies under the temporary
        // home before a test writes to it.
        EXPECT_EQ(file, process_.Home / ".config" / "Tavlo" / "Korvant" / "Korvant.ini");
        return file;
    }

    support::test::TFakeProcess process_;
    ManualClock clock_;
    calc::TCalcManager manager_{clock_.factory()};
    // Empty by default, which is the program without its outer services. A test fills in the
    // callbacks it needs before it calls Make.
    ui::TFormMainServices services_;
    fs::path calcFile_ = process_.Dir("data") / "kunde.ls";
};

TEST_F(FormMainTest, FileArgumentIsOpenedAndNamedInTheTitle) {
    auto form = Make({QString::fromStdString(calcFile_.string())});
    EXPECT_EQ(form->FileMng().FileName, calcFile_);
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("kunde.ls")))
        << form->windowTitle().toStdString();
    // The customer page is bound: its name is in the title.
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("[Kari Nordmann]")))
        << form->windowTitle().toStdString();
    // The leasing page is the one in front after a start with a file.
    EXPECT_EQ(form->tabsMain->currentWidget(), form->pgLeasing);
    EXPECT_EQ(form->FileMng().SectionOf("Leasing")->ReadValue("PrisExMva"), "400000");
}

// Every input of the customer, leasing and loan pages: the edits' raw values, the check boxes,
// the choices and the notes.
std::map<std::string, std::string> PageInputs(const ui::TFormMain& form) {
    // Keys are the page's prefix and the control's object name. The prefix is needed because names
    // repeat between pages: edKundeFirmaNavn, for one, is on both the customer and the printouts
    // page.
    std::map<std::string, std::string> inputs;
    // The first element is spelled out as a pair so that the type of the braced list can be
    // deduced; the others convert to it.
    for (auto [page, frame] : {std::pair<std::string, QWidget*>{"kunde.", form.FrameKunde},
                               {"leasing.", form.FrameLeasing},
                               {"laan.", form.FrameLaan},
                               {"print.", form.FramePrint}}) {
        for (auto* e : frame->findChildren<controls::TFastEdit*>())
            inputs[page + e->objectName().toStdString()] = e->GetStr();
        for (auto* c : frame->findChildren<QCheckBox*>())
            inputs[page + c->objectName().toStdString()] = c->isChecked() ? "Ja" : "Nei";
        // The position of the chosen button stands for the choice, counted from 0, so the second
        // customer type is stored as "1".
        for (auto* r : frame->findChildren<controls::TRadioGroupEdit*>())
            inputs[page + r->objectName().toStdString()] = std::to_string(r->ItemIndex());
        for (auto* m : frame->findChildren<QPlainTextEdit*>())
            inputs[page + m->objectName().toStdString()] = m->toPlainText().toStdString();
    }
    return inputs;
}

// Decimal numbers in one form ("6,900" and "6,9" alike); other texts as they are.
std::string SameNumberForm(std::string text) {
    // Whole numbers must keep their zeros: without this test "400000" would become "4". It also
    // means that the loop below stops at the comma at the latest and cannot empty the text.
    if (text.find(',') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    // For decimals that were all zeros: "5,000" is first cut to "5," and here to "5".
    if (text.back() == ',') text.pop_back();
    return text;
}

// Real key events, so the field's own input rules and change handlers take part. The old contents
// are selected and deleted first, since several fields start with a value. The keys are read as
// UTF-8 for names such as Tromsø.
void Type(QWidget* frame, const char* name, const char* keys) {
    auto* e = frame->findChild<controls::TFastEdit*>(QString::fromLatin1(name));
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromUtf8(keys));
}

QString Shown(QWidget* frame, const char* name) {
    auto* r = frame->findChild<controls::TBorderText*>(QString::fromLatin1(name));
    return r ? QString::fromStdString(r->GetFmtStr()) : QStringLiteral("<none>");
}

TEST_F(FormMainTest, ATypedCalculationIsSavedAndOpensAgainFieldByField) {
    std::map<std::string, std::string> typed;
    QString payment;
    {
        // The inner scope ends the first window before the file is read, so the second window can
        // get the values from nowhere but the file.
        auto form = Make({QString::fromStdString(calcFile_.string())});
        form->show();
        QWidget* f = form->FrameLeasing;
        Type(f, "edPrisExMva", "500000");
        // The date is typed as digits alone; the field supplies the dots.
        Type(f, "edStartAvtale", "01022025");
        Type(f, "edVarighetY", "5");
        Type(f, "edRentesats", "6,9");
        // The clock has not moved since the last key, so there must be no figure yet.
        EXPECT_EQ(Shown(f, "calcTerminbelop"), QString());
        // A business customer with contact details and notes.
        form->tabsMain->setCurrentWidget(form->pgKunde);
        ui::TFrameKunde* k = form->FrameKunde;
        QCoreApplication::processEvents();  // the choice makes its buttons once shown
        ASSERT_EQ(k->edKundeType()->Buttons().size(), 2u);
        // The second button is the business customer, saved as Bedriftskunde and seen in
        // PageInputs as "1".
        k->edKundeType()->Buttons()[1]->click();
        Type(k, "edKundeFirmaNavn", "Nordmann Transport AS");
        Type(k, "edKundeKontPers", "Ola Nordmann");
        Type(k, "edKundeOrgnr", "974760673");
        Type(k, "edKundeAdresse1", "Storgata 12");
        Type(k, "edKundePostNr", "0155");
        Type(k, "edKundePoststed", "Tromsø");
        Type(k, "edKundeTlf", "22334455");
        Type(k, "edKundeEpost", "ola@nordmann.no");
        auto* notes = k->findChild<QPlainTextEdit*>(QStringLiteral("edNotater"));
        ASSERT_NE(notes, nullptr);
        notes->setFocus();
        QTest::keyClicks(notes, QString::fromUtf8("Ring før jul"));
        // The loan offer's object and seller on the printouts page, which shows the customer.
        form->tabsMain->setCurrentWidget(form->pgPrint);
        form->FramePrint->SetChoice(4);
        Type(form->FramePrint, "edLaanObjekt", "Varebil");
        Type(form->FramePrint, "edSelgerFirma", "Bilhuset AS");
        EXPECT_EQ(form->FramePrint->findChild<controls::TFastEdit*>("edKundeFirmaNavn")->GetStr(),
                  "Nordmann Transport AS");
        form->tabsMain->setCurrentWidget(form->pgLeasing);
        // One step of a second is enough for all that was typed, since the debounce counts from
        // the last change.
        clock_.advance(1000);
        payment = Shown(f, "calcTerminbelop");
        EXPECT_FALSE(payment.isEmpty());
        EXPECT_EQ(form->FrameStatus->memoError->toPlainText(), QString());
        // Saved through the menu action, as a user would, and saving must also clear the modified
        // state.
        form->MenuAction(QStringLiteral("mnSave"))->trigger();
        EXPECT_FALSE(form->FileMng().IsModified());
        // Taken after the save, so that the file and this picture of the pages describe the same
        // moment.
        typed = PageInputs(*form);
        EXPECT_EQ(typed["leasing.edPrisExMva"], "500000");
        EXPECT_EQ(typed["leasing.edRentesats"], "6,9");
        EXPECT_EQ(typed["kunde.edKundeType"], "1");
        EXPECT_EQ(typed["kunde.edKundeNavn"], "Ola Nordmann");  // the same key as the contact
        EXPECT_EQ(typed["kunde.edNotater"], "Ring før jul");
        EXPECT_EQ(typed["print.edKundeKontPers"], "Ola Nordmann");
        EXPECT_EQ(typed["print.edSelgerFirma"], "Bilhuset AS");
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("[Ola Nordmann]")));
    }
    const std::string saved = ReadFile(calcFile_);
    // The file is compared as bytes: the ø is the single cp1252 byte F8. The seller's line is
    // searched for together with its section header, because a key named Firma proves little
    // without its section.
    for (const char* line : {"Kundetype=Bedriftskunde", "FirmaNavn=Nordmann Transport AS",
                             "[Selger]\r\nFirma=Bilhuset AS", "Objekt=Varebil", "Navn=Ola Nordmann",
                             "Orgnr=974760673", "Poststed=Troms\xF8"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    auto again = Make({QString::fromStdString(calcFile_.string())});
    // A rate typed as "6,9" comes back as the field shows it with its decimals, "6,900".
    const std::map<std::string, std::string> read = PageInputs(*again);
    // The loop runs over what was read, so a control missing there would go unnoticed, and
    // typed[name] gives empty text for an unknown name. Equal sizes close the first gap.
    EXPECT_EQ(read.size(), typed.size());
    for (const auto& [name, value] : read)
        EXPECT_EQ(SameNumberForm(value), SameNumberForm(typed[name])) << name;
    // The second window is never shown, so isVisible() would be false for both panels. isVisibleTo
    // tells which of them would be seen once the page is.
    EXPECT_TRUE(again->FrameKunde->pnKunde1B()->isVisibleTo(again->FrameKunde));
    EXPECT_FALSE(again->FrameKunde->pnKunde1C()->isVisibleTo(again->FrameKunde));
    // Opening a file also starts the calculation through its timer, so the payment appears after
    // the debounce here too.
    clock_.advance(1000);
    EXPECT_EQ(Shown(again->FrameLeasing, "calcTerminbelop"), payment);
}

// Without a file the program starts a new calculation: what the pages show (VAT on the
// object, the start date, monthly terms) is also what the calculations get, so the first
// figures typed give the right results.
TEST_F(FormMainTest, WithoutAFileArgumentTheDefaultsReachTheCalculations) {
    auto form = Make();
    form->show();
    // Filling in the defaults must not count as a change by the user, or closing an untouched
    // window would ask about saving.
    EXPECT_FALSE(form->FileMng().IsModified());
    QWidget* f = form->FrameLeasing;
    EXPECT_TRUE(f->findChild<QCheckBox*>(QStringLiteral("edMvaBelagtJa"))->isChecked());
    EXPECT_EQ(f->findChild<controls::TFastEdit*>(QStringLiteral("edStartAvtale"))->GetStr(),
              controls::FormatPackedDate(controls::TodayPacked(), "DD.MM.YYYY"));
    // With the default VAT on the object, 500000 / 1,25 = 400000 is the amount expected as the
    // leasing amount below. Price, duration and rate are all that is typed; the remaining premises
    // must come from the defaults.
    Type(f, "edPrisInklMva", "500000");
    Type(f, "edVarighetY", "3");
    Type(f, "edRentesats", "5");
    clock_.advance(1000);
    EXPECT_EQ(form->FrameStatus->memoError->toPlainText(), QString());
    // The leasing amount is the price excluding VAT only when the calculation knows the VAT.
    EXPECT_EQ(Shown(f, "calcLeasingBelop"), QStringLiteral("400.000"));
    EXPECT_FALSE(Shown(f, "calcTerminbelop").isEmpty());
    QWidget* l = form->FrameLaan;
    Type(l, "edPrisInklMva", "500000");
    Type(l, "edVarighetY", "3");
    Type(l, "edRentesats", "5");
    clock_.advance(1000);
    // The loan calculation is asked directly, because the leasing page is still in front and the
    // status line follows the page.
    EXPECT_EQ(manager_.Laan.ErrorText(), std::string());
    EXPECT_FALSE(Shown(l, "calcTerminbelop").isEmpty());
    EXPECT_TRUE(form->FileMng().FileName.empty());
}

// In the window's fixed size every label of the input pages shows its whole text, also with
// the labels that an import duty shows beside the prices.
TEST_F(FormMainTest, NoLabelOfTheInputPagesIsCut) {
    // The program's font, for which the pages are laid out.
    struct TFontGuard {
        // The font belongs to the whole application. The guard is made before the window, so it
        // restores the old font last, and it also does so when the test ends early.
        QFont before = QApplication::font();
        ~TFontGuard() { QApplication::setFont(before); }
    } fontGuard;
    // Set before the window is made, so that the pages are laid out with this font from the start.
    controls::SetApplicationFont(*qApp);
    auto form = Make({QString::fromStdString(calcFile_.string())});
    form->show();
    // The duty brings out the extra labels beside the prices, which is when these rows are at
    // their tightest.
    Type(form->FrameLeasing, "edImportAvgift", "15000");
    Type(form->FrameLaan, "edImportAvgift", "15000");
    clock_.advance(1000);
    form->FramePrint->SetChoice(6);
    for (QWidget* page : {form->pgKunde, form->pgLeasing, form->pgLaan, form->pgPrint}) {
        form->tabsMain->setCurrentWidget(page);
        // A page that has just come to the front gets its layout through events; without them the
        // widths below could be those from before it was shown.
        QCoreApplication::processEvents();
        // Wider contents would widen the window here; once it is shown it keeps its size and
        // the contents are squeezed.
        EXPECT_EQ(form->width(), 788) << page->objectName().toStdString();
        for (auto* label : page->findChildren<QLabel*>()) {
            // Hidden and empty labels have nothing to cut, and a wrapped label uses several lines,
            // so one-line width says nothing about it.
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
            // The mnemonic flag measures the text as it is drawn, where an ampersand marking a
            // shortcut takes no room.
            const int needed =
                label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width();
            EXPECT_GE(label->contentsRect().width(), needed)
                << page->objectName().toStdString() << " " << label->objectName().toStdString()
                << " \"" << label->text().toStdString() << "\"";
        }
    }
}

TEST_F(FormMainTest, BadFileArgumentShowsTheErrorBoxAndStartsWithoutIt) {
    // A folder with the right extension, so the extension alone cannot be what turns it away. The
    // text file below is the reverse case: its contents look like a calculation, but its name does
    // not end in .ls.
    const fs::path folder = process_.Dir("mappe.ls");
    const fs::path text = process_.Dir("data") / "notat.txt";
    WriteFile(text, "[Kunde]\r\n");
    const fs::path binary = process_.Dir("data") / "bilde.ls";
    // The length is given because the literal contains null characters; without it the string
    // would end before the first of them, after 8 of the 16 bytes.
    WriteFile(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {process_.Dir("data") / "finnes-ikke.ls", "Finner ikke filen"},
        {folder, "er en mappe"},
        {text, "er ikke en beregningsfil (.ls)"},
        {binary, "er ikke en beregningsfil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // The script must be in place before the window is made, since the error box comes up
        // while the constructor handles the argument and would otherwise wait for a user.
        TModalScript script;
        script.Then(QMessageBox::Ok);
        auto form = Make({QString::fromStdString(c.file.string())});
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(script.Shown()[0].text.contains(QString::fromUtf8(c.says)))
            << script.Shown()[0].text.toStdString();
        // A refused file must leave no name behind, or the next save would write to it. The
        // program goes on as if started without an argument.
        EXPECT_TRUE(form->FileMng().FileName.empty());
        EXPECT_EQ(form->tabsMain->currentWidget(), form->pgLeasing);
    }
}

TEST_F(FormMainTest, ClosingWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
    auto form = Make({QString::fromStdString(calcFile_.string())});
    form->show();
    // Written straight to the section, which marks the file as modified without any page being
    // involved.
    form->FileMng().SectionOf("Kunde")->WriteValue("KundeNavn", "Ola");
    ASSERT_TRUE(form->FileMng().IsModified());
    {
        // Each answer has its own scope, so the first script is gone before the next takes over.
        TModalScript script;
        script.Then(QMessageBox::Cancel);
        EXPECT_FALSE(form->close());
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, QStringLiteral("Lagre endringer?"));
    }
    EXPECT_TRUE(form->isVisible());
    {
        TModalScript script;
        // Yes has to save before the window closes, which the read of the file below confirms.
        script.Then(QMessageBox::Yes);
        EXPECT_TRUE(form->close());
    }
    EXPECT_NE(ReadFile(calcFile_).find("KundeNavn=Ola"), std::string::npos);
}

TEST_F(FormMainTest, AfterTheFirstActivationTheSizeIsFixedAndThePlaceIsKept) {
    QPoint place;
    QSize designed;
    {
        auto form = Make();
        // 788 x 595 unless the fonts of the platform need more room.
        form->show();
        // expandedTo takes the larger of each measure, so a platform whose fonts need 620 in
        // height gives 788 x 620.
        designed = QSize(788, 595).expandedTo(form->minimumSizeHint());
        EXPECT_EQ(form->size(), designed);
        // Called directly, since a test run cannot count on the window system to activate the
        // window. The size is locked from this point, so the resize below must have no effect.
        form->FormActivate();
        EXPECT_TRUE(form->Activated);
        form->resize(1000, 800);
        EXPECT_EQ(form->size(), designed);
        form->move(30, 40);
        // The place is read back and not assumed to be 30, 40, because the platform may have its
        // own say in a move. It is stored as the window goes away at the end of this scope.
        place = form->pos();
    }
    std::string xywh;
    // Proves that the key was written at all; equal positions could otherwise be two windows
    // landing on the same default place.
    ASSERT_TRUE(support::IniReadKey(UserSettings(), "FormMain", "xywh", "", xywh));
    auto again = Make();
    // Checked before show(), so the stored place must already be applied when the window is made.
    EXPECT_EQ(again->pos(), place);
    again->show();  // (the form base keeps a window wider than the test screen inside it)
    EXPECT_EQ(again->size(), designed);
}

TEST_F(FormMainTest, APlaceOffTheScreenIsNotUsed) {
    // Written before the window exists, because the place is read while it is made. 90000, 90000
    // lies outside the screen, as after a monitor has been taken away.
    ASSERT_TRUE(support::IniWriteKey(UserSettings(), "FormMain", "xywh", "90000,90000,788,595"));
    auto form = Make();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->pos())) << form->pos().x() << "," << form->pos().y();
}

TEST_F(FormMainTest, HelpShowsThePageContextOrTheContents) {
    std::vector<int> shown;
    // The contexts are collected in place of opening help. The callback has to be set before Make,
    // which hands the services to the window.
    services_.ShowHelp = [&](int context) { shown.push_back(context); };
    auto form = Make();
    const struct {
        QWidget* page;
        // 0 stands for a page without a context of its own, where help opens at the contents.
        int context;
    } cases[] = {
        {form->pgLaan, 31}, {form->pgLeasing, 21}, {form->pgPrint, 23}, {form->pgKunde, 0}};
    for (const auto& c : cases) {
        form->tabsMain->setCurrentWidget(c.page);
        form->MenuAction(QStringLiteral("mnHelpContext"))->trigger();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.context) << c.page->objectName().toStdString();
    }
    // On the calculations page the active sub-page has the context.
    using Sub = ui::TFrameBeregninger::TSubPage;
    form->tabsMain->setCurrentWidget(form->pgRapporter);
    // The course sub-pages have their own contexts, 22 and 32, apart from 21 and 31 of the input
    // pages they belong to. Comparison and diagram have none.
    const std::pair<Sub, int> subPages[] = {
        {Sub::pgLeasing, 22}, {Sub::pgLaan, 32}, {Sub::pgCompare, 0}, {Sub::pgDiagram, 0}};
    for (const auto& [sub, context] : subPages) {
        form->FrameBeregninger->SetActivePage(sub);
        form->MenuAction(QStringLiteral("mnHelpContext"))->trigger();
        EXPECT_EQ(shown.back(), context) << sub;
    }
    EXPECT_EQ(form->MenuAction(QStringLiteral("mnHelpContext"))->shortcut(),
              QKeySequence(Qt::Key_F1));
}

// The shown texts of a grid's data rows, joined; empty when the grid holds nothing.
QString GridText(const controls::TAdvancedGrid& grid) {
    QString text;
    // Starts below the fixed rows, because the headings stay when the grid is emptied and would
    // make it look filled.
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) text += grid.Model().ShownText(c, r);
    return text;
}

TEST_F(FormMainTest, TheCalculationsPageIsFilledWhenEnteredAndEmptiedWhenLeft) {
    auto form = Make({QStringLiteral(KORVANT_TEST_DATA "/calc/varebil.ls")});
    form->show();
    ui::TFrameBeregninger* b = form->FrameBeregninger;
    // The sub-page is chosen before the calculations page is entered, since entering fills what
    // the active sub-page shows.
    b->SetActivePage(ui::TFrameBeregninger::pgLeasing);
    form->tabsMain->setCurrentWidget(form->pgRapporter);
    const QString course = GridText(*b->grLeasing());
    EXPECT_FALSE(course.isEmpty());
    // Leaving empties the grid, so no old course can be seen when the inputs have changed in the
    // meantime.
    form->tabsMain->setCurrentWidget(form->pgLeasing);
    EXPECT_EQ(GridText(*b->grLeasing()), QString());
    // A changed input shows when the page is entered again.
    Type(form->FrameLeasing, "edPrisExMva", "300000");
    form->tabsMain->setCurrentWidget(form->pgRapporter);
    // The clock has not moved since the price was typed. The new course must therefore come from
    // entering the page and not from the debounced calculation.
    const QString changed = GridText(*b->grLeasing());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_NE(changed, course);
}

TEST_F(FormMainTest, TheStatusLineFollowsThePage) {
    auto form = Make({QStringLiteral(KORVANT_TEST_DATA "/calc/ulike.ls")});
    form->show();
    // Reads the status line afresh at each call, as its text changes with every step below.
    const auto memo = [&] { return form->FrameStatus->memoError->toPlainText(); };
    form->FrameBeregninger->SetActivePage(ui::TFrameBeregninger::pgCompare);
    // Premises that differ: entering the page shows the refusal, the grid stays empty.
    form->tabsMain->setCurrentWidget(form->pgRapporter);
    EXPECT_TRUE(memo().startsWith(QString::fromUtf8("Sammenligning kan ikke utføres.")))
        << memo().toStdString();
    EXPECT_EQ(GridText(*form->FrameBeregninger->grCompare()), QString());
    // A leasing without price, on the leasing page its fault; on the customer page nothing.
    Type(form->FrameLeasing, "edPrisExMva", "");
    // Both prices are emptied, so that neither is left to calculate from.
    Type(form->FrameLeasing, "edPrisInklMva", "");
    form->tabsMain->setCurrentWidget(form->pgLeasing);
    clock_.advance(1000);
    // The clock has run, so the calculation has found the missing price and its fault may be shown
    // on the page it concerns.
    EXPECT_FALSE(memo().isEmpty());
    form->tabsMain->setCurrentWidget(form->pgKunde);
    EXPECT_EQ(memo(), QString());
    // A further second shows that no timer brings the fault back while the customer page is in
    // front.
    clock_.advance(1000);
    EXPECT_EQ(memo(), QString());
}

TEST_F(FormMainTest, PrintOnAnotherPageOnlySwitchesToThePrintoutPage) {
    auto form = Make();
    TModalScript script;
    // One answer lies ready from the start. The first command must not use it, which the empty
    // list below confirms; the second takes it for its message.
    script.Then(QMessageBox::Ok);
    form->MenuAction(QStringLiteral("mnPrint"))->trigger();
    EXPECT_EQ(form->tabsMain->currentWidget(), form->pgPrint);
    EXPECT_TRUE(script.Shown().empty());
    // On the page itself the command prints: here the print manager finds no template.
    form->MenuAction(QStringLiteral("mnPrint"))->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.startsWith(
        QStringLiteral("Finner ikke utskriftsmalen «rapport-Leasing.rtf»")))
        << script.Shown()[0].text.toStdString();
}

TEST_F(FormMainTest, SaveAsPdfWritesThePrintoutOfTheOpenCalculation) {
    // The template is placed in the program folder, where the print manager looks for it. In the
    // print test above that folder has none, and the command ends in a message.
    fs::copy_file(fs::path(KORVANT_TEST_DATA) / ".." / ".." / "templates" / "skjema-leasing.rtf",
                  process_.ProgramDir / "skjema-leasing.rtf");
    auto form = Make({QString::fromStdString(calcFile_.string())});
    form->tabsMain->setCurrentWidget(form->pgPrint);
    form->FramePrint->SetChoice(5);
    // The path has no extension; the file is expected with ".pdf" added.
    const fs::path pdf = process_.Dir("ut") / "skjema";
    QString proposed;
    TModalScript script;
    // Stands in for the save dialog: it notes the name the program proposes, puts the test's own
    // path in its place and accepts.
    script.Then([&](controls::TModalRequest& r) {
        proposed = r.directory;
        r.path = QString::fromStdString(pdf.string());
        return QDialog::Accepted;
    });
    form->FramePrint->btSaveAsPdf()->click();
    EXPECT_EQ(script.Shown().size(), 1u);  // the save dialog only: no error
    // Named from the printout and the open calculation's customer.
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(
        QStringLiteral("Avtaleskjema - Leasing - Kari Nordmann - ")))
        << proposed.toStdString();
    // The first five bytes are the signature of a PDF file, which shows that something was really
    // printed and not just an empty file made.
    EXPECT_EQ(ReadFile(fs::path(pdf.string() + ".pdf")).substr(0, 5), "%PDF-");
}

TEST_F(FormMainTest, PrinterSetupShowsAJobTypeForEachKindOfPrintout) {
    auto form = Make();
    QStringList tabs;
    TModalScript script;
    // The tabs are read inside the callback because the dialog exists only while it is open. If no
    // tab widget is found the list stays empty and the comparison below fails, without a null
    // pointer being used.
    script.Then([&](controls::TModalRequest& r) {
        auto* jobs = r.dialog->findChild<QTabWidget*>();
        for (int i = 0; jobs && i < jobs->count(); ++i) tabs << jobs->tabText(i);
        return QDialog::Rejected;
    });
    form->MenuAction(QStringLiteral("mnPrintSetup"))->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].kind, TModalKind::Dialog);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Rapport/Beregninger"),
                                 QStringLiteral("Tilbudsbrev"), QStringLiteral("Avtaleskjema")}));
}

TEST_F(FormMainTest, MenuCommandsOfServicesNotBuiltAreDisabled) {
    auto form = Make();
    // Without the program's services (as here) the about box and the home page are off too.
    for (const char* name : {"mnUpdate", "mnSupport1", "mnSupport2", "mnAbout", "mnWWW"})
        EXPECT_FALSE(form->MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    // The counterpart of the check above: commands that need no outside service must stay
    // available.
    for (const char* name :
         {"mnNew", "mnLoad", "mnSave", "mnSaveAs", "mnExit", "mnDataPath", "mnSaksbehandler",
          "mnKopierLeasingTilLaan", "mnHelpContext", "mnPrintSetup"})
        EXPECT_TRUE(form->MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    // An empty key sequence means that the command must have no shortcut, and context 0 that it
    // has no help page of its own. The context is kept on the action as a dynamic property.
    const struct {
        const char* name;
        QKeySequence key;
        int context;
    } items[] = {{"mnNew", QKeySequence(Qt::CTRL | Qt::Key_N), 11},
                 {"mnSave", QKeySequence(Qt::CTRL | Qt::Key_S), 11},
                 {"mnKopierLaanTilLeasing", QKeySequence(Qt::Key_F6), 12},
                 {"mnSaksbehandler", QKeySequence(Qt::CTRL | Qt::Key_A), 13},
                 {"mnContent", QKeySequence(), 14},
                 {"mnAbout", QKeySequence(), 0}};
    for (const auto& i : items) {
        QAction* a = form->MenuAction(QString::fromLatin1(i.name));
        EXPECT_EQ(a->shortcut(), i.key) << i.name;
        EXPECT_EQ(a->property("HelpContext").toInt(), i.context) << i.name;
    }
}

TEST_F(FormMainTest, OldVersionIsOfferedOnlyBesideItsTemplates) {
    const fs::path old = process_.ProgramDir / "leasing-old";
    for (bool templates : {true, false}) {
        SCOPED_TRACE(templates);
        // Written in both passes, so that the old program is there each time before the window
        // decides about it.
        WriteFile(old, "old");
        if (templates)
            WriteFile(process_.ProgramDir / "tilbleas.rtf", "{\\rtf1}");
        else
            fs::remove(process_.ProgramDir / "tilbleas.rtf");
        QString started;
        // Captures started by reference. That holds because the window made in this pass also ends
        // with it, and the next pass sets a new callback.
        services_.StartProgram = [&](const QString& p) {
            started = p;
            return true;
        };
        auto form = Make();
        QAction* run = form->MenuAction(QStringLiteral("mnRunOldVersion"));
        EXPECT_EQ(run->isVisible(), templates);
        // Without the template the old program is not just left out of the menu: its file is gone
        // once the window has been made.
        EXPECT_EQ(fs::exists(old), templates);
        if (templates) {
            run->trigger();
            EXPECT_EQ(started, QString::fromStdString(old.string()));
        }
    }
}

TEST_F(FormMainTest, TheProgramIsRegisteredUnderBothRoots) {
    auto form = Make();
    // Both roots must name the program folder, each with a slash at the end. Making the window is
    // all it takes; nothing is opened or saved first.
    for (platform::TRegRoot root :
         {platform::TRegRoot::CurrentUser, platform::TRegRoot::LocalMachine}) {
        platform::TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tavlo\\Applications", false));
        EXPECT_EQ(reg.ReadString("Korvant"), process_.ProgramDir.string() + "/");
    }
}

TEST_F(FormMainTest, DataDirectoryDialogStoresOnOkAndDiscardsOnCancel) {
    const fs::path settingsFile = process_.Dir("local") / "Korvant.ini";
    persist::TIniSectionDb settings(settingsFile, "Config");
    // An earlier choice is stored first, so that Cancel has a value to keep and OK has one to
    // replace.
    settings.WriteValue("Datadir", "/gammel/");
    settings.Post();
    const fs::path made = process_.Root() / "ny" / "katalog";
    // Cancel comes first, while the old value is still stored; after OK there would be no telling
    // whether Cancel had left it alone.
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(answer);
        TModalScript script;
        // Two dialogs are nested here. This step answers the data directory dialog and, while it
        // is open, presses Browse, which opens the folder dialog answered by the next step.
        script.Then([&](controls::TModalRequest& r) {
            auto* form = static_cast<ui::TFormDataDir*>(r.dialog);
            form->edPath->setText(QString::fromStdString(made.string()));
            form->btnBrowseClick();  // the proposed folder is made for the browser
            return answer;
        });
        script.Then([](controls::TModalRequest& r) {
            EXPECT_EQ(r.kind, TModalKind::Folder);
            return int(QDialog::Rejected);
        });
        ui::TFormDataDir::Execute(settings);
        // The folder stays after both answers, also after Cancel; clearing away is a separate step
        // at the end.
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_EQ(settings.ReadValue("Datadir"),
                  answer == QDialog::Accepted ? made.string() : "/gammel/");
        // Nothing may be left waiting to be written, whichever way the dialog was closed.
        EXPECT_TRUE(settings.Items.empty());
    }
    // The folder was proposed in both passes but made in the first alone, so it counts once. It is
    // removed because it is still empty.
    EXPECT_EQ(ui::RemoveEmptyCreatedFolders(), 1);
    EXPECT_FALSE(fs::exists(made));
}

// Ctrl+A opens the case handlers from wherever the focus is, also from an edit.
TEST_F(FormMainTest, CtrlAOpensTheCaseHandlersAlsoFromAnEdit) {
    auto form = Make();
    form->show();
    // Key events reach shortcuts only in an active window, and a test run has no user to click it.
    QApplication::setActiveWindow(form.get());
    auto* price =
        form->FrameLeasing->findChild<controls::TFastEdit*>(QStringLiteral("edPrisInklMva"));
    ASSERT_NE(price, nullptr);
    price->setFocus();
    QTest::keyClicks(price, QStringLiteral("125000"));
    TModalScript script;
    script.Then(QMessageBox::Ok);  // no register is open in this test: its message
    // In an edit this key normally selects all the text. Here it has to reach the window's
    // command, and the price must come out unchanged.
    QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains(QStringLiteral("Saksbehandlerregisteret")))
        << script.Shown()[0].text.toStdString();
    EXPECT_EQ(price->GetStr(), "125000");
}

// The dialog shows the data directory in use, also when none was chosen yet.
TEST_F(FormMainTest, DataDirectoryDialogShowsTheFolderInUse) {
    persist::TIniSectionDb settings(process_.Dir("local") / "Korvant.ini", "Config");
    // Made directly and not through Make, which passes no settings. The settings hold no data
    // directory, so the dialog has to show the default folder.
    auto form = std::make_unique<ui::TFormMain>(manager_, &settings, QStringList{}, services_);
    QString shown;
    TModalScript script;
    // The path is copied while the dialog is open, and rejecting it leaves the settings as they
    // were.
    script.Then([&](controls::TModalRequest& r) {
        shown = static_cast<ui::TFormDataDir*>(r.dialog)->edPath->text();
        return int(QDialog::Rejected);
    });
    form->MenuAction(QStringLiteral("mnDataPath"))->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(fs::path(shown.toStdString()), support::LocalDataDir());
}

}  // namespace
