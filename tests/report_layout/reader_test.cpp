// Reading RTF into the document model: character and paragraph state, groups, special
// characters, fields, skipped destinations, document and section settings.
#include <gtest/gtest.h>

#include "layout_test_util.h"
#include "report/field_computer.h"
#include "report/layout/font_entries.h"

using namespace layouttest;

namespace {

// The character state at the end of a paragraph's codes.
TCharState EndState(const TAttributedText& p) {
    // The paragraph's text holds format and colour codes inline. Starting from a default state,
    // each one is applied in turn, and Apply returns the bytes it used, which moves the loop on to
    // the next code.
    TCharState st;
    const auto* b = reinterpret_cast<const unsigned char*>(p.Text().data());
    for (std::size_t i = 0; i < p.Text().size();)
        i += (b[i] == kCodeFormat || b[i] == kCodeColor) ? st.Apply(b + i) : 1;
    return st;
}

// A readable form of the coded text: format and colour codes vanish, an object becomes '#' and a
// tab '>', so a case can state its expectation as a plain string.
std::string Chars(const TAttributedText& p) {
    std::string s;
    // Unsigned bytes matter here: as a signed char, 0xE5 would be negative, fail the test against
    // 32 below and drop out of the result.
    const auto* b = reinterpret_cast<const unsigned char*>(p.Text().data());
    for (std::size_t i = 0; i < p.Text().size();) {
        if (b[i] == kCodeFormat || b[i] == kCodeColor) {
            // These codes take four bytes with their data. Stepping over less would let data bytes
            // of 32 or more show up as letters.
            i += 4;
        } else if (b[i] == kCodeObject || b[i] == kCodeTab) {
            s += b[i] == kCodeObject ? '#' : '>';
            i += 3;
        } else {
            if (b[i] >= 32) s += static_cast<char>(b[i]);
            ++i;
        }
    }
    return s;
}

struct TTextCase {
    const char* Body;
    const char* Text;
};
// GoogleTest finds this by argument lookup and prints the RTF body when a case fails, in place of
// the raw bytes of the struct.
void PrintTo(const TTextCase& c, std::ostream* os) { *os << c.Body; }

class ReadText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ReadText, GivesTheParagraphText) {
    auto doc = Read(Rtf(std::string("\\pard ") + GetParam().Body + "\\par "));
    EXPECT_EQ(Chars(Para(*doc, 0)), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReadText,
    ::testing::Values(
        TTextCase{"P\\'e5 tur", "P\xe5 tur"},
        // A character of the code page read from "\u" is text; its stand-in is skipped.
        TTextCase{"P\\u229\\'e5 tur", "P\xe5 tur"},
        TTextCase{"\\u8364?5",
                  "\x80"
                  "5"},
        TTextCase{"\\u-3913?x", "#x"}, TTextCase{"\\uc2\\u1044 ab c", "# c"},
        TTextCase{"\\uc0\\u1044 ab", "#ab"}, TTextCase{"\\{ \\} \\\\", "{ } \\"},
        TTextCase{"\\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote",
                  "\x95\x96\x97\x91\x92\x93\x94"},
        TTextCase{"a\\tab b", "a>b"}, TTextCase{"x{\\*\\bkmkstart m}y", "xy"},
        TTextCase{"a{\\footnote {\\super 1} note}b", "ab"},
        TTextCase{"{\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt Kari}}", "Kari"},
        // A shape's result is its text unless it holds a drawing object.
        TTextCase{"{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv b}}}{\\shprslt old}}after", "oldafter"},
        TTextCase{"{\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict\\wmetafile8 "
                  "0100}}x",
                  "x"},
        TTextCase{"{\\pntext 1.\\tab}item", "1.>item"}, TTextCase{"a\\'09b\\'00c", "abc"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// \fs counts half points and the state holds twips, so \fs20 is 200 and \fs40 is 400. The end
// state only shows that the closing brace brought the old values back.
TEST(Reader, GroupsRestoreTheCharacterState) {
    auto doc = Read(Rtf("\\pard\\fs20 a{\\b\\fs40 b}c\\par "));
    const TAttributedText& p = Para(*doc, 0);
    EXPECT_EQ(EndState(p).Size, 200);
    EXPECT_EQ(EndState(p).Style, 0);
    // Between: bold at 20 points.
    TFixedSurface s;
    // The state inside the group is visible only in what is drawn, so the paragraph is given a
    // width, formatted and then drawn. The surface records one run for each of a, b and c.
    TAttributedText& q = Para(*doc, 0);
    q.SetWidth(9000);
    q.Format(s, 0);
    q.Draw(s, {0, 0, 9000, 9000});
    ASSERT_EQ(s.Runs.size(), 3u);
    EXPECT_TRUE(s.Runs[1].Font.Bold);
    EXPECT_EQ(s.Runs[1].Font.Size, 400);
    EXPECT_FALSE(s.Runs[2].Font.Bold);
}

// \plain goes back to the default font at 12 points (240 twips), whatever \f1 and \fs40 had set.
TEST(Reader, PlainResetsTheCharacterState) {
    auto doc = Read(Rtf("\\pard\\f1\\fs40\\b\\i\\cf3\\expndtw10\\up4 a\\plain b\\par "));
    const TCharState st = EndState(Para(*doc, 0));
    EXPECT_EQ(st.Size, 240);
    EXPECT_EQ(st.Style, 0);
    EXPECT_EQ(st.Color, 0u);
    EXPECT_EQ(st.Spacing, 0);
    EXPECT_EQ(st.Offset, -40);  // the vertical offset stays
    EXPECT_EQ(TFontEntries::Entry(st.Font).Face, "Arial");
}

// The words use different units: \fs31 is 31 half points (310 twips), \expnd2 is 2 quarter points
// (10 twips) and \dn3 is 3 half points downwards (+30).
TEST(Reader, CharacterWords) {
    auto doc = Read(Rtf("\\pard\\f1\\fs31\\cf3\\expnd2\\dn3\\ul\\strike\\scaps\\v a\\par "));
    const TCharState st = EndState(Para(*doc, 0));
    EXPECT_EQ(TFontEntries::Entry(st.Font).Face, "Times New Roman");
    EXPECT_EQ(st.Size, 310);
    EXPECT_EQ(st.Color, 0x0000FFu);
    EXPECT_EQ(st.Spacing, 10);
    EXPECT_EQ(st.Offset, 30);
    EXPECT_EQ(st.Style,
              (1u << kUnderline) | (1u << kStrike) | (1u << kSmallCaps) | (1u << kHidden));
    // Each style is switched off by its own word, in another order than it was switched on, and no
    // bit may remain.
    auto off = Read(Rtf("\\pard\\b\\ul\\i a\\b0\\ulnone\\i0 b\\par "));
    EXPECT_EQ(EndState(Para(*off, 0)).Style, 0);
}

TEST(Reader, TheFontListIsSharedByEveryParagraph) {
    auto a = Read(Rtf("\\pard\\f1 x\\par \\pard\\f0 y\\par \\pard\\f1 z\\par "));
    EXPECT_EQ(EndState(Para(*a, 0)).Font, EndState(Para(*a, 2)).Font);
    EXPECT_NE(EndState(Para(*a, 0)).Font, EndState(Para(*a, 1)).Font);
    // A second document, read while the first is still alive, gets the same entry for the same
    // font. The list therefore belongs to neither document, and its numbers can be compared
    // between them.
    auto b = Read(Rtf("\\pard\\f1 again\\par "));
    EXPECT_EQ(EndState(Para(*b, 0)).Font, EndState(Para(*a, 0)).Font);
}

TEST(Reader, ParagraphPropertiesAreThoseAtTheParagraphMark) {
    auto doc =
        Read(Rtf("\\pard\\qc\\li100\\ri200\\fi-50\\sb10\\sa20\\sl-300\\keep\\keepn\\pagebb"
                 "\\widctlpar\\tqr\\tx3000 a\\qr\\par \\pard b\\par "));
    const TAttributedText& a = Para(*doc, 0);
    EXPECT_EQ(a.Alignment, 1);  // set after the text, before \par
    EXPECT_EQ(a.LeftIndent(), 100);
    EXPECT_EQ(a.RightIndent(), 200);
    EXPECT_EQ(a.FirstIndent, -50);
    EXPECT_EQ(a.SpaceBefore, 10);
    EXPECT_EQ(a.SpaceAfter, 20);
    EXPECT_EQ(a.LineSpacing, -300);
    EXPECT_TRUE(a.Keep && a.KeepNext && a.PageBreak && a.Widow);
    ASSERT_TRUE(a.Tabs);
    ASSERT_EQ(a.Tabs->Count(), 1);
    EXPECT_EQ(a.Tabs->Stop(0).Pos, 3000);
    // \tqr comes before \tx3000 and sets the kind of the stop which that word adds.
    EXPECT_EQ(a.Tabs->Stop(0).Kind, TTabs::kRight);
    // \pard resets everything but widow control.
    const TAttributedText& b = Para(*doc, 1);
    EXPECT_EQ(b.Alignment, 0);
    EXPECT_EQ(b.LeftIndent(), 0);
    EXPECT_FALSE(b.Tabs);
    EXPECT_FALSE(b.Keep || b.KeepNext || b.PageBreak);
    EXPECT_TRUE(b.Widow);
}

TEST(Reader, AParagraphHasAtMost33TabStops) {
    std::string body = "\\pard";
    // Forty stops are asked for, at 100 to 4000 twips. Those past the limit are left out with a
    // warning, and the read itself still succeeds.
    for (int i = 1; i <= 40; ++i) body += "\\tx" + std::to_string(i * 100);
    auto doc = Read(Rtf(body + " x\\par "));
    EXPECT_EQ(Para(*doc, 0).Tabs->Count(), 33);
    EXPECT_FALSE(doc->Warnings.empty());
}

TEST(Reader, FieldsAreComputedOnceMore) {
    const std::string rtf =
        Rtf("\\pard Side {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} av "
            "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}\\par ");
    // Without the field computer the stored results are text.
    auto stored = Read(rtf);
    EXPECT_EQ(Chars(Para(*stored, 0)), "Side 7 av 9");
    // The options hold only a pointer to the field computer, so it has to exist for as long as the
    // read that uses it.
    korvant::report::TTvFieldComputer fields;
    TReadOptions options;
    options.FieldComputer = &fields;
    auto computed = Read(rtf, options);
    const TAttributedText& p = Para(*computed, 0);
    // With a computer, PAGE and NUMPAGES become objects that stand in the text in field order, and
    // the stored results 7 and 9 are not added beside them.
    EXPECT_EQ(Chars(p), "Side # av #");
    ASSERT_EQ(p.Objects().size(), 2u);
    EXPECT_NE(dynamic_cast<const TPageNumber*>(p.Objects()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const TNumPages*>(p.Objects()[1].get()), nullptr);
}

TEST(Reader, DocumentInformationAndSkippedTables) {
    auto doc =
        Read(Rtf("{\\stylesheet{\\s1 Heading;}}{\\info{\\title Tilbud}{\\author Kari}}"
                 "\\pard body\\par "));
    EXPECT_EQ(doc->Info.Title, "Tilbud");
    EXPECT_EQ(doc->Info.Author, "Kari");
    // One item in all: neither the style sheet nor the information group may leave a paragraph
    // behind.
    ASSERT_EQ(Items(*doc).size(), 1u);
    EXPECT_EQ(Chars(Para(*doc, 0)), "body");
}

TEST(Reader, DocumentAndSectionSettings) {
    auto doc =
        Read(Rtf("\\paperw11906\\paperh16838\\margl1134\\margr1000\\margt900\\margb800"
                 "\\deftab708\\landscape\\sectd\\cols2\\colsx300\\headery500\\footery400"
                 "\\pgnrestart\\pgnstarts3 \\pard a\\par \\sect\\sbkodd \\pard b\\par "));
    EXPECT_EQ(doc->PaperWidth, 11906);
    EXPECT_EQ(doc->DefaultTab, 708);
    EXPECT_TRUE(doc->Landscape);
    ASSERT_EQ(doc->Sections.size(), 2u);
    const TBuildSection& s1 = *doc->Sections[0];
    EXPECT_EQ(s1.MarginLeft, 1134);
    EXPECT_EQ(s1.MarginTop, 900);
    EXPECT_EQ(s1.PageWidth, 11906);
    EXPECT_EQ(s1.Columns, 2);
    EXPECT_EQ(s1.ColumnSpacing, 300);
    EXPECT_EQ(s1.HeaderY, 500);
    EXPECT_EQ(s1.Break, kBreakPage);  // \sectd
    EXPECT_TRUE(s1.PageNumberRestart);
    EXPECT_EQ(s1.PageNumberStart, 3);
    // The document's \deftab is handed to the paragraph itself, which needs it when it lays out
    // tabs without a stop of their own.
    EXPECT_EQ(Para(*doc, 0).DocumentTabWidth, 708);
    // The next section takes over columns and distances, not margins or numbering.
    const TBuildSection& s2 = *doc->Sections[1];
    EXPECT_EQ(s2.Columns, 2);
    EXPECT_EQ(s2.HeaderY, 500);
    EXPECT_EQ(s2.Break, kBreakOdd);
    // The second section keeps the markers for "not given" (kUnset, and 0 for the page width) and
    // not copies of 1134 and 11906.
    EXPECT_EQ(s2.MarginLeft, kUnset);
    EXPECT_EQ(s2.PageWidth, 0);
    EXPECT_FALSE(s2.PageNumberRestart);
}

TEST(Reader, PaperWordsAfterTheTextLeaveTheSectionsPageAlone) {
    // A document included in the middle (a report table with its own header) brings paper words.
    auto doc =
        Read(Rtf("\\paperw16838\\paperh11906\\margl1000 \\pard a\\par "
                 "{\\paperw11906\\paperh16838\\margl1800 \\pard b\\par}"));
    // The first section already has text when the second set of words arrives, so it keeps the
    // page it began with.
    const TBuildSection& s = *doc->Sections[0];
    EXPECT_EQ(s.PageWidth, 16838);
    EXPECT_EQ(s.PageHeight, 11906);
    EXPECT_EQ(s.MarginLeft, 1000);
    // The document's own values follow the words, for sections reset later.
    EXPECT_EQ(doc->PaperWidth, 11906);
    // Closing the group does not bring the old values back, unlike the character state.
    EXPECT_EQ(doc->MarginLeft, 1800);
}

TEST(Reader, ASectionBreakWithoutAKindBeginsANewPage) {
    auto doc =
        Read(Rtf("\\pard a\\par \\sect \\pard b\\par \\sect\\sbknone \\pard c\\par "
                 "\\sect \\pard d\\par "));
    ASSERT_EQ(doc->Sections.size(), 4u);
    // Nothing earlier named a kind of break, so the default of a new page applies.
    EXPECT_EQ(doc->Sections[1]->Break, kBreakPage);
    EXPECT_EQ(doc->Sections[2]->Break, kBreakNone);
    EXPECT_EQ(doc->Sections[3]->Break, kBreakNone);  // taken over from the one before
}

TEST(Reader, HeadersBelongToTheirSectionAndAreTakenOver) {
    auto doc =
        Read(Rtf("{\\header \\pard\\qc Top\\par}{\\footerl \\pard left\\par}\\pard a\\par "
                 "\\sect \\pard b\\par \\sect{\\header \\pard New\\par}\\pard c\\par "));
    ASSERT_EQ(doc->Sections.size(), 3u);
    ASSERT_TRUE(doc->Sections[0]->Headers[kHeader]);
    EXPECT_TRUE(doc->Sections[0]->Headers[kFooterL]);
    // The pointers are compared: a section without a header of its own shares the text of the one
    // before. The left footer is not passed on in this way.
    EXPECT_EQ(doc->Sections[1]->Headers[kHeader], doc->Sections[0]->Headers[kHeader]);
    EXPECT_FALSE(doc->Sections[1]->Headers[kFooterL]);
    EXPECT_NE(doc->Sections[2]->Headers[kHeader], doc->Sections[0]->Headers[kHeader]);
    // Top, left and New. A header that is taken over adds no text to the list.
    EXPECT_EQ(doc->HeaderFooterTexts.size(), 3u);
    // The header's paragraph state is its own; the body after it is not centred.
    EXPECT_EQ(Para(*doc, 0).Alignment, 0);
}

// The factory sees the picture's words through the reader, and the graphic it returns becomes an
// object in the text, here a box of the goal size.
TEST(Reader, APictureGoesThroughThePictureFactory) {
    class TBox : public TGraphic {
    public:
        TBox(int w, int h) {
            width_ = w;
            height_ = h;
        }
    };
    TReadOptions options;
    options.PictureFactory = [](const korvant::report::TRtfPictReader& r) {
        return std::make_unique<TBox>(r.PicWGoal, r.PicHGoal);
    };
    auto doc =
        Read(Rtf("\\pard a{\\pict\\wmetafile8\\picwgoal600\\pichgoal480 0100}b\\par "), options);
    const TAttributedText& p = Para(*doc, 0);
    EXPECT_EQ(Chars(p), "a#b");
    TFixedSurface s;
    TAttributedText& q = Para(*doc, 0);
    q.SetWidth(9000);
    q.Format(s, 0);
    ASSERT_EQ(q.Lines().size(), 1u);
    EXPECT_EQ(q.Lines()[0]->Ascent, 480);
    // The picture stands on the baseline, so its 480 twips are the line's ascent. The other 48 are
    // what the line adds to that.
    EXPECT_EQ(q.Height(), 480 + 48);
}

// Input without an RTF header is refused with an exception, and empty input counts as such; no
// empty document is returned.
TEST(Reader, NotRtf) {
    EXPECT_THROW(Read("plain text"), korvant::report::ENoRtf);
    EXPECT_THROW(Read(""), korvant::report::ENoRtf);
}

}  // namespace
