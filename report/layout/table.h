// Tables: row and cell definitions, rows of cell contents, and the table the page formatter
// places row by row. Cell widths are fixed by the document, so a table ignores the width it is
// offered except for the alignment of its rows.
#pragma once

#include <memory>
#include <vector>

#include "report/layout/elements.h"
#include "report/layout/sequence.h"

namespace korvant::layout {

constexpr int kMaxCells = 40;

class TCellDef : public TBorderDef {
public:
    int Width = 0;  // from "\cellx"
    int Shading = 0;
    std::uint32_t PatternColor = 0;
    std::uint32_t BackColor = kNoColor;
    int Pattern = 0;   // kept, not drawn
    int VMerge = 0;    // 0 none, 1 first cell, 2 continued cell
    int VAlign = 0;    // 0 top, 1 centre, 2 bottom
    int TextDir = 0;   // 0 left to right, 1 bottom to top, 2 top to bottom
    int PadLeft = -1;  // the cell's own padding, when the document gives one
    int PadRight = -1;

    std::uint32_t Color() const;
};

class ITableDefinition {
public:
    virtual ~ITableDefinition() = default;
    virtual TCellDef& CellDef(int index) = 0;  // created when missing
    virtual void SetCellDef(int index, const TCellDef& def) = 0;
    virtual int LeftPadding() const = 0;
    virtual int Gap() const = 0;
    // The cell whose span holds the offset from the row's left edge; -1 when none.
    virtual int CellAt(int x) const = 0;
    virtual int CellCount() const = 0;
    virtual bool ExactHeight() const = 0;
    virtual int RowHeight() const = 0;
    virtual bool HeaderRow() const = 0;
    virtual int RowLeft() const = 0;
    virtual int Alignment() const = 0;
};

// One "\trowd": the row's own borders (kept, not drawn), its settings and cell definitions.
class TTableDef : public TBorderDef, public ITableDefinition {
public:
    TCellDef& CellDef(int index) override;
    void SetCellDef(int index, const TCellDef& def) override;
    int LeftPadding() const override { return std::max(PadLeft, GapH); }
    int Gap() const override { return GapH; }
    int CellAt(int x) const override;
    int CellCount() const override { return static_cast<int>(Cells.size()); }
    bool ExactHeight() const override { return Height < 0; }
    int RowHeight() const override { return Height < 0 ? -Height : Height; }
    bool HeaderRow() const override { return Header; }
    int RowLeft() const override { return Left != 0 ? Left : Indent - PadLeft; }
    int Alignment() const override { return Align; }

    // The cell's left and right padding.
    int CellPadLeft(int index) const;
    int CellPadRight(int index) const;
    // The offset of a cell's left edge and the row's width.
    int CellX(int index) const;
    int TotalWidth() const;

    int Height = 0;  // "\trrh": positive at least, negative exactly
    std::vector<TCellDef> Cells;
    int Left = 0;                   // "\trleft"
    int Align = 0;                  // 0 left, 1 right, 3 centred
    int GapH = 0;                   // "\trgaph"
    int PadLeft = 0, PadRight = 0;  // "\trpaddl", "\trpaddr"
    int Indent = 0, IndentType = 0;
    bool Keep = false;
    bool Header = false;
};

class TTableParagraph;

class TTableRow : public TPrintable {
public:
    int Height() const override;
    int Width() const override;
    void Draw(TDrawingSurface& s, const TRect& r) const override;

    // The content of a cell, created as the row reaches it; null beyond the most a row holds.
    TCellContent* Cell(int index);
    const TCellContent* CellContent(int index) const;
    int CellCount() const { return static_cast<int>(cells_.size()); }
    bool IsContinuedAt(int x) const;
    // The height of the cell over its merged rows.
    int MergedHeight(int index) const;
    // The left edge of the row in a rectangle.
    int LeftEdge(const TRect& r) const;

    std::shared_ptr<TTableDef> Def;
    TTableRow* Next = nullptr;
    TTableRow* Prev = nullptr;
    int OwnHeight = 0;
    int TopSpace = 0;
    int BottomValue = 0;
    bool Formatted = false;
    int CurrentCell = 0;

private:
    std::vector<std::unique_ptr<TCellContent>> cells_;
};

class TTableParagraph : public TFormatable {
public:
    int Height() const override { return height_; }
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    TImage* SubItem(int index) override;
    int Count() const override { return static_cast<int>(rows_.size()); }
    void Format(TDrawingSurface& s, int minHeight) override;
    bool KeepTogether() const override { return Keep; }
    bool KeepWithNext() const override { return KeepNext; }
    void SetKeepTogether(bool on) override { Keep = on; }
    void SetKeepWithNext(bool on) override { KeepNext = on; }

    // Appends a finished row, linking it to the previous one.
    void AddRow(std::unique_ptr<TTableRow> row);
    TTableRow* FirstRow() const { return rows_.empty() ? nullptr : rows_.front().get(); }
    TTableRow* LastRow() const { return rows_.empty() ? nullptr : rows_.back().get(); }
    // The first row marked as header row, repeated at the top of each further page.
    TTableRow* HeaderRow() const { return header_; }

    bool Keep = false, KeepNext = false;

private:
    std::vector<std::unique_ptr<TTableRow>> rows_;
    TTableRow* header_ = nullptr;
    int height_ = 0;
};

}  // namespace korvant::layout
