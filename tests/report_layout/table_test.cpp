// Tables with fixed metrics: row heights, merged cells, cell widths and padding, alignment.
#include <gtest/gtest.h>

#include "layout_test_util.h"
#include "report/layout/table.h"

using namespace layouttest;

namespace {

// A wrong index or an item that is no table ends the test here: `at` throws out_of_range, and a
// dynamic_cast to a reference throws bad_cast rather than giving null.
TTableParagraph& Table(TBuildDocument& d, std::size_t i = 0) {
    return dynamic_cast<TTableParagraph&>(*Items(d).at(i));
}

// The width has to be set before Format, since lines are broken against it. The surface is local:
// nothing but the plain numbers leaves the function.
std::vector<int> HeightsOf(TTableParagraph& t) {
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    std::vector<int> h;
    for (int i = 0; i < t.Count(); ++i) h.push_back(t.SubItem(i)->Height());
    return h;
}

// One row layout: Name becomes the suffix of the test's name, so it must be unique and hold
// letters and digits only; Rows is the RTF of the table; Heights has one entry for each row, top
// to bottom.
struct TRowCase {
    const char* Name;
    const char* Rows;
    std::vector<int> Heights;
};
// gtest finds this by argument-dependent lookup, so a failing case shows its RTF instead of the
// raw bytes of the struct.
void PrintTo(const TRowCase& c, std::ostream* os) { *os << c.Rows; }

class RowHeights : public ::testing::TestWithParam<TRowCase> {};

TEST_P(RowHeights, AreComputedByHand) {
    // The ordinary paragraph after the rows ends the table, which is then item 0 of the document.
    auto doc = Read(Rtf(std::string(GetParam().Rows) + "\\pard after\\par "));
    EXPECT_EQ(HeightsOf(Table(*doc)), GetParam().Heights);
}

// A line is 240 high here. A negative \trrh is an exact height, a positive one a minimum: three
// lines need 720 but stay at 500 under \trrh-500, while two lines need 480 and push a minimum of
// 300 up to 480. In the merged case the rows get 500, 500 and 3000 - 500 - 500 = 2000. In the
// border case the second row has no top border of its own: its 20 on top is the bottom border of
// the row above, which gives 20 + 240 + 40 = 300.
INSTANTIATE_TEST_SUITE_P(
    Table, RowHeights,
    ::testing::Values(
        TRowCase{"Natural", "\\trowd\\cellx2000\\pard\\intbl a\\cell\\row ", {240}},
        TRowCase{"ExactlyWhateverTheContent",
                 "\\trowd\\trrh-500\\cellx2000\\pard\\intbl a\\line b\\line c\\cell\\row ",
                 {500}},
        TRowCase{"AtLeast", "\\trowd\\trrh500\\cellx2000\\pard\\intbl a\\cell\\row ", {500}},
        TRowCase{"AtLeastGrowsWithContent",
                 "\\trowd\\trrh300\\cellx2000\\pard\\intbl a\\line b\\cell\\row ",
                 {480}},
        TRowCase{"TallestCell",
                 "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell\\pard\\intbl b\\line c\\cell"
                 "\\row ",
                 {480}},
        // A cell merged over three rows needing 3000, the other cells 500 each: the last row
        // takes what the others leave.
        TRowCase{"MergedCellSharesItsHeight",
                 "\\trowd\\trrh500\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl\\sl-3000 m\\cell"
                 "\\pard\\intbl x\\cell\\row "
                 "\\trowd\\trrh500\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell\\pard\\intbl "
                 "y\\cell\\row "
                 "\\trowd\\trrh500\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell\\pard\\intbl "
                 "z\\cell\\row ",
                 {500, 500, 2000}},
        // Borders: the top border space is the row's widest top border; the last row also
        // holds its bottom border.
        TRowCase{
            "Borders",
            "\\trowd\\clbrdrt\\brdrs\\brdrw30\\clbrdrb\\brdrs\\brdrw20\\cellx2000\\pard\\intbl "
            "a\\cell\\row \\trowd\\clbrdrb\\brdrs\\brdrw40\\cellx2000\\pard\\intbl b\\cell\\row ",
            {30 + 240, 20 + 240 + 40}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Table, CellWidthComesFromTheRowLeftAndTheGap) {
    // \cellx gives a right edge, not a width. The first cell runs from the row's left edge at -108
    // to 2000, which is 2108; the second from 2000 to 5000, which is 3000.
    auto doc =
        Read(Rtf("\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx5000\\pard\\intbl "
                 "a\\cell\\pard\\intbl b\\cell\\row \\pard after\\par "));
    TTableParagraph& t = Table(*doc);
    TTableRow* row = t.FirstRow();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Def->CellCount(), 2);
    EXPECT_EQ(row->Def->Cells[0].Width, 2108);
    EXPECT_EQ(row->Def->Cells[1].Width, 3000);
    EXPECT_EQ(row->Def->LeftPadding(), 108);
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    // Text width: 2108 less 108 on each side.
    EXPECT_EQ(row->Cell(0)->Width(), 1892);
    // Drawing comes after Format, which sets the line positions that Draw uses. The first number
    // of the rectangle is the left side of the column.
    row->Draw(s, {1000, 0, 10000, 20000});
    ASSERT_EQ(s.Runs.size(), 2u);
    // The row begins at 1000 - 108; the text 108 further.
    EXPECT_EQ(s.Runs[0].X, 1000);
    // Row start 892, plus the first cell's 2108, plus the second cell's own padding of 108: 3108.
    EXPECT_EQ(s.Runs[1].X, 1000 - 108 + 2108 + 108);
}

TEST(Table, CellPaddingOfItsOwnWinsOverTheRows) {
    // The row's padding is zero on both sides, so whatever is measured comes from the cell. Left
    // and right differ, 200 and 50, and the run's X of 200 would show it if the two were swapped;
    // the width of 1750 alone would not.
    auto doc =
        Read(Rtf("\\trowd\\trpaddl0\\trpaddr0\\clpadt200\\clpadr50\\cellx2000\\pard\\intbl "
                 "a\\cell\\row \\pard after\\par "));
    TTableParagraph& t = Table(*doc);
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    EXPECT_EQ(t.FirstRow()->Cell(0)->Width(), 2000 - 200 - 50);
    t.FirstRow()->Draw(s, {0, 0, 9000, 9000});
    ASSERT_EQ(s.Runs.size(), 1u);
    EXPECT_EQ(s.Runs[0].X, 200);
}

// Word is put straight after \trowd and may hold several control words; Left is the row's expected
// left edge in a column from 0 to 9000.
struct TAlignCase {
    const char* Word;
    int Left;
};
class RowAlignment : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(RowAlignment, PlacesTheRowInTheColumn) {
    auto doc = Read(Rtf(std::string("\\trowd") + GetParam().Word +
                        "\\cellx5000\\pard\\intbl a\\cell\\row \\pard after\\par "));
    // The left edge follows from the row's definition and the column alone, so the table is not
    // formatted first.
    TTableRow* row = Table(*doc).FirstRow();
    EXPECT_EQ(row->LeftEdge({0, 0, 9000, 100}), GetParam().Left);
}

// A row 5000 wide in a column of 9000 leaves 4000: all of it to the left when right-aligned, half
// of it when centred. With \trleft300 the cell is only 5000 - 300 = 4700 wide; right-aligned that
// starts at 4300, and the row's left offset of 300 still comes on top, giving 4600.
INSTANTIATE_TEST_SUITE_P(Table, RowAlignment,
                         ::testing::Values(TAlignCase{"\\trql", 0}, TAlignCase{"\\trqr", 4000},
                                           TAlignCase{"\\trqc", 2000},
                                           TAlignCase{"\\trqr\\trleft300", 4600}));

// The minimum height of 1000 leaves 760 free around a single line of 240. The baseline lies 192
// below the top of its line, hence the 192 added to both shifts.
TEST(Table, VerticalAlignmentLowersTheContent) {
    auto doc =
        Read(Rtf("\\trowd\\trrh1000\\clvertalc\\cellx2000\\clvertalb\\cellx4000\\pard\\intbl "
                 "a\\cell\\pard\\intbl b\\cell\\row \\pard after\\par "));
    TTableParagraph& t = Table(*doc);
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    t.FirstRow()->Draw(s, {0, 0, 9000, 9000});
    ASSERT_EQ(s.Runs.size(), 2u);
    EXPECT_EQ(s.Runs[0].Baseline, 380 + 192);  // centred: (1000 - 240) / 2 lower
    EXPECT_EQ(s.Runs[1].Baseline, 760 + 192);  // bottom
}

TEST(Table, TurnedTextIsLaidOutAlongTheCellHeight) {
    auto doc =
        Read(Rtf("\\trowd\\trrh-2000\\cltxbtlr\\cellx600\\pard\\intbl abcdefghijklmn\\cell"
                 "\\row \\pard after\\par "));
    TTableParagraph& t = Table(*doc);
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    TCellContent* cell = t.FirstRow()->Cell(0);
    // The line's width is the row's exact height, not the cell's 600, and no padding is taken from
    // it.
    EXPECT_EQ(cell->Width(), 2000);
    EXPECT_EQ(cell->Height(), 240);  // fourteen characters fit on one turned line
    t.FirstRow()->Draw(s, {0, 0, 9000, 9000});
    ASSERT_EQ(s.Runs.size(), 1u);
    // Bottom to top from the cell's bottom left corner: the baseline runs upwards at x = 192.
    EXPECT_EQ(s.Runs[0].X, 192);
    // For a turned run the two numbers change roles: X places the baseline across the cell, and
    // Baseline is where the text starts, here the bottom of the 2000 high row.
    EXPECT_EQ(s.Runs[0].Baseline, 2000);
}

TEST(Table, ATableAtTheEndOfTheDocumentIsKept) {
    // Nothing follows the last \row, so no later paragraph tells the reader that the table is
    // over; the end of the input has to do it.
    auto doc = Read(Rtf("\\pard before\\par \\trowd\\cellx2000\\pard\\intbl last\\cell\\row "));
    ASSERT_EQ(Items(*doc).size(), 2u);
    EXPECT_NE(dynamic_cast<TTableParagraph*>(Items(*doc)[1].get()), nullptr);
}

TEST(Table, TheFirstHeaderRowIsTheTablesHeader) {
    auto doc =
        Read(Rtf("\\trowd\\trhdr\\cellx2000\\pard\\intbl h1\\cell\\row "
                 "\\trowd\\trhdr\\cellx2000\\pard\\intbl h2\\cell\\row "
                 "\\trowd\\cellx2000\\pard\\intbl b\\cell\\row \\pard after\\par "));
    TTableParagraph& t = Table(*doc);
    TFixedSurface s;
    t.SetWidth(9000);
    t.Format(s, 0);
    // Two rows carry \trhdr. Comparing the pointers checks that the header is the first row object
    // itself and not a copy or the second one.
    EXPECT_EQ(t.HeaderRow(), t.FirstRow());
}

}  // namespace
