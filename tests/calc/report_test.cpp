#include <gtest/gtest.h>

#include "app/calc/calc_manager.h"
#include "app/calc/course_rows.h"
#include "fake_engine.h"
#include "manual_timer.h"
#include "platform/cp1252.h"
#include "report/report_table.h"

using namespace korvant::calc;
using korvant::platform::utf8ToCp1252;
using korvant::report::TRowStyle;
using korvant::report::TRtfReport;

namespace {

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    ManualClock clock;
    fake::Engine& engine = fake::state();
    TCalcManager manager{clock.factory(), fake::api(), fake::api()};
};

std::vector<bool> visibility(const korvant::report::TReportRow& row) {
    std::vector<bool> v;
    for (int c = 0; c < row.CellCount(); ++c) v.push_back(row.Cell(c).Visible);
    return v;
}

}  // namespace

TEST(CourseRows, RowsAtCrFieldsAtSemicolonTextEndsAtNul) {
    const std::string text =
        std::string("T;01.01.2024;1;;3\r\n\r\nA;2024;9\rS;;\r") + '\0' + "X;junk";
    const auto rows = SplitCourseRows(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (TCourseRow{"T", "01.01.2024", "1", "", "3"}));
    EXPECT_EQ(rows[1], (TCourseRow{"A", "2024", "9"}));
    EXPECT_EQ(rows[2], (TCourseRow{"S", "", ""}));
    EXPECT_TRUE(SplitCourseRows("").empty());
    EXPECT_TRUE(SplitCourseRows("\r\n\r\n").size() <= 1);
}

TEST(CourseRows, LabelsIgnoreCaseAndUnknownCodesStay) {
    EXPECT_EQ(CourseLabel("t"), "Termin");
    EXPECT_EQ(CourseLabel("A"), utf8ToCp1252("Årssum"));
    EXPECT_EQ(CourseLabel("kj"), utf8ToCp1252("Kjøp"));
    EXPECT_EQ(CourseLabel("U"), utf8ToCp1252("Utbet. lån"));
    EXPECT_EQ(CourseLabel("ZZ"), "ZZ");
    EXPECT_EQ(CourseLabel(""), "");
}

TEST_F(ReportTest, LeasingCourseTableRowsStylesAndHiddenColumns) {
    engine.results["FORLOP"] =
        "F;01.01.2024;12500;10000;;;;;12500;12500\r"
        "T;01.02.2024;1234567;;;;;;-5;\r"
        "ZZ;x;1;2;3;4;5;6;7;8\r"
        "A;2024;1;2;3;4;5;6;7;8\r"
        "S;;1;2;3;4;5;6;7;8\r";
    TRtfReport table;
    manager.Leasing.BuildCourseTable(table);
    ASSERT_EQ(table.RowCount(), 6);
    const auto& header = table.Row(0);
    EXPECT_EQ(header.Style(), TRowStyle::Header);
    EXPECT_EQ(header.CellCount(), 10);
    EXPECT_EQ(header.Cell(4).Text, "Skatteeffekt\rrenter/gebyr");
    EXPECT_EQ(header.Cell(7).Text, utf8ToCp1252("Mva-oppgjør"));
    // No advance, no purchase price, lessee not registered for VAT: 5, 6 and 7 hidden.
    const std::vector<bool> expected{true, true, true, true, true, false, false, false, true, true};
    for (int r = 0; r < table.RowCount(); ++r) EXPECT_EQ(visibility(table.Row(r)), expected) << r;

    const auto& termin = table.Row(2);
    EXPECT_EQ(termin.Style(), TRowStyle::Normal);
    EXPECT_EQ(termin.Cell(0).Text, "Termin");
    EXPECT_EQ(termin.Cell(1).Text, "01.02.2024");
    EXPECT_EQ(termin.Cell(2).Text, "1.234.567");
    EXPECT_EQ(termin.Cell(3).Text, "--");
    EXPECT_EQ(termin.Cell(8).Text, "-5");
    EXPECT_EQ(termin.Cell(9).Text, "--");
    EXPECT_EQ(table.Row(3).Cell(0).Text, "ZZ");
    EXPECT_EQ(table.Row(3).Style(), TRowStyle::Normal);
    EXPECT_EQ(table.Row(4).Style(), TRowStyle::Sum);
    EXPECT_EQ(table.Row(5).Style(), TRowStyle::Sum);
    EXPECT_EQ(table.PageWidth, TRtfReport().PageWidth);  // the model's portrait default
    EXPECT_LT(table.PageWidth, table.PageHeight);
}

TEST_F(ReportTest, OptionsShowTheirColumnsAndTheLoanTableIsLandscape) {
    engine.results["FORLOP"] = "T;01.02.2024;1;2;3;4;5;6;7\r";
    manager.Leasing.SetForskudd(1);
    manager.Leasing.SetKjopsPris(1);
    manager.Leasing.SetMvaPliktig(true);
    TRtfReport leasing;
    manager.Leasing.BuildCourseTable(leasing);
    EXPECT_EQ(visibility(leasing.Row(1)), std::vector<bool>(10, true));

    TRtfReport laan;
    manager.Laan.BuildCourseTable(laan);
    EXPECT_EQ(laan.Row(0).CellCount(), 9);
    EXPECT_FALSE(laan.Row(0).Cell(6).Visible);
    EXPECT_FALSE(laan.Row(1).Cell(6).Visible);
    EXPECT_EQ(laan.PageWidth, 29.7);
    EXPECT_EQ(laan.PageHeight, 21.0);
}

TEST_F(ReportTest, CourseReportStreamUntouchedInFaultAndWrittenOtherwise) {
    engine.results["FORLOP"] = "T;01.02.2024;1;2;3;4;5;6;7;8\r";
    std::string stream = "old";
    manager.Leasing.WriteCourseReport(stream);
    EXPECT_EQ(stream.rfind("{\\rtf", 0), 0u);
    EXPECT_NE(stream.find("Termin"), std::string::npos);

    engine.resultCodes["FORLOP"] = 4;
    manager.Laan.CourseText(99);  // puts the loan in fault
    stream = "old";
    manager.Laan.WriteCourseReport(stream);
    EXPECT_EQ(stream, "old");
}

TEST_F(ReportTest, ComparisonTableWithTheThreeLineSumRow) {
    engine.compareText =
        "A;2024;100;200;80;160;-10;-20;0;0;90;180;85;170\r"
        "T;;100;200;80;160;-10;-20;0;0;90;180;85;170\r"
        "S;;1000;;80;160;-10;-20;0;0;90;180;85;170\r";
    TRtfReport table;
    ASSERT_TRUE(manager.BuildCompareTable(table));
    ASSERT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.Row(0).Cell(0).Text, utf8ToCp1252("År"));
    EXPECT_EQ(table.Row(1).Style(), TRowStyle::Normal);
    EXPECT_EQ(table.Row(1).Cell(0).Text, "2024");
    EXPECT_EQ(table.Row(1).Cell(1).Text, utf8ToCp1252("Leasing\rLån"));
    EXPECT_EQ(table.Row(1).Cell(2).Text, "100\r200");
    EXPECT_EQ(table.Row(2).Cell(0).Text, "Total");
    EXPECT_EQ(table.Row(2).Style(), TRowStyle::Sum);
    const auto& sum = table.Row(3);
    EXPECT_EQ(sum.Cell(1).Text, utf8ToCp1252("Leasing\rLån\r\rDifferanse"));
    EXPECT_EQ(sum.Cell(2).Text, "1.000\r--\r\r1.000");
    EXPECT_EQ(sum.Cell(4).Text, "-10\r-20\r\r10");
}

TEST_F(ReportTest, ComparisonReportLeftUntouchedWhenRefusedOrEmpty) {
    std::string stream = "old";
    manager.Laan.SetInflasjon(4.01);
    manager.WriteCompareReport(stream);
    EXPECT_EQ(stream, "old");
    EXPECT_TRUE(engine.compares.empty());

    manager.Laan.SetInflasjon(0);
    engine.compareText.clear();
    manager.WriteCompareReport(stream);
    EXPECT_EQ(stream, "old");
    EXPECT_EQ(engine.compares.size(), 1u);
}
