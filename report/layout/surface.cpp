/*
 * Turns styled text into raw fonts, widths and draw calls for a device, supplies polygon and arc
 * drawing for surfaces without their own, and records drawing for a surface with fixed character
 * widths. Measuring and drawing both read the current font and derive raw fonts the same way, so
 * the font must be set first and must not change between the two. Justified text is split at its
 * spaces, each piece gets its character effects, and the device sees finished text at computed
 * positions. The recording surface sends positions through its stack of transforms before storing
 * them, so pushes and pops have to be paired.
 */
#include "report/layout/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/cp1252_case.h"

namespace korvant::layout {

namespace {

// A character is lower case when its capital differs from it, so digits, spaces and punctuation
// fall in the other group and keep the full size in small capitals.
bool IsLowerCp1252(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return text::UpperCp1252(c) != c;
}

// Small capitals: the runs of letters that were lower case and of the others, each in capitals,
// with whether it was lower case and how many characters it has.
template <class F>
void ForCaseRuns(std::string_view text, F f) {
    // Runs are as long as possible and come in text order: "Ab1c" gives "A" and "1" as not lower,
    // "B" and "C" as lower. Empty text makes no call.
    std::size_t i = 0;
    while (i < text.size()) {
        const bool lower = IsLowerCp1252(text[i]);
        std::size_t j = i;
        while (j < text.size() && IsLowerCp1252(text[j]) == lower) ++j;
        // The count comes from the source text, since character spacing is added per source
        // character.
        f(text::UpperCaseCp1252(text.substr(i, j - i)), lower, j - i);
        i = j;
    }
}

}  // namespace

// Shading outside 0 to 10000 is held to that range. With shading 2500, a black pattern on white
// gives 0.25 * 0 + 0.75 * 255 = 191.25 in each component, so 0xBFBFBF.
std::uint32_t ShadeColor(int shading, std::uint32_t pattern, std::uint32_t background) {
    if (shading <= 0) return background;
    if (shading > 10000) shading = 10000;
    const double f = shading / 10000.0;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double p = (pattern >> shift) & 0xFF;
        const double b = (background >> shift) & 0xFF;
        const auto v = static_cast<std::uint32_t>(std::lround(f * p + (1 - f) * b));
        out |= (v > 255 ? 255u : v) << shift;
    }
    return out;
}

// Adds the three components without weighting them: 0x303030 sums to 144 and is dark, 0x323232
// sums to 150 and is not, nor is pure red with 255.
bool IsDarkFill(std::uint32_t c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 150;
}

// ---- TTextSurface ------------------------------------------------------------------------------

TRawFont TTextSurface::RawFontOf(const TFontExt& f, bool smallCapsPart) {
    TRawFont r;
    r.Face = f.Face;
    r.Size = f.Size;
    // Sizes are cut to whole twips at each step: 240 becomes 156 for a script, and small capitals
    // within it become 156 * 4 / 5 = 124.
    if (f.Has(kSubscript) || f.Has(kSuperscript)) r.Size = f.Size * 13 / 20;
    if (smallCapsPart) r.Size = r.Size * 4 / 5;
    // The divisions can reach zero for tiny sizes (1 * 13 / 20), so the size is held at one twip.
    if (r.Size < 1) r.Size = 1;
    r.Bold = f.Has(kBold);
    r.Italic = f.Has(kItalic);
    r.Underline = f.Has(kUnderline);
    r.Strike = f.Has(kStrike);
    return r;
}

// Does not look at the hidden flag; TextWidth and DrawText test it before they get here. Small
// capitals win over capitals, in the same order as in DrawPiece, and the two must agree or text
// drawn in pieces would leave its measured place.
double TTextSurface::PieceWidth(std::string_view text) {
    if (text.empty()) return 0;
    double w = 0;
    if (font_.Has(kSmallCaps)) {
        // Letters that were lower case are drawn as capitals at 4/5 of the size.
        ForCaseRuns(text, [&](const std::string& part, bool lower, std::size_t) {
            w += RawWidth(RawFontOf(font_, lower), part);
        });
    } else if (font_.Has(kCaps)) {
        w = RawWidth(RawFontOf(font_), text::UpperCaseCp1252(text));
    } else {
        w = RawWidth(RawFontOf(font_), text);
    }
    // Spacing counts after the last character too, so the widths of adjoining pieces add up: three
    // characters at spacing 20 gain 60 twips.
    return w + static_cast<double>(font_.Spacing) * static_cast<double>(text.size());
}

double TTextSurface::TextWidth(std::string_view text) {
    if (font_.Has(kHidden)) return 0;
    return PieceWidth(text);
}

// Sub- and superscript are taken off first, so a script run reports the height of its full-size
// font and does not make the line lower. Hidden text adds no height at all.
TFaceMetrics TTextSurface::LineMetrics() {
    if (font_.Has(kHidden)) return {};
    TFontExt plain = font_;
    plain.Set(kSubscript, false);
    plain.Set(kSuperscript, false);
    return RawMetrics(RawFontOf(plain));
}

// Worked out from the full-size font, not the reduced one. With an ascent of 192, a descent of 48
// and no line gap, a subscript moves down 32 and a superscript up 67.2. If both flags are set, the
// subscript wins.
double TTextSurface::ScriptShift() {
    if (!font_.Has(kSubscript) && !font_.Has(kSuperscript)) return 0;
    TFontExt plain = font_;
    plain.Set(kSubscript, false);
    plain.Set(kSuperscript, false);
    const TFaceMetrics m = RawMetrics(RawFontOf(plain));
    if (font_.Has(kSubscript)) return m.Descent * 2 / 3;
    // Ascent includes the line gap, which has to come off before the share of the letter height is
    // taken.
    return -(m.Ascent - m.LineGap) * 7 / 20;
}

void TTextSurface::DrawPiece(double x, double baseline, std::string_view text) {
    std::uint32_t color = font_.Color;
    // Just exact black is switched; a colour chosen by the caller stays, even on a dark fill. Here
    // kNoColor serves as plain white.
    if (color == 0 && IsDarkFill(fill_)) color = kNoColor;
    const double y = baseline + font_.Offset + ScriptShift();
    if (font_.Has(kSmallCaps)) {
        ForCaseRuns(text, [&](const std::string& part, bool lower, std::size_t count) {
            const TRawFont f = RawFontOf(font_, lower);
            RawDrawText(f, x, y, part, color);
            // Each run starts where the one before ended, by the same sum PieceWidth uses; x is
            // this method's own copy, so the caller has to advance its position itself.
            x += RawWidth(f, part) + static_cast<double>(font_.Spacing) * count;
        });
        return;
    }
    const TRawFont f = RawFontOf(font_);
    // The capitals need a string of their own that lives to the end of the method, because shown
    // is a view into it.
    const std::string caps = font_.Has(kCaps) ? text::UpperCaseCp1252(text) : std::string();
    const std::string_view shown = font_.Has(kCaps) ? std::string_view(caps) : text;
    if (font_.Spacing == 0) {
        RawDrawText(f, x, y, shown, color);
        return;
    }
    // Character spacing: one character at a time.
    for (char c : shown) {
        const std::string_view one(&c, 1);
        RawDrawText(f, x, y, one, color);
        x += RawWidth(f, one) + font_.Spacing;
    }
}

// Draws one run, widening its spaces by justify in total. PieceWidth gives the advance, so the raw
// device never has to know about justification.
void TTextSurface::DrawText(double x, double baseline, std::string_view text, double justify) {
    if (text.empty() || font_.Has(kHidden)) return;
    if (justify == 0) {
        // A run without justification goes to the device in one piece.
        DrawPiece(x, baseline, text);
        return;
    }
    std::size_t spaces = 0;
    for (char c : text) spaces += c == ' ';
    // Pieces of a word and the spaces after it, each put where the measuring put it, so the
    // drawing never drifts from the layout.
    const double spaceWidth = spaces ? PieceWidth(" ") : 0;
    std::size_t seen = 0;
    double given = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t wordEnd = i;
        while (wordEnd < text.size() && text[wordEnd] != ' ') ++wordEnd;
        std::size_t end = wordEnd;
        while (end < text.size() && text[end] == ' ') ++end;
        const std::string_view piece = text.substr(i, end - i);
        // A single word without spaces has nowhere to put the extra width, so it is drawn as it
        // stands.
        if (end == text.size() && wordEnd == text.size() && i == 0) {
            DrawPiece(x, baseline, piece);
            return;
        }
        DrawPiece(x, baseline, piece);
        // The piece is drawn with its trailing spaces, but the position advances over the word
        // alone; the loop below adds the spaces one by one with their shares.
        x += PieceWidth(text.substr(i, wordEnd - i));
        for (std::size_t s = wordEnd; s < end; ++s) {
            ++seen;
            double share = 0;
            if (justify != 0) {
                // Whole twips go to each space and the last one takes the remainder, so the shares
                // add up to justify exactly: 101 over two spaces gives 50 and then 51.
                share = seen == spaces ? justify - given : std::floor(justify / spaces);
                given += share;
            }
            x += spaceWidth + share;
        }
        i = end;
    }
}

// ---- TDrawingSurface --------------------------------------------------------------------------

void TDrawingSurface::DrawPolygon(const std::vector<TPoint>& points, const TPenExt& pen,
                                  std::uint32_t) {
    // Without a point there is no first one to repeat at the end.
    if (points.empty()) return;
    std::vector<TPoint> closed = points;
    closed.push_back(points.front());
    DrawPolyline(closed, pen);
}

void TDrawingSurface::DrawArc(const TRect& ellipse, int startDegrees, int spanDegrees,
                              const TPenExt& pen) {
    // Sixteen pieces a quarter turn are closer than a printer can tell.
    const int steps = std::clamp(std::abs(spanDegrees) * 16 / 90, 1, 64);
    const double cx = (ellipse.Left + static_cast<double>(ellipse.Right)) / 2;
    const double cy = (ellipse.Top + static_cast<double>(ellipse.Bottom)) / 2;
    const double rx = ellipse.Width() / 2.0, ry = ellipse.Height() / 2.0;
    std::vector<TPoint> points;
    for (int i = 0; i <= steps; ++i) {
        const double a = (startDegrees + spanDegrees * static_cast<double>(i) / steps) *
                         3.14159265358979323846 / 180;
        // The sine is subtracted because y grows downwards while the angles run anticlockwise: 90
        // degrees lands at the top of the ellipse.
        points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                          static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    DrawPolyline(points, pen);
}

// ---- TFixedSurface -----------------------------------------------------------------------------

std::uint64_t TFixedSurface::MetricsId() const {
    // Packs the three measures into separate decimal places, which holds while ascent and descent
    // stay below 1000: 500, 800 and 200 add 500800200 to the base.
    return 0x10000000000ull + static_cast<std::uint64_t>(charWidth_) * 1000000ull +
           static_cast<std::uint64_t>(ascent_) * 1000ull + static_cast<std::uint64_t>(descent_);
}

TFaceMetrics TFixedSurface::RawMetrics(const TRawFont& font) {
    return {font.Size * ascent_ / 1000.0, font.Size * descent_ / 1000.0, 0};
}

// At size 240 and a character width of 500, every character is 120 twips wide, so "abc" measures
// 360.
double TFixedSurface::RawWidth(const TRawFont& font, std::string_view text) {
    return static_cast<double>(text.size()) * font.Size * charWidth_ / 1000.0;
}

TPoint TFixedSurface::Map(double x, double y) const {
    double px = x, py = y;
    // The transform pushed last is applied first, so nested content is placed in its parent's
    // coordinates before the parent itself is moved.
    for (auto it = transforms_.rbegin(); it != transforms_.rend(); ++it) {
        double rx = px, ry = py;
        // With a shift of (100, 500) and one anticlockwise turn, the point (10, 20) turns to (20,
        // -10) and ends at (120, 490).
        if (it->Turns == 1) {  // anticlockwise: x goes up
            rx = py;
            ry = -px;
        } else if (it->Turns == -1) {
            rx = -py;
            ry = px;
        }
        px = rx + it->Dx;
        py = ry + it->Dy;
    }
    // Rounding waits until all transforms are applied, so errors do not build up with the nesting.
    return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
}

void TFixedSurface::RawDrawText(const TRawFont& font, double x, double baseline,
                                std::string_view text, std::uint32_t) {
    const TPoint p = Map(x, baseline);
    // Pieces of one run that follow each other on the same baseline are kept as one run.
    if (!Runs.empty() && Runs.back().Baseline == p.Y && Runs.back().Font == font) {
        TRun& last = Runs.back();
        const double end = last.X + RawWidth(font, last.Text);
        // The stored start is already rounded, hence the tolerance of one twip. Turned text
        // advances along y, which this test along x can't follow, so text drawn under a transform
        // stays in separate runs.
        if (std::fabs(end - p.X) < 1 && transforms_.empty()) {
            last.Text += text;
            return;
        }
    }
    Runs.push_back({static_cast<double>(p.X), static_cast<double>(p.Y), std::string(text), font});
}

void TFixedSurface::FillRect(const TRect& r, std::uint32_t) {
    // A quarter turn swaps which corner is left or top, so the edges are sorted again: (0, 0, 100,
    // 20) turned anticlockwise becomes (0, -100, 20, 0).
    const TPoint a = Map(r.Left, r.Top), b = Map(r.Right, r.Bottom);
    Fills.push_back(
        {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)});
}

// Unlike a fill, the ends keep their order, so a line drawn leftwards or upwards is stored with a
// negative width or height.
void TFixedSurface::DrawLine(int x1, int y1, int x2, int y2, const TPenExt&) {
    const TPoint a = Map(x1, y1), b = Map(x2, y2);
    Lines.push_back({a.X, a.Y, b.X, b.Y});
}

TRect TFixedSurface::MapRect(const TRect& r) const {
    const TPoint a = Map(r.Left, r.Top), b = Map(r.Right, r.Bottom);
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// Recorded both as a fill and as a shape; the fill entry is made even when the colour is kNoColor.
void TFixedSurface::DrawRectangle(const TRect& r, const TPenExt& pen, std::uint32_t fill) {
    Fills.push_back(MapRect(r));
    TShape shape;
    shape.Rect = MapRect(r);
    shape.Pen = pen;
    shape.Fill = fill;
    Shapes.push_back(std::move(shape));
}

void TFixedSurface::DrawEllipse(const TRect& r, const TPenExt& pen, std::uint32_t fill) {
    Fills.push_back(MapRect(r));
    TShape shape;
    shape.Kind = TShape::kEllipse;
    shape.Rect = MapRect(r);
    shape.Pen = pen;
    shape.Fill = fill;
    Shapes.push_back(std::move(shape));
}

// Takes unmapped points: DrawLine maps the ends for Lines, and the loop below maps them once more
// from the source for the shape. Mapping them beforehand would apply the transforms twice.
void TFixedSurface::DrawPolyline(const std::vector<TPoint>& points, const TPenExt& pen) {
    for (std::size_t i = 1; i < points.size(); ++i)
        DrawLine(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y, pen);
    TShape shape;
    shape.Kind = TShape::kPolyline;
    for (const TPoint& p : points) shape.Points.push_back(Map(p.X, p.Y));
    shape.Pen = pen;
    Shapes.push_back(std::move(shape));
}

// Replaces the outline default, so a polygon is kept as one shape with its fill and adds nothing
// to Lines.
void TFixedSurface::DrawPolygon(const std::vector<TPoint>& points, const TPenExt& pen,
                                std::uint32_t fill) {
    TShape shape;
    shape.Kind = TShape::kPolygon;
    for (const TPoint& p : points) shape.Points.push_back(Map(p.X, p.Y));
    shape.Pen = pen;
    shape.Fill = fill;
    Shapes.push_back(std::move(shape));
}

// Keeps the arc as its ellipse and angles instead of the default's polyline, so it can be checked
// without rounding from the steps.
void TFixedSurface::DrawArc(const TRect& ellipse, int startDegrees, int spanDegrees,
                            const TPenExt& pen) {
    TShape shape;
    shape.Kind = TShape::kArc;
    shape.Rect = MapRect(ellipse);
    shape.Start = startDegrees;
    shape.Span = spanDegrees;
    shape.Pen = pen;
    Shapes.push_back(std::move(shape));
}

// Stored as mapped by the transforms in force now; later pushes and pops don't change it.
void TFixedSurface::SetClip(const TRect& r) { Clips.push_back(MapRect(r)); }

void TFixedSurface::DrawGraphic(const TGraphic&, const TRect&) { ++Graphics; }

void TFixedSurface::PushTransform(int dx, int dy, int quarterTurns) {
    transforms_.push_back({dx, dy, quarterTurns});
}

void TFixedSurface::PopTransform() {
    // A pop without a push is ignored.
    if (!transforms_.empty()) transforms_.pop_back();
}

}  // namespace korvant::layout
