/*
 * Places shapes in twips and hands them to a TDrawingSurface. A shape's position is relative to
 * whatever contains it, so DrawAt receives the container's offset and Bounds adds the shape's own
 * corner; a group passes its corner down as the members' offset, while a callout passes its offset
 * on unchanged. TDrawingObject links such a tree to the page: Settle derives its placement from
 * the graphic's Extent, and Draw turns the page rectangle back into an offset. Prepare has to run
 * before drawing, since that is where text box content is formatted.
 */
#include "report/layout/drawing.h"

#include <algorithm>

namespace korvant::layout {

// ---- TRectGraphic ------------------------------------------------------------------------------

TRect TRectGraphic::Bounds(int dx, int dy) const {
    // Sums are widened to 64 bits before clamping, so a large offset cannot overflow int. The far
    // edges start from the clamped corner, which keeps the size when only the corner was clamped.
    const int left = ClampTwips(static_cast<std::int64_t>(Left) + dx);
    const int top = ClampTwips(static_cast<std::int64_t>(Top) + dy);
    return {left, top, ClampTwips(static_cast<std::int64_t>(left) + Width()),
            ClampTwips(static_cast<std::int64_t>(top) + Height())};
}

TPenExt TRectGraphic::Pen() const {
    // A pen of no width is the device's thinnest line, as on the devices documents come from.
    return {LineWidth, LineColor, LineStyle, LineWidth <= 0};
}

void TRectangle::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    s.DrawRectangle(Bounds(dx, dy), Pen(), FillColor);
}

void TEllipse::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    s.DrawEllipse(Bounds(dx, dy), Pen(), FillColor);
}

// ---- TArc --------------------------------------------------------------------------------------

TRect TArc::Ellipse() const {
    // The box holds just one quarter of the ellipse, so the full ellipse is twice as wide and
    // high. Unflipped, a box at 100,200 of 50 by 30 has its centre at 100,230 and gives {50, 200,
    // 150, 260}.
    const TRect b = Bounds();
    const int w = b.Width(), h = b.Height();
    // The ellipse's centre is the corner the arc bends around.
    const int cx = FlipX ? b.Right : b.Left;
    const int cy = FlipY ? b.Top : b.Bottom;
    return {cx - w, cy - h, cx + w, cy + h};
}

// The quarter chosen must match the centre corner picked in Ellipse(), or the arc would leave its
// box.
int TArc::StartAngle() const {
    // Unflipped the top right quarter (0 to 90 degrees), anticlockwise from three o'clock.
    if (FlipX) return FlipY ? 180 : 90;
    return FlipY ? 270 : 0;
}

void TArc::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    TRect e = Ellipse();
    e = {ClampTwips(static_cast<std::int64_t>(e.Left) + dx),
         ClampTwips(static_cast<std::int64_t>(e.Top) + dy),
         ClampTwips(static_cast<std::int64_t>(e.Right) + dx),
         ClampTwips(static_cast<std::int64_t>(e.Bottom) + dy)};
    s.DrawArc(e, StartAngle(), 90, Pen());
}

// ---- TPolyLine ---------------------------------------------------------------------------------

void TPolyLine::SetPointCount(std::int64_t n) {
    // Only the count is recorded; no memory is taken for points until they arrive.
    count_ = static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, MaxPoints));
    Points.clear();
    next_ = 0;
}

// X comes before Y: this fills the current point without moving on, so a second X in a row
// replaces the first. False means MaxPoints is reached and the value is dropped.
bool TPolyLine::SetX(int x) {
    if (next_ >= Points.size()) {
        if (Points.size() >= static_cast<std::size_t>(MaxPoints)) return false;
        Points.push_back({});
    }
    Points[next_].X = x;
    return true;
}

bool TPolyLine::SetY(int y) {
    if (next_ >= Points.size()) {
        if (Points.size() >= static_cast<std::size_t>(MaxPoints)) return false;
        Points.push_back({});
    }
    Points[next_].Y = y;
    // Y completes the point; the next SetX starts a new one.
    ++next_;
    return true;
}

void TPolyLine::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    if (PointCount() < 2) return;
    const TRect b = Bounds(dx, dy);
    std::vector<TPoint> moved;
    moved.reserve(PointCount());
    for (const TPoint& p : Points)
        moved.push_back({ClampTwips(static_cast<std::int64_t>(b.Left) + p.X),
                         ClampTwips(static_cast<std::int64_t>(b.Top) + p.Y)});
    // The surface gets exactly PointCount() points: surplus ones are cut, and ones never read sit
    // at the box's top left corner.
    moved.resize(PointCount(), TPoint{b.Left, b.Top});
    if (Closed)
        s.DrawPolygon(moved, Pen(), FillColor);
    else
        s.DrawPolyline(moved, Pen());
}

// ---- TTextBox ----------------------------------------------------------------------------------

int TTextBox::InnerWidth() const {
    // Negative margins count as zero: a width of 2000 with margins 150 and -50 leaves 1850. The
    // result is at least 1, even when the margins exceed the box.
    const std::int64_t inner =
        static_cast<std::int64_t>(Width()) - std::max(0, MarginLeft) - std::max(0, MarginRight);
    return std::max(1, ClampTwips(inner));
}

void TTextBox::Prepare(TDrawingSurface& s) {
    // The width is set before formatting, and DrawAt uses the same InnerWidth(), so lines are
    // drawn at the width they were broken for.
    Text.SetWidth(InnerWidth());
    Text.Format(s, Height());
}

void TTextBox::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    const TRect b = Bounds(dx, dy);
    // The outline only with a pen of some width; a fill of its own in any case.
    const TPenExt pen{LineWidth, LineColor, LineStyle};
    if (LineWidth > 0 || FillColor != kNoColor) s.DrawRectangle(b, pen, FillColor);
    const int left = std::max(0, MarginLeft), top = std::max(0, MarginTop);
    // Kept from rising above the box's top, so a large bottom margin gives an empty clip rather
    // than an inverted one.
    const int bottom = std::max(
        b.Top, ClampTwips(static_cast<std::int64_t>(b.Bottom) - std::max(0, MarginBottom)));
    // Text that reaches left of the box (a negative indent) is kept.
    s.SetClip({ClampTwips(static_cast<std::int64_t>(b.Left) - 1000), b.Top, b.Right, bottom});
    const int x = ClampTwips(static_cast<std::int64_t>(b.Left) + left);
    const int y = ClampTwips(static_cast<std::int64_t>(b.Top) + top);
    Text.Draw(s, {x, y, ClampTwips(static_cast<std::int64_t>(x) + InnerWidth()), bottom});
    // Cleared before the inner objects are drawn: they may extend past the box, and a text box
    // among them sets and clears the clip itself.
    s.ClearClip();
    // Objects of the text stand where their paragraph begins, the box's inside their page;
    // lowest z-order first, equal ones in reading order, as on a page.
    struct TInside {
        const TPageRelative* Object;
        int Top;
    };
    std::vector<TInside> objects;
    // Running top of the next paragraph; objects add no height to it. With y at 300 and items of
    // 240 and 260 before it, an object whose Y is 50 lands at 850.
    std::int64_t paraTop = y;
    for (const auto& i : Text.Items()) {
        if (auto* o = dynamic_cast<const TPageRelative*>(i.get()))
            objects.push_back({o, ClampTwips(paraTop + o->Y)});
        else
            paraTop += i->Height();
    }
    std::stable_sort(objects.begin(), objects.end(), [](const TInside& a, const TInside& b) {
        return a.Object->ZOrder < b.Object->ZOrder;
    });
    for (const TInside& i : objects) {
        const TPageRelative* o = i.Object;
        const int ox = ClampTwips(static_cast<std::int64_t>(x) + o->X);
        o->Draw(s, {ox, i.Top, ClampTwips(static_cast<std::int64_t>(ox) + o->Width()),
                    ClampTwips(static_cast<std::int64_t>(i.Top) + o->Height())});
    }
}

// ---- TCallOutGraphic, TGroupGraphic ------------------------------------------------------------

namespace {

// An empty rectangle still counts as a point and stretches the result to its position.
TRect Union(const TRect& a, const TRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

TRect Moved(const TRect& r, int dx, int dy) {
    return {ClampTwips(static_cast<std::int64_t>(r.Left) + dx),
            ClampTwips(static_cast<std::int64_t>(r.Top) + dy),
            ClampTwips(static_cast<std::int64_t>(r.Right) + dx),
            ClampTwips(static_cast<std::int64_t>(r.Bottom) + dy)};
}

}  // namespace

// A size of its own wins over the parts. Otherwise the parts' extents are used unshifted, because
// DrawAt does not add the callout's Left and Top either.
TRect TCallOutGraphic::Extent() const {
    if (Width() > 0 || Height() > 0 || (!Line && !Box)) return Bounds();
    if (Line && Box) return Union(Line->Extent(), Box->Extent());
    return Line ? Line->Extent() : Box->Extent();
}

TRect TGroupGraphic::Extent() const {
    if (Width() > 0 || Height() > 0 || Members.empty()) return Bounds();
    // Each member once: nested groups would multiply the work otherwise.
    TRect r = Members.front()->Extent();
    for (std::size_t i = 1; i < Members.size(); ++i) r = Union(r, Members[i]->Extent());
    // Members are relative to the group's corner. For a sizeless group at 500,100, a member
    // spanning 0 to 300 across and 20 to 80 down gives {500, 120, 800, 180}.
    return Moved(r, Left, Top);
}

void TCallOutGraphic::Prepare(TDrawingSurface& s) {
    if (Box) Box->Prepare(s);
}

void TCallOutGraphic::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    if (Line) Line->DrawAt(s, dx, dy);
    if (Box) Box->DrawAt(s, dx, dy);
}

void TGroupGraphic::Prepare(TDrawingSurface& s) {
    // Members must not be null; unlike a callout's parts, they are used unchecked here, in Extent
    // and in DrawAt.
    for (auto& m : Members) m->Prepare(s);
}

void TGroupGraphic::DrawAt(TDrawingSurface& s, int dx, int dy) const {
    const TRect b = Bounds(dx, dy);
    for (const auto& m : Members) m->DrawAt(s, b.Left, b.Top);
}

// ---- TDrawingObject ----------------------------------------------------------------------------

void TDrawingObject::SetGraphic(std::unique_ptr<TRectGraphic> g) {
    // Takes ownership; null is accepted and leaves an empty extent.
    graphic_ = std::move(g);
    Settle();
}

// Overwrites the position modes, X, Y and Overlay, so values set on them from outside last only
// until the next call.
void TDrawingObject::Settle() {
    HPos = TRelPos::Offset;
    VPos = TRelPos::Offset;
    extent_ = graphic_ ? graphic_->Extent() : TRect{};
    // A negative width or height collapses to zero at the left or top edge.
    if (extent_.Right < extent_.Left) extent_.Right = extent_.Left;
    if (extent_.Bottom < extent_.Top) extent_.Bottom = extent_.Top;
    X = extent_.Left;
    Y = extent_.Top;
    Overlay = !Wrap;
}

void TDrawingObject::Prepare(TDrawingSurface& s, int) {
    // Settled again so that changes made to the graphic since SetGraphic count.
    Settle();
    if (graphic_) graphic_->Prepare(s);
}

void TDrawingObject::Draw(TDrawingSurface& s, const TRect& r) const {
    if (!graphic_) return;
    // DrawAt adds the graphic's own position again, so it is subtracted first: with X at 700 and
    // r.Left at 2000 the offset is 1300, and the graphic's extent starts at 2000. Only the corner
    // of r matters; nothing is scaled to its size.
    graphic_->DrawAt(s, ClampTwips(static_cast<std::int64_t>(r.Left) - X),
                     ClampTwips(static_cast<std::int64_t>(r.Top) - Y));
}

}  // namespace korvant::layout
