// Inline pictures: a loaded graphic with its size, the scale and the crop values of its \pict
// group, drawn clipped to the rectangle it shows.
#pragma once

#include "report/layout/elements.h"

namespace korvant::layout {

class TPrintablePicture : public TGraphic {
public:
    // `graphicWidth` and `graphicHeight` are the whole graphic's size in twips before scaling
    // and cropping. An empty frame is drawn in place of a graphic that cannot be shown.
    TPrintablePicture(TPictureData data, int graphicWidth, int graphicHeight);

    // The scale in percent and the crop values (twips, before scaling); the displayed size
    // follows them.
    void SetScaleAndCrop(int scaleX, int scaleY, int cropL, int cropT, int cropR, int cropB);
    // Drawn as an empty frame of the displayed size (a graphic too large or unreadable).
    void SetEmptyFrame(bool frame) { frame_ = frame; }
    bool EmptyFrame() const { return frame_; }

    const TPictureData* Picture() const override { return &data_; }
    bool Empty() const { return Width() <= 0 || Height() <= 0 || (!frame_ && data_.Bytes.empty()); }
    int GraphicWidth() const { return graphicW_; }
    int GraphicHeight() const { return graphicH_; }

    void DrawInline(TDrawingSurface& s, double x, double baseline) const override;
    void Draw(TDrawingSurface& s, const TRect& r) const override;

private:
    void DrawAt(TDrawingSurface& s, int left, int top) const;
    void Resize();

    TPictureData data_;
    int graphicW_ = 0, graphicH_ = 0;
    int scaleX_ = 100, scaleY_ = 100;
    int cropL_ = 0, cropT_ = 0, cropR_ = 0, cropB_ = 0;
    bool frame_ = false;
};

}  // namespace korvant::layout
