/*
 * Measures and draws tables whose cells may span several rows or hold turned text. Formatting lays
 * out the cell contents, fixes the row heights from top to bottom and then lays out turned text
 * along the finished heights; drawing relies on those results, so it has to come after. Rows are
 * linked to their neighbours, and a vertical merge is followed along these links by the x position
 * of the cell, not by its index, since rows can be divided differently. A bottom border takes its
 * room from the top of the next row, and below the last row it adds to the height.
 */
#include "report/layout/table.h"

#include <algorithm>

namespace korvant::layout {

std::uint32_t TCellDef::Color() const { return ShadeColor(Shading, PatternColor, BackColor); }

// ---- TTableDef ---------------------------------------------------------------------------------

TCellDef& TTableDef::CellDef(int index) {
    // An index out of range is moved to the nearest allowed one, so a negative index reaches the
    // first cell. Missing cells up to the index are created, and that growth may move the existing
    // ones, so a reference from an earlier call should not be kept.
    index = std::clamp(index, 0, kMaxCells - 1);
    if (static_cast<int>(Cells.size()) <= index) Cells.resize(static_cast<std::size_t>(index) + 1);
    return Cells[static_cast<std::size_t>(index)];
}

void TTableDef::SetCellDef(int index, const TCellDef& def) { CellDef(index) = def; }

int TTableDef::CellAt(int x) const {
    int at = 0;
    for (int i = 0; i < CellCount(); ++i) {
        const int w = Cells[static_cast<std::size_t>(i)].Width;
        // The right edge belongs to the next cell: with widths 1000 and 2000, x = 999 is in cell
        // 0, 1000 in cell 1 and 3000 in none. A cell of zero width can't be hit.
        if (x >= at && x < at + w) return i;
        at += w;
    }
    return -1;
}

// A negative padding in the cell means it has none of its own and the table's applies; zero is a
// real value.
int TTableDef::CellPadLeft(int index) const {
    if (index >= 0 && index < CellCount() && Cells[static_cast<std::size_t>(index)].PadLeft >= 0)
        return Cells[static_cast<std::size_t>(index)].PadLeft;
    return LeftPadding();
}

int TTableDef::CellPadRight(int index) const {
    if (index >= 0 && index < CellCount() && Cells[static_cast<std::size_t>(index)].PadRight >= 0)
        return Cells[static_cast<std::size_t>(index)].PadRight;
    return std::max(PadRight, GapH);
}

int TTableDef::CellX(int index) const {
    // Summed in 64 bits so that many wide cells can't overflow before the clamp. An index past the
    // last cell gives the full width, which TotalWidth uses.
    std::int64_t x = 0;
    for (int i = 0; i < index && i < CellCount(); ++i)
        x += Cells[static_cast<std::size_t>(i)].Width;
    return ClampTwips(x);
}

int TTableDef::TotalWidth() const { return CellX(CellCount()); }

// ---- TTableRow ---------------------------------------------------------------------------------

TCellContent* TTableRow::Cell(int index) {
    if (index < 0 || index >= kMaxCells) return nullptr;
    // Contents are made on first use, including those before the index. Each is allocated on its
    // own, so pointers handed out earlier stay valid when the list grows.
    while (static_cast<int>(cells_.size()) <= index)
        cells_.push_back(std::make_unique<TCellContent>());
    return cells_[static_cast<std::size_t>(index)].get();
}

const TCellContent* TTableRow::CellContent(int index) const {
    if (index < 0 || index >= CellCount()) return nullptr;
    return cells_[static_cast<std::size_t>(index)].get();
}

int TTableRow::Width() const { return Def ? Def->TotalWidth() : 0; }

int TTableRow::Height() const {
    int h = OwnHeight;
    // Between rows the bottom border lies in the next row's top space; the last row has no such
    // neighbour and adds its widest one. An own height of 300 with a border of 15 gives 315.
    if (!Next && Def) {
        int bottom = 0;
        for (const auto& c : Def->Cells) bottom = std::max(bottom, c.Sides[kBottom].Width);
        h += bottom;
    }
    return h;
}

bool TTableRow::IsContinuedAt(int x) const {
    if (!Def) return false;
    const int i = Def->CellAt(x);
    return i >= 0 && Def->Cells[static_cast<std::size_t>(i)].VMerge == 2;
}

// Adds the rows below as long as their cell at this cell's left edge continues the merge: own
// heights of 300 and 400 give 700. It is final once the heights of all those rows are.
int TTableRow::MergedHeight(int index) const {
    std::int64_t h = OwnHeight;
    if (!Def) return OwnHeight;
    const int x = Def->CellX(index);
    for (const TTableRow* r = Next; r && r->IsContinuedAt(x); r = r->Next) h += r->OwnHeight;
    return ClampTwips(h);
}

int TTableRow::LeftEdge(const TRect& r) const {
    std::int64_t left = r.Left;
    if (Def) {
        // Negative when the row is wider than the area, which then pushes it out to the left. In
        // an area of 9000, a row of 6000 moves by 3000 for alignment 1 and by 1500 for alignment
        // 3.
        const int free = r.Width() - Width();
        if (Def->Align == 1) left += free;
        if (Def->Align == 3) left += free / 2;
        left += Def->RowLeft();
    }
    return ClampTwips(left);
}

void TTableRow::Draw(TDrawingSurface& s, const TRect& r) const {
    if (!Def) return;
    const TTableDef& d = *Def;
    const int left = LeftEdge(r);
    const int top = r.Top;
    const int n = d.CellCount();
    // Shading first, so borders and text stay on top.
    for (int i = 0; i < n; ++i) {
        const TCellDef& c = d.Cells[static_cast<std::size_t>(i)];
        // The cell that starts the merge has filled the whole merged height already.
        if (c.VMerge == 2) continue;
        const std::uint32_t color = c.Color();
        if (color == kNoColor) continue;
        const int x = left + d.CellX(i);
        s.FillRect({x, top, x + c.Width, top + MergedHeight(i)}, color);
    }
    // The previous row's bottom borders along this row's top (they begin a page after a split).
    if (Prev && Prev->Def) {
        const TTableDef& pd = *Prev->Def;
        for (int i = 0; i < pd.CellCount(); ++i) {
            const TCellDef& c = pd.Cells[static_cast<std::size_t>(i)];
            // The shading above has just covered the border the previous row drew here, so it is
            // drawn again. A cell that continues into this row has no border at this place.
            if (c.Sides[kBottom].Width <= 0 || IsContinuedAt(pd.CellX(i))) continue;
            const int x = left + pd.CellX(i);
            s.FillRect({x, top, x + c.Width, top + c.Sides[kBottom].Width}, c.Sides[kBottom].Color);
        }
    }
    for (int i = 0; i < n; ++i) {
        const TCellDef& c = d.Cells[static_cast<std::size_t>(i)];
        const int x = left + d.CellX(i);
        const int merged = MergedHeight(i);
        const TCellContent* content = CellContent(i);
        if (c.VMerge != 2 && content) {
            const std::uint32_t color = c.Color();
            const std::uint32_t savedFill = s.FillColor();
            // Lets the surface choose white for black text on a dark cell. The old fill is put
            // back after the content, so the next cell without shading sees the colour behind the
            // table.
            if (color != kNoColor) s.SetFillColor(color);
            const int padL = d.CellPadLeft(i);
            if (c.TextDir == 1) {
                // The origin goes to the bottom left of the cell, from where the turned lines run
                // upwards; their length is the merged height, the width Format gave the content.
                s.PushTransform(x + padL, top + merged, 1);
                content->Draw(s, {0, 0, merged, c.Width});
                s.PopTransform();
            } else if (c.TextDir == 2) {
                // Turned the other way, the lines start at the top right corner and run down, with
                // the left padding now taken from the right side.
                s.PushTransform(x + c.Width - padL, top, -1);
                content->Draw(s, {0, 0, merged, c.Width});
                s.PopTransform();
            } else {
                int y = top + TopSpace;
                // With a merged height of 1000, a content of 400 and a top space of 20, 580 is
                // free: centred text starts at 310 and bottom-aligned text at 600. Content that is
                // too tall stays at the top.
                const int free = merged - content->Height() - TopSpace;
                if (c.VAlign == 1 && free > 0) y += free / 2;
                if (c.VAlign == 2 && free > 0) y += free;
                content->Draw(s, {x + padL, y, x + c.Width - d.CellPadRight(i), top + merged});
            }
            s.SetFillColor(savedFill);
        }
        const TBorderElement& bl = c.Sides[kLeft];
        const TBorderElement& br = c.Sides[kRight];
        if (bl.Width > 0)
            s.FillRect({x - bl.Width / 2, top, x - bl.Width / 2 + bl.Width, top + OwnHeight},
                       bl.Color);
        if (br.Width > 0)
            s.FillRect({x + c.Width - br.Width / 2, top, x + c.Width - br.Width / 2 + br.Width,
                        top + OwnHeight},
                       br.Color);
        if (c.VMerge != 2) {
            const TBorderElement& bt = c.Sides[kTop];
            const TBorderElement& bb = c.Sides[kBottom];
            if (bt.Width > 0) s.FillRect({x, top, x + c.Width, top + bt.Width}, bt.Color);
            if (bb.Width > 0)
                s.FillRect({x, top + merged, x + c.Width, top + merged + bb.Width}, bb.Color);
        }
    }
    if (!Next) {
        // Below the table: the bottom border of the cell that defines each column.
        for (int i = 0; i < n; ++i) {
            const int cx = d.CellX(i);
            const TTableRow* owner = this;
            while (owner->Prev && owner->IsContinuedAt(cx)) owner = owner->Prev;
            if (!owner->Def) continue;
            const int oi = owner->Def->CellAt(cx);
            if (oi < 0) continue;
            const TCellDef& c = owner->Def->Cells[static_cast<std::size_t>(oi)];
            const TBorderElement& bb = c.Sides[kBottom];
            if (bb.Width <= 0) continue;
            const int x = left + cx;
            // The width comes from this row's cell, as the owner's cell may be divided
            // differently.
            s.FillRect({x, top + OwnHeight, x + d.Cells[static_cast<std::size_t>(i)].Width,
                        top + OwnHeight + bb.Width},
                       bb.Color);
        }
    }
}

// ---- TTableParagraph ---------------------------------------------------------------------------

void TTableParagraph::AddRow(std::unique_ptr<TTableRow> row) {
    // The row must not be null. The links are plain pointers, while rows_ owns the rows, and they
    // have to be set before the move below empties row.
    if (!rows_.empty()) {
        rows_.back()->Next = row.get();
        row->Prev = rows_.back().get();
    }
    rows_.push_back(std::move(row));
    ForgetFormat();
}

TImage* TTableParagraph::SubItem(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

void TTableParagraph::Format(TDrawingSurface& s, int minHeight) {
    if (FormattedFor(s, minHeight)) return;
    // All rows are cleared before any is measured, because measuring a row also writes the top
    // space and the height of rows below it.
    for (auto& r : rows_) {
        r->OwnHeight = 0;
        r->TopSpace = 0;
        r->BottomValue = 0;
        r->Formatted = false;
    }
    header_ = nullptr;
    // Rows below the current one whose height a merged cell has raised already.
    std::vector<TTableRow*> raised;
    for (auto& owned : rows_) {
        TTableRow& r = *owned;
        if (!r.Def) r.Def = std::make_shared<TTableDef>();
        const TTableDef& d = *r.Def;
        int maxTop = 0, maxBottom = 0;
        for (const auto& c : d.Cells) {
            maxTop = std::max(maxTop, c.Sides[kTop].Width);
            maxBottom = std::max(maxBottom, c.Sides[kBottom].Width);
        }
        // The top space may already hold the bottom border of the row above. The two share the
        // room, so borders of 30 and 15 need 30.
        r.TopSpace = std::max(r.TopSpace, maxTop);
        r.BottomValue = maxBottom;
        const int rowHeight = d.RowHeight();
        for (int i = 0; i < d.CellCount(); ++i) {
            const TCellDef& c = d.Cells[static_cast<std::size_t>(i)];
            const int x = d.CellX(i);
            std::int64_t h;
            // Turned text and continued cells ask for no more than the row's set height; turned
            // text takes its line length from the row, so it can't decide the height.
            if (c.TextDir == 1 || c.TextDir == 2 || c.VMerge == 2) {
                h = d.ExactHeight() ? rowHeight - maxTop : rowHeight;
            } else {
                TCellContent* content = r.Cell(i);
                const int textWidth = c.Width - d.CellPadLeft(i) - d.CellPadRight(i);
                // Padding wider than the cell would leave nothing or less, so the content gets at
                // least one twip.
                content->SetWidth(std::max(textWidth, 1));
                content->Format(s, 0);
                h = d.ExactHeight() ? rowHeight - maxTop
                                    : std::max<std::int64_t>(content->Height(), rowHeight);
            }
            // The need of a merged cell is put on the last row it covers, so the rows above stay
            // as low as their other cells allow.
            TTableRow* last = &r;
            while (last->Next && last->Next->IsContinuedAt(x)) last = last->Next;
            const int need = ClampTwips(std::max<std::int64_t>(h, 0) + r.TopSpace);
            if (last->OwnHeight < need) {
                last->OwnHeight = need;
                if (last != &r && std::find(raised.begin(), raised.end(), last) == raised.end())
                    raised.push_back(last);
            }
        }
        // An exact height replaces what the cells asked for, including any raise from a merge, but
        // still leaves room for the borders at the top.
        if (d.ExactHeight()) r.OwnHeight = std::max(rowHeight, r.TopSpace);
        r.Formatted = true;
        if (!header_ && d.Header) header_ = &r;
        // Must happen before the next row is measured, since its cells add this space to their
        // needs.
        if (r.Next) r.Next->TopSpace = r.BottomValue;
        std::erase(raised, &r);
        // A raised height counts from the top of the row being measured, so each finished row
        // takes its part off. If a merged cell needs 1000 and its first row is 300 high, the last
        // row keeps 700. The finished row has left the list first, or it would be reduced by its
        // own height.
        for (TTableRow* f : raised) f->OwnHeight = std::max(0, f->OwnHeight - r.OwnHeight);
    }
    // Turned text is laid out along the cell's height over its merged rows.
    for (auto& owned : rows_) {
        TTableRow& r = *owned;
        for (int i = 0; i < r.Def->CellCount(); ++i) {
            const TCellDef& c = r.Def->Cells[static_cast<std::size_t>(i)];
            // This needs a second pass, because the merged height is known just after all rows are
            // measured. Continued cells draw no content and are skipped.
            if ((c.TextDir != 1 && c.TextDir != 2) || c.VMerge == 2) continue;
            TCellContent* content = r.Cell(i);
            content->SetWidth(std::max(r.MergedHeight(i), 1));
            content->Format(s, 0);
        }
    }
    std::int64_t h = 0;
    // The same heights move the rows down in Draw, so the total matches what is drawn, with the
    // bottom border of the last row included.
    for (auto& r : rows_) h += r->Height();
    height_ = ClampTwips(h);
    MarkFormatted(s, minHeight);
}

void TTableParagraph::Draw(TDrawingSurface& s, const TRect& r) const {
    int y = r.Top;
    for (const auto& row : rows_) {
        // Rows go from top to bottom, so that each can paint over and then redraw the border the
        // row above left in its top space.
        row->Draw(s, {r.Left, y, r.Right, r.Bottom});
        y += row->Height();
    }
}

}  // namespace korvant::layout
