// Drawing objects read from "\do" and "\shp" groups, placed on the page and drawn, with fixed
// metrics (12-point text: 120-twip characters, 240-twip lines, baseline 192 below the line's top)
// on Letter paper with one-inch margins, so the content area begins at (1440, 1440).
#include <gtest/gtest.h>

#include "layout_test_util.h"
#include "report/layout/drawing.h"
#include "report/layout/drawing_reader.h"

using namespace layouttest;
using TShape = TFixedSurface::TShape;

namespace {

// The space at the end closes "\margb1440", so a body that begins with a digit or a letter cannot
// run into the last control word.
const std::string kPage = "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 ";

// Keeps the document, its layout and the recorded painting together, because the layout's items
// point to objects such as TDrawingObject instead of holding them. Doc is declared first and
// therefore destroyed last, after the layout that refers to it.
struct TPainted {
    std::unique_ptr<TBuildDocument> Doc;
    TDocumentLayout Layout;
    TFixedSurface Paint;
};

// The first page of the document around `body`, painted.
std::unique_ptr<TPainted> PaintFirst(const std::string& body, const TReadOptions& options = {}) {
    auto p = std::make_unique<TPainted>();
    p->Doc = Read(Rtf(kPage + body), options);
    // Layout measures on a surface of its own, so what a test finds in Paint comes from PaintPage
    // alone.
    TFixedSurface measure;
    p->Layout = LayoutDocument(*p->Doc, measure);
    // A document without pages leaves Paint empty instead of failing here; the caller then sees no
    // shapes and no runs.
    if (!p->Layout.Pages.empty()) PaintPage(p->Layout.Pages.front(), p->Paint, p->Layout.PageCount);
    return p;
}

// Puts the body in one paragraph and returns a copy of the first page's shapes in drawing order.
// The copy is needed because the painted document is gone when the function returns, so tests that
// also look at runs, clips or the document call PaintFirst themselves.
std::vector<TShape> Shapes(const std::string& body) {
    return PaintFirst("\\pard " + body + "\\par ")->Paint.Shapes;
}

// The run whose text is `text`.
const TFixedSurface::TRun* RunOf(const TFixedSurface& s, const std::string& text) {
    // The whole text of a run must match, and the first such run wins. Text that has joined a
    // neighbour's run is therefore not found under its own words, which some tests use to show
    // that nothing was added before or after it.
    for (const auto& r : s.Runs)
        if (r.Text == text) return &r;
    return nullptr;
}

// Looks only through the list Items gives and does not go down into text boxes or groups. The
// result still belongs to the document and is valid only as long as that is; nullptr means that no
// drawing object was read.
const TDrawingObject* FirstObject(TBuildDocument& d) {
    for (const auto& i : Items(d))
        if (auto* o = dynamic_cast<const TDrawingObject*>(i.get())) return o;
    return nullptr;
}

// One row of the table below. An empty Points means that Rect is compared; otherwise the points
// are compared and Rect is ignored. Start counts only for arcs, and Fill is ignored for polylines
// and arcs.
struct TKindCase {
    const char* Do;  // the words of a "\do" group anchored to the page
    TShape::TKind Kind;
    TRect Rect;
    std::vector<TPoint> Points;
    int Start;
    TPenExt Pen;
    std::uint32_t Fill;
};
// GoogleTest finds this by argument-dependent lookup and prints the control words of a failing
// case; without it the parameter would be shown as raw bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Do; }

class DrawingKind : public ::testing::TestWithParam<TKindCase> {};

// Each case is the only object in its paragraph and is anchored to the page on both axes, so the
// numbers after "\dpx" and "\dpy" are page coordinates and can be compared with the painted ones
// without adding margins.
TEST_P(DrawingKind, IsDrawnInItsRectangleWithItsPenAndFill) {
    const TKindCase& c = GetParam();
    const auto shapes = Shapes(std::string("{\\*\\do\\dobxpage\\dobypage\\dodhgt1") + c.Do + "}");
    ASSERT_EQ(shapes.size(), 1u);
    const TShape& s = shapes.front();
    EXPECT_EQ(s.Kind, c.Kind);
    // Rectangles, ellipses and arcs are recorded by their box, lines and polygons by their points
    // moved to the page. The count is asserted first so that the loop cannot read past the end of
    // the painted points.
    if (c.Points.empty()) {
        EXPECT_EQ(s.Rect, c.Rect);
    } else {
        ASSERT_EQ(s.Points.size(), c.Points.size());
        for (std::size_t i = 0; i < c.Points.size(); ++i) {
            EXPECT_EQ(s.Points[i].X, c.Points[i].X) << i;
            EXPECT_EQ(s.Points[i].Y, c.Points[i].Y) << i;
        }
    }
    // The arc cases share the box (1000, 1000) to (3000, 2000) and differ in the corner taken as
    // the ellipse's centre. Unflipped it is the bottom left, (1000, 2000), with radii 2000 and
    // 1000, which gives (-1000, 1000, 3000, 3000) and the quarter from 0 to 90 degrees. Flipping x
    // moves the centre to (3000, 2000) and the start to 90. Angles run counterclockwise from the
    // right, and the span stays 90 in all four.
    if (c.Kind == TShape::kArc) {
        EXPECT_EQ(s.Start, c.Start);
        EXPECT_EQ(s.Span, 90);
    }
    EXPECT_EQ(s.Pen.Width, c.Pen.Width);
    EXPECT_EQ(s.Pen.Color, c.Pen.Color);
    EXPECT_EQ(s.Pen.Style, c.Pen.Style);
    EXPECT_EQ(s.Pen.Hairline, c.Pen.Hairline);
    // Open lines and arcs have no inside to compare, so the Fill written in their rows has no
    // effect on the result.
    if (c.Kind != TShape::kPolyline && c.Kind != TShape::kArc) {
        EXPECT_EQ(s.Fill, c.Fill);
    }
}

// Colours hold red in the lowest byte: "\dplinecor255" gives 0x0000FF and "\dpfillbgcb255" with
// the other two at zero gives 0xFF0000. Fill bytes begin at 255, so "\dpfillbgcg0" alone gives
// 0xFF00FF, and a fill left untouched is white and becomes kNoColor. Line colour begins at black.
// Of two style words the last one holds, as "\dplinedado\dplinedadodo" shows. Cases are named by
// their index, so a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Drawing, DrawingKind,
    ::testing::Values(
        // Line colour red, fill blue: each word sets one byte.
        TKindCase{"\\dprect\\dpx1000\\dpy2000\\dpxsize3000\\dpysize500\\dplinew20\\dplinecor255"
                  "\\dpfillbgcr0\\dpfillbgcg0\\dpfillbgcb255",
                  TShape::kRectangle,
                  {1000, 2000, 4000, 2500},
                  {},
                  0,
                  {20, 0x0000FF, 0},
                  0xFF0000},
        // White is no fill; no line width is a hairline; the style words.
        TKindCase{"\\dpellipse\\dpx500\\dpy600\\dpxsize1000\\dpysize400\\dplinedash",
                  TShape::kEllipse,
                  {500, 600, 1500, 1000},
                  {},
                  0,
                  {0, 0, kLineDash, true},
                  kNoColor},
        TKindCase{"\\dprect\\dpx0\\dpy0\\dpxsize10\\dpysize10\\dplinedado\\dplinedadodo",
                  TShape::kRectangle,
                  {0, 0, 10, 10},
                  {},
                  0,
                  {0, 0, kLineDashDotDot, true},
                  kNoColor},
        TKindCase{"\\dprect\\dpx0\\dpy0\\dpxsize10\\dpysize10\\dplinew15\\dplinehollow0",
                  TShape::kRectangle,
                  {0, 0, 10, 10},
                  {},
                  0,
                  {15, 0, kLineHollow},
                  kNoColor},
        // An arc is a quarter of the ellipse around the corner it bends about.
        TKindCase{"\\dparc\\dpx1000\\dpy1000\\dpxsize2000\\dpysize1000",
                  TShape::kArc,
                  {-1000, 1000, 3000, 3000},
                  {},
                  0,
                  {0, 0, 0, true},
                  kNoColor},
        TKindCase{"\\dparc\\dparcflipx\\dpx1000\\dpy1000\\dpxsize2000\\dpysize1000",
                  TShape::kArc,
                  {1000, 1000, 5000, 3000},
                  {},
                  90,
                  {0, 0, 0, true},
                  kNoColor},
        TKindCase{"\\dparc\\dparcflipy\\dpx1000\\dpy1000\\dpxsize2000\\dpysize1000",
                  TShape::kArc,
                  {-1000, 0, 3000, 2000},
                  {},
                  270,
                  {0, 0, 0, true},
                  kNoColor},
        TKindCase{"\\dparc\\dparcflipx\\dparcflipy\\dpx1000\\dpy1000\\dpxsize2000\\dpysize1000",
                  TShape::kArc,
                  {1000, 0, 5000, 2000},
                  {},
                  180,
                  {0, 0, 0, true},
                  kNoColor},
        // Points are relative to the rectangle; "\dpline" has two.
        TKindCase{"\\dpline\\dpptx0\\dppty0\\dpptx2000\\dppty500\\dpx1000\\dpy3000\\dpxsize2000"
                  "\\dpysize500\\dplinecob255",
                  TShape::kPolyline,
                  {},
                  {{1000, 3000}, {3000, 3500}},
                  0,
                  {0, 0xFF0000, 0, true},
                  kNoColor},
        TKindCase{"\\dppolyline\\dppolycount3\\dpptx0\\dppty100\\dpptx50\\dppty0\\dpptx100"
                  "\\dppty100\\dpx200\\dpy300\\dpxsize100\\dpysize100",
                  TShape::kPolyline,
                  {},
                  {{200, 400}, {250, 300}, {300, 400}},
                  0,
                  {0, 0, 0, true},
                  kNoColor},
        // A polygon is closed and filled, written alone or after "\dppolyline".
        TKindCase{"\\dppolygon\\dppolycount3\\dpptx0\\dppty100\\dpptx50\\dppty0\\dpptx100"
                  "\\dppty100\\dpx200\\dpy300\\dpxsize100\\dpysize100\\dpfillbgcg0",
                  TShape::kPolygon,
                  {},
                  {{200, 400}, {250, 300}, {300, 400}},
                  0,
                  {0, 0, 0, true},
                  0xFF00FF},
        TKindCase{"\\dppolyline\\dppolygon\\dppolycount2\\dpptx0\\dppty0\\dpptx10\\dppty10"
                  "\\dpx0\\dpy0\\dpxsize10\\dpysize10",
                  TShape::kPolygon,
                  {},
                  {{0, 0}, {10, 10}},
                  0,
                  {0, 0, 0, true},
                  kNoColor}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The three rectangles have the same offset and size and differ only in their anchors, so a
// difference between the painted boxes can come only from the references.
TEST(Drawing, ReferencesPlaceTheObjectOnThePageTheMarginsOrTheParagraph) {
    // Page: as given. Margin: from the content's corner. Column and paragraph: from the column's
    // left edge and the top of the paragraph the object stands in (the second line here).
    const auto p = PaintFirst(
        "\\pard First\\par "
        "\\pard {\\*\\do\\dobxpage\\dobypage\\dprect\\dpx100\\dpy200\\dpxsize10\\dpysize10}"
        "{\\*\\do\\dobxmargin\\dobymargin\\dprect\\dpx100\\dpy200\\dpxsize10\\dpysize10}"
        "{\\*\\do\\dobxcolumn\\dobypara\\dprect\\dpx100\\dpy200\\dpxsize10\\dpysize10}"
        "Second\\par ");
    const auto& s = p->Paint.Shapes;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Rect, (TRect{100, 200, 110, 210}));
    // The margin anchor adds the content's corner to the offset: 1440 + 100 = 1540 across and 1440
    // + 200 = 1640 down.
    EXPECT_EQ(s[1].Rect, (TRect{1540, 1640, 1550, 1650}));
    // The paragraph begins one line below the content's top, at 1440 + 240 = 1680, and the offset
    // of 200 gives 1880. The column's left edge equals the left margin here, so x is the same as
    // for the margin anchor.
    EXPECT_EQ(s[2].Rect, (TRect{1540, 1880, 1550, 1890}));
    // Drawn over the text, which stays where it was.
    const TFixedSurface::TRun* second = RunOf(p->Paint, "Second");
    ASSERT_NE(second, nullptr);
    // The second line stands directly under the first: rectangles take no room in the text,
    // however they are anchored.
    EXPECT_EQ(second->Baseline, 1440 + 240 + 192);
}

// Unlike a plain rectangle, a text box given with "\do" alone pushes the following text down. The
// box stands at the paragraph's corner, so its own position and the room it takes are both counted
// from 1440.
TEST(Drawing, ATextBoxKeepsTheTextClearAndDrawsItsTextInsideItsMargins) {
    const auto p = PaintFirst(
        "\\pard {\\*\\do\\dobxcolumn\\dobypara\\dptxbx{\\dptxbxtext\\pard Box\\par}"
        "\\dpx0\\dpy0\\dpxsize3000\\dpysize1000\\dplinew10}After\\par ");
    const TFixedSurface::TRun* box = RunOf(p->Paint, "Box");
    const TFixedSurface::TRun* after = RunOf(p->Paint, "After");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(after, nullptr);
    // With no "\dptxbxmar" the text is set in by 144 twips at the left and 72 at the top. The
    // baseline is then 192 below the inner top, as for body text.
    EXPECT_EQ(box->X, 1440 + 144);
    EXPECT_EQ(box->Baseline, 1440 + 72 + 192);
    // The paragraph's text begins at the lower edge of the 1000-twip box, not at its own former
    // top.
    EXPECT_EQ(after->Baseline, 1440 + 1000 + 192);
    ASSERT_EQ(p->Paint.Shapes.size(), 1u);
    EXPECT_EQ(p->Paint.Shapes[0].Rect, (TRect{1440, 1440, 4440, 2440}));
    // Clipped to the box less its bottom margin, with room to the left.
    ASSERT_EQ(p->Paint.Clips.size(), 1u);
    // The left edge lies 1000 twips outside the box, at 1440 - 1000 = 440. The top and right edges
    // are the box's own, without inner margins; only the bottom is drawn in, by 72.
    EXPECT_EQ(p->Paint.Clips[0], (TRect{440, 1440, 4440, 2440 - 72}));
}

// "\dptxbxmar0" removes the inner margins on the left and the top, so the text begins exactly at
// the box's corner.
TEST(Drawing, ATextBoxWithNoMarginsDrawsItsTextAtItsCornerAndWithoutPenNoOutline) {
    const auto p = PaintFirst(
        "\\pard {\\*\\do\\dobxpage\\dobypage\\dptxbx\\dptxbxmar0{\\dptxbxtext\\pard\\fs20 Corner"
        "\\par}\\dpx2000\\dpy3000\\dpxsize3000\\dpysize1000}Text\\par ");
    const TFixedSurface::TRun* corner = RunOf(p->Paint, "Corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->X, 2000);
    // "\fs20" is 10-point text, whose baseline lies at 192 * 10 / 12 = 160 below the top of the
    // line.
    EXPECT_EQ(corner->Baseline, 3000 + 160);
    // A text box without "\dplinew" has no outline at all, whereas the other kinds get a hairline
    // when no width is given.
    EXPECT_TRUE(p->Paint.Shapes.empty());
}

// "\f1" stands before the object and the box text names no font. "\pard" resets paragraph
// formatting only, so the font must reach the run from the surrounding paragraph.
TEST(Drawing, TheTextBoxTextUsesTheDocumentsFontsAndColours) {
    const auto p = PaintFirst(
        "\\pard\\f1 {\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard\\cf3 Red\\par}"
        "\\dpx2000\\dpy3000\\dpxsize3000\\dpysize1000}Text\\par ");
    const TFixedSurface::TRun* red = RunOf(p->Paint, "Red");
    ASSERT_NE(red, nullptr);
    // The character state of the paragraph the box stands in carries over into the box.
    EXPECT_EQ(red->Font.Face, "Times New Roman");
}

// Members are placed relative to their group, and a nested group relative to the one around it.
// The zero position and size written after each "\dpendgroup" must not replace those given at
// "\dpgroup", or the members would move back to the page's corner.
TEST(Drawing, GroupMembersAreMovedByTheGroupsPositionNestedGroupsAlike) {
    const auto s = Shapes(
        "{\\*\\do\\dobxpage\\dobypage\\dpgroup\\dpcount3\\dpx1000\\dpy1000\\dpxsize5000"
        "\\dpysize2000"
        "\\dprect\\dpx0\\dpy0\\dpxsize1000\\dpysize1000"
        "\\dpgroup\\dpcount1\\dpx2000\\dpy500\\dpxsize2000\\dpysize1000"
        "\\dpellipse\\dpx100\\dpy100\\dpxsize500\\dpysize500"
        "\\dpendgroup\\dpx0\\dpy0\\dpxsize0\\dpysize0"
        "\\dprect\\dpx4000\\dpy0\\dpxsize1000\\dpysize1000"
        "\\dpendgroup\\dpx0\\dpy0\\dpxsize0\\dpysize0}");
    // Five graphics are read, but the two groups draw nothing themselves; only their members leave
    // shapes, in the order they are written.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Rect, (TRect{1000, 1000, 2000, 2000}));
    EXPECT_EQ(s[1].Kind, TShape::kEllipse);
    // The offsets add up through both groups: 1000 + 2000 + 100 = 3100 across and 1000 + 500 + 100
    // = 1600 down.
    EXPECT_EQ(s[1].Rect, (TRect{3100, 1600, 3600, 2100}));
    // After the inner group has ended, the next member is again counted from the outer one: 1000 +
    // 4000 = 5000. A group left open would have moved it by another 2000.
    EXPECT_EQ(s[2].Rect, (TRect{5000, 1000, 6000, 2000}));
}

// The parts of a callout are not moved by the callout's own position, as a group's members would
// be: the text box with "\dpx2000" is painted at 2000 although the callout stands at 1000.
TEST(Drawing, ACalloutDrawsItsLineAndThenItsTextBox) {
    const auto p = PaintFirst(
        "\\pard {\\*\\do\\dobxpage\\dobypage\\dpcallout\\dpcotsingle\\dpcooffset0\\dpcolength0"
        "\\dpx1000\\dpy1000\\dpxsize3000\\dpysize2000"
        "\\dppolyline\\dppolycount2\\dpptx0\\dppty2000\\dpptx1000\\dppty500\\dpx1000\\dpy1000"
        "\\dpxsize1000\\dpysize2000"
        "\\dptxbx{\\dptxbxtext\\pard Note\\par}\\dpx2000\\dpy1000\\dpxsize2000\\dpysize1000"
        "\\dplinew20}Text\\par ");
    const auto& s = p->Paint.Shapes;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Kind, TShape::kPolyline);
    ASSERT_EQ(s[0].Points.size(), 2u);
    // The line's points are relative to the line's own rectangle: 1000 + 2000 = 3000 down for the
    // first and 1000 + 1000 = 2000 across for the second.
    EXPECT_EQ(s[0].Points[0].Y, 3000);
    EXPECT_EQ(s[0].Points[1].X, 2000);
    EXPECT_EQ(s[1].Kind, TShape::kRectangle);
    EXPECT_EQ(s[1].Rect, (TRect{2000, 1000, 4000, 2000}));
    const TFixedSurface::TRun* note = RunOf(p->Paint, "Note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->X, 2000 + 144);
    const TDrawingObject* o = FirstObject(*p->Doc);
    ASSERT_NE(o, nullptr);
    // The object is as large as the callout, 3000 by 2000, which is also the area its line and
    // text box cover together: 1000 to 4000 across and 1000 to 3000 down.
    EXPECT_EQ(o->Width(), 3000);
    EXPECT_EQ(o->Height(), 2000);
}

// ---- shapes

const std::string kShapeText =
    "\\dptxbx{\\dptxbxtext\\pard Box\\par}\\dpx0\\dpy0\\dpxsize3000\\dpysize1000";

// Builds a shape with both halves: `inst` goes among the instructions, after the fixed position
// and anchor words, and may hold control words as well as "{\sp" groups; `result` becomes the
// content of "\shprslt". The space after "\shprslt" ends that word, so a result may begin with
// plain text.
std::string Shape(const std::string& inst, const std::string& result) {
    return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright3000\\shpbottom1000\\shpbxcolumn"
           "\\shpbypara" +
           inst + "{\\sp{\\sn shapeType}{\\sv 202}}}{\\shprslt " + result + "}}";
}

// The shape's own rectangle, 3000 by 1000 at the column, is not what gets drawn: position, size
// and pen all come from the "\do" group in the result.
TEST(Drawing, AShapeIsDrawnFromTheDrawingObjectOfItsResult) {
    const auto p =
        PaintFirst("\\pard " +
                   Shape("\\shpwr3",
                         "{\\*\\do\\dobxpage\\dobypage\\dodhgt1\\dprect\\dpx1000\\dpy2000"
                         "\\dpxsize500\\dpysize600\\dplinew20} Old") +
                   "After\\par ");
    const auto& s = p->Paint.Shapes;
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Rect, (TRect{1000, 2000, 1500, 2600}));
    // The rest of the result stays unread.
    EXPECT_NE(RunOf(p->Paint, "After"), nullptr);
    // Text let through from the result would join the run of "After", since no paragraph ends
    // between them. Both spellings are tried because the space before "Old" might or might not be
    // kept.
    EXPECT_EQ(RunOf(p->Paint, "OldAfter"), nullptr);
    EXPECT_EQ(RunOf(p->Paint, " OldAfter"), nullptr);
}

// AfterTop is the top of the line, without the 192 to its baseline, so each value reads as the
// content's top plus the room kept by the shape.
struct TWrapCase {
    const char* Inst;
    int AfterTop;  // where the text after the shape begins
};
void PrintTo(const TWrapCase& c, std::ostream* os) { *os << c.Inst; }

class ShapeWrap : public ::testing::TestWithParam<TWrapCase> {};

// The result holds the same text box in each case, 1000 high at the paragraph's top. A text box
// from "\do" alone always pushes the text down, so the cases with AfterTop 1440 show that the
// shape's wrapping overrides that of its result.
TEST_P(ShapeWrap, DecidesWhetherTheTextKeepsClear) {
    const auto p = PaintFirst(
        "\\pard " + Shape(GetParam().Inst, "{\\*\\do\\dobxcolumn\\dobypara" + kShapeText + "}") +
        "After\\par ");
    const TFixedSurface::TRun* after = RunOf(p->Paint, "After");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Baseline, GetParam().AfterTop + 192);
}

// "\shpwr3" and a missing "\shpwr" let the text run on; "\shpwr1" and "\shpwr2" keep it below the
// box. There are 635 EMU to a twip, so the bottom distance adds 63500 / 635 = 100, while the top
// distance of 127000, or 200 twips, adds nothing below.
INSTANTIATE_TEST_SUITE_P(
    Drawing, ShapeWrap,
    ::testing::Values(TWrapCase{"\\shpwr3", 1440}, TWrapCase{"", 1440},
                      TWrapCase{"\\shpwr2", 1440 + 1000}, TWrapCase{"\\shpwr1", 1440 + 1000},
                      // 63500 EMU are 100 twips; the top distance lies above the box.
                      TWrapCase{"\\shpwr1{\\sp{\\sn dyWrapDistBottom}{\\sv 63500}}"
                                "{\\sp{\\sn dyWrapDistTop}{\\sv 127000}}",
                                1440 + 1100},
                      // A value that is no number keeps the distance.
                      TWrapCase{"\\shpwr1{\\sp{\\sn dyWrapDistBottom}{\\sv x}}", 1440 + 1000}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The result gives 72 for the inner margins with "\dptxbxmar72"; properties of the shape replace
// single sides of it, and sides without a property keep the 72.
TEST(Drawing, AShapesTextBoxTakesItsMarginsFromTheShapesProperties) {
    const auto p = PaintFirst(
        "\\pard " +
        Shape("\\shpwr3{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 317500}}",
              "{\\*\\do\\dobxpage\\dobypage\\dptxbx\\dptxbxmar72{\\dptxbxtext\\pard Box\\par}"
              "\\dpx2000\\dpy3000\\dpxsize3000\\dpysize2000}") +
        "After\\par ");
    const TFixedSurface::TRun* box = RunOf(p->Paint, "Box");
    ASSERT_NE(box, nullptr);
    // "dxTextLeft" is zero, which is a value and not a missing one: the text begins at the box's
    // edge instead of 72 inside it.
    EXPECT_EQ(box->X, 2000);
    // 317500 EMU / 635 = 500 twips of top margin in place of 72, then 192 to the baseline.
    EXPECT_EQ(box->Baseline, 3000 + 500 + 192);
    ASSERT_EQ(p->Paint.Clips.size(), 1u);
    EXPECT_EQ(p->Paint.Clips[0].Bottom, 3000 + 2000 - 72);  // the bottom margin stays
}

// Runs the shape parser by itself, without a document, so the fields can be read before the object
// is handed on.
TEST(Drawing, AShapeKeepsItsPropertiesAsNameAndValue) {
    const std::string rtf =
        "{\\shp{\\*\\shpinst\\shpleft10\\shptop20\\shpright30\\shpbottom40"
        "\\shpwr2\\shpwrk1\\shpz3\\shplid1025\\shpfblwtxt1"
        "{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn lineWidth}{\\sv 12700}}}"
        "{\\shprslt{\\*\\do\\dprect}}}";
    korvant::report::TRtfStringStream s(rtf);
    korvant::report::TRtfTokenizer t(s);
    // The two steps take the tokenizer over the opening brace and on to "\shp", where Parse takes
    // over.
    t.Next();
    t.Next();
    TRTFShapeObject shape;
    shape.Parse(t);
    // Pairs are kept in the order written, and values stay text without conversion.
    EXPECT_EQ(shape.Properties, (std::vector<std::string>{"fillColor=255", "lineWidth=12700"}));
    EXPECT_EQ(shape.Property("lineWidth"), "12700");
    // A name must match in full: "line" is the beginning of "lineWidth" but not a property of this
    // shape. A missing property is nullopt, which keeps it apart from one with an empty value.
    EXPECT_EQ(shape.Property("line"), std::nullopt);
    EXPECT_EQ(shape.Left, 10);
    EXPECT_EQ(shape.Bottom, 40);
    EXPECT_EQ(shape.WrapKind, 2);
    EXPECT_EQ(shape.WrapSide, 1);
    EXPECT_EQ(shape.Z, 3);
    EXPECT_EQ(shape.Lid, 1025);
    EXPECT_TRUE(shape.BelowText);
    auto object = shape.TakeObject();
    ASSERT_NE(object, nullptr);
    // A rectangle does not keep the text clear by itself; Wrap is set here because the shape says
    // "\shpwr2".
    EXPECT_TRUE(object->Wrap);
    EXPECT_NE(dynamic_cast<const TRectangle*>(object->Graphic()), nullptr);
}

// The member shape inside the group's instructions has a result of its own with a 9-twip
// rectangle. Were members read as well, that would appear as a second shape.
TEST(Drawing, AShapeGroupIsDrawnFromItsResultNotFromItsMembers) {
    const auto s = Shapes(
        "{\\shpgrp{\\*\\shpinst\\shpwr3{\\shp{\\*\\shpinst\\shpwr3}{\\shprslt{\\*\\do\\dprect"
        "\\dpx0\\dpy0\\dpxsize9\\dpysize9}}}}{\\shprslt{\\*\\do\\dobxpage\\dobypage\\dpgroup"
        "\\dpcount1\\dpx100\\dpy100\\dpxsize500\\dpysize500\\dpellipse\\dpx0\\dpy0\\dpxsize500"
        "\\dpysize500\\dpendgroup}}}");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Kind, TShape::kEllipse);
    EXPECT_EQ(s[0].Rect, (TRect{100, 100, 600, 600}));
}

// With no "\do" in the result there is nothing to draw, so the result is read as ordinary body
// text. Its "\par" ends the paragraph, which is why "Result" and "After" are separate runs here.
TEST(Drawing, AShapeWithoutADrawingObjectGivesItsResultAsText) {
    const auto p = PaintFirst("\\pard " + Shape("\\shpwr3", "\\pard Result\\par") + "After\\par ");
    EXPECT_TRUE(p->Paint.Shapes.empty());
    EXPECT_NE(RunOf(p->Paint, "Result"), nullptr);
    EXPECT_NE(RunOf(p->Paint, "After"), nullptr);
}

// ---- reading only the header

TEST(Drawing, MetaOnlyReadingStopsAtTheFirstPictureDrawingOrShape) {
    TReadOptions meta;
    meta.MetaOnly = true;
    // Each stop stands between two paragraphs, so the number of items shows whether reading went
    // past it: one item is "Before" alone.
    for (const std::string& stop :
         {std::string("{\\*\\do\\dprect}"), Shape("", "{\\*\\do\\dprect}"),
          std::string("{\\pict\\pngblip 00}"), std::string("{\\shpgrp{\\*\\shpinst}}")}) {
        const std::string body = "\\pard Before\\par " + stop + "\\pard After\\par ";
        auto doc = Read(Rtf(kPage + body), meta);
        ASSERT_EQ(Items(*doc).size(), 1u) << stop;
        EXPECT_NE(dynamic_cast<const TAttributedText*>(Items(*doc)[0].get()), nullptr);
        // Read in full, the text after it is there.
        auto full = Read(Rtf(kPage + body));
        // Only a lower bound is checked, because the stops differ in whether they leave an item of
        // their own between the two paragraphs.
        EXPECT_GE(Items(*full).size(), 2u) << stop;
    }
}

// ---- bad input

TEST(Drawing, AHugePointCountIsBoundedAndPointsBeyondTheCountAreAdded) {
    // The first object claims two billion points and gives one; the second claims none and gives
    // two. The claimed count is held to MaxPoints, while points that come without a count are
    // simply added.
    auto doc =
        Read(Rtf("{\\*\\do\\dppolyline\\dppolycount2000000000\\dpptx1\\dppty2}"
                 "{\\*\\do\\dppolyline\\dpptx1\\dppty2\\dpptx3\\dppty4}x\\par "));
    std::vector<const TPolyLine*> lines;
    for (const auto& i : Items(*doc))
        if (auto* o = dynamic_cast<const TDrawingObject*>(i.get()))
            lines.push_back(dynamic_cast<const TPolyLine*>(o->Graphic()));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_NE(lines[0], nullptr);
    EXPECT_EQ(lines[0]->PointCount(), static_cast<std::size_t>(TPolyLine::MaxPoints));
    // Only the point given is held: a count alone costs no memory.
    ASSERT_EQ(lines[0]->Points.size(), 1u);
    EXPECT_EQ(lines[0]->Points[0].Y, 2);
    ASSERT_NE(lines[1], nullptr);
    ASSERT_EQ(lines[1]->Points.size(), 2u);
    EXPECT_EQ(lines[1]->Points[1].X, 3);
    // Only the first object's count is cut down, so it alone gives a warning.
    ASSERT_EQ(doc->Warnings.size(), 1u);
    EXPECT_NE(doc->Warnings[0].find("16384 punkter"), std::string::npos);
    // A list full to the limit takes no more points.
    std::string many = "{\\*\\do\\dppolyline";
    // Ten points more than the limit, each of them valid, so it is the limit and not the parsing
    // that stops them.
    for (int i = 0; i < TPolyLine::MaxPoints + 10; ++i) many += "\\dpptx1\\dppty1";
    auto big = Read(Rtf(many + "}x\\par "));
    const auto* o = FirstObject(*big);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(dynamic_cast<const TPolyLine*>(o->Graphic())->Points.size(),
              static_cast<std::size_t>(TPolyLine::MaxPoints));
    // The ten points turned away share a single warning; otherwise long input could fill the list
    // of warnings.
    EXPECT_EQ(big->Warnings.size(), 1u);
}

// PointCount gives the number claimed and Points holds those actually read. Keeping the two apart
// is what lets a count be honoured without memory being set aside for it.
TEST(Drawing, PointCountsWithoutPointsHoldNoMemoryAndDrawAtTheOrigin) {
    // Thousands of full-size counts in a few kilobytes of input.
    std::string many = "{\\*\\do\\dpgroup";
    // Together the counts claim 1000 * 16384, over 16 million points, in under 30 kilobytes of
    // text.
    for (int i = 0; i < 1000; ++i) many += "\\dppolyline\\dppolycount16384";
    auto doc = Read(Rtf(many + "\\dpendgroup}x\\par "));
    const auto* group = dynamic_cast<const TGroupGraphic*>(FirstObject(*doc)->Graphic());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Members.size(), 1000u);
    for (const auto& m : group->Members) {
        const auto* l = dynamic_cast<const TPolyLine*>(m.get());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->PointCount(), 16384u);
        // Capacity is checked, not size, because reserving room for the count would leave the size
        // at zero and still take the memory.
        EXPECT_EQ(l->Points.capacity(), 0u);
    }
    // Drawn, the points not given stand at the rectangle's origin.
    const auto shapes = Shapes(
        "{\\*\\do\\dobxpage\\dobypage\\dppolyline\\dppolycount3"
        "\\dpptx10\\dppty20\\dpx100\\dpy200\\dpxsize50\\dpysize50}");
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(shapes[0].Points.size(), 3u);
    // The given point is moved by the rectangle's corner, 100 + 10 and 200 + 20. The other two
    // count as (0, 0) and land on the corner itself, so the shape still has the three points it
    // claims.
    EXPECT_EQ(shapes[0].Points[0].X, 110);
    EXPECT_EQ(shapes[0].Points[0].Y, 220);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(shapes[0].Points[i].X, 100) << i;
        EXPECT_EQ(shapes[0].Points[i].Y, 200) << i;
    }
}

// The limit counts each graphic of the object, groups included. The group takes one place, which
// leaves MaxGraphics - 1 rectangles; the last six of the MaxGraphics + 5 written are dropped with
// one warning.
TEST(Drawing, AnObjectKeepsItsFirstGraphicsUpToTheLimit) {
    std::string many = "{\\*\\do\\dpgroup";
    for (int i = 0; i < TRTFDrawingObjectReader::MaxGraphics + 5; ++i) many += "\\dprect";
    auto doc = Read(Rtf(many + "\\dpendgroup}x\\par "));
    const TDrawingObject* o = FirstObject(*doc);
    ASSERT_NE(o, nullptr);
    const auto* group = dynamic_cast<const TGroupGraphic*>(o->Graphic());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Members.size(),
              static_cast<std::size_t>(TRTFDrawingObjectReader::MaxGraphics - 1));
    EXPECT_EQ(doc->Warnings.size(), 1u);
}

TEST(Drawing, DeepGroupsAreDrawnFlatBeyondTheLimitAndNothingIsLost) {
    std::string deep = "{\\*\\do\\dobxpage\\dobypage";
    // Must stay above MaxGroupDepth, or the limit is never reached and the final check no longer
    // holds.
    const int depth = 2000;
    for (int i = 0; i < depth; ++i) deep += "\\dpgroup\\dpx1\\dpy0\\dpxsize10\\dpysize10";
    deep += "\\dprect\\dpx0\\dpy0\\dpxsize5\\dpysize5";
    for (int i = 0; i < depth; ++i) deep += "\\dpendgroup";
    deep += "}";
    const auto s = Shapes(deep);
    ASSERT_EQ(s.size(), 1u);
    // Every group that nests moves its members by one.
    EXPECT_EQ(s[0].Rect.Left, TRTFDrawingObjectReader::MaxGroupDepth);
}

TEST(Drawing, TextBoxesInsideTextBoxesStopAtTheDepthLimit) {
    std::string deep;
    // Must stay above MaxDrawingDepth for the limit to be met. Each level opens two groups, "\do"
    // and "\dptxbxtext", and the loop that closes them ends both.
    const int depth = 300;
    for (int i = 0; i < depth; ++i)
        deep +=
            "{\\*\\do\\dobxpage\\dobypage\\dptxbx\\dpx0\\dpy0\\dpxsize100\\dpysize100"
            "{\\dptxbxtext\\pard ";
    for (int i = 0; i < depth; ++i) deep += "\\par}}";
    const auto p = PaintFirst("\\pard " + deep + "After\\par ");
    // Boxes that are dropped must still be skipped to their closing braces; otherwise the body
    // text after them would be lost or read as part of a box.
    EXPECT_NE(RunOf(p->Paint, "After"), nullptr);
    // The boxes kept, each inside the one before.
    int kept = 0;
    // Walks down one level at a time: finds the first drawing object in the current text, counts
    // it and goes on in that box's text. The walk ends at the first text without an object.
    const TTextSequence* seq = &p->Doc->Sections.front()->Content;
    for (;;) {
        const TDrawingObject* o = nullptr;
        for (const auto& i : seq->Items())
            if ((o = dynamic_cast<const TDrawingObject*>(i.get()))) break;
        if (!o) break;
        ++kept;
        // The cast is to a reference, so a graphic that is not a text box throws and fails the
        // test instead of being followed as a null pointer.
        seq = &dynamic_cast<const TTextBox&>(*o->Graphic()).Text;
    }
    EXPECT_EQ(kept, TRtfParagraphParser::MaxDrawingDepth);
    // Each is drawn inside the one before.
    EXPECT_EQ(p->Paint.Clips.size(),
              static_cast<std::size_t>(TRtfParagraphParser::MaxDrawingDepth));
}

// Inside a box, "\dobxpage" and "\dobypage" do not lead back to the page; positions are counted
// within the box's text.
TEST(Drawing, AnObjectInATextBoxIsDrawnInsideTheBox) {
    const auto p = PaintFirst(
        "\\pard {\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard One\\par \\pard "
        "{\\*\\do\\dobxpage\\dobypage\\dpellipse\\dpx10\\dpy20\\dpxsize100\\dpysize50}Two\\par}"
        "\\dpx2000\\dpy3000\\dpxsize3000\\dpysize1000}Text\\par ");
    // The box has no line width and so no outline, which leaves the ellipse as the only shape.
    ASSERT_EQ(p->Paint.Shapes.size(), 1u);
    // From the box's inside (2144, 3072), where the second paragraph begins (240 lower).
    EXPECT_EQ(p->Paint.Shapes[0].Rect, (TRect{2154, 3332, 2254, 3382}));
}

// Values are applied only to a graphic that has already been started and only when the word
// belongs to its kind; the rest is passed over without ending the object.
TEST(Drawing, MissingValuesAndWordsOfOtherKindsDoNoHarm) {
    // No kind: no object. Words before the kind, and words of another kind, are not applied.
    auto none = Read(Rtf("{\\*\\do\\dobxpage\\dpx5\\dpptx3\\dparcflipx\\dptxbxmar0}x\\par "));
    EXPECT_EQ(FirstObject(*none), nullptr);
    auto doc =
        Read(Rtf("{\\*\\do\\dpx5\\dprect\\dpx\\dpy\\dpxsize-40\\dpysize\\dpptx3"
                 "\\dparcflipx\\dptxbxmar0{\\dptxbxtext lost\\par}\\dplinew99999999}x\\par "));
    const TDrawingObject* o = FirstObject(*doc);
    ASSERT_NE(o, nullptr);
    const TRectGraphic* g = o->Graphic();
    // The "\dpx5" before "\dprect" has no graphic to go to, and the later "\dpx" has no number, so
    // the left edge stays zero.
    EXPECT_EQ(g->Left, 0);
    EXPECT_EQ(o->Width(), 0);  // a negative size is no size
    // 99999999 is held to 1440 twips, one inch, and is not discarded.
    EXPECT_EQ(g->LineWidth, 1440);
    EXPECT_FALSE(o->Wrap);
    EXPECT_TRUE(o->Overlay);
    // The text box text of a rectangle is not read as body text either.
    for (const auto& i : Items(*doc))
        if (auto* para = dynamic_cast<const TAttributedText*>(i.get())) {
            EXPECT_EQ(para->Text().find("lost"), std::string::npos);
        }
}

// The object stands in the second cell of an unfinished row. An item put into the text at that
// point would cut the table in two, so it is moved in front of the whole table.
TEST(Drawing, AnObjectInATableGoesBeforeTheTableAndTheTableStaysWhole) {
    auto doc =
        Read(Rtf("\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell "
                 "{\\*\\do\\dobxcolumn\\dobypara\\dprect\\dpxsize10\\dpysize10}b\\cell\\row "
                 "\\pard after\\par "));
    const auto& items = Items(*doc);
    // Object, table and the paragraph after it; a split table would give a fourth item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(dynamic_cast<const TDrawingObject*>(items[0].get()), nullptr);
    const auto* table = dynamic_cast<const TTableParagraph*>(items[1].get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), 1);
}

}  // namespace

namespace {

// Header and footer objects are placed anew for each page. Paragraph anchors follow the lines of
// the header or footer they stand in, while page anchors stay where they are on the paper.
TEST(Drawing, ObjectsOfHeadersAndFootersAreDrawnOnEveryPage) {
    // The header begins 720 below the page's top edge; its second paragraph 240 lower. The
    // footer's one line ends 720 above the bottom edge (15840 - 720 - 240).
    const std::string body =
        "{\\header \\pard Head\\par \\pard {\\*\\do\\dobxcolumn\\dobypara\\dprect\\dpx10\\dpy20"
        "\\dpxsize100\\dpysize100}Line\\par}"
        "{\\footer \\pard {\\*\\do\\dobxpage\\dobypage\\dpellipse\\dpx50\\dpy60\\dpxsize70"
        "\\dpysize80}{\\*\\do\\dobxmargin\\dobypara\\dprect\\dpx0\\dpy0\\dpxsize5\\dpysize5}"
        "Foot\\par}"
        "\\pard One\\page Two\\par ";
    auto doc = Read(Rtf(kPage + body));
    TFixedSurface measure;
    const TDocumentLayout layout = LayoutDocument(*doc, measure);
    ASSERT_EQ(layout.Pages.size(), 2u);
    for (const auto& page : layout.Pages) {
        // A fresh surface for each page, so that three shapes means three on this page and not a
        // running total.
        TFixedSurface paint;
        PaintPage(page, paint, layout.PageCount);
        ASSERT_EQ(paint.Shapes.size(), 3u);
        // The column's left edge, 1440, plus 10; and the header's second paragraph at 720 + 240 =
        // 960, plus 20. The header's object comes before the two of the footer.
        EXPECT_EQ(paint.Shapes[0].Rect, (TRect{1450, 720 + 240 + 20, 1550, 720 + 240 + 120}));
        EXPECT_EQ(paint.Shapes[1].Kind, TShape::kEllipse);
        EXPECT_EQ(paint.Shapes[1].Rect, (TRect{50, 60, 120, 140}));
        // The margin anchor gives 1440 across, the paragraph anchor the footer line's top, 15840 -
        // 720 - 240 = 14880.
        EXPECT_EQ(paint.Shapes[2].Rect, (TRect{1440, 14880, 1445, 14885}));
    }
}

}  // namespace

namespace {

TEST(Drawing, AGroupWrittenWithoutASizeCoversItsMembers) {
    const auto p = PaintFirst(
        "\\pard {\\*\\do\\dobxcolumn\\dobypara\\dpgroup\\dpcount2\\dpx0\\dpy0\\dpxsize0\\dpysize0"
        "\\dprect\\dpx100\\dpy100\\dpxsize500\\dpysize300"
        "\\dptxbx{\\dptxbxtext\\pard T\\par}\\dpx600\\dpy50\\dpxsize500\\dpysize800"
        "\\dpendgroup\\dpx0\\dpy0\\dpxsize0\\dpysize0}After\\par ");
    const TDrawingObject* o = FirstObject(*p->Doc);
    ASSERT_NE(o, nullptr);
    // The size is worked out from the members: 100 to 1100 across gives 1000, and 50 to 850 down
    // gives 800. The upper edge comes from the text box, which starts above the rectangle.
    EXPECT_EQ(o->Width(), 1000);
    EXPECT_EQ(o->Height(), 800);
    // The text box makes the group keep the text clear: below the members' lowest edge.
    const TFixedSurface::TRun* after = RunOf(p->Paint, "After");
    ASSERT_NE(after, nullptr);
    // 850 is the members' lowest edge measured from the paragraph's top. The height of 800 alone
    // would be 50 too little, since the group's content starts 50 below that top.
    EXPECT_EQ(after->Baseline, 1440 + 850 + 192);
    ASSERT_FALSE(p->Paint.Shapes.empty());
    // Working out the size does not move the members: 1440 + 100 on both axes.
    EXPECT_EQ(p->Paint.Shapes[0].Rect, (TRect{1540, 1540, 2040, 1840}));
}

}  // namespace

namespace {

// Both shapes use the same filled rectangle, so "\shpfblwtxt" alone decides which side of the text
// each one lands on.
TEST(Drawing, AShapeBehindTheTextIsDrawnBeforeTheTextOthersAfterIt) {
    const std::string box =
        "{\\*\\do\\dobxpage\\dobypage\\dprect\\dpx1440\\dpy1440\\dpxsize3000\\dpysize300"
        "\\dpfillbgcr0\\dpfillbgcg0\\dpfillbgcb0}";
    const auto p =
        PaintFirst("\\pard " + Shape("\\shpwr3\\shpfblwtxt1", box) + "Behind\\par \\pard " +
                   Shape("\\shpwr3\\shpfblwtxt0", box) + "Front\\par ");
    const auto& items = p->Layout.Pages.front().Items;
    // Two objects and at least one item of text for each of the two paragraphs.
    ASSERT_GE(items.size(), 4u);
    const auto* first = dynamic_cast<const TDrawingObject*>(items.front().Item);
    const auto* last = dynamic_cast<const TDrawingObject*>(items.back().Item);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(first->BelowText);
    EXPECT_FALSE(last->BelowText);
    // The bound i + 1 < size leaves out the last item as well as the first; everything between
    // must be text, so neither object may sit in the middle.
    for (std::size_t i = 1; i + 1 < items.size(); ++i)
        EXPECT_EQ(dynamic_cast<const TDrawingObject*>(items[i].Item), nullptr) << i;
}

}  // namespace

namespace {

TEST(Drawing, AnObjectGoesToTheNextPageWithTheParagraphItStandsIn) {
    // Ten lines fill the small page; the paragraph of the object begins the second page.
    std::string body = "\\paperw4800\\paperh2400\\margl0\\margr0\\margt0\\margb0 ";
    // The page is 2400 high without margins and a line is 240, so ten lines fill it exactly and
    // the next paragraph has to start a new page.
    body += Numbered("Line", 1, 10);
    body +=
        "\\pard {\\*\\do\\dobxcolumn\\dobypara\\dprect\\dpx10\\dpy20\\dpxsize100\\dpysize100}"
        "Next\\par ";
    auto doc = Read(Rtf(body));
    TFixedSurface measure;
    const TDocumentLayout layout = LayoutDocument(*doc, measure);
    ASSERT_EQ(layout.Pages.size(), 2u);
    TFixedSurface first, second;
    PaintPage(layout.Pages[0], first, layout.PageCount);
    PaintPage(layout.Pages[1], second, layout.PageCount);
    // The object is written before the text of its paragraph, but it must not stay behind at the
    // foot of the first page.
    EXPECT_TRUE(first.Shapes.empty());
    ASSERT_EQ(second.Shapes.size(), 1u);
    // The paragraph's top is 0 on the new page, so the offsets are the painted position.
    EXPECT_EQ(second.Shapes[0].Rect, (TRect{10, 20, 110, 120}));
    const TFixedSurface::TRun* next = RunOf(second, "Next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Baseline, 192);
}

}  // namespace

namespace {

// Several objects may stand between a page's last line and the text they belong to. All must wait
// for that paragraph, not just the one next to it.
TEST(Drawing, ObjectsInARowShareTheirParagraphAndAllGoWithIt) {
    std::string body = "\\paperw4800\\paperh2400\\margl0\\margr0\\margt0\\margb0 ";
    body += Numbered("Line", 1, 10);
    body += "\\pard ";
    for (int i = 0; i < 3; ++i)
        body += "{\\*\\do\\dobxcolumn\\dobypara\\dprect\\dpx" + std::to_string(i * 200) +
                "\\dpy0\\dpxsize100\\dpysize100}";
    body += "Next\\par ";
    auto doc = Read(Rtf(body));
    TFixedSurface measure;
    const TDocumentLayout layout = LayoutDocument(*doc, measure);
    ASSERT_EQ(layout.Pages.size(), 2u);
    TFixedSurface second;
    PaintPage(layout.Pages[1], second, layout.PageCount);
    ASSERT_EQ(second.Shapes.size(), 3u);
    // The third object is at 2 * 200 = 400; its top at 0 shows that the earlier ones did not push
    // it down.
    EXPECT_EQ(second.Shapes[2].Rect, (TRect{400, 0, 500, 100}));
}

}  // namespace

namespace {

// An overlapping page-anchored box of height `z` (as "\dodhgt"), told apart by its fill's red.
std::string ZBox(int z, int red) {
    // Each box is shifted by 100 twips per step of `red` and is 2000 wide, so boxes with small
    // values overlap. Green and blue are zero and red is the lowest byte, so the painted fill
    // equals `red`.
    return "{\\*\\do\\dobxpage\\dobypage\\dodhgt" + std::to_string(z) + "\\dprect\\dpx" +
           std::to_string(1440 + red * 100) + "\\dpy1440\\dpxsize2000\\dpysize1000\\dpfillbgcr" +
           std::to_string(red) + "\\dpfillbgcg0\\dpfillbgcb0}";
}

// Fills lists the `red` values given to ZBox in the order they should be painted, the undermost
// first.
struct TZCase {
    const char* Name;
    std::string Body;
    std::vector<std::uint32_t> Fills;  // in drawing order
};
void PrintTo(const TZCase& c, std::ostream* os) { *os << c.Name; }

class ZOrder : public ::testing::TestWithParam<TZCase> {};

TEST_P(ZOrder, DrawsTheLowestFirstAndEqualsInReadingOrder) {
    const auto p = PaintFirst(GetParam().Body);
    std::vector<std::uint32_t> fills;
    for (const TShape& s : p->Paint.Shapes) fills.push_back(s.Fill);
    EXPECT_EQ(fills, GetParam().Fills);
}

// In "objects" the heights 2, 1, 1 give boxes 2, 3, 1, equals keeping the order written. A shape's
// "\shpz" outranks "\dodhgt": 5 and 2 decide against 1 and 9. Being behind the text comes before
// height, so the front shape with z-order 0 is painted after those at 1 and 4. The list also
// covers a negative height, and sorting inside a text box and a header; "\dplinew0" keeps the
// box's own outline out of the list.
INSTANTIATE_TEST_SUITE_P(
    Drawing, ZOrder,
    ::testing::Values(
        TZCase{
            "objects", "\\pard " + ZBox(2, 1) + ZBox(1, 2) + ZBox(1, 3) + "Text\\par ", {2, 3, 1}},
        TZCase{"objects of several paragraphs",
               "\\pard " + ZBox(9, 1) + "One\\par \\pard " + ZBox(-1, 2) + "Two\\par ",
               {2, 1}},
        TZCase{"a shape's own z-order before its result's",
               "\\pard " + Shape("\\shpwr3\\shpz5", ZBox(1, 1)) +
                   Shape("\\shpwr3\\shpz2", ZBox(9, 2)) + "Text\\par ",
               {2, 1}},
        TZCase{"a shape without one keeps its result's",
               "\\pard " + Shape("\\shpwr3", ZBox(7, 1)) + ZBox(3, 2) + "Text\\par ",
               {2, 1}},
        TZCase{"behind the text first, among themselves lowest first",
               "\\pard " + Shape("\\shpwr3\\shpfblwtxt1\\shpz4", ZBox(0, 1)) +
                   Shape("\\shpwr3\\shpz0", ZBox(0, 2)) +
                   Shape("\\shpwr3\\shpfblwtxt1\\shpz1", ZBox(0, 3)) + "Text\\par ",
               {3, 1, 2}},
        TZCase{"a text box's objects",
               "\\pard {\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard " + ZBox(2, 1) +
                   ZBox(1, 2) +
                   "In\\par}\\dpx0\\dpy0\\dpxsize3000\\dpysize1000\\dplinew0}Text\\par ",
               {2, 1}},
        TZCase{"a header's objects",
               "{\\header \\pard " + ZBox(2, 1) + ZBox(1, 2) + "Head\\par}\\pard Text\\par ",
               {2, 1}}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a case name, so spaces and
        // punctuation are dropped. Names must still differ once that is done. The cast to unsigned
        // char is needed because isalnum is undefined for negative values.
        std::string name;
        for (const char* c = info.param.Name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

}  // namespace
