// The dates of a course and the events recorded at its start.
#ifndef KORVANT_ENGINE_COURSE_COURSE_DATES_H
#define KORVANT_ENGINE_COURSE_COURSE_DATES_H

#include <cstdint>

#include "engine/course/forlop.h"

namespace korvant::engine {

// Depreciation without a sale runs until this date (compared as a packed date only).
inline constexpr TPackedDate kOpenEndDate = (2100u << 16);  // 1 January 2100

struct TCourseDateTerms {
    bool Leasing = false;
    TPackedDate PayoutDate = 0;
    TPackedDate LastTermDate = 0;
    std::int32_t TermDays = 0;
    std::int32_t UsePeriod = 0;  // months
    std::int32_t SalePrice = 0;
    TPackedDate SaleDate = 0;              // 0 = not given
    std::int32_t ContinuedRentMonths = 0;  // leasing
    std::int32_t PurchasePrice = 0;        // leasing
};

struct TCourseDates {
    TPackedDate Start = 0;
    TPackedDate AgreementEnd = 0;
    TPackedDate UseEnd = 0;
    TPackedDate ContinuedRentEnd = 0;
    TPackedDate PurchaseDate = 0;
    TPackedDate DepreciationStart = 0;
    TPackedDate DepreciationEnd = 0;
    TPackedDate SaleDate = 0;  // the sale date in effect
};

TCourseDates ComputeCourseDates(const TCourseDateTerms& terms);

struct TLoanStartTerms {
    TPackedDate Date = 0;
    std::int32_t LoanAmount = 0;
    std::int32_t ObjectPrice = 0;
    std::int32_t ImportDuty = 0;
    std::int32_t RegistrationFee = 0;
    bool VatCharged = false;
    bool VatRegistered = false;
    bool InvestmentTax = false;
    double DepreciationRate = 0.0;
    std::int32_t FeesPaid = 0;  // establishment fees paid at the start
};

struct TLoanStartValues {
    std::int64_t DepreciationBasis = 0;
    std::int64_t VatInPrice = 0;
    std::int64_t InvestmentTaxInPrice = 0;
};

// "U", then "IM" and "IA" (with import duty) or "KJ", then "G", all at the start date.
TLoanStartValues AddLoanStartEvents(TForlop& course, const TLoanStartTerms& terms);

// "F" with the advance and "G" with the fees paid at the start, both excluding VAT and both
// also when they are 0.
void AddLeasingStartEvents(TForlop& course, TPackedDate date, std::int32_t advance,
                           std::int32_t feesPaid);

// "VL" events every 12 months from the end of the agreement while before the end of the
// continued rent.
void AddContinuedRent(TForlop& course, TPackedDate agreementEnd, TPackedDate continuedRentEnd,
                      std::int32_t amount, std::int32_t termFee);

}  // namespace korvant::engine

#endif
