#include "report/layout/picture.h"

#include <cmath>
#include <utility>

namespace korvant::layout {

namespace {

// A scaled length; the percentages and lengths come from the document and may be anything.
int Scaled(std::int64_t length, int percent) { return ClampTwips(length * percent / 100); }

}  // namespace

TPrintablePicture::TPrintablePicture(TPictureData data, int graphicWidth, int graphicHeight)
    : data_(std::move(data)),
      graphicW_(ClampTwips(graphicWidth)),
      graphicH_(ClampTwips(graphicHeight)) {
    Resize();
}

void TPrintablePicture::SetScaleAndCrop(int scaleX, int scaleY, int cropL, int cropT, int cropR,
                                        int cropB) {
    // A negative scale would mirror the size into a negative one.
    scaleX_ = scaleX < 0 ? 0 : scaleX;
    scaleY_ = scaleY < 0 ? 0 : scaleY;
    cropL_ = ClampTwips(cropL);
    cropT_ = ClampTwips(cropT);
    cropR_ = ClampTwips(cropR);
    cropB_ = ClampTwips(cropB);
    Resize();
}

void TPrintablePicture::Resize() {
    const std::int64_t w = std::int64_t{graphicW_} - cropL_ - cropR_;
    const std::int64_t h = std::int64_t{graphicH_} - cropT_ - cropB_;
    width_ = w > 0 ? Scaled(w, scaleX_) : 0;
    height_ = h > 0 ? Scaled(h, scaleY_) : 0;
}

void TPrintablePicture::DrawInline(TDrawingSurface& s, double x, double baseline) const {
    const int left = static_cast<int>(std::lround(x));
    DrawAt(s, left, static_cast<int>(std::lround(baseline)) - Height());
}

void TPrintablePicture::Draw(TDrawingSurface& s, const TRect& r) const { DrawAt(s, r.Left, r.Top); }

void TPrintablePicture::DrawAt(TDrawingSurface& s, int left, int top) const {
    if (Width() <= 0 || Height() <= 0) return;
    const TRect shown{left, top, left + Width(), top + Height()};
    if (frame_) {
        s.DrawRectangle(shown, {10, 0x808080, 0}, kNoColor);
        return;
    }
    // The whole graphic stretched by the scale, moved so that the crop falls outside the clip.
    const int x = ClampTwips(std::int64_t{left} - Scaled(cropL_, scaleX_));
    const int y = ClampTwips(std::int64_t{top} - Scaled(cropT_, scaleY_));
    const TRect whole{x, y, ClampTwips(std::int64_t{x} + Scaled(graphicW_, scaleX_)),
                      ClampTwips(std::int64_t{y} + Scaled(graphicH_, scaleY_))};
    s.SetClip(shown);
    s.DrawGraphic(*this, whole);
    s.ClearClip();
}

}  // namespace korvant::layout
