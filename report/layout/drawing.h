// Drawing objects: lines, boxes, ellipses, arcs, polylines, text boxes, callouts and groups of
// them, each a graphic in a rectangle, held by a page-relative object that the page formatter
// places relative to the paragraph, the margins, the column or the page and draws when the page
// ends. Lengths are twips.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "report/layout/elements.h"
#include "report/layout/sequence.h"

namespace korvant::layout {

// The line styles of a graphic (the pen styles of the surface).
enum TLineStyle : int {
    kLineSolid = 0,
    kLineDash = 1,
    kLineDot = 2,
    kLineDashDot = 3,
    kLineDashDotDot = 4,
    kLineHollow = 5
};

// A graphic in a rectangle with its pen and fill. The rectangle is relative to where the graphic
// is drawn from: the anchor of its object, or the group it belongs to.
class TRectGraphic : public TImage {
public:
    int Left = 0, Top = 0;        // "\dpx", "\dpy"
    int SizeX = 0, SizeY = 0;     // "\dpxsize", "\dpysize"
    int LineStyle = kLineSolid;   // TLineStyle
    int LineWidth = 0;            // 0: a hairline
    std::uint32_t LineColor = 0;  // red + green * 256 + blue * 65536
    std::uint32_t FillColor = kNoColor;
    // Kept, not drawn.
    std::uint32_t FillForeColor = 0;
    int LineGray = 0, FillBackGray = 0, FillForeGray = 0, FillPattern = 0;

    int Width() const override { return SizeX > 0 ? SizeX : 0; }
    int Height() const override { return SizeY > 0 ? SizeY : 0; }
    void SetWidth(int w) override { SizeX = w; }
    void SetHeight(int h) override { SizeY = h; }
    // Drawn with `r`'s top left corner as the origin of its rectangle.
    void Draw(TDrawingSurface& s, const TRect& r) const override { DrawAt(s, r.Left, r.Top); }
    // Draws with its rectangle moved by (dx, dy).
    virtual void DrawAt(TDrawingSurface& s, int dx, int dy) const = 0;
    // Formats the text it holds for the measuring surface (text boxes).
    virtual void Prepare(TDrawingSurface&) {}

    TRect Bounds(int dx = 0, int dy = 0) const;
    // What it covers (unmoved): its rectangle, or for a group or callout written without a size
    // of its own the rectangles of its parts.
    virtual TRect Extent() const { return Bounds(); }
    // The pen of its lines; a line of no width is drawn as a hairline, as a device's thinnest pen.
    TPenExt Pen() const;
};

class TRectangle : public TRectGraphic {
public:
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
};

class TEllipse : public TRectGraphic {
public:
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
};

// A quarter of an ellipse: unflipped from the rectangle's top left to its bottom right corner,
// bulging towards the top right (the ellipse's centre is the bottom left corner). FlipX mirrors it
// left to right, FlipY top to bottom.
class TArc : public TRectGraphic {
public:
    bool FlipX = false, FlipY = false;
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
    // The ellipse and the angles the surface draws the arc with (unmoved).
    TRect Ellipse() const;
    int StartAngle() const;
};

// Connected lines through points relative to the rectangle; closed and filled as a polygon.
class TPolyLine : public TRectGraphic {
public:
    // No document needs more; the rest of a longer list is dropped.
    static constexpr int MaxPoints = 16384;
    // The points the document gives, in order.
    std::vector<TPoint> Points;
    bool Closed = false;

    // "\dppolycount": that many points (at most MaxPoints); the point words fill them in order.
    // Points not given stand at the rectangle's origin; they are not held, so a count costs no
    // memory before its points are read.
    void SetPointCount(std::int64_t n);
    // The points drawn: the count, or more when more were given.
    std::size_t PointCount() const { return std::max(Points.size(), count_); }
    // "\dpptx", "\dppty": the next point's x, then its y (which moves on to the point after). A
    // point beyond the count is added. False when the list is full.
    bool SetX(int x);
    bool SetY(int y);
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;

private:
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

// A box with text: its margins and the paragraphs of its text group.
class TTextBox : public TRectGraphic {
public:
    int MarginLeft = 144, MarginTop = 72, MarginRight = 144, MarginBottom = 72;
    TTextSequence Text;

    void SetMargins(int m) { MarginLeft = MarginTop = MarginRight = MarginBottom = m; }
    int InnerWidth() const;
    void Prepare(TDrawingSurface& s) override;
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
};

// A callout: a text box and the line that points from it.
class TCallOutGraphic : public TRectGraphic {
public:
    std::unique_ptr<TPolyLine> Line;
    std::unique_ptr<TTextBox> Box;
    TRect Extent() const override;
    void Prepare(TDrawingSurface& s) override;
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
};

// Graphics drawn together, each moved by the group's position.
class TGroupGraphic : public TRectGraphic {
public:
    std::vector<std::unique_ptr<TRectGraphic>> Members;
    TRect Extent() const override;
    void Prepare(TDrawingSurface& s) override;
    void DrawAt(TDrawingSurface& s, int dx, int dy) const override;
};

// Where a group's members end, while a drawing object is read.
class TGroupEndDummy : public TRectGraphic {
public:
    void DrawAt(TDrawingSurface&, int, int) const override {}
};

// A positioned drawing object: its references, its z-order ("\dodhgt", or a shape's "\shpz"),
// its lock flag (kept), whether the text keeps clear of it, and its graphic, whose size,
// position and drawing are the object's.
class TDrawingObject : public TPageRelative {
public:
    bool Locked = false;
    // The page's text is placed below it (else it is drawn over the text).
    bool Wrap = false;

    void SetGraphic(std::unique_ptr<TRectGraphic> g);
    const TRectGraphic* Graphic() const { return graphic_.get(); }
    TRectGraphic* Graphic() { return graphic_.get(); }
    // Takes the position from the graphic and the overlay flag from Wrap (after reading).
    void Settle();

    int Width() const override { return extent_.Width(); }
    int Height() const override { return extent_.Height(); }
    void Prepare(TDrawingSurface& s, int containerWidth) override;
    // `r` is the graphic's place: the anchor moved by the graphic's position.
    void Draw(TDrawingSurface& s, const TRect& r) const override;

private:
    std::unique_ptr<TRectGraphic> graphic_;
    TRect extent_;
};

}  // namespace korvant::layout
