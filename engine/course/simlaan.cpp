#include "engine/course/simlaan.h"

#include "engine/course/rules.h"
#include "engine/numbers.h"

namespace korvant::engine {

namespace {

TAccumulators Snapshot(const TSimState& s) {
    TAccumulators a;
    a.Balance = s.Balance;
    a.AccruedInterest = s.AccruedInterest;
    a.AccruedFees = s.AccruedFees;
    a.SecondLine = s.SecondLine;
    a.TotalPaidOut = s.TotalPaidOut;
    a.TotalPaid = s.TotalPaid;
    a.TotalFees = s.TotalFees;
    a.TotalInterest = s.TotalInterest;
    a.TotalSecondLine = s.TotalSecondLine;
    return a;
}

}  // namespace

TSimLaan::TSimLaan() = default;
TSimLaan::~TSimLaan() = default;

std::size_t TSimLaan::WriteCourse(int count, char* buffer, std::size_t capacity) const {
    return WriteCourseText(course_, Layout(), count, buffer, capacity);
}

void TSimLaan::OnTerm() {
    const TPackedDate date = Current;
    // Before the first due date the core pays nothing; that is no term of the course.
    const bool paid = Current >= FirstDue;
    const TAccumulators before = Snapshot(*this);
    TSimulering::OnTerm();
    if (!paid) return;
    const double principal = (Balance - before.Balance) + (TotalPaidOut - before.TotalPaidOut);
    const double interest =
        (AccruedInterest - before.AccruedInterest) + (TotalInterest - before.TotalInterest);
    const double fees = (AccruedFees - before.AccruedFees) + (TotalFees - before.TotalFees);
    THendelse term;
    term.Kind = THendelseKind::Termin;
    term.Date = date;
    term.VatMode = termVat_;
    const std::int64_t amount = RoundKr64(principal) + RoundKr64(interest) + RoundKr64(fees);
    if (!FitsInt32(principal) || !FitsInt32(interest) || !FitsInt32(fees) ||
        !FitsInt32(static_cast<double>(amount) *
                   (termVat_ == TVatMode::ExclVat ? kCourseVatFactor : 1.0))) {
        // A payment beyond 32 bits is no figure of the course: the run ends with its status.
        Status = simstatus::RateTooLarge;
        return;
    }
    term.Principal = RoundKr(principal);
    term.Interest = RoundKr(interest);
    term.Fees = RoundKr(fees);
    term.Amount = static_cast<std::int32_t>(amount);
    course_.Add(term);
}

std::int32_t TSimLaan::FeesPaidSinceSave() const {
    return RoundKr((AccruedFees - Saved.AccruedFees) + (TotalFees - Saved.TotalFees));
}

void TSimLaan::AtStart() {
    TSimulering::AtStart();
    course_.Clear();
    OnCourseDates();
    course_.SetDiscountRate(DiscountRate);
    course_.SetCalendar(static_cast<TCalendar>(Calendar));
    AddStartEvents();
}

void TSimLaan::ApplyCourseDates(bool leasing, std::int32_t continuedRentMonths,
                                std::int32_t purchasePrice) {
    TCourseDateTerms t;
    t.Leasing = leasing;
    t.PayoutDate = PayoutDate;
    t.LastTermDate = LastTermDate;
    t.TermDays = TermDays;
    t.UsePeriod = UsePeriod;
    t.SalePrice = SalePrice;
    t.SaleDate = SaleDate;
    t.ContinuedRentMonths = continuedRentMonths;
    t.PurchasePrice = purchasePrice;
    const TCourseDates d = ComputeCourseDates(t);
    StartDate = d.Start;
    AgreementEnd = d.AgreementEnd;
    UseEnd = d.UseEnd;
    ContinuedRentEnd = d.ContinuedRentEnd;
    PurchaseDate = d.PurchaseDate;
    DepreciationStart = d.DepreciationStart;
    DepreciationEnd = d.DepreciationEnd;
    SaleDate = d.SaleDate;
}

void TSimLaan::OnCourseDates() { ApplyCourseDates(false, 0, 0); }

void TSimLaan::AddStartEvents() {
    TLoanStartTerms t;
    t.Date = StartDate;
    t.LoanAmount = LoanAmountValue;
    t.ObjectPrice = ObjectPriceValue;
    t.ImportDuty = ImportDuty;
    t.RegistrationFee = RegistrationFee;
    t.VatCharged = VatCharged;
    t.VatRegistered = VatRegistered;
    t.InvestmentTax = InvestmentTax;
    t.DepreciationRate = DepreciationRate;
    t.FeesPaid = FeesPaidSinceSave();
    const TLoanStartValues v = AddLoanStartEvents(course_, t);
    DepreciationBasis = v.DepreciationBasis;
    VatInPrice = v.VatInPrice;
    InvestmentTaxInPrice = v.InvestmentTaxInPrice;
}

void TSimLaan::OnResidual() {
    // A balance the end program has paid (a loan's final balance, paid with its last term)
    // is not opened again: the course and the cash flows hold that payment once.
    if (ResidualInput == 0 || RoundKr64(Balance) == 0) return;
    Carry = RoundKr(-RoundKr64(static_cast<double>(ResidualInput) + Balance));
    RunProgram("BA");
}

void TSimLaan::DepreciateAndSell() {
    RemainingTaxValue = AddDepreciation(course_, DepreciationBasis, DepreciationRate, TaxRate,
                                        DepreciationStart, DepreciationEnd);
    if (SalePrice != 0) AddSale(course_, SalePrice, SaleDate, RemainingTaxValue, TaxRate);
}

void TSimLaan::CheckCourse() {
    if (!CourseFitsInt32(course_)) {
        Status = simstatus::RateTooLarge;
        return;
    }
    // Course dates are written with four-digit years.
    if (course_.YearCount() > 0 && course_.Years().Last().Year() > kLastCourseYear)
        Status = simstatus::TooLong;
}

void TSimLaan::AfterRun() {
    TSimulering::AfterRun();
    OnResidual();
    TLoanYearTerms terms;
    terms.VatRegistered = VatRegistered;
    terms.VatCharged = VatCharged;
    terms.VatInPrice = VatInPrice;
    terms.InvestmentTaxInPrice = InvestmentTaxInPrice;
    terms.RegistrationFee = RegistrationFee;
    terms.TaxRate = TaxRate;
    AddLoanYearEntries(course_, terms);
    DepreciateAndSell();
    CheckCourse();
}

TSimLeasing::TSimLeasing() { termVat_ = TVatMode::ExclVat; }
TSimLeasing::~TSimLeasing() = default;

void TSimLeasing::OnCourseDates() { ApplyCourseDates(true, ContinuedRentMonths, PurchasePrice); }

void TSimLeasing::AddStartEvents() {
    AddLeasingStartEvents(MutableCourse(), StartDate, Advance, FeesPaidSinceSave());
}

void TSimLeasing::AfterRun() {
    TSimulering::AfterRun();
    OnResidual();
    if (ContinuedRentMonths != 0)
        AddContinuedRent(MutableCourse(), AgreementEnd, ContinuedRentEnd, ContinuedRentAmount,
                         TermFeeInput);
    AddLeasingYearEntries(MutableCourse(), {VatRegistered, Advance, TaxRate});
    if (PurchasePrice != 0) {
        DepreciationBasis = PurchasePrice;
        THendelse purchase;
        purchase.Kind = THendelseKind::Kjop;
        purchase.Date = PurchaseDate;
        purchase.Amount = PurchasePrice;
        MutableCourse().Add(purchase);
    }
    DepreciateAndSell();
    CheckCourse();
}

}  // namespace korvant::engine
