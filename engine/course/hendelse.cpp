/*
 * Holds the rounding and VAT arithmetic that the course sums rest on, and the codes for its event
 * lines. An event stores one amount and its VAT mode; the two amount methods derive the other side
 * on demand and round through RoundKr64.
 */
#include "engine/course/hendelse.h"

#include <cmath>
#include <limits>

namespace korvant::engine {

std::int64_t RoundKr64(double value) {
    if (std::isnan(value)) return 0;
    // 2^62 keeps every sum of such values clear of overflow.
    constexpr double kLimit = 4611686018427387904.0;
    // Converting a double outside the 64-bit range is undefined, so large values are caught before
    // the cast.
    if (value >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (value <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::int32_t RoundKr(double value) {
    const std::int64_t r = RoundKr64(value);
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// 1000 excluding VAT gives 1250. The result is 64 bits because a quarter added to a large 32-bit
// amount can leave that range.
std::int64_t THendelse::AmountInclVat() const {
    if (VatMode == TVatMode::ExclVat) return RoundKr64(Amount * kCourseVatFactor);
    return Amount;
}

std::int64_t THendelse::AmountExclVat() const {
    if (VatMode == TVatMode::InclVat) return RoundKr64(Amount / kCourseVatFactor);
    // An amount without VAT is the same in both methods, so it counts equally in SumIncl and
    // SumExcl.
    return Amount;
}

bool THendelse::IsPayment() const {
    const int k = static_cast<int>(Kind);
    return k >= 1 && k < kFirstEntryKind;
}

std::string_view HendelseCode(THendelseKind kind) {
    switch (kind) {
        case THendelseKind::Utbetaling: return "U";
        case THendelseKind::Forskudd: return "F";
        case THendelseKind::Etablering: return "G";
        case THendelseKind::Termin: return "T";
        case THendelseKind::VidereLeie: return "VL";
        case THendelseKind::Kjop: return "KJ";
        case THendelseKind::ImportKjop: return "IM";
        case THendelseKind::ImportAvgift: return "IA";
        case THendelseKind::Salg: return "SA";
        default: return "";
    }
}

}  // namespace korvant::engine
