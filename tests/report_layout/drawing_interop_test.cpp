// Drawing objects on the page as Korvant and LibreOffice draw them. The fixtures of
// tests/data/drawing are rendered by korvant-cli render and the one LibreOffice reads by soffice;
// each object's box of ink on the page image (pdftoppm) must agree within a tolerance. The older
// kinds LibreOffice does not draw (arcs, "\do" groups, callouts; a callout even stops it from
// opening the file) are compared with the boxes worked out by hand from the fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/libreoffice.h"
#include "../common/page_boxes.h"

namespace fs = std::filesystem;

#ifdef KORVANT_CLI
constexpr const char* kCli = KORVANT_CLI;
#else
constexpr const char* kCli = nullptr;  // a build without korvant-cli
#endif
using korvant::testing::TGreyPage;
using korvant::testing::TTwipsBox;

namespace {

// Pen widths and the pixel grid (20 twips at 72 dpi) keep two renderers' boxes apart by this much
// at most.
constexpr int kTolerance = 60;

struct TObject {
    const char* Name;
    TTwipsBox Box;  // where the fixture puts it, on the page
};

// tegneobjekter.rtf: "\do" kinds, then "\shp" shapes and a shape group with "\do" results.
const std::vector<TObject> kKinds = {
    {"rektangel i avsnittet", {4934, 1134, 6934, 1534}},
    {"rektangel", {1134, 2000, 3634, 3200}},
    {"ellipse", {4700, 2000, 7200, 3200}},
    {"linje", {8200, 2000, 10700, 3200}},
    {"polylinje", {1134, 4200, 3634, 5400}},
    {"polygon", {4700, 4200, 7200, 5400}},
    {"tekstboks", {8200, 4200, 10700, 5400}},
    {"rektangel i margen", {1134, 6434, 3634, 7634}},
    {"figur: rektangel", {4700, 6434, 7200, 7634}},
    {"figur: ellipse", {8200, 6434, 10700, 7634}},
    {"figur: linje", {1134, 8600, 3634, 9800}},
    {"figur: tekstboks", {4700, 8600, 7200, 9800}},
    {"figurgruppe", {8200, 8600, 10700, 9800}},
};

// tegneobjekter-eldre.rtf.
const std::vector<TObject> kOlder = {
    {"bue", {1134, 2000, 3634, 3200}},
    {"bue speilet vannrett", {4700, 2000, 7200, 3200}},
    {"bue speilet begge veier", {8200, 2000, 10700, 3200}},
    {"gruppe i gruppe", {1134, 4200, 3634, 5400}},
    {"forklaring", {4700, 4200, 7200, 5400}},
    {"bue speilet loddrett", {8200, 4200, 10700, 5400}},
};

TTwipsBox Around(const TTwipsBox& b) {
    return {b.Left - 200, b.Top - 200, b.Right + 200, b.Bottom + 200};
}

bool Near(const TTwipsBox& a, const TTwipsBox& b) {
    return std::abs(a.Left - b.Left) <= kTolerance && std::abs(a.Top - b.Top) <= kTolerance &&
           std::abs(a.Right - b.Right) <= kTolerance && std::abs(a.Bottom - b.Bottom) <= kTolerance;
}

class DrawingInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kCli) GTEST_SKIP() << "no korvant-cli in this build";
        if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "pdftoppm is missing";
        out_ =
            fs::temp_directory_path() / ("korvant-drawing-interop-" + std::to_string(::getpid()));
        fs::remove_all(out_);
        fs::create_directories(out_ / "korvant");
        fs::create_directories(out_ / "libreoffice");
    }
    void TearDown() override {
        if (!out_.empty() && !std::getenv("KORVANT_KEEP_INTEROP")) fs::remove_all(out_);
    }

    // The page Korvant renders of a fixture.
    TGreyPage Korvant(const std::string& name) {
        const fs::path pdf = out_ / "korvant" / (name + ".pdf");
        const std::string cmd = std::string("'") + kCli + "' render '" +
                                (Fixtures() / (name + ".rtf")).string() + "' -o '" + pdf.string() +
                                "' >/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto page = korvant::testing::RenderGreyPage(pdf);
        EXPECT_TRUE(page.has_value()) << pdf;
        return page.value_or(TGreyPage{});
    }

    static fs::path Fixtures() { return fs::path(KORVANT_SOURCE_DIR) / "tests/data/drawing"; }

    fs::path out_;
};

TEST_F(DrawingInterop, EachKindIsWhereLibreOfficeDrawsIt) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is missing";
    const TGreyPage korvant = Korvant("tegneobjekter");
    ASSERT_TRUE(
        korvant::testing::ConvertToPdf({Fixtures() / "tegneobjekter.rtf"}, out_ / "libreoffice"));
    const auto lo = korvant::testing::RenderGreyPage(out_ / "libreoffice" / "tegneobjekter.pdf");
    ASSERT_TRUE(lo.has_value());
    for (const TObject& o : kKinds) {
        const auto ours = korvant.InkBox(Around(o.Box));
        const auto theirs = lo->InkBox(Around(o.Box));
        ASSERT_TRUE(theirs.has_value()) << o.Name << ": LibreOffice draws nothing";
        ASSERT_TRUE(ours.has_value()) << o.Name << ": Korvant draws nothing";
        EXPECT_TRUE(Near(*ours, *theirs))
            << o.Name << ": Korvant " << *ours << ", LibreOffice " << *theirs;
        // And both where the fixture says.
        EXPECT_TRUE(Near(*ours, o.Box)) << o.Name << ": " << *ours << " for " << o.Box;
    }
}

TEST_F(DrawingInterop, OlderKindsAreWhereTheFixtureSays) {
    const TGreyPage korvant = Korvant("tegneobjekter-eldre");
    for (const TObject& o : kOlder) {
        const auto ours = korvant.InkBox(Around(o.Box));
        ASSERT_TRUE(ours.has_value()) << o.Name << ": Korvant draws nothing";
        EXPECT_TRUE(Near(*ours, o.Box)) << o.Name << ": " << *ours << " for " << o.Box;
    }
}

}  // namespace
