// The calculation objects against the real libleasing.so: the text forms they send are the
// ones the engine reads, and the results and courses come back through them.
#include <gtest/gtest.h>

#include "app/calc/calc_manager.h"
#include "app/calc/course_rows.h"
#include "controls/dates.h"
#include "manual_timer.h"
#include "report/report_table.h"

using namespace korvant::calc;

namespace {

void premises(TCalc& c) {
    c.SetStartAvtale(korvant::controls::MakePackedDate(1, 1, 2025));
    c.SetPrisInklMva(625000);
    c.SetPrisExMva(500000);
    c.SetMvaBelagt(true);
    c.SetMvaPliktig(true);
    c.SetRente(6.5);
    c.SetVarighetY(3);
    c.SetTermin(1);
    c.SetInflasjon(4.0);
}

}  // namespace

TEST(CalcWithEngine, LeasingAndLoanResultsCoursesAndComparison) {
    ManualClock clock;
    TCalcManager manager(clock.factory());
    premises(manager.Leasing);
    premises(manager.Laan);
    manager.Laan.SetBelop(500000);
    manager.Laan.SetLaaneType("Annuitet");

    EXPECT_GT(manager.Leasing.Terminbelop(), 0) << manager.Leasing.ErrorText();
    EXPECT_EQ(manager.Leasing.ErrorCode(), 0);
    EXPECT_GT(manager.Leasing.EffRente(), 6.0);
    EXPECT_GT(manager.Laan.Terminbelop(), 0) << manager.Laan.ErrorText();
    EXPECT_NEAR(manager.Laan.EffRente(), 6.7, 0.3);

    const auto rows = SplitCourseRows(manager.Laan.CourseText(99));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()[0], "S");
    for (const auto& row : rows) EXPECT_EQ(row.size(), 9u);
    for (const auto& row : SplitCourseRows(manager.Leasing.CourseText(0)))
        EXPECT_EQ(row.size(), 10u);

    ASSERT_TRUE(manager.CanCompare());
    const auto compared = SplitCourseRows(manager.CompareText());
    ASSERT_GE(compared.size(), 4u);  // three or four years and the sum line
    for (const auto& row : compared) EXPECT_EQ(row.size(), 14u);
    std::string stream;
    manager.WriteCompareReport(stream);
    EXPECT_NE(stream.find("Differanse"), std::string::npos);

    // A lease without a price is in fault: the engine's text, no results, no report.
    manager.Leasing.SetPrisInklMva(0);
    manager.Leasing.SetPrisExMva(0);
    EXPECT_EQ(manager.Leasing.Terminbelop(), 0);
    EXPECT_NE(manager.Leasing.ErrorCode(), 0);
    EXPECT_FALSE(manager.Leasing.ErrorText().empty());
    std::string untouched = "x";
    manager.Leasing.WriteCourseReport(untouched);
    EXPECT_EQ(untouched, "x");
}
