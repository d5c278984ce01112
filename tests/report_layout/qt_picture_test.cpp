// Pictures through QImage: the displayed size from the scale, crop and goal size, the bitmap
// kinds, drawing clipped to the crop, and pictures too large or broken shown as empty frames.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string>

#include "layout_test_util.h"
#include "picture_test_util.h"
#include "report/qt/qt_picture.h"
#include "report/qt/qt_surface.h"

using namespace korvant;
using namespace layouttest;
using picturetest::Encoded;
using picturetest::Halves;
using picturetest::Hex;

namespace {

class QtPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_picture_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives to the end
    }
};

std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG whose header claims `w` x `h` pixels (the data is that of a small one).
std::string PngClaiming(std::uint32_t w, std::uint32_t h) {
    std::string png = Encoded(Halves(4, 4), "PNG");
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, w);  // IHDR data starts after signature (8), length (4) and type (4)
    put(20, h);
    put(29, Crc(png.substr(12, 17)));
    return png;
}

// The graphic read from a document with one paragraph holding `pict`.
const TGraphic* Read(std::unique_ptr<TBuildDocument>& doc, const std::string& pict) {
    TReadOptions options;
    options.PictureFactory = reportqt::PictureFactory();
    doc = layouttest::Read(Rtf("\\pard a" + pict + "b\\par "), options);
    const auto& objects = Para(*doc, 0).Objects();
    return objects.empty() ? nullptr : objects.front().get();
}

TEST_F(QtPicture, DisplayedSizeFollowsGoalScaleAndCrop) {
    const std::string png = Hex(Encoded(Halves(40, 20), "PNG"));
    const std::string jpeg = Hex(Encoded(Halves(40, 20), "JPG"));
    struct TCase {
        std::string words, hex;
        int width, height;
    };
    const TCase cases[] = {
        {"\\pngblip\\picwgoal1000\\pichgoal500", png, 1000, 500},
        // The template logo case: a goal size scaled by half.
        {"\\pngblip\\picwgoal2835\\pichgoal1134\\picscalex50\\picscaley50", png, 1417, 567},
        {"\\pngblip\\picwgoal1000\\pichgoal500\\piccropl100\\piccropr300\\piccropb100", png, 600,
         400},
        {"\\pngblip\\picwgoal1000\\pichgoal500\\piccropl100\\piccropr100\\picscalex200", png, 1600,
         500},
        // Without a goal size the pixels count at 96 per inch.
        {"\\pngblip", png, 600, 300},
        {"\\jpegblip\\picwgoal800\\pichgoal400", jpeg, 800, 400},
        {"\\jpegblip", jpeg, 600, 300},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TBuildDocument> doc;
        const TGraphic* g = Read(doc, "{\\pict" + c.words + " " + c.hex + "}");
        ASSERT_NE(g, nullptr) << c.words;
        EXPECT_EQ(g->Width(), c.width) << c.words;
        EXPECT_EQ(g->Height(), c.height) << c.words;
        auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g);
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->EmptyFrame()) << c.words;
        EXPECT_FALSE(reportqt::DecodePicture(*picture->Picture()).isNull()) << c.words;
    }
}

TEST_F(QtPicture, BitmapKindsDecode) {
    // A device-independent bitmap is a BMP file without its file header.
    const std::string dib = Encoded(Halves(8, 6), "BMP").substr(14);
    // A monochrome device bitmap 16 x 2, rows of two bytes: the first row black, then white.
    const std::string ddb = Hex(std::string("\x00\x00\xff\xff", 4));
    std::unique_ptr<TBuildDocument> doc;
    const TGraphic* g = Read(doc, "{\\pict\\dibitmap0\\picw8\\pich6 " + Hex(dib) + "}");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 8 * 15);
    QImage image = reportqt::DecodePicture(*g->Picture());
    ASSERT_EQ(image.size(), QSize(8, 6));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(6, 5), QColor(Qt::blue));

    g = Read(doc,
             "{\\pict\\wbitmap0\\picw16\\pich2\\wbmbitsperpixel1\\wbmplanes1\\wbmwidthbytes2"
             "\\picwgoal160\\pichgoal20 " +
                 ddb + "}");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 160);
    image = reportqt::DecodePicture(*g->Picture());
    ASSERT_EQ(image.size(), QSize(16, 2));
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(3, 1), QColor(Qt::white));
}

TEST_F(QtPicture, KindsNotShownGiveNoPicture) {
    for (const char* words : {"\\macpict", "\\pmmetafile8", "\\picwgoal100\\pichgoal100"}) {
        std::unique_ptr<TBuildDocument> doc;
        EXPECT_EQ(Read(doc, std::string("{\\pict") + words + " 0102}"), nullptr) << words;
        EXPECT_TRUE(Para(*doc, 0).Objects().empty()) << words;
    }
}

TEST_F(QtPicture, TooLargeOrBrokenIsAnEmptyFrame) {
    const std::string png = Encoded(Halves(4, 4), "PNG");
    struct TCase {
        std::string words, bytes;
        bool inserted;
    };
    const TCase cases[] = {
        {"\\pngblip\\picwgoal1000\\pichgoal1000", PngClaiming(100000, 100000), true},
        {"\\pngblip\\picwgoal1000\\pichgoal1000", png.substr(0, 20), true},  // cut in its header
        {"\\jpegblip\\picwgoal1000\\pichgoal1000", "not a jpeg", true},
        {"\\dibitmap0\\picwgoal1000\\pichgoal1000", std::string("\x28\0\0\0\xff\xff", 6), true},
        // Nothing to say how large it is: nothing in its place.
        {"\\pngblip", PngClaiming(100000, 100000), false},
        {"\\pngblip", "", false},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TBuildDocument> doc;
        const TGraphic* g = Read(doc, "{\\pict" + c.words + " " + Hex(c.bytes) + "}");
        if (!c.inserted) {
            EXPECT_EQ(g, nullptr) << c.words;
            continue;
        }
        ASSERT_NE(g, nullptr) << c.words;
        auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->EmptyFrame()) << c.words;
        EXPECT_EQ(g->Width(), 1000);
        EXPECT_TRUE(reportqt::DecodePicture(*g->Picture()).isNull()) << c.words;
    }
}

TEST_F(QtPicture, DrawsTheCropOnlyAndFramesWhatCannotBeShown) {
    // 10 twips a pixel. The picture is 1500 twips square; the right half is cropped away.
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.scale(0.1, 0.1);
        reportqt::TQtSurface s(&painter);
        layout::TPictureData data{layout::TPictureData::kPng, Encoded(Halves(100, 100), "PNG"), {}};
        layout::TPrintablePicture picture(data, 1500, 1500);
        picture.SetScaleAndCrop(100, 100, 0, 0, 750, 0);
        ASSERT_EQ(picture.Width(), 750);
        picture.Draw(s, {100, 100, 0, 0});
        // The same cut on the left: the blue half shows where the picture stands.
        picture.SetScaleAndCrop(100, 100, 750, 0, 0, 0);
        picture.Draw(s, {1200, 100, 0, 0});
        layout::TPrintablePicture frame(data, 500, 500);
        frame.SetEmptyFrame(true);
        frame.Draw(s, {2200, 1000, 0, 0});
    }
    EXPECT_EQ(page.pixelColor(45, 80), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(95, 80), QColor(Qt::white));  // the cropped blue half
    EXPECT_EQ(page.pixelColor(125, 80), QColor(Qt::blue));
    EXPECT_EQ(page.pixelColor(200, 80), QColor(Qt::white));
    EXPECT_NE(page.pixelColor(220, 125), QColor(Qt::white));  // the frame's left side
    EXPECT_EQ(page.pixelColor(245, 125), QColor(Qt::white));  // and nothing inside
}

}  // namespace
