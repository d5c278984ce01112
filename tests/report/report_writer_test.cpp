/*
 * Checks the RTF that TRtfReport writes, mostly by looking for exact runs of control words, and
 * the text widths that size its columns. A report is filled row by row and cell by cell,
 * optionally sized by FitColumns, and then written with WriteTo or ToRtf. Line breaks are taken
 * out before most comparisons, since the writer places them by line length. SetFontMetrics changes
 * state that later TFontHelper objects use, so the test that sets it also resets it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "report/font_arial_widths.h"
#include "report/font_helper.h"
#include "report/report_table.h"
#include "report/rtf_stream.h"

namespace korvant::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(KORVANT_TEST_DATA) + "/report/writer/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes only the pair \r\n. A lone \r or \n stays, so one that leaked from a cell text would
// still show up in a comparison.
std::string WithoutLineBreaks(std::string rtf) {
    std::string out;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        out += rtf[i];
    }
    return out;
}

// Header "År | Beløp" (style 2, borders 15) over "2024 | 1.234 / 5" (style 0, borders 14).
TRtfReport TwoRowReport() {
    TRtfReport report;
    TReportRow& header = report.AddRow(TRowStyle::Header);
    header.AddCell("\xC5r", THorzAlign::Center).Width = 2;
    header.AddCell("Bel\xF8p", THorzAlign::Right).Width = 3;
    header.SetBorders(bdAll);
    TReportRow& row = report.AddRow(TRowStyle::Normal);
    row.AddCell("2024").Width = 2;
    row.AddCell("1.234\r5", THorzAlign::Right).Width = 3;
    row.SetBorders(bdLeft | bdBottom | bdRight);
    return report;
}

TEST(ReportWriterTest, WritesTheDocumentPieceByPiece) {
    std::string rtf = "old content";
    TwoRowReport().WriteTo(rtf);
    EXPECT_EQ(WithoutLineBreaks(rtf), ReadFixture("two_rows.rtf"));
    // Lines break between pieces once more than 80 characters are on the line.
    std::size_t start = 0;
    for (std::size_t br; (br = rtf.find("\r\n", start)) != std::string::npos; start = br + 2) {
        EXPECT_GT(br - start, 80u) << rtf.substr(start, br - start);
        // Pieces are not split, so a line can pass 80 by the length of its last piece; the pieces
        // of this report are short enough to stay below 200.
        EXPECT_LT(br - start, 200u);
    }
    // Without a break the loop above would check nothing and still pass.
    EXPECT_NE(rtf.find("\r\n"), std::string::npos);
}

TEST(ReportWriterTest, WritesIntoAnEngineStreamAndRewindsIt) {
    // Starts with old bytes and a position in the middle: the document must still begin at 0, and
    // none of the old bytes may remain.
    TMemoryStream stream(std::string(5000, 'x'));
    stream.SetPosition(4000);
    TwoRowReport().WriteTo(stream);
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(WithoutLineBreaks(stream.Bytes()), ReadFixture("two_rows.rtf"));
}

TEST(ReportWriterTest, PageSizeMarginsLandscapeAndFooter) {
    TRtfReport report;
    EXPECT_DOUBLE_EQ(report.PageWidth, 21.001);
    EXPECT_DOUBLE_EQ(report.PageHeight, 29.7);
    EXPECT_DOUBLE_EQ(report.MarginLeft, 2.499);
    report.AddRow(TRowStyle::Normal).AddCell("x");
    std::string portrait = WithoutLineBreaks(report.ToRtf());
    EXPECT_THAT(portrait, Not(HasSubstr("\\landscape")));
    EXPECT_THAT(portrait, Not(HasSubstr("\\footer")));

    // No switch is set for landscape: a width greater than the height is what brings the word in.
    report.PageWidth = 29.7;
    report.PageHeight = 21.0;
    report.MarginTop = 1;
    report.PageNumbers = true;
    std::string landscape = WithoutLineBreaks(report.ToRtf());
    EXPECT_THAT(landscape, HasSubstr("\\paperw16838\\paperh11906\\margl1417\\margr1417\\margt567"
                                     "\\margb1417 \\deftab708 \\landscape \\pard {\\footer {\\pard "
                                     "\\qc Side \\chpgn}}\\pard {\\trowd "));
}

// One centimetre is 1440 / 2.54 = 566.93 twips. Twips are rounded to whole numbers and centimetres
// to three decimals, so 21.001 gives 11906 and 11906 gives 21.001 again.
TEST(ReportWriterTest, CentimetresAndTwips) {
    EXPECT_EQ(TRtfReport::CmToTwips(21.001), 11906);
    EXPECT_EQ(TRtfReport::CmToTwips(29.7), 16838);
    EXPECT_EQ(TRtfReport::CmToTwips(0.5), 283);
    EXPECT_EQ(TRtfReport::CmToTwips(-1), -567);
    EXPECT_DOUBLE_EQ(TRtfReport::TwipsToCm(1417), 2.499);
    EXPECT_DOUBLE_EQ(TRtfReport::TwipsToCm(11906), 21.001);
    EXPECT_DOUBLE_EQ(TRtfReport::TwipsToCm(-567), -1.0);
    // Converting NaN or a double outside the range of int to int is undefined in C++, so the huge
    // value stops at 1000000000 and NaN gives 0.
    EXPECT_EQ(TRtfReport::CmToTwips(1e300), 1000000000);
    EXPECT_EQ(TRtfReport::CmToTwips(std::numeric_limits<double>::quiet_NaN()), 0);
}

// SetBorders treats the row as one box: the left line goes to the first cell and the right line to
// the last. A single cell is both, so it keeps all four lines, which is 15.
TEST(ReportWriterTest, BordersKeepOnlyTheOuterVerticalLines) {
    TReportRow row;
    row.SetCellCount(1);
    row.SetBorders(bdAll);
    EXPECT_EQ(row.Cell(0).Borders, 15u);

    row.SetCellCount(3);
    row.SetBorders(bdAll);
    EXPECT_EQ(row.Cell(0).Borders, unsigned(bdTop | bdLeft | bdBottom));
    EXPECT_EQ(row.Cell(1).Borders, unsigned(bdTop | bdBottom));
    EXPECT_EQ(row.Cell(2).Borders, unsigned(bdTop | bdRight | bdBottom));

    TRtfReport report;
    report.AddRow();
    report.Row(0) = std::move(row);
    std::string rtf = WithoutLineBreaks(report.ToRtf());
    const std::string t = "\\clbrdrt\\brdrs\\brdrw10 ", l = "\\clbrdrl\\brdrs\\brdrw10 ",
                      b = "\\clbrdrb\\brdrs\\brdrw10 ", r = "\\clbrdrr\\brdrs\\brdrw10 ";
    EXPECT_THAT(rtf, HasSubstr("\\trleft-70" + t + l + b + "\\clcbpat2\\cellx0\\clvertalt" + t + b +
                               "\\clcbpat2\\cellx0\\clvertalt" + t + b + r + "\\clcbpat2\\cellx0"));
}

TEST(ReportWriterTest, RowHeightPageBreakAndEmptyRows) {
    TRtfReport report;
    report.AddRow(TRowStyle::Normal).AddCell("a");
    report.AddRow();  // no cells: not written
    TReportRow& tall = report.AddRow(TRowStyle::Sum);
    // 0.5 cm is 283 twips. RTF takes a negative \trrh as an exact height and a positive one as a
    // minimum.
    tall.Height = 0.5;
    tall.PageBreakBefore = true;
    tall.AddCell("b");
    std::string rtf = WithoutLineBreaks(report.ToRtf());
    EXPECT_THAT(rtf,
                HasSubstr("\\row }\\ql \\page {\\trowd \\trrh-283\\trgaph70\\trleft-70\\clcbpat"));
    // When the first and last match are the same place, the word occurs once: only the tall row
    // has a height, and only one row stands before the page break.
    EXPECT_EQ(rtf.find("\\trrh"), rtf.rfind("\\trrh"));
    EXPECT_EQ(rtf.find("{\\trowd"), rtf.rfind("{\\trowd", rtf.find("\\page")));
}

TEST(ReportWriterTest, InvisibleCellsAreLeftOutOfDefinitionsAndTexts) {
    TRtfReport report;
    TReportRow& row = report.AddRow(TRowStyle::Normal);
    row.AddCell("one").Width = 1;
    TReportCell& hidden = row.AddCell("hidden");
    hidden.Width = 5;
    hidden.Visible = false;
    row.AddCell("three").Width = 2;
    std::string rtf = WithoutLineBreaks(report.ToRtf());
    EXPECT_THAT(rtf, Not(HasSubstr("hidden")));
    // \cellx is a running right edge, not a width: 1 cm gives 567, and 1 + 2 cm gives 1701.
    // Counting the hidden 5 cm would have pushed the last edge further out.
    EXPECT_THAT(rtf, HasSubstr("\\cellx567\\clvertalt\\clcbpat2\\cellx1701\\clvertalt\\intbl"));
    EXPECT_THAT(rtf, HasSubstr("one\\cell \\f0\\fs16\\cf1\\ql three\\cell \\row }"));
}

TEST(ReportWriterTest, FontAndColourEntriesAreShared) {
    TRtfReport report;
    TReportRow& row = report.AddRow(TRowStyle::Normal);
    row.AddCell("a");
    row.AddCell("b");
    TReportCell& serif = row.AddCell("c");
    serif.Font.Name = "Times New Roman";
    serif.Font.Size = 12;
    serif.Font.Style = fsUnderline;
    serif.Font.Color = RgbColor(255, 0, 0);
    serif.Brush.Color = clWhite;
    serif.VertAlignment = TVertAlign::Bottom;
    TReportCell& symbol = row.AddCell("d");
    symbol.Font.Charset = 2;
    symbol.VertAlignment = TVertAlign::Center;
    TReportRow& title = report.AddRow(TRowStyle::Title);
    title.AddCell("T");
    std::string rtf = WithoutLineBreaks(report.ToRtf());
    // A font entry is shared only when name and charset both agree: Arial with charset 2 gets an
    // entry of its own, while the title reuses font 0 despite its other size and style.
    EXPECT_THAT(rtf,
                HasSubstr("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Times "
                          "New Roman;}{\\f2\\fnil\\fcharset2 Arial;}}"));
    // The empty entry before the first semicolon is colour 0, the default, so the report's own
    // colours count from 1.
    EXPECT_THAT(rtf, HasSubstr("{\\colortbl;\\red0\\green0\\blue0;\\red252\\green252\\blue252;"
                               "\\red255\\green0\\blue0;\\red255\\green255\\blue255;"
                               "\\red69\\green112\\blue222;}"));
    // A white background writes no pattern; font words, size, colour and style per cell.
    EXPECT_THAT(rtf,
                HasSubstr("\\cellx0\\clvertalt\\cellx0\\clvertalb\\clcbpat2\\cellx0\\clvertalc"));
    EXPECT_THAT(rtf,
                HasSubstr("\\f1\\fs24\\cf3\\ul\\ql c\\cell \\f2\\fs16\\cf1\\ul0\\ql d\\cell "));
    EXPECT_THAT(rtf,
                HasSubstr("\\clcbpat5\\cellx0\\clvertalt\\intbl\\f0\\fs20\\cf4\\b\\ql T\\cell "));
}

TEST(ReportWriterTest, CellTextsCannotBreakTheDocument) {
    TRtfReport report;
    TReportRow& row = report.AddRow(TRowStyle::Normal);
    row.AddCell("a\\b{c}\td\r\ne\nf");
    row.AddCell(std::string(300, 'x'));
    std::string rtf = report.ToRtf();
    // Checked before the line breaks are removed: a long text is one piece and must not be broken
    // in the middle.
    EXPECT_THAT(rtf, HasSubstr(std::string(300, 'x')));
    rtf = WithoutLineBreaks(rtf);
    EXPECT_THAT(rtf, HasSubstr("a\\\\b\\{c\\}\\tab d\\par e\\par f\\cell "));
    EXPECT_THAT(rtf, HasSubstr(std::string(300, 'x') + "\\cell "));
}

TEST(ReportWriterTest, RowsAndCellsByIndex) {
    TRtfReport report;
    // Without a style AddRow returns the new row's index, with one it returns the row itself;
    // AddCell without a text likewise returns an index.
    EXPECT_EQ(report.AddRow(), 0);
    report.SetRowCount(3);
    EXPECT_EQ(report.RowCount(), 3);
    TReportRow& row = report.Row(2);
    row.SetStyle(TRowStyle::Sum);
    EXPECT_EQ(row.AddCell(), 0);
    row.SetCellCount(4);
    EXPECT_EQ(row.CellCount(), 4);
    // New cells take the row's style; SetStyle re-applies it to all of them.
    EXPECT_EQ(row.Cell(3).Font.Style, unsigned(fsBold));
    EXPECT_EQ(row.Cell(3).Brush.Color, 0xEAEAEAu);
    // The size set by hand is lost with the next SetStyle, so a cell's own settings must come
    // after the style.
    row.Cell(1).Font.Size = 20;
    row.SetStyle(TRowStyle::Title);
    EXPECT_EQ(row.Cell(1).Font.Size, 10);
    EXPECT_EQ(row.Cell(1).Font.Color, clWhite);
    EXPECT_EQ(row.Cell(1).Brush.Color, RgbColor(69, 112, 222));
    row.SetStyle(TRowStyle::Header);
    EXPECT_EQ(row.Cell(0).Font.Style, unsigned(fsBold | fsItalic));
    EXPECT_EQ(row.Cell(0).Brush.Color, RgbColor(169, 216, 214));
    row.SetCellCount(1);
    EXPECT_EQ(row.CellCount(), 1);
    report.SetRowCount(1);
    EXPECT_EQ(report.RowCount(), 1);

    for (auto bad : {-1, 1, 100}) {
        EXPECT_THROW_MSG(report.Row(bad), EReportIndex, "Index out of bounds") << bad;
    }
    EXPECT_THROW(report.Row(0).Cell(0), EReportIndex);
    // as_const selects the const overloads, which must check the index too.
    EXPECT_THROW(std::as_const(report).Row(0).Cell(-1), EReportIndex);
    EXPECT_THROW(report.SetRowCount(-1), EReportIndex);
    EXPECT_THROW(report.Row(0).SetCellCount(-2), EReportIndex);
    EXPECT_THROW(report.Row(0).SetStyle(static_cast<TRowStyle>(4)), EReportIndex);
    EXPECT_EQ(report.Row(0).Style(), TRowStyle::Normal);
}

TEST(ReportWriterTest, FitColumnsTakesTheWidestLineOfEachColumn) {
    TRtfReport report;
    TReportRow& header = report.AddRow(TRowStyle::Header);  // bold
    header.AddCell("Skatteeffekt\rrenter");
    header.AddCell("A");
    TReportRow& row = report.AddRow(TRowStyle::Normal);
    row.AddCell("1.234.567");
    row.AddCell("Beskrivelse lang");
    row.AddCell("only here");
    report.FitColumns();

    TFontHelper bold("Arial", true), plain("Arial", false);
    // Each line is measured with a blank added, in the font of its own row. The \r splits the
    // header text, so the column takes the widest single line and not the sum of the two.
    double col0 = std::max({bold.TextWidth("Skatteeffekt ", 8), bold.TextWidth("renter ", 8),
                            plain.TextWidth("1.234.567 ", 8)});
    EXPECT_DOUBLE_EQ(report.Row(0).Cell(0).Width, col0);
    EXPECT_DOUBLE_EQ(report.Row(1).Cell(0).Width, col0);
    EXPECT_DOUBLE_EQ(report.Row(0).Cell(1).Width, plain.TextWidth("Beskrivelse lang ", 8));
    EXPECT_DOUBLE_EQ(report.Row(1).Cell(2).Width, plain.TextWidth("only here ", 8));
    // Shows that bold and plain differ, without which the test could not tell whether the row's
    // own font was used.
    EXPECT_GT(bold.TextWidth("Skatteeffekt ", 8), plain.TextWidth("Skatteeffekt ", 8));
}

TEST(FontHelperTest, ArialWidthsAtSize) {
    TFontHelper arial;
    // "0" is 1139/2048 em; measured on a 96 dpi screen at 100 points, as the program always has.
    EXPECT_DOUBLE_EQ(arial.TextWidth("0", 100), 2.616);
    // The size scales the width before the rounding to three decimals: 2 * 2.616 * 0.08 is
    // 0.41856, so 0.419.
    EXPECT_DOUBLE_EQ(arial.TextWidth("00", 8), 0.419);
    EXPECT_DOUBLE_EQ(arial.TextWidth("W", 100), TFontHelper("Liberation Sans").TextWidth("W", 100));
    EXPECT_DOUBLE_EQ(arial.TextWidth(std::string("\x01\t", 2), 8), 0);
    EXPECT_GT(arial.TextWidth("W", 10), arial.TextWidth("i", 10));
    EXPECT_DOUBLE_EQ(arial.TextWidth("\xC5", 10), arial.TextWidth("A", 10));  // Å is as wide as A
}

TEST(FontHelperTest, BuiltInTableHasArialMetrics) {
    // The tables start at the blank, code 32, and count in 1/2048 em. The unsigned char parameter
    // keeps codes from 0x80 up positive, where a signed char would index before the table.
    auto regular = [](unsigned char c) { return ArialWidthsRegular[c - 32u]; };
    auto bold = [](unsigned char c) { return ArialWidthsBold[c - 32u]; };
    EXPECT_EQ(regular(' '), 569);
    EXPECT_EQ(regular('0'), 1139);
    EXPECT_EQ(regular('W'), 1933);
    EXPECT_EQ(regular('i'), 455);
    EXPECT_EQ(regular(0x80), 1139);  // euro sign
    EXPECT_EQ(regular(0x95), 717);   // bullet
    EXPECT_EQ(regular(0xE6), 1821);  // æ
    EXPECT_EQ(bold('b'), 1251);
    EXPECT_EQ(bold('i'), 569);
    EXPECT_EQ(bold(0xF8), 1251);  // ø
}

// Stands in for a font measurer and records the faces it is asked for. It fills the widths even
// when it reports failure, so a caller that ignored the result would be caught by the wrong width.
class TFixedMetrics : public TFontMetrics {
public:
    explicit TFixedMetrics(bool ok) : ok_(ok) {}
    bool Measure(std::string_view face, bool, TCharWidths& widths) override {
        Faces += std::string(face) + ";";
        widths.fill(7200.0 / 2.54);  // 1 cm per character at size 1
        return ok_;
    }
    std::string Faces;

private:
    bool ok_;
};

TEST(FontHelperTest, MeasuresThroughTheInstalledMetrics) {
    auto fixed = std::make_shared<TFixedMetrics>(true);
    SetFontMetrics(fixed);
    EXPECT_DOUBLE_EQ(TFontHelper("Courier New").TextWidth("abc", 1), 3.0);
    EXPECT_EQ(fixed->Faces, "Courier New;");
    SetFontMetrics(std::make_shared<TFixedMetrics>(false));  // cannot measure: Arial widths
    EXPECT_DOUBLE_EQ(TFontHelper("Courier New").TextWidth("0", 100), 2.616);
    SetFontMetrics(nullptr);
    EXPECT_DOUBLE_EQ(TFontHelper().TextWidth("0", 100), 2.616);
}

}  // namespace
}  // namespace korvant::report
