// Malformed and pathological documents: each one is read and laid out in bounded time and
// memory, without looping and without crashing, and keeps what can be kept.
#include <gtest/gtest.h>

#include "layout_test_util.h"
#include "report/field_computer.h"
#include "report/layout/table.h"

using namespace layouttest;

namespace {

// Doc is held by pointer, so the document keeps its address when a TLaid is returned or moved.
// Words has one list for each page.
struct TLaid {
    std::unique_ptr<TBuildDocument> Doc;
    TDocumentLayout Layout;
    std::vector<std::vector<std::string>> Words;
};

// Reads and lays out `rtf`. The same surface serves the layout and the word extraction, and it is
// gone on return, so the words are collected here.
TLaid Lay(const std::string& rtf, const TReadOptions& options = {}) {
    TLaid l;
    l.Doc = Read(rtf, options);
    TFixedSurface s;
    l.Layout = LayoutDocument(*l.Doc, s);
    l.Words = PageWords(l.Layout, s);
    return l;
}

// Sums over all pages; the pieces of a word broken across lines count separately.
std::size_t WordCount(const TLaid& l) {
    std::size_t n = 0;
    for (const auto& p : l.Words) n += p.size();
    return n;
}

TEST(BadInput, GroupsTenThousandDeep) {
    // The bold word sits in the innermost group and "flat" after the last closing brace, so both
    // the way down and the way back must work.
    const std::string deep = std::string(10000, '{') + "\\b deep" + std::string(10000, '}');
    TLaid l = Lay(Rtf("\\pard " + deep + " flat\\par "));
    EXPECT_EQ(l.Words, (std::vector<std::vector<std::string>>{{"deep", "flat"}}));
    // The same through the field computer, as printouts read it.
    korvant::report::TTvFieldComputer fields;
    TReadOptions options;
    // The options hold a plain pointer, so the computer must outlive the call of Lay.
    options.FieldComputer = &fields;
    EXPECT_EQ(Lay(Rtf("\\pard " + deep + " flat\\par "), options).Words, l.Words);
}

TEST(BadInput, UnclosedGroupsAndAMissingEnd) {
    // Three groups, the document group and the paragraph are all left open; the text read so far
    // must still be laid out.
    TLaid l = Lay("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard {{{\\b open text");
    EXPECT_EQ(l.Words, (std::vector<std::vector<std::string>>{{"open", "text"}}));
}

TEST(BadInput, ARowOfTwoHundredCellsKeepsForty) {
    std::string row = "\\trowd";
    for (int i = 1; i <= 200; ++i) row += "\\cellx" + std::to_string(i * 400);
    for (int i = 1; i <= 200; ++i) row += "\\pard\\intbl c" + std::to_string(i) + "\\cell";
    TLaid l = Lay(Rtf(row + "\\row \\pard after\\par "));
    // The cast to a reference throws if the first item is not a table, which fails the test.
    auto& t = dynamic_cast<TTableParagraph&>(*Items(*l.Doc).at(0));
    EXPECT_EQ(t.FirstRow()->Def->CellCount(), kMaxCells);
    EXPECT_EQ(t.FirstRow()->CellCount(), kMaxCells);
    EXPECT_EQ(l.Doc->Warnings.size(), 2u);  // the definitions and the contents
    EXPECT_EQ(l.Words.at(0).front(), "c1");
    EXPECT_EQ(l.Words.back().back(), "after");
}

TEST(BadInput, ACellWiderThanThePage) {
    // The second right edge, -5, lies left of the first, so that cell has no width. "narrow"
    // breaks into six pieces, which with "wide", "text" and "after" makes nine.
    TLaid l =
        Lay(Rtf("\\trowd\\cellx900000000\\cellx-5\\pard\\intbl wide text\\cell\\pard\\intbl "
                "narrow\\cell\\row \\pard after\\par "));
    EXPECT_EQ(l.Layout.Pages.size(), 1u);
    // The cell of no width holds one character a line: "n-" ... "w".
    EXPECT_EQ(WordCount(l), 2u + 6u + 1u);
}

TEST(BadInput, APictureTallerThanAnyPage) {
    class TTall : public TGraphic {
    public:
        TTall() {
            width_ = 1000;
            height_ = 100000;
        }
    };
    TReadOptions options;
    // The factory ignores the picture data, so "01" need not be a real metafile.
    options.PictureFactory = [](const korvant::report::TRtfPictReader&) {
        return std::make_unique<TTall>();
    };
    TLaid l = Lay(Rtf("\\pard before\\par \\pard{\\pict\\wmetafile8 01}\\par \\pard after\\par "),
                  options);
    // The picture's line runs past the bottom of its own page; the text goes on after it.
    EXPECT_EQ(l.Layout.Pages.size(), 3u);
    EXPECT_EQ(l.Words.back(), std::vector<std::string>{"after"});
}

struct TPaperCase {
    const char* Settings;
    int Width, Height;  // the page laid out
};
// Found by gtest through argument-dependent lookup; failure messages then show the settings
// instead of the raw bytes of the struct.
void PrintTo(const TPaperCase& c, std::ostream* os) { *os << c.Settings; }

class BadPaper : public ::testing::TestWithParam<TPaperCase> {};

// The content area must stay positive even where the margins exceed the paper, as with 20000 on
// both sides of a page 11906 wide.
TEST_P(BadPaper, GivesAUsablePage) {
    TLaid l = Lay(Rtf(std::string(GetParam().Settings) + "\\pard some words here\\par "));
    ASSERT_FALSE(l.Layout.Pages.empty());
    const TLaidOutPage& p = l.Layout.Pages.front();
    EXPECT_EQ(p.PageRect.Width(), GetParam().Width);
    EXPECT_EQ(p.PageRect.Height(), GetParam().Height);
    EXPECT_GT(p.Content.Width(), 0);
    EXPECT_GT(p.Content.Height(), 0);
    EXPECT_EQ(WordCount(l), 3u);
}

// Zero or negative sizes give 12240 by 15840, whereas a document that names no size gets 11906 by
// 16838. Sizes that are positive but extreme are clamped: 5 becomes 1440 and 2147483647 becomes
// 566929.
INSTANTIATE_TEST_SUITE_P(
    BadInput, BadPaper,
    ::testing::Values(TPaperCase{"\\paperw0\\paperh0", 12240, 15840},
                      TPaperCase{"\\paperw-5000\\paperh-1", 12240, 15840},
                      TPaperCase{"\\paperw5\\paperh7", 1440, 1440},
                      TPaperCase{"\\paperw2147483647\\paperh2147483647", 566929, 566929},
                      TPaperCase{"\\margl20000\\margr20000\\margt40000\\margb1", 11906, 16838},
                      TPaperCase{"\\margl-500\\margr-9", 11906, 16838},
                      TPaperCase{"\\cols5000\\colsx99999", 11906, 16838}));

// A page of 2000 holds eight lines of 240, and 200 / 8 = 25.
TEST(BadInput, AWordLongerThanTheLineAndThePage) {
    TLaid l = Lay(Rtf("\\paperw2000\\paperh2000\\margl0\\margr0\\margt0\\margb0\\pard " +
                      std::string(3000, 'x') + "\\par "));
    // 2000 twips hold 15 characters and a hyphen; 3000 characters need 200 lines on 25 pages.
    EXPECT_EQ(l.Layout.Pages.size(), 25u);
}

// Each paragraph asks to stay with the next, which no page can satisfy for all 2000. Adding 57
// before dividing by 58 rounds up: 35 pages, with no word lost.
TEST(BadInput, AKeepWithNextChainThroughTheWholeDocument) {
    std::string body;
    for (int i = 0; i < 2000; ++i) body += "\\pard\\keepn\\widctlpar w\\par ";
    TLaid l = Lay(Rtf(body));
    EXPECT_EQ(WordCount(l), 2000u);
    // 58 lines of 240 fit in A4 less the margins: the chain breaks where pages end.
    EXPECT_EQ(l.Layout.Pages.size(), (2000u + 57) / 58);
}

// An empty paragraph still takes a line, so 100000 of them fill 1725 pages.
TEST(BadInput, AHundredThousandEmptyParagraphs) {
    std::string body;
    body.reserve(600000);
    for (int i = 0; i < 100000; ++i) body += "\\par ";
    TLaid l = Lay(Rtf("\\pard " + body));
    EXPECT_EQ(l.Layout.Pages.size(), (100000u + 57) / 58);
}

// The 33000 page-number fields exceed what one paragraph can hold: exactly MaxObjects are kept and
// a warning tells of the loss.
TEST(BadInput, TooManyObjectsInOneParagraph) {
    std::string body = "\\pard ";
    for (int i = 0; i < 33000; ++i) body += "\\chpgn ";
    TLaid l = Lay(Rtf(body + "\\par "));
    EXPECT_EQ(Para(*l.Doc, 0).Objects().size(), TAttributedText::MaxObjects);
    EXPECT_FALSE(l.Doc->Warnings.empty());
}

// The values sit at or near the limits of a 32-bit int, where negating or adding can overflow;
// -2147483648 has no positive counterpart. Only the survival of "x" and "y" is checked, not where
// they land.
TEST(BadInput, HugeAndNegativeNumbers) {
    TLaid l =
        Lay(Rtf("\\pard\\fs2147483647\\li-2147483648\\ri99999999\\fi-99999999\\sb-5\\sa99999999"
                "\\sl-2147483647\\expndtw-40000\\up99999 x\\par \\pard\\fs0 y\\par "));
    EXPECT_EQ(WordCount(l), 2u);
}

// Cells and rows end before any is defined, and edges run backwards. The check is a lower bound:
// at least two words must come through, wherever they are placed.
TEST(BadInput, RowsAndCellsOutOfOrder) {
    TLaid l =
        Lay(Rtf("\\cell\\cell\\row\\row\\intbl a\\cell\\pard\\intbl\\trowd\\cellx100 b"
                "\\nestcell\\row\\cellx500\\cellx400 c\\par "));
    EXPECT_GE(WordCount(l), 2u);
}

}  // namespace
