/*
 * Carries out the small shared pieces of the layout model: clamping of lengths, the check that
 * lets a formatable skip formatting again, drawing of inline graphics, and tab stops. Text
 * graphics choose their string only when measured or drawn, from the surface's PageInfo, so one
 * object can show a different number on each page. Widths measured and text drawn agree only while
 * PageInfo and font stay the same between the two.
 */
#include "report/layout/elements.h"

#include <algorithm>
#include <cmath>

namespace korvant::layout {

// The range is symmetric, so -32768 becomes -32767 and a stored value can be negated within 16
// bits.
std::int16_t Clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32767, 32767));
}

int ClampTwips(std::int64_t v) {
    // Ten metres either way: far beyond any paper, and sums of many stay far from overflow.
    constexpr std::int64_t kLimit = 566929;
    return static_cast<int>(std::clamp<std::int64_t>(v, -kLimit, kLimit));
}

// ---- TFormatable -------------------------------------------------------------------------------

void TFormatable::AddItem(std::unique_ptr<TImage>) {}

// Id 0 means "not formatted" (ForgetFormat sets it), so a surface whose MetricsId is 0 never
// matches and formatting is done each time.
bool TFormatable::FormattedFor(const TDrawingSurface& s, int minHeight) const {
    return formattedId_ != 0 && formattedId_ == s.MetricsId() && formattedWidth_ == width_ &&
           formattedMin_ == minHeight;
}

bool TFormatable::FormattedForWidth(const TDrawingSurface& s) const {
    return formattedId_ != 0 && formattedId_ == s.MetricsId() && formattedWidth_ == width_;
}

void TFormatable::MarkFormatted(const TDrawingSurface& s, int minHeight) {
    formattedId_ = s.MetricsId();
    formattedWidth_ = width_;
    formattedMin_ = minHeight;
}

// ---- graphics ----------------------------------------------------------------------------------

void TGraphic::DrawInline(TDrawingSurface& s, double x, double baseline) const {
    const int left = static_cast<int>(std::lround(x));
    // The baseline is rounded before the height is taken off, so the bottom edge lies on the
    // rounded baseline: baseline 500.6 and height 200 give top 301 and bottom 501.
    const int top = static_cast<int>(std::lround(baseline)) - Height();
    s.DrawGraphic(*this, {left, top, left + Width(), top + Height()});
}

void TGraphic::Draw(TDrawingSurface& s, const TRect& r) const {
    s.DrawGraphic(*this, {r.Left, r.Top, r.Left + Width(), r.Top + Height()});
}

double TTextGraphic::Measure(TDrawingSurface& s) { return s.TextWidth(Text(s)); }
double TTextGraphic::Ascent(TDrawingSurface& s) { return s.LineMetrics().Ascent; }
double TTextGraphic::Descent(TDrawingSurface& s) { return s.LineMetrics().Descent; }

void TTextGraphic::DrawInline(TDrawingSurface& s, double x, double baseline) const {
    s.DrawText(x, baseline, Text(s), 0);
}

std::string TPageNumber::Text(const TDrawingSurface& s) const {
    const int n = s.PageInfo ? s.PageInfo->PageNumber : 1;
    if (s.PageInfo && s.PageInfo->PageNumberText) return s.PageInfo->PageNumberText(n);
    return std::to_string(n);
}

std::string TNumPages::Text(const TDrawingSurface& s) const {
    return std::to_string(s.PageInfo ? s.PageInfo->PageCount : 1);
}

std::string TSectionNumber::Text(const TDrawingSurface& s) const {
    return std::to_string(s.PageInfo ? s.PageInfo->SectionNumber : 1);
}

std::string TUniCodeSymbolGraphic::Text(const TDrawingSurface&) const { return "?"; }

double TUniCodeSymbolGraphic::Measure(TDrawingSurface& s) {
    // Hidden text takes no room in the line, whichever way the surface would measure the
    // character.
    if (s.Font().Has(kHidden)) return 0;
    if (auto* u = dynamic_cast<TUnicodeText*>(&s)) return u->UnicodeWidth(Char);
    return TTextGraphic::Measure(s);
}

void TUniCodeSymbolGraphic::DrawInline(TDrawingSurface& s, double x, double baseline) const {
    if (auto* u = dynamic_cast<TUnicodeText*>(&s)) {
        u->DrawUnicode(x, baseline, Char);
        return;
    }
    TTextGraphic::DrawInline(s, x, baseline);
}

// ---- TTabs -------------------------------------------------------------------------------------

bool TTabs::Add(int pos, std::uint8_t kind) {
    if (count_ >= MaxStops) return false;
    const int p = Clamp16(pos);
    int i = count_;
    // Shifts later stops up from the end. A stop at an equal position goes after the older one, so
    // Next finds the older one first.
    while (i > 0 && stops_[static_cast<std::size_t>(i - 1)].Pos > p) {
        stops_[static_cast<std::size_t>(i)] = stops_[static_cast<std::size_t>(i - 1)];
        --i;
    }
    stops_[static_cast<std::size_t>(i)] = {p, kind};
    ++count_;
    return true;
}

TTabs::TStop TTabs::Next(double x) const {
    for (int i = 0; i < count_; ++i)
        if (stops_[static_cast<std::size_t>(i)].Pos > x) return stops_[static_cast<std::size_t>(i)];
    const int w = DefaultWidth > 0 ? DefaultWidth : 720;
    // Strictly beyond x, also when x lies on a multiple: with width 720, x = 1000 gives 1440 and x
    // = 1440 gives 2160. A tab therefore always advances.
    const double n = std::floor(x / w) + 1;
    return {ClampTwips(static_cast<std::int64_t>(n * w)), kLeft};
}

bool TTabs::operator==(const TTabs& o) const {
    if (count_ != o.count_ || DefaultWidth != o.DefaultWidth) return false;
    for (int i = 0; i < count_; ++i) {
        const auto& a = stops_[static_cast<std::size_t>(i)];
        const auto& b = o.stops_[static_cast<std::size_t>(i)];
        if (a.Pos != b.Pos || a.Kind != b.Kind) return false;
    }
    return true;
}

}  // namespace korvant::layout
