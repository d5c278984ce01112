// Rounding and saturating conversions shared by the engine's calculations.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace korvant::engine {

// Nearest integer, halves to even; NaN gives 0.
inline double RoundHalfEven(double x) {
    if (std::isnan(x)) return 0.0;
    const double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

// A real value as int32, saturating at the ends of the range (NaN gives 0).
inline std::int32_t SaturateToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

inline std::int32_t SaturateToInt32(std::int64_t x) {
    if (x > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (x < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

// Whether x, rounded, is a value of the int32 range (NaN is not).
inline bool FitsInt32(double x) {
    return x >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 0.5 &&
           x < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 0.5;
}

// round-half-even(x) as int32, saturating.
inline std::int32_t RoundToInt32(double x) { return SaturateToInt32(RoundHalfEven(x)); }

// Whole numbers as the engine writes them: plain digits, "-" for negatives.
inline std::string IntText(std::int64_t value) { return std::to_string(value); }

}  // namespace korvant::engine
