// The leasing and loan frames offscreen: the forms hold every control as the rules and the
// headless pages know it, keys typed into the edits take the rules' way, results come after
// the debounce, the engine's texts reach the status line, and the file manager binds and opens
// the real frames.
#include "app/ui/frames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/calc/calc_manager.h"
#include "app/calc/error_mng.h"
#include "app/persist/file_mng.h"
#include "app/ui/headless_page.h"
#include "controls/filters.h"
#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/border_controls.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/select_edits.h"
#include "controls/widgets/special_edits.h"
#include "platform/cp1252.h"
#include "tests/calc/manual_timer.h"
#include "tests/ui/page_test_util.h"
#include "ui_form_avskrivning.h"
#include "ui_frame_laan.h"
#include "ui_frame_leasing.h"

using namespace korvant::ui;
using enum TPageCtl;
using korvant::calc::TCalcManager;
using korvant::calc::TErrorMng;
using korvant::controls::FromCp1252;
using korvant::controls::TBorderText;
using korvant::controls::TBoxCheck;
using korvant::controls::TCustomSelectEdit;
using korvant::controls::TDatetimeEdit;
using korvant::controls::TFastEdit;
using korvant::controls::TNumEdit;
namespace fs = std::filesystem;

namespace {

// Drives the real Qt frames with a hand-moved clock and collects the status line's texts in a
// memo. Keys typed into a frame pass through its rules into the shared manager, whose calculation
// runs only when a test advances the clock, and the results are read back from the frame. Texts
// from the leasing side reach the memo by default; the test on bad input swaps the two hide flags
// before it reads the loan's texts.
class Frames : public testing::Test {
protected:
    Frames() {
        status.SetHideLaan(true);
        window.resize(788, 470);
    }
    // Looks a control up by both its name in the specification table and its widget class, so a
    // control of the wrong class is reported as absent. The expectation records the failure but
    // does not end the test; a caller that wants to stop there asserts on the pointer itself. The
    // default class serves number and date fields alike.
    template <class T = TFastEdit>
    static T* Ctl(QWidget* frame, TPageCtl ctl) {
        T* w = frame->findChild<T*>(QString::fromLatin1(Spec(ctl).Name));
        EXPECT_NE(w, nullptr) << Spec(ctl).Name;
        return w;
    }
    // Types into an edit as the user does: the field is focused, emptied and the keys typed.
    static void Type(QWidget* frame, TPageCtl ctl, const char* keys) {
        // The events go straight to the edit, one key at a time, so its input filter and the
        // page's rules run as they do for a user. Setting the text directly would bypass the
        // filter. The rules also meet the empty field between the old value and the first new key.
        TFastEdit* e = Ctl(frame, ctl);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromUtf8(keys));
    }
    // Reads a result as the user sees it, after the mask is applied, and converts it from code
    // page 1252 so it can be compared with Unicode literals. An empty string means that no figure
    // is shown.
    static QString Shown(QWidget* frame, TPageCtl ctl) {
        return FromCp1252(Ctl<TBorderText>(frame, ctl)->GetFmtStr());
    }

    // The order of these members matters. The manager is built from the clock's factory, and the
    // status object from the memo and the manager. The window comes last and so is destroyed
    // first, taking the frames it owns with it while the manager they refer to still exists.
    ManualClock clock;
    TCalcManager manager{clock.factory()};
    korvant::ui::test::TMemo memo;
    TErrorMng status{memo, manager};
    QWidget window;
};

}  // namespace

// Takes the expected values from the same table that the rules use, so a form edited without the
// table, or a table edited without the form, fails here. The two traces name the page and the
// control in a failure message.
TEST_F(Frames, TheFormsHoldEveryControlAsTheRulesKnowIt) {
    TFrameLeasing leasing(manager.Leasing);
    TFrameLaan laan(manager.Laan);
    struct Page {
        QWidget* frame;
        std::span<const TPageCtl> controls;
    };
    for (const Page& p : {Page{&leasing, LeasingPageControls()}, Page{&laan, LaanPageControls()}}) {
        SCOPED_TRACE(p.frame->objectName().toStdString());
        THeadlessPage headless("Headless", p.controls);
        for (TPageCtl ctl : p.controls) {
            const TCtlSpec& s = Spec(ctl);
            SCOPED_TRACE(s.Name);
            switch (s.Kind) {
                case TCtlKind::Number: {
                    auto* e = Ctl<TNumEdit>(p.frame, ctl);
                    ASSERT_NE(e, nullptr);
                    // Mask and length decide what the field accepts and how it shows it, so they
                    // must match the table exactly for the real page and the headless one to
                    // behave alike.
                    EXPECT_EQ(e->Mal(), s.Mask);
                    EXPECT_EQ(e->MaxLength(), s.MaxLength);
                    EXPECT_FALSE(e->statusTip().isEmpty());
                    break;
                }
                case TCtlKind::Date: {
                    auto* e = Ctl<TDatetimeEdit>(p.frame, ctl);
                    ASSERT_NE(e, nullptr);
                    // With the literals saved, the text read back holds the dots: typing 01022025
                    // gives "01.02.2025" in a later test.
                    EXPECT_TRUE(e->SaveLiterals());
                    EXPECT_FALSE(e->CalendarPopupEnabled());
                    EXPECT_EQ(e->Mal(), "DD.MM.YYYY");
                    break;
                }
                case TCtlKind::Check: {
                    auto* c = Ctl<TBoxCheck>(p.frame, ctl);
                    ASSERT_NE(c, nullptr);
                    // The form must start in the state the table gives, since the rules read the
                    // box before the user has touched it.
                    EXPECT_EQ(c->isChecked(), s.Checked);
                    EXPECT_FALSE(c->statusTip().isEmpty());
                    break;
                }
                case TCtlKind::Select: {
                    auto* e = Ctl<TCustomSelectEdit>(p.frame, ctl);
                    ASSERT_NE(e, nullptr);
                    QStringList items;
                    // The choices are stored as one string with a bar between them, so "a|b"
                    // stands for two items. Comparing whole lists checks their order as well as
                    // their texts.
                    for (const std::string& i : {std::string(s.Text)})
                        items = FromCp1252(i).split(QLatin1Char('|'));
                    EXPECT_EQ(e->Items(), items);
                    break;
                }
                case TCtlKind::Label:
                    EXPECT_EQ(Ctl<QLabel>(p.frame, ctl)->text(), FromCp1252(s.Text));
                    break;
                case TCtlKind::Result: {
                    auto* r = Ctl<TBorderText>(p.frame, ctl);
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(r->Mask(), s.Mask);
                    break;
                }
            }
        }
        auto* grid = p.frame->findChild<korvant::controls::TAdvancedGrid*>("grForlop");
        ASSERT_NE(grid, nullptr);
        // Column numbers are zero-based, so column 3 is the fourth and last. With no fixed
        // columns, the first column is an ordinary data column.
        EXPECT_EQ(grid->ColCount(), 4);
        EXPECT_EQ(grid->FixedRows(), 1);
        EXPECT_EQ(grid->FixedCols(), 0);
        EXPECT_EQ(grid->Columns()[3].Title(), QStringLiteral("Nåverdi"));
        EXPECT_EQ(grid->Columns()[0].Width(), 36);
        EXPECT_EQ(grid->Columns()[1].Alignment(), Qt::AlignRight);
        // This is also the state the grid returns to when a calculation gives no result.
        EXPECT_EQ(grid->RowCount(), 2);  // the title row and one empty row
    }
    // Hints as the status line shows them.
    EXPECT_EQ(Ctl(&leasing, edStartAvtale)->statusTip(),
              QStringLiteral("Leasingavtalen er gjeldende fra denne dato"));
    EXPECT_EQ(Ctl(&laan, edStartAvtale)->statusTip(),
              QStringLiteral("Her angis dato for kjøp av objekt og utbetaling av lån"));
    // The button's hint is shared by the two pages, while the hint of the rate field next to it
    // has to differ between them.
    EXPECT_EQ(laan.findChild<QPushButton*>("btnAvskrivning")->statusTip(),
              leasing.findChild<QPushButton*>("btnAvskrivning")->statusTip());
    EXPECT_NE(Ctl(&laan, edAvskrivning)->statusTip(), Ctl(&leasing, edAvskrivning)->statusTip());
}

// Compares Qt's focus chain with a written list instead of pressing Tab. Tab would pass over
// disabled controls, so the outcome would depend on the state of the page; the chain holds them
// whatever their state.
TEST_F(Frames, TabGoesThroughTheInputsInTheOrderOfThePage) {
    TFrameLeasing leasing(manager.Leasing, &window);
    TFrameLaan laan(manager.Laan);
    struct Page {
        QWidget* frame;
        std::vector<const char*> order;
    } pages[] = {
        {&leasing, {"edPrisInklMva",  "edPrisExMva",        "edImportAvgift", "edMvaBelagtJa",
                    "edMvaPliktigJa", "edAvskrivning",      "btnAvskrivning", "edForskudd",
                    "edStartAvtale",  "edVarighetY",        "edVarighetM",    "edSluttverdi",
                    "edTerminLengde", "edEtableringsgebyr", "edTermingebyr",  "edRentesats",
                    "edVidereleieY",  "edVidereleieM",      "edKjopsPris",    "edSalgsDato",
                    "edSalgspris",    "edInflasjon",        "grForlop"}},
        {&laan,
         {"edPrisInklMva",
          "edPrisExMva",
          "edImportAvgift",
          "edMvaBelagtJa",
          "edMvaPliktigJa",
          "edAvskrivning",
          "btnAvskrivning",
          "edLaanebelop",
          "edEgenKap",
          "edStartAvtale",
          "edVarighetY",
          "edVarighetM",
          "edSluttsaldo",
          "edTerminLengde",
          "edEtableringsgebyr",
          "edTermingebyr",
          "edRentesats",
          "edLaanetype",
          "edLaanebelopInklMva",
          "edLaanebelopInklEtablGb",
          "edLaanebelopInklImpAvg",
          "edSalgsDato",
          "edSalgspris",
          "edInflasjon",
          "grForlop"}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.frame->objectName().toStdString());
        QWidget* w = p.frame->findChild<QWidget*>(p.order[0]);
        for (size_t i = 1; i < p.order.size(); ++i) {
            // Steps at least once, so the walk leaves the current control, then passes over Qt's
            // internal children, unnamed widgets and those that take no focus, such as labels.
            // What remains is the controls a user can reach.
            do {
                w = w->nextInFocusChain();
            } while (w->objectName().startsWith(QLatin1String("qt_")) ||
                     w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty());
            // The walk goes on from the widget it found, not from the one expected, so one
            // misplaced control can make the following positions fail too. The first index
            // reported is the one to look at.
            EXPECT_EQ(w->objectName().toStdString(), p.order[i]) << i;
        }
    }
}

TEST_F(Frames, TypingAPriceGivesTheOtherAndTheResultsFollowTheDebounce) {
    // The window is the parent and deletes the frame, so the test must not.
    auto* leasing = new TFrameLeasing(manager.Leasing, &window);
    window.show();
    QWidget* f = leasing;
    // As the file manager's "Ny" leaves a new calculation: VAT on the object, monthly terms.
    leasing->BeginUpdate();
    // Runs each handler once so that enabled states and labels agree with the starting values. Not
    // every control has a handler, hence the check before the call. The surrounding pair of update
    // calls must stay balanced.
    for (TPageCtl c : LeasingPageControls())
        if (auto h = leasing->Rules().HandlerOf(c)) h();
    leasing->EndUpdate();
    // The choice "1" is the monthly term, which the engine call further down is given as a term
    // length of 30.
    Ctl<TCustomSelectEdit>(f, edTerminLengde)->SetSelectValue(QStringLiteral("1"));

    // The VAT is 25 percent, so 250000 / 1.25 = 200000.
    Type(f, edPrisInklMva, "250000");
    EXPECT_EQ(Ctl(f, edPrisExMva)->GetStr(), "200000");
    // The other direction: 100001 * 1.25 = 125001.25, kept as the whole number 125001 and shown
    // with a dot between the thousands.
    Type(f, edPrisExMva, "100001");
    EXPECT_EQ(Ctl(f, edPrisInklMva)->GetFmtStr(), "125.001");
    // Letters and a sign are refused; a 30-digit number stops at the field's length.
    Type(f, edForskudd, "-1a2b");
    EXPECT_EQ(Ctl(f, edForskudd)->GetStr(), "12");
    Type(f, edForskudd, "123456789012345678901234567890");
    EXPECT_EQ(Ctl(f, edForskudd)->GetStr(), "123456789");
    EXPECT_EQ(manager.Leasing.Forskudd(), 123456789);
    // A zero amount reads back as empty text, so an emptied field and a typed zero look the same.
    Type(f, edForskudd, "0");
    EXPECT_EQ(Ctl(f, edForskudd)->GetStr(), "");

    Type(f, edStartAvtale, "01022025");
    EXPECT_EQ(Ctl(f, edStartAvtale)->GetStr(), "01.02.2025");
    Type(f, edVarighetY, "5");
    // The decimal sign on the page is a comma; the manager holds the number 6.9.
    Type(f, edRentesats, "6,9");
    EXPECT_EQ(manager.Leasing.Rente(), 6.9);
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());
    // The clock stands still during the typing, so the whole wait of 1000 is still ahead. At 999
    // nothing may show, and the last single step releases the calculation.
    clock.advance(999);
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());
    clock.advance(1);
    // The expected figure comes from calling the engine directly with the values typed above, not
    // from a fixed number. The test therefore checks that the page passes on the right inputs, and
    // not the engine's arithmetic.
    const std::string engine = korvant::ui::test::EngineResult(true,
                                                               {{"INVESTERING", "125001"},
                                                                {"INVESTERINGEXMVA", "100001"},
                                                                {"RNTSATS", "6,9000"},
                                                                {"TERMLEN", "30"},
                                                                {"DATO", "01.02.2025"},
                                                                {"LOPETIDY", "5"},
                                                                {"MVABELAGT", "TRUE"},
                                                                {"MVAPLIKTIG", "FALSE"}},
                                                               "TERMBELOP");
    // Without this stop, an engine that returned nothing could be compared with an empty field and
    // seem to agree.
    ASSERT_FALSE(engine.empty());
    EXPECT_EQ(Shown(f, calcTerminbelop), FromCp1252(korvant::controls::FormatByMask(engine, "T0")));
    auto* grid = f->findChild<korvant::controls::TAdvancedGrid*>("grForlop");
    // Seven rows are the title, at least five years and the sum. The stop protects the lookups
    // below, which take the column first and then the row.
    ASSERT_GE(grid->RowCount(), 7);
    EXPECT_EQ(grid->Model().ShownText(0, 1), QStringLiteral("2025"));
    EXPECT_EQ(grid->Model().ShownText(0, grid->RowCount() - 1), QStringLiteral("Sum"));
    EXPECT_FALSE(grid->Model().ShownText(1, 1).isEmpty());
    EXPECT_EQ(memo.Text, "");

    // Unchecking "MVA-belagt objekt" by the mouse.
    auto* vat = Ctl<TBoxCheck>(f, edMvaBelagtJa);
    // The click is aimed near the left edge, where the box itself is drawn, and not at the middle
    // of the widget, which QTest uses when no point is given.
    QTest::mouseClick(vat, Qt::LeftButton, {}, QPoint(6, vat->height() / 2));
    EXPECT_FALSE(vat->isChecked());
    // Without VAT there is only one price. The price field that stays open keeps its 125001, and
    // the locked field takes that value in place of its former 100001.
    EXPECT_EQ(Ctl(f, edPrisExMva)->GetStr(), "125001");
    EXPECT_FALSE(Ctl(f, edPrisExMva)->isEnabled());
    EXPECT_EQ(Ctl<QLabel>(f, LabelPrisInklMva)->text(), QStringLiteral("Pris"));
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());  // a change empties the results at once

    // A hundred years: the engine's text on the status line and no figure.
    Type(f, edVarighetY, "100");
    // Lets the debounce run out, since the text comes from the calculation and not from the
    // typing.
    clock.advance(1000);
    EXPECT_EQ(FromCp1252(memo.Text), QStringLiteral("Lånet løper for lenge"));
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());
    EXPECT_EQ(Shown(f, calcLeasingBelop), QString());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_TRUE(grid->Model().IsRowEmpty(1));
}

// The clock is never advanced here, so each amount checked comes from the page's rules at the time
// of typing and not from a calculation.
TEST_F(Frames, TheLoanPageHoldsItsLoanAmount) {
    auto* laan = new TFrameLaan(manager.Laan, &window);
    window.show();
    QWidget* f = laan;
    laan->BeginUpdate();
    for (TPageCtl c : LaanPageControls())
        if (auto h = laan->Rules().HandlerOf(c)) h();
    laan->EndUpdate();
    auto* inklMva = Ctl<TBoxCheck>(f, edLaanebelopInklMva);
    EXPECT_TRUE(inklMva->isChecked());
    EXPECT_FALSE(inklMva->isEnabled());  // not registered for VAT: the VAT is financed

    Type(f, edPrisInklMva, "250000");
    Type(f, edEtableringsgebyr, "2500");
    Type(f, edEgenKap, "50000");
    // The loan is the price plus the fee less the equity: 250000 + 2500 - 50000 = 202500.
    EXPECT_EQ(Ctl(f, edLaanebelop)->GetFmtStr(), "202.500");
    Type(f, edLaanebelop, "150000");
    // A typed loan amount moves the equity instead: 252500 - 150000 = 102500.
    EXPECT_EQ(Ctl(f, edEgenKap)->GetFmtStr(), "102.500");

    Ctl<TBoxCheck>(f, edMvaPliktigJa)->click();
    EXPECT_TRUE(inklMva->isEnabled());
    inklMva->click();
    // Leaving the VAT out takes 50000 off the price while the equity stays: 200000 + 2500 - 102500
    // = 100000.
    EXPECT_EQ(Ctl(f, edLaanebelop)->GetStr(), "100000");
}

TEST_F(Frames, BadInputEndsInTheFieldsRefusalOrTheEnginesText) {
    auto* laan = new TFrameLaan(manager.Laan, &window);
    // The loan is the page under test, so its texts are let through and those of the leasing page,
    // which has no input here, are held back.
    status.SetHideLaan(false);
    status.SetHideLeasing(true);
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only for the active window, so the focus check further down
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* f = laan;
    laan->BeginUpdate();
    for (TPageCtl c : LaanPageControls())
        if (auto h = laan->Rules().HandlerOf(c)) h();
    laan->EndUpdate();
    Ctl<TCustomSelectEdit>(f, edTerminLengde)->SetSelectValue(QStringLiteral("1"));
    Ctl<TCustomSelectEdit>(f, edLaanetype)->SetSelectValue(QStringLiteral("Annuitet"));
    Type(f, edPrisInklMva, "abc-250000");  // letters and the sign are refused
    EXPECT_EQ(Ctl(f, edPrisInklMva)->GetStr(), "250000");
    Type(f, edVarighetY, "5");
    Type(f, edRentesats, "5,5");
    Type(f, edStartAvtale, "01022025");
    clock.advance(1000);
    // A figure must be showing first; otherwise the empty results expected later would prove
    // nothing.
    ASSERT_NE(Shown(f, calcTerminbelop), QString());

    // The 31st of February: the date field's own check refuses it on leaving and keeps the
    // focus; the calculation has no start date, so its text stands on the status line.
    {
        // Must exist before the key that leaves the field, because it takes the message box that
        // would otherwise wait for a user. The block ends its life once the refusal has been
        // checked.
        korvant::controls::TModalScript modal;
        Type(f, edStartAvtale, "31022025");
        QTest::keyClick(Ctl(f, edStartAvtale), Qt::Key_Tab);
        ASSERT_EQ(modal.Shown().size(), 1u);
        EXPECT_EQ(modal.Shown()[0].text, QStringLiteral("Dato er ikke korrekt"));
        // Lets pending events run before the focus is read, so that a focus change still in the
        // queue has taken effect.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), Ctl(f, edStartAvtale));
    }
    clock.advance(1000);
    EXPECT_EQ(FromCp1252(memo.Text), QStringLiteral("Utbetalingsdato for lån ikke gitt"));
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());
    Type(f, edStartAvtale, "01022025");

    // A loan amount above the price: the equity would be negative, so the next calculation
    // lends the whole price and empties the equity.
    Type(f, edLaanebelop, "400000");
    clock.advance(1000);
    EXPECT_EQ(Ctl(f, edLaanebelop)->GetStr(), "250000");
    EXPECT_EQ(Ctl(f, edEgenKap)->GetStr(), "");
    // The corrected amounts are themselves a change of input, so the figure is awaited through a
    // second debounce.
    clock.advance(1000);
    EXPECT_EQ(memo.Text, "");
    EXPECT_NE(Shown(f, calcTerminbelop), QString());

    // No duration: the engine's text, no figure.
    Type(f, edVarighetY, "0");
    clock.advance(1000);
    EXPECT_EQ(FromCp1252(memo.Text), QStringLiteral("Nedbetalingstid er ikke gitt"));
    EXPECT_EQ(Shown(f, calcTerminbelop), QString());
    EXPECT_EQ(Shown(f, calcEffRente), QString());
}

TEST_F(Frames, TheDepreciationButtonWritesThePickedRate) {
    TFrameLaan laan(manager.Laan, &window);
    QWidget* f = &laan;
    Type(f, edAvskrivning, "20");
    korvant::controls::TModalScript modal;
    // The answers are used in order, one for each dialog opened: the first picks a rate, the
    // second cancels. They are set up before the click because the dialog blocks until it is
    // answered.
    modal
        .Then([](korvant::controls::TModalRequest& r) {
            QListWidget* list = r.dialog->findChild<QListWidget*>("listSatser");
            // 20 is preselected; the user picks "15 % - Personbil, ..." and presses OK.
            EXPECT_TRUE(list->item(2)->isSelected());
            // The preselected row is cleared first, so that the dialog finds a single row picked.
            list->clearSelection();
            list->item(3)->setSelected(true);
            return QDialog::Accepted;
        })
        .Then(QDialog::Rejected);
    QTest::mouseClick(f->findChild<QPushButton*>("btnAvskrivning"), Qt::LeftButton);
    EXPECT_EQ(Ctl(f, edAvskrivning)->GetStr(), "15");
    EXPECT_EQ(manager.Laan.AvskrSats(), 15);
    QTest::mouseClick(f->findChild<QPushButton*>("btnAvskrivning"), Qt::LeftButton);
    EXPECT_EQ(Ctl(f, edAvskrivning)->GetStr(), "15");  // cancelled: unchanged
    // Shows that both clicks really opened a dialog; a button that did nothing would also have
    // left 15 in the field after the second one.
    EXPECT_EQ(modal.Unanswered(), 0);
}

TEST_F(Frames, ANewCalculationFinancesTheVatACustomerNotRegisteredCannotReclaim) {
    auto* leasing = new TFrameLeasing(manager.Leasing, &window);
    auto* laan = new TFrameLaan(manager.Laan, &window);
    window.show();
    // The frames are passed by position, leasing second and loan third, with null in the places
    // this test does not use.
    korvant::persist::TFileMng files(&window, {nullptr, leasing, laan, nullptr});
    const fs::path dir = fs::temp_directory_path() / "korvant-ui-frames-new";
    fs::create_directories(dir);
    // A stored choice to leave the VAT out opens as stored, for a customer registered for VAT
    // and for one who is not.
    const fs::path registered = fs::path(KORVANT_TEST_DATA) / "calc" / "varebil.ls";
    const fs::path notRegistered = dir / "uten-mva.ls";
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before it is opened below. Binary mode keeps the line ends exactly as spelled.
    std::ofstream(notRegistered, std::ios::binary)
        << "[Kunde]\r\nMvaPliktig=Nei\r\n[Laan]\r\nPrisInklMva=125000\r\nPrisExMva=100000\r\n"
           "LaanMva=Nei\r\nBelop=100000\r\n";
    auto* inklMva = Ctl<TBoxCheck>(laan, edLaanebelopInklMva);
    // At start-up, before any file, the form's own state agrees with the rule.
    EXPECT_FALSE(Ctl<TBoxCheck>(laan, edMvaPliktigJa)->isChecked());
    EXPECT_TRUE(inklMva->isChecked());
    EXPECT_FALSE(inklMva->isEnabled());
    // Both files leave the choice unchecked, one with a registered customer and one without, so
    // the new calculation has to reset it from either state.
    for (const fs::path& before : {registered, notRegistered}) {
        SCOPED_TRACE(before.filename().string());
        ASSERT_TRUE(files.OpenFile(before));
        EXPECT_FALSE(inklMva->isChecked());
        EXPECT_EQ(Ctl(laan, edLaanebelop)->GetStr(), before == registered ? "402500" : "100000");
        ASSERT_FALSE(files.IsModified());  // opening changed nothing

        // New: the customer is not registered for VAT and the object carries VAT.
        ASSERT_TRUE(files.NewFile());
        EXPECT_FALSE(Ctl<TBoxCheck>(laan, edMvaPliktigJa)->isChecked());
        EXPECT_TRUE(Ctl<TBoxCheck>(laan, edMvaBelagtJa)->isChecked());
        EXPECT_TRUE(inklMva->isChecked());
        EXPECT_FALSE(inklMva->isEnabled());
        EXPECT_FALSE(files.IsModified());
        Type(laan, edPrisInklMva, "250000");
        Type(laan, edEtableringsgebyr, "2500");
        EXPECT_EQ(Ctl(laan, edPrisExMva)->GetStr(), "200000");
        // With the VAT financed and no equity, the loan is 250000 + 2500 = 252500.
        EXPECT_EQ(Ctl(laan, edLaanebelop)->GetStr(), "252500");
        EXPECT_EQ(manager.Laan.Belop(), 252500);
        // Saved, the choice is in the file.
        const fs::path saved = dir / "ny.ls";
        // Both rounds save under the same name, so the old file goes first and the text read below
        // must come from this round.
        fs::remove(saved);
        files.FileName = saved;
        files.SaveFile();
        std::ifstream in(saved, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("LaanMva=TRUE\r\n"), std::string::npos) << text;
    }
    fs::remove_all(dir);
}

TEST_F(Frames, TheFileManagerBindsAndOpensTheRealFrames) {
    auto* leasing = new TFrameLeasing(manager.Leasing, &window);
    auto* laan = new TFrameLaan(manager.Laan, &window);
    // Fixes today's date, which a new calculation takes as its start date. It must be in place
    // before the new calculation is made.
    korvant::controls::ScopedToday today{korvant::controls::MakePackedDate(15, 3, 2025)};
    korvant::persist::TFileMng files(&window, {nullptr, leasing, laan, nullptr});
    EXPECT_TRUE(files.NewFile());
    EXPECT_TRUE(Ctl<TBoxCheck>(leasing, edMvaBelagtJa)->isChecked());
    EXPECT_EQ(Ctl(leasing, edStartAvtale)->GetStr(), "15.03.2025");
    EXPECT_EQ(manager.Leasing.Termin(), 1);
    EXPECT_EQ(manager.Laan.LaaneType(), "Annuitet");

    const fs::path dir = fs::temp_directory_path() / "korvant-ui-frames";
    fs::create_directories(dir);
    const fs::path file = dir / "kunde.ls";
    // The stored amounts contradict each other on purpose, which shows which of them the pages
    // keep and which they work out again when the file is opened.
    std::ofstream(file, std::ios::binary)
        << "[Kunde]\r\nMvaPliktig=Ja\r\n[Leasing]\r\nPrisInklMva=125000\r\nPrisExMva=90000\r\n"
           "[Laan]\r\nMvaBelagt=Nei\r\nPrisInklMva=125000\r\nPrisExMva=100000\r\nBelop=1\r\n"
           "EgenKap=20000\r\n";
    EXPECT_TRUE(files.OpenFile(file));
    // The price without VAT wins: 90000 * 1.25 = 112500, not the stored 125000.
    EXPECT_EQ(Ctl(leasing, edPrisInklMva)->GetFmtStr(), "112.500");
    // If opening left the page in its updating state, the typing further down would not be an
    // ordinary edit.
    EXPECT_FALSE(leasing->Rules().Updating());
    EXPECT_FALSE(Ctl<TBoxCheck>(laan, edMvaBelagtJa)->isChecked());
    // The object carries no VAT, so the price without VAT, 100000, stands in this field too in
    // place of the stored 125000.
    EXPECT_EQ(Ctl(laan, edPrisInklMva)->GetStr(), "100000");
    // The equity wins over the stored loan amount of 1: 100000 - 20000 = 80000.
    EXPECT_EQ(Ctl(laan, edLaanebelop)->GetStr(), "80000");
    EXPECT_EQ(Ctl(laan, edEgenKap)->GetStr(), "20000");
    EXPECT_TRUE(Ctl<TBoxCheck>(laan, edMvaPliktigJa)->isChecked());
    // Being registered is not enough: with no VAT on the object there is nothing to choose, so the
    // box is locked.
    EXPECT_FALSE(Ctl<TBoxCheck>(laan, edLaanebelopInklMva)->isEnabled());

    // Typing on the page reaches the file: saved, the values are there.
    Type(leasing, edRentesats, "7,25");
    EXPECT_TRUE(files.IsModified());
    files.SaveFile();
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(saved.find("Rente=7,25\r\n"), std::string::npos) << saved;
    // The price worked out on opening is what gets saved, so the contradiction in the file is gone
    // after one save.
    EXPECT_NE(saved.find("PrisInklMva=112500"), std::string::npos) << saved;

    // A customer registered for VAT with an object carrying VAT chooses whether the loan
    // covers the VAT.
    EXPECT_TRUE(files.OpenFile(fs::path(KORVANT_TEST_DATA) / "calc" / "varebil.ls"));
    EXPECT_TRUE(Ctl<TBoxCheck>(laan, edLaanebelopInklMva)->isEnabled());
    EXPECT_FALSE(Ctl<TBoxCheck>(laan, edLaanebelopInklMva)->isChecked());
    EXPECT_EQ(Ctl(laan, edLaanebelop)->GetStr(), "402500");
    fs::remove_all(dir);
}
