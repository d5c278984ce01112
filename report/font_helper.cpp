#include "report/font_helper.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "report/font_arial_widths.h"

namespace korvant::report {

namespace {

std::mutex metricsMutex;
std::shared_ptr<TFontMetrics> installedMetrics;

}  // namespace

bool TBuiltinFontMetrics::Measure(std::string_view, bool bold, TCharWidths& widths) {
    // Widths at 100 points on a 96 dpi screen, as the screen measurement of the program gives.
    constexpr double scale = 100.0 * 96.0 / 72.0 / ArialUnitsPerEm;
    const auto& units = bold ? ArialWidthsBold : ArialWidthsRegular;
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = units[i] * scale;
    return true;
}

void SetFontMetrics(std::shared_ptr<TFontMetrics> metrics) {
    std::lock_guard lock(metricsMutex);
    installedMetrics = std::move(metrics);
}

std::shared_ptr<TFontMetrics> FontMetrics() {
    std::lock_guard lock(metricsMutex);
    if (!installedMetrics) installedMetrics = std::make_shared<TBuiltinFontMetrics>();
    return installedMetrics;
}

TFontHelper::TFontHelper(std::string_view face, bool bold) : face_(face), bold_(bold) {
    bool measured = false;
    try {
        measured = FontMetrics()->Measure(face_, bold_, widths_);
    } catch (...) {
        measured = false;
    }
    // Widths only size columns: a face that cannot be measured is sized as Arial.
    bool usable = measured;
    for (double w : widths_) {
        if (!std::isfinite(w) || w < 0) usable = false;
    }
    if (!usable) TBuiltinFontMetrics().Measure(face_, bold_, widths_);
}

double TFontHelper::TextWidth(std::string_view text, double size) const {
    double sum = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32) sum += widths_[byte - 32];
    }
    return std::nearbyint(size * sum * 2.54 / 7200.0 * 1000.0) / 1000.0;
}

}  // namespace korvant::report
