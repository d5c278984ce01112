// The table report writer: a grid of rows and cells with fonts, background colours, borders and
// widths, written as a complete RTF document. The course and comparison printouts are made with
// it; the merge engine then reads the result like any linked RTF file.
//
// Texts are Windows-1252 bytes. A line break inside a cell is "\r" (CR LF and LF work too).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/rtf_stream.h"

namespace korvant::report {

// A bad row or cell index: "Index out of bounds".
class EReportIndex : public std::runtime_error {
public:
    EReportIndex();
};

// Colours are red + green * 256 + blue * 65536.
using TColor = std::uint32_t;
constexpr TColor RgbColor(int red, int green, int blue) {
    return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
           static_cast<TColor>(blue & 0xFF) << 16;
}
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

struct TReportFont {
    std::string Name = "Arial";  // Windows-1252
    int Size = 8;                // points
    unsigned Style = 0;          // TFontStyle bits
    TColor Color = clBlack;
    int Charset = 0;  // ANSI: the texts are Windows-1252

    bool Bold() const { return (Style & fsBold) != 0; }
    bool operator==(const TReportFont&) const = default;
};

struct TReportBrush {
    TColor Color = clWhite;
    bool operator==(const TReportBrush&) const = default;
};

enum class THorzAlign { Left = 0, Right = 1, Center = 2 };
enum class TVertAlign { Top = 0, Center = 1, Bottom = 2 };

// Border bits of a cell.
enum TBorder : unsigned { bdTop = 1, bdLeft = 2, bdRight = 4, bdBottom = 8, bdAll = 15 };

enum class TRowStyle { Normal = 0, Title = 1, Header = 2, Sum = 3 };

class TReportCell {
public:
    double Width = 0;  // centimetres
    TReportFont Font;
    TReportBrush Brush;
    THorzAlign Alignment = THorzAlign::Left;
    TVertAlign VertAlignment = TVertAlign::Top;
    unsigned Borders = 0;  // TBorder bits
    bool Visible = true;
    std::string Text;
};

class TReportRow {
public:
    TReportRow();
    explicit TReportRow(TRowStyle style);

    // The new cell gets the row's style. Returns its index.
    int AddCell();
    // Convenience: AddCell with a text and an alignment; returns the new cell.
    TReportCell& AddCell(std::string_view text, THorzAlign alignment = THorzAlign::Left);
    TReportCell& Cell(int index);
    const TReportCell& Cell(int index) const;
    int CellCount() const { return static_cast<int>(cells_.size()); }
    // Adds cells (in the row's style) or frees the last ones.
    void SetCellCount(int count);

    TRowStyle Style() const { return style_; }
    // Sets the style and applies its font and background to every cell.
    void SetStyle(TRowStyle style);
    // One cell gets all the bits; with more cells only the row's outer edges keep their
    // vertical lines.
    void SetBorders(unsigned bits);

    bool PageBreakBefore = false;
    double Height = 0;  // centimetres; 0 = automatic

private:
    friend class TRtfReport;
    void ApplyStyle(TReportCell& cell) const;

    std::vector<std::unique_ptr<TReportCell>> cells_;
    TRowStyle style_ = TRowStyle::Normal;
};

class TRtfReport {
public:
    TRtfReport();

    int AddRow();
    // Convenience: AddRow with a style; returns the new row.
    TReportRow& AddRow(TRowStyle style);
    TReportRow& Row(int index);
    const TReportRow& Row(int index) const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int count);

    // Every column gets the width of its widest line of text (plus a space) over all rows.
    void FitColumns();

    // Replaces the content of `stream` with the complete RTF document. On any failure the
    // stream is left empty and the failure passed on.
    void WriteTo(std::string& stream) const;
    // The same into an RTF engine stream, which is emptied first and rewound at the end.
    void WriteTo(TStream& stream) const;
    std::string ToRtf() const;

    // Page size and margins in centimetres (A4 portrait by default).
    double PageWidth;
    double PageHeight;
    double MarginLeft;
    double MarginRight;
    double MarginTop;
    double MarginBottom;
    bool PageNumbers = false;  // a centred "Side n" footer

    static int CmToTwips(double cm);
    static double TwipsToCm(int twips);

private:
    void Write(std::string& stream) const;

    std::vector<std::unique_ptr<TReportRow>> rows_;
};

}  // namespace korvant::report
