// The Qt drawing surface: fonts through fontconfig, with the metric-compatible Liberation fonts
// standing in for Arial, Times New Roman and Courier New, measured at printer resolution (one
// unit a twip, whatever the screen), and drawing through a QPainter whose device units are
// twips (a QPdfWriter or printer at 1440 dpi, or a scaled painter).
#pragma once

#include <QFont>
#include <QString>
#include <string_view>
#include <vector>

#include "report/layout/elements.h"
#include "report/layout/surface.h"

class QPainter;

namespace korvant::reportqt {

// The face Korvant asks fontconfig for: the Liberation face for the Windows faces it stands in
// for, the face itself otherwise (fontconfig finds a substitute when it is not installed).
QString FamilyFor(std::string_view face);

// The QFont of a raw font (pixel size in twips).
QFont QtFont(const layout::TRawFont& f);

// Measures with the program-wide font cache; draws on a painter when it has one.
class TQtSurface : public layout::TTextSurface, public layout::TUnicodeText {
public:
    explicit TQtSurface(QPainter* painter = nullptr) : painter_(painter) {}

    std::uint64_t MetricsId() const override;
    void FillRect(const layout::TRect& r, std::uint32_t color) override;
    void DrawLine(int x1, int y1, int x2, int y2, const layout::TPenExt& pen) override;
    void DrawRectangle(const layout::TRect& r, const layout::TPenExt& pen,
                       std::uint32_t fill) override;
    void DrawEllipse(const layout::TRect& r, const layout::TPenExt& pen,
                     std::uint32_t fill) override;
    void DrawPolyline(const std::vector<layout::TPoint>& points,
                      const layout::TPenExt& pen) override;
    void DrawPolygon(const std::vector<layout::TPoint>& points, const layout::TPenExt& pen,
                     std::uint32_t fill) override;
    void DrawArc(const layout::TRect& ellipse, int startDegrees, int spanDegrees,
                 const layout::TPenExt& pen) override;
    void DrawGraphic(const layout::TGraphic& graphic, const layout::TRect& r) override;
    void PushTransform(int dx, int dy, int quarterTurns) override;
    void PopTransform() override;
    void SetClip(const layout::TRect& r) override;
    void ClearClip() override;

    double UnicodeWidth(char32_t c) override;
    void DrawUnicode(double x, double baseline, char32_t c) override;

protected:
    layout::TFaceMetrics RawMetrics(const layout::TRawFont& font) override;
    double RawWidth(const layout::TRawFont& font, std::string_view text) override;
    void RawDrawText(const layout::TRawFont& font, double x, double baseline, std::string_view text,
                     std::uint32_t color) override;

private:
    QPainter* painter_;
    int transforms_ = 0;
};

// Colours of the model (red + green * 256 + blue * 65536) as Qt colours.
QColor QtColor(std::uint32_t c);

}  // namespace korvant::reportqt
