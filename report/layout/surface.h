// The drawing surface and the font metrics the layout measures and draws with. Everything is in
// twips (1/1440 inch); text is Windows-1252 bytes. A surface for a device (PDF, printer, screen)
// implements the raw operations of TTextSurface; the character effects (capitals, small
// capitals, sub- and superscript, hidden text, character spacing, vertical offset) are worked
// out here, once for every device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::layout {

// No colour: white. Colours are red + green * 256 + blue * 65536.
constexpr std::uint32_t kNoColor = 0xFFFFFF;

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// The style flags of a character (bit numbers).
enum TStyleFlag : int {
    kBold = 0,
    kItalic = 1,
    kUnderline = 2,
    kStrike = 3,
    kOutline = 4,
    kCaps = 5,
    kSmallCaps = 6,
    kShadow = 7,
    kSubscript = 8,
    kSuperscript = 9,
    kHidden = 10,
    kStyleFlagCount = 11
};

// The character state the surface draws with.
struct TFontExt {
    std::string Face = "Arial";  // Windows-1252
    int CharSet = 0;
    int Size = 240;  // twips
    std::uint16_t Style = 0;
    std::uint32_t Color = 0;
    int Spacing = 0;  // twips added after every character
    int Offset = 0;   // vertical offset of the baseline, negative raises

    bool Has(TStyleFlag f) const { return (Style >> f) & 1u; }
    void Set(TStyleFlag f, bool on) {
        Style = on ? static_cast<std::uint16_t>(Style | (1u << f))
                   : static_cast<std::uint16_t>(Style & ~(1u << f));
    }
    bool operator==(const TFontExt&) const = default;
};

// A font as a device knows it: everything that changes the glyphs or their measure.
struct TRawFont {
    std::string Face;
    int Size = 240;  // twips
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool operator==(const TRawFont&) const = default;
};

// Vertical metrics of a raw font, in twips. Ascent includes the line gap, as line layout uses it.
struct TFaceMetrics {
    double Ascent = 0;
    double Descent = 0;
    double LineGap = 0;
};

// The pen of lines and frames.
struct TPenExt {
    int Width = 0;  // twips; 0 draws nothing unless the pen is a hairline
    std::uint32_t Color = 0;
    int Style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    // The thinnest line the device draws (one printer dot, one screen pixel), whatever the width.
    bool Hairline = false;
};

// What a page-number graphic shows while a page is drawn.
struct TPageInfo {
    int PageNumber = 1;  // the page counter (restarts with the sections that ask for it)
    int PageCount = 1;
    int SectionNumber = 1;
    // The text of a page number (the decimal number when not set).
    std::function<std::string(int)> PageNumberText;
};

class TGraphic;

class TDrawingSurface {
public:
    virtual ~TDrawingSurface() = default;

    // ---- state
    virtual void SetFont(const TFontExt& font) { font_ = font; }
    const TFontExt& Font() const { return font_; }
    // The colour behind the text being drawn (paragraph or cell shading); black text on a dark
    // fill is drawn white.
    void SetFillColor(std::uint32_t color) { fill_ = color; }
    std::uint32_t FillColor() const { return fill_; }
    // Page numbers while drawing (null while only measuring).
    const TPageInfo* PageInfo = nullptr;

    // ---- measuring with the current font
    virtual double TextWidth(std::string_view text) = 0;
    // Ascent (with the line gap) and descent of the current font, as a line uses them.
    virtual TFaceMetrics LineMetrics() = 0;
    // A number that changes whenever measures would: formatted content is kept while it stays.
    virtual std::uint64_t MetricsId() const = 0;

    // ---- drawing (coordinates in twips, y downwards; `baseline` is the text's baseline)
    // `justify` is spread over the spaces of `text` (the last piece gets the rest).
    virtual void DrawText(double x, double baseline, std::string_view text, double justify) = 0;
    virtual void FillRect(const TRect& r, std::uint32_t color) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2, const TPenExt& pen) = 0;
    virtual void DrawRectangle(const TRect& r, const TPenExt& pen, std::uint32_t fill) = 0;
    virtual void DrawEllipse(const TRect& r, const TPenExt& pen, std::uint32_t fill) = 0;
    virtual void DrawPolyline(const std::vector<TPoint>& points, const TPenExt& pen) = 0;
    // A closed polygon, filled unless `fill` is kNoColor. Default: its outline as a polyline.
    virtual void DrawPolygon(const std::vector<TPoint>& points, const TPenExt& pen,
                             std::uint32_t fill);
    // Part of the outline of the ellipse in `ellipse`: from `startDegrees` (0 at three o'clock,
    // anticlockwise as seen on the page) over `spanDegrees`. Default: a polyline close to it.
    virtual void DrawArc(const TRect& ellipse, int startDegrees, int spanDegrees,
                         const TPenExt& pen);
    // A picture's own drawing (the picture kinds draw through this, scaled into `r`).
    virtual void DrawGraphic(const TGraphic& graphic, const TRect& r) = 0;
    // Moves (and turns by quarter turns: 1 anticlockwise, -1 clockwise) what is drawn until
    // the matching PopTransform.
    virtual void PushTransform(int dx, int dy, int quarterTurns) = 0;
    virtual void PopTransform() = 0;
    virtual void SetClip(const TRect& r) = 0;
    virtual void ClearClip() = 0;

protected:
    TFontExt font_;
    std::uint32_t fill_ = kNoColor;
};

// A surface built on raw measuring and drawing; the character effects live here.
class TTextSurface : public TDrawingSurface {
public:
    double TextWidth(std::string_view text) override;
    TFaceMetrics LineMetrics() override;
    void DrawText(double x, double baseline, std::string_view text, double justify) override;

    // The raw font the current character state draws plain text with (sizes of sub- and
    // superscript already applied; capitals are applied to the text).
    TRawFont RawFontOf(const TFontExt& f, bool smallCapsPart = false);

protected:
    virtual TFaceMetrics RawMetrics(const TRawFont& font) = 0;
    virtual double RawWidth(const TRawFont& font, std::string_view text) = 0;
    virtual void RawDrawText(const TRawFont& font, double x, double baseline, std::string_view text,
                             std::uint32_t color) = 0;

private:
    double PieceWidth(std::string_view text);
    void DrawPiece(double x, double baseline, std::string_view text);
    // Vertical shift of sub- and superscript text.
    double ScriptShift();
};

// A surface whose every character has the same width (a fraction of the size): a device of its
// own for headless measuring, the fuzz target and hand-computed layouts. It draws nothing but
// keeps what was drawn as text runs, so a layout can be checked.
class TFixedSurface : public TTextSurface {
public:
    // Character width, ascent and descent in thousandths of the font size.
    explicit TFixedSurface(int charWidth = 500, int ascent = 800, int descent = 200)
        : charWidth_(charWidth), ascent_(ascent), descent_(descent) {}

    struct TRun {
        double X = 0, Baseline = 0;
        std::string Text;
        TRawFont Font;
    };
    std::vector<TRun> Runs;
    std::vector<TRect> Fills;
    std::vector<TRect> Lines;  // lines drawn, as the rectangle between their ends
    int Graphics = 0;
    // Every shape drawn, with its pen and fill (positions moved by the transforms).
    struct TShape {
        enum TKind : std::uint8_t { kRectangle, kEllipse, kPolyline, kPolygon, kArc };
        TKind Kind = kRectangle;
        TRect Rect;                  // rectangle, ellipse, the arc's ellipse
        std::vector<TPoint> Points;  // polyline, polygon
        int Start = 0, Span = 0;     // arc, degrees
        TPenExt Pen;
        std::uint32_t Fill = kNoColor;
    };
    std::vector<TShape> Shapes;
    std::vector<TRect> Clips;  // every clip set

    std::uint64_t MetricsId() const override;
    void FillRect(const TRect& r, std::uint32_t color) override;
    void DrawLine(int x1, int y1, int x2, int y2, const TPenExt& pen) override;
    void DrawRectangle(const TRect& r, const TPenExt& pen, std::uint32_t fill) override;
    void DrawEllipse(const TRect& r, const TPenExt& pen, std::uint32_t fill) override;
    void DrawPolyline(const std::vector<TPoint>& points, const TPenExt& pen) override;
    void DrawPolygon(const std::vector<TPoint>& points, const TPenExt& pen,
                     std::uint32_t fill) override;
    void DrawArc(const TRect& ellipse, int startDegrees, int spanDegrees,
                 const TPenExt& pen) override;
    void DrawGraphic(const TGraphic& graphic, const TRect& r) override;
    void PushTransform(int dx, int dy, int quarterTurns) override;
    void PopTransform() override;
    void SetClip(const TRect& r) override;
    void ClearClip() override {}

protected:
    TFaceMetrics RawMetrics(const TRawFont& font) override;
    double RawWidth(const TRawFont& font, std::string_view text) override;
    void RawDrawText(const TRawFont& font, double x, double baseline, std::string_view text,
                     std::uint32_t color) override;

private:
    struct TTransform {
        int Dx, Dy, Turns;
    };
    TPoint Map(double x, double y) const;
    TRect MapRect(const TRect& r) const;
    int charWidth_, ascent_, descent_;
    std::vector<TTransform> transforms_;
};

// Colour of a shading: each component f * pattern + (1 - f) * background, f = shading / 10000;
// the background itself when there is no shading.
std::uint32_t ShadeColor(int shading, std::uint32_t pattern, std::uint32_t background);

// Whether a fill is dark enough to draw black text white on it.
bool IsDarkFill(std::uint32_t color);

}  // namespace korvant::layout
