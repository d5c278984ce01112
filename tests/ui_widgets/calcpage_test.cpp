// The customer page's panel switch, the status line's two memos, and the calculations page:
// each grid's fill and hidden columns, the status filter of its sub-pages, the focus, and the
// chart drawn offscreen from the comparison.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QValueAxis>

#include "app/calc/course_rows.h"
#include "app/persist/file_mng.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/compare_chart.h"
#include "app/ui/frame_beregninger.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_status.h"
#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/form_base.h"
#include "controls/widgets/select_edits.h"
#include "platform/cp1252.h"

namespace {

using korvant::calc::TErrorMng;
using namespace korvant::ui;

// Activation, focus and layout changes arrive as queued events, and handling one can post another,
// so a single round may not be enough. The fixed count keeps a steady stream of events from
// holding the test.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// ---- Customer page ---------------------------------------------------------------------------

TEST(FrameKunde, ThePanelsFollowTheCustomerType) {
    TFrameKunde page;
    page.resize(900, 500);
    page.show();
    // The expected positions are built from the panels' own heights, so they hold for whatever
    // font and style the test runs with.
    const int a = page.pnKunde1A()->height();
    const int b = page.pnKunde1B()->height();
    const int c = page.pnKunde1C()->height();
    struct Case {
        int index;
        bool business, privat;
        // The y expected for pnKunde1D, which stands below whichever panels are shown: a + c for a
        // private customer, a + b for a business, and just a when neither panel is there.
        int addressTop;
    } cases[] = {
        {0, false, true, a + c},  // a new calculation: private customer
        {1, true, false, a + b},  // business: the company fields under the type choice
        {-1, false, false, a},    // neither item (an unknown type in the file)
        {0, false, true, a + c},
    };
    // The cases run on one page, so each also checks the change from the one before. The repeated
    // index 0 shows that the private panel returns after both were hidden.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        page.edKundeType()->SetItemIndex(k.index);
        EXPECT_TRUE(page.pnKunde1A()->isVisible());
        EXPECT_EQ(page.pnKunde1A()->y(), 0);
        EXPECT_EQ(page.pnKunde1B()->isVisible(), k.business);
        EXPECT_EQ(page.pnKunde1C()->isVisible(), k.privat);
        // The position is checked only for a shown panel; a hidden one takes no part in the
        // stacking.
        if (k.business) {
            EXPECT_EQ(page.pnKunde1B()->y(), a);
        }
        if (k.privat) {
            EXPECT_EQ(page.pnKunde1C()->y(), a);
        }
        EXPECT_TRUE(page.pnKunde1D()->isVisible());
        EXPECT_EQ(page.pnKunde1D()->y(), k.addressTop);
    }
}

TEST(FrameKunde, EveryFieldOfTheCustomerSectionIsThere) {
    TFrameKunde page;
    // The lookup goes by object name, so a renamed widget compiles but comes back as null here,
    // with its name in the failure text.
    for (const char* name :
         {"edKundeType", "edKundeFirmaNavn", "edKundeKontPers", "edKundeOrgnr", "edKundeNavn",
          "edKundeFnr", "edKundeAdresse1", "edKundeAdresse2", "edKundePostNr", "edKundePoststed",
          "edKundeTlf", "edKundeMobil", "edKundeFax", "edKundeEpost", "edNotater"})
        EXPECT_NE(page.findChild<QWidget*>(name), nullptr) << name;
    // The order is part of the contract: index 0 means private and index 1 business wherever
    // SetItemIndex is called.
    EXPECT_EQ(page.edKundeType()->Items(), (QStringList{"Privatkunde", "Bedriftskunde"}));
}

TEST(FrameKunde, TabInTheNotesGoesOnToTheNextControl) {
    korvant::controls::TBrixForm main;
    auto* page = new TFrameKunde(&main);
    auto* after = new QLineEdit(&main);
    auto* layout = new QVBoxLayout(&main);
    layout->addWidget(page);
    layout->addWidget(after);
    main.show();
    // Without an active window no widget gets the real focus. hasFocus would then be false even
    // before the key, and the last check would prove nothing.
    QApplication::setActiveWindow(&main);
    auto* notes = page->findChild<QPlainTextEdit*>("edNotater");
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Tab);
    // A plain text edit normally takes Tab as a character, so both halves matter: no text was
    // inserted and the focus moved on.
    EXPECT_EQ(notes->toPlainText(), QString());
    EXPECT_FALSE(notes->hasFocus());
}

TEST(FrameKunde, NameAndContactPersonAreOneField) {
    QTemporaryDir dir;
    const QString file = dir.filePath("kunde.ls");
    {
        // The inner block ends the QFile's life, which flushes and closes it before the file
        // manager opens the same path. Opened without the Text flag, it writes the CRLF line ends
        // exactly as given.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Kunde]\r\nKundetype=Privatkunde\r\nNavn=Kari Nordmann\r\n");
    }
    korvant::controls::TBrixForm main;
    auto* page = new TFrameKunde(&main);
    // Only the customer page is bound; the places of the other three frames are null.
    korvant::persist::TFileMng mng(&main, {page, nullptr, nullptr, nullptr});
    auto* navn = page->findChild<korvant::controls::TAlfaEdit*>("edKundeNavn");
    auto* kontPers = page->findChild<korvant::controls::TAlfaEdit*>("edKundeKontPers");
    ASSERT_NE(navn, nullptr);
    ASSERT_NE(kontPers, nullptr);
    main.resize(900, 500);
    main.show();
    main.activateWindow();
    settle();

    // A stored name shows in both.
    ASSERT_TRUE(mng.OpenFile(file.toStdString()));
    EXPECT_EQ(navn->GetStr(), "Kari Nordmann");
    EXPECT_EQ(kontPers->GetStr(), "Kari Nordmann");
    EXPECT_TRUE(main.windowTitle().endsWith("[Kari Nordmann]")) << main.windowTitle().toStdString();

    // Typed as a private customer's name, it is the business customer's contact person.
    navn->setFocus(Qt::TabFocusReason);
    // The whole text is selected so that the typed keys replace the stored name instead of being
    // added to it.
    navn->selectAll();
    QTest::keyClicks(navn, "Ola Hansen");
    // The name field still has the focus, so the other field, the section and the window title
    // must follow each key and not wait for the focus to leave.
    EXPECT_EQ(kontPers->GetStr(), "Ola Hansen");
    EXPECT_EQ(mng.SectionOf("Kunde")->ReadValue("Navn"), "Ola Hansen");
    EXPECT_TRUE(main.windowTitle().endsWith("[Ola Hansen]")) << main.windowTitle().toStdString();

    // And the other way round, after the switch to a business customer.
    page->edKundeType()->SetItemIndex(1);
    settle();
    // The contact person is on the business panel, which the switch has to show before the field
    // can take the focus and the keys.
    ASSERT_TRUE(kontPers->isVisible());
    kontPers->setFocus(Qt::TabFocusReason);
    kontPers->selectAll();
    QTest::keyClicks(kontPers, "Per");
    EXPECT_EQ(navn->GetStr(), "Per");
    EXPECT_TRUE(main.windowTitle().endsWith("[Per]")) << main.windowTitle().toStdString();

    // One key in the file.
    mng.SaveFile();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The count covers the whole file and any key that ends in "Navn", so a separate key for the
    // contact person would raise it to 2.
    EXPECT_EQ(bytes.count("Navn="), 1) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Navn=Per\r\n")) << bytes.toStdString();
}

// ---- Status line -----------------------------------------------------------------------------

TEST(FrameStatus, HintsAndCalculationMessagesGoToTheirMemos) {
    korvant::controls::TBrixForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    edit->setStatusTip(QString::fromUtf8("Prisen på objektet"));
    auto* status = new TFrameStatus(&form);
    layout->addWidget(edit);
    layout->addWidget(status);
    // The form is told which memo to use; from then on the status tip of the focused control is
    // expected there, as the edit's tip shows below.
    form.SetHintMemo(status->memoHint);
    form.show();
    form.activateWindow();
    settle();
    edit->setFocus();
    settle();
    EXPECT_EQ(status->memoHint->toPlainText(), QString::fromUtf8("Prisen på objektet"));

    korvant::calc::TCalcManager manager;
    // Messages travel from the error manager through the sink to the memo, and Reset takes the
    // same way to empty it again.
    TMemoSink sink(status->memoError);
    TErrorMng errors(sink, manager);
    errors.ShowMessage(std::string(korvant::calc::TCalcManager::kRefusal));
    EXPECT_EQ(status->memoError->toPlainText(),
              QString::fromUtf8("Sammenligning kan ikke utføres.\nForutsetningene er for ulike.\n"
                                "Trykk på F5 for å utligne forskjellene"));
    errors.Reset();
    EXPECT_EQ(status->memoError->toPlainText(), QString());
    // Neither memo may take the focus. One that did would itself become the focused control, and
    // the hint of the field being edited would be lost.
    for (QPlainTextEdit* memo : {status->memoHint, status->memoError}) {
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->focusPolicy(), Qt::NoFocus);
    }
}

// ---- Calculations page -----------------------------------------------------------------------

class FrameBeregninger : public testing::Test {
protected:
    // Loads the model before the window is shown and activated. The activation matters to the
    // checks that a filled grid has the focus. Nothing is filled here; each test picks its
    // sub-page first.
    void Open(const char* file) {
        model.Open(std::string(KORVANT_TEST_DATA "/calc/") + file);
        form.show();
        form.activateWindow();
        settle();
    }
    // The shown texts of a grid's data rows (one empty row when the grid is empty).
    static std::vector<QStringList> Cells(const korvant::controls::TAdvancedGrid& grid) {
        std::vector<QStringList> rows;
        // Starts below the header rows and takes hidden columns along, so a column index here is
        // the same as in the rows of a TGridFill.
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < grid.ColCount(); ++c) row << grid.Model().ShownText(c, r);
            rows.push_back(row);
        }
        return rows;
    }
    // One flag for each column in order, which lets a test compare the whole visibility of a grid
    // with TGridFill::Visible in one step.
    static std::vector<bool> Shown(korvant::controls::TAdvancedGrid& grid) {
        std::vector<bool> shown;
        for (int c = 0; c < grid.ColCount(); ++c) shown.push_back(grid.Columns()[c].Visible());
        return shown;
    }
    // The calculation's texts are Windows-1252 bytes, while the grid shows QStrings. Going through
    // UTF-8 makes the two comparable for letters outside ASCII.
    static QString Qt(const std::string& cp1252) {
        return QString::fromStdString(korvant::platform::cp1252ToUtf8(cp1252));
    }

    // The order of the members matters, as initialisers run from the top: status needs form, sink
    // needs status, errors needs sink and model, and page needs model, errors and form. status and
    // page are plain pointers because form, their parent, deletes them.
    TCalcFileModel model;
    korvant::controls::TBrixForm form;
    TFrameStatus* status = new TFrameStatus(&form);
    TMemoSink sink{status->memoError};
    TErrorMng errors{sink, model.Manager()};
    TFrameBeregninger* page = new TFrameBeregninger(model.Manager(), errors, &form);
};

TEST_F(FrameBeregninger, EachSubPageFillsItsGridAndFiltersTheMessages) {
    Open("varebil.ls");
    struct Case {
        TFrameBeregninger::TSubPage sub;
        korvant::controls::TAdvancedGrid* grid;
        bool hideLeasing, hideLaan;
    } cases[] = {
        {TFrameBeregninger::pgLeasing, page->grLeasing(), false, true},
        {TFrameBeregninger::pgLaan, page->grLaan(), true, false},
        {TFrameBeregninger::pgCompare, page->grCompare(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        page->SetActivePage(c.sub);
        page->FillActiveGrid();
        // The leasing page hides the loan's messages and the loan page those of leasing. The
        // comparison concerns both, so it hides neither.
        EXPECT_EQ(errors.HideLeasing(), c.hideLeasing);
        EXPECT_EQ(errors.HideLaan(), c.hideLaan);
        EXPECT_GT(c.grid->RowCount(), 3);
        EXPECT_TRUE(c.grid->hasFocus());
        // Only the active sub-page's grid is filled.
        for (auto* other : {page->grLeasing(), page->grLaan(), page->grCompare()})
            if (other != c.grid) {
                // An empty grid keeps one blank row under its header. In the second round
                // grLeasing, filled in the first, must be back to that, so moving to another
                // sub-page has to clear what the last one left.
                EXPECT_EQ(other->RowCount(), other->FixedRows() + 1);
            }
    }
    // The expected rows come from the same fill function, so this part checks that they reach the
    // grid in the right cells and columns, not that the figures are right.
    const TGridFill leasing = FillLeasingCourse(model.Manager().Leasing);
    // FillActiveGrid is not called here. The last round left this grid with its single blank row,
    // so the rows read next must come from SetActivePage itself.
    page->SetActivePage(TFrameBeregninger::pgLeasing);
    const auto cells = Cells(*page->grLeasing());
    ASSERT_EQ(cells.size(), leasing.Rows.size());
    EXPECT_EQ(cells.front()[0], "Forskudd");
    EXPECT_EQ(cells.front()[2], Qt(leasing.Rows.front()[2]));
    EXPECT_EQ(Shown(*page->grLeasing()), leasing.Visible);
    EXPECT_FALSE(page->grLeasing()->Columns()[6].Visible());  // no purchase after the agreement
}

TEST_F(FrameBeregninger, AChangedInputIsShownWhenTheSubPageIsFilledAgain) {
    Open("varebil.ls");
    page->SetActivePage(TFrameBeregninger::pgLeasing);
    page->FillActiveGrid();
    ASSERT_TRUE(page->grLeasing()->Columns()[5].Visible());
    // ShownText takes the column first and then the row: this is column 2 of the first row below
    // the header.
    const QString before = page->grLeasing()->Model().ShownText(2, 1);
    // The change goes straight to the calculation, past the page. Only a new fill can bring it
    // into the grid, and column 5, which was visible with an advance, must then be hidden.
    model.Manager().Leasing.SetForskudd(0);
    page->ClearGrids();  // the main window clears at every page change
    page->FillActiveGrid();
    EXPECT_FALSE(page->grLeasing()->Columns()[5].Visible());
    EXPECT_NE(page->grLeasing()->Model().ShownText(2, 1), before);
}

TEST_F(FrameBeregninger, PremisesThatDifferLeaveTheComparisonAndTheChartEmpty) {
    Open("ulike.ls");
    // The chart is drawn from the comparison, so a refused comparison must leave both sub-pages
    // empty with the same message in the status line.
    for (auto sub : {TFrameBeregninger::pgCompare, TFrameBeregninger::pgDiagram}) {
        page->SetActivePage(sub);
        page->FillActiveGrid();
        EXPECT_EQ(page->grCompare()->RowCount(), page->grCompare()->FixedRows() + 1);
        EXPECT_EQ(page->grCompare()->Model().ShownText(0, 1), QString());
        EXPECT_TRUE(page->chCompare()->Data().Empty());
        EXPECT_EQ(status->memoError->toPlainText(),
                  QString::fromUtf8("Sammenligning kan ikke utføres.\nForutsetningene er for "
                                    "ulike.\nTrykk på F5 for å utligne forskjellene"));
    }
}

TEST_F(FrameBeregninger, TheChartHoldsTheComparisonsYearlyValues) {
    Open("varebil.ls");
    page->SetActivePage(TFrameBeregninger::pgDiagram);
    page->FillActiveGrid();
    const auto rows = korvant::calc::SplitCourseRows(model.Manager().CompareText());
    // The expected bars are read from the comparison's text: the rows marked "A" give one value
    // each, column 10 for leasing and column 11 for the loan. An empty cell counts as 0 and is
    // tested for first, since std::stod throws on an empty string.
    std::vector<double> leasingNet, laanNet;
    for (const auto& row : rows)
        if (row[0] == "A") {
            leasingNet.push_back(row[10].empty() ? 0 : std::stod(row[10]));
            laanNet.push_back(row[11].empty() ? 0 : std::stod(row[11]));
        }
    // Guards against a pass without content: with no "A" rows the loops below would compare
    // nothing.
    ASSERT_FALSE(leasingNet.empty());
    QChart* chart = page->chCompare()->chart();
    // The order of the series is fixed: the bars first, then the line read further down. Within
    // the bars, set 0 is leasing and set 1 the loan. qobject_cast gives null if another kind of
    // series stands there.
    auto* bars = qobject_cast<QBarSeries*>(chart->series().at(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    for (int set = 0; set < 2; ++set) {
        const auto& expected = set == 0 ? leasingNet : laanNet;
        ASSERT_EQ(bars->barSets()[set]->count(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(bars->barSets()[set]->at(static_cast<int>(i)), expected[i]);
    }
    auto* lastNpv = qobject_cast<QLineSeries*>(chart->series().at(1));
    ASSERT_NE(lastNpv, nullptr);
    // The line's last point must be the running sum of column 12 over the "A" rows. The comparison
    // is exact, which holds only when both sides add the same values in the same order, since
    // floating-point sums depend on it.
    double sum = 0;
    for (const auto& row : rows)
        if (row[0] == "A") sum += row[12].empty() ? 0 : std::stod(row[12]);
    EXPECT_EQ(lastNpv->points().back().y(), sum);

    // Drawn offscreen into PNG and SVG files.
    QTemporaryDir dir;
    const QString png = dir.filePath("diagram.png");
    const QString svg = dir.filePath("diagram.svg");
    // The same call writes both files, and the ending of the name picks the format; the content is
    // checked below, not just the return value.
    ASSERT_TRUE(page->chCompare()->SaveTo(png));
    ASSERT_TRUE(page->chCompare()->SaveTo(svg));
    QImage image(png);
    EXPECT_FALSE(image.isNull());
    // Both bar colours are drawn.
    bool leasingColour = false, laanColour = false;
    // Every second pixel in each direction is enough, because any solid patch of two by two pixels
    // contains one that is looked at.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            leasingColour = leasingColour || c == QColor(31, 90, 160);
            laanColour = laanColour || c == QColor(200, 110, 30);
        }
    EXPECT_TRUE(leasingColour);
    EXPECT_TRUE(laanColour);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));
    // The folder does not exist, and SaveTo must report that by returning false.
    EXPECT_FALSE(page->chCompare()->SaveTo(dir.filePath("missing/diagram.png")));
}

// Without figures the chart's axes stay legible: no year axis title alone in a corner and no
// kroner axis that labels its ticks "0" and "1" over and over.
TEST(CompareChart, AnEmptyChartHasDistinctKronerLabelsAndNoYearTitle) {
    // The value only selects the case: -1 leaves the data without any years, 0 gives one year of
    // zeros. In both the figures span no range from which an axis could be scaled.
    for (double value : {-1.0, 0.0}) {
        TCompareChartData data;
        if (value == 0.0) {  // a year whose figures are all zero
            data.Years = {"2025"};
            data.LeasingNet = data.LaanNet = data.LeasingNpvSum = data.LaanNpvSum = {0.0};
        }
        TCompareChart chart;
        chart.SetData(data);
        auto* x = qobject_cast<QCategoryAxis*>(chart.chart()->axes(Qt::Horizontal).at(0));
        auto* y = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).at(0));
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(x->isTitleVisible(), !data.Years.empty());
        QStringList labels;
        // Works out the tick labels as whole kroner from the axis range. An axis from 0 to 1 with
        // five ticks would give 0, 0, 0, 1, 1, which shrinks to two labels when the duplicates are
        // removed and fails the count.
        for (int i = 0; i < y->tickCount(); ++i)
            labels << QString::asprintf(
                "%.0f", y->min() + i * (y->max() - y->min()) / (y->tickCount() - 1));
        labels.removeDuplicates();
        EXPECT_EQ(labels.size(), y->tickCount()) << labels.join(' ').toStdString();
    }
}

TEST(CompareChart, ACourseOf99YearsLabelsAtMostTwelveYears) {
    TCompareChartData data;
    for (int y = 0; y < 99; ++y) {
        data.Years.push_back(std::to_string(2024 + y));
        data.LeasingNet.push_back(1000);
        data.LaanNet.push_back(1200);
        data.LeasingNpvSum.push_back(1000.0 * (y + 1));
        data.LaanNpvSum.push_back(1200.0 * (y + 1));
    }
    TCompareChart chart;
    chart.SetData(data);
    auto* axis = qobject_cast<QCategoryAxis*>(chart.chart()->axes(Qt::Horizontal).at(0));
    ASSERT_NE(axis, nullptr);
    // With 99 years a step of 8 would still give 13 labels, so the step must be at least 9, which
    // gives 11.
    EXPECT_LE(axis->count(), 12);
    EXPECT_EQ(axis->categoriesLabels().front(), "2024");
    EXPECT_EQ(YearLabelStep(12), 1);
    // The step changes just past the limit: 12 years can all be labelled, while 13 with a step of
    // 2 come down to 7 labels.
    EXPECT_EQ(YearLabelStep(13), 2);
}

}  // namespace
