/*
 * Runs two calculations and writes their yearly and total sums side by side as semicolon-separated
 * lines. TComparer recalculates both, stops with an empty text if either reports a status, and
 * otherwise pairs the courses year by year. TLineWriter guards the caller's buffer, and
 * CompareCalculations turns exceptions into -1.
 */
#include "engine/comparer.h"

#include <array>
#include <cstring>
#include <optional>

#include "engine/course/forlop.h"
#include "engine/finansiering.h"
#include "engine/inputs.h"

namespace korvant::engine {
namespace {

// Masking keeps a negative status from spilling into the other half: -1 and 0 give 0x0000FFFF. Two
// statuses of 8 give 0x00080008.
std::int32_t packStatuses(std::int32_t first, std::int32_t second) {
    const auto low = static_cast<std::uint32_t>(first) & 0xFFFFu;
    const auto high = static_cast<std::uint32_t>(second) & 0xFFFFu;
    return static_cast<std::int32_t>((high << 16) | low);
}

// Zero becomes an empty field, so in the text it looks the same as a year the course does not
// have.
std::string valueField(std::int64_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

std::int64_t taxEffects(const TCourseSums& s) {
    return s.Value(THendelseKind::SkattKostnad) + s.Value(THendelseKind::SkattForskudd) +
           s.Value(THendelseKind::SkattSalg) + s.Value(THendelseKind::SkattAvskrivning);
}

// The six value pairs of a line; a course without the bucket leaves its fields empty.
void appendPairs(std::string& line, const std::optional<TCourseSums>& a,
                 const std::optional<TCourseSums>& b) {
    // Adds one value from each course, first then second. With 500 in the first and no such year
    // in the second it appends "500;;".
    auto pair = [&](auto get) {
        line += a ? valueField(get(*a)) : std::string();
        line += ';';
        line += b ? valueField(get(*b)) : std::string();
        line += ';';
    };
    pair([](const TCourseSums& s) { return s.SumIncl; });
    pair([](const TCourseSums& s) { return s.SumExcl; });
    pair([](const TCourseSums& s) { return taxEffects(s); });
    pair([](const TCourseSums& s) { return s.Value(THendelseKind::MvaOppgjor); });
    pair([](const TCourseSums& s) { return s.Net; });
    pair([](const TCourseSums& s) { return s.NPV; });
    line.pop_back();  // the 14th field has no ";"
    line += '\r';
}

// Appends whole lines while they start before the margin and fit with the NUL.
class TLineWriter {
public:
    explicit TLineWriter(const TOutBuffer& out) : out_(out) { out_.Clear(); }

    void Write(const std::string& line) {
        if (!out_.Present() || full_) return;
        const std::size_t capacity = out_.capacity;
        // The capacity is compared first because the unsigned subtraction would wrap for a small
        // buffer. With a capacity of 1000 the last permitted start is 749.
        if (capacity < kCompareLineMargin || pos_ >= capacity - kCompareLineMargin ||
            pos_ + line.size() > capacity) {
            // Stays set, so a shorter line later on cannot slip in after one that was dropped.
            full_ = true;
            return;
        }
        std::memcpy(out_.data + pos_, line.data(), line.size());
        pos_ += line.size();
        out_.data[pos_] = '\0';
    }

private:
    const TOutBuffer& out_;
    std::size_t pos_ = 0;
    bool full_ = false;
};

}  // namespace

std::int32_t TComparer::Run(const TOutBuffer& out) {
    TLineWriter writer(out);
    first_.Calculate();
    // Runs even when the first calculation failed, so that the result carries both statuses.
    second_.Calculate();
    std::int32_t firstStatus = first_.Status();
    std::int32_t secondStatus = second_.Status();
    if (firstStatus != 0 || secondStatus != 0) return packStatuses(firstStatus, secondStatus);

    const TForlop* a = first_.Course();
    const TForlop* b = second_.Course();
    if (a == nullptr || b == nullptr) throw std::runtime_error("Beregningen har ikke noe forløp");
    // Different start dates do not stop the comparison: the lines are still written, and only the
    // returned statuses tell.
    if (first_.CourseStart() != second_.CourseStart()) {
        firstStatus = kStatusStartDatesDiffer;
        secondStatus = kStatusStartDatesDiffer;
    }

    // Years are paired by position, not by calendar year, and the label comes from the first
    // course while it lasts. With 3 and 5 years, the last two lines take their year from the
    // second course and leave the first's fields empty.
    for (int i = 0; i < a->YearCount() || i < b->YearCount(); ++i) {
        std::optional<TCourseSums> sa;
        std::optional<TCourseSums> sb;
        if (i < a->YearCount()) sa = a->YearSums(i);
        if (i < b->YearCount()) sb = b->YearSums(i);
        const std::int32_t year = i < a->YearCount() ? a->Year(i).Year() : b->Year(i).Year();
        std::string line = "A;" + std::to_string(year) + ";";
        appendPairs(line, sa, sb);
        writer.Write(line);
    }
    std::string sum = "S;;";
    appendPairs(sum, a->Totals(), b->Totals());
    writer.Write(sum);
    return packStatuses(firstStatus, secondStatus);
}

std::int32_t CompareCalculations(TFinansiering* first, TFinansiering* second,
                                 std::string_view /*name*/, const TOutBuffer& out) noexcept {
    if (first == nullptr || second == nullptr) {
        // No TLineWriter is created on this path, so the buffer has to be cleared here.
        out.Clear();
        return -1;
    }
    try {
        return TComparer(*first, *second).Run(out);
    } catch (...) {
        return -1;
    }
}

}  // namespace korvant::engine
