/*
 * Turns a paragraph's coded text into lines and vertical spaces, stacks them as items and paints
 * them. One byte buffer holds the characters together with codes for formatting, tabs and objects,
 * and TCharState is advanced over the codes both while measuring and while drawing. Format asks
 * TTextFormatter::Lines for the lines of the current width and puts the spacing and border items
 * around them. A line keeps its byte range and the character state at its start, so Draw can paint
 * it without reading the text before it. Lines also writes tab shifts back into the buffer, so
 * formatting must come before drawing.
 */
#include "report/layout/paragraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "report/layout/font_entries.h"

namespace korvant::layout {

namespace {

// Low byte first, put together bytewise because operands sit at any address in the buffer; Write16
// must keep the same order.
std::uint16_t Read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Write16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

// Length of the code at `p` (1 for a character).
std::size_t CodeLength(unsigned char c) {
    // The length includes the operands: 16 bits after an object or tab code, three bytes after a
    // format or colour code. Operand bytes can look like characters or other codes, so a scan has
    // to jump by this length instead of going on byte by byte.
    switch (c) {
        case kCodeObject:
        case kCodeTab: return 3;
        case kCodeFormat:
        case kCodeColor: return 4;
        default: return 1;
    }
}

// Text that ends on a stop goes on to the next one, whatever the last bits of the sums of
// widths come out as.
constexpr double kTabTolerance = 0.01;

// Non-breaking spaces, non-breaking hyphens and objects are left out on purpose of the list: they
// stay inside the word, so no line ends beside them just because they are there.
bool EndsWord(unsigned char c) {
    return c == kCodeSpace || c == kCodeTab || c == kCodeLineBreak || c == kCodePageBreak ||
           c == kCodeOptHyphen || c == kCodeEnd;
}

const TTabs& DefaultTabs(int width) {
    // One set of document stops per width, made once.
    static thread_local std::vector<std::unique_ptr<TTabs>> cache;
    // The returned references stay good while the cache grows, because the vector moves only the
    // pointers and nothing is removed. They live as long as the thread that asked.
    for (const auto& t : cache)
        if (t->DefaultWidth == width) return *t;
    cache.push_back(std::make_unique<TTabs>(width));
    return *cache.back();
}

}  // namespace

// ---- TCharState --------------------------------------------------------------------------------

std::size_t TCharState::Apply(const unsigned char* p) {
    // The result is the number of bytes to skip, so callers write i += st.Apply(buf + i). A code
    // that is neither format nor colour changes nothing and only yields its length.
    if (p[0] == kCodeColor) {
        // The top byte comes first and the lower 16 bits follow low byte first: 0x123456 is stored
        // as 12 56 34, as AppendColor writes it.
        Color = (static_cast<std::uint32_t>(p[1]) << 16) | Read16(p + 2);
        return 4;
    }
    if (p[0] != kCodeFormat) return CodeLength(p[0]);
    const std::uint16_t v = Read16(p + 2);
    switch (p[1]) {
        case kFmtFont: Font = v; break;
        case kFmtSize: Size = v; break;
        case kFmtStyle:
            // A value n sets flag bit n - 1, and its negative clears the same bit: 2 sets bit 1,
            // while -2, stored as 0xFFFE, has the complement 1 and clears bit 1. Values outside
            // both ranges leave the style as it is.
            if (v >= 1 && v <= kStyleFlagCount)
                Style = static_cast<std::uint16_t>(Style | (1u << (v - 1)));
            else if (static_cast<std::uint16_t>(~v) < kStyleFlagCount)
                Style = static_cast<std::uint16_t>(Style & ~(1u << static_cast<std::uint16_t>(~v)));
            break;
        case kFmtAllStyle: Style = v; break;
        // Spacing and offset are signed, so the cast brings negative values back: -20 is stored as
        // 0xFFEC and reads as -20 again.
        case kFmtSpacing: Spacing = static_cast<std::int16_t>(v); break;
        case kFmtOffset: Offset = static_cast<std::int16_t>(v); break;
        default: break;
    }
    // An unknown sub-code is ignored but still skipped at full length, which keeps the scan in
    // step.
    return 4;
}

TFontExt TCharState::ToFont() const {
    TFontExt f;
    const TFontEntry e = TFontEntries::Entry(Font);
    f.Face = e.Face;
    f.CharSet = e.CharSet;
    f.Size = Size;
    f.Style = Style;
    f.Color = Color;
    f.Spacing = Spacing;
    f.Offset = Offset;
    return f;
}

// Words are measured one by one and spaces counted at the width of a single space, much as line
// breaking adds them up, so that drawn positions agree with the measured ones. "ab  c" gives the
// width of "ab" plus that of "c" plus two spaces.
double MeasureRun(TDrawingSurface& s, std::string_view text) {
    double w = 0;
    std::size_t spaces = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++spaces;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        w += s.TextWidth(text.substr(i, j - i));
        i = j;
    }
    if (spaces) w += static_cast<double>(spaces) * s.TextWidth(" ");
    return w;
}

// ---- TAttributedText ---------------------------------------------------------------------------

TAttributedText::TAttributedText() { text_.reserve(256); }
TAttributedText::~TAttributedText() = default;

void TAttributedText::AppendChar(char c) {
    // Bytes below 32 are the buffer's own codes; such a byte from the document is no text.
    if (!IsTextByte(static_cast<unsigned char>(c))) return;
    text_.push_back(c);
    hasContent_ = true;
}

// Only for codes without operands. Tabs, objects, formats and colours have their own methods,
// because a reader would take the bytes after them as operands.
void TAttributedText::AppendCode(std::uint8_t code) {
    text_.push_back(static_cast<char>(code));
    hasContent_ = true;
}

// The value is cut to 16 bits; Apply restores the sign where one is meant. Formatting alone does
// not count as content, so hasContent_ stays untouched here and in AppendColor.
void TAttributedText::AppendFormat(TFormatCode sub, int value) {
    char b[4] = {static_cast<char>(kCodeFormat), static_cast<char>(sub), 0, 0};
    Write16(b + 2, static_cast<std::uint16_t>(value));
    text_.append(b, 4);
}

void TAttributedText::AppendColor(std::uint32_t color) {
    char b[4] = {static_cast<char>(kCodeColor), static_cast<char>((color >> 16) & 0xFF), 0, 0};
    Write16(b + 2, static_cast<std::uint16_t>(color & 0xFFFF));
    text_.append(b, 4);
}

// The two zero bytes reserve room for the shift of a right or centred tab. Lines fills them in
// later without changing the length of the text.
void TAttributedText::AppendTab() {
    const char b[3] = {static_cast<char>(kCodeTab), 0, 0};
    text_.append(b, 3);
    hasContent_ = true;
}

// The code stores the object's index, taken before the object is added. At the limit the result is
// false, the text stays unchanged and the object passed in is destroyed. The index has 16 bits, so
// MaxObjects must not exceed 65536.
bool TAttributedText::AppendObject(std::unique_ptr<TGraphic> object) {
    if (objects_.size() >= MaxObjects) return false;
    char b[3] = {static_cast<char>(kCodeObject), 0, 0};
    Write16(b + 1, static_cast<std::uint16_t>(objects_.size()));
    text_.append(b, 3);
    objects_.push_back(std::move(object));
    hasContent_ = true;
    return true;
}

// The paragraph's own stops win; otherwise evenly shared default stops are used, with 1500
// standing in for a width that is zero or negative.
const TTabs& TAttributedText::TabStops() const {
    if (Tabs) return *Tabs;
    return DefaultTabs(DocumentTabWidth > 0 ? DocumentTabWidth : 1500);
}

// The item stays owned by the paragraph, and the pointer dies when Format next rebuilds the items.
// An index out of range gives null.
TImage* TAttributedText::SubItem(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

// Leaves out the vertical spaces among the items. The pointers are borrowed and end with the next
// rebuild in Format.
std::vector<const TTextLine*> TAttributedText::Lines() const {
    std::vector<const TTextLine*> out;
    for (const auto& i : items_)
        if (auto* l = dynamic_cast<const TTextLine*>(i.get())) out.push_back(l);
    return out;
}

// Does nothing when the layout still holds for this surface and minimum height. Otherwise the
// items are destroyed and rebuilt, so pointers to the old ones, including those recorded on pages,
// must no longer be used. The order is space before, top border, lines, filler, bottom border,
// space after.
void TAttributedText::Format(TDrawingSurface& s, int minHeight) {
    if (FormattedFor(s, minHeight)) return;
    items_.clear();
    // Must be reset before Lines runs, because a page break found there sets it through
    // LoseKeepWithNext.
    lostKeepNext_ = false;
    TTextFormatter f(*this, s);
    auto lines = f.Lines(width_);
    const bool top = DrawTop && Border && Border->Sides[kTop].Space() > 0;
    const bool bottom = DrawBottom && Border && Border->Sides[kBottom].Space() > 0;
    if (SpaceBefore > 0) {
        // With a top border drawn, this space lies outside the box and shows no side lines or
        // shading. Without one the box is open at the top and its sides run on through the space.
        // The space after treats the bottom border the same way.
        items_.push_back(std::make_unique<TVerticalSpace>(*this, SpaceBefore, -1, !top));
        static_cast<TVerticalSpace&>(*items_.back()).Collapsible = true;
    }
    if (top)
        items_.push_back(
            std::make_unique<TVerticalSpace>(*this, Border->Sides[kTop].Space(), kTop, true));
    for (auto& l : lines) {
        // The extra of multiple line spacing lies below the text, as space a page end leaves out.
        const int natural = static_cast<int>(std::lround(l->Ascent + l->Descent));
        // With an ascent and descent of 240 together and a multiple of 360, the line comes back
        // 360 high: it is cut to 240 and a space of 120 follows. A multiple below 240 gives a
        // negative extra, and the line keeps its reduced height.
        const int extra = LineMultiple && LineSpacing > 0 ? l->Height() - natural : 0;
        // Draw finds the baseline from the bottom of the line, so a line left at full height would
        // show the extra above its text.
        if (extra > 0) l->SetHeight(natural);
        items_.push_back(std::move(l));
        if (extra > 0) {
            items_.push_back(std::make_unique<TVerticalSpace>(*this, extra, -1, true));
            static_cast<TVerticalSpace&>(*items_.back()).Collapsible = true;
        }
    }
    // Summed in 64 bits, since many large items could overflow an int; ClampTwips brings the total
    // back into range.
    std::int64_t h = 0;
    for (const auto& i : items_) h += i->Height();
    const int bottomSpace = bottom ? Border->Sides[kBottom].Space() : 0;
    // The filler must allow for the items still to come. With 600 so far, 40 for the bottom border
    // and 100 after, 740 are filled, and a minimum of 1000 leaves 260 missing. A negative space
    // after makes no item and counts as zero.
    const std::int64_t filled = h + bottomSpace + std::max(SpaceAfter, 0);
    if (filled < minHeight) {
        const int missing = ClampTwips(minHeight - filled);
        items_.push_back(std::make_unique<TVerticalSpace>(*this, missing, -1, true));
    }
    // Comes after the filler, so that the border closes the box at the bottom of the minimum
    // height and not right below the text.
    if (bottom)
        items_.push_back(std::make_unique<TVerticalSpace>(*this, bottomSpace, kBottom, true));
    if (SpaceAfter > 0) {
        items_.push_back(std::make_unique<TVerticalSpace>(*this, SpaceAfter, -1, !bottom));
        static_cast<TVerticalSpace&>(*items_.back()).Collapsible = true;
    }
    h = 0;
    for (const auto& i : items_) h += i->Height();
    height_ = ClampTwips(h);
    MarkFormatted(s, minHeight);
}

void TAttributedText::Draw(TDrawingSurface& s, const TRect& r) const {
    int y = r.Top;
    // Items stack downwards by their own heights. Each gets the paragraph's left edge, as the
    // indents are added by the items themselves.
    for (const auto& i : items_) {
        i->Draw(s, {r.Left, y, r.Right, r.Bottom});
        y += i->Height();
    }
}

// ---- lines and spaces --------------------------------------------------------------------------

int TTextSpace::Width() const { return owner_.Width(); }

void TTextSpace::DrawSides(TDrawingSurface& s, const TRect& r, int top, int height) const {
    if (height <= 0) return;
    const TBorderDef* b = owner_.Border.get();
    const int left = r.Left + owner_.LeftIndent();
    const int right = r.Left + owner_.Width() - owner_.RightIndent();
    // Shading is possible without a border, in which case it ends at the indents. With one it
    // reaches to the inner edge of the side lines: for a text edge at 1200, spacing 80 and line
    // width 20, the line covers 1100 to 1120 and the shading starts at 1120.
    const int lsp = b ? b->Sides[kLeft].Spacing : 0;
    const int rsp = b ? b->Sides[kRight].Spacing : 0;
    if (owner_.ShadingColor != kNoColor)
        s.FillRect({left - lsp, top, right + rsp, top + height}, owner_.ShadingColor);
    if (!owner_.HasBorderDef()) return;
    const auto& l = b->Sides[kLeft];
    const auto& rt = b->Sides[kRight];
    if (l.Width > 0) s.FillRect({left - lsp - l.Width, top, left - lsp, top + height}, l.Color);
    if (rt.Width > 0)
        s.FillRect({right + rsp, top, right + rsp + rt.Width, top + height}, rt.Color);
}

void TVerticalSpace::Draw(TDrawingSurface& s, const TRect& r) const {
    const TBorderDef* b = owner_.Border.get();
    if (Border < 0 || !b) {
        if (Sides) DrawSides(s, r, r.Top, height_);
        return;
    }
    const auto& e = b->Sides[static_cast<std::size_t>(Border)];
    // The horizontal line runs to the outer edges of both side lines, which fills the corners of
    // the box.
    const int left = r.Left + owner_.LeftIndent() - b->Sides[kLeft].Spacing - b->Sides[kLeft].Width;
    const int right = r.Left + owner_.Width() - owner_.RightIndent() + b->Sides[kRight].Spacing +
                      b->Sides[kRight].Width;
    // The border line takes the outer edge of the space and the side lines the rest. A top space
    // of 100 with a line of 20 has the line from 0 to 20 and the sides from 20 to 100; at the
    // bottom the order is turned round.
    if (Border == kTop) {
        if (e.Width > 0) s.FillRect({left, r.Top, right, r.Top + e.Width}, e.Color);
        DrawSides(s, r, r.Top + e.Width, height_ - e.Width);
    } else {
        DrawSides(s, r, r.Top, height_ - e.Width);
        if (e.Width > 0)
            s.FillRect({left, r.Top + height_ - e.Width, right, r.Top + height_}, e.Color);
    }
}

void TTextLine::Draw(TDrawingSurface& s, const TRect& r) const {
    // Drawn before the text, since the shading would otherwise cover it.
    DrawSides(s, r, r.Top, height_);
    const TAttributedText& p = owner_;
    const TFontExt saved = s.Font();
    const std::uint32_t savedFill = s.FillColor();
    s.SetFillColor(p.ShadingColor);
    TCharState st = State;
    s.SetFont(st.ToFont());
    // Counted from the bottom, so that a line cut by exact spacing loses room above the text and
    // keeps its descent.
    const double baseline = r.Top + height_ - Descent;
    // Positions in the loop stay in the line breaker's coordinates, which begin at StartX, and x0
    // adds the alignment. With r.Left 1800, StartX 200 and Offset 700, x0 is 2300 and the text
    // begins at 2500, which is r.Left plus Offset.
    const double x0 = r.Left + Offset - StartX;  // page x of a line-breaker position
    double px = StartX;
    // Justified lines spread their free width over their spaces, run by run.
    double freeLeft = 0;
    int spacesLeft = 0;
    if (p.Alignment == 2 && !Last && Spaces > 0) {
        const double textWidth = p.Width() - p.LeftIndent() - p.RightIndent();
        // The first-line indent counts as used width. Rounding down to a whole number lets the
        // shares below add up to exactly this amount.
        freeLeft = std::floor(textWidth - (TextWidth + StartX - p.LeftIndent()));
        if (freeLeft < 0) freeLeft = 0;
        spacesLeft = Spaces;
    }
    const auto* buf = reinterpret_cast<const unsigned char*>(p.Text().data());
    const TTabs& tabs = p.TabStops();
    std::size_t tab = 0;
    std::size_t i = Start;
    while (i < End) {
        const unsigned char c = buf[i];
        if (c >= 32) {
            std::size_t j = i;
            while (j < End && buf[j] >= 32) ++j;
            const std::string_view run(reinterpret_cast<const char*>(buf + i), j - i);
            double extra = 0;
            if (spacesLeft > 0) {
                const int n = static_cast<int>(std::count(run.begin(), run.end(), ' '));
                if (n > 0) {
                    // A run gets its share by its number of spaces among those left. Of 100 free
                    // over three spaces, a run with two takes 66 and the last space gets the
                    // remaining 34, so no rounding is lost at the right edge.
                    extra = std::floor(freeLeft * n / spacesLeft);
                    freeLeft -= extra;
                    spacesLeft -= n;
                }
            }
            s.DrawText(x0 + px, baseline, run, extra);
            px += MeasureRun(s, run) + extra;
            i = j;
            continue;
        }
        switch (c) {
            case kCodeFormat:
            case kCodeColor:
                i += st.Apply(buf + i);
                s.SetFont(st.ToFont());
                continue;
            case kCodeTab: {
                // TabX gives the text start after each tab as the line breaker settled it, in
                // order. Without an entry the position is the next stop less the shift kept in the
                // code: a stop at 5000 with a shift of 1200 gives 3800.
                if (tab < TabX.size())
                    px = TabX[tab++];
                else
                    px = tabs.Next(px + kTabTolerance).Pos - Read16(buf + i + 1);
                i += 3;
                continue;
            }
            case kCodeObject: {
                const std::size_t index = Read16(buf + i + 1);
                // An index without an object draws nothing and takes no width, as in line
                // breaking.
                if (index < p.Objects().size()) {
                    TGraphic& g = *p.Objects()[index];
                    g.DrawInline(s, x0 + px, baseline + st.Offset);
                    px += g.Measure(s);
                }
                i += 3;
                continue;
            }
            // Drawn apart from the runs, so it is not counted among the spaces and keeps its width
            // on a justified line.
            case kCodeNbSpace:
                s.DrawText(x0 + px, baseline, " ", 0);
                px += s.TextWidth(" ");
                break;
            case kCodeNbHyphen:
                s.DrawText(x0 + px, baseline, "-", 0);
                px += s.TextWidth("-");
                break;
            default: break;
        }
        ++i;
    }
    // This hyphen comes from the line break and stands nowhere in the buffer.
    if (Hyphen) s.DrawText(x0 + px, baseline, "-", 0);
    s.SetFont(saved);
    s.SetFillColor(savedFill);
}

// ---- TTextFormatter ----------------------------------------------------------------------------

namespace {

// A right or centred tab whose text is still growing.
struct TPendingTab {
    bool Active = false;
    std::size_t Code = 0;  // where its code sits in the buffer
    int Kind = 0;
    double Stop = 0;
    double From = 0;  // the position before the tab

    // Text after a tab is first laid out from the stop; the result is how far it moves left. With
    // the stop at 5000 and x at 5800, a right tab shifts by 800 and a centred one by 400. If the
    // limit is 5200, the centred text would end at 5400, so it shifts by 600. The shift never goes
    // back past From, where the text before the tab ends.
    double Shift(double x, double limit) const {
        if (!Active || Kind == TTabs::kLeft) return 0;
        const double w = x - Stop;
        double s = Kind == TTabs::kRight ? w : w / 2;
        if (Kind == TTabs::kCentre && Stop - s + w > limit) s = w - (limit - Stop);
        return std::clamp(s, 0.0, std::max(0.0, Stop - From));
    }
};

// A place where the line may end.
struct TBreak {
    bool Valid = false;
    std::size_t End = 0;   // the line stops before this byte
    std::size_t Next = 0;  // the next line starts here
    // The character state at Next, which lies beyond End when spaces or codes are skipped in
    // between.
    TCharState NextState;
    double X = 0;  // line breaker position at End (before the tab shift)
    int Spaces = 0;
    double Ascent = 0, Descent = 0;
    bool Hyphen = false;
    // A copy, since a later tab may replace the pending one before this break is used.
    TPendingTab Tab;
};

}  // namespace

// Breaks greedily: words are added while they fit, brk remembers the last possible break, and the
// word that does not fit is read again on the next line. Empty text still gives one line. The
// buffer is written only inside tab operands and never resized, so buf stays valid throughout.
std::vector<std::unique_ptr<TTextLine>> TTextFormatter::Lines(int width) {
    std::vector<std::unique_ptr<TTextLine>> lines;
    std::string& text = p_.text_;
    const auto* buf = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const int left = p_.LeftIndent();
    double limit = width - p_.RightIndent();
    // Indents that use up the whole width would leave no room, so the full width serves as the
    // limit instead.
    if (limit < 1) limit = width;
    const TTabs& tabs = p_.TabStops();
    const TFontExt savedFont = s_.Font();

    // The surface's font follows the state only when something is measured.
    TCharState fontState;
    bool fontSet = false;
    auto useFont = [&](const TCharState& c) {
        if (!fontSet || !(c == fontState)) {
            s_.SetFont(c.ToFont());
            fontState = c;
            fontSet = true;
        }
    };
    TCharState metricsState;
    TFaceMetrics metrics;
    bool metricsSet = false;
    auto takeMetrics = [&](const TCharState& c, double& a, double& d) {
        // Hidden text adds nothing to the height of a line.
        if (c.Style & (1u << kHidden)) return;
        if (!metricsSet || !(c == metricsState)) {
            useFont(c);
            metrics = s_.LineMetrics();
            metricsState = c;
            metricsSet = true;
        }
        double ca = metrics.Ascent, cd = metrics.Descent;
        // Offsets count downwards: -60 raises the text and adds 60 to the ascent, 60 lowers it and
        // adds to the descent. The line grows to hold it.
        if (c.Offset < 0) ca -= c.Offset;
        if (c.Offset > 0) cd += c.Offset;
        a = std::max(a, ca);
        d = std::max(d, cd);
    };
    auto widthOf = [&](const TCharState& c, std::string_view t) {
        useFont(c);
        return s_.TextWidth(t);
    };

    TCharState st;
    std::size_t i = 0;
    bool first = true;
    bool newPage = false;
    for (;;) {
        while (i < n && (buf[i] == kCodeFormat || buf[i] == kCodeColor)) i += st.Apply(buf + i);
        // Formatting codes before the first character are already taken in, so Start lies behind
        // them and State includes them.
        auto line = std::make_unique<TTextLine>(p_);
        line->Start = i;
        line->State = st;
        line->First = first;
        line->StartsNewPage = newPage;
        newPage = false;
        line->StartX = left + (first ? p_.FirstIndent : 0);

        double x = line->StartX;
        int spaces = 0;
        double asc = 0, desc = 0;
        bool content = false;    // something visible, or a tab, on the line
        bool afterWord = false;  // the last thing read was a word
        TPendingTab tab;
        TBreak brk;   // the last place where the line may end
        TBreak done;  // where it ends
        bool last = false;
        std::vector<std::pair<std::size_t, double>> tabX;  // tab code, text start after it

        auto here = [&](std::size_t at, bool withHyphen) {
            TBreak b;
            b.Valid = true;
            b.End = at;
            b.Next = at;
            b.NextState = st;
            b.X = x;
            b.Spaces = spaces;
            b.Ascent = asc;
            b.Descent = desc;
            b.Hyphen = withHyphen;
            b.Tab = tab;
            return b;
        };
        // The break at `at`, or, when only spaces lie between, the one before them.
        auto breakAt = [&](std::size_t at) {
            // Trailing spaces thus stay out of the line's width and space count, which alignment
            // and justification depend on.
            if (!afterWord && brk.Valid && brk.Next == at) return brk;
            return here(at, false);
        };
        auto effX = [&](double at) { return at - tab.Shift(at, limit); };

        for (;;) {
            if (i >= n) {
                done = breakAt(n);
                last = true;
                break;
            }
            const unsigned char c = buf[i];
            if (c == kCodeFormat || c == kCodeColor) {
                const std::size_t at = i;
                i += st.Apply(buf + i);
                // Formatting between trailing spaces moves the start of the next line along.
                // Otherwise the chain would tear here and the spaces after it would open the next
                // line.
                if (!afterWord && brk.Valid && brk.Next == at) {
                    brk.Next = i;
                    brk.NextState = st;
                }
                continue;
            }
            if (c == kCodeSpace) {
                // The break lies before the first space after a word, and further spaces only push
                // Next on: in "ab  cd" End is 2 and Next becomes 4. Spaces are not tested against
                // the limit, so they may hang over the right edge.
                if (afterWord) brk = here(i, false);
                afterWord = false;
                x += widthOf(st, " ");
                ++spaces;
                ++i;
                if (brk.Valid && brk.Next == i - 1) {
                    brk.Next = i;
                    brk.NextState = st;
                }
                continue;
            }
            if (c == kCodeTab) {
                if (content) brk = breakAt(i);
                afterWord = false;
                const double at = effX(x);
                const TTabs::TStop stop = tabs.Next(at + kTabTolerance);
                // A tab whose stop lies past the limit moves to the next line, but only when
                // something precedes it. On an empty line it stays, since moving it again would
                // gain nothing.
                if (stop.Pos > limit && content && brk.Valid) {
                    done = brk;
                    break;
                }
                // The next tab ends the text of the pending one, so its shift is final now. The
                // code holds it rounded and capped at 16 bits, while tabX keeps the exact start.
                if (tab.Active) {
                    const double exact = tab.Shift(x, limit);
                    Write16(&text[tab.Code + 1],
                            static_cast<std::uint16_t>(std::lround(std::min(exact, 65535.0))));
                    tabX.emplace_back(tab.Code, tab.Stop - exact);
                }
                // Clears a shift left by an earlier layout, perhaps for another width.
                Write16(&text[i + 1], 0);
                tab = {true, i, stop.Kind, static_cast<double>(stop.Pos), at};
                x = stop.Pos;
                content = true;
                i += 3;
                continue;
            }
            if (c == kCodeLineBreak || c == kCodePageBreak) {
                if (c == kCodePageBreak) {
                    p_.LoseKeepWithNext();
                    if (!content) {
                        // Nothing before the break on this line: the line starts the new page.
                        line->StartsNewPage = true;
                        ++i;
                        continue;
                    }
                    newPage = true;
                }
                done = breakAt(i);
                // Skips the break code itself. When it is the last byte, last is still false and
                // one more, empty line follows; after a page break that line has no height and
                // only carries StartsNewPage.
                done.Next = i + 1;
                done.NextState = st;
                break;
            }
            if (c == kCodeOptHyphen) {
                // A break is offered here only if the hyphen it would show still fits. Next then
                // moves past the code, which is invisible when the line does not end at it.
                if (afterWord && effX(x) + widthOf(st, "-") <= limit + 0.01) brk = here(i, true);
                afterWord = false;
                ++i;
                if (brk.Valid && brk.Next == i - 1) {
                    brk.Next = i;
                    brk.NextState = st;
                }
                continue;
            }

            // A word: up to a space, a tab, a break or an optional hyphen, or just after a "-".
            const std::size_t wordStart = i;
            // The word is measured on trial: its width and heights go into w, wa and wd and reach
            // the line only if it fits. The state is kept for going back to the word's start.
            const TCharState wordState = st;
            double w = 0, wa = 0, wd = 0;
            bool visible = false;
            std::size_t j = i;
            bool dash = false;
            while (j < n && !EndsWord(buf[j]) && !dash) {
                // A word that no longer fits is measured no further: a long word is broken
                // line by line without measuring its rest each time.
                if (visible && effX(x + w) > limit + 0.01) break;
                const unsigned char d = buf[j];
                if (d == kCodeFormat || d == kCodeColor) {
                    j += st.Apply(buf + j);
                } else if (d == kCodeObject) {
                    const std::size_t index = Read16(buf + j + 1);
                    if (index < p_.Objects().size()) {
                        useFont(st);
                        TGraphic& g = *p_.Objects()[index];
                        w += g.Measure(s_);
                        double ga = g.Ascent(s_), gd = g.Descent(s_);
                        if (st.Offset < 0) ga -= st.Offset;
                        if (st.Offset > 0) gd += st.Offset;
                        wa = std::max(wa, ga);
                        wd = std::max(wd, gd);
                        visible = true;
                    }
                    j += 3;
                } else if (d > 32) {
                    std::size_t k = j;
                    while (k < n && buf[k] > 32 && !dash) dash = buf[k++] == '-';
                    w += widthOf(st, {reinterpret_cast<const char*>(buf + j), k - j});
                    if (!(st.Style & (1u << kHidden))) {
                        takeMetrics(st, wa, wd);
                        visible = true;
                    }
                    j = k;
                } else if (d == kCodeNbSpace || d == kCodeNbHyphen) {
                    w += widthOf(st, d == kCodeNbSpace ? " " : "-");
                    if (!(st.Style & (1u << kHidden))) {
                        takeMetrics(st, wa, wd);
                        visible = true;
                    }
                    ++j;
                } else {
                    ++j;  // no other code stands inside a word
                }
            }
            // The small allowance absorbs rounding in the summed widths. A stretch with nothing
            // visible in it never forces a break.
            if (effX(x + w) <= limit + 0.01 || !visible) {
                x += w;
                asc = std::max(asc, wa);
                desc = std::max(desc, wd);
                content = content || visible;
                i = j;
                afterWord = true;
                // The dash is part of the text, so this break adds no hyphen of its own. Where a
                // space or another word end follows, that code sets the break.
                if (dash && j < n && !EndsWord(buf[j])) {
                    // After a hyphen the next word may begin a new line.
                    brk = here(j, false);
                    afterWord = false;
                }
                continue;
            }
            // Measuring has applied the formatting inside the word, and breaking it below starts
            // again from its first byte.
            st = wordState;
            if (brk.Valid) {
                done = brk;
                break;
            }
            // Nothing to break at: the word is broken inside, at the last character that still
            // fits with a hyphen, one character at least.
            double room = limit - effX(x);
            std::size_t k = wordStart;
            std::size_t taken = 0;
            while (k < j) {
                const unsigned char d = buf[k];
                if (d == kCodeFormat || d == kCodeColor) {
                    k += st.Apply(buf + k);
                    continue;
                }
                double cw = 0, ca = 0, cd = 0;
                std::size_t len = 1;
                if (d == kCodeObject) {
                    len = 3;
                    const std::size_t index = Read16(buf + k + 1);
                    if (index < p_.Objects().size()) {
                        useFont(st);
                        TGraphic& g = *p_.Objects()[index];
                        cw = g.Measure(s_);
                        ca = g.Ascent(s_);
                        cd = g.Descent(s_);
                    }
                } else if (d >= 32 || d == kCodeNbSpace || d == kCodeNbHyphen) {
                    const char ch = d == kCodeNbSpace    ? ' '
                                    : d == kCodeNbHyphen ? '-'
                                                         : static_cast<char>(d);
                    cw = widthOf(st, {&ch, 1});
                    takeMetrics(st, ca, cd);
                }
                const double hyphenW = widthOf(st, "-");
                // Room for a hyphen is kept free after every further character. With 500 free,
                // characters of 120 and a hyphen of 80, three characters are taken, as a fourth
                // would need 200 of the 140 left. The first is taken even when too wide, so a very
                // narrow column still moves forward.
                if (taken > 0 && cw + hyphenW > room + 0.01) break;
                room -= cw;
                x += cw;
                asc = std::max(asc, ca);
                desc = std::max(desc, cd);
                k += len;
                ++taken;
            }
            content = true;
            done = here(k, k < j);
            last = k >= n;
            break;
        }

        // An empty line is as high as the font at its end.
        if (done.Ascent == 0 && done.Descent == 0) {
            // The state is replayed from the line's start to its end, since a code between spaces
            // may have changed the font size.
            TCharState at = line->State;
            for (std::size_t k = line->Start; k < std::min(done.End, n);)
                k += (buf[k] == kCodeFormat || buf[k] == kCodeColor) ? at.Apply(buf + k)
                                                                     : CodeLength(buf[k]);
            takeMetrics(at, done.Ascent, done.Descent);
        }
        // Tabs behind the chosen break are dropped here, as the next line reads them again.
        for (const auto& [code, at] : tabX)
            if (code < done.End) line->TabX.push_back(at);
        // The tab still open at the break is settled with done.X and not x, which may already
        // include text that moves to the next line.
        if (done.Tab.Active && done.Tab.Code < done.End) {
            const double exact = done.Tab.Shift(done.X, limit);
            Write16(&text[done.Tab.Code + 1],
                    static_cast<std::uint16_t>(std::lround(std::min(exact, 65535.0))));
            line->TabX.push_back(done.Tab.Stop - exact);
        }
        line->End = done.End;
        line->Spaces = done.Spaces;
        line->Ascent = done.Ascent;
        line->Descent = done.Descent;
        line->Hyphen = done.Hyphen;
        line->Last = last;
        const double hyphenW = done.Hyphen ? widthOf(done.NextState, "-") : 0;
        const double effEnd = done.X - done.Tab.Shift(done.X, limit) + hyphenW;
        line->TextWidth = effEnd - line->StartX;
        const double textWidth = width - left - p_.RightIndent();
        const double free = textWidth - (effEnd - left);
        double offset = line->StartX;
        // Alignment 1 moves the line to the right edge and 3 to the middle: 3000 free give 3000 or
        // 1500. Alignment 2 is left to Draw, which widens the spaces. A line wider than its room
        // stays at StartX.
        if (p_.Alignment == 1 && free > 0) offset += free;
        if (p_.Alignment == 3 && free > 0) offset += free / 2;
        line->Offset = static_cast<int>(std::lround(offset));

        const double natural = done.Ascent + done.Descent;
        double h = natural;
        // Negative spacing is an exact height, positive a multiple in 240ths or else a minimum.
        // For a natural height of 276, -200 gives 200, a multiple of 360 gives 414 and a minimum
        // of 300 gives 300; zero keeps 276.
        if (p_.LineSpacing < 0)
            h = -static_cast<double>(p_.LineSpacing);
        else if (p_.LineSpacing > 0 && p_.LineMultiple)
            h = natural * p_.LineSpacing / 240.0;
        else if (p_.LineSpacing > 0)
            h = std::max<double>(p_.LineSpacing, natural);
        // A line that only carries a page break takes no room.
        if (line->StartsNewPage && !content && last) h = 0;
        line->SetHeight(static_cast<int>(std::lround(h)));
        // Exact or tighter spacing cuts into the ascent; the descent stays below the baseline.
        if (h < natural) line->Ascent = std::max(0.0, h - done.Descent);
        lines.push_back(std::move(line));
        first = false;
        if (last) break;
        // Every line consumes at least one byte, so line breaking ends on any input.
        const std::size_t start = lines.back()->Start;
        i = std::max(done.Next, start + 1);
        st = done.NextState;
        // When the break consumed nothing, the state is rebuilt from the line's start and i jumps
        // over the whole first code, since start + 1 could lie among its operands.
        if (done.Next <= start) {
            st = lines.back()->State;
            for (std::size_t k = start; k < i && k < n;)
                k += (buf[k] == kCodeFormat || buf[k] == kCodeColor) ? st.Apply(buf + k)
                                                                     : CodeLength(buf[k]);
            if (start < n) i = start + CodeLength(buf[start]);
        }
    }
    s_.SetFont(savedFont);
    return lines;
}

}  // namespace korvant::layout
