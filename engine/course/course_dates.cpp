/*
 * Works out the key dates of a loan or lease and files its opening payments and yearly continued
 * rents in a course. The date function only computes and returns, while the others append events
 * through TForlop::Add. That method keeps the call order for events sharing a date, so the order
 * of the calls here becomes the order of the event lines in the course text.
 */
#include "engine/course/course_dates.h"

#include <algorithm>
#include <limits>

#include "engine/dates.h"

namespace korvant::engine {

namespace {

THendelse Payment(THendelseKind kind, TPackedDate date, std::int32_t amount, TVatMode vat) {
    THendelse e;
    e.Kind = kind;
    e.Date = date;
    e.Amount = amount;
    e.VatMode = vat;
    return e;
}

// Plain -v would overflow for -2147483648, whose positive counterpart does not fit 32 bits; the
// result is then 2147483647.
std::int32_t Negated(std::int32_t v) {
    return v == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                         : -v;
}

}  // namespace

TCourseDates ComputeCourseDates(const TCourseDateTerms& t) {
    TCourseDates d;
    d.Start = t.PayoutDate;
    // The division drops part months: 90 days give 3 months, 45 give 1 and fewer than 30 give 0.
    d.AgreementEnd = AddMonths(t.LastTermDate, t.TermDays / 30);
    d.UseEnd = AddMonths(d.Start, t.UsePeriod);
    d.SaleDate = t.SaleDate;
    // Only a sale price makes the sale count. A given sale date then replaces the end of use;
    // without one the sale falls on the end of use derived from UsePeriod. With no price, a given
    // date is passed on but moves nothing.
    if (t.SalePrice != 0) {
        if (t.SaleDate != 0) d.UseEnd = t.SaleDate;
        d.SaleDate = d.UseEnd;
    }
    const TPackedDate depreciationEnd = t.SalePrice != 0 ? d.SaleDate : kOpenEndDate;
    // A loan is finished here, so its continued rent and purchase dates stay 0.
    if (!t.Leasing) {
        d.AgreementEnd = AddMonths(d.AgreementEnd, 1);
        d.DepreciationStart = d.Start;
        d.DepreciationEnd = depreciationEnd;
        return d;
    }
    if (t.ContinuedRentMonths != 0)
        d.ContinuedRentEnd = AddMonths(d.AgreementEnd, t.ContinuedRentMonths);
    if (t.PurchasePrice != 0) {
        // A date that was not set is 0 and compares below any real date, so without continued rent
        // the purchase falls on the end of the agreement.
        d.PurchaseDate = std::max(d.AgreementEnd, d.ContinuedRentEnd);
        d.DepreciationStart = d.PurchaseDate;
        d.DepreciationEnd = depreciationEnd;
    }
    d.UseEnd = std::max({d.UseEnd, d.ContinuedRentEnd, d.PurchaseDate});
    return d;
}

TLoanStartValues AddLoanStartEvents(TForlop& course, const TLoanStartTerms& t) {
    TLoanStartValues v;
    const bool deductsVat = t.VatRegistered && t.VatCharged;
    if (t.DepreciationRate != 0.0) {
        double price = t.ObjectPrice;
        if (deductsVat) {
            // With deductible VAT, a price of 125000 gives 125000 / 1.25 = 100000, or 107000 with
            // investment tax. The registration fee and import duty are added afterwards, untouched
            // by either factor.
            if (t.InvestmentTax) price *= 1.07;
            price /= kCourseVatFactor;
        }
        v.DepreciationBasis = RoundKr64(price) + t.RegistrationFee + t.ImportDuty;
    }
    if (deductsVat) {
        v.VatInPrice = RoundKr64(t.ObjectPrice / kCourseVatFactor * 0.25);
        if (t.InvestmentTax)
            v.InvestmentTaxInPrice = RoundKr64(t.ObjectPrice / kCourseVatFactor * 0.07);
    }
    const TVatMode priceVat = t.VatCharged ? TVatMode::InclVat : TVatMode::None;
    if (t.LoanAmount != 0)
        course.Add(
            Payment(THendelseKind::Utbetaling, t.Date, Negated(t.LoanAmount), TVatMode::None));
    if (t.ImportDuty != 0) {
        course.Add(Payment(THendelseKind::ImportKjop, t.Date, t.ObjectPrice, priceVat));
        course.Add(Payment(THendelseKind::ImportAvgift, t.Date, t.ImportDuty, TVatMode::None));
    } else {
        course.Add(Payment(THendelseKind::Kjop, t.Date, t.ObjectPrice, priceVat));
    }
    THendelse fee = Payment(THendelseKind::Etablering, t.Date, t.FeesPaid, TVatMode::None);
    // The amount is repeated in Fees because the interest and fees column of the loan text reads
    // that field, not Amount.
    fee.Fees = t.FeesPaid;
    course.Add(fee);
    return v;
}

void AddLeasingStartEvents(TForlop& course, TPackedDate date, std::int32_t advance,
                           std::int32_t feesPaid) {
    course.Add(Payment(THendelseKind::Forskudd, date, advance, TVatMode::ExclVat));
    THendelse fee = Payment(THendelseKind::Etablering, date, feesPaid, TVatMode::ExclVat);
    fee.Fees = feesPaid;
    course.Add(fee);
}

void AddContinuedRent(TForlop& course, TPackedDate agreementEnd, TPackedDate continuedRentEnd,
                      std::int32_t amount, std::int32_t termFee) {
    if (amount == 0) return;
    TPackedDate previous = 0;
    for (int k = 0;; ++k) {
        // Counted from the agreement end each time, not from the previous date, so an adjusted day
        // in one year cannot carry over to the next. The end is exclusive: 15 months of rent give
        // events at months 0 and 12, and 12 months give only the first.
        const TPackedDate date = AddMonths(agreementEnd, 12 * k);
        // AddMonths saturates at the last year; a date that no longer moves ends the rent.
        if (date >= continuedRentEnd || (k > 0 && date <= previous)) break;
        THendelse rent = Payment(THendelseKind::VidereLeie, date, amount, TVatMode::ExclVat);
        rent.Fees = termFee;
        // The subtraction is done in 64 bits and clamped, since a large negative amount less a fee
        // can leave the 32-bit range.
        rent.Principal = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(amount) - termFee, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
        course.Add(rent);
        previous = date;
    }
}

}  // namespace korvant::engine
