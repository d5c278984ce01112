#include "controls/widgets/border_controls.h"

#include <gtest/gtest.h>

namespace korvant::controls {
namespace {

TEST(BorderText, ValuesThroughTheMaskAndTheShiftedGeometry) {
    TBorderText t;
    t.SetMask("T0");
    t.SetInteger(1234567);
    EXPECT_EQ(t.GetFmtStr(), "1.234.567");
    EXPECT_EQ(t.GetStr(), "1234567");
    t.SetMask("N3");
    t.SetFloat(6.6974);
    EXPECT_EQ(t.GetFmtStr(), "6,697");
    t.SetPublishedGeometry(QRect(10, 20, 100, 22));
    EXPECT_EQ(t.geometry(), QRect(11, 19, 102, 24));
    EXPECT_EQ(t.PublishedGeometry(), QRect(10, 20, 100, 22));
}

TEST(BorderLines, SegmentsInsideTheRectangle) {
    using L = TBorderLines;
    const QSize size(100, 20);
    EXPECT_EQ(L::Segments(L::lnBtm, size, 1), QVector<QLine>{QLine(0, 19, 99, 19)});
    EXPECT_EQ(L::Segments(L::lnTopHalfLeft | L::lnVertCentered, size, 1),
              (QVector<QLine>{QLine(50, 0, 50, 19), QLine(0, 0, 0, 10)}));
    // A 2-pixel pen is inset by one pixel.
    EXPECT_EQ(L::Segments(L::lnLeft, size, 2), QVector<QLine>{QLine(1, 1, 1, 18)});
    TBorderLines lines;
    EXPECT_EQ(lines.LinesProperty(), L::lnBtm);
    EXPECT_EQ(lines.Pen().color(), QColor(0x80, 0x80, 0x80));
}

}  // namespace
}  // namespace korvant::controls
