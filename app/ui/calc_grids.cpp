/*
 * Turns the calculations' text tables into grid cells, column visibility and chart series. The
 * course grids share fillCourse and then hide the columns their calculation has no use for. The
 * comparison is split once by ComparisonRows, and its rows feed both FillComparison and
 * CompareChartData. Fields are counted from 1 and grid columns from 0, which matters whenever a
 * column is moved.
 */
#include "app/ui/calc_grids.h"

#include <string_view>

#include "controls/filters.h"
#include "platform/cp1252.h"
#include "text/numbers.h"

namespace korvant::ui {

namespace {

// Field n (counted from 1) of a row; a short row reads as empty.
const std::string& fieldOf(const calc::TCourseRow& row, size_t n) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string empty;
    // The test for n >= 1 keeps n - 1 from wrapping around to a huge index.
    return n >= 1 && n <= row.size() ? row[n - 1] : empty;
}

std::string T0(std::string_view raw) { return controls::FormatByMask(raw, "T0"); }

// The engine writes whole numbers, 0 as an empty field.
double amountOf(const std::string& field) { return text::TryCommaStrToFloat(field).value_or(0); }

TGridFill fillCourse(calc::TCalc& calc, int cols) {
    TGridFill fill;
    // Sized before the early return, since the callers set entries by index even when there are no
    // rows.
    fill.Visible.assign(static_cast<size_t>(cols), true);
    const std::string text = calc.CourseText(99);
    // The error code is read after CourseText has run; on an error the grid is left without rows.
    if (calc.ErrorCode() != 0 || text.empty()) return fill;
    for (const calc::TCourseRow& row : calc::SplitCourseRows(text)) {
        std::vector<std::string> cells;
        cells.reserve(static_cast<size_t>(cols));
        cells.push_back(calc::CourseLabel(fieldOf(row, 1)));
        cells.push_back(fieldOf(row, 2));
        // Grid column c shows field c + 1, so column 5 shows field 6.
        for (int c = 2; c < cols; ++c)
            cells.push_back(T0(fieldOf(row, static_cast<size_t>(c) + 1)));
        fill.Rows.push_back(std::move(cells));
    }
    return fill;
}

}  // namespace

TGridFill FillLeasingCourse(calc::TLeasingCalc& leasing) {
    TGridFill fill = fillCourse(leasing, kLeasingCols);
    fill.Visible[5] = leasing.Forskudd() != 0;
    fill.Visible[6] = leasing.KjopsPris() != 0;
    fill.Visible[7] = leasing.MvaPliktig();
    fill.Visible[9] = leasing.Inflasjon() != 0;
    return fill;
}

TGridFill FillLaanCourse(calc::TLaanCalc& laan) {
    TGridFill fill = fillCourse(laan, kLaanCols);
    // The loan table has its own column order, so these indexes differ from the leasing ones.
    fill.Visible[6] = laan.MvaPliktig();
    fill.Visible[8] = laan.Inflasjon() != 0;
    return fill;
}

std::vector<calc::TCourseRow> ComparisonRows(calc::TCalcManager& manager) {
    // Without a comparison the result is empty, and both the grid and the chart come out without
    // rows.
    if (!manager.CanCompare()) return {};
    return calc::SplitCourseRows(manager.CompareText());
}

TGridFill FillComparison(const calc::TCalcManager& manager,
                         const std::vector<calc::TCourseRow>& rows) {
    TGridFill fill;
    fill.Visible.assign(kCompareCols, true);
    // The carriage return splits a cell into lines, leasing above loan; the amount cells below
    // follow the same order.
    const std::string finansiering = platform::utf8ToCp1252("Leasing\rLån");
    for (const calc::TCourseRow& row : rows) {
        const std::string& code = fieldOf(row, 1);
        std::vector<std::string> cells;
        // Rows with code "A" carry their own label in field 2; others are labelled as totals.
        cells.push_back(code == "A" ? fieldOf(row, 2) : std::string("Total"));
        cells.push_back(code == "S" ? finansiering + "\r\rDifferanse" : finansiering);
        for (size_t pair = 0; pair < 6; ++pair) {
            // Leasing and loan fields alternate from field 3: pair 0 reads fields 3 and 4, pair 5
            // reads 13 and 14. Pair p lands in grid column p + 2.
            const std::string& leasing = fieldOf(row, 3 + 2 * pair);
            const std::string& laan = fieldOf(row, 4 + 2 * pair);
            // The "S" row adds a blank line and leasing minus loan: 120000 against 115000 gives
            // 5000, so a positive figure means leasing is higher. An empty field counts as 0.
            std::string cell = T0(leasing) + "\r" + T0(laan);
            if (code == "S")
                cell += "\r\r" + T0(text::FloatToCommaStr(amountOf(leasing) - amountOf(laan), 0));
            cells.push_back(std::move(cell));
        }
        fill.Rows.push_back(std::move(cells));
    }
    // One calculation with a use for the column is enough to show it, since each cell holds both
    // figures.
    fill.Visible[5] = manager.Leasing.MvaPliktig() || manager.Laan.MvaPliktig();
    fill.Visible[6] = manager.Leasing.Inflasjon() != 0 || manager.Laan.Inflasjon() != 0;
    return fill;
}

TCompareChartData CompareChartData(const std::vector<calc::TCourseRow>& rows) {
    TCompareChartData data;
    double leasingSum = 0, laanSum = 0;
    for (const calc::TCourseRow& row : rows) {
        // Total rows are skipped; adding them would count the years twice in the running sums.
        // Yearly values of 100 and 90 give the points 100 and 190.
        if (fieldOf(row, 1) != "A") continue;
        data.Years.push_back(fieldOf(row, 2));
        data.LeasingNet.push_back(amountOf(fieldOf(row, 11)));
        data.LaanNet.push_back(amountOf(fieldOf(row, 12)));
        leasingSum += amountOf(fieldOf(row, 13));
        laanSum += amountOf(fieldOf(row, 14));
        data.LeasingNpvSum.push_back(leasingSum);
        data.LaanNpvSum.push_back(laanSum);
    }
    return data;
}

std::string CompareChartTable(const TCompareChartData& data) {
    std::string table =
        "År;Netto kostnad leasing;Netto kostnad lån;Nåverdi leasing, akkumulert;"
        "Nåverdi lån, akkumulert\n"_cp1252;
    // Indexes all four series by the number of years, so they must be equally long, as
    // CompareChartData makes them.
    for (size_t i = 0; i < data.Years.size(); ++i) {
        table += data.Years[i];
        for (double v :
             {data.LeasingNet[i], data.LaanNet[i], data.LeasingNpvSum[i], data.LaanNpvSum[i]})
            table += ";" + text::FloatToGeneralStr(v);
        table += "\n";
    }
    return table;
}

}  // namespace korvant::ui
