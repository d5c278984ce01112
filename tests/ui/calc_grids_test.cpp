// The calculations page's grids and chart data, read from real calculation files through the
// calculations the program uses, checked against the engine's own course and comparison texts.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/calc/course_rows.h"
#include "app/calc/error_mng.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/calc_grids.h"
#include "controls/filters.h"
#include "page_test_util.h"
#include "platform/cp1252.h"

namespace {

using korvant::calc::SplitCourseRows;
using korvant::calc::TCourseRow;
using korvant::controls::FormatByMask;
using korvant::platform::utf8ToCp1252;
using namespace korvant::ui;

// Expected amounts pass through the same mask as the grid cells, so these tests compare shown text
// with shown text and not numbers.
std::string T0(const std::string& raw) { return FormatByMask(raw, "T0"); }

// Each test opens a calculation file into the model, reads grids through model.Manager() and,
// where a refusal matters, looks at what the status object wrote into memo.
class CalcGrids : public testing::Test {
protected:
    void Open(const char* file) { model.Open(std::string(KORVANT_TEST_DATA "/calc/") + file); }

    // QCoreApplication keeps using argc and argv for as long as it lives, so they are members
    // declared ahead of app and outlive it.
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    TCalcFileModel model;
    test::TMemo memo;
    // Declared last because it is bound to memo and to the model's manager, which must both exist
    // before it and go after it.
    korvant::calc::TErrorMng status{memo, model.Manager()};
};

TEST_F(CalcGrids, TheLeasingCourseShowsEveryCourseRowWithLabelsAndAmounts) {
    Open("varebil.ls");
    auto& leasing = model.Manager().Leasing;
    const auto course = SplitCourseRows(leasing.CourseText(99));
    const TGridFill fill = FillLeasingCourse(leasing);
    // Two empty results would also have equal sizes, and front() and back() below need at least
    // one row.
    ASSERT_FALSE(course.empty());
    ASSERT_EQ(fill.Rows.size(), course.size());
    EXPECT_EQ(fill.Rows.front()[0], "Forskudd");
    EXPECT_EQ(fill.Rows.back()[0], "Totalsum");
    // Column 1 is compared as it stands; from column 2 on the cells are masked amounts. An engine
    // row may have fewer fields than the grid has columns, and a missing field then counts as
    // empty text.
    for (size_t r = 0; r < course.size(); ++r) {
        EXPECT_EQ(fill.Rows[r][1], course[r][1]);
        for (size_t c = 2; c < kLeasingCols; ++c)
            EXPECT_EQ(fill.Rows[r][c], T0(c < course[r].size() ? course[r][c] : ""))
                << r << "," << c;
    }
    // Advance, VAT-registered lessee and a present-value rate; no purchase after the agreement.
    EXPECT_EQ(fill.Visible,
              (std::vector<bool>{true, true, true, true, true, true, false, true, true, true}));
}

TEST_F(CalcGrids, ColumnsFollowThePremises) {
    Open("ulike.ls");
    // No advance, no purchase price, not registered for VAT, no present-value rate: six columns.
    EXPECT_EQ(FillLeasingCourse(model.Manager().Leasing).Visible,
              (std::vector<bool>{true, true, true, true, true, false, false, false, true, false}));
    EXPECT_EQ(FillLaanCourse(model.Manager().Laan).Visible,
              (std::vector<bool>{true, true, true, true, true, true, false, true, false}));
    // Each premise opens its own column: the purchase price leasing column 6, the loan's VAT
    // registration column 6 and its rate column 8. The fills are made again because a TGridFill
    // holds the state of the moment it was made.
    model.Manager().Leasing.SetKjopsPris(100000);
    model.Manager().Laan.SetMvaPliktig(true);
    model.Manager().Laan.SetInflasjon(3);
    EXPECT_TRUE(FillLeasingCourse(model.Manager().Leasing).Visible[6]);
    const TGridFill laan = FillLaanCourse(model.Manager().Laan);
    EXPECT_TRUE(laan.Visible[6]);
    EXPECT_TRUE(laan.Visible[8]);
}

TEST_F(CalcGrids, ACalculationInFaultGivesNoRows) {
    Open("varebil.ls");
    // Both prices are cleared so that neither is left to calculate from.
    model.Manager().Leasing.SetPrisInklMva(0);
    model.Manager().Leasing.SetPrisExMva(0);
    EXPECT_TRUE(FillLeasingCourse(model.Manager().Leasing).Rows.empty());
    EXPECT_TRUE(ComparisonRows(model.Manager()).empty());
    EXPECT_EQ(memo.Text, "");  // a fault is no refusal
}

TEST_F(CalcGrids, TheComparisonShowsLeasingOverLoanAndTheDifferenceUnderTheTotal) {
    Open("varebil.ls");
    const auto rows = ComparisonRows(model.Manager());
    const auto engine = SplitCourseRows(model.Manager().CompareText());
    ASSERT_EQ(rows, engine);
    // With two rows or more, the year line at the front and the total at the back are different
    // rows.
    ASSERT_GE(rows.size(), 2u);
    const TGridFill fill = FillComparison(model.Manager(), rows);
    ASSERT_EQ(fill.Rows.size(), rows.size());
    const auto& year = fill.Rows.front();
    EXPECT_EQ(year[0], rows.front()[1]);
    // A carriage return separates the lines within a cell. The cells hold cp1252 text while this
    // source is UTF-8, hence the conversion of "Lån".
    EXPECT_EQ(year[1], utf8ToCp1252("Leasing\rLån"));
    // Engine fields come in pairs, leasing then loan, and each pair shares a cell: pair 0 puts
    // fields 2 and 3 in cell 2, pair 5 puts fields 12 and 13 in cell 7.
    for (size_t pair = 0; pair < 6; ++pair)
        EXPECT_EQ(year[2 + pair],
                  T0(rows.front()[2 + 2 * pair]) + "\r" + T0(rows.front()[3 + 2 * pair]));
    const auto& total = fill.Rows.back();
    ASSERT_EQ(rows.back()[0], "S");
    EXPECT_EQ(total[0], "Total");
    EXPECT_EQ(total[1], utf8ToCp1252("Leasing\rLån\r\rDifferanse"));
    const auto& s = rows.back();
    // Cell 6 is pair 4, thus fields 10 and 11, and the difference is leasing less loan. An empty
    // field is read as 0 because std::stoll throws on empty text.
    const long long diff =
        std::stoll(s[10].empty() ? "0" : s[10]) - std::stoll(s[11].empty() ? "0" : s[11]);
    EXPECT_EQ(total[6], T0(s[10]) + "\r" + T0(s[11]) + "\r\r" + T0(std::to_string(diff)));
    EXPECT_TRUE(fill.Visible[5]);  // VAT-registered
    EXPECT_TRUE(fill.Visible[6]);  // present-value rate 4
}

TEST_F(CalcGrids, WithoutAPresentValueRateNetIsHiddenAndItsValueIsThePresentValue) {
    Open("varebil.ls");
    // Both rates are cleared together, since premises that differ would be refused and leave no
    // rows to look at.
    model.Manager().Leasing.SetInflasjon(0);
    model.Manager().Laan.SetInflasjon(0);
    const auto rows = ComparisonRows(model.Manager());
    const TGridFill fill = FillComparison(model.Manager(), rows);
    ASSERT_FALSE(fill.Rows.empty());
    EXPECT_FALSE(fill.Visible[6]);
    EXPECT_TRUE(fill.Visible[7]);
    for (const auto& row : fill.Rows) EXPECT_EQ(row[6], row[7]);
}

TEST_F(CalcGrids, PremisesThatDifferAreRefusedWithTheReason) {
    struct Case {
        const char* file;
        void (*change)(korvant::calc::TCalcManager&);
    } cases[] = {
        {"ulike.ls", [](korvant::calc::TCalcManager&) {}},
        {"varebil.ls", [](korvant::calc::TCalcManager& m) { m.Laan.SetInflasjon(4.01); }},
        {"varebil.ls", [](korvant::calc::TCalcManager& m) { m.Laan.SetMvaPliktig(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The cases share one memo; a refusal left from the case before would satisfy the check at
        // the end.
        memo.Text.clear();
        Open(c.file);
        c.change(model.Manager());
        const auto rows = ComparisonRows(model.Manager());
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(CompareChartData(rows).Empty());
        EXPECT_EQ(memo.Text, korvant::calc::TCalcManager::kRefusal);
    }
}

// Net comes from fields 10 and 11 and an empty field counts as 0. Present values from fields 12
// and 13 are running sums: leasing 90, then 90 + 50 = 140; loan 80, then 80 + 0 = 80. The "S" line
// adds no third point.
TEST(CompareChartData, YearLinesGiveNetAndSummedPresentValues) {
    const std::vector<TCourseRow> rows = {
        {"A", "2024", "", "", "", "", "", "", "", "", "100", "-20", "90", "80"},
        {"A", "2025", "", "", "", "", "", "", "", "", "", "300", "50", ""},
        {"S", "", "", "", "", "", "", "", "", "", "100", "280", "140", "80"},
    };
    const TCompareChartData data = CompareChartData(rows);
    EXPECT_EQ(data.Years, (std::vector<std::string>{"2024", "2025"}));
    EXPECT_EQ(data.LeasingNet, (std::vector<double>{100, 0}));
    EXPECT_EQ(data.LaanNet, (std::vector<double>{-20, 300}));
    EXPECT_EQ(data.LeasingNpvSum, (std::vector<double>{90, 140}));
    EXPECT_EQ(data.LaanNpvSum, (std::vector<double>{80, 80}));
}

}  // namespace
