#include "report/qt/qt_surface.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/qt/qt_text.h"
#include "report/qt/qt_picture.h"

namespace korvant::reportqt {

using layout::TFaceMetrics;
using layout::TRawFont;

namespace {

QString FromUnicode(char32_t c) {
    const char32_t one[1] = {c};
    return QString::fromUcs4(one, 1);
}

struct TRawFontHash {
    std::size_t operator()(const TRawFont& f) const {
        std::size_t h = std::hash<std::string>()(f.Face);
        h = h * 31 + static_cast<std::size_t>(f.Size);
        h = h * 31 + (f.Bold ? 1 : 0) + (f.Italic ? 2 : 0) + (f.Underline ? 4 : 0) +
            (f.Strike ? 8 : 0);
        return h;
    }
};

// One entry per complete font description, kept for the whole program.
struct TCachedFont {
    explicit TCachedFont(const TRawFont& f) : Font(QtFont(f)), Metrics(Font) {
        const double ascent = Metrics.ascent();
        const double descent = Metrics.descent();
        const double gap = std::max(0.0, Metrics.leading());
        Line = {ascent + gap, descent, gap};
    }
    QFont Font;
    QFontMetricsF Metrics;
    TFaceMetrics Line;
    std::unordered_map<std::string, double> Widths;
};

class TFontCache {
public:
    static TFontCache& Instance() {
        static TFontCache cache;
        return cache;
    }
    TCachedFont& Get(const TRawFont& f) {
        auto it = fonts_.find(f);
        if (it == fonts_.end()) it = fonts_.emplace(f, std::make_unique<TCachedFont>(f)).first;
        return *it->second;
    }
    std::mutex Lock;

private:
    std::unordered_map<TRawFont, std::unique_ptr<TCachedFont>, TRawFontHash> fonts_;
};

}  // namespace

QString FamilyFor(std::string_view face) {
    std::string f(face);
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (f == "arial" || f == "helvetica" || f == "arial mt" || f == "swiss")
        return QStringLiteral("Liberation Sans");
    if (f == "times new roman" || f == "times" || f == "tms rmn" || f == "roman")
        return QStringLiteral("Liberation Serif");
    if (f == "courier new" || f == "courier" || f == "modern")
        return QStringLiteral("Liberation Mono");
    if (f.empty()) return QStringLiteral("Liberation Sans");
    return platform::FromCp1252(face);
}

QFont QtFont(const TRawFont& f) {
    QFont font(FamilyFor(f.Face));
    font.setPixelSize(std::max(1, f.Size));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.Strike);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QColor QtColor(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

std::uint64_t TQtSurface::MetricsId() const { return 0x51540001ull; }

TFaceMetrics TQtSurface::RawMetrics(const TRawFont& font) {
    TFontCache& cache = TFontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Get(font).Line;
}

double TQtSurface::RawWidth(const TRawFont& font, std::string_view text) {
    if (text.empty()) return 0;
    TFontCache& cache = TFontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.Lock);
    TCachedFont& f = cache.Get(font);
    std::string key(text);
    if (auto it = f.Widths.find(key); it != f.Widths.end()) return it->second;
    const double w = f.Metrics.horizontalAdvance(platform::FromCp1252(text));
    if (f.Widths.size() > 200000) f.Widths.clear();
    f.Widths.emplace(std::move(key), w);
    return w;
}

void TQtSurface::RawDrawText(const TRawFont& font, double x, double baseline, std::string_view text,
                             std::uint32_t color) {
    if (!painter_) return;
    QFont f;
    {
        TFontCache& cache = TFontCache::Instance();
        std::lock_guard<std::mutex> guard(cache.Lock);
        f = cache.Get(font).Font;
    }
    painter_->setFont(f);
    painter_->setPen(QtColor(color));
    painter_->drawText(QPointF(x, baseline), platform::FromCp1252(text));
}

double TQtSurface::UnicodeWidth(char32_t c) {
    const TRawFont f = RawFontOf(font_);
    TFontCache& cache = TFontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Get(f).Metrics.horizontalAdvance(FromUnicode(c));
}

void TQtSurface::DrawUnicode(double x, double baseline, char32_t c) {
    if (!painter_ || font_.Has(layout::kHidden)) return;
    QFont f;
    {
        TFontCache& cache = TFontCache::Instance();
        std::lock_guard<std::mutex> guard(cache.Lock);
        f = cache.Get(RawFontOf(font_)).Font;
    }
    std::uint32_t color = font_.Color;
    if (color == 0 && layout::IsDarkFill(fill_)) color = layout::kNoColor;
    painter_->setFont(f);
    painter_->setPen(QtColor(color));
    painter_->drawText(QPointF(x, baseline + font_.Offset), FromUnicode(c));
}

void TQtSurface::FillRect(const layout::TRect& r, std::uint32_t color) {
    if (!painter_ || r.Width() <= 0 || r.Height() <= 0) return;
    painter_->fillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), QtColor(color));
}

namespace {

QPen PenOf(const layout::TPenExt& pen) {
    if ((pen.Width <= 0 && !pen.Hairline) || pen.Style == 5) return QPen(Qt::NoPen);
    QPen p(QtColor(pen.Color));
    // Width 0 is Qt's cosmetic pen: one device pixel, in a PDF the viewer's thinnest line.
    p.setWidthF(pen.Hairline ? 0 : pen.Width);
    switch (pen.Style) {
        case 1: p.setStyle(Qt::DashLine); break;
        case 2: p.setStyle(Qt::DotLine); break;
        case 3: p.setStyle(Qt::DashDotLine); break;
        case 4: p.setStyle(Qt::DashDotDotLine); break;
        default: break;
    }
    return p;
}

}  // namespace

void TQtSurface::DrawLine(int x1, int y1, int x2, int y2, const layout::TPenExt& pen) {
    if (!painter_) return;
    painter_->setPen(PenOf(pen));
    painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TQtSurface::DrawRectangle(const layout::TRect& r, const layout::TPenExt& pen,
                               std::uint32_t fill) {
    if (!painter_) return;
    painter_->setPen(PenOf(pen));
    painter_->setBrush(fill == layout::kNoColor ? QBrush(Qt::NoBrush) : QBrush(QtColor(fill)));
    painter_->drawRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
    painter_->setBrush(Qt::NoBrush);
}

void TQtSurface::DrawEllipse(const layout::TRect& r, const layout::TPenExt& pen,
                             std::uint32_t fill) {
    if (!painter_) return;
    painter_->setPen(PenOf(pen));
    painter_->setBrush(fill == layout::kNoColor ? QBrush(Qt::NoBrush) : QBrush(QtColor(fill)));
    painter_->drawEllipse(QRectF(r.Left, r.Top, r.Width(), r.Height()));
    painter_->setBrush(Qt::NoBrush);
}

void TQtSurface::DrawPolyline(const std::vector<layout::TPoint>& points,
                              const layout::TPenExt& pen) {
    if (!painter_ || points.size() < 2) return;
    QPolygonF poly;
    for (const auto& p : points) poly << QPointF(p.X, p.Y);
    painter_->setPen(PenOf(pen));
    painter_->drawPolyline(poly);
}

void TQtSurface::DrawPolygon(const std::vector<layout::TPoint>& points, const layout::TPenExt& pen,
                             std::uint32_t fill) {
    if (!painter_ || points.size() < 2) return;
    QPolygonF poly;
    for (const auto& p : points) poly << QPointF(p.X, p.Y);
    painter_->setPen(PenOf(pen));
    painter_->setBrush(fill == layout::kNoColor ? QBrush(Qt::NoBrush) : QBrush(QtColor(fill)));
    painter_->drawPolygon(poly);
    painter_->setBrush(Qt::NoBrush);
}

void TQtSurface::DrawArc(const layout::TRect& ellipse, int startDegrees, int spanDegrees,
                         const layout::TPenExt& pen) {
    if (!painter_) return;
    painter_->setPen(PenOf(pen));
    // Qt counts sixteenths of a degree.
    painter_->drawArc(QRectF(ellipse.Left, ellipse.Top, ellipse.Width(), ellipse.Height()),
                      startDegrees * 16, spanDegrees * 16);
}

void TQtSurface::DrawGraphic(const layout::TGraphic& graphic, const layout::TRect& r) {
    if (!painter_ || r.Width() <= 0 || r.Height() <= 0) return;
    const layout::TPictureData* data = graphic.Picture();
    if (!data) return;
    DrawPicture(*painter_, *data, QRectF(r.Left, r.Top, r.Width(), r.Height()));
}

void TQtSurface::PushTransform(int dx, int dy, int quarterTurns) {
    if (!painter_) return;
    painter_->save();
    painter_->translate(dx, dy);
    if (quarterTurns != 0) painter_->rotate(quarterTurns > 0 ? -90 : 90);
    ++transforms_;
}

void TQtSurface::PopTransform() {
    if (!painter_ || transforms_ == 0) return;
    painter_->restore();
    --transforms_;
}

void TQtSurface::SetClip(const layout::TRect& r) {
    if (!painter_) return;
    painter_->setClipRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
}

void TQtSurface::ClearClip() {
    if (painter_) painter_->setClipping(false);
}

}  // namespace korvant::reportqt
