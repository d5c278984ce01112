/*
 * Keeps events in date order inside year buckets and derives the sums from them. TForlop::Add
 * picks or creates the bucket, and TAar::Add places the event within it. Nothing is cached: each
 * call for sums walks the events again, so changes to events or to the discount rate show at once.
 * A year's sums need its owner, because discounting starts at the first event of the whole course.
 * The last functions look up a sum by key, pick it from the totals and test whether the figures
 * fit 32 bits.
 */
#include "engine/course/forlop.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

namespace korvant::engine {

// Kind 10 is stored at index 0 and kind 14 at index 4; the range check keeps other kinds from
// indexing outside the array.
std::int64_t TCourseSums::Value(THendelseKind kind) const {
    const int k = static_cast<int>(kind);
    if (k < kFirstEntryKind || k > kLastKind) return 0;
    return Values[static_cast<std::size_t>(k - kFirstEntryKind)];
}

std::int64_t TCourseSums::ValueAll() const {
    std::int64_t all = 0;
    for (std::int64_t v : Values) all += v;
    return all;
}

TCourseSums& TCourseSums::operator+=(const TCourseSums& other) {
    SumIncl += other.SumIncl;
    SumExcl += other.SumExcl;
    Principal += other.Principal;
    Fees += other.Fees;
    Interest += other.Interest;
    for (std::size_t i = 0; i < Values.size(); ++i) Values[i] += other.Values[i];
    Net += other.Net;
    // Present values are added as already rounded per year, so the total equals the sum of the
    // figures in the year lines.
    NPV += other.NPV;
    TermCount += other.TermCount;
    return *this;
}

THendelse& TAar::Add(const THendelse& event) {
    int at = events_.End();
    while (at > events_.Base() && events_[at - 1].Date > event.Date) --at;
    // The returned reference stays valid when more events are added, since the list holds pointers
    // and moves only those. Changing Date through it would break the order, as nothing sorts
    // again.
    return events_.Insert(at, std::make_unique<THendelse>(event));
}

TCourseSums TAar::Sums() const {
    TCourseSums s;
    for (const THendelse& e : events_) {
        s.SumIncl += e.AmountInclVat();
        s.SumExcl += e.AmountExclVat();
        s.Principal += e.Principal;
        s.Fees += e.Fees;
        s.Interest += e.Interest;
        const int k = static_cast<int>(e.Kind);
        if (k >= kFirstEntryKind && k <= kLastKind)
            s.Values[static_cast<std::size_t>(k - kFirstEntryKind)] += e.Value;
        if (e.Kind == THendelseKind::Termin) ++s.TermCount;
    }
    // Values are positive in the customer's favour and therefore lower the net: 1250 paid with a
    // VAT settlement of 250 gives 1000.
    s.Net = s.SumIncl - s.ValueAll();
    // A year without an owner has no rate or start date, so its present value is its net.
    s.NPV = owner_ ? owner_->PresentValue(year_, s.Net) : s.Net;
    return s;
}

THendelse& TForlop::Add(const THendelse& event) {
    const std::int32_t year = YearOf(event.Date);
    // The search runs from the end, so events added in date order are placed at once. With years
    // 2024 and 2026, an event in 2025 stops at index 1 and its new bucket goes between them.
    int at = years_.End();
    while (at > years_.Base() && years_[at - 1].Year() > year) --at;
    if (at > years_.Base() && years_[at - 1].Year() == year) return years_[at - 1].Add(event);
    // The bucket stores this as its owner, so the course must stay at the same address while it
    // has years.
    TAar& bucket = years_.Insert(at, std::make_unique<TAar>(this, year));
    return bucket.Add(event);
}

const TAar* TForlop::FindYear(std::int32_t year) const {
    for (const TAar& y : years_)
        if (y.Year() == year) return &y;
    return nullptr;
}

TPackedDate TForlop::FirstDate() const {
    if (years_.Empty() || years_.First().Events().Empty()) return 0;
    return years_.First().Events().First().Date;
}

std::int64_t TForlop::PresentValue(std::int32_t year, std::int64_t net) const {
    // A rate of -100 % or below has no discount factor: the value is left undiscounted.
    const double base = 1.0 + discountRate_ / 100.0;
    // The negated comparison also catches a rate that is not a number.
    if (net == 0 || discountRate_ == 0.0 || !(base > 0.0)) return net;
    const TDayNumber from = DayNumber(FirstDate(), calendar_);
    // The whole net of a year is treated as falling on 1 January of the next year, whatever the
    // dates of its events. With a rate of 5 and a span of 730 days, t is 730 / 365.25, about
    // 1.9986, and a net of 110250 becomes about 100007.
    const TDayNumber to = DayNumber(MakeDate(1, 1, year + 1), calendar_);
    const double t = static_cast<double>(to - from) / 365.25;
    // Bounded far beyond any real amount, so that summing the years cannot overflow.
    constexpr double kLimit = 1e15;
    const double value = static_cast<double>(net) / std::pow(base, t);
    if (!std::isfinite(value))
        return value < 0 ? static_cast<std::int64_t>(-kLimit) : static_cast<std::int64_t>(kLimit);
    return RoundKr64(std::clamp(value, -kLimit, kLimit));
}

TCourseSums TForlop::Totals() const {
    TCourseSums total;
    for (const TAar& y : years_) total += y.Sums();
    return total;
}

std::optional<TCourseSum> CourseSumFromKey(std::string_view key) {
    struct Entry {
        std::string_view name;
        TCourseSum sum;
    };
    // Names must be in upper case, because only the key is converted before comparing.
    static constexpr Entry kKeys[] = {
        {"SUMTOT", TCourseSum::Tot},           {"SUMTOTEXMVA", TCourseSum::TotExMva},
        {"SUMSKATTEFF", TCourseSum::SkattEff}, {"SUMMVA", TCourseSum::Mva},
        {"SUMNETTO", TCourseSum::Netto},       {"SUMNETTONV", TCourseSum::NettoNv},
    };
    for (const Entry& entry : kKeys) {
        // Equal length is required first: it keeps "SUMTOT" from matching "SUMTOTEXMVA" and keeps
        // the index below inside the name.
        if (entry.name.size() != key.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(key[i])) == entry.name[i];
        if (same) return entry.sum;
    }
    return std::nullopt;
}

namespace {

bool fits(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// Combined figures are tested as well as their parts, since two parts of 1500000000 each fit while
// their sum of 3000000000 does not. The combinations are those that the text lines, CourseSumOf
// and the tax effects add up.
bool sumsFit(const TCourseSums& s) {
    for (std::int64_t v :
         {s.SumIncl, s.SumExcl, s.Principal, s.Fees, s.Interest, s.Net, s.NPV, s.Interest + s.Fees,
          s.ValueAll(),
          s.Value(THendelseKind::SkattAvskrivning) + s.Value(THendelseKind::SkattSalg),
          s.Value(THendelseKind::SkattKostnad) + s.Value(THendelseKind::SkattForskudd) +
              s.Value(THendelseKind::SkattAvskrivning),
          s.Value(THendelseKind::SkattKostnad) + s.Value(THendelseKind::SkattForskudd) +
              s.Value(THendelseKind::SkattAvskrivning) + s.Value(THendelseKind::SkattSalg)})
        if (!fits(v)) return false;
    for (std::int64_t v : s.Values)
        if (!fits(v)) return false;
    return true;
}

}  // namespace

bool CourseFitsInt32(const TForlop& course) {
    // Every sum is a signed sum of the events' parts: when their sizes together fit, so does
    // each sum, and present values do not grow while the discount rate is not negative.
    if (course.DiscountRate() >= 0.0) {
        // This shortcut can only answer yes. A size that is too large proves nothing, because
        // payments of opposite sign may cancel, so the exact check below decides.
        double size = 0.0;
        for (const TAar& year : course.Years())
            for (const THendelse& e : year.Events())
                size += std::abs(double(e.Amount)) * kCourseVatFactor +
                        std::abs(double(e.Principal)) + std::abs(double(e.Fees)) +
                        std::abs(double(e.Interest)) + std::abs(double(e.Value));
        if (size < std::numeric_limits<std::int32_t>::max() - 1.0) return true;
    }
    TCourseSums total;
    for (const TAar& year : course.Years()) {
        const TCourseSums sums = year.Sums();
        // Each year is tested alone, as 3000000000 in one year and -3000000000 in another would
        // give a total that fits.
        if (!sumsFit(sums)) return false;
        // An event's own amount is 32 bits; only VAT added on top can leave the range.
        constexpr double kLargestBeforeVat =
            std::numeric_limits<std::int32_t>::max() / kCourseVatFactor;
        // Single events are tested too, since a negative event can hide a large one in the year's
        // sum. The limit is about 1717986917; smaller amounts skip the exact calculation.
        for (const THendelse& e : year.Events())
            if (e.VatMode == TVatMode::ExclVat && std::abs(double(e.Amount)) > kLargestBeforeVat &&
                !fits(e.AmountInclVat()))
                return false;
        total += sums;
    }
    return sumsFit(total);
}

std::int64_t CourseSumOf(const TCourseSums& t, TCourseSum which) {
    switch (which) {
        case TCourseSum::Tot: return t.SumIncl;
        case TCourseSum::TotExMva: return t.SumExcl;
        case TCourseSum::SkattEff:
            // The tax effect of a sale, SkattSalg, is not part of this sum, though it does count
            // in Net.
            return t.Value(THendelseKind::SkattKostnad) + t.Value(THendelseKind::SkattForskudd) +
                   t.Value(THendelseKind::SkattAvskrivning);
        case TCourseSum::Mva: return t.Value(THendelseKind::MvaOppgjor);
        case TCourseSum::Netto: return t.Net;
        case TCourseSum::NettoNv: return t.NPV;
    }
    return 0;
}

}  // namespace korvant::engine
