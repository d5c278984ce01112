// Paragraph layout with fixed metrics: 12-point characters are 120 twips wide and lines 240
// high, so every break and position below is computed by hand.
#include <gtest/gtest.h>

#include "layout_test_util.h"

using namespace layouttest;

namespace {

struct TBreakCase {
    // Becomes the end of the generated test's name, so it must be unique in its table and hold
    // only letters and digits.
    const char* Name;
    const char* Body;
    int Width;
    std::vector<std::string> Lines;
};
// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// struct; a failing case then shows its RTF text instead of raw bytes.
void PrintTo(const TBreakCase& c, std::ostream* os) { *os << c.Body; }

class LineBreaking : public ::testing::TestWithParam<TBreakCase> {};

TEST_P(LineBreaking, BreaksWhereComputedByHand) {
    const TBreakCase& c = GetParam();
    // The space after \pard ends that control word, so a body may begin with plain text or with
    // control words of its own such as \li240.
    auto doc = Read(Rtf(std::string("\\pard ") + c.Body + "\\par "));
    TFixedSurface s;
    EXPECT_EQ(LineTexts(Para(*doc, 0), s, c.Width), c.Lines);
}

// A width of 1200 holds ten characters. Words: "aaa bbb ccc" needs 1320, so the line ends after
// the second word and the space at the break is dropped. Indents: 1200 - 480 leaves 720, six
// characters, for the first line, and 1200 - 240 leaves 960, eight, for the next.
// HiddenTextTakesNoRoom: only the five visible characters count, exactly 600, yet the line's text
// still lists the hidden ones. NarrowerThanOneCharacter: a line takes one character even where it
// does not fit, so the layout still advances.
INSTANTIATE_TEST_SUITE_P(
    Paragraph, LineBreaking,
    ::testing::Values(
        TBreakCase{"Words", "aaa bbb ccc ddd", 1200, {"aaa bbb", "ccc ddd"}},
        TBreakCase{"ExactFit", "aaaaa bbbb", 1200, {"aaaaa bbbb"}},
        // 9 characters and the hyphen fill the 1200 twips.
        TBreakCase{"LongWordBrokenWithHyphen", "abcdefghijklmnop", 1200, {"abcdefghi-", "jklmnop"}},
        TBreakCase{"LongWordOverThreeLines",
                   "abcdefghijklmnopqrstuvwxyz",
                   600,
                   {"abcd-", "efgh-", "ijkl-", "mnop-", "qrst-", "uvwx-", "yz"}},
        TBreakCase{"NarrowerThanOneCharacter", "abc", 60, {"a-", "b-", "c"}},
        TBreakCase{"AfterHardHyphen", "leasing-avtale", 1200, {"leasing-", "avtale"}},
        TBreakCase{"AtOptionalHyphen", "leasing\\-avtalen", 1200, {"leasing-", "avtalen"}},
        TBreakCase{"OptionalHyphenNotTakenWhenItFits", "lea\\-sing", 1200, {"leasing"}},
        TBreakCase{"LineBreak", "aa\\line bb", 2400, {"aa", "bb"}},
        TBreakCase{"SpacesAtLineEnd", "aa   bb", 600, {"aa", "bb"}},
        TBreakCase{"NonBreakingSpace", "aa\\~bb cc", 720, {"aa bb", "cc"}},
        TBreakCase{"NonBreakingHyphen", "aa\\_bb cc", 720, {"aa-bb", "cc"}},
        // The first line begins at 480 (left plus first-line indent), the others at 240.
        TBreakCase{"Indents", "\\li240\\fi240 aaa bbb ccc", 1200, {"aaa", "bbb ccc"}},
        TBreakCase{"RightIndent", "\\ri240 aaa bbb ccc", 1200, {"aaa bbb", "ccc"}},
        TBreakCase{"HiddenTextTakesNoRoom", "aa{\\v hidden} bb", 600, {"aahidden bb"}},
        TBreakCase{"Empty", "", 1200, {""}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct THeightCase {
    const char* Props;
    // Height of the line alone; the paragraph's height below also counts multiple line spacing and
    // the space before and after.
    int Line;
    int Paragraph;
};

void PrintTo(const THeightCase& c, std::ostream* os) { *os << c.Props; }

class LineHeight : public ::testing::TestWithParam<THeightCase> {};

TEST_P(LineHeight, FollowsTheLineSpacing) {
    // No space follows \pard here: the properties may be empty, and the space before "aa" ends
    // whichever control word comes last.
    auto doc = Read(Rtf(std::string("\\pard") + GetParam().Props + " aa\\par "));
    TFixedSurface s;
    TAttributedText& p = Para(*doc, 0);
    // 5000 twips hold 41 characters, so "aa" stays on one line at 120 or 240 twips a character.
    // The width is set before Format, which breaks the lines by it.
    p.SetWidth(5000);
    p.Format(s, 0);
    ASSERT_EQ(p.Lines().size(), 1u);
    EXPECT_EQ(p.Lines()[0]->Height(), GetParam().Line);
    EXPECT_EQ(p.Height(), GetParam().Paragraph);
}

// A negative \sl is an exact height, even below the font's: -120 gives 120. A positive one is a
// minimum: 480 raises the line, 120 leaves it at 240. The value 1000 alone means automatic
// spacing. With \slmult1 the value is a multiple of 240, so 360 is one and a half lines, and the
// extra 120 goes to the paragraph, not the line. Space before and after add up as 100 + 240 + 200
// = 540.
INSTANTIATE_TEST_SUITE_P(
    Paragraph, LineHeight,
    ::testing::Values(THeightCase{"", 240, 240}, THeightCase{"\\sl-360", 360, 360},
                      THeightCase{"\\sl-120", 120, 120}, THeightCase{"\\sl480", 480, 480},
                      THeightCase{"\\sl120", 240, 240}, THeightCase{"\\sl1000", 240, 240},
                      THeightCase{"\\sl360\\slmult1", 240, 360}, THeightCase{"\\fs48", 480, 480},
                      THeightCase{"\\sb100\\sa200", 240, 540}));

// Paints the first paragraph of a document laid out at `width` and returns its text runs.
std::vector<TFixedSurface::TRun> Runs(const std::string& body, int width,
                                      const std::string& header = "") {
    // The header goes before \pard so that document-wide settings such as \deftab720 are read
    // ahead of the first paragraph.
    auto doc = Read(Rtf(header + "\\pard " + body + "\\par "));
    TFixedSurface s;
    TAttributedText& p = Para(*doc, 0);
    p.SetWidth(width);
    p.Format(s, 0);
    // Only what Draw records from here on may be in the result.
    s.Runs.clear();
    // The area begins at 0, 0, so each run's X is its distance from the paragraph's left edge.
    p.Draw(s, {0, 0, width, 100000});
    return s.Runs;
}

struct TPosCase {
    const char* Name;
    const char* Header;
    const char* Body;
    int Width;
    std::vector<std::pair<std::string, int>> Runs;  // text and left end
};

void PrintTo(const TPosCase& c, std::ostream* os) { *os << c.Body; }

class Positions : public ::testing::TestWithParam<TPosCase> {};

TEST_P(Positions, PutTheTextWhereComputedByHand) {
    const TPosCase& c = GetParam();
    std::vector<std::pair<std::string, int>> got;
    // X is cut to whole twips so that it can be compared with the integers of the table.
    for (const auto& r : Runs(c.Body, c.Width, c.Header))
        got.emplace_back(r.Text, static_cast<int>(r.X));
    EXPECT_EQ(got, c.Runs);
}

// RightTab: "bb" is 240 wide and ends at the stop, 2000 - 240 = 1760; CentredTab puts its middle
// there, 2000 - 120 = 1880. Justified: "aa bb cc" takes 960 of 1000, so each space grows by 20 and
// "bb" starts at 3 * 120 + 20 = 380. The runs of a stretched line are split after each space and
// keep it, hence "aa " with its blank.
INSTANTIATE_TEST_SUITE_P(
    Paragraph, Positions,
    ::testing::Values(
        // Without stops of its own a paragraph steps by the document's 1500 (none given).
        TPosCase{"DocumentTabs", "", "a\\tab b\\tab c", 9000, {{"a", 0}, {"b", 1500}, {"c", 3000}}},
        TPosCase{"DeftabGiven", "\\deftab720", "a\\tab b", 9000, {{"a", 0}, {"b", 720}}},
        // Own stops, then multiples of 720 beyond the last one.
        TPosCase{"OwnStops",
                 "",
                 "\\tx1000 a\\tab b\\tab c\\tab d",
                 9000,
                 {{"a", 0}, {"b", 1000}, {"c", 1440}, {"d", 2160}}},
        TPosCase{"RightTab", "", "\\tqr\\tx2000 a\\tab bb", 9000, {{"a", 0}, {"bb", 1760}}},
        TPosCase{"CentredTab", "", "\\tqc\\tx2000 a\\tab bb", 9000, {{"a", 0}, {"bb", 1880}}},
        TPosCase{"RightAligned", "", "\\qr aa", 1200, {{"aa", 960}}},
        TPosCase{"RightAlignedToTheRightIndent", "", "\\qr\\ri240 aa", 1200, {{"aa", 720}}},
        TPosCase{"Centred", "", "\\qc aa", 1200, {{"aa", 480}}},
        TPosCase{"FirstLineIndent", "", "\\li600\\fi-360 aa", 1200, {{"aa", 240}}},
        // 40 twips of free width over the two spaces of each full line; the last line keeps
        // its natural spacing.
        TPosCase{"Justified",
                 "",
                 "\\qj aa bb cc dd ee ff gg",
                 1000,
                 {{"aa ", 0},
                  {"bb ", 380},
                  {"cc", 760},
                  {"dd ", 0},
                  {"ee ", 380},
                  {"ff", 760},
                  {"gg", 0}}},
        TPosCase{"BrokenWordDrawsItsHyphen",
                 "",
                 "abcdefghijklmnop",
                 1200,
                 {{"abcdefghi-", 0}, {"jklmnop", 0}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The right edge is 1400 - 200 = 1200. The second line has 120 twips left over, 60 for each of its
// two spaces; the last keeps its six characters at 720.
TEST(Paragraph, JustifiedLinesEndAtTheRightIndentExceptTheLast) {
    auto runs = Runs("\\qj\\ri200 aaa bb c dddd ee f gg hhh", 1400);
    // Lines: "aaa bb c" (1080 of 1200), "dddd ee f" (1080), "gg hhh" (last, natural).
    std::vector<double> ends;
    // A run that ends in a space has more of its line after it, so the others are the line ends.
    // They hold no stretched space, and 120 per character gives their true width.
    for (const auto& r : runs)
        if (r.Text.back() != ' ') ends.push_back(r.X + 120.0 * r.Text.size());
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0], 1200);
    EXPECT_EQ(ends[1], 1200);
    EXPECT_EQ(ends[2], 720);
}

// "two" has no \pard of its own and so inherits the border of "one". The border of "three" differs
// only in width, 40 against 20, which is enough to close the first box and open another.
TEST(Paragraph, EqualBordersJoinIntoOneBoxDifferentOnesDoNot) {
    auto doc =
        Read(Rtf("\\pard\\box\\brdrs\\brdrw20 one\\par two\\par "
                 "\\pard\\box\\brdrs\\brdrw40 three\\par \\pard four\\par "));
    TAttributedText& one = Para(*doc, 0);
    TAttributedText& two = Para(*doc, 1);
    TAttributedText& three = Para(*doc, 2);
    TAttributedText& four = Para(*doc, 3);
    // The flags are checked before any Format call: reading the document already decides which
    // borders join.
    EXPECT_TRUE(one.DrawTop);
    EXPECT_FALSE(one.DrawBottom);
    EXPECT_FALSE(two.DrawTop);
    EXPECT_TRUE(two.DrawBottom);
    EXPECT_TRUE(three.DrawTop);
    EXPECT_TRUE(three.DrawBottom);
    EXPECT_FALSE(four.HasBorderDef());
    // One box: the first paragraph has its top border space, the second its bottom one.
    TFixedSurface s;
    for (auto* p : {&one, &two, &three}) {
        p->SetWidth(3000);
        p->Format(s, 0);
    }
    EXPECT_EQ(one.Height(), 20 + 240);
    EXPECT_EQ(two.Height(), 240 + 20);
    EXPECT_EQ(three.Height(), 40 + 240 + 40);
}

// From top to bottom the sub-items are the space before (100), the top border with its distance to
// the text (15 + 20 = 35), the line (240) and the space after (50). Only \brdrt is given, so no
// item stands for a bottom border.
TEST(Paragraph, SpaceBeforeLiesAboveTheTopBorder) {
    auto doc = Read(Rtf("\\pard\\sb100\\sa50\\brdrt\\brdrs\\brdrw15\\brsp20 x\\par "));
    TFixedSurface s;
    TAttributedText& p = Para(*doc, 0);
    p.SetWidth(3000);
    p.Format(s, 0);
    ASSERT_EQ(p.Count(), 4);
    EXPECT_EQ(p.SubItem(0)->Height(), 100);
    EXPECT_EQ(p.SubItem(1)->Height(), 35);
    EXPECT_EQ(p.SubItem(2)->Height(), 240);
    EXPECT_EQ(p.SubItem(3)->Height(), 50);
    EXPECT_TRUE(dynamic_cast<TPrintable*>(p.SubItem(0))->SpacingOnly);
    EXPECT_FALSE(dynamic_cast<TPrintable*>(p.SubItem(2))->SpacingOnly);
}

TEST(Paragraph, ShadingMixesPatternAndBackground) {
    // \shading counts in hundredths of a percent: 5000 mixes the pattern colour \cfpat1 and the
    // background \cbpat2 half and half.
    auto doc = Read(Rtf("\\pard\\shading5000\\cfpat1\\cbpat2 grey\\par \\pard plain\\par "));
    EXPECT_EQ(Para(*doc, 0).ShadingColor, 0x808080u);
    EXPECT_EQ(Para(*doc, 1).ShadingColor, kNoColor);
}

TEST(Paragraph, MinimumHeightIsFilledBelowTheLines) {
    auto doc = Read(Rtf("\\pard\\sa60 x\\par "));
    TFixedSurface s;
    TAttributedText& p = Para(*doc, 0);
    p.SetWidth(3000);
    // The second argument is the least height. The content needs 240 + 60 = 300, so 700 are filled
    // in ahead of the space after, which stays the last sub-item.
    p.Format(s, 1000);
    EXPECT_EQ(p.Height(), 1000);
    EXPECT_EQ(p.SubItem(p.Count() - 1)->Height(), 60);
}

TEST(Paragraph, PageBreakCodes) {
    auto doc = Read(Rtf("\\pard\\keepn\\page Two\\par \\pard Text\\page More\\par "));
    TFixedSurface s;
    TAttributedText& two = Para(*doc, 0);
    // LineTexts also lays the paragraph out, so Lines() can be read afterwards without a call to
    // Format. A \page ahead of the text leaves no empty line before it.
    EXPECT_EQ(LineTexts(two, s, 5000), std::vector<std::string>{"Two"});
    EXPECT_TRUE(two.Lines()[0]->StartsNewPage);
    EXPECT_FALSE(two.KeepWithNext());  // a page break ends keep-with-next
    TAttributedText& more = Para(*doc, 1);
    EXPECT_EQ(LineTexts(more, s, 5000), (std::vector<std::string>{"Text", "More"}));
    EXPECT_FALSE(more.Lines()[0]->StartsNewPage);
    EXPECT_TRUE(more.Lines()[1]->StartsNewPage);
}

// The runs are "aa", "bb", "c", "c" and "dd". Each spaced character advances by 120 + 20 = 140,
// which puts the second "c" 140 after the first.
TEST(Paragraph, FormattingCodesChangeTheMeasure) {
    // 24-point "bb" is 480 wide; with 20 twips of character spacing "cc" is 280, drawn one
    // character at a time.
    auto runs = Runs("aa{\\fs48 bb}{\\expndtw20 cc}dd", 9000);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].X, 240);
    // Font sizes are in twips: \fs48 is in half-points, so 24 points times 20 makes 480.
    EXPECT_EQ(runs[1].Font.Size, 480);
    EXPECT_EQ(runs[3].X, 240 + 480 + 140);
    EXPECT_EQ(runs[4].X, 240 + 480 + 280);
}

// A character is half as wide as its font size, so the small "D" at 240 * 4/5 = 192 takes 96 and
// the superscript starts at 360 + 96.
TEST(Paragraph, CapitalsAndScriptsAreDrawnAsTheSurfaceAsks) {
    // Capitals and the first small capital share the plain font, so they make one run.
    auto runs = Runs("{\\caps ab}{\\scaps Cd}{\\super 2}", 9000);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "ABC");
    EXPECT_EQ(runs[1].Text, "D");
    EXPECT_EQ(runs[1].Font.Size, 192);  // small capitals at 4/5
    EXPECT_EQ(runs[1].X, 360);
    EXPECT_EQ(runs[2].Font.Size, 156);  // superscript at 13/20
    EXPECT_EQ(runs[2].X, 360 + 96);
    // Vertical positions grow downwards, so a raised baseline has the smaller value.
    EXPECT_LT(runs[2].Baseline, runs[0].Baseline);
}

}  // namespace
