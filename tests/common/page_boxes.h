// Test helper: where a PDF page has ink. pdftoppm renders the page in grey; InkBox gives the
// bounding box, in twips from the page's top left corner, of the pixels darker than a threshold
// inside a window of the page, so that the objects of a fixture can be found one by one and
// compared with another renderer's page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvant::testing {

struct TTwipsBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

inline std::ostream& operator<<(std::ostream& os, const TTwipsBox& b) {
    return os << "(" << b.Left << ", " << b.Top << ")-(" << b.Right << ", " << b.Bottom << ")";
}

// A page as grey pixels.
struct TGreyPage {
    int Width = 0, Height = 0;
    int Dpi = 72;
    std::vector<std::uint8_t> Pixels;  // row by row, 0 black, 255 white

    int TwipsPerPixel() const { return 1440 / Dpi; }

    // The box of the pixels darker than `threshold` whose centres lie in `window` (twips); none
    // when the window is blank.
    std::optional<TTwipsBox> InkBox(const TTwipsBox& window, int threshold = 200) const {
        const int tp = TwipsPerPixel();
        const int x0 = std::max(0, window.Left / tp), y0 = std::max(0, window.Top / tp);
        const int x1 = std::min(Width - 1, window.Right / tp);
        const int y1 = std::min(Height - 1, window.Bottom / tp);
        int left = Width, top = Height, right = -1, bottom = -1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                           static_cast<std::size_t>(x)] < threshold) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return std::nullopt;
        return TTwipsBox{left * tp, top * tp, (right + 1) * tp, (bottom + 1) * tp};
    }
};

// Page `page` (from 1) of a PDF in grey at `dpi` (a divisor of 1440); none when pdftoppm is
// missing or fails.
inline std::optional<TGreyPage> RenderGreyPage(const std::filesystem::path& pdf, int page = 1,
                                               int dpi = 72) {
    const std::string prefix = pdf.string() + ".grey" + std::to_string(page);
    const std::string cmd = "pdftoppm -gray -r " + std::to_string(dpi) + " -f " +
                            std::to_string(page) + " -l " + std::to_string(page) +
                            " -singlefile '" + pdf.string() + "' '" + prefix + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    if (!in) return std::nullopt;
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();  // the one white-space byte before the pixels
    if (magic != "P5" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
    TGreyPage g;
    g.Width = w;
    g.Height = h;
    g.Dpi = dpi;
    g.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    in.read(reinterpret_cast<char*>(g.Pixels.data()),
            static_cast<std::streamsize>(g.Pixels.size()));
    if (!in) return std::nullopt;
    return g;
}

}  // namespace korvant::testing
