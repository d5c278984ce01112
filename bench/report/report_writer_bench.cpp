// Goal: writing a 2 000-row, 10-column report table in at most 20 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "report/report_table.h"

namespace {

using namespace korvant::report;

// Times the writing of a large report table, first alone and then together with building the table
// and fitting its columns. CourseTable supplies the same table to both benchmarks: BM_WriteTo
// calls it once before the loop, so only WriteTo is timed, while BM_BuildFitAndWrite calls it in
// each round.
TRtfReport CourseTable() {
    TRtfReport report;
    TReportRow& header = report.AddRow(TRowStyle::Header);
    for (int c = 0; c < 10; ++c) header.AddCell("Skatteeffekt\rrenter/gebyr", THorzAlign::Center);
    header.SetBorders(bdAll);
    // The header is row 0, so counting from 1 adds 1999 rows and gives 2000 in all; rows 12, 24
    // and so on up to 1992 are sum rows.
    for (int r = 1; r < 2000; ++r) {
        TReportRow& row = report.AddRow(r % 12 == 0 ? TRowStyle::Sum : TRowStyle::Normal);
        row.AddCell("Termin");
        row.AddCell("01.03.2024");
        for (int c = 2; c < 10; ++c)
            row.AddCell(std::to_string(1234567 + r * c), THorzAlign::Right);
        row.SetBorders(bdLeft | bdBottom | bdRight);
    }
    report.FitColumns();
    return report;
}

void BM_WriteTo(benchmark::State& state) {
    TRtfReport report = CourseTable();
    std::string rtf;
    for (auto _ : state) {
        report.WriteTo(rtf);
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_WriteTo)->Unit(benchmark::kMillisecond);

void BM_BuildFitAndWrite(benchmark::State& state) {
    for (auto _ : state) {
        TRtfReport report = CourseTable();
        std::string rtf;
        report.WriteTo(rtf);
        benchmark::DoNotOptimize(rtf.data());
    }
}
BENCHMARK(BM_BuildFitAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
