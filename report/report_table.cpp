#include "report/report_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/font_helper.h"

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

  // A control word with a number, e.g. "\cellx1200".
  void Word(std::string_view word, long long value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    word_.assign(word);
    word_.append(digits, end);
    Piece(word_);
  }

  std::string& Scratch() { return word_; }

private:
  std::string& out_;
  std::size_t sinceBreak_ = 0;
  std::string word_;
};

void AppendNumber(std::string& s, long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  s.append(digits, end);
}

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
  throw std::invalid_argument("Invalid row style");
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
    for (int c = 0; c < row->CellCount(); ++c) row->Cell(c).Width = widths[static_cast<std::size_t>(c)];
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

void TRtfReport::Write(std::string& stream) const {
  TRtfPieces out(stream);

  // Header tables: fonts by name and character set, colours by value, in order of first use.
  struct TFontEntry {
    const std::string* Name;
    int Charset;
  };
  std::vector<TFontEntry> fonts;
  std::vector<TColor> colors;
  auto fontIndex = [&](const TReportFont& font) -> int {
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (fonts[i].Charset == font.Charset && *fonts[i].Name == font.Name) return static_cast<int>(i);
    }
    fonts.push_back({&font.Name, font.Charset});
    return static_cast<int>(fonts.size()) - 1;
  };
  auto colorIndex = [&](TColor color) -> int {
    for (std::size_t i = 0; i < colors.size(); ++i) {
      if (colors[i] == color) return static_cast<int>(i) + 1;
    }
    colors.push_back(color);
    return static_cast<int>(colors.size());
  };
  for (const auto& row : rows_) {
    for (int c = 0; c < row->CellCount(); ++c) {
      const TReportCell& cell = row->Cell(c);
      fontIndex(cell.Font);
      colorIndex(cell.Font.Color);
      colorIndex(cell.Brush.Color);
    }
  }

  out.Piece("{\\rtf1\\ansi\\ansicpg1252\\deff0");
  out.Piece("{\\fonttbl");
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    std::string& s = out.Scratch();
    s.assign("{\\f");
    AppendNumber(s, static_cast<long long>(i));
    s += "\\fnil\\fcharset";
    AppendNumber(s, fonts[i].Charset);
    s += ' ';
    AppendCellText(s, *fonts[i].Name);
    s += ";}";
    out.Piece(s);
  }
  out.Piece("}");
  out.Piece("{\\colortbl;");
  for (TColor color : colors) {
    std::string& s = out.Scratch();
    s.assign("\\red");
    AppendNumber(s, color & 0xFF);
    s += "\\green";
    AppendNumber(s, (color >> 8) & 0xFF);
    s += "\\blue";
    AppendNumber(s, (color >> 16) & 0xFF);
    s += ';';
    out.Piece(s);
  }
  out.Piece("}");

  {
    std::string page = "\\paperw";
    AppendNumber(page, CmToTwips(PageWidth));
    page += "\\paperh";
    AppendNumber(page, CmToTwips(PageHeight));
    page += "\\margl";
    AppendNumber(page, CmToTwips(MarginLeft));
    page += "\\margr";
    AppendNumber(page, CmToTwips(MarginRight));
    page += "\\margt";
    AppendNumber(page, CmToTwips(MarginTop));
    page += "\\margb";
    AppendNumber(page, CmToTwips(MarginBottom));
    page += " \\deftab708 ";
    out.Piece(page);
  }
  if (PageWidth > PageHeight) out.Piece("\\landscape ");
  if (PageNumbers) out.Piece("\\pard {\\footer {\\pard \\qc Side \\chpgn}}");

  out.Piece("\\pard ");
  std::string text;
  for (const auto& rowPtr : rows_) {
    const TReportRow& row = *rowPtr;
    if (row.CellCount() == 0) continue;
    if (row.PageBreakBefore) out.Piece("\\page ");
    out.Piece("{\\trowd ");
    if (row.Height != 0) out.Word("\\trrh", -static_cast<long long>(CmToTwips(row.Height)));
    out.Piece("\\trgaph70\\trleft-70");
    if (row.Style() == TRowStyle::Header) out.Piece("\\trhdr");

    long long right = 0;
    for (int c = 0; c < row.CellCount(); ++c) {
      const TReportCell& cell = row.Cell(c);
      if (!cell.Visible) continue;
      if (cell.Borders & bdTop) out.Piece("\\clbrdrt\\brdrs\\brdrw10 ");
      if (cell.Borders & bdLeft) out.Piece("\\clbrdrl\\brdrs\\brdrw10 ");
      if (cell.Borders & bdBottom) out.Piece("\\clbrdrb\\brdrs\\brdrw10 ");
      if (cell.Borders & bdRight) out.Piece("\\clbrdrr\\brdrs\\brdrw10 ");
      if (cell.Brush.Color != clWhite) out.Word("\\clcbpat", colorIndex(cell.Brush.Color));
      right += CmToTwips(cell.Width);
      out.Word("\\cellx", right);
      switch (cell.VertAlignment) {
        case TVertAlign::Top: out.Piece("\\clvertalt"); break;
        case TVertAlign::Center: out.Piece("\\clvertalc"); break;
        case TVertAlign::Bottom: out.Piece("\\clvertalb"); break;
      }
    }
    out.Piece("\\intbl");

    unsigned previousStyle = 0;
    for (int c = 0; c < row.CellCount(); ++c) {
      const TReportCell& cell = row.Cell(c);
      if (!cell.Visible) continue;
      {
        std::string& s = out.Scratch();
        s.assign("\\f");
        AppendNumber(s, fontIndex(cell.Font));
        s += "\\fs";
        AppendNumber(s, static_cast<long long>(cell.Font.Size) * 2);
        s += "\\cf";
        AppendNumber(s, colorIndex(cell.Font.Color));
        out.Piece(s);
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
