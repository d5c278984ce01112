// What the calculations page shows, without a window: the rows and the shown columns of the
// leasing course, the loan course and the year-by-year comparison, and the comparison's yearly
// figures for the chart, all read from the calculations' own course and comparison texts.
// Texts are Windows-1252, as the engine writes them.
#pragma once

#include <string>
#include <vector>

#include "app/calc/calc_manager.h"
#include "app/calc/course_rows.h"

namespace korvant::ui {

// One grid's contents: the rows' cell texts (already formatted) and which columns are shown.
struct TGridFill {
    std::vector<std::vector<std::string>> Rows;
    std::vector<bool> Visible;
};

// Column counts and the columns whose visibility depends on the premises.
inline constexpr int kLeasingCols = 10;
inline constexpr int kLaanCols = 9;
inline constexpr int kCompareCols = 8;

// The full leasing course (count 99); no rows while the calculation is in fault. "Skatteeffekt
// forskudd", "Skatteeffekt avskr/salg", "Mva-oppgjør" and "Netto nåverdi" are shown only with an
// advance, a purchase price after the agreement, a lessee registered for VAT and a
// present-value rate.
TGridFill FillLeasingCourse(calc::TLeasingCalc& leasing);
// The full loan course; "Mva-oppgjør" only for a borrower registered for VAT, "Netto nåverdi"
// only with a present-value rate.
TGridFill FillLaanCourse(calc::TLaanCalc& laan);

// The comparison rows as the engine gave them (empty when the two cannot be compared; the
// manager then posts the reason on the status line).
std::vector<calc::TCourseRow> ComparisonRows(calc::TCalcManager& manager);
// The comparison grid from those rows: "År", "Finansiering" and six columns of leasing over
// loan, with the difference under the grand total. "Mva-oppgjør" is shown when either
// alternative is registered for VAT, "Netto" when either has a present-value rate.
TGridFill FillComparison(const calc::TCalcManager& manager,
                         const std::vector<calc::TCourseRow>& rows);

// The chart's series: one point per year line of the comparison.
struct TCompareChartData {
    std::vector<std::string> Years;
    std::vector<double> LeasingNet;     // fields 11 (net cost of the year)
    std::vector<double> LaanNet;        // field 12
    std::vector<double> LeasingNpvSum;  // fields 13, summed up to the year
    std::vector<double> LaanNpvSum;     // field 14, summed up to the year
    bool Empty() const { return Years.empty(); }
};
TCompareChartData CompareChartData(const std::vector<calc::TCourseRow>& rows);
// The chart's figures as text, stored with a saved chart so that its values can be read
// without the picture: a title line, then one line per year, fields separated by ";"
// (year; net leasing; net loan; present value of leasing and of the loan, summed up).
std::string CompareChartTable(const TCompareChartData& data);

}  // namespace korvant::ui
