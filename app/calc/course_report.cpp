// The course and comparison report tables of the printouts.
#include <charconv>
#include <stdexcept>

#include "app/calc/calc.h"
#include "app/calc/calc_manager.h"
#include "app/calc/course_rows.h"
#include "controls/filters.h"
#include "platform/cp1252.h"
#include "report/report_table.h"

namespace korvant::calc {
namespace {

using report::THorzAlign;
using report::TRowStyle;

constexpr unsigned kHeaderBorders =
    report::bdTop | report::bdLeft | report::bdBottom | report::bdRight;
constexpr unsigned kRowBorders = report::bdLeft | report::bdBottom | report::bdRight;

std::string T0(int64_t amount) { return controls::FormatByMask(std::to_string(amount), "T0"); }

// An amount field: empty reads as 0, otherwise "-" and digits only. Anything else means the
// text is not a course, and printing a guessed figure would be worse than printing nothing.
int64_t wholeNumber(const std::string& field) {
    if (field.empty()) return 0;
    const char* first = field.data();
    const char* last = first + field.size();
    if (*first == '-') ++first;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || *first < '0' || *first > '9' || ec != std::errc() || end != last)
        throw std::runtime_error("Ugyldig beløp i forløpet: "_cp1252 + field);
    return field[0] == '-' ? -value : value;
}

// Amount fields may be empty ("--"); others are whole kroner.
std::string amountCell(const std::string& field) {
    if (field.empty()) return "--";
    return T0(wholeNumber(field));
}

const std::string& fieldOf(const TCourseRow& row, size_t number) {
    static const std::string empty;
    return number >= 1 && number <= row.size() ? row[number - 1] : empty;
}

void addHeader(report::TRtfReport& table, const std::vector<std::string>& titles, size_t centred) {
    report::TReportRow& header = table.AddRow(TRowStyle::Header);
    for (size_t i = 0; i < titles.size(); ++i)
        header.AddCell(platform::utf8ToCp1252(titles[i]),
                       i < centred ? THorzAlign::Center : THorzAlign::Right);
    header.SetBorders(kHeaderBorders);
}

// The course of `calc` under the given titles; `hidden(i)` tells the invisible columns.
template <typename Hidden>
void buildCourse(TCalc& calc, report::TRtfReport& table, const std::vector<std::string>& titles,
                 Hidden hidden) {
    addHeader(table, titles, 2);
    for (const TCourseRow& row : SplitCourseRows(calc.CourseText(99))) {
        const std::string& code = fieldOf(row, 1);
        report::TReportRow& line =
            table.AddRow(code == "A" || code == "S" ? TRowStyle::Sum : TRowStyle::Normal);
        line.AddCell(CourseLabel(code));
        line.AddCell(fieldOf(row, 2));
        for (size_t i = 2; i < titles.size(); ++i)
            line.AddCell(amountCell(fieldOf(row, i + 1)), THorzAlign::Right);
        line.SetBorders(kRowBorders);
    }
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.Row(r).CellCount(); ++c)
            table.Row(r).Cell(c).Visible = !hidden(c);
    table.FitColumns();
}

}  // namespace

void TCalc::WriteCourseReport(std::string& stream) {
    if (ErrorCode() != 0) return;
    try {
        report::TRtfReport table;
        BuildCourseTable(table);
        // Reading the course may itself put the calculation in fault: then there is no course.
        if (ErrorCode() != 0) return;
        table.WriteTo(stream);
    } catch (...) {
        stream.clear();
    }
}

void TLeasingCalc::BuildCourseTable(report::TRtfReport& table) {
    buildCourse(*this, table,
                {"Beskrivelse", "Dato", "Betalt inkl.mva", "Betalt eks.mva",
                 "Skatteeffekt\rrenter/gebyr", "Skatteeffekt\rforskudd", "Skatteeffekt\ravskr/salg",
                 "Mva-oppgjør", "Netto", "Netto nåverdi"},
                [this](int c) {
                    return (c == 5 && forskudd_ == 0) || (c == 6 && kjopsPris_ == 0) ||
                           (c == 7 && !MvaPliktig());
                });
}

void TLaanCalc::BuildCourseTable(report::TRtfReport& table) {
    table.PageWidth = 29.7;  // A4 landscape
    table.PageHeight = 21.0;
    buildCourse(
        *this, table,
        {"Beskrivelse", "Dato", "Betalt inkl.mva", "Renter/gebyr", "Skatteeffekt\rrenter/gebyr",
         "Skatteeffekt\ravskr/salg", "Mva-oppgjør", "Netto", "Netto nåverdi"},
        [this](int c) { return c == 6 && !MvaPliktig(); });
}

bool TCalcManager::BuildCompareTable(report::TRtfReport& table) {
    if (!CanCompare()) return false;
    addHeader(table,
              {"År", "Finansiering", "Betalt inkl.mva", "Betalt eks.mva", "Skatteeffekt",
               "Mva-oppgjør", "Netto", "Nåverdi av netto"},
              2);
    const std::string text = CompareText();
    if (text.empty()) return false;
    for (const TCourseRow& row : SplitCourseRows(text)) {
        const std::string& code = fieldOf(row, 1);
        const bool year = code == "A";
        report::TReportRow& line = table.AddRow(year ? TRowStyle::Normal : TRowStyle::Sum);
        line.AddCell(year ? fieldOf(row, 2) : std::string("Total"));
        std::string finansiering = platform::utf8ToCp1252("Leasing\rLån");
        if (code == "S") finansiering += "\r\rDifferanse";
        line.AddCell(finansiering);
        for (size_t pair = 0; pair < 6; ++pair) {
            const std::string& leasing = fieldOf(row, 3 + 2 * pair);
            const std::string& laan = fieldOf(row, 4 + 2 * pair);
            std::string cell = amountCell(leasing) + "\r" + amountCell(laan);
            if (code == "S") cell += "\r\r" + T0(wholeNumber(leasing) - wholeNumber(laan));
            line.AddCell(cell, THorzAlign::Right);
        }
        line.SetBorders(kRowBorders);
    }
    table.FitColumns();
    return true;
}

void TCalcManager::WriteCompareReport(std::string& stream) {
    try {
        report::TRtfReport table;
        if (BuildCompareTable(table)) table.WriteTo(stream);
    } catch (...) {
        stream.clear();
    }
}

}  // namespace korvant::calc
