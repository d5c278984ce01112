// A paragraph: its text and formatting codes in one byte buffer, its inline objects, its
// properties, and after formatting its lines and vertical spaces. TTextFormatter breaks the
// text into lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/layout/elements.h"

namespace korvant::layout {

// The codes of the paragraph text buffer. Bytes 33..255 are characters of the code page.
enum TTextCode : std::uint8_t {
    kCodeEnd = 0,
    kCodeObject = 5,  // + 16-bit index into the paragraph's objects
    kCodeFormat = 6,  // + sub-code byte + 16-bit value
    kCodeColor = 8,   // + high byte + low 16 bits
    kCodeTab = 9,     // + 16-bit shift of a right or centred tab, filled by the line breaker
    kCodeLineBreak = 10,
    kCodePageBreak = 12,
    kCodeNbSpace = 24,
    kCodeNbHyphen = 25,
    kCodeOptHyphen = 28,
    kCodeSpace = 32,
};

// Sub-codes of kCodeFormat.
enum TFormatCode : std::uint8_t {
    kFmtFont = 1,      // index into the font entries
    kFmtSize = 2,      // twips
    kFmtStyle = 4,     // flag + 1 sets it, ~flag clears it
    kFmtAllStyle = 5,  // every flag
    kFmtSpacing = 6,   // twips, signed
    kFmtOffset = 7,    // twips, signed
};

// The character state while a paragraph's codes are read.
struct TCharState {
    std::uint16_t Font = 0;
    std::uint16_t Size = 240;
    std::uint16_t Style = 0;
    std::uint32_t Color = 0;
    std::int16_t Spacing = 0;
    std::int16_t Offset = 0;

    // Applies the code at `p` (a format or colour code); returns its length.
    std::size_t Apply(const unsigned char* p);
    TFontExt ToFont() const;
    bool operator==(const TCharState&) const = default;
};

class TAttributedText;

// A line or a vertical space of a paragraph.
class TTextSpace : public TPrintable {
public:
    explicit TTextSpace(const TAttributedText& owner) : owner_(owner) {}
    int Height() const override { return height_; }
    int Width() const override;
    void SetHeight(int h) override { height_ = h; }
    const TAttributedText& Owner() const { return owner_; }

protected:
    // Background and side borders of the paragraph over [top, top + height).
    void DrawSides(TDrawingSurface& s, const TRect& r, int top, int height) const;
    const TAttributedText& owner_;
    int height_ = 0;
};

class TTextLine : public TTextSpace {
public:
    using TTextSpace::TTextSpace;
    void Draw(TDrawingSurface& s, const TRect& r) const override;

    std::size_t Start = 0, End = 0;  // the line's bytes in the buffer
    TCharState State;                // the character state at Start
    double StartX = 0;               // where the line breaker began the line
    double TextWidth = 0;            // from StartX to the line's end
    int Spaces = 0;                  // spaces inside the line (not those that end it)
    double Ascent = 0, Descent = 0;
    int Offset = 0;  // where the line's text begins, from the paragraph's left edge
    // Where the text after each tab of the line begins (line breaker positions), so drawing
    // follows the breaker exactly instead of the rounded shifts in the buffer.
    std::vector<double> TabX;
    bool Hyphen = false;
    bool First = false, Last = false;
};

class TVerticalSpace : public TTextSpace {
public:
    TVerticalSpace(const TAttributedText& owner, int height, int border, bool sides)
        : TTextSpace(owner), Border(border), Sides(sides) {
        height_ = height;
        SpacingOnly = true;
    }
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    int Border;  // -1 none, else kTop or kBottom: the border bar it draws at its top or bottom
    bool Sides;  // draws background and side borders
    // Space before or after the paragraph, which a page does not carry over its edges: it is
    // left out at the bottom of a column where it does not fit and at the top of a column that
    // the text flowed into.
    bool Collapsible = false;
};

// One paragraph.
class TAttributedText : public TFormatable {
public:
    TAttributedText();
    ~TAttributedText() override;

    // ---- building
    void AppendChar(char c);
    void AppendCode(std::uint8_t code);  // line break, page break, special characters
    void AppendFormat(TFormatCode sub, int value);
    void AppendColor(std::uint32_t color);
    void AppendTab();
    // Appends an inline object; false when the paragraph holds the most it can.
    bool AppendObject(std::unique_ptr<TGraphic> object);
    const std::string& Text() const { return text_; }
    std::string& Text() { return text_; }
    const std::vector<std::unique_ptr<TGraphic>>& Objects() const { return objects_; }
    static constexpr std::size_t MaxObjects = 32767;
    // Whether anything but formatting codes has been added.
    bool HasContent() const { return hasContent_; }

    // ---- properties
    int FirstIndent = 0;
    int Alignment = 0;  // 0 left, 1 right, 2 justified, 3 centred
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineSpacing = 0;        // negative exactly, positive at least, 0 single
    bool LineMultiple = false;  // LineSpacing in 240ths of the single line height
    std::uint32_t ShadingColor = kNoColor;
    std::shared_ptr<const TTabs> Tabs;  // own stops; none: the document's
    std::shared_ptr<const TBorderDef> Border;
    bool Keep = false, KeepNext = false, PageBreak = false, Widow = false;
    bool DrawTop = true, DrawBottom = true;  // joined borders
    int DocumentTabWidth = 1500;  // the default stops when the paragraph has none of its own

    int LeftIndent() const { return Border ? Border->LeftIndent : 0; }
    int RightIndent() const { return Border ? Border->RightIndent : 0; }
    bool HasBorderDef() const { return Border && Border->HasBorder(); }
    const TTabs& TabStops() const;

    // ---- formatting
    int Height() const override { return height_; }
    void Draw(TDrawingSurface& s, const TRect& r) const override;
    bool WidowControl() const override { return Widow; }
    void SetWidowControl(bool on) override { Widow = on; }
    TImage* SubItem(int index) override;
    bool KeepTogether() const override { return Keep; }
    bool KeepWithNext() const override { return KeepNext && !lostKeepNext_; }
    bool PageBreakBefore() const override { return PageBreak; }
    void SetKeepTogether(bool on) override { Keep = on; }
    void SetKeepWithNext(bool on) override { KeepNext = on; }
    void SetPageBreakBefore(bool on) override { PageBreak = on; }
    void Format(TDrawingSurface& s, int minHeight) override;
    int Count() const override { return static_cast<int>(items_.size()); }
    const std::vector<std::unique_ptr<TTextSpace>>& Items() const { return items_; }
    std::vector<const TTextLine*> Lines() const;

    // The line breaker writes the shifts of right and centred tabs into the buffer and reports
    // a page break inside the paragraph.
    void LoseKeepWithNext() { lostKeepNext_ = true; }

private:
    friend class TTextFormatter;
    std::string text_;
    std::vector<std::unique_ptr<TGraphic>> objects_;
    std::vector<std::unique_ptr<TTextSpace>> items_;
    int height_ = 0;
    bool hasContent_ = false;
    bool lostKeepNext_ = false;
};

// Breaks one paragraph into lines for its width with a measuring surface.
class TTextFormatter {
public:
    TTextFormatter(TAttributedText& p, TDrawingSurface& s) : p_(p), s_(s) {}
    // The lines, each with its height already set by the paragraph's line spacing.
    std::vector<std::unique_ptr<TTextLine>> Lines(int width);

private:
    TAttributedText& p_;
    TDrawingSurface& s_;
};

// Measures a run of characters the way lines are laid out: word by word and space by space.
double MeasureRun(TDrawingSurface& s, std::string_view text);

// A text character as the buffer holds it: bytes below 32 are codes and never text.
inline bool IsTextByte(unsigned char c) { return c >= 32; }

}  // namespace korvant::layout
