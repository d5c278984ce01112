// Reading and laying out documents with the Qt font metrics at printer resolution: the offer
// letter merged from its template, the thirty-year loan course report, and documents of
// paragraphs and tables from 50 to 500 pages (the growth must be linear); the preview window
// of a merged printout shown (goal: 0.2 s warm) and the course report written as PDF (0.5 s).
// bench/report_layout/vs_libreoffice.py compares the same work with LibreOffice.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/calc/calc_manager.h"
#include "controls/dates.h"
#include "report/field_computer.h"
#include "report/layout/document_parser.h"
#include "report/merge_engine.h"
#include "report/qt/pdf_writer.h"
#include "report/qt/print/preview.h"

namespace fs = std::filesystem;
using namespace korvant;

namespace {

void EnsureApp() {
    if (QApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "layout_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the program
}

std::string Merge(const std::string& templ, calc::TCalcManager* manager) {
    report::TRtfExtended engine;
    engine.MergeIniFile = fs::path(KORVANT_SOURCE_DIR) / "tests/data/layout/flettedata.ini";
    engine.TemplateDir = fs::path(KORVANT_SOURCE_DIR) / "templates";
    engine.OnMergeRtfStream = [&](std::string_view name, report::TStream& s) {
        std::string rtf;
        if (manager && name == "LaanRapport") manager->Laan.WriteCourseReport(rtf);
        s.WriteText(rtf);
    };
    auto source = engine.OpenSourcePath(engine.TemplateDir / templ);
    report::TMemoryStream out;
    engine.Convert(*source, out);
    return out.Bytes();
}

// With KORVANT_BENCH_RTF_DIR set, the merged documents are written there as well, for the
// comparison with LibreOffice (vs_libreoffice.py).
const std::string& Kept(const std::string& rtf, const char* name) {
    if (const char* dir = std::getenv("KORVANT_BENCH_RTF_DIR")) {
        QFile f(QString::fromUtf8(dir) + "/" + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly)) f.write(rtf.data(), static_cast<qint64>(rtf.size()));
    }
    return rtf;
}

const std::string& Offer() {
    static const std::string rtf = Kept(Merge("tilbud-leasing.rtf", nullptr), "tilbud.rtf");
    return rtf;
}

const std::string& CourseReport() {
    static const std::string rtf = [] {
        calc::TCalcManager m;
        m.Laan.SetStartAvtale(controls::MakePackedDate(1, 3, 2025));
        m.Laan.SetPrisInklMva(1562500);
        m.Laan.SetPrisExMva(1250000);
        m.Laan.SetMvaBelagt(true);
        m.Laan.SetMvaPliktig(true);
        m.Laan.SetRente(6.45);
        m.Laan.SetVarighetY(30);
        m.Laan.SetTermin(1);
        m.Laan.SetBelop(1000000);
        m.Laan.SetLaaneType("Annuitet");
        return Kept(Merge("rapport-Laan.rtf", &m), "forlop-30-aar.rtf");
    }();
    return rtf;
}

// About ten pages per block: paragraphs of running text, a heading kept with them and a table.
std::string LongDocument(int blocks) {
    std::string s =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
        "Roman;}}\\paperw11906\\paperh16838\\margl1418\\margr1418\\margt1134\\margb1134"
        "{\\footer \\pard\\qc\\plain\\f0\\fs16 Side \\chpgn\\par}\n";
    const std::string text =
        "Leasing gir bedriften bruk av objektet uten at kapitalen bindes i eiendelen. Den "
        "m\\'e5nedlige leien avhenger av investeringen, renten, l\\'f8petiden og restverdien. "
        "Ved avtalens slutt kan objektet leveres tilbake, kj\\'f8pes eller leies videre. ";
    for (int b = 0; b < blocks; ++b) {
        s += "\\pard\\keepn\\sb240\\sa120\\plain\\f0\\fs28\\b Del " + std::to_string(b + 1) +
             "\\par\n";
        for (int p = 0; p < 30; ++p)
            s += "\\pard\\widctlpar\\qj\\sa120\\plain\\f1\\fs22 " + text + text + "\\par\n";
        for (int r = 0; r < 60; ++r) {
            s += "\\trowd\\trgaph70\\clbrdrb\\brdrs\\brdrw10\\cellx2000\\cellx5000\\cellx9000"
                 "\\pard\\intbl\\plain\\f0\\fs18 " +
                 std::to_string(r) + "\\cell " + std::to_string(r * 1234) + "\\cell Termin " +
                 std::to_string(r) + "\\cell\\row\n";
        }
    }
    return s + "\\pard\\par}";
}

std::unique_ptr<layout::TBuildDocument> Read(const std::string& rtf) {
    report::TRtfStringStream source(rtf);
    report::TTvFieldComputer fields;
    layout::TReadOptions options;
    options.FieldComputer = &fields;
    return layout::ReadRtfDocument(source, options);
}

// Reading through the field computer and laying out, as a printout does.
void ReadAndLayout(benchmark::State& state, const std::string& rtf) {
    EnsureApp();
    std::size_t pages = 0;
    for (auto _ : state) {
        auto doc = Read(rtf);
        pages = reportqt::LayoutWithQt(*doc).Pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

// The layout alone, on a freshly read document each time.
void LayoutOnly(benchmark::State& state, const std::string& rtf) {
    EnsureApp();
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = Read(rtf);
        state.ResumeTiming();
        pages = reportqt::LayoutWithQt(*doc).Pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_OfferReadAndLayout(benchmark::State& state) { ReadAndLayout(state, Offer()); }
void BM_OfferLayout(benchmark::State& state) { LayoutOnly(state, Offer()); }
void BM_CourseReportReadAndLayout(benchmark::State& state) { ReadAndLayout(state, CourseReport()); }
void BM_CourseReportLayout(benchmark::State& state) { LayoutOnly(state, CourseReport()); }

void BM_LongDocument(benchmark::State& state) {
    const std::string rtf = LongDocument(static_cast<int>(state.range(0)));
    ReadAndLayout(state, rtf);
    state.SetComplexityN(state.range(0));
}

// Writing the PDF of the course report as well: the whole of korvant-cli render.
void BM_CourseReportToPdf(benchmark::State& state) {
    EnsureApp();
    const fs::path pdf = fs::temp_directory_path() / "korvant-layout-bench.pdf";
    for (auto _ : state) {
        auto doc = Read(CourseReport());
        const auto laidOut = reportqt::LayoutWithQt(*doc);
        reportqt::WritePdf(*doc, laidOut, pdf);
    }
    fs::remove(pdf);
}

// The preview as the printouts page shows it: the merged file read and laid out, the window
// shown and its first screen painted.
void PreviewOf(benchmark::State& state, const std::string& rtf) {
    EnsureApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("STMP.rtf"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(rtf.data(), static_cast<qint64>(rtf.size()));
    }
    int pages = 0;
    for (auto _ : state) {
        reportqt::TPreviewWindow window;
        window.Container().UseDocumentMargins = false;
        window.Container().PreviewMargin = 250;
        window.Container().LoadFile(file.toStdString());
        window.resize(900, 1000);
        window.show();
        benchmark::DoNotOptimize(window.grab());
        pages = window.Container().PageCount();
    }
    state.counters["pages"] = pages;
}

void BM_PreviewOffer(benchmark::State& state) { PreviewOf(state, Offer()); }
void BM_PreviewCourseReport(benchmark::State& state) { PreviewOf(state, CourseReport()); }

}  // namespace

BENCHMARK(BM_PreviewOffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCourseReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfferReadAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfferLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseReportReadAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseReportLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseReportToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongDocument)
    ->RangeMultiplier(2)
    ->Range(8, 128)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
