// Text widths for sizing report columns. The measuring itself sits behind TFontMetrics so that
// this library needs no GUI: the program installs a measurer over its font services, and until
// then (and in tests) the built-in Arial widths serve.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace korvant::report {

// Widths of the Windows-1252 characters 32..255, index 0 = character 32, in screen pixels of a
// 96 dpi screen at size 100 (points).
using TCharWidths = std::array<double, 224>;

class TFontMetrics {
public:
    virtual ~TFontMetrics() = default;
    // Fills `widths` for the face (a Windows-1252 name); false when it cannot measure the face.
    virtual bool Measure(std::string_view face, bool bold, TCharWidths& widths) = 0;
};

// Arial (Liberation Sans has the same metrics); any other face is measured as Arial.
class TBuiltinFontMetrics : public TFontMetrics {
public:
    bool Measure(std::string_view face, bool bold, TCharWidths& widths) override;
};

// The measurer in use; null restores the built-in one.
void SetFontMetrics(std::shared_ptr<TFontMetrics> metrics);
std::shared_ptr<TFontMetrics> FontMetrics();

class TFontHelper {
public:
    // Measures the face once; falls back to the built-in widths when the measurer cannot.
    explicit TFontHelper(std::string_view face = "Arial", bool bold = false);

    const std::string& Face() const { return face_; }
    bool Bold() const { return bold_; }
    // Width of `text` at `size` points in centimetres, rounded to three decimals. Characters
    // below 32 have no width.
    double TextWidth(std::string_view text, double size) const;

private:
    std::string face_;
    bool bold_;
    TCharWidths widths_{};
};

}  // namespace korvant::report
