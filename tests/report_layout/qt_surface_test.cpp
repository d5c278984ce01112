// The Qt surface: Liberation faces for the Windows ones, metrics at printer resolution that
// match Arial's own widths, the font cache, and PDF output.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "report/font_arial_widths.h"
#include "report/layout/document_parser.h"
#include "report/qt/pdf_writer.h"
#include "report/qt/qt_surface.h"

using namespace korvant;

namespace {

class QtSurface : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_surface_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives to the end
    }
};

TEST_F(QtSurface, WindowsFacesAreTheirLiberationTwins) {
    const std::pair<const char*, const char*> cases[] = {
        {"Arial", "Liberation Sans"},
        {"ARIAL", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"", "Liberation Sans"},
        {"Liberation Serif", "Liberation Serif"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [face, family] : cases)
        EXPECT_EQ(reportqt::FamilyFor(face).toStdString(), family) << face;
}

TEST_F(QtSurface, ArialIsMeasuredWithItsOwnWidthsAtPrinterResolution) {
    reportqt::TQtSurface s;
    layout::TFontExt f;
    f.Face = "Arial";
    f.Size = 240;  // 12 points
    s.SetFont(f);
    // Every printable ASCII character as wide as Arial's design says, to a tenth of a twip.
    for (int c = 33; c < 127; ++c) {
        const char ch = static_cast<char>(c);
        const double expected = report::ArialWidthsRegular[static_cast<std::size_t>(c - 32)] *
                                240.0 / report::ArialUnitsPerEm;
        EXPECT_NEAR(s.TextWidth({&ch, 1}), expected, 0.1) << ch;
    }
    // Line metrics: ascent 1854 and line gap 67, descent 434 (of 2048): 276 twips a line.
    const layout::TFaceMetrics m = s.LineMetrics();
    EXPECT_NEAR(m.Ascent + m.Descent, (1854.0 + 67 + 434) * 240 / 2048, 0.5);
    EXPECT_NEAR(m.Descent, 434.0 * 240 / 2048, 0.5);
    // Bold is measured with the bold widths.
    f.Set(layout::kBold, true);
    s.SetFont(f);
    EXPECT_NEAR(s.TextWidth("m"), report::ArialWidthsBold['m' - 32] * 240.0 / 2048, 0.1);
}

TEST_F(QtSurface, MeasuresDoNotDependOnThePainter) {
    reportqt::TQtSurface measuring;
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    reportqt::TQtSurface drawing(&painter);
    layout::TFontExt f;
    f.Face = "Times New Roman";
    f.Size = 220;
    measuring.SetFont(f);
    drawing.SetFont(f);
    EXPECT_EQ(measuring.TextWidth("Leasingavtale"), drawing.TextWidth("Leasingavtale"));
    EXPECT_EQ(measuring.MetricsId(), drawing.MetricsId());
    // Characters outside Windows-1252 are measured too.
    EXPECT_GT(measuring.UnicodeWidth(U'\u2022'), 0);
}

TEST_F(QtSurface, DrawsFilledPolygonsArcsAndHairlines) {
    // One twip a pixel.
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    reportqt::TQtSurface s(&painter);
    // A red triangle filled blue in the top left; a quarter circle about (50, 100) of radius 40,
    // from three o'clock to twelve; a hairline across the bottom.
    s.DrawPolygon({{0, 0}, {40, 0}, {0, 40}}, {2, 0x0000FF, 0}, 0xFF0000);
    s.DrawArc({10, 60, 90, 140}, 0, 90, {2, 0, 0});
    s.DrawPolyline({{0, 98}, {100, 98}}, {0, 0, 0, true});
    s.DrawPolygon({{60, 0}, {99, 0}, {99, 30}}, {0, 0, 5}, layout::kNoColor);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(0, 20), QColor(255, 0, 0));   // the outline
    EXPECT_EQ(image.pixelColor(35, 35), QColor(Qt::white));  // outside the triangle
    // On the arc (50 + 40 cos 45, 100 - 40 sin 45), not inside it, not on its other half.
    EXPECT_LT(image.pixelColor(78, 72).lightness(), 128);
    EXPECT_EQ(image.pixelColor(60, 85), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(22, 72), QColor(Qt::white));
    EXPECT_LT(image.pixelColor(50, 98).lightness(), 200);
    // No pen and no fill draw nothing.
    EXPECT_EQ(image.pixelColor(95, 10), QColor(Qt::white));
}

TEST_F(QtSurface, ThePdfHasEveryPageInItsOwnSize) {
    report::TRtfStringStream source(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838 \\pard "
        "St\\'e5ende\\par \\sect\\sectd\\pgwsxn16838\\pghsxn11906 \\pard Liggende\\par }");
    auto doc = layout::ReadRtfDocument(source);
    const layout::TDocumentLayout laidOut = reportqt::LayoutWithQt(*doc);
    ASSERT_EQ(laidOut.Pages.size(), 2u);
    const std::string pdf = reportqt::PdfBytes(*doc, laidOut);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.000000 842.000000]"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [0 0 842.000000 595.000000]"), std::string::npos);
    const auto words = reportqt::PageWords(laidOut);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], std::vector<std::string>{"St\xe5"
                                                 "ende"});
    EXPECT_EQ(words[1], std::vector<std::string>{"Liggende"});
}

}  // namespace
