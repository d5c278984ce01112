// Korvant's page layout against LibreOffice's: the documents of tests/data/layout (written by
// LibreOffice from documents made by make-corpus) and the seven default templates merged with
// sample data and the engine's course and comparison tables. Both render each document to PDF
// (LibreOffice in one run for all); the page counts and the words of every page must agree in
// at least nine documents of ten.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../common/libreoffice.h"
#include "app/calc/calc_manager.h"
#include "controls/dates.h"
#include "report/field_computer.h"
#include "report/layout/document_parser.h"
#include "report/merge_engine.h"
#include "report/qt/pdf_writer.h"
#include "report/rtf_readers.h"

namespace fs = std::filesystem;
using namespace korvant;

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "layout_interop";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance()
                                      ? nullptr
                                      : new QGuiApplication(argc, argv);  // lives to the end
    (void)app;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A picture as the box it takes, so the page layout sees the logos and signatures the
// templates carry (the picture kinds themselves draw elsewhere).
class TPictureBox : public layout::TGraphic {
public:
    TPictureBox(int w, int h) {
        width_ = w;
        height_ = h;
    }
};

std::unique_ptr<layout::TGraphic> BoxOf(const report::TRtfPictReader& r) {
    const int w = (r.PicWGoal > 0 ? r.PicWGoal : r.PicW) * r.ScaleX / 100;
    const int h = (r.PicHGoal > 0 ? r.PicHGoal : r.PicH) * r.ScaleY / 100;
    if (w <= 0 || h <= 0) return nullptr;
    return std::make_unique<TPictureBox>(w, h);
}

void Premises(calc::TCalc& c, int years) {
    c.SetStartAvtale(controls::MakePackedDate(1, 3, 2025));
    c.SetPrisInklMva(1562500);
    c.SetPrisExMva(1250000);
    c.SetMvaBelagt(true);
    c.SetMvaPliktig(true);
    c.SetRente(6.45);
    c.SetVarighetY(years);
    c.SetTermin(1);
    c.SetInflasjon(2.5);
}

// The seven templates merged as the printouts merge them: values from the data file, the
// course tables of a five-year lease and a thirty-year loan, the comparison of both over five.
std::vector<fs::path> MergeTemplates(const fs::path& out) {
    calc::TCalcManager manager;
    Premises(manager.Leasing, 5);
    Premises(manager.Laan, 30);
    manager.Laan.SetBelop(1000000);
    manager.Laan.SetLaaneType("Annuitet");
    calc::TCalcManager compared;
    Premises(compared.Leasing, 5);
    Premises(compared.Laan, 5);
    compared.Laan.SetBelop(1250000);
    compared.Laan.SetLaaneType("Annuitet");

    std::vector<fs::path> merged;
    for (const auto& e : fs::directory_iterator(fs::path(KORVANT_SOURCE_DIR) / "templates")) {
        if (e.path().extension() != ".rtf") continue;
        report::TRtfExtended engine;
        engine.MergeIniFile = fs::path(KORVANT_TEST_DATA) / "layout" / "flettedata.ini";
        engine.TemplateDir = e.path().parent_path();
        engine.OnMergeRtfStream = [&](std::string_view name, report::TStream& s) {
            std::string rtf;
            if (name == "LeasingRapport") manager.Leasing.WriteCourseReport(rtf);
            if (name == "LaanRapport") manager.Laan.WriteCourseReport(rtf);
            if (name == "vsRapport") compared.WriteCompareReport(rtf);
            s.WriteText(rtf);
        };
        report::TMemoryStream result;
        auto source = engine.OpenSourcePath(e.path());
        engine.Convert(*source, result);
        // Both readers get the same document, in the forms both know: the page count as a
        // field, and the course tables without their header-row mark, which LibreOffice's RTF
        // import does not repeat (the unit tests check the repetition).
        std::string rtf = result.Bytes();
        for (std::size_t at; (at = rtf.find("\\numpages")) != std::string::npos;)
            rtf.replace(at, 9, "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}");
        for (std::size_t at; (at = rtf.find("\\trhdr")) != std::string::npos;) rtf.erase(at, 6);
        const fs::path target = out / ("flettet-" + e.path().stem().string() + ".rtf");
        std::ofstream(target, std::ios::binary) << rtf;
        merged.push_back(target);
    }
    std::sort(merged.begin(), merged.end());
    return merged;
}

void RenderWithKorvant(const fs::path& rtf, const fs::path& pdf) {
    report::TRtfStringStream source(ReadAll(rtf));
    report::TTvFieldComputer fields;
    layout::TReadOptions options;
    options.FieldComputer = &fields;
    options.PictureFactory = BoxOf;
    auto doc = layout::ReadRtfDocument(source, options);
    const layout::TDocumentLayout laidOut = reportqt::LayoutWithQt(*doc);
    reportqt::WritePdf(*doc, laidOut, pdf);
}

std::map<std::string, int> Bag(const std::vector<std::string>& words) {
    std::map<std::string, int> bag;
    for (const auto& w : words) ++bag[w];
    return bag;
}

// The same text on a page: the same words, or, where pdftotext joins the words of neighbouring
// table cells differently (it goes by fractions of a point), the same characters. A line on
// another page changes both.
bool SamePage(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (Bag(a) == Bag(b)) return true;
    std::string ca, cb;
    for (const auto& w : a) ca += w;
    for (const auto& w : b) cb += w;
    std::sort(ca.begin(), ca.end());
    std::sort(cb.begin(), cb.end());
    return ca == cb;
}

TEST(LayoutInterop, PagesAndWordsAgreeWithLibreOffice) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    EnsureApp();
    const fs::path dir = fs::temp_directory_path() / "korvant-layout-interop";
    fs::remove_all(dir);
    fs::create_directories(dir / "lo");
    fs::create_directories(dir / "k");
    std::vector<fs::path> docs;
    for (const auto& e : fs::directory_iterator(fs::path(KORVANT_TEST_DATA) / "layout"))
        if (e.path().extension() == ".rtf") docs.push_back(e.path());
    std::sort(docs.begin(), docs.end());
    ASSERT_GE(docs.size(), 20u);
    for (const auto& m : MergeTemplates(dir)) docs.push_back(m);

    ASSERT_TRUE(korvant::testing::ConvertToPdf(docs, dir / "lo"));
    int samePages = 0, sameWords = 0;
    std::ostringstream report;
    for (const auto& d : docs) {
        const std::string stem = d.stem().string();
        const fs::path mine = dir / "k" / (stem + ".pdf");
        ASSERT_NO_THROW(RenderWithKorvant(d, mine)) << stem;
        const auto lo = korvant::testing::PdfPageWords(dir / "lo" / (stem + ".pdf"));
        const auto k = korvant::testing::PdfPageWords(mine);
        ASSERT_FALSE(lo.empty()) << "LibreOffice did not convert " << stem;
        bool words = lo.size() == k.size();
        int firstDiff = 0;
        for (std::size_t p = 0; words && p < lo.size(); ++p)
            if (!SamePage(lo[p], k[p])) {
                words = false;
                firstDiff = static_cast<int>(p) + 1;
            }
        samePages += lo.size() == k.size();
        sameWords += words;
        report << "  " << stem << ": LibreOffice " << lo.size() << " pages, Korvant " << k.size()
               << (words ? ", words agree" : ", words differ");
        if (firstDiff) report << " from page " << firstDiff;
        report << "\n";
    }
    const int total = static_cast<int>(docs.size());
    std::cout << "Layout against LibreOffice (" << total << " documents):\n"
              << report.str() << "  page counts agree: " << samePages
              << ", pages and words: " << sameWords << "\n";
    EXPECT_GE(samePages * 10, total * 9) << report.str();
    EXPECT_GE(sameWords * 10, total * 9) << report.str();
    // KORVANT_KEEP_INTEROP keeps both renderings for a look.
    if (!std::getenv("KORVANT_KEEP_INTEROP")) fs::remove_all(dir);
}

}  // namespace
