/*
 * Stacks items vertically and measures them as one block. AddItem settles which borders
 * neighbouring paragraphs share, Format sets widths and sums heights, and Draw steps down by the
 * items' heights, so Format has to run first. Page-relative items are prepared in Format but take
 * no room in the stack, and Draw skips them. A frame wraps such a sequence with its own width and
 * height rule.
 */
#include "report/layout/sequence.h"

#include <algorithm>

namespace korvant::layout {

TImage* TTextSequence::SubItem(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

void TTextSequence::AddItem(std::unique_ptr<TImage> item) {
    if (auto* p = dynamic_cast<TAttributedText*>(item.get())) {
        p->DrawTop = true;
        p->DrawBottom = true;
        // Three paragraphs in a row with equal borders end up drawing top only, neither, and
        // bottom only. A page-relative item between them does not break the join.
        if (lastParagraph_ && p->HasBorderDef() && lastParagraph_->HasBorderDef() &&
            *lastParagraph_->Border == *p->Border) {
            lastParagraph_->DrawBottom = false;
            p->DrawTop = false;
        }
        lastParagraph_ = p;
    } else if (!dynamic_cast<TPageRelative*>(item.get())) {
        // A table between two paragraphs keeps their boxes apart.
        lastParagraph_ = nullptr;
    }
    items_.push_back(std::move(item));
    ForgetFormat();
}

void TTextSequence::Format(TDrawingSurface& s, int minHeight) {
    if (FormattedForWidth(s) && height_ >= minHeight) return;
    std::int64_t h = 0;
    for (auto& i : items_) {
        if (auto* f = dynamic_cast<TFormatable*>(i.get())) {
            f->SetWidth(width_);
            f->Format(s, 0);
            h += f->Height();
        } else if (auto* r = dynamic_cast<TPageRelative*>(i.get())) {
            r->Prepare(s, width_);
        } else {
            h += i->Height();
        }
    }
    // Summed in 64 bits so that tall items cannot overflow before the clamp. Items totalling 300
    // with a minimum of 500 give 500, the spare 200 lying below the last item.
    height_ = ClampTwips(std::max<std::int64_t>(h, minHeight));
    MarkFormatted(s, minHeight);
}

void TTextSequence::Draw(TDrawingSurface& s, const TRect& r) const {
    int y = r.Top;
    for (const auto& i : items_) {
        if (dynamic_cast<const TPageRelative*>(i.get())) continue;
        i->Draw(s, {r.Left, y, r.Left + width_, r.Bottom});
        y += i->Height();
    }
}

// ---- TTextFrame --------------------------------------------------------------------------------

TTextFrame::TTextFrame(const TFrameWords& words) : Words(words) {
    HRef = words.HRef;
    VRef = words.VRef;
    HPos = words.HPos;
    VPos = words.VPos;
    X = words.X;
    Y = words.Y;
    Overlay = words.Overlay;
}

void TTextFrame::Prepare(TDrawingSurface& s, int containerWidth) {
    width_ = Words.Width > 0 ? Words.Width : std::max(containerWidth, 1);
    Content.SetWidth(width_);
    Content.Format(s, Words.Height > 0 ? Words.Height : 0);
    // With Words.Height -600 and content 900 high, the frame is 600 high and Draw clips the lower
    // 300.
    height_ = Words.Height < 0 ? -Words.Height : Content.Height();
}

void TTextFrame::Draw(TDrawingSurface& s, const TRect& r) const {
    if (Words.Height < 0) s.SetClip({r.Left, r.Top, r.Left + width_, r.Top + height_});
    Content.Draw(s, {r.Left, r.Top, r.Left + width_, r.Top + height_});
    if (Words.Height < 0) s.ClearClip();
}

}  // namespace korvant::layout
