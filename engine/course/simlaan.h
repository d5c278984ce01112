// The loan and leasing simulations with their course of events: every payout, purchase, fee,
// term, continued rent and sale, and after the run the yearly VAT and tax entries.
#ifndef KORVANT_ENGINE_COURSE_SIMLAAN_H
#define KORVANT_ENGINE_COURSE_SIMLAAN_H

#include <cstddef>
#include <cstdint>

#include "engine/course/course_dates.h"
#include "engine/course/course_text.h"
#include "engine/course/forlop.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {

class TSimLaan : public TSimulering {
public:
    TSimLaan();
    ~TSimLaan() override;

    // Values given by the calculation before the run.
    std::int32_t ImportDuty = 0;
    std::int32_t ResidualInput = 0;
    double TaxRate = 28.0;
    double DiscountRate = 0.0;
    double DepreciationRate = 0.0;
    bool VatCharged = false;
    bool VatRegistered = false;
    bool InvestmentTax = false;
    std::int32_t TermFeeInput = 0;
    std::int32_t UsePeriod = 0;  // months
    std::int32_t SalePrice = 0;
    TPackedDate SaleDate = 0;
    // Loan only.
    std::int32_t ObjectPriceValue = 0;
    std::int32_t LoanAmountValue = 0;
    std::int32_t RegistrationFee = 0;

    // Working fields, set by the run.
    TPackedDate StartDate = 0;
    TPackedDate AgreementEnd = 0;
    TPackedDate UseEnd = 0;
    TPackedDate ContinuedRentEnd = 0;
    TPackedDate PurchaseDate = 0;
    TPackedDate DepreciationStart = 0;
    TPackedDate DepreciationEnd = 0;
    std::int64_t DepreciationBasis = 0;
    std::int64_t RemainingTaxValue = 0;
    std::int64_t VatInPrice = 0;
    std::int64_t InvestmentTaxInPrice = 0;

    const TForlop& Course() const { return course_; }

    // The course text in this simulation's layout; see WriteCourseText.
    virtual std::size_t WriteCourse(int count, char* buffer, std::size_t capacity) const;
    virtual TCourseLayout Layout() const { return TCourseLayout::Loan; }
    // SUMTOT ... SUMNETTONV of the course.
    std::int64_t CourseSum(TCourseSum which) const { return course_.Sum(which); }

    void OnTerm() override;
    void AfterRun() override;
    void AtStart() override;
    // Settles a residual given as input after the run.
    virtual void OnResidual();
    // The dates of the course, from the parameters and the values above.
    virtual void OnCourseDates();

protected:
    TForlop& MutableCourse() { return course_; }
    void ApplyCourseDates(bool leasing, std::int32_t continuedRentMonths,
                          std::int32_t purchasePrice);
    // Fees paid between SaveState and now (the establishment at the start).
    std::int32_t FeesPaidSinceSave() const;
    virtual void AddStartEvents();
    void DepreciateAndSell();
    // Every figure of the course fits 32 bits and every date has a four-digit year, else the
    // run ends with 102 or 110.
    void CheckCourse();

    TVatMode termVat_ = TVatMode::None;

private:
    TForlop course_;
};

class TSimLeasing : public TSimLaan {
public:
    TSimLeasing();
    ~TSimLeasing() override;

    std::int32_t Advance = 0;
    std::int32_t LeasingAmountValue = 0;
    std::int32_t ContinuedRentMonths = 0;
    std::int32_t ContinuedRentAmount = 0;
    std::int32_t PurchasePrice = 0;

    TCourseLayout Layout() const override { return TCourseLayout::Leasing; }

    void AfterRun() override;
    void OnCourseDates() override;

protected:
    void AddStartEvents() override;
};

}  // namespace korvant::engine

#endif
