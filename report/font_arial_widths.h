// The built-in character widths of Arial, regular and bold (see font_arial_widths.cpp).
#pragma once

#include <array>

namespace korvant::report {

constexpr int ArialUnitsPerEm = 2048;
// Index 0 is character 32.
extern const std::array<unsigned short, 224> ArialWidthsRegular;
extern const std::array<unsigned short, 224> ArialWidthsBold;

}  // namespace korvant::report
