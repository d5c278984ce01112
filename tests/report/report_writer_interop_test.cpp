// A table written by the report writer opens in LibreOffice: converted to PDF there, its cell
// texts come back in reading order and the page has the written size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "report/report_table.h"

namespace korvant::report {
namespace {

namespace fs = std::filesystem;

// Asks the shell and judges by its exit status, with the output discarded. The name goes into the
// command line unquoted, so it must be a plain word.
bool HaveCommand(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Makes a path one shell word. Inside single quotes only the quote itself is special, so it closes
// the string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string Quote(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A file that cannot be opened reads as an empty string, so it is the checks on the returned text
// that notice it.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a test its own directory with a random number in the name. It holds LibreOffice's home and
// profile as well as the files, so a run does not depend on the user's own settings.
class ReportWriterInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveCommand("soffice") || !HaveCommand("pdftotext") || !HaveCommand("pdfinfo")) {
            GTEST_SKIP() << "LibreOffice or poppler-utils not installed";
        }
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("korvant-report-interop-" + std::to_string(random()));
        fs::create_directories(dir_ / "home");
    }
    void TearDown() override {
        // A skipped SetUp leaves dir_ empty, and TearDown still runs then. The error code overload
        // keeps a failed removal from throwing.
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    // Writes the report, converts it with its own LibreOffice profile and returns the PDF's
    // text; `info` gets pdfinfo's output.
    std::string Convert(const TRtfReport& report, std::string& info) {
        fs::path rtf = dir_ / "table.rtf";
        {
            // The inner scope closes the file, and so flushes it, before LibreOffice reads it.
            std::string text;
            report.WriteTo(text);
            std::ofstream out(rtf, std::ios::binary);
            out << text;
        }
        std::string profile = "file://" + (dir_ / "profile").string();
        std::string command = "cd " + Quote(dir_) + " && HOME=" + Quote(dir_ / "home") +
                              " timeout 180 soffice -env:UserInstallation=" + Quote(profile) +
                              " --headless --convert-to pdf --outdir " + Quote(dir_) + " " +
                              Quote(rtf) + " >" + Quote(dir_ / "soffice.log") + " 2>&1";
        // Convert returns a string, so it can use only the EXPECT forms; the ASSERT ones need a
        // void function. Hence the separate test for the PDF and the early return.
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(dir_ / "soffice.log");
        fs::path pdf = dir_ / "table.pdf";
        if (!fs::exists(pdf)) {
            ADD_FAILURE() << "no PDF: " << ReadAll(dir_ / "soffice.log");
            return {};
        }
        EXPECT_EQ(std::system(("pdftotext -layout -enc UTF-8 " + Quote(pdf) + " " +
                               Quote(dir_ / "table.txt"))
                                  .c_str()),
                  0);
        EXPECT_EQ(std::system(("pdfinfo " + Quote(pdf) + " >" + Quote(dir_ / "info.txt")).c_str()),
                  0);
        info = ReadAll(dir_ / "info.txt");
        return ReadAll(dir_ / "table.txt");
    }

    fs::path dir_;
};

TEST_F(ReportWriterInteropTest, CellTextsAppearInOrderOnALandscapePage) {
    TRtfReport report;
    report.PageWidth = 29.7;
    report.PageHeight = 21.0;
    report.PageNumbers = true;
    std::vector<std::string> expected;
    TReportRow& title = report.AddRow(TRowStyle::Title);
    title.AddCell("Kurs");
    TReportRow& header = report.AddRow(TRowStyle::Header);
    for (const char* text : {"Beskrivelse", "Dato", "Bel\xF8p inkl.mva", "Netto n\xE5verdi"}) {
        header.AddCell(text, THorzAlign::Center);
    }
    // Set while the header has four cells, so the right edge lands on the last visible one and not
    // on the hidden fifth.
    header.SetBorders(bdAll);
    TReportCell& hidden = header.AddCell("Skjult");
    hidden.Visible = false;
    for (int i = 1; i <= 3; ++i) {
        TReportRow& row = report.AddRow(i == 3 ? TRowStyle::Sum : TRowStyle::Normal);
        row.AddCell("Termin" + std::to_string(i));
        row.AddCell("0" + std::to_string(i) + ".03.2024");
        row.AddCell(std::to_string(1000 * i) + ".500", THorzAlign::Right);
        row.AddCell("-" + std::to_string(70 + i), THorzAlign::Right);
        row.AddCell("Skjult").Visible = false;
        row.SetBorders(bdLeft | bdBottom | bdRight);
    }
    report.FitColumns();
    // The expected texts come from the report itself, row by row and left to right, converted to
    // UTF-8 to match pdftotext's output.
    for (int r = 0; r < report.RowCount(); ++r) {
        for (int c = 0; c < report.Row(r).CellCount(); ++c) {
            const TReportCell& cell = report.Row(r).Cell(c);
            if (cell.Visible) expected.push_back(platform::cp1252ToUtf8(cell.Text));
        }
    }

    std::string info;
    std::string text = Convert(report, info);
    ASSERT_FALSE(text.empty());
    // Each search starts after the previous match, so the order is tested too, and a repeated text
    // must be found again.
    std::size_t pos = 0;
    for (const auto& cell : expected) {
        std::size_t found = text.find(cell, pos);
        ASSERT_NE(found, std::string::npos)
            << "\"" << cell << "\" not after position " << pos << " in:\n"
            << text;
        pos = found + cell.size();
    }
    EXPECT_EQ(text.find("Skjult"), std::string::npos);
    EXPECT_NE(text.find("Side 1"), std::string::npos) << text;
    // The match holds iterators into info, so info must stay unchanged while the match is read.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))"))) << info;
    EXPECT_EQ(match[1], "1");
    // A4 landscape: 841.9 x 595.3 points.
    ASSERT_TRUE(std::regex_search(info, match, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+))")))
        << info;
    // 29.7 cm / 2.54 * 72 is 841.9 points and 21.0 cm gives 595.3; the tolerance of one point
    // leaves room for rounding to twips.
    EXPECT_NEAR(std::stod(match[1]), 841.9, 1.0);
    EXPECT_NEAR(std::stod(match[2]), 595.3, 1.0);
}

}  // namespace
}  // namespace korvant::report
