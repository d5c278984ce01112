// Page layout with fixed metrics on a small page: 4800 x 2400 twips without margins holds ten
// 240-twip lines of forty characters.
#include <gtest/gtest.h>

#include "layout_test_util.h"
#include "report/layout/table.h"

using namespace layouttest;

namespace {

// Every test body is put behind this string, so a body or kHeaders can still replace a margin by
// setting it again later in the text. Lay turns the whole into a document and a layout; tests then
// compare either the words of each page or the rectangles of the placed items. With 2400 twips of
// height and 240 per line, a break is expected after ten lines unless a rule moves it.
const std::string kPage = "\\paperw4800\\paperh2400\\margl0\\margr0\\margt0\\margb0 ";

using TWords = std::vector<std::vector<std::string>>;

// A laid-out document; its pages point into the document, which it keeps.
struct TLaid {
    // Declared before Layout, so it is destroyed after the layout that points into it.
    std::unique_ptr<TBuildDocument> Doc;
    TDocumentLayout Layout;
    // One list of words per page, in page order, so its size is also the page count.
    TWords Words;
};

// Moving the result hands over the document's pointer and leaves the document where it is, so the
// layout's pointers stay good. The same fixed surface measures for the layout and for reading the
// words back.
TLaid Lay(const std::string& body) {
    TLaid l;
    l.Doc = Read(Rtf(kPage + body));
    TFixedSurface s;
    l.Layout = LayoutDocument(*l.Doc, s);
    l.Words = PageWords(l.Layout, s);
    return l;
}

// For tests that need only words: the document and the layout are gone when this returns. A test
// that looks at rectangles has to hold the TLaid from Lay instead.
TWords Pages(const std::string& body) { return Lay(body).Words; }

// Both ends are included: Seq("L", 1, 3) gives L1, L2, L3. It matches what Numbered and Lines
// write for the same arguments.
std::vector<std::string> Seq(const std::string& w, int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(w + std::to_string(i));
    return v;
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One paragraph broken by \line, where Numbered makes a paragraph of each line; the keep and widow
// rules need the single paragraph. The space before the first word ends the control word the
// caller wrote last: without it "\keep" and "k1" would run together into another control word.
std::string Lines(const std::string& w, int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += (i > from ? "\\line " : " ") + w + std::to_string(i);
    return s;
}

TEST(Pages, LinesFillAPageAndGoOn) {
    EXPECT_EQ(Pages(Numbered("L", 1, 23)),
              (TWords{Seq("L", 1, 10), Seq("L", 11, 20), Seq("L", 21, 23)}));
}

// L1 to L8 and Head would fill nine lines and leave one. Widow control does not let b1 stand there
// alone, so Head has no line to stay with and moves too.
TEST(Pages, KeepWithNextTakesTheFirstTwoLinesOfTheNextParagraphAlong) {
    const std::string body = Numbered("L", 1, 8) + "\\pard\\keepn Head\\par \\pard\\widctlpar" +
                             Lines("b", 1, 5) + "\\par ";
    EXPECT_EQ(Pages(body), (TWords{Seq("L", 1, 8), Cat({"Head"}, Seq("b", 1, 5))}));
}

TEST(Pages, KeepWithNextNeedsOneLineOfAParagraphWithoutWidowControl) {
    const std::string body =
        Numbered("L", 1, 8) + "\\pard\\keepn Head\\par \\pard" + Lines("b", 1, 5) + "\\par ";
    EXPECT_EQ(Pages(body), (TWords{Cat(Seq("L", 1, 8), {"Head", "b1"}), Seq("b", 2, 5)}));
    const std::string full =
        Numbered("L", 1, 9) + "\\pard\\keepn Head\\par \\pard" + Lines("b", 1, 5) + "\\par ";
    EXPECT_EQ(Pages(full), (TWords{Seq("L", 1, 9), Cat({"Head"}, Seq("b", 1, 5))}));
}

TEST(Pages, WithoutKeepTheHeadingStaysBehind) {
    const std::string body =
        Numbered("L", 1, 8) + "\\pard Head\\par \\pard" + Lines("b", 1, 5) + "\\par ";
    EXPECT_EQ(Pages(body), (TWords{Cat(Seq("L", 1, 8), {"Head", "b1"}), Seq("b", 2, 5)}));
}

TEST(Pages, KeepWithNextBeforeAOneLineParagraph) {
    const std::string body = Numbered("L", 1, 9) + "\\pard\\keepn Head\\par \\pard one\\par ";
    EXPECT_EQ(Pages(body), (TWords{Seq("L", 1, 9), {"Head", "one"}}));
}

TEST(Pages, WidowControlMovesTheLastTwoLines) {
    EXPECT_EQ(Pages("\\pard\\widctlpar" + Lines("w", 1, 11) + "\\par "),
              (TWords{Seq("w", 1, 9), Seq("w", 10, 11)}));
    EXPECT_EQ(Pages("\\pard\\nowidctlpar" + Lines("w", 1, 11) + "\\par "),
              (TWords{Seq("w", 1, 10), {"w11"}}));
}

TEST(Pages, WidowControlKeepsTheFirstTwoLinesTogether) {
    EXPECT_EQ(Pages(Numbered("L", 1, 9) + "\\pard\\widctlpar" + Lines("w", 1, 3) + "\\par "),
              (TWords{Seq("L", 1, 9), Seq("w", 1, 3)}));
}

// Two of the three lines would fit below L8; \keep leaves that room empty.
TEST(Pages, KeepTogether) {
    EXPECT_EQ(Pages(Numbered("L", 1, 8) + "\\pard\\keep" + Lines("k", 1, 3) + "\\par "),
              (TWords{Seq("L", 1, 8), Seq("k", 1, 3)}));
}

// A paragraph held back to wait for its successor must still be put out when none comes.
TEST(Pages, KeepWithNextAtTheEndOfTheDocumentIsStillPrinted) {
    EXPECT_EQ(Pages("\\pard\\keepn last\\par "), (TWords{{"last"}}));
}

// The break is tried at the start of a paragraph, inside one and as a paragraph property; all
// three give the same pages.
TEST(Pages, PageBreaks) {
    EXPECT_EQ(Pages("\\pard one\\par \\pard\\page two\\par "), (TWords{{"one"}, {"two"}}));
    EXPECT_EQ(Pages("\\pard one\\page two\\par "), (TWords{{"one"}, {"two"}}));
    EXPECT_EQ(Pages("\\pard one\\par \\pard\\pagebb two\\par "), (TWords{{"one"}, {"two"}}));
    // Page break before on the first paragraph of a page begins no page of its own.
    EXPECT_EQ(Pages("\\pard\\pagebb first\\par "), (TWords{{"first"}}));
}

// The words alone would not show an empty line left by the break, so the number of items and the
// position are checked: "two" would otherwise sit at 240.
TEST(Pages, APageBreakLineBeginsThePageWithoutAnEmptyLine) {
    TLaid laid = Lay("\\pard one\\par \\pard\\page two\\par ");
    const TDocumentLayout& layout = laid.Layout;
    ASSERT_EQ(layout.Pages.size(), 2u);
    ASSERT_EQ(layout.Pages[1].Items.size(), 1u);
    EXPECT_EQ(layout.Pages[1].Items[0].Rect.Top, 0);
}

// The repeated header row costs one line of ten, so each full page takes nine body rows: r1 to r9,
// r10 to r18, then r19 to r24 with "after" below.
TEST(Pages, HeaderRowsRepeatOnEveryPage) {
    std::string body = "\\trowd\\trhdr\\cellx2000\\pard\\intbl Head\\cell\\row ";
    for (int i = 1; i <= 24; ++i)
        body += "\\trowd\\cellx2000\\pard\\intbl r" + std::to_string(i) + "\\cell\\row ";
    body += "\\pard after\\par ";
    EXPECT_EQ(Pages(body), (TWords{Cat({"Head"}, Seq("r", 1, 9)), Cat({"Head"}, Seq("r", 10, 18)),
                                   Cat(Cat({"Head"}, Seq("r", 19, 24)), {"after"})}));
}

// Page 1 holds both marked rows and eight others. Page 2 begins with H1 alone, followed by r9.
TEST(Pages, ASecondHeaderRowIsNotRepeated) {
    std::string body =
        "\\trowd\\trhdr\\cellx2000\\pard\\intbl H1\\cell\\row "
        "\\trowd\\trhdr\\cellx2000\\pard\\intbl H2\\cell\\row ";
    for (int i = 1; i <= 12; ++i)
        body += "\\trowd\\cellx2000\\pard\\intbl r" + std::to_string(i) + "\\cell\\row ";
    body += "\\pard after\\par ";
    EXPECT_EQ(Pages(body), (TWords{Cat({"H1", "H2"}, Seq("r", 1, 8)),
                                   Cat(Cat({"H1"}, Seq("r", 9, 12)), {"after"})}));
}

TEST(Pages, ARowIsNeverSplit) {
    const std::string body =
        Numbered("L", 1, 9) + "\\trowd\\cellx2000\\pard\\intbl a\\line b\\cell\\row \\pard z\\par ";
    EXPECT_EQ(Pages(body), (TWords{Seq("L", 1, 9), {"a", "b", "z"}}));
}

// These margins come after those of kPage and replace them, leaving 2400 - 1440 = 960 twips, or
// four lines, for the content.
const std::string kHeaders =
    "\\margt720\\margb720\\headery240\\footery240"
    "{\\header \\pard Top\\par}{\\footer \\pard Bottom\\par}";

// The second section must begin on an odd page, so page 2 is put in to make it page 3.
TEST(Pages, OddSectionGetsABlankPageWithHeaderAndNoFooter) {
    EXPECT_EQ(Pages(kHeaders + "\\pard one\\par \\sect\\sectd\\sbkodd \\pard two\\par "),
              (TWords{{"Top", "one", "Bottom"}, {"Top"}, {"Top", "two", "Bottom"}}));
    // An even section after page 1 needs none.
    EXPECT_EQ(Pages(kHeaders + "\\pard one\\par \\sect\\sectd\\sbkeven \\pard two\\par "),
              (TWords{{"Top", "one", "Bottom"}, {"Top", "two", "Bottom"}}));
}

// The new section opens page 2 and its \page ends that page at once, before any content is placed
// there.
TEST(Pages, APageWithNothingOnItHasNoFooter) {
    EXPECT_EQ(Pages(kHeaders + "\\pard one\\par \\sect\\sectd \\pard\\page two\\par "),
              (TWords{{"Top", "one", "Bottom"}, {"Top"}, {"Top", "two", "Bottom"}}));
}

TEST(Pages, HeadersAndFootersKeepTheContentClear) {
    TLaid laid = Lay(kHeaders + "\\pard one\\par ");
    const TDocumentLayout& layout = laid.Layout;
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TLaidOutPage& p = layout.Pages[0];
    // Header 240 + 240 = 480 stays within the top margin of 720; so does the footer.
    EXPECT_EQ(p.Content.Top, 720);
    EXPECT_EQ(p.Content.Bottom, 2400 - 720);
    // The items come in the order header, content, footer, which the indexes below rely on.
    ASSERT_EQ(p.Items.size(), 3u);
    EXPECT_EQ(p.Items[0].Rect.Top, 240);         // the header
    EXPECT_EQ(p.Items[1].Rect.Top, 720);         // the line
    EXPECT_EQ(p.Items[2].Rect.Top, 2400 - 480);  // the footer ends 240 above the bottom
}

// The two header lines run from 200 to 680, past the top margin of 300, so the content starts
// where the header ends.
TEST(Pages, AHighHeaderPushesTheContentDown) {
    TLaid laid = Lay("\\margt300\\headery200{\\header \\pard a\\line b\\par}\\pard one\\par ");
    const TDocumentLayout& layout = laid.Layout;
    EXPECT_EQ(layout.Pages.at(0).Content.Top, 200 + 480);
}

// With no bottom margin the footer itself takes the last 240 twips, so nine lines fill page 1. The
// group holding a space separates the number from the slash, giving two words. In the second
// document the later section has no footer of its own and goes on with the first one's.
TEST(Pages, PageNumbersAndPageCount) {
    EXPECT_EQ(Pages("\\footery0{\\footer \\pard p\\chpgn{ }/\\numpages\\par}" +
                    Numbered("L", 1, 9) + "\\pard\\page x\\par "),
              (TWords{Cat(Seq("L", 1, 9), {"p1", "/2"}), {"x", "p2", "/2"}}));
    // A restart begins the count again.
    EXPECT_EQ(Pages("{\\footer \\pard p\\chpgn\\par}\\pard a\\par \\sect\\sectd\\pgnrestart"
                    "\\pgnstarts5 \\pard b\\par "),
              (TWords{{"a", "p1"}, {"b", "p5"}}));
}

// Each column is (4800 - 400) / 2 = 2200 wide. The first holds c1 to c10, so item 10 is c11, at
// the top of the second column.
TEST(Pages, TwoColumns) {
    TLaid laid = Lay("\\cols2\\colsx400 " + Numbered("c", 1, 12));
    const TDocumentLayout& layout = laid.Layout;
    EXPECT_EQ(laid.Words, (TWords{Seq("c", 1, 12)}));
    ASSERT_EQ(layout.Pages.size(), 1u);
    const auto& items = layout.Pages[0].Items;
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[9].Rect.Left, 0);
    EXPECT_EQ(items[10].Rect.Left, 2200 + 400);
    EXPECT_EQ(items[10].Rect.Top, 0);
}

// No \colsx is given, so the gap is the default 720. Below a1 and a2 there is room for eight
// lines, c1 to c8 (items 2 to 9), and item 10 is c9.
TEST(Pages, AContinuousSectionStartsItsColumnsBelowTheText) {
    TLaid laid = Lay(Numbered("a", 1, 2) + "\\sect\\sectd\\sbknone\\cols2 " + Numbered("c", 1, 10));
    const TDocumentLayout& layout = laid.Layout;
    ASSERT_EQ(layout.Pages.size(), 1u);
    const auto& items = layout.Pages[0].Items;
    // The second column starts where the section did, below a1 and a2.
    EXPECT_EQ(items[10].Rect.Left, (4800 - 720) / 2 + 720);
    EXPECT_EQ(items[10].Rect.Top, 480);
}

TEST(Pages, APositionedFrameIsPlacedAndKeptClear) {
    TLaid laid = Lay("\\pard\\absw2000\\phpg\\pvpg\\posx1000\\posy0 framed\\par \\pard" +
                     Lines("t", 1, 2) + "\\par ");
    const TDocumentLayout& layout = laid.Layout;
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TPlacedItem* frame = nullptr;
    // The frame is looked up by its type, as its place in the list differs from its place in the
    // text: item 0 is the text line checked at the end.
    for (const auto& i : layout.Pages[0].Items)
        if (dynamic_cast<const TTextFrame*>(i.Item)) frame = &i;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Rect.Left, 1000);
    EXPECT_EQ(frame->Rect.Top, 0);
    // The text keeps clear of the frame: its first line goes below it.
    EXPECT_EQ(layout.Pages[0].Items[0].Rect.Top, 240);
}

// The second section has no \sectd and no margin of its own; the third sets 800 for itself alone.
TEST(Pages, SectionsTakeTheDocumentsMarginsUnlessTheySetTheirOwn) {
    TLaid laid =
        Lay("\\margl400\\pard a\\par \\sect\\sbkpage \\pard b\\par \\sect\\sectd\\marglsxn800 "
            "\\pard c\\par ");
    const TDocumentLayout& layout = laid.Layout;
    ASSERT_EQ(layout.Pages.size(), 3u);
    EXPECT_EQ(layout.Pages[0].Content.Left, 400);
    EXPECT_EQ(layout.Pages[1].Content.Left, 400);
    EXPECT_EQ(layout.Pages[2].Content.Left, 800);
}

}  // namespace

namespace {

TEST(Pages, ParagraphSpacingGivesWayAtColumnEdges) {
    // The space after the line that fills page 1 is not carried over, nor is the next
    // paragraph's space before at the top of the page the text flowed onto.
    TLaid laid = Lay(Numbered("L", 1, 9) + "\\pard\\sa200 last\\par \\pard\\sb300 next\\par ");
    ASSERT_EQ(laid.Words, (TWords{Cat(Seq("L", 1, 9), {"last"}), {"next"}}));
    EXPECT_EQ(laid.Layout.Pages[1].Items.at(0).Rect.Top, 0);
    // At the top of the document and after a page break before, the space stays.
    TLaid kept = Lay("\\pard\\sb300 first\\par \\pard\\pagebb\\sb300 second\\par ");
    // The text is item 1 here because the space kept above it comes first in the list.
    ASSERT_EQ(kept.Layout.Pages.size(), 2u);
    EXPECT_EQ(kept.Layout.Pages[0].Items.at(1).Rect.Top, 300);
    EXPECT_EQ(kept.Layout.Pages[1].Items.at(1).Rect.Top, 300);
}

// Six lines of 360 and a last one of 240 make exactly 2400. Counting the extra of the seventh
// would need 2520 and leave only six on the page.
TEST(Pages, MultipleLineSpacingLeavesItsExtraBelowTheLastLineOut) {
    // One and a half lines: 240 of text and 120 below it. Seven lines fit in 2400 because the
    // extra of the seventh need not.
    TLaid laid = Lay("\\pard\\sl360\\slmult1" + Lines("m", 1, 10) + "\\par ");
    EXPECT_EQ(laid.Words, (TWords{Seq("m", 1, 7), Seq("m", 8, 10)}));
}

// After L8 the top border runs from 1920 to 1960, b1 to 2200 and the closing border to 2240; the
// 160 twips left do not hold b2. On page 2 the border takes 0 to 40 and the two lines reach 520.
TEST(Pages, ABoxSplitByAPageEndIsClosedAndReopened) {
    TLaid laid =
        Lay(Numbered("L", 1, 8) + "\\pard\\box\\brdrs\\brdrw40" + Lines("b", 1, 3) + "\\par ");
    ASSERT_EQ(laid.Words, (TWords{Cat(Seq("L", 1, 8), {"b1"}), {"b2", "b3"}}));
    const auto& p1 = laid.Layout.Pages[0].Items;
    const auto& p2 = laid.Layout.Pages[1].Items;
    // Page 1: top border at 1920, b1 at 1960, the closing border below it.
    ASSERT_EQ(p1.size(), 8u + 3u);
    EXPECT_EQ(p1[9].Rect.Top, 1960);
    EXPECT_EQ(p1[10].Rect.Top, 2200);
    EXPECT_EQ(p1[10].Item->Height(), 40);
    // Page 2: the box opens again above b2.
    ASSERT_EQ(p2.size(), 4u);
    EXPECT_EQ(p2[0].Rect.Top, 0);
    EXPECT_EQ(p2[0].Item->Height(), 40);
    EXPECT_EQ(p2[1].Rect.Top, 40);
    EXPECT_EQ(p2[3].Rect.Top, 520);  // the box's own bottom border
}

}  // namespace
