/*
 * Breaks a built document into pages of placed items, then paints those pages or records their
 * text. FormatDocument applies each section's geometry and sends its content through PlaceItemOf;
 * formatables are split into lines, which pass PlaceLine, FitTest and PlaceElement and end in
 * Record. The shared state is the flow position pos_ in column column_, the items in held_ that
 * wait for the next paragraph, and the positioned objects of the current page. Pages store
 * pointers to items, so the document and the elements made here must outlive them.
 */
#include "report/layout/page_formatter.h"

#include "report/layout/drawing.h"

#include <algorithm>
#include <cmath>

namespace korvant::layout {

namespace {

// Paper from an inch to ten metres; a document asking for none or for a negative one gets the
// document's paper, then Letter.
int SanePaper(int size, int fallback, int standard) {
    if (size <= 0) size = fallback;
    if (size <= 0) size = standard;
    return std::clamp(size, 1440, 566929);
}

// Margins that leave the page no room are cut back so some room for content is kept.
void FitMargins(int page, int& a, int& b) {
    a = std::max(0, a);
    b = std::max(0, b);
    // Room is 720 twips, or half of a page shorter than 1440. With page 12240 and margins 15360
    // and 7680 the factor is 11520 / 23040 = 0.5, giving 7680 and 3840 and leaving 720. Both
    // margins shrink in proportion, and truncation rounds in favour of the content.
    const int room = std::min(720, page / 2);
    if (static_cast<std::int64_t>(a) + b > page - room) {
        const double f = static_cast<double>(page - room) / (static_cast<double>(a) + b);
        a = static_cast<int>(a * f);
        b = static_cast<int>(b * f);
    }
}

}  // namespace

// Returns the first position at or below y where an item of this height meets no reserved
// rectangle in the span left to right. Rectangles that merely touch the item do not count. The
// list is scanned again after a move because an earlier rectangle may now be in the way: with A at
// 200-300 and B at 100-200, y = 100 and height 50, the first pass moves to 200 past B, the second
// to 300 past A.
int TSpalteProfil::FreeFrom(int y, int height, int left, int right) const {
    // Each rectangle can push the position down once: the position only grows.
    for (std::size_t round = 0; round <= rects_.size(); ++round) {
        bool moved = false;
        for (const TRect& r : rects_) {
            if (r.Right <= left || r.Left >= right) continue;
            if (r.Bottom <= y || r.Top >= static_cast<std::int64_t>(y) + height) continue;
            y = r.Bottom;
            moved = true;
        }
        if (!moved) break;
    }
    return y;
}

// ---- TPageFormatter ----------------------------------------------------------------------------

TPageFormatter::TPageFormatter(TDrawingSurface& measure) : s_(measure) {}
TPageFormatter::~TPageFormatter() = default;

TRect TPageFormatter::ContentRect() const {
    return {page_.Left + marginLeft_, page_.Top + marginTop_, page_.Right - marginRight_,
            page_.Bottom - marginBottom_};
}

int TPageFormatter::ColumnWidth() const {
    const TRect c = ContentRect();
    // The gaps come off first: a content width of 9360 with two columns and spacing 720 gives 4320
    // each, so the second column starts 5040 to the right of the first.
    const int w = (c.Width() - (columns_ - 1) * columnSpacing_) / columns_;
    return std::max(w, 1);
}

int TPageFormatter::ColumnLeft(int column) const {
    return ContentRect().Left + column * (ColumnWidth() + columnSpacing_);
}

void TPageFormatter::UpdatePageInfo() {
    info_.PageNumber = pageCounter_;
    info_.PageCount = std::max(pageCount_, pageCounter_);
    info_.SectionNumber = sectionCounter_;
    info_.PageNumberText = OnPageNumber;
    // The surface keeps a pointer to this formatter's own info_, which FormatDocument takes away
    // again when it is done.
    s_.PageInfo = &info_;
}

// Stores the item's address, not a copy, and leaves placed_ alone, so a recorded header does not
// make the page count as filled.
void TPageFormatter::Record(const TImage& item, const TRect& r) {
    if (!pageOpen_) BeginPage();
    pages_.back().Items.push_back({&item, r});
}

void TPageFormatter::BeginPage() {
    ++pageCounter_;
    // Restarted numbering can lower pageCounter_; the maximum keeps the highest page number
    // reached.
    pageCount_ = std::max(pageCount_, pageCounter_);
    TLaidOutPage p;
    p.Number = pageCounter_;
    p.Section = sectionCounter_;
    p.PageRect = page_;
    p.Content = ContentRect();
    pages_.push_back(std::move(p));
    pageOpen_ = true;
    placed_ = false;
    flowTop_ = false;
    pos_ = ContentRect().Top;
    columnTop_ = pos_;
    profile_.Clear();
    lowest_ = 0;
    UpdatePageInfo();
}

namespace {

// Positioned objects lowest first; a stable sort keeps reading order among equals. Objects
// usually come in order already, which the check finds in one pass.
void SortByZ(std::vector<TPlacedItem>& items) {
    // The casts are unchecked: every Item in the list must be a TPageRelative, and both callers
    // put nothing else in.
    auto lower = [](const TPlacedItem& a, const TPlacedItem& b) {
        return static_cast<const TPageRelative*>(a.Item)->ZOrder <
               static_cast<const TPageRelative*>(b.Item)->ZOrder;
    };
    if (!std::is_sorted(items.begin(), items.end(), lower))
        std::stable_sort(items.begin(), items.end(), lower);
}

}  // namespace

void TPageFormatter::FinishPositionedObjects() {
    std::vector<TPlacedItem> below, above;
    for (const TPositioned& p : positioned_)
        (p.Object->BelowText ? below : above).push_back({p.Object, p.Rect});
    positioned_.clear();
    if (below.empty() && above.empty()) return;
    SortByZ(below);
    SortByZ(above);
    if (!pageOpen_) BeginPage();
    auto& items = pages_.back().Items;
    // PaintPage draws in list order, so inserting at the front puts these objects under everything
    // already recorded, while the others, appended at the end, are drawn over it.
    items.insert(items.begin(), below.begin(), below.end());
    items.insert(items.end(), above.begin(), above.end());
}

void TPageFormatter::EndPage() {
    // Calling this with no open page does nothing, so a page already closed by a section break is
    // not finished twice.
    if (!pageOpen_) return;
    FinishPositionedObjects();
    pageOpen_ = false;
}

void TPageFormatter::NewPage() {
    EndPage();
    BeginPage();
}

// Goes to the next column, or to a new page after the last one. It is the single way that overflow
// leaves a column, so an open box is closed here and remembered in reopen_ for PlaceLine to draw
// its top border again.
void TPageFormatter::MoveOn() {
    // A box that goes on in the next column is closed with its bottom border here.
    if (openBox_ && pageOpen_) {
        const TBorderElement& b = openBox_->Border->Sides[kBottom];
        if (b.Space() > 0) {
            // Only the pointer goes into the page, so made_ takes ownership. Moving the shared_ptr
            // does not move the object, and the recorded address stays good.
            auto cap = std::make_shared<TVerticalSpace>(*openBox_, b.Space(), kBottom, true);
            const int left = ColumnLeft(column_);
            Record(*cap, {left, pos_, left + ColumnWidth(), ContentRect().Bottom});
            made_.push_back(std::move(cap));
        }
        reopen_ = openBox_;
    }
    openBox_ = nullptr;
    column_ = (column_ + 1) % columns_;
    if (column_ == 0) {
        NewPage();
    } else {
        pos_ = columnTop_;
    }
    // Set after NewPage, because BeginPage clears it. It marks a column reached by overflow, where
    // PlaceLine drops collapsible space; a page begun by a break keeps such space.
    flowTop_ = true;
    // The free-width profile of the new column, from the page's positioned objects.
    profile_.Clear();
    // After a page change positioned_ is empty, as closing the page moved its objects into the
    // page; only a change of column on the same page finds any here.
    for (const TPositioned& p : positioned_)
        if (!p.Object->Overlay)
            profile_.Reserve({p.Rect.Left, p.Rect.Top - p.Object->WrapTop, p.Rect.Right,
                              p.Rect.Bottom + p.Object->WrapBottom});
}

void TPageFormatter::FitTest(std::int64_t height) {
    if (!pageOpen_) BeginPage();
    // With the content ending at 14400 and pos_ at 14000, a height of 400 stays and 401 moves on.
    // An item too tall for any column is left at the column top and runs over the bottom; without
    // that test it would leave an empty column behind.
    if (pos_ + height > ContentRect().Bottom && !AtColumnTop()) MoveOn();
}

void TPageFormatter::PlaceElement(const TImage& e) {
    if (!pageOpen_) BeginPage();
    const int h = e.Height();
    const int left = ColumnLeft(column_);
    const int right = left + ColumnWidth();
    if (!profile_.Empty()) {
        const int free = profile_.FreeFrom(pos_, h, left, right);
        // When the free place lies below the content, pos_ stops at its bottom edge, so an item
        // with any height fails FitTest and moves on. A pos_ already lower is never pulled back
        // up.
        if (free != pos_) pos_ = std::min(free, std::max(pos_, ContentRect().Bottom));
    }
    FitTest(h);
    // Asked for again because FitTest may have changed the column. The rectangle's bottom is the
    // end of the content, the space available, not the end of the item.
    const int colLeft = ColumnLeft(column_);
    Record(e, {colLeft, pos_, colLeft + ColumnWidth(), ContentRect().Bottom});
    pos_ = ClampTwips(static_cast<std::int64_t>(pos_) + h);
    placed_ = true;
    flowTop_ = false;
}

// Places one line or space of a paragraph and keeps track of its box. Lines with a border reserve
// room for the bottom border as well; this is what lets MoveOn put the closing border at pos_ when
// the next line does not fit.
void TPageFormatter::PlaceLine(const TImage& item) {
    const auto* space = dynamic_cast<const TTextSpace*>(&item);
    const TAttributedText* para = space ? &space->Owner() : nullptr;
    const bool boxed = para && para->HasBorderDef();
    if (boxed && !dynamic_cast<const TVerticalSpace*>(&item)) {
        // A line of a box needs the room of the box's bottom border below it at a page end.
        if (!pageOpen_) BeginPage();
        const int bottom = para->Border->Sides[kBottom].Space();
        FitTest(static_cast<std::int64_t>(item.Height()) + bottom);
        // Borders are compared by value, not by paragraph, so a box that runs on into another
        // paragraph with the same border is reopened too. The cap is placed before the line and
        // takes up room in the flow.
        if (reopen_ && AtColumnTop() && *reopen_->Border == *para->Border) {
            const TBorderElement& t = para->Border->Sides[kTop];
            if (t.Space() > 0) {
                auto cap = std::make_shared<TVerticalSpace>(*para, t.Space(), kTop, true);
                PlaceElement(*cap);
                made_.push_back(std::move(cap));
            }
        }
        reopen_ = nullptr;
        PlaceElement(item);
        // Set after the line is placed, so a move to the next column before a box's first line
        // does not draw a bottom border for a box that has not begun.
        openBox_ = para;
        return;
    }
    // The bottom border space ends the box, and so does anything without a border. Other vertical
    // spaces of a bordered paragraph leave openBox_ as it is.
    if (auto* v = dynamic_cast<const TVerticalSpace*>(&item); v && v->Border == kBottom)
        openBox_ = nullptr;
    else if (!boxed)
        openBox_ = nullptr;
    reopen_ = nullptr;
    if (auto* v = dynamic_cast<const TVerticalSpace*>(&item); v && v->Collapsible) {
        if (!pageOpen_) BeginPage();
        if (flowTop_ && AtColumnTop()) return;
        if (pos_ + static_cast<std::int64_t>(item.Height()) > ContentRect().Bottom &&
            !AtColumnTop()) {
            // What follows goes on in the next column.
            pos_ = ContentRect().Bottom;
            return;
        }
    }
    FitTest(item.Height());
    PlaceElement(item);
}

void TPageFormatter::FormatElement(TFormatable& f, int width) {
    // Comes before Format because page numbers in the text are measured with the current page
    // info, and their width can change the line breaks.
    UpdatePageInfo();
    f.SetWidth(width);
    f.Format(s_, 0);
}

void TPageFormatter::PlaceHeld() {
    if (held_.empty()) return;
    std::vector<const TImage*> held;
    held.swap(held_);
    std::int64_t total = 0;
    for (const TImage* h : held) total += h->Height();
    // Tests all held items as one block so they move on together. A block taller than a column
    // starts at its top and is then split item by item.
    FitTest(total);
    for (const TImage* h : held) {
        if (auto* p = dynamic_cast<const TPrintable*>(h); p && p->StartsNewPage) NewPage();
        PlaceLine(*h);
    }
}

// Works out the container from the object's two references, then puts the object in it. paraTop is
// the top of the paragraph the object belongs to and matters only when VRef is ColumnOrPara.
TRect TPageFormatter::PositionedRect(TPageRelative& obj, int paraTop) {
    const TRect content = ContentRect();
    TRect box;
    switch (obj.HRef) {
        case TRelRef::ColumnOrPara:
            box.Left = ColumnLeft(column_);
            box.Right = box.Left + ColumnWidth();
            break;
        case TRelRef::Margin:
            box.Left = content.Left;
            box.Right = content.Right;
            break;
        case TRelRef::Page:
            box.Left = page_.Left;
            box.Right = page_.Right;
            break;
    }
    switch (obj.VRef) {
        case TRelRef::ColumnOrPara:
            box.Top = paraTop;
            // The maximum keeps the box height from turning negative when the paragraph starts
            // below the content area.
            box.Bottom = std::max(paraTop, content.Bottom);
            break;
        case TRelRef::Margin:
            box.Top = content.Top;
            box.Bottom = content.Bottom;
            break;
        case TRelRef::Page:
            box.Top = page_.Top;
            box.Bottom = page_.Bottom;
            break;
    }
    UpdatePageInfo();
    // Prepare must run before the size is read, since the object sizes itself for the container
    // width.
    obj.Prepare(s_, box.Width());
    const int w = obj.Width(), h = obj.Height();
    auto place = [](TRelPos how, int offset, int start, int size, int length) {
        switch (how) {
            case TRelPos::Offset: return ClampTwips(static_cast<std::int64_t>(start) + offset);
            case TRelPos::Start: return start;
            // In a container from 1440 to 10800 an object 3000 wide starts at 1440 + (9360 - 3000)
            // / 2 = 4620. One wider than its container sticks out on both sides.
            case TRelPos::Centre: return start + (size - length) / 2;
            case TRelPos::End: return start + size - length;
        }
        return start;
    };
    TRect r;
    r.Left = place(obj.HPos, obj.X, box.Left, box.Width(), w);
    r.Top = place(obj.VPos, obj.Y, box.Top, box.Height(), h);
    r.Right = ClampTwips(static_cast<std::int64_t>(r.Left) + w);
    r.Bottom = ClampTwips(static_cast<std::int64_t>(r.Top) + h);
    return r;
}

void TPageFormatter::PlacePositioned(TPageRelative& obj) {
    if (!pageOpen_) BeginPage();
    // pos_ does not advance: the object is out of the flow, and later items avoid it only through
    // the rectangle reserved below. The wrap room widens that reservation, not the place where the
    // object is drawn.
    const TRect r = PositionedRect(obj, pos_);
    positioned_.push_back({&obj, r});
    if (!obj.Overlay)
        profile_.Reserve({r.Left, r.Top - obj.WrapTop, r.Right, r.Bottom + obj.WrapBottom});
    // Lets FormatDocument count an object that reaches below the last line of text.
    lowest_ = std::max(lowest_, r.Bottom);
    placed_ = true;
}

void TPageFormatter::PlaceItemOf(TFormatable& f, int index) {
    TImage* item = f.SubItem(index);
    if (!item) return;
    // A drawing object stands in the paragraph after it (a frame is that paragraph itself).
    // Objects in a row share that paragraph: the first one looks for it, once.
    auto standsInParagraph = [](const TImage* i) {
        auto* d = dynamic_cast<const TDrawingObject*>(i);
        return d && d->VRef == TRelRef::ColumnOrPara;
    };
    if (standsInParagraph(item) && (index == 0 || !standsInParagraph(f.SubItem(index - 1))))
        KeepWithAnchor(f, index);
    PlaceSubItem(*item);
}

// Moves on early if the first line of the anchor paragraph would not fit, so that the object,
// placed right after this at pos_, is in the same column as that line. It places nothing itself,
// and does nothing when no ordinary item follows.
void TPageFormatter::KeepWithAnchor(TFormatable& f, int index) {
    // The paragraph an object stands in is the next item that is not positioned itself; the
    // object goes where that paragraph's first line will go.
    for (int j = index + 1; j < f.Count(); ++j) {
        TImage* next = f.SubItem(j);
        if (!next || dynamic_cast<TPageRelative*>(next)) continue;
        std::int64_t h = 0;
        for (const TImage* held : held_) h += held->Height();
        auto* anchor = dynamic_cast<TFormatable*>(next);
        if (!anchor) {
            FitTest(h + next->Height());
            return;
        }
        FormatElement(*anchor, ColumnWidth());
        for (int k = 0; k < anchor->Count(); ++k) {
            const TImage* sub = anchor->SubItem(k);
            if (!sub) continue;
            h += sub->Height();
            // Spaces before the first real line count as well: 240 of space and a line of 280 need
            // 520. Without a real line the paragraph's whole height is used.
            if (auto* p = dynamic_cast<const TPrintable*>(sub); p && !p->SpacingOnly) break;
        }
        FitTest(h);
        return;
    }
}

// Records the objects of a header or footer straight into the page instead of through positioned_,
// so they reserve no room in the body's columns. Called after the sequence itself is recorded,
// which puts them over its text.
void TPageFormatter::RecordSequenceObjects(TTextSequence& seq, int top) {
    // The paragraph an object stands in begins after the items before it.
    std::int64_t y = top;
    std::vector<TPlacedItem> objects;
    for (const auto& i : seq.Items()) {
        if (auto* r = dynamic_cast<TPageRelative*>(i.get()))
            objects.push_back({r, PositionedRect(*r, ClampTwips(y))});
        else
            y += i->Height();
    }
    SortByZ(objects);
    for (const TPlacedItem& o : objects) Record(*o.Item, o.Rect);
}

void TPageFormatter::PlaceSubItem(TImage& item) {
    if (auto* f = dynamic_cast<TFormatable*>(&item)) {
        FormatElement(*f, ColumnWidth());
        PlaceFormatable(*f);
    } else if (auto* r = dynamic_cast<TPageRelative*>(&item)) {
        PlacePositioned(*r);
    } else {
        // The break comes before PlaceHeld, so held items go to the new page together with this
        // one.
        if (auto* p = dynamic_cast<TPrintable*>(&item); p && p->StartsNewPage) NewPage();
        PlaceHeld();
        FitTest(item.Height());
        PlaceElement(item);
    }
}

// Places a formatted paragraph, table or sequence item by item. The tests for keeping things
// together come first, because once a line is recorded it is not moved again.
void TPageFormatter::PlaceFormatable(TFormatable& f) {
    const int n = f.Count();
    if (f.PageBreakBefore()) {
        // Held items stay on the old page here: an explicit page break wins over keeping with the
        // next paragraph.
        PlaceHeld();
        // A page that holds nothing yet is the new page already.
        if (placed_ || !pageOpen_) NewPage();
    } else if (f.KeepTogether()) {
        std::int64_t held = 0;
        for (const TImage* h : held_) held += h->Height();
        FitTest(held + f.Height());
    }
    if (f.KeepWithNext()) {
        // Nothing is placed yet. Several such paragraphs in a row pile up in held_ until one
        // without the setting arrives or the section ends.
        for (int i = 0; i < n; ++i)
            if (TImage* item = f.SubItem(i)) held_.push_back(item);
        return;
    }
    auto counts = [](const TImage* item) {
        auto* p = dynamic_cast<const TPrintable*>(item);
        return p && !p->SpacingOnly;
    };
    int secondToLast = -1, lastCounted = -1;
    if (f.WidowControl() || !held_.empty()) {
        // What is held goes along with the first two lines of a widow-controlled paragraph,
        // and with the first line of any other, as word processors keep them.
        const int needed = f.WidowControl() ? 2 : 1;
        // With 400 held, a space of 120 and lines of 280, a widow-controlled paragraph needs 400 +
        // 120 + 280 + 280 = 1080. This is tested before PlaceHeld, as held items already placed
        // could not follow the lines.
        std::int64_t h = 0;
        for (const TImage* item : held_) h += item->Height();
        int counted = 0;
        bool tested = false;
        for (int i = 0; i < n; ++i) {
            const TImage* item = f.SubItem(i);
            if (!item) continue;
            h += item->Height();
            if (counts(item) && ++counted == needed) {
                FitTest(h);
                tested = true;
                break;
            }
        }
        // Fewer lines than that: what is held stays with all of it.
        if (!tested && !held_.empty()) FitTest(h);
    }
    if (f.WidowControl()) {
        // Finds the last two real lines from the end, passing over trailing spaces. With a single
        // line secondToLast stays -1 and the test in the loop below never applies.
        for (int i = n - 1; i >= 0 && secondToLast < 0; --i) {
            const TImage* item = f.SubItem(i);
            if (!item || !counts(item)) continue;
            if (lastCounted < 0)
                lastCounted = i;
            else
                secondToLast = i;
        }
    }
    PlaceHeld();
    auto* table = dynamic_cast<TTableParagraph*>(&f);
    TTableRow* headerRow = table ? table->HeaderRow() : nullptr;
    for (int i = 0; i < n; ++i) {
        TImage* item = f.SubItem(i);
        if (!item) continue;
        if (dynamic_cast<TFormatable*>(item) || dynamic_cast<TPageRelative*>(item)) {
            PlaceItemOf(f, i);
            continue;
        }
        if (auto* p = dynamic_cast<TPrintable*>(item); p && p->StartsNewPage) NewPage();
        // The second to last line moves on when the last would not fit under it, so the last line
        // never stands alone: with five lines and room for four, lines four and five go over
        // together.
        if (i == secondToLast && lastCounted >= 0)
            FitTest(static_cast<std::int64_t>(item->Height()) + f.SubItem(lastCounted)->Height());
        const bool spacing = dynamic_cast<const TVerticalSpace*>(item) &&
                             static_cast<const TVerticalSpace*>(item)->Collapsible;
        // Collapsible space skips the fit test, since PlaceLine lets it vanish at a column end
        // instead of carrying it over.
        if (!spacing) {
            FitTest(item->Height());
            // FitTest has run, so AtColumnTop speaks of the column the row will really stand in.
            // The header row is repeated there, but not above the table's first item or above
            // itself; the same row object is recorded again each time.
            if (AtColumnTop() && i > 0 && headerRow && headerRow != item) PlaceElement(*headerRow);
        }
        // A nested formatable earlier in this loop may have left items in held_; they must precede
        // this line to keep the reading order.
        PlaceHeld();
        PlaceLine(*item);
    }
}

void TPageFormatter::ApplySection(TBuildSection& section, TBuildDocument& doc) {
    ++sectionCounter_;
    const int kind = sectionCounter_ == 1 ? kBreakFirst : section.Break;
    // The old page is closed while page_ and the margins still hold the values it was laid out
    // with.
    if (kind >= kBreakColumn && kind <= kBreakOdd) EndPage();
    const int w = SanePaper(section.PageWidth, doc.PaperWidth, 12240);
    const int h = SanePaper(section.PageHeight, doc.PaperHeight, 15840);
    page_ = {0, 0, w, h};
    marginLeft_ = section.MarginLeft == kUnset ? doc.MarginLeft : section.MarginLeft;
    marginRight_ = section.MarginRight == kUnset ? doc.MarginRight : section.MarginRight;
    marginTop_ = section.MarginTop == kUnset ? doc.MarginTop : section.MarginTop;
    marginBottom_ = section.MarginBottom == kUnset ? doc.MarginBottom : section.MarginBottom;
    FitMargins(w, marginLeft_, marginRight_);
    FitMargins(h, marginTop_, marginBottom_);
    // One less, because BeginPage counts up before it numbers the page: a start of 5 sets 4 here
    // and the next page begun is 5.
    if (section.PageNumberRestart) pageCounter_ = section.PageNumberStart - 1;
    columns_ = std::clamp(section.Columns, 1, 32);
    columnSpacing_ = std::max(0, section.ColumnSpacing);
    // Drops columns until each has at least one twip. A width of 5000 with spacing 720 cannot hold
    // eight, as seven gaps take 5040; seven columns get 680 / 7 = 97 each.
    while (columns_ > 1 && (ContentRect().Width() - (columns_ - 1) * columnSpacing_) / columns_ < 1)
        --columns_;
    column_ = 0;
    if (kind >= kBreakColumn || !pageOpen_) {
        NewPage();
    } else {
        // A section that goes on on the same page starts its columns where the last one ended.
        columnTop_ = pos_;
    }
}

int TPageFormatter::FormatDocument(TBuildDocument& doc) {
    pages_.clear();
    pageCounter_ = 0;
    sectionCounter_ = 0;
    pageOpen_ = false;
    held_.clear();
    positioned_.clear();
    for (auto& section : doc.Sections) {
        ApplySection(*section, doc);
        for (int i = 0; i < section->Content.Count(); ++i) PlaceItemOf(section->Content, i);
        // What waits for a next paragraph at the end of a section is placed all the same.
        PlaceHeld();
    }
    // Read before the page is closed: how far down the last page is used, by the flow or by a
    // positioned object.
    const int used = std::max(pos_, lowest_);
    EndPage();
    // PageInfo points into this formatter, so the surface must not keep it after the formatter is
    // gone.
    s_.PageInfo = nullptr;
    return used;
}

// ---- THFPageFormatter --------------------------------------------------------------------------

TRect THFPageFormatter::ContentRect() const {
    TRect r = TPageFormatter::ContentRect();
    // A tall header pushes the content down: with a top margin of 1440, a header at 720 and 1000
    // high gives a total of 1720, and the content starts there. A short one leaves the margin in
    // force. The footer works the same way from below.
    if (header_) r.Top = page_.Top + std::max(marginTop_, headerTotal_);
    if (footer_) r.Bottom = page_.Bottom - std::max(marginBottom_, footerTotal_);
    // A header and a footer that fill the page still leave a line's room for the content.
    if (r.Bottom <= r.Top) r.Bottom = r.Top + 1;
    return r;
}

void THFPageFormatter::BeginPage() {
    // The base opens the page first; Record would otherwise find none open and begin another. The
    // one header object is recorded on each page, and its page number is settled when the page is
    // painted.
    TPageFormatter::BeginPage();
    if (header_) {
        const TRect c = ContentRect();
        Record(*header_, {c.Left, page_.Top + headerY_, c.Right, c.Top});
        RecordSequenceObjects(*header_, page_.Top + headerY_);
    }
}

void THFPageFormatter::EndPage() {
    if (!pageOpen_) return;
    FinishPositionedObjects();
    // A page on which nothing was placed has no footer, unless its header reaches below the
    // top margin.
    const bool headerBelowMargin = header_ && headerTotal_ > marginTop_;
    if (footer_ && (placed_ || headerBelowMargin)) {
        const TRect c = ContentRect();
        // The footer hangs from the bottom edge: page 15840, distance 720 and height 300 put its
        // top at 14820.
        const int top = page_.Bottom - footerY_ - footer_->Height();
        Record(*footer_, {c.Left, top, c.Right, page_.Bottom - footerY_});
        RecordSequenceObjects(*footer_, top);
    }
    pageOpen_ = false;
}

void THFPageFormatter::ApplySection(TBuildSection& section, TBuildDocument& doc) {
    // Tests for 0 where the base class tests for 1, as the base has not yet counted this section.
    const int kind = sectionCounter_ == 0 ? kBreakFirst : section.Break;
    // Done here, before header_ and footer_ are replaced, so that the old page still gets its own
    // section's footer.
    if (kind >= kBreakColumn && kind <= kBreakOdd) EndPage();
    // A section on a right-hand (odd) or left-hand (even) page gets a blank page before it
    // where needed.
    if ((kind == kBreakOdd && pageCounter_ % 2 == 1) ||
        (kind == kBreakEven && pageCounter_ % 2 == 0 && pageCounter_ > 0)) {
        // An odd section after page 3 gets a blank page 4 and starts on 5. The blank page is begun
        // with the previous section's header and geometry.
        BeginPage();
        EndPage();
    }
    header_ =
        section.Headers[kHeader] ? section.Headers[kHeader].get() : section.Headers[kHeaderR].get();
    footer_ =
        section.Headers[kFooter] ? section.Headers[kFooter].get() : section.Headers[kFooterR].get();
    headerY_ = std::max(0, section.HeaderY);
    footerY_ = std::max(0, section.FooterY);
    // The geometry first, so that headers and footers are formatted for the content width.
    headerTotal_ = footerTotal_ = 0;
    TTextSequence* header = header_;
    TTextSequence* footer = footer_;
    // Cleared so that the page the base opens records no header that has yet to be formatted for
    // this section.
    header_ = footer_ = nullptr;
    TPageFormatter::ApplySection(section, doc);
    // ApplySection began the section's page without a header; it is formatted now and the page
    // gets it.
    header_ = header;
    footer_ = footer;
    const int width = TPageFormatter::ContentRect().Width();
    if (header_) {
        FormatElement(*header_, width);
        headerTotal_ = ClampTwips(static_cast<std::int64_t>(headerY_) + header_->Height());
    }
    if (footer_) {
        FormatElement(*footer_, width);
        footerTotal_ = ClampTwips(static_cast<std::int64_t>(footerY_) + footer_->Height());
    }
    // Holds only for a page just begun. A section that goes on along a page with content leaves
    // that page's header and content area alone; the new header appears from the next page.
    if (pageOpen_ && !placed_ && pages_.back().Items.empty()) {
        // The section's first page: its header and content area follow the new settings.
        pos_ = ContentRect().Top;
        columnTop_ = pos_;
        pages_.back().Content = ContentRect();
        if (header_) {
            const TRect c = ContentRect();
            Record(*header_, {c.Left, page_.Top + headerY_, c.Right, c.Top});
            RecordSequenceObjects(*header_, page_.Top + headerY_);
        }
    }
}

TDocumentLayout LayoutDocument(TBuildDocument& doc, TDrawingSurface& measure) {
    THFPageFormatter f(measure);
    f.FormatDocument(doc);
    TDocumentLayout out;
    out.Pages = f.Pages();
    out.PageCount = f.PageCount();
    // The pages point to border caps the formatter made, so ownership goes out with the result;
    // the rest of the items still belong to doc.
    out.Made = f.TakeMadeElements();
    return out;
}

// ---- painting ----------------------------------------------------------------------------------

void PaintPage(const TLaidOutPage& page, TDrawingSurface& s, int pageCount,
               const std::function<std::string(int)>& pageNumberText) {
    TPageInfo info;
    info.PageNumber = page.Number;
    info.PageCount = pageCount;
    info.SectionNumber = page.Section;
    info.PageNumberText = pageNumberText;
    const TPageInfo* saved = s.PageInfo;
    s.PageInfo = &info;
    for (const TPlacedItem& item : page.Items) item.Item->Draw(s, item.Rect);
    // info is local, so the surface must get its old pointer back before the function returns.
    s.PageInfo = saved;
}

// ---- TTextRecorder -----------------------------------------------------------------------------

void TTextRecorder::SetFont(const TFontExt& font) {
    // Both need the font: the recorder for its own hidden-text test, and m_ because it does the
    // measuring.
    TDrawingSurface::SetFont(font);
    m_.SetFont(font);
}

double TTextRecorder::TextWidth(std::string_view text) { return m_.TextWidth(text); }
TFaceMetrics TTextRecorder::LineMetrics() { return m_.LineMetrics(); }

void TTextRecorder::DrawText(double x, double baseline, std::string_view text, double justify) {
    if (text.empty() || font_.Has(kHidden)) return;
    double dx = 0, dy = 0;
    for (const TPoint& p : offsets_) {
        dx += p.X;
        dy += p.Y;
    }
    // The end includes the extra justification width, so that the next run of a justified line is
    // seen by Words to start where this one stops.
    const double width = m_.TextWidth(text) + justify;
    runs_.push_back({x + dx, x + dx + width, baseline + dy, std::string(text), turned_});
}

void TTextRecorder::PushTransform(int dx, int dy, int quarterTurns) {
    offsets_.push_back({dx, dy});
    turned_ += quarterTurns != 0;
}

void TTextRecorder::PopTransform() {
    if (offsets_.empty()) return;
    offsets_.pop_back();
    if (turned_ > 0) --turned_;
}

// Joins runs back into words, since a change of font can split one. "Hel" ending at 500 and "lo"
// starting at 501 on the same baseline give "Hello"; a gap of 2 twips or more starts a new word.
// Turned runs are never joined to others, and blanks in a row yield no empty words.
std::vector<std::string> TTextRecorder::Words() const {
    std::vector<std::string> words;
    std::string word;
    const TRun* prev = nullptr;
    auto flush = [&]() {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (const TRun& r : runs_) {
        // A run that goes on where the last one ended, on its baseline, continues its word.
        const bool joined = prev && !r.Turned && !prev->Turned &&
                            std::fabs(r.Baseline - prev->Baseline) < 1 &&
                            std::fabs(r.X - prev->End) < 2;
        if (!joined) flush();
        for (char c : r.Text) {
            if (c == ' ')
                flush();
            else
                word.push_back(c);
        }
        prev = &r;
    }
    flush();
    return words;
}

}  // namespace korvant::layout
