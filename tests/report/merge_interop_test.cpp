// Templates merged and opened by LibreOffice: one written for the tests (fields, IF, a FOR over a
// linked row file, an inserted report table, a page break with FIRSTPAGE), and documents as word
// processors write them, which must come out with the same words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../common/libreoffice.h"
#include "merge_test_util.h"
#include "platform/cp1252.h"
#include "report/merge_engine.h"
#include "report/report_table.h"

using namespace korvant::report;

TEST(MergeInterop, MergedTemplateOpensInLibreOffice) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("korvant-merge-interop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto cp = [](std::string_view s) { return korvant::platform::utf8ToCp1252(s); };
    std::ofstream(dir / "rad.rtf", std::ios::binary)
        << mergetest::Template("\\pard Linje \\{i\\}: \\{vare\\{i\\}\\}\\par ");
    std::ofstream(dir / "tilbud.rtf", std::ios::binary) << mergetest::Template(
        "\\pard\\margl1134\\margr1134\\f0\\fs24 Tilbud til \\{kunde[Aa]\\}\\par "
        "Pris: \\{pris[T0]\\} kr\\par "
        "@IF(\\{mva\\}=Ja)@BEGIN Prisen er inkl. mva.\\par @END"
        "@FOR(i = 1 TO 3)@LINK(rad.rtf)"
        "@INSERT(tabell)"
        "\\page @FIRSTPAGE Side to for \\{kunde[AA]\\}\\par ");

    TRtfExtended engine;
    engine.OnGetField = [&](std::string_view name) -> std::optional<TMergeValue> {
        if (name == "kunde") return cp("OLSEN OG SØNN AS");
        if (name == "pris") return std::int64_t{1234567};
        if (name == "mva") return std::string("Ja");
        if (name == "vare1") return std::string("Hjullaster");
        if (name == "vare2") return std::string("Skuffe");
        if (name == "vare3") return std::string("Gafler");
        return std::nullopt;
    };
    engine.OnMergeRtfStream = [](std::string_view name, TStream& s) {
        if (name != "tabell") return;
        TRtfReport report;
        TReportRow& head = report.AddRow(TRowStyle::Header);
        head.AddCell("Termin");
        head.AddCell("Belop", THorzAlign::Right);
        TReportRow& row = report.AddRow(TRowStyle::Normal);
        row.AddCell("Januar");
        row.AddCell("9.876", THorzAlign::Right);
        report.FitColumns();
        std::string rtf;
        report.WriteTo(rtf);
        s.WriteText(rtf);
    };
    engine.MergeToFile(dir / "tilbud.rtf", dir / "resultat.rtf");

    const auto text = korvant::testing::RenderedText(dir / "resultat.rtf");
    ASSERT_TRUE(text.has_value());
    size_t pos = 0;
    for (const char* needle : {"Tilbud til Olsen og Sønn AS", "1.234.567", "inkl. mva",
                               "Linje 1: Hjullaster", "Linje 2: Skuffe", "Linje 3: Gafler",
                               "Termin", "9.876", "Side to for OLSEN OG SØNN AS"}) {
        const size_t at = text->find(needle, pos);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << needle << "\n" << *text;
        pos = at + 1;
    }
    // FIRSTPAGE made the second page a new section: LibreOffice shows two pages.
    EXPECT_NE(text->find('\f'), std::string::npos);
    fs::remove_all(dir);
}

TEST(MergeInterop, DocumentsOfWordProcessorsKeepTheirWordsAndListNumbers) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("korvant-merge-realworld-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each document as it is ("a_") and merged without commands ("b_"); the one merge field of
    // the Word form has the value its stored result shows.
    std::vector<fs::path> documents;
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(fs::path(KORVANT_TEST_DATA) / "report" / "realworld")) {
        if (entry.path().extension() != ".rtf") continue;
        const std::string name = entry.path().stem().string();
        names.push_back(name);
        fs::copy_file(entry.path(), dir / ("a_" + name + ".rtf"));
        TRtfExtended engine;
        engine.Values = {{"Navn", "Kari"}};
        engine.MergeToFile(entry.path(), dir / ("b_" + name + ".rtf"));
        documents.push_back(dir / ("a_" + name + ".rtf"));
        documents.push_back(dir / ("b_" + name + ".rtf"));
    }
    ASSERT_GE(names.size(), 10u);
    ASSERT_TRUE(korvant::testing::ConvertToPdf(documents, dir));  // one soffice run for all
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto before = korvant::testing::PdfPageWords(dir / ("a_" + name + ".pdf"));
        const auto after = korvant::testing::PdfPageWords(dir / ("b_" + name + ".pdf"));
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(after, before);
    }
    // The comparison sees the list numbers: the lists of the two list documents have them.
    const auto lists = korvant::testing::PdfPageWords(dir / "a_lister.pdf");
    const auto form = korvant::testing::PdfPageWords(dir / "a_word_skjema.pdf");
    ASSERT_FALSE(lists.empty());
    ASSERT_FALSE(form.empty());
    for (const char* number : {"1.", "2.", "3.", "a)", "b)", "I.", "II."})
        EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), number), lists[0].end()) << number;
    for (const char* number : {"1.", "2.", "3.", "a)"})
        EXPECT_NE(std::find(form[0].begin(), form[0].end(), number), form[0].end()) << number;
    fs::remove_all(dir);
}
