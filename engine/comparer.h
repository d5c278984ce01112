// The year-by-year comparison of two calculations (the front end passes leasing, then loan).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text.h"

namespace korvant::engine {

class TFinansiering;
class TForlop;

inline constexpr int kCompareFields = 14;
// No line starts this close to the end of the buffer.
inline constexpr std::size_t kCompareLineMargin = 250;

class TComparer {
public:
    TComparer(TFinansiering& first, TFinansiering& second) : first_(first), second_(second) {}

    // Recalculates both, writes the year lines and the sum line, and returns the first
    // calculation's status in the low and the second's in the high 16 bits; 8 in both halves
    // when the courses start on different dates.
    std::int32_t Run(const TOutBuffer& out);

private:
    TFinansiering& first_;
    TFinansiering& second_;
};

// Compare with its failure rule: -1 for a missing calculation or a failure raised while the
// text is built (what was written stays).
std::int32_t CompareCalculations(TFinansiering* first, TFinansiering* second, std::string_view name,
                                 const TOutBuffer& out) noexcept;

}  // namespace korvant::engine
