// Ordered content: the items of a section, a cell, a header or footer, or a frame.
#pragma once

#include <memory>
#include <vector>

#include "report/layout/elements.h"
#include "report/layout/paragraph.h"

namespace korvant::layout {

// An ordered list of paragraphs, tables and positioned objects. It is not formatted again for
// the same surface and width while its height already reaches the requested minimum.
class TTextSequence : public TFormatable {
public:
    int Height() const override { return height_; }
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    TImage* SubItem(int index) override;
    int Count() const override { return static_cast<int>(items_.size()); }
    void Format(TDrawingSurface& s, int minHeight) override;
    // A paragraph added after a paragraph with an equal border definition joins its box.
    void AddItem(std::unique_ptr<TImage> item) override;
    const std::vector<std::unique_ptr<TImage>>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<std::unique_ptr<TImage>> items_;
    TAttributedText* lastParagraph_ = nullptr;
    int height_ = 0;
};

// The paragraphs of one table cell.
class TCellContent : public TTextSequence {};

// The frame words of a paragraph ("\absw", "\posx" ...).
struct TFrameWords {
    int Width = 0, Height = 0;  // height: positive at least, negative exactly, 0 the content's
    TRelRef HRef = TRelRef::ColumnOrPara, VRef = TRelRef::ColumnOrPara;
    TRelPos HPos = TRelPos::Offset, VPos = TRelPos::Offset;
    int X = 0, Y = 0;
    bool Overlay = false;
    bool Any = false;  // a frame word was given
    bool operator==(const TFrameWords&) const = default;
};

// A positioned frame with its own paragraphs.
class TTextFrame : public TPageRelative {
public:
    explicit TTextFrame(const TFrameWords& words);
    int Height() const override { return height_; }
    int Width() const override { return width_; }
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    void Prepare(TDrawingSurface& s, int containerWidth) override;

    TFrameWords Words;
    TTextSequence Content;

private:
    int width_ = 0, height_ = 0;
};

}  // namespace korvant::layout
