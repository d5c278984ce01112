// Pictures where LibreOffice shows them: a document with one picture kind a page (PNG, JPEG, a
// device-independent bitmap, a Windows and an enhanced metafile, a scaled and cropped one) is
// rendered by `korvant-cli render` and by LibreOffice; on every page the box of the non-white
// pixels (pdftoppm at 60 dots per inch) must agree within a few pixels. LibreOffice does not load
// a document with a device bitmap (\wbitmap) at all, so that kind is left to the unit tests.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/libreoffice.h"
#include "metafile_fixtures.h"
#include "picture_test_util.h"

namespace fs = std::filesystem;
using picturetest::Encoded;
using picturetest::Halves;
using picturetest::Hex;

namespace {

struct TBox {
    int Left = 0, Top = 0, Right = -1, Bottom = -1;  // inclusive; empty when Right < Left
    bool Empty() const { return Right < Left; }
};

std::ostream& operator<<(std::ostream& os, const TBox& b) {
    if (b.Empty()) return os << "(nothing)";
    return os << "(" << b.Left << "," << b.Top << ")-(" << b.Right << "," << b.Bottom << ")";
}

// The pages of the fixture, each a picture of its kind two inches by one (the last scaled and
// cropped), after a line of text that fixes where the page's content begins.
std::vector<std::pair<std::string, std::string>> Pages() {
    const std::string goal = "\\picwgoal2880\\pichgoal1440";
    const std::string dib = Encoded(Halves(40, 20), "BMP").substr(14);
    return {
        {"png", "{\\pict\\pngblip" + goal + " " + Hex(Encoded(Halves(40, 20), "PNG")) + "}"},
        {"jpeg", "{\\pict\\jpegblip" + goal + " " + Hex(Encoded(Halves(40, 20), "JPG")) + "}"},
        {"dib", "{\\pict\\dibitmap0\\picw40\\pich20" + goal + " " + Hex(dib) + "}"},
        {"wmf", "{\\pict\\wmetafile8\\picw5080\\pich2540" + goal + " " +
                    Hex(metafiletest::WindowsMetafile()) + "}"},
        {"emf", "{\\pict\\emfblip" + goal + " " + Hex(metafiletest::EnhancedMetafile()) + "}"},
        {"png-scaled-cropped", "{\\pict\\pngblip" + goal +
                                   "\\picscalex150\\picscaley50\\piccropl720\\piccropb360 " +
                                   Hex(Encoded(Halves(40, 20), "PNG")) + "}"},
    };
}

std::string Fixture() {
    std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}"
        "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440\n";
    const auto pages = Pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) rtf += "\\page\n";
        rtf += "\\pard\\plain\\fs24 " + pages[i].first + "\\par\\pard\\plain\\fs24 " +
               pages[i].second + "\\par\n";
    }
    return rtf + "}";
}

// The box of the non-white pixels of each page, from pdftoppm's PPM files.
std::vector<TBox> PageBoxes(const fs::path& pdf, const fs::path& prefix) {
    const std::string cmd =
        "pdftoppm -r 60 '" + pdf.string() + "' '" + prefix.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(prefix.parent_path()))
        if (e.path().filename().string().rfind(prefix.filename().string() + "-", 0) == 0 &&
            e.path().extension() == ".ppm")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<TBox> boxes;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
        in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
        TBox b{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) continue;
                b.Left = std::min(b.Left, x);
                b.Top = std::min(b.Top, y);
                b.Right = std::max(b.Right, x);
                b.Bottom = std::max(b.Bottom, y);
            }
        if (b.Right < 0) b = TBox{};
        boxes.push_back(b);
    }
    return boxes;
}

TEST(PictureInterop, EachKindStandsWhereLibreOfficeShowsIt) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    static int argc = 1;
    static char name[] = "picture_interop";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives to the end

    const fs::path dir =
        fs::temp_directory_path() / ("korvant-picture-interop-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "lo");
    const fs::path rtf = dir / "bilder.rtf";
    std::ofstream(rtf, std::ios::binary) << Fixture();

    const std::string render = std::string("'") + KORVANT_CLI + "' render '" + rtf.string() +
                               "' -o '" + (dir / "korvant.pdf").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);
    ASSERT_TRUE(korvant::testing::ConvertToPdf({rtf}, dir / "lo"));

    const auto mine = PageBoxes(dir / "korvant.pdf", dir / "k");
    const auto theirs = PageBoxes(dir / "lo" / "bilder.pdf", dir / "l");
    const auto pages = Pages();
    ASSERT_EQ(mine.size(), pages.size());
    ASSERT_EQ(theirs.size(), pages.size());
    constexpr int kTolerance = 4;  // pixels at 60 per inch: under 2 mm
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const TBox& a = mine[i];
        const TBox& b = theirs[i];
        ASSERT_FALSE(b.Empty()) << pages[i].first;
        EXPECT_FALSE(a.Empty()) << pages[i].first;
        const bool close = std::abs(a.Left - b.Left) <= kTolerance &&
                           std::abs(a.Top - b.Top) <= kTolerance &&
                           std::abs(a.Right - b.Right) <= kTolerance &&
                           std::abs(a.Bottom - b.Bottom) <= kTolerance;
        EXPECT_TRUE(close) << pages[i].first << ": Korvant " << a << ", LibreOffice " << b;
    }
    // KORVANT_KEEP_INTEROP keeps both renderings for a look.
    if (!std::getenv("KORVANT_KEEP_INTEROP")) fs::remove_all(dir);
}

}  // namespace
