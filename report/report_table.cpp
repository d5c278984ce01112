#include "report/report_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/font_helper.h"
#include "report/rtf_stream.h"

namespace korvant::report {

EReportIndex::EReportIndex() : std::runtime_error("Index out of bounds") {}

namespace {

template <typename List>
void CheckIndex(const List& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw EReportIndex();
}

// RTF text is written in pieces; a line break goes between pieces once a line is long, never
// inside one, so a piece must not end between a control word and its delimiting space.
class TRtfPieces {
public:
    explicit TRtfPieces(std::string& out) : out_(out) {}

    void Piece(std::string_view text) {
        if (sinceBreak_ > 80) {
            out_ += "\r\n";
            sinceBreak_ = 0;
        }
        out_ += text;
        sinceBreak_ += text.size();
    }

private:
    std::string& out_;
    std::size_t sinceBreak_ = 0;
};

// A short piece put together on the stack: control words with their numbers.
class TWords {
public:
    TWords& operator<<(std::string_view text) {
        std::size_t n = std::min(text.size(), sizeof buf_ - size_);
        std::copy_n(text.data(), n, buf_ + size_);
        size_ += n;
        return *this;
    }
    TWords& operator<<(long long value) {
        auto [end, ec] = std::to_chars(buf_ + size_, buf_ + sizeof buf_, value);
        if (ec == std::errc()) size_ = static_cast<std::size_t>(end - buf_);
        return *this;
    }
    std::string_view View() const { return {buf_, size_}; }

private:
    char buf_[128];
    std::size_t size_ = 0;
};

// Cell text as RTF: line breaks become paragraphs inside the cell, tabs tab stops. Backslash
// and braces are escaped so that a text can never change the document's structure.
void AppendCellText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += "\\par ";
                break;
            case '\n': out += "\\par "; break;
            case '\t': out += "\\tab "; break;
            case '\\': out += "\\\\"; break;
            case '{': out += "\\{"; break;
            case '}': out += "\\}"; break;
            default: out += c;
        }
    }
}

struct TStyleLook {
    int Size;
    unsigned Style;
    TColor FontColor;
    TColor Background;
};

TStyleLook LookOf(TRowStyle style) {
    switch (style) {
        case TRowStyle::Normal: return {8, 0, clBlack, 0xFCFCFC};
        case TRowStyle::Title: return {10, fsBold, clWhite, 0xDE7045};
        case TRowStyle::Header: return {8, fsBold | fsItalic, clBlack, 0xD6D8A9};
        case TRowStyle::Sum: return {8, fsBold, clBlack, 0xEAEAEA};
    }
    throw EReportIndex();  // a style number outside the table of styles
}

// Splits at CR LF, CR and LF.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            f(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    f(text.substr(start));
}

}  // namespace

// ---- TReportRow ----

TReportRow::TReportRow() = default;

TReportRow::TReportRow(TRowStyle style) { SetStyle(style); }

void TReportRow::ApplyStyle(TReportCell& cell) const {
    TStyleLook look = LookOf(style_);
    cell.Font = TReportFont{};
    cell.Font.Size = look.Size;
    cell.Font.Style = look.Style;
    cell.Font.Color = look.FontColor;
    cell.Brush.Color = look.Background;
}

int TReportRow::AddCell() {
    auto cell = std::make_unique<TReportCell>();
    ApplyStyle(*cell);
    cells_.push_back(std::move(cell));
    return CellCount() - 1;
}

TReportCell& TReportRow::AddCell(std::string_view text, THorzAlign alignment) {
    TReportCell& cell = Cell(AddCell());
    cell.Text = text;
    cell.Alignment = alignment;
    return cell;
}

TReportCell& TReportRow::Cell(int index) {
    CheckIndex(cells_, index);
    return *cells_[static_cast<std::size_t>(index)];
}

const TReportCell& TReportRow::Cell(int index) const {
    CheckIndex(cells_, index);
    return *cells_[static_cast<std::size_t>(index)];
}

void TReportRow::SetCellCount(int count) {
    if (count < 0) throw EReportIndex();
    while (CellCount() > count) cells_.pop_back();
    while (CellCount() < count) AddCell();
}

void TReportRow::SetStyle(TRowStyle style) {
    LookOf(style);  // rejects a value outside the four styles before anything changes
    style_ = style;
    for (auto& cell : cells_) ApplyStyle(*cell);
}

void TReportRow::SetBorders(unsigned bits) {
    std::size_t n = cells_.size();
    if (n == 1) {
        cells_[0]->Borders = bits;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        unsigned b = bits;
        if (i + 1 < n) b &= ~static_cast<unsigned>(bdRight);
        if (i > 0) b &= ~static_cast<unsigned>(bdLeft);
        cells_[i]->Borders = b;
    }
}

// ---- TRtfReport ----

TRtfReport::TRtfReport()
    : PageWidth(TwipsToCm(11906)),
      PageHeight(TwipsToCm(16838)),
      MarginLeft(TwipsToCm(1417)),
      MarginRight(TwipsToCm(1417)),
      MarginTop(TwipsToCm(1417)),
      MarginBottom(TwipsToCm(1417)) {}

int TRtfReport::CmToTwips(double cm) {
    double twips = std::nearbyint(cm * 1440.0 / 2.54);
    // Nonsense sizes must not turn into undefined conversions.
    if (!(twips > -1e9)) return twips != twips ? 0 : -1000000000;
    if (twips > 1e9) return 1000000000;
    return static_cast<int>(twips);
}

double TRtfReport::TwipsToCm(int twips) {
    return std::nearbyint(twips * 2.54 / 1440.0 * 1000.0) / 1000.0;
}

int TRtfReport::AddRow() {
    rows_.push_back(std::make_unique<TReportRow>());
    return RowCount() - 1;
}

TReportRow& TRtfReport::AddRow(TRowStyle style) {
    TReportRow& row = Row(AddRow());
    row.SetStyle(style);
    return row;
}

TReportRow& TRtfReport::Row(int index) {
    CheckIndex(rows_, index);
    return *rows_[static_cast<std::size_t>(index)];
}

const TReportRow& TRtfReport::Row(int index) const {
    CheckIndex(rows_, index);
    return *rows_[static_cast<std::size_t>(index)];
}

void TRtfReport::SetRowCount(int count) {
    if (count < 0) throw EReportIndex();
    while (RowCount() > count) rows_.pop_back();
    while (RowCount() < count) AddRow();
}

void TRtfReport::FitColumns() {
    std::vector<TFontHelper> helpers;
    auto helperFor = [&](const TReportFont& font) -> const TFontHelper& {
        for (const auto& h : helpers) {
            if (h.Face() == font.Name && h.Bold() == font.Bold()) return h;
        }
        helpers.emplace_back(font.Name, font.Bold());
        return helpers.back();
    };
    int columns = 0;
    for (const auto& row : rows_) columns = std::max(columns, row->CellCount());
    std::vector<double> widths(static_cast<std::size_t>(columns), 0.0);
    std::string line;
    for (const auto& row : rows_) {
        for (int c = 0; c < row->CellCount(); ++c) {
            const TReportCell& cell = row->Cell(c);
            const TFontHelper& helper = helperFor(cell.Font);
            double& width = widths[static_cast<std::size_t>(c)];
            ForEachLine(cell.Text, [&](std::string_view text) {
                line.assign(text);
                line += ' ';
                width = std::max(width, helper.TextWidth(line, cell.Font.Size));
            });
        }
    }
    for (auto& row : rows_) {
        for (int c = 0; c < row->CellCount(); ++c)
            row->Cell(c).Width = widths[static_cast<std::size_t>(c)];
    }
}

std::string TRtfReport::ToRtf() const {
    std::string rtf;
    WriteTo(rtf);
    return rtf;
}

void TRtfReport::WriteTo(std::string& stream) const {
    stream.clear();
    try {
        Write(stream);
    } catch (...) {
        stream.clear();
        throw;
    }
}

void TRtfReport::WriteTo(TStream& stream) const {
    stream.Clear();
    try {
        std::string rtf;
        Write(rtf);
        stream.WriteText(rtf);
        stream.Rewind();
    } catch (...) {
        stream.Clear();
        throw;
    }
}

void TRtfReport::Write(std::string& stream) const {
    // Header tables: fonts by name and character set, colours by value, in order of first use.
    // The indexes of every cell are kept for the body, in the same row and cell order.
    struct TFontEntry {
        const std::string* Name;
        int Charset;
    };
    struct TCellRefs {
        int Font;
        int Fore;
        int Back;
    };
    std::vector<TFontEntry> fonts;
    std::vector<TColor> colors;
    std::vector<TCellRefs> refs;
    std::size_t textBytes = 0;
    int lastFont = -1;
    auto fontIndex = [&](const TReportFont& font) -> int {
        auto same = [&](const TFontEntry& e) {
            return e.Charset == font.Charset && *e.Name == font.Name;
        };
        if (lastFont >= 0 && same(fonts[static_cast<std::size_t>(lastFont)])) return lastFont;
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            if (same(fonts[i])) return lastFont = static_cast<int>(i);
        }
        fonts.push_back({&font.Name, font.Charset});
        return lastFont = static_cast<int>(fonts.size()) - 1;
    };
    auto colorIndex = [&](TColor color) -> int {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == color) return static_cast<int>(i) + 1;
        }
        colors.push_back(color);
        return static_cast<int>(colors.size());
    };
    for (const auto& row : rows_) {
        for (const auto& cell : row->cells_) {
            int font = fontIndex(cell->Font);
            int fore = colorIndex(cell->Font.Color);
            int back = colorIndex(cell->Brush.Color);
            refs.push_back({font, fore, back});
            textBytes += cell->Text.size();
        }
    }
    stream.reserve(textBytes + refs.size() * 160 + 1024);
    TRtfPieces out(stream);

    out.Piece("{\\rtf1\\ansi\\ansicpg1252\\deff0");
    out.Piece("{\\fonttbl");
    std::string entry;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        entry.clear();
        TWords head;
        head << "{\\f" << static_cast<long long>(i) << "\\fnil\\fcharset" << fonts[i].Charset
             << " ";
        entry += head.View();
        AppendCellText(entry, *fonts[i].Name);
        entry += ";}";
        out.Piece(entry);
    }
    out.Piece("}");
    out.Piece("{\\colortbl;");
    for (TColor color : colors) {
        TWords w;
        w << "\\red" << static_cast<long long>(color & 0xFF) << "\\green"
          << static_cast<long long>((color >> 8) & 0xFF) << "\\blue"
          << static_cast<long long>((color >> 16) & 0xFF) << ";";
        out.Piece(w.View());
    }
    out.Piece("}");

    {
        TWords page;
        page << "\\paperw" << CmToTwips(PageWidth) << "\\paperh" << CmToTwips(PageHeight)
             << "\\margl" << CmToTwips(MarginLeft) << "\\margr" << CmToTwips(MarginRight)
             << "\\margt" << CmToTwips(MarginTop) << "\\margb" << CmToTwips(MarginBottom)
             << " \\deftab708 ";
        out.Piece(page.View());
    }
    if (PageWidth > PageHeight) out.Piece("\\landscape ");
    if (PageNumbers) out.Piece("\\pard {\\footer {\\pard \\qc Side \\chpgn}}");

    out.Piece("\\pard ");
    std::string text;
    std::size_t rowRefs = 0;
    for (const auto& rowPtr : rows_) {
        const TReportRow& row = *rowPtr;
        const auto& cells = row.cells_;
        const TCellRefs* ref = refs.data() + rowRefs;
        rowRefs += cells.size();
        if (cells.empty()) continue;
        if (row.PageBreakBefore) out.Piece("\\page ");
        out.Piece("{\\trowd ");
        if (row.Height != 0) {
            TWords w;
            w << "\\trrh" << -static_cast<long long>(CmToTwips(row.Height));
            out.Piece(w.View());
        }
        out.Piece("\\trgaph70\\trleft-70");
        if (row.Style() == TRowStyle::Header) out.Piece("\\trhdr");

        long long right = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const TReportCell& cell = *cells[c];
            if (!cell.Visible) continue;
            if (cell.Borders & bdTop) out.Piece("\\clbrdrt\\brdrs\\brdrw10 ");
            if (cell.Borders & bdLeft) out.Piece("\\clbrdrl\\brdrs\\brdrw10 ");
            if (cell.Borders & bdBottom) out.Piece("\\clbrdrb\\brdrs\\brdrw10 ");
            if (cell.Borders & bdRight) out.Piece("\\clbrdrr\\brdrs\\brdrw10 ");
            if (cell.Brush.Color != clWhite) {
                TWords w;
                w << "\\clcbpat" << static_cast<long long>(ref[c].Back);
                out.Piece(w.View());
            }
            right += CmToTwips(cell.Width);
            TWords w;
            w << "\\cellx" << right;
            out.Piece(w.View());
            switch (cell.VertAlignment) {
                case TVertAlign::Top: out.Piece("\\clvertalt"); break;
                case TVertAlign::Center: out.Piece("\\clvertalc"); break;
                case TVertAlign::Bottom: out.Piece("\\clvertalb"); break;
            }
        }
        out.Piece("\\intbl");

        unsigned previousStyle = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const TReportCell& cell = *cells[c];
            if (!cell.Visible) continue;
            {
                TWords w;
                w << "\\f" << static_cast<long long>(ref[c].Font) << "\\fs"
                  << static_cast<long long>(cell.Font.Size) * 2 << "\\cf"
                  << static_cast<long long>(ref[c].Fore);
                out.Piece(w.View());
            }
            unsigned style = cell.Font.Style;
            if (style & fsItalic) out.Piece("\\i");
            if (style & fsBold) out.Piece("\\b");
            if (style & fsUnderline) out.Piece("\\ul");
            // Character formatting carries over from cell to cell within the row's group: switch
            // off what the cell before had and this one has not.
            unsigned dropped = previousStyle & ~style;
            if (dropped & fsItalic) out.Piece("\\i0");
            if (dropped & fsBold) out.Piece("\\b0");
            if (dropped & fsUnderline) out.Piece("\\ul0");
            previousStyle = style;
            switch (cell.Alignment) {
                case THorzAlign::Left: out.Piece("\\ql "); break;
                case THorzAlign::Right: out.Piece("\\qr "); break;
                case THorzAlign::Center: out.Piece("\\qc "); break;
            }
            text.clear();
            AppendCellText(text, cell.Text);
            if (!text.empty()) out.Piece(text);
            out.Piece("\\cell ");
        }
        out.Piece("\\row }");
        out.Piece("\\ql ");
    }
    out.Piece("\\par ");
    out.Piece("}");
}

}  // namespace korvant::report
