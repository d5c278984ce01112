// Metafile pictures: the size each kind takes, both halves of the fixtures drawn where they
// belong (scaled and cropped), damaged or oversized metafiles shown as an empty frame with a
// line in the log, and the Windows metafile of a real document.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "layout_test_util.h"
#include "metafile_fixtures.h"
#include "picture_test_util.h"
#include "report/qt/metafile.h"
#include "report/qt/metafile_records.h"
#include "report/qt/qt_picture.h"
#include "report/qt/qt_surface.h"
#include "report/rtf_stream.h"
#include "report/rtf_tokenizer.h"

using namespace korvant;
using namespace layouttest;
using picturetest::Hex;

namespace {

std::vector<std::string>* logged = nullptr;

void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (logged) logged->push_back(text.toStdString());
}

class Metafile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_metafile_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives to the end
    }
    void SetUp() override {
        logged = &log_;
        previous_ = qInstallMessageHandler(Collect);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        logged = nullptr;
    }
    std::vector<std::string> log_;
    QtMessageHandler previous_ = nullptr;
};

// A \pict group read on its own, as the document reader reads it.
std::unique_ptr<layout::TGraphic> ReadPict(const std::string& pict) {
    report::TRtfStringStream source(pict);
    report::TRtfTokenizer t(source);
    report::TRtfPictReader reader;
    t.Next();  // the group's opening brace
    t.Next();
    reader.Parse(t);
    return reportqt::ReadPicture(reader);
}

std::string WindowsPict(const std::string& words, const std::string& data) {
    return "{\\pict\\wmetafile8\\picw5080\\pich2540" + words + " " + Hex(data) + "}";
}

std::string EnhancedPict(const std::string& words, const std::string& data) {
    return "{\\pict\\emfblip" + words + " " + Hex(data) + "}";
}

// The picture drawn with its top left corner at (100, 100) on a page of 10 twips a pixel.
QImage Drawn(const layout::TGraphic& g) {
    QImage page(500, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(0.1, 0.1);
    reportqt::TQtSurface s(&painter);
    g.Draw(s, {1000, 1000, 0, 0});
    return page;
}

// Near enough to the colour (the edges of shapes are smoothed).
bool Is(const QImage& page, int x, int y, QColor c) {
    const QColor p = page.pixelColor(x, y);
    return std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
           std::abs(p.blue() - c.blue()) < 40;
}

TEST_F(Metafile, EachKindTakesItsSize) {
    const std::string wmf = metafiletest::WindowsMetafile();
    const std::string emf = metafiletest::EnhancedMetafile();
    struct TCase {
        std::string pict;
        int width, height;
    };
    const TCase cases[] = {
        // The template logo: the size asked for, scaled by half.
        {WindowsPict("\\picwgoal2835\\pichgoal1134\\picscalex50\\picscaley50", wmf), 1417, 567},
        // Without a size asked for: \picw and \pich (hundredths of a millimetre).
        {WindowsPict("", wmf), 2880, 1440},
        {WindowsPict("\\picwgoal2880\\pichgoal1440\\piccropr1440\\piccropt240", wmf), 1440, 1200},
        // An enhanced metafile takes its frame at 96 pixels per inch, whatever is asked for.
        {EnhancedPict("\\picwgoal1000\\pichgoal500", emf), 2880, 1440},
        {EnhancedPict("\\picscalex50\\picscaley25", emf), 1440, 360},
    };
    for (const TCase& c : cases) {
        const auto g = ReadPict(c.pict);
        ASSERT_NE(g, nullptr) << c.pict.substr(0, 80);
        EXPECT_EQ(g->Width(), c.width) << c.pict.substr(0, 80);
        EXPECT_EQ(g->Height(), c.height) << c.pict.substr(0, 80);
        auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g.get());
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->EmptyFrame()) << c.pict.substr(0, 80);
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(Metafile, BothHalvesAreDrawnInTheirPlaces) {
    const std::string wmf = metafiletest::WindowsMetafile();
    const std::string emf = metafiletest::EnhancedMetafile();
    // Both 2880 x 1440 twips: 288 x 144 pixels from (100, 100); red left, blue right.
    for (const std::string& pict :
         {WindowsPict("\\picwgoal2880\\pichgoal1440", wmf), EnhancedPict("", emf)}) {
        const auto g = ReadPict(pict);
        ASSERT_NE(g, nullptr);
        const QImage page = Drawn(*g);
        EXPECT_TRUE(Is(page, 170, 170, Qt::red)) << pict.substr(0, 30);
        EXPECT_TRUE(Is(page, 315, 170, Qt::blue)) << pict.substr(0, 30);
        EXPECT_TRUE(Is(page, 380, 105, Qt::white)) << pict.substr(0, 30);  // the ellipse's corner
        EXPECT_TRUE(Is(page, 95, 170, Qt::white)) << pict.substr(0, 30);
        EXPECT_TRUE(Is(page, 170, 250, Qt::white)) << pict.substr(0, 30);
    }
    // Half the size, the left half cropped away: the blue half fills the box.
    const auto g = ReadPict(
        WindowsPict("\\picwgoal2880\\pichgoal1440\\piccropl1440\\picscalex50\\picscaley50", wmf));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Width(), 720);
    const QImage page = Drawn(*g);
    EXPECT_TRUE(Is(page, 136, 136, Qt::blue));
    EXPECT_TRUE(Is(page, 95, 136, Qt::white));   // the red half stays outside the clip
    EXPECT_TRUE(Is(page, 180, 136, Qt::white));  // and so does what lies right of the box
}

// Colours as the metafile has them (libwmf's own SVG device rounds them to colour names).
TEST_F(Metafile, WindowsMetafileColoursAreExact) {
    std::string wmf = metafiletest::WindowsMetafile();
    const std::size_t brush = metafiletest::WindowsRecordAt(wmf, 0x02FC);  // the red brush
    ASSERT_NE(brush, std::string::npos);
    wmf[brush + 8] = 0;  // style (2 bytes), then red, green, blue
    wmf[brush + 9] = static_cast<char>(160);
    wmf[brush + 10] = 0;
    const auto g = ReadPict(WindowsPict("\\picwgoal2880\\pichgoal1440", wmf));
    ASSERT_NE(g, nullptr);
    const QColor c = Drawn(*g).pixelColor(170, 170);
    EXPECT_EQ(c, QColor(0, 160, 0)) << c.name().toStdString();
}

// Arcs, pies, chords, polylines and text in their own colours too, and arcs going counterclockwise
// from the first ray to the second: all over the red square (0..1440 logical units, ten to a
// pixel, drawn from (100, 100)), from its right (1440, 720) to its top (720, 0).
TEST_F(Metafile, WindowsMetafileShapesAndTextKeepTheirColours) {
    const QColor exact(0, 160, 0);
    using Add = const std::function<void(char*)>&;
    const U_RECT16 square = U_RECT16_set(point16_set(0, 0), point16_set(1440, 1440));
    const U_POINT16 right = point16_set(1440, 720), top = point16_set(720, 0);
    const auto brush = [&](Add add, WMFHANDLES* wht) {
        uint32_t ih = 0;
        add(wcreatebrushindirect_set(&ih, wht,
                                     U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 160, 0), 0)));
        add(wselectobject_set(ih, wht));
    };
    const auto pen = [&](Add add, WMFHANDLES* wht) {
        uint32_t ih = 0;
        add(wcreatepenindirect_set(&ih, wht, U_PEN_set(U_PS_SOLID, 100, colorref3_set(0, 160, 0))));
        add(wselectobject_set(ih, wht));
    };
    struct TCase {
        const char* kind;
        metafiletest::TMoreRecords more;
        QPoint in, out;  // a pixel in the shape, and one of the square outside it
    };
    const TCase cases[] = {
        {"pie",
         [&](Add add, WMFHANDLES* wht) {
             brush(add, wht);
             add(U_WMRPIE_set(right, top, square));
             return 1;
         },
         {200, 140},
         {140, 200}},
        {"chord",
         [&](Add add, WMFHANDLES* wht) {
             brush(add, wht);
             add(U_WMRCHORD_set(right, top, square));
             return 1;
         },
         {215, 129},
         {172, 172}},
        {"arc",
         [&](Add add, WMFHANDLES* wht) {
             pen(add, wht);
             add(U_WMRARC_set(right, top, square));
             return 1;
         },
         {223, 121},
         {121, 223}},
        {"polyline",
         [&](Add add, WMFHANDLES* wht) {
             pen(add, wht);
             const U_POINT16 line[] = {point16_set(100, 700), point16_set(1300, 700)};
             add(U_WMRPOLYLINE_set(2, line));
             return 1;
         },
         {170, 170},
         {170, 190}},
    };
    for (const TCase& c : cases) {
        const auto g = ReadPict(WindowsPict("\\picwgoal2880\\pichgoal1440",
                                            metafiletest::WindowsMetafile(nullptr, c.more)));
        ASSERT_NE(g, nullptr) << c.kind;
        const QImage page = Drawn(*g);
        EXPECT_EQ(page.pixelColor(c.in), exact)
            << c.kind << " " << page.pixelColor(c.in).name().toStdString();
        EXPECT_TRUE(Is(page, c.out.x(), c.out.y(), Qt::red)) << c.kind;
    }
    // Text: some pixel inside the bold letters has the colour exactly.
    const auto g = ReadPict(
        WindowsPict("\\picwgoal2880\\pichgoal1440",
                    metafiletest::WindowsMetafile(" ", [](Add add, WMFHANDLES*) {
                        add(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 160, 0)));
                        add(U_WMRTEXTOUT_set(point16_set(100, 800), const_cast<char*>("MMMM")));
                        return 0;
                    })));
    ASSERT_NE(g, nullptr);
    const QImage page = Drawn(*g);
    bool found = false;
    for (int y = 170; y < 210 && !found; ++y)
        for (int x = 105; x < 200 && !found; ++x) found = page.pixelColor(x, y) == exact;
    EXPECT_TRUE(found) << g->Picture()->Bytes;
}

// The text of a metafile stays text: markup in it neither breaks the picture nor makes the SVG
// load a file (libwmf writes text unescaped, libemf2svg in CDATA sections).
TEST_F(Metafile, TextIsNeverMarkup) {
    const std::string outside = "<image xlink:href=\"/tmp/x.png\" width=\"9\" height=\"9\"/>";
    struct TCase {
        std::string pict, shown;
    };
    const std::string longText(3000, 'x');  // longer than libwmf's first print buffer
    const TCase cases[] = {
        {WindowsPict("\\picwgoal2880\\pichgoal1440",
                     metafiletest::WindowsMetafile(longText.c_str())),
         longText},
        {WindowsPict("\\picwgoal2880\\pichgoal1440",
                     metafiletest::WindowsMetafile(("a&b<c " + outside + " \xe6").c_str())),
         "a&amp;b&lt;c &lt;image"},
        {EnhancedPict("", metafiletest::EnhancedMetafile(
                              ("a]]>" + outside + "<![CDATA[b \xc3\xa6").c_str())),
         "\xc3\xa6"},
    };
    for (const TCase& c : cases) {
        const auto g = ReadPict(c.pict);
        ASSERT_NE(g, nullptr);
        auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g.get());
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->EmptyFrame()) << c.shown;
        const std::string& svg = picture->Picture()->Bytes;
        EXPECT_NE(svg.find(c.shown), std::string::npos) << svg;
        EXPECT_EQ(svg.find("href=\"/tmp"), std::string::npos) << svg;
        EXPECT_NE(svg.find("href=\"data:image/png"), std::string::npos) << svg;  // its bitmap
    }
}

// The SVG is parsed once when read; the parsed form, shared by copies of the picture, draws the
// same every time.
TEST_F(Metafile, ParsedOnceDrawsTheSameEveryTime) {
    for (const std::string& pict :
         {WindowsPict("\\picwgoal2880\\pichgoal1440", metafiletest::WindowsMetafile("Hei")),
          EnhancedPict("", metafiletest::EnhancedMetafile("Hei"))}) {
        const auto g = ReadPict(pict);
        ASSERT_NE(g, nullptr);
        const layout::TPictureData& data = *g->Picture();
        ASSERT_NE(data.Prepared, nullptr);
        const auto direct = [&](const layout::TPictureData& d) {
            QImage page(300, 150, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter painter(&page);
            EXPECT_TRUE(reportqt::DrawPicture(painter, d, QRectF(0, 0, 288, 144)));
            return page;
        };
        const QImage first = direct(data);
        EXPECT_TRUE(Is(first, 36, 36, Qt::red));
        EXPECT_TRUE(Is(first, 250, 72, Qt::blue));
        EXPECT_EQ(direct(data), first);
        const layout::TPictureData copy = data;
        EXPECT_EQ(direct(copy), first);
        layout::TPictureData unparsed = data;  // parsed on the spot
        unparsed.Prepared.reset();
        EXPECT_EQ(direct(unparsed), first);
        EXPECT_TRUE(Is(Drawn(*g), 136, 136, Qt::red));
    }
}

TEST_F(Metafile, DamagedOrOversizedIsAnEmptyFrameWithALogLine) {
    const std::string wmf = metafiletest::WindowsMetafile();
    const std::string emf = metafiletest::EnhancedMetafile();
    std::string loop = wmf;  // a record of no length would be read again and again
    metafiletest::PutLE32(loop, metafiletest::WindowsRecordAt(wmf, metafiletest::kWindowsRectangle),
                          0);
    std::string huge = wmf;  // a largest record of 4 GB
    metafiletest::PutLE32(huge, metafiletest::kWindowsMaxRecordAt, 0x7FFFFFFF);
    std::string beyond = emf;  // the second record runs past the end
    metafiletest::PutLE32(beyond, metafiletest::LE32(emf, 4) + 4, 0x10000);
    std::string signature = emf;
    signature[41] = 'X';
    std::string header = emf;  // a header that claims to be much longer than the file
    metafiletest::PutLE32(header, 4, 0x7FFFFFF0);
    // A bitmap whose header claims 100000 x 100000 pixels.
    std::string bitmap = metafiletest::WindowsMetafile("Korvant");
    const std::size_t dib = metafiletest::WindowsRecordAt(bitmap, 0x0F43) + 28;
    metafiletest::PutLE32(bitmap, dib + 4, 100000);
    metafiletest::PutLE32(bitmap, dib + 8, 100000);
    const std::string goal = "\\picwgoal1000\\pichgoal500";
    const std::string cases[] = {
        WindowsPict(goal, bitmap),
        WindowsPict(goal, wmf.substr(0, wmf.size() / 2)),
        WindowsPict(goal, loop),
        WindowsPict(goal, huge),
        WindowsPict(goal, "not a metafile at all"),
        WindowsPict(goal, ""),
        // Odd-length hexadecimal data: the last digit is dropped, the rest is cut.
        "{\\pict\\wmetafile8\\picwgoal1000\\pichgoal500 " + Hex(wmf.substr(0, 40)) + "0}",
        EnhancedPict(goal, emf.substr(0, emf.size() - 20)),
        EnhancedPict(goal, beyond),
        EnhancedPict(goal, signature),
        EnhancedPict(goal, header),
    };
    for (const std::string& pict : cases) {
        log_.clear();
        const auto g = ReadPict(pict);
        ASSERT_NE(g, nullptr) << pict.substr(0, 80);
        auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g.get());
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->EmptyFrame()) << pict.substr(0, 80);
        EXPECT_EQ(g->Width(), 1000) << pict.substr(0, 80);
        EXPECT_EQ(log_.size(), 1u) << pict.substr(0, 80);
        const QImage page = Drawn(*g);
        EXPECT_FALSE(Is(page, 100, 125, Qt::white)) << pict.substr(0, 80);  // the frame
        EXPECT_TRUE(Is(page, 150, 125, Qt::white)) << pict.substr(0, 80);
    }
}

// Text by glyph index would send libemf2svg to the font files (and shut fontconfig down under
// Qt): it is left out, the rest of the picture is drawn.
TEST_F(Metafile, GlyphIndexTextIsLeftOut) {
    std::string emf = metafiletest::EnhancedMetafile("Korvant");
    const std::size_t text = metafiletest::EnhancedRecordAt(emf, U_EMR_EXTTEXTOUTW);
    ASSERT_NE(text, std::string::npos);
    metafiletest::PutLE32(emf, text + 52, U_ETO_GLYPH_INDEX);
    const auto g = ReadPict(EnhancedPict("", emf));
    ASSERT_NE(g, nullptr);
    auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->EmptyFrame());
    EXPECT_EQ(picture->Picture()->Bytes.find("<text"), std::string::npos);
    const QImage page = Drawn(*g);
    EXPECT_TRUE(Is(page, 170, 170, Qt::red));
    EXPECT_TRUE(Is(page, 315, 170, Qt::blue));
    // Text by character is kept.
    const auto kept = ReadPict(EnhancedPict("", metafiletest::EnhancedMetafile("Korvant")));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->Picture()->Bytes.find("Korvant"), std::string::npos);
}

TEST_F(Metafile, RecordChecks) {
    const std::string wmf = metafiletest::WindowsMetafile();
    const std::string emf = metafiletest::EnhancedMetafile();
    report::TRtfPictReader reader;
    reader.PicW = 5080;
    reader.PicH = 2540;
    const std::string placed = reader.PlaceableHeader() + wmf;
    EXPECT_EQ(reportqt::WindowsRecordsLength(placed), placed.size());
    EXPECT_EQ(reportqt::WindowsRecordsLength(wmf), 0u);  // without the placeable header
    // A record of function 0 that is no end record does not end the records (libwmf reads on):
    // the bitmap behind it is checked too.
    std::string early = metafiletest::WindowsMetafile("Korvant");
    const std::size_t dib = metafiletest::WindowsRecordAt(early, 0x0F43) + 28;
    metafiletest::PutLE32(early, dib + 4, 100000);
    metafiletest::PutLE32(early, dib + 8, 100000);
    const std::size_t square =
        metafiletest::WindowsRecordAt(early, metafiletest::kWindowsRectangle);
    early[square + 4] = early[square + 5] = 0;
    EXPECT_EQ(reportqt::WindowsRecordsLength(reader.PlaceableHeader() + early), 0u);
    // What follows the last end record is not given to the player.
    EXPECT_EQ(reportqt::WindowsRecordsLength(placed + std::string(5, '\x7f')), placed.size());
    EXPECT_EQ(reportqt::EnhancedRecordsLength(emf), emf.size());
    // What follows the end record is not given to the player.
    EXPECT_EQ(reportqt::EnhancedRecordsLength(emf + std::string(64, '\xff')), emf.size());
    // A rectangle's record read as a polygon: too short for the point count it would hold.
    std::string polygon = emf;
    const std::size_t rect = metafiletest::EnhancedRecordAt(emf, U_EMR_RECTANGLE);
    ASSERT_NE(rect, std::string::npos);
    metafiletest::PutLE32(polygon, rect, U_EMR_POLYGON16);
    EXPECT_EQ(reportqt::EnhancedRecordsLength(polygon), 0u);
    // Beyond the cap nothing is played at all.
    const auto played = reportqt::PlayEnhancedMetafile(
        emf + std::string(reportqt::kMetafileByteLimit - emf.size() + 1, '\0'));
    EXPECT_TRUE(played.Svg.empty());
    EXPECT_EQ(played.Fault, "Metafilen er for stor");
}

// The one \wmetafile picture of the real-world documents (an OLE object's replacement text).
TEST_F(Metafile, RealDocumentShowsItsWindowsMetafile) {
    const std::filesystem::path file =
        std::filesystem::path(KORVANT_RTF_DEV) / "files" / "rtfimport__fdo53594.rtf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not there";
    const std::string rtf = metafiletest::ReadFile(file);
    const std::size_t at = rtf.find("{\\pict");
    ASSERT_NE(at, std::string::npos);
    const auto g = ReadPict(rtf.substr(at));
    ASSERT_NE(g, nullptr);
    auto* picture = dynamic_cast<const layout::TPrintablePicture*>(g.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->EmptyFrame());
    EXPECT_EQ(g->Width(), 1280 * 99 / 100);
    EXPECT_EQ(g->Height(), 272 * 95 / 100);
    // Its text is drawn inside its box and nowhere else.
    const QImage page = Drawn(*g);
    int inside = 0, outside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            if (page.pixelColor(x, y) == QColor(Qt::white)) continue;
            const bool in = x >= 100 && x < 100 + 127 && y >= 100 && y < 100 + 26;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

}  // namespace
