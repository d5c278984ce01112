/*
 * Turns drawing control words into one positioned object with a tree of graphics. During parsing,
 * a kind word appends a graphic to a flat list and makes it current, and the size, pen, fill,
 * point and text words that follow fill in that current graphic. TakeObject, called once after
 * Parse, folds the flat list into groups and callouts. A shape group instead gathers its own
 * words, its properties and a copy of its result; its TakeObject runs that copy through a drawing
 * object reader and then lays the shape's wrapping, z-order, distances and margins over what comes
 * out.
 */
#include "report/layout/drawing_reader.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <unordered_map>

#include "report/rtf_file_parser.h"

namespace korvant::layout {

using report::TRtfTokenizer;
using report::TRtfTokenKind;

namespace {

// The order matters: GraphicWord turns away everything below dX with one comparison, so object
// words and kinds must stay before dX and words that change a graphic must come from dX on. dNone
// is below dX too, so an unknown word falls through to "not handled".
enum TDoWord : int {
    dNone,
    // the object
    dBxPage,
    dBxMargin,
    dBxColumn,
    dByPage,
    dByMargin,
    dByPara,
    dDhgt,
    dLock,
    // kinds
    dRect,
    dEllipse,
    dArc,
    dLine,
    dPolyline,
    dPolygon,
    dTextBox,
    dCallout,
    dGroup,
    dEndGroup,
    // every kind
    dX,
    dY,
    dXSize,
    dYSize,
    dLineWidth,
    dLineRed,
    dLineGreen,
    dLineBlue,
    dLineSolid,
    dLineDash,
    dLineDot,
    dLineDashDot,
    dLineDashDotDot,
    dLineHollow,
    dLineGray,
    dFillBackRed,
    dFillBackGreen,
    dFillBackBlue,
    dFillForeRed,
    dFillForeGreen,
    dFillForeBlue,
    dFillBackGray,
    dFillForeGray,
    dFillPattern,
    // some kinds
    dPolyCount,
    dPointX,
    dPointY,
    dFlipX,
    dFlipY,
    dTextMargin,
};

// The map is built on the first call and shared by later ones. Its keys are views of string
// literals, which live as long as the program, so a key added here must not view a temporary
// string.
const std::unordered_map<std::string_view, int>& DoWords() {
    static const std::unordered_map<std::string_view, int> words = {
        {"dobxpage", dBxPage},
        {"dobxmargin", dBxMargin},
        {"dobxcolumn", dBxColumn},
        {"dobypage", dByPage},
        {"dobymargin", dByMargin},
        {"dobypara", dByPara},
        {"dodhgt", dDhgt},
        {"dolock", dLock},
        {"dprect", dRect},
        {"dpellipse", dEllipse},
        {"dparc", dArc},
        {"dpline", dLine},
        {"dppolyline", dPolyline},
        {"dppolygon", dPolygon},
        {"dptxbx", dTextBox},
        {"dpcallout", dCallout},
        {"dpgroup", dGroup},
        {"dpendgroup", dEndGroup},
        {"dpx", dX},
        {"dpy", dY},
        {"dpxsize", dXSize},
        {"dpysize", dYSize},
        {"dplinew", dLineWidth},
        {"dplinecor", dLineRed},
        {"dplinecog", dLineGreen},
        {"dplinecob", dLineBlue},
        {"dplinesolid", dLineSolid},
        {"dplinedash", dLineDash},
        {"dplinedot", dLineDot},
        {"dplinedado", dLineDashDot},
        {"dplinedadodo", dLineDashDotDot},
        {"dplinehollow", dLineHollow},
        {"dplinegray", dLineGray},
        {"dpfillbgcr", dFillBackRed},
        {"dpfillbgcg", dFillBackGreen},
        {"dpfillbgcb", dFillBackBlue},
        {"dpfillfgcr", dFillForeRed},
        {"dpfillfgcg", dFillForeGreen},
        {"dpfillfgcb", dFillForeBlue},
        {"dpfillbggray", dFillBackGray},
        {"dpfillfggray", dFillForeGray},
        {"dpfillpat", dFillPattern},
        {"dppolycount", dPolyCount},
        {"dpptx", dPointX},
        {"dppty", dPointY},
        {"dparcflipx", dFlipX},
        {"dparcflipy", dFlipY},
        {"dptxbxmar", dTextMargin},
    };
    return words;
}

// Gives dNone for tokens that are not control words and for names missing from the table. A name
// whose recorded length differs from the text held is also dNone, so a partly held name cannot
// match a shorter word.
int DoWordOf(const TRtfTokenizer& t) {
    if (t.Kind() != TRtfTokenKind::Control) return dNone;
    const std::string_view name = t.Token().Name();
    if (t.Token().NameLen != name.size()) return dNone;
    const auto it = DoWords().find(name);
    return it == DoWords().end() ? dNone : it->second;
}

// One byte of a colour (0 red, 1 green, 2 blue).
std::uint32_t WithByte(std::uint32_t color, int byte, int value) {
    // Clears the byte's eight bits and puts the clamped value there, leaving the other bytes
    // alone, so the three colour words may come in any order. For example, colour 0, byte 1 and
    // value 300 give 255 shifted by 8, which is 65280, full green.
    const int shift = 8 * byte;
    const auto v = static_cast<std::uint32_t>(std::clamp(value, 0, 255));
    return (color & ~(0xFFu << shift)) | (v << shift);
}

// Lines wider than this are drawn this wide: an inch is more than any document asks for.
constexpr int kMaxLineWidth = 1440;

}  // namespace

// ---- TRTFDrawingObjectReader -------------------------------------------------------------------

template <class G>
G* TRTFDrawingObjectReader::Create() {
    // At the limit current_ becomes null, so the words that follow a dropped graphic are ignored
    // rather than changing the graphic before it.
    if (graphics_.size() >= static_cast<std::size_t>(MaxGraphics)) {
        dropped_ = true;
        current_ = nullptr;
        return nullptr;
    }
    auto g = std::make_unique<G>();
    // The raw pointer stays good when the vector grows or the graphic is later moved into a group,
    // since only the owning pointer moves and not the graphic.
    G* raw = g.get();
    graphics_.push_back(std::move(g));
    current_ = raw;
    return raw;
}

// Starts a new graphic for a kind word. It returns true even when the limit dropped the graphic,
// because the word itself was understood; false means the word is no kind.
bool TRTFDrawingObjectReader::KindWord(int word) {
    switch (word) {
        case dRect: Create<TRectangle>(); break;
        case dEllipse: Create<TEllipse>(); break;
        case dArc: Create<TArc>(); break;
        case dLine:
            // A line is a polyline of two points. The count is set up front, so a point that is
            // not given stands at the rectangle's origin.
            if (TPolyLine* l = Create<TPolyLine>()) l->SetPointCount(2);
            break;
        case dPolyline: Create<TPolyLine>(); break;
        // polylineWord_ still describes the word before this one, as OnControl updates it only
        // after dispatching. Without that check a polygon following a finished polyline would
        // close the earlier graphic instead of starting its own.
        case dPolygon:
            // "\dppolyline\dppolygon" is one closed polyline.
            if (auto* l = dynamic_cast<TPolyLine*>(current_); l && polylineWord_)
                l->Closed = true;
            else if (TPolyLine* p = Create<TPolyLine>())
                p->Closed = true;
            break;
        case dTextBox:
            Create<TTextBox>();
            // Wrapping belongs to the whole object, so a text box inside a group or callout sets
            // it as well. For a shape, TRTFShapeObject::TakeObject replaces this value.
            object_->Wrap = true;
            break;
        case dCallout: Create<TCallOutGraphic>(); break;
        case dGroup: Create<TGroupGraphic>(); break;
        case dEndGroup: Create<TGroupEndDummy>(); break;
        default: return false;
    }
    return true;
}

// Applies a word to the current graphic. It returns false when there is none, or when the word
// needs a polyline, arc or text box and the current graphic is of another type.
bool TRTFDrawingObjectReader::GraphicWord(int word, TRtfTokenizer& t) {
    if (word < dX || !current_) return false;
    TRectGraphic& g = *current_;
    const int p = t.Param(0);
    switch (word) {
        case dX: g.Left = ClampTwips(p); break;
        case dY: g.Top = ClampTwips(p); break;
        case dXSize: g.SizeX = ClampTwips(p); break;
        case dYSize: g.SizeY = ClampTwips(p); break;
        // A negative width becomes 0, which is drawn as a hairline.
        case dLineWidth: g.LineWidth = std::clamp(p, 0, kMaxLineWidth); break;
        case dLineRed: g.LineColor = WithByte(g.LineColor, 0, p); break;
        case dLineGreen: g.LineColor = WithByte(g.LineColor, 1, p); break;
        case dLineBlue: g.LineColor = WithByte(g.LineColor, 2, p); break;
        case dLineSolid: g.LineStyle = kLineSolid; break;
        case dLineDash: g.LineStyle = kLineDash; break;
        case dLineDot: g.LineStyle = kLineDot; break;
        case dLineDashDot: g.LineStyle = kLineDashDot; break;
        case dLineDashDotDot: g.LineStyle = kLineDashDotDot; break;
        // Word writes "\dplinehollow0" for a box without a line: the word itself is the style.
        case dLineHollow: g.LineStyle = kLineHollow; break;
        case dLineGray: g.LineGray = p; break;
        case dFillBackRed: g.FillColor = WithByte(g.FillColor, 0, p); break;
        case dFillBackGreen: g.FillColor = WithByte(g.FillColor, 1, p); break;
        case dFillBackBlue: g.FillColor = WithByte(g.FillColor, 2, p); break;
        case dFillForeRed: g.FillForeColor = WithByte(g.FillForeColor, 0, p); break;
        case dFillForeGreen: g.FillForeColor = WithByte(g.FillForeColor, 1, p); break;
        case dFillForeBlue: g.FillForeColor = WithByte(g.FillForeColor, 2, p); break;
        case dFillBackGray: g.FillBackGray = p; break;
        case dFillForeGray: g.FillForeGray = p; break;
        case dFillPattern: g.FillPattern = p; break;
        case dPolyCount:
        case dPointX:
        case dPointY: {
            auto* l = dynamic_cast<TPolyLine*>(current_);
            if (!l) return false;
            if (word == dPolyCount) {
                // The polyline limits the count itself; the flag is set here so that the caller
                // can learn of the loss through Dropped().
                if (p > TPolyLine::MaxPoints) dropped_ = true;
                l->SetPointCount(p);
            } else if (!(word == dPointX ? l->SetX(ClampTwips(p)) : l->SetY(ClampTwips(p)))) {
                dropped_ = true;
            }
            break;
        }
        case dFlipX:
        case dFlipY: {
            auto* a = dynamic_cast<TArc*>(current_);
            if (!a) return false;
            (word == dFlipX ? a->FlipX : a->FlipY) = t.ParamBool();
            break;
        }
        case dTextMargin: {
            auto* b = dynamic_cast<TTextBox*>(current_);
            if (!b) return false;
            b->SetMargins(std::clamp(p, 0, 566929));
            break;
        }
        default: return false;
    }
    return true;
}

bool TRTFDrawingObjectReader::OnControl(TRtfTokenizer& t) {
    const int word = DoWordOf(t);
    bool handled = true;
    switch (word) {
        case dBxPage: object_->HRef = TRelRef::Page; break;
        case dBxMargin: object_->HRef = TRelRef::Margin; break;
        case dBxColumn: object_->HRef = TRelRef::ColumnOrPara; break;
        case dByPage: object_->VRef = TRelRef::Page; break;
        case dByMargin: object_->VRef = TRelRef::Margin; break;
        case dByPara: object_->VRef = TRelRef::ColumnOrPara; break;
        case dDhgt: object_->ZOrder = t.Param(0); break;
        case dLock: object_->Locked = t.ParamBool(); break;
        // KindWord is asked first and GraphicWord only if it declines, so a word is handled at
        // most once.
        default: handled = KindWord(word) || GraphicWord(word, t); break;
    }
    // This must come after the dispatch, because KindWord needs the previous word's value. Any
    // other control word in between clears the flag: "\dppolyline\dpx10\dppolygon" gives two
    // polylines, of which only the second is closed.
    polylineWord_ = word == dPolyline;
    return handled;
}

// The text goes to the current graphic, so a text box must be the latest graphic when its text
// group arrives. Otherwise, or without a text reader, the group is skipped whole, so that its
// words are not taken for drawing words.
bool TRTFDrawingObjectReader::OnDestination(TRtfTokenizer& t, bool) {
    if (!t.IsControl("dptxbxtext")) return false;
    auto* box = dynamic_cast<TTextBox*>(current_);
    if (box && text_)
        text_(t, box->Text);
    else
        report::SkipGroup(t);
    return true;
}

// Rebuilds the nesting from reading order: `open` is the chain of groups still being filled,
// outermost first, and a graphic goes into the last of them or, if none is open, among the roots.
// Groups that are never ended simply keep what follows them.
std::unique_ptr<TDrawingObject> TRTFDrawingObjectReader::TakeObject() {
    std::vector<std::unique_ptr<TRectGraphic>> roots;
    std::vector<TGroupGraphic*> open;
    int flat = 0;  // groups beyond the depth limit, drawn into their enclosing group
    auto add = [&](std::unique_ptr<TRectGraphic> g) {
        (open.empty() ? roots : open.back()->Members).push_back(std::move(g));
    };
    for (std::size_t i = 0; i < graphics_.size(); ++i) {
        std::unique_ptr<TRectGraphic>& g = graphics_[i];
        if (dynamic_cast<TGroupEndDummy*>(g.get())) {
            // Flattened groups are the innermost ones, so ends are counted against them first.
            // With 33 nested groups the 33rd raises flat to 1 and its members join the 32nd; the
            // first end lowers flat to 0 and the next closes the 32nd. An end with nothing open is
            // ignored.
            if (flat > 0)
                --flat;
            else if (!open.empty())
                open.pop_back();
            continue;
        }
        if (auto* c = dynamic_cast<TCallOutGraphic*>(g.get())) {
            // The text box and the polyline that follow, in either order.
            for (int part = 0; part < 2 && i + 1 < graphics_.size(); ++part) {
                // Each part taken moves i past its emptied slot. With a callout at 0, a box at 1
                // and a line at 2, i ends at 2 and the outer loop goes on at 3. A second box, or
                // any other graphic, stops the search and is handled by the next turn as a graphic
                // of its own.
                std::unique_ptr<TRectGraphic>& next = graphics_[i + 1];
                if (!c->Box && dynamic_cast<TTextBox*>(next.get())) {
                    c->Box.reset(static_cast<TTextBox*>(next.release()));
                } else if (!c->Line && dynamic_cast<TPolyLine*>(next.get())) {
                    c->Line.reset(static_cast<TPolyLine*>(next.release()));
                } else {
                    break;
                }
                ++i;
            }
            // g still refers to the callout's slot although i has moved on, because the vector
            // does not change size in this loop.
            add(std::move(g));
            continue;
        }
        auto* group = dynamic_cast<TGroupGraphic*>(g.get());
        if (group) {
            if (open.size() >= static_cast<std::size_t>(MaxGroupDepth)) {
                ++flat;
                continue;
            }
        }
        // The group is added before it is opened; the other way round it would be put among its
        // own members.
        add(std::move(g));
        if (group) open.push_back(group);
    }
    graphics_.clear();
    current_ = nullptr;
    if (roots.empty()) return nullptr;
    // The first graphic is the object's; further ones outside a group have no place in it.
    object_->SetGraphic(std::move(roots.front()));
    // The object is given away, so this reader must not parse or be asked for an object again. The
    // explicit move is needed because object_ is a member, not a local.
    return std::move(object_);
}

// ---- TShapeKeyValuePair ------------------------------------------------------------------------

bool TShapeKeyValuePair::OnDestination(TRtfTokenizer& t, bool) {
    if (t.IsControl("sn")) {
        Name = report::ReadGroupText(t);
    } else if (t.IsControl("sv")) {
        Value = report::ReadGroupText(t);
        // The value is cut only after the whole group was read, so the tokenizer still stands at
        // the right place.
        if (Value.size() > MaxValue) Value.resize(MaxValue);
    } else {
        return false;
    }
    return true;
}

// ---- TRTFShapeObject ---------------------------------------------------------------------------

bool TRTFShapeObject::OnControl(TRtfTokenizer& t) {
    // A word that matches nothing below reaches the last test, where "shplockanchor" is accepted
    // without being kept and any other word is reported as not handled.
    const int p = t.Param(0);
    if (t.IsControl("shpinst")) return true;  // its words and properties are the shape's
    if (t.IsControl("shpleft"))
        Left = ClampTwips(p);
    else if (t.IsControl("shptop"))
        Top = ClampTwips(p);
    else if (t.IsControl("shpright"))
        Right = ClampTwips(p);
    else if (t.IsControl("shpbottom"))
        Bottom = ClampTwips(p);
    else if (t.IsControl("shplid"))
        Lid = p;
    else if (t.IsControl("shpz")) {
        Z = p;
        // Kept apart from Z because 0 is a valid z-order and must be told from "not given".
        HasZ = true;
    } else if (t.IsControl("shpfhdr"))
        InHeader = t.ParamBool();
    else if (t.IsControl("shpbxpage"))
        HRef = TRelRef::Page;
    else if (t.IsControl("shpbxmargin"))
        HRef = TRelRef::Margin;
    else if (t.IsControl("shpbxcolumn"))
        HRef = TRelRef::ColumnOrPara;
    else if (t.IsControl("shpbypage"))
        VRef = TRelRef::Page;
    else if (t.IsControl("shpbymargin"))
        VRef = TRelRef::Margin;
    else if (t.IsControl("shpbypara"))
        VRef = TRelRef::ColumnOrPara;
    else if (t.IsControl("shpwr"))
        WrapKind = p;
    else if (t.IsControl("shpwrk"))
        WrapSide = p;
    else if (t.IsControl("shpfblwtxt") || t.IsControl("shpblwtxt"))
        BelowText = t.ParamBool();
    else
        return t.IsControl("shplockanchor");
    return true;
}

bool TRTFShapeObject::OnDestination(TRtfTokenizer& t, bool) {
    if (t.IsControl("sp")) {
        TShapeKeyValuePair pair;
        // The group is parsed even when the list is full, since its content has to be consumed;
        // only the storing is skipped.
        pair.Parse(t);
        if (Properties.size() < MaxProperties) Properties.push_back(pair.Name + "=" + pair.Value);
        return true;
    }
    if (t.IsControl("shprslt")) {
        Result = report::ReadGroupCopy(t);
        HasResult = true;
        return true;
    }
    // The shapes of a group are drawn from the group's result; a shape's own text likewise.
    if (t.IsControl("shp") || t.IsControl("shpgrp") || t.IsControl("shptxt")) {
        report::SkipGroup(t);
        return true;
    }
    return false;
}

std::optional<std::string> TRTFShapeObject::Property(std::string_view name) const {
    // Searching from the end makes the last of several properties with one name win.
    for (auto it = Properties.rbegin(); it != Properties.rend(); ++it) {
        const std::string_view p = *it;
        // The size test keeps the index in range, and the '=' test demands the full name: "dyText"
        // does not match "dyTextTop=0". A property with an empty value gives an empty string, not
        // nullopt.
        if (p.size() > name.size() && p.compare(0, name.size(), name) == 0 && p[name.size()] == '=')
            return std::string(p.substr(name.size() + 1));
    }
    return std::nullopt;
}

std::unique_ptr<TDrawingObject> TRTFShapeObject::TakeObject() {
    if (!HasResult) return nullptr;
    std::unique_ptr<TDrawingObject> object;
    try {
        // Starts the copied result from its beginning, whatever was read or written before.
        Result.Rewind();
        TRtfTokenizer t(Result);
        t.SetDoubleByte(setup_, font_);
        // The result must open with the drawing object's group.
        do {
            // Blanks and tabs before the group are passed over; any other text fails the group
            // test below and gives no drawing.
            t.Next();
        } while (t.Kind() == TRtfTokenKind::Text &&
                 (t.Token().Char() == ' ' || t.Token().Char() == '\t'));
        if (t.Kind() != TRtfTokenKind::GroupStart) return nullptr;
        t.Next();
        // The star is optional, so both "{\*\do" and "{\do" are accepted.
        if (t.Kind() == TRtfTokenKind::Star) t.Next();
        if (!t.IsControl("do")) return nullptr;
        TRTFDrawingObjectReader reader(text_);
        reader.Parse(t);
        Dropped = reader.Dropped();
        object = reader.TakeObject();
    } catch (const report::ERTFBreak&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;  // a result that cannot be read gives no drawing
    }
    if (!object) return nullptr;
    // Replaces what the drawing object chose for itself. Kind 0, which is also the value when
    // "\shpwr" was not given, and kind 3 leave the text unwrapped; kind 2, for example, wraps.
    object->Wrap = WrapKind != 0 && WrapKind != 3;
    object->BelowText = BelowText;
    if (HasZ) object->ZOrder = Z;
    // Property values are EMU: 635 to the twip.
    auto twips = [&](std::string_view name, int& target) {
        const std::optional<std::string> v = Property(name);
        // A missing property leaves the target as it was, so a margin keeps its default or the
        // value read from the drawing object.
        if (!v) return;
        std::int64_t emu = 0;
        const char* b = v->data();
        const char* e = b + v->size();
        while (b < e && *b == ' ') ++b;
        const auto [end, ec] = std::from_chars(b, e, emu);
        // Text that does not start with a number, or a number too large for 64 bits, also leaves
        // the target alone; characters after the digits are ignored.
        if (ec != std::errc() || end == b) return;
        // For example, 91440 / 635 gives 144 twips. The division drops any fraction, so 1000 gives
        // 1.
        target = ClampTwips(emu / 635);
    };
    twips("dyWrapDistTop", object->WrapTop);
    twips("dyWrapDistBottom", object->WrapBottom);
    // A negative distance counts as none.
    object->WrapTop = std::max(0, object->WrapTop);
    object->WrapBottom = std::max(0, object->WrapBottom);
    TTextBox* box = dynamic_cast<TTextBox*>(object->Graphic());
    // A callout keeps its text in its own box, which may be absent; box is then null and the
    // margins are passed over. Text boxes inside a group are not touched.
    if (auto* c = dynamic_cast<TCallOutGraphic*>(object->Graphic())) box = c->Box.get();
    if (box) {
        twips("dxTextLeft", box->MarginLeft);
        twips("dyTextTop", box->MarginTop);
        twips("dxTextRight", box->MarginRight);
        twips("dyTextBottom", box->MarginBottom);
    }
    // Comes last because Settle takes the overlay flag from Wrap, which was set above.
    object->Settle();
    return object;
}

}  // namespace korvant::layout
