// The page formatter: places the content of each section on pages and columns, with page and
// section breaks, keep, keep-with-next and widow rules, repeated table header rows, positioned
// frames, headers and footers. It measures with one surface and records for every page what
// goes where; a device paints a recorded page with PaintPage, as often as it likes (printer,
// PDF, preview), once the whole document is laid out and the page count is known.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/layout/document.h"
#include "report/layout/table.h"

namespace korvant::layout {

struct TPlacedItem {
    const TImage* Item = nullptr;
    TRect Rect;  // the element's top left corner and the width it may use
};

struct TLaidOutPage {
    int Number = 1;   // the page counter, which page numbers show
    int Section = 1;  // the section counter
    TRect PageRect;   // the paper, from (0, 0)
    TRect Content;    // the content area of the page's section
    std::vector<TPlacedItem> Items;
};

// The free width of the current column: the rectangles positioned objects keep free of text.
class TSpalteProfil {
public:
    void Clear() { rects_.clear(); }
    void Reserve(const TRect& r) { rects_.push_back(r); }
    bool Empty() const { return rects_.empty(); }
    // The first position from `y` on where [left, right) is free for `height`.
    int FreeFrom(int y, int height, int left, int right) const;

private:
    std::vector<TRect> rects_;
};

class TPageFormatter {
public:
    explicit TPageFormatter(TDrawingSurface& measure);
    virtual ~TPageFormatter();
    TPageFormatter(const TPageFormatter&) = delete;
    TPageFormatter& operator=(const TPageFormatter&) = delete;

    // Operations, in the order of the virtual table.
    virtual void FinishPositionedObjects();
    virtual void FormatElement(TFormatable& f, int width);
    virtual TRect ContentRect() const;
    virtual void PlaceElement(const TImage& e);
    virtual void NewPage();
    virtual void EndPage();
    virtual void ApplySection(TBuildSection& section, TBuildDocument& doc);
    // Lays the whole document out; the result is the height used on the last page.
    virtual int FormatDocument(TBuildDocument& doc);
    virtual void BeginPage();

    const std::vector<TLaidOutPage>& Pages() const { return pages_; }
    // Elements the formatter made itself (the border bars that close and reopen a box split
    // by a page end); the pages point to them.
    std::vector<std::shared_ptr<TImage>> TakeMadeElements() { return std::move(made_); }
    // The highest page number begun (what a page-count field shows); it is not reset by a new
    // layout with the same formatter.
    int PageCount() const { return pageCount_; }
    // The text a page number shows (the decimal number when not set).
    std::function<std::string(int)> OnPageNumber;

protected:
    void PlaceFormatable(TFormatable& f);
    void PlaceSubItem(TImage& item);
    void PlaceHeld();
    // Places a sub-item of a formatable with its fit tests; paragraph spacing gives way at the
    // edges of a column.
    void PlaceLine(const TImage& item);
    void PlacePositioned(TPageRelative& obj);
    // Where a positioned object goes on the current page, its paragraph beginning at `paraTop`.
    TRect PositionedRect(TPageRelative& obj, int paraTop);
    // Places item `index` of `f` (a sequence's item, a cell's, a section's).
    void PlaceItemOf(TFormatable& f, int index);
    // Before a paragraph-anchored object of `f` at `index` is placed: moves on when the
    // paragraph it stands in will begin in the next column.
    void KeepWithAnchor(TFormatable& f, int index);
    // The positioned objects of a header or footer drawn from `top` (they keep no text clear).
    void RecordSequenceObjects(TTextSequence& seq, int top);
    // Moves on to the next column or page when `height` does not fit below the position.
    void FitTest(std::int64_t height);
    void MoveOn();
    int ColumnWidth() const;
    int ColumnLeft(int column) const;
    bool AtColumnTop() const { return pos_ == columnTop_; }
    void Record(const TImage& item, const TRect& r);
    void UpdatePageInfo();

    TDrawingSurface& s_;
    TRect page_{0, 0, 12240, 15840};
    int marginLeft_ = 1800, marginTop_ = 1440, marginRight_ = 1800, marginBottom_ = 1440;
    int column_ = 0;
    int columns_ = 1;
    int columnSpacing_ = 720;
    int pos_ = 0;
    int columnTop_ = 0;  // where the columns of the current page begin
    int pageCounter_ = 0;
    int sectionCounter_ = 0;
    int pageCount_ = 0;
    std::vector<const TImage*> held_;
    struct TPositioned {
        TPageRelative* Object;
        TRect Rect;
    };
    std::vector<TPositioned> positioned_;
    TSpalteProfil profile_;
    int lowest_ = 0;
    bool pageOpen_ = false;
    bool placed_ = false;   // something was placed on the open page
    bool flowTop_ = false;  // the column was begun by text that did not fit the last one
    // A bordered paragraph whose box is open below the last line placed, and the one whose box
    // a page end has closed and the next column reopens.
    const TAttributedText* openBox_ = nullptr;
    const TAttributedText* reopen_ = nullptr;
    std::vector<std::shared_ptr<TImage>> made_;
    std::vector<TLaidOutPage> pages_;
    TPageInfo info_;
};

// The page formatter with headers and footers.
class THFPageFormatter : public TPageFormatter {
public:
    using TPageFormatter::TPageFormatter;
    TRect ContentRect() const override;
    void EndPage() override;
    void ApplySection(TBuildSection& section, TBuildDocument& doc) override;
    void BeginPage() override;

protected:
    TTextSequence* header_ = nullptr;
    TTextSequence* footer_ = nullptr;
    int headerTotal_ = 0, footerTotal_ = 0;
    int headerY_ = 720, footerY_ = 720;
};

// A document laid out on pages.
struct TDocumentLayout {
    std::vector<TLaidOutPage> Pages;
    int PageCount = 0;                          // what page-count fields show
    std::vector<std::shared_ptr<TImage>> Made;  // elements of the layout itself
};
TDocumentLayout LayoutDocument(TBuildDocument& doc, TDrawingSurface& measure);

// Draws one laid-out page. `pageCount` is what page-count fields show.
void PaintPage(const TLaidOutPage& page, TDrawingSurface& s, int pageCount,
               const std::function<std::string(int)>& pageNumberText = {});

// A surface that keeps the text drawn on it, measuring with another surface, so that the words
// of a painted page can be read back.
class TTextRecorder : public TDrawingSurface {
public:
    explicit TTextRecorder(TDrawingSurface& measure) : m_(measure) {}
    void SetFont(const TFontExt& font) override;
    double TextWidth(std::string_view text) override;
    TFaceMetrics LineMetrics() override;
    std::uint64_t MetricsId() const override { return m_.MetricsId(); }
    void DrawText(double x, double baseline, std::string_view text, double justify) override;
    void FillRect(const TRect&, std::uint32_t) override {}
    void DrawLine(int, int, int, int, const TPenExt&) override {}
    void DrawRectangle(const TRect&, const TPenExt&, std::uint32_t) override {}
    void DrawEllipse(const TRect&, const TPenExt&, std::uint32_t) override {}
    void DrawPolyline(const std::vector<TPoint>&, const TPenExt&) override {}
    void DrawGraphic(const TGraphic&, const TRect&) override {}
    void PushTransform(int dx, int dy, int quarterTurns) override;
    void PopTransform() override;
    void SetClip(const TRect&) override {}
    void ClearClip() override {}

    // The words in drawing order (Windows-1252); pieces of one word drawn in several runs are
    // joined.
    std::vector<std::string> Words() const;
    void Clear() { runs_.clear(); }

private:
    struct TRun {
        double X, End, Baseline;
        std::string Text;
        int Turned;
    };
    TDrawingSurface& m_;
    std::vector<TRun> runs_;
    std::vector<TPoint> offsets_;
    int turned_ = 0;
};

}  // namespace korvant::layout
