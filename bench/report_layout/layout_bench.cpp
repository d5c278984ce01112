// Reading and laying out documents with the Qt font metrics at printer resolution: the offer
// letter merged from its template, the thirty-year loan course report, and documents of
// paragraphs and tables from 50 to 500 pages (the growth must be linear); the preview window
// of a merged printout shown (goal: 0.2 s warm), a page of a large metafile painted again, and
// the course report written as PDF (0.5 s).
// bench/report_layout/vs_libreoffice.py compares the same work with LibreOffice.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A page holding one large Windows metafile: 4000 filled polygons of eight corners each.
std::string LargeMetafileDocument() {
    std::string wmf;
    const auto word = [&](unsigned v) {
        wmf.push_back(static_cast<char>(v & 0xFF));
        wmf.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto record = [&](unsigned function, std::initializer_list<unsigned> params) {
        const unsigned words = 3 + static_cast<unsigned>(params.size());
        word(words & 0xFFFF);
        word(words >> 16);
        word(function);
        for (const unsigned p : params) word(p);
    };
    record(0x0103, {8});              // anisotropic mapping
    record(0x020B, {0, 0});           // window origin
    record(0x020C, {7200, 9600});     // window extent (height, width)
    record(0x02FA, {5, 0, 0, 0, 0});  // a null pen, selected
    record(0x012D, {0});
    constexpr int kPolygons = 4000;
    unsigned largest = 8;
    for (int i = 0; i < kPolygons; ++i) {
        const unsigned c = static_cast<unsigned>(i) * 2654435761u;
        record(0x02FC, {0, c & 0xFFFF, (c >> 16) & 0xFF, 0});  // a solid brush of its colour
        record(0x012D, {1});
        const unsigned x = static_cast<unsigned>(i * 37 % 9000),
                       y = static_cast<unsigned>(i * 53 % 7000);
        std::vector<unsigned> corners{8};
        for (int k = 0; k < 8; ++k) {
            corners.push_back(x + static_cast<unsigned>((k * 97) % 400));
            corners.push_back(y + static_cast<unsigned>((k * 61 + 150) % 300));
        }
        const unsigned words = 3 + static_cast<unsigned>(corners.size());
        largest = std::max(largest, words);
        word(words);
        word(0);
        word(0x0324);  // polygon
        for (const unsigned v : corners) word(v);
        record(0x01F0, {1});  // the brush deleted
    }
    record(0x0000, {});
    std::string header(18, '\0');
    header[0] = 1;
    header[2] = 9;
    header[5] = 3;
    const auto put32 = [&](std::size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(6, static_cast<unsigned>(9 + wmf.size() / 2));
    header[10] = 2;
    put32(12, largest);
    const std::string bytes = header + wmf;
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (const unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard{\\pict\\wmetafile8\\picw16933"
           "\\pich12700\\picwgoal9600\\pichgoal7200 " +
           hex + "}\\par}";
}

// The preview of that page painted again (the document read and laid out once).
void BM_PreviewRepaintLargeMetafile(benchmark::State& state) {
    EnsureApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("STMP.rtf"));
    {
        const std::string rtf = LargeMetafileDocument();
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(rtf.data(), static_cast<qint64>(rtf.size()));
    }
    reportqt::TPreviewWindow window;
    window.Container().LoadFile(file.toStdString());
    window.resize(900, 1000);
    window.show();
    for (auto _ : state) benchmark::DoNotOptimize(window.grab());
    state.counters["pages"] = window.Container().PageCount();
}

void BM_PreviewOffer(benchmark::State& state) { PreviewOf(state, Offer()); }
void BM_PreviewCourseReport(benchmark::State& state) { PreviewOf(state, CourseReport()); }

}  // namespace

BENCHMARK(BM_PreviewOffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewRepaintLargeMetafile)->Unit(benchmark::kMillisecond);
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
