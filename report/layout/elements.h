// The building blocks of the document model: everything that can be laid out and drawn, the
// formatables the page formatter places sub-item by sub-item, page-relative objects, inline
// graphics, tab stops and border definitions. Lengths are twips.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/layout/surface.h"

namespace korvant::layout {

// Anything that can be laid out: a size and a drawing. `r` is the rectangle offered: its top
// left corner is where the element goes, its width what is available (a row uses it for its
// alignment).
class TImage {
public:
    virtual ~TImage() = default;
    virtual int Height() const = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int) {}
    virtual void SetHeight(int) {}
    virtual void Draw(TDrawingSurface& s, const TRect& r) const = 0;
};

// Something with a size that is drawn at a point: a line, a vertical space, a table row.
class TPrintable : public TImage {
public:
    bool StartsNewPage = false;
    // Not counted as a line by widow control (space before and after, border space).
    bool SpacingOnly = false;
};

class TPageElement : public TImage {};

// Content formatted for a width, made of sub-items that the page formatter places one by one.
class TFormatable : public TPageElement {
public:
    int Width() const override { return width_; }
    void SetWidth(int w) override { width_ = w; }

    virtual bool WidowControl() const { return false; }
    virtual void SetWidowControl(bool) {}
    virtual TImage* SubItem(int index) = 0;
    virtual bool KeepTogether() const { return false; }
    virtual bool KeepWithNext() const { return false; }
    virtual bool PageBreakBefore() const { return false; }
    virtual void SetKeepTogether(bool) {}
    virtual void SetKeepWithNext(bool) {}
    virtual void SetPageBreakBefore(bool) {}
    // Formats for the current width; the height becomes at least `minHeight` where the content
    // can stretch (a paragraph adds space below its lines).
    virtual void Format(TDrawingSurface& s, int minHeight) = 0;
    virtual void AddItem(std::unique_ptr<TImage> item);
    virtual int Count() const = 0;

protected:
    // Whether a format for this surface, width and minimum height can be skipped.
    bool FormattedFor(const TDrawingSurface& s, int minHeight) const;
    // The same, whatever minimum height was asked for.
    bool FormattedForWidth(const TDrawingSurface& s) const;
    void MarkFormatted(const TDrawingSurface& s, int minHeight);
    void ForgetFormat() { formattedId_ = 0; }
    int width_ = 0;

private:
    std::uint64_t formattedId_ = 0;
    int formattedWidth_ = 0;
    int formattedMin_ = 0;
};

// Where a page-relative object is anchored: 0 column (or paragraph, vertically), 1 margin, 2 page.
enum class TRelRef : std::uint8_t { ColumnOrPara = 0, Margin = 1, Page = 2 };
// How a position is given: a number (offset), or a side of the container.
enum class TRelPos : std::uint8_t { Offset, Start, Centre, End };

// Content placed relative to the page, the margins or the column (text frames, drawing
// objects). The page formatter reserves its rectangle unless it is an overlay and draws it when
// the page ends.
class TPageRelative : public TPageElement {
public:
    TRelRef HRef = TRelRef::ColumnOrPara;
    TRelRef VRef = TRelRef::ColumnOrPara;
    TRelPos HPos = TRelPos::Offset;
    TRelPos VPos = TRelPos::Offset;
    int X = 0, Y = 0;  // the offsets, when given as numbers
    bool Overlay = false;
    int WrapTop = 0, WrapBottom = 0;  // extra room kept free above and below
    // Drawn before the page's text, so the text stays readable on it (a shape behind the text).
    bool BelowText = false;
    // The objects of a page are drawn lowest first, ties in reading order (frames stay at 0).
    int ZOrder = 0;
    // Sizes itself for a container width before it is placed.
    virtual void Prepare(TDrawingSurface& s, int containerWidth) = 0;
};

// A form of a picture's bytes the drawing side made ready once, so that a page drawn again
// does not decode them again. Shared by the copies of the picture.
class TPreparedPicture {
public:
    virtual ~TPreparedPicture() = default;
};

// The image a picture carries, for the surface to draw: file bytes in the kind's own format.
struct TPictureData {
    enum TKind : std::uint8_t { kNone, kBitmap, kPng, kJpeg, kWindowsMetafile, kEnhancedMetafile };
    TKind Kind = kNone;
    // The file of the bitmap kinds; for the metafiles the SVG document played from them.
    std::string Bytes;
    // The bytes made ready by whoever read them (none: the surface decodes Bytes itself).
    std::shared_ptr<const TPreparedPicture> Prepared;
};

// Inline content of a paragraph (code 5 of the paragraph text): pictures and text decided when
// drawn. By default it stands on the baseline with its whole height above it.
class TGraphic : public TImage {
public:
    // The image the surface draws into the graphic's rectangle (none for text graphics).
    virtual const TPictureData* Picture() const { return nullptr; }
    // Width of the object in the line with the surface's current font.
    virtual double Measure(TDrawingSurface&) { return Width(); }
    virtual double Ascent(TDrawingSurface&) { return Height(); }
    virtual double Descent(TDrawingSurface&) { return 0; }
    // Draws with the left end of the baseline at (x, baseline); the current font is the text's.
    virtual void DrawInline(TDrawingSurface& s, double x, double baseline) const;
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int w) override { width_ = w; }
    void SetHeight(int h) override { height_ = h; }

protected:
    int width_ = 0;
    int height_ = 0;
};

// Inline text whose content is decided when drawn.
class TTextGraphic : public TGraphic {
public:
    // The text to show (Windows-1252), from the page being drawn when there is one.
    virtual std::string Text(const TDrawingSurface& s) const = 0;
    double Measure(TDrawingSurface& s) override;
    double Ascent(TDrawingSurface& s) override;
    double Descent(TDrawingSurface& s) override;
    void DrawInline(TDrawingSurface& s, double x, double baseline) const override;
};

class TPageNumber : public TTextGraphic {
public:
    std::string Text(const TDrawingSurface& s) const override;
};

class TNumPages : public TTextGraphic {
public:
    std::string Text(const TDrawingSurface& s) const override;
};

class TSectionNumber : public TTextGraphic {
public:
    std::string Text(const TDrawingSurface& s) const override;
};

// One character outside the code page (from "\u"), drawn with the text's font.
class TUniCodeSymbolGraphic : public TTextGraphic {
public:
    explicit TUniCodeSymbolGraphic(char32_t c) : Char(c) {}
    std::string Text(const TDrawingSurface& s) const override;
    double Measure(TDrawingSurface& s) override;
    void DrawInline(TDrawingSurface& s, double x, double baseline) const override;
    char32_t Char;
};

// A surface that can measure and draw characters outside Windows-1252 (the Qt surfaces can);
// other surfaces show such a character as "?".
class TUnicodeText {
public:
    virtual ~TUnicodeText() = default;
    virtual double UnicodeWidth(char32_t c) = 0;
    virtual void DrawUnicode(double x, double baseline, char32_t c) = 0;
};

// Tab stops: up to 33, each a position and a kind, and the width of the default stops beyond.
class TTabs {
public:
    static constexpr int MaxStops = 33;
    enum TKind : std::uint8_t { kLeft = 0, kRight = 1, kCentre = 3 };
    struct TStop {
        int Pos = 0;  // the document's 16-bit positions; default stops may lie further out
        std::uint8_t Kind = kLeft;
    };
    explicit TTabs(int defaultWidth = 720) : DefaultWidth(defaultWidth) {}

    // Adds a stop (kept sorted); false when the paragraph has all its stops already.
    bool Add(int pos, std::uint8_t kind);
    int Count() const { return count_; }
    const TStop& Stop(int i) const { return stops_[static_cast<std::size_t>(i)]; }
    // The first stop beyond `x`: an own stop, else the next multiple of the default width.
    TStop Next(double x) const;
    bool operator==(const TTabs& o) const;

    int DefaultWidth = 720;

private:
    std::array<TStop, MaxStops> stops_{};
    int count_ = 0;
};

// One side of a border.
struct TBorderElement {
    int Style = 0;  // 0 single, 1 hairline, 2 shadow, 3 double, 4 dash, 5 dot
    std::uint32_t Color = 0;
    int Width = 0;  // at most 255
    int Spacing = 0;
    int Space() const { return Width + Spacing; }
    TPenExt Pen() const { return {Width, Color, 0}; }
    bool operator==(const TBorderElement&) const = default;
};

enum TBorderSide : int {
    kTop = 0,
    kBottom = 1,
    kLeft = 2,
    kRight = 3,
    kTopBottom = 4,
    kLeftRight = 5,
    kAllSides = 6
};

// Four border sides and the left and right indent of a paragraph (a cell's borders alike).
class TBorderDef {
public:
    std::array<TBorderElement, 4> Sides{};
    std::int16_t LeftIndent = 0;
    std::int16_t RightIndent = 0;

    // Applies `f` to the side or sides that the selector names.
    template <class F>
    void ForSides(int selector, F f) {
        switch (selector) {
            case kTopBottom:
                f(Sides[kTop]);
                f(Sides[kBottom]);
                break;
            case kLeftRight:
                f(Sides[kLeft]);
                f(Sides[kRight]);
                break;
            case kAllSides:
                for (auto& e : Sides) f(e);
                break;
            default:
                if (selector >= 0 && selector < 4) f(Sides[static_cast<std::size_t>(selector)]);
                break;
        }
    }
    bool HasBorder() const {
        for (const auto& e : Sides)
            if (e.Width > 0) return true;
        return false;
    }
    bool operator==(const TBorderDef&) const = default;
};

// A length read from a document, kept inside the 16-bit range the model stores.
std::int16_t Clamp16(std::int64_t v);
// Any length kept inside a range that no sum of a few of them can overflow.
int ClampTwips(std::int64_t v);

}  // namespace korvant::layout
