#include "engine/course/rules.h"

#include <limits>
#include <vector>

namespace korvant::engine {

namespace {

std::int32_t Clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

struct TPendingEntry {
    THendelseKind kind;
    TPackedDate date;
    std::int64_t value;
};

void AddAll(TForlop& course, const std::vector<TPendingEntry>& entries) {
    for (const TPendingEntry& e : entries) AddEntry(course, e.kind, e.date, e.value);
}

std::int64_t Tax(double taxRate, double amount) { return RoundKr64(taxRate * amount / 100.0); }

}  // namespace

TPackedDate YearEndDate(std::int32_t year) { return MakeDate(31, 12, year); }

void AddEntry(TForlop& course, THendelseKind kind, TPackedDate date, std::int64_t value) {
    THendelse e;
    e.Kind = kind;
    e.Date = date;
    e.Value = Clamp32(value);
    course.Add(e);
}

void AddLoanYearEntries(TForlop& course, const TLoanYearTerms& terms) {
    std::vector<TPendingEntry> pending;
    const TListExt<TAar>& years = course.Years();
    for (int i = years.Base(); i < years.End(); ++i) {
        const TAar& year = years[i];
        const TPackedDate date = YearEndDate(year.Year());
        const bool first = i == years.Base();
        if (first && terms.VatRegistered && terms.VatCharged)
            pending.push_back(
                {THendelseKind::MvaOppgjor, date, terms.VatInPrice - terms.InvestmentTaxInPrice});
        const TCourseSums s = year.Sums();
        std::int64_t cost = s.Interest + s.Fees;
        if (first) cost -= terms.RegistrationFee;
        pending.push_back(
            {THendelseKind::SkattKostnad, date, Tax(terms.TaxRate, static_cast<double>(cost))});
    }
    AddAll(course, pending);
}

void AddLeasingYearEntries(TForlop& course, const TLeasingYearTerms& terms) {
    std::vector<TPendingEntry> pending;
    const TListExt<TAar>& years = course.Years();
    std::vector<TCourseSums> sums;
    int courseTerms = 0;
    for (const TAar& year : years) {
        sums.push_back(year.Sums());
        courseTerms += sums.back().TermCount;
    }
    std::int64_t advance = terms.Advance;
    if (!terms.VatRegistered) advance = RoundKr64(static_cast<double>(advance) * kCourseVatFactor);
    std::size_t index = 0;
    for (const TAar& year : years) {
        const TCourseSums& s = sums[index++];
        const TPackedDate date = YearEndDate(year.Year());
        if (terms.VatRegistered)
            pending.push_back({THendelseKind::MvaOppgjor, date, s.SumIncl - s.SumExcl});
        std::int64_t cost = s.Principal + s.Interest + s.Fees;
        if (!terms.VatRegistered) cost = RoundKr64(static_cast<double>(cost) * kCourseVatFactor);
        pending.push_back(
            {THendelseKind::SkattKostnad, date, Tax(terms.TaxRate, static_cast<double>(cost))});
        if (courseTerms > 0) {
            const std::int64_t share = RoundKr64(static_cast<double>(advance) * s.TermCount /
                                                 static_cast<double>(courseTerms));
            if (share != 0)
                pending.push_back({THendelseKind::SkattForskudd, date,
                                   Tax(terms.TaxRate, static_cast<double>(share))});
        }
    }
    AddAll(course, pending);
}

std::int64_t AddDepreciation(TForlop& course, std::int64_t basis, double ratePercent,
                             double taxRate, TPackedDate start, TPackedDate end) {
    std::int64_t a = basis;
    for (std::int32_t year = YearOf(start); a > 0 && YearEndDate(year) < end; ++year) {
        const std::int64_t b =
            a > kWriteOffLimit ? RoundKr64(static_cast<double>(a) * ratePercent / 100.0) : a;
        if (b <= 0) break;
        AddEntry(course, THendelseKind::SkattAvskrivning, YearEndDate(year),
                 Tax(taxRate, static_cast<double>(b)));
        a -= b;
        if (year >= 65535) break;
    }
    return a;
}

void AddSale(TForlop& course, std::int32_t salePrice, TPackedDate saleDate,
             std::int64_t remainingTaxValue, double taxRate) {
    if (salePrice == 0) return;
    THendelse sale;
    sale.Kind = THendelseKind::Salg;
    sale.Date = saleDate;
    sale.Amount = salePrice == std::numeric_limits<std::int32_t>::min()
                      ? std::numeric_limits<std::int32_t>::max()
                      : -salePrice;
    course.Add(sale);
    if (salePrice == remainingTaxValue) return;
    const std::int64_t c =
        Tax(taxRate, static_cast<double>(static_cast<std::int64_t>(salePrice) - remainingTaxValue));
    const std::int32_t year = YearOf(saleDate);
    if (c > 0) {
        const std::int64_t quarter = RoundKr64(static_cast<double>(-c) / 4.0);
        for (std::int32_t k = 0; k < 4; ++k)
            AddEntry(course, THendelseKind::SkattSalg, YearEndDate(year + k), quarter);
    } else {
        AddEntry(course, THendelseKind::SkattSalg, YearEndDate(year), -c);
    }
}

}  // namespace korvant::engine
