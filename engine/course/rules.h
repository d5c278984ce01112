// The entries of the course computed once the run is over: yearly VAT settlement and tax
// effects, declining-balance depreciation and the sale.
#ifndef KORVANT_ENGINE_COURSE_RULES_H
#define KORVANT_ENGINE_COURSE_RULES_H

#include <cstdint>

#include "engine/course/forlop.h"

namespace korvant::engine {

// A balance at or below this is written off whole.
inline constexpr std::int64_t kWriteOffLimit = 14999;

// 31 December of a year.
TPackedDate YearEndDate(std::int32_t year);

// Adds a VAT or tax entry (kinds 10-14) at the date with the value.
void AddEntry(TForlop& course, THendelseKind kind, TPackedDate date, std::int64_t value);

struct TLoanYearTerms {
    bool VatRegistered = false;
    bool VatCharged = false;
    std::int64_t VatInPrice = 0;
    std::int64_t InvestmentTaxInPrice = 0;
    std::int32_t RegistrationFee = 0;  // not deductible as interest in the first year
    double TaxRate = 0.0;
};

struct TLeasingYearTerms {
    bool VatRegistered = false;
    std::int32_t Advance = 0;
    double TaxRate = 0.0;
};

// Entries at 31 December of every year bucket, computed from the events so far and added
// once all years are done.
void AddLoanYearEntries(TForlop& course, const TLoanYearTerms& terms);
void AddLeasingYearEntries(TForlop& course, const TLeasingYearTerms& terms);

// Declining balance from the year of `start` while 31 December lies before `end`: a kind-13
// entry per year. Returns the remaining tax value. A year that writes nothing off ends the
// depreciation, since no later year could write anything off either.
std::int64_t AddDepreciation(TForlop& course, std::int64_t basis, double ratePercent,
                             double taxRate, TPackedDate start, TPackedDate end);

// The "SA" event and the tax on the gain (spread over four years) or on the loss.
void AddSale(TForlop& course, std::int32_t salePrice, TPackedDate saleDate,
             std::int64_t remainingTaxValue, double taxRate);

}  // namespace korvant::engine

#endif
