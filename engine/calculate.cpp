// The recipes that turn the inputs of a leasing or loan calculation into simulation
// parameters, run the simulation and hand it what the course of events needs.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "engine/course/simlaan.h"
#include "engine/finansiering.h"
#include "engine/numbers.h"
#include "engine/sim/parameters.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

constexpr std::uint16_t kCoreTextRoom = 64;
// Part of an establishment fee above 1689 kroner that is a registration fee.
constexpr std::int32_t kRegistrationFee = 1690;
constexpr std::int32_t kMaxContinuedRentMonths = 99 * 12;

// Dates go to the core with a two-digit year where that reads back as the same year; outside
// the pivot window the year is written in full so it cannot be mistaken for another century.
std::string coreDate(TPackedDate date) {
    const int year = YearOf(date);
    const bool twoDigits = year >= kTwoDigitYearPivot && year < kTwoDigitYearPivot + 100;
    return FormatDate(date, twoDigits ? "DD.MM.YY" : "DD.MM.YYYY");
}

// A whole-number input as the simulation reads it: the number the checks accepted, written
// plainly, so the simulation never reads a text differently from the checks.
std::string wholeText(const TInputs& inputs, std::string_view key) {
    return IntText(inputs.GetInt(key));
}

int monthsClamped(std::int64_t months) {
    return static_cast<int>(std::clamp<std::int64_t>(months, -1'000'000, 1'000'000));
}

std::int64_t durationMonths(const TInputs& inputs) {
    return std::int64_t{inputs.GetInt("LOPETIDY")} * 12 + inputs.GetInt("LOPETIDM");
}

std::int64_t durationDays(const TInputs& inputs) {
    return std::int64_t{inputs.GetInt("LOPETIDY")} * 360 +
           std::int64_t{inputs.GetInt("LOPETIDM")} * 30;
}

void applyLeasingParameters(TSimulering& sim, const TInputs& in) {
    const TPackedDate start = in.GetDate("DATO");
    sim.SetParameter(param::Calendar, "366");
    sim.SetParameter(param::TermProgram, "AREBOFK");
    sim.SetParameter(param::TermZeroProgram, "X");
    sim.SetParameter(param::TermAmount, "LEASING");
    sim.SetParameter(param::InterestMethod, "0");
    sim.SetParameter(param::EstablishmentProgram, "BROF");
    sim.SetParameter(param::Rate, RateParameter(in));
    sim.SetParameter(param::InterestMethod, "1");
    sim.SetParameter(param::TermLength, wholeText(in, "TERMLEN"));
    sim.SetParameter(param::LoanAmount,
                     IntText(std::int64_t{LeasingAmount(in)} - in.GetInt("FORSKUDD")));
    sim.SetParameter(param::PayoutDate, coreDate(start));
    sim.SetParameter(param::FirstDue, coreDate(start));
    sim.SetParameter(param::Duration, IntText(durationDays(in)));
    sim.SetParameter(param::TermFee, wholeText(in, "PROVISJON"));
    sim.SetParameter(param::EstablishmentFee, wholeText(in, "ETBLGBYR"));
    if (const std::int32_t residual = in.GetInt("SLUTTSLD"); residual != 0) {
        sim.TargetBalance = residual;
        sim.Residual = residual;
        sim.EndProgram.Assign("B");
    }
    sim.LastTermDate =
        AddMonths(start, monthsClamped(durationMonths(in) - in.GetInt("TERMLEN") / 30));
}

void applyLoanParameters(TSimulering& sim, const TInputs& in) {
    const TPackedDate start = in.GetDate("DATO");
    const std::int32_t termMonths = in.GetInt("TERMLEN") / 30;
    sim.SetParameter(param::Calendar, "366");
    sim.SetParameter(param::InterestMethod, "0");
    sim.SetParameter(param::EstablishmentProgram, "BROF");
    if (SameText(LoanTypeName(in), "Annuitet")) {
        sim.SetParameter(param::TermProgram, "AROBF");
        sim.SetParameter(param::TermZeroProgram, "UR");
        sim.SetParameter(param::FirstTermProgram, "CAROBF");
    } else {
        sim.SetParameter(param::TermProgram, "AREBOFK");
        sim.SetParameter(param::TermAmount, "stdavdrag");
        sim.SetParameter(param::TermProgram, "BROF");
    }
    sim.SetParameter(param::Rate, RateParameter(in));
    sim.SetParameter(param::InterestMethod, "0");
    sim.SetParameter(param::TermLength, wholeText(in, "TERMLEN"));
    sim.SetParameter(param::LoanAmount, IntText(in.GetInt("LBELOP")));
    if (in.GetInt("SLUTTSLD") != 0) sim.SetParameter(param::TermAmount, "NBLNSLUTTSALDO");
    sim.SetParameter(param::PayoutDate, coreDate(start));
    sim.SetParameter(param::FirstDue, coreDate(AddMonths(start, termMonths)));
    sim.SetParameter(param::Duration, IntText(durationDays(in)));
    sim.SetParameter(param::TermFee, wholeText(in, "PROVISJON"));
    sim.SetParameter(param::EstablishmentFee, wholeText(in, "ETBLGBYR"));
}

// The first term payment of a plain pass over the leasing parameters.
std::int32_t plainLeasingPayment(const TInputs& inputs) {
    TSimulering plain;
    applyLeasingParameters(plain, inputs);
    std::array<char, kCoreTextRoom + 1> text{};
    plain.GetCoreResult("TERMBELOP", text.data(), kCoreTextRoom);
    return ReadInt(text.data());
}

// The values of the course of events that both kinds take from the inputs.
void giveCourseValues(TSimLaan& sim, const TInputs& in) {
    sim.ImportDuty = in.GetInt("IMPORTAVGIFT");
    sim.ResidualInput = in.GetInt("SLUTTSLD");
    sim.TaxRate = 28.0;
    sim.DiscountRate = in.GetFloat("INFLASJON");
    sim.DepreciationRate = in.GetInt("AVSKRSATS");
    sim.VatCharged = in.GetBool("MVABELAGT");
    sim.VatRegistered = in.GetBool("MVAPLIKTIG");
    sim.InvestmentTax = in.GetBool("INVAVGIFT");
    sim.TermFeeInput = in.GetInt("PROVISJON");
    sim.UsePeriod =
        SaturateToInt32(std::int64_t{in.GetInt("BRUKSTIDY")} * 12 + in.GetInt("BRUKSTIDM"));
    sim.SalePrice = in.GetInt("SALGSPRIS");
    // A sale date that is no calendar day counts as not given.
    const TPackedDate saleDate = in.GetDate("SALGSDATO");
    sim.SaleDate = IsValidDate(saleDate) ? saleDate : 0;
}

std::int32_t continuedRentMonths(const TInputs& inputs) {
    return SaturateToInt32(std::int64_t{inputs.GetInt("FORTSLEIEY")} * 12 +
                           inputs.GetInt("FORTSLEIEM"));
}

}  // namespace

void SetUpLeasingSimulation(TSimLeasing& sim, const TInputs& in) {
    const std::int32_t continuedMonths = continuedRentMonths(in);
    applyLeasingParameters(sim, in);
    giveCourseValues(sim, in);
    sim.Advance = in.GetInt("FORSKUDD");
    sim.LeasingAmountValue = LeasingAmount(in);
    sim.ContinuedRentMonths = continuedMonths;
    // The plain pass only yields the continued rent; without continued rent it is skipped.
    sim.ContinuedRentAmount = continuedMonths != 0 ? plainLeasingPayment(in) : 0;
    sim.PurchasePrice = in.GetInt("KJOPSPRIS");
}

void SetUpLoanSimulation(TSimLaan& sim, const TInputs& in) {
    // The loan type by its parameter, so a name cannot carry further items along.
    sim.SetParameter(param::LoanType, LoanTypeName(in));
    applyLoanParameters(sim, in);
    if (const std::int32_t finalBalance = in.GetInt("SLUTTSLD"); finalBalance != 0)
        sim.TargetBalance = finalBalance;
    const TPackedDate start = in.GetDate("DATO");
    sim.LastTermDate =
        AddMonths(start, monthsClamped(durationMonths(in) - in.GetInt("TERMLEN") / 30 + 1));
    giveCourseValues(sim, in);
    sim.ObjectPriceValue = LoanObjectPrice(in);
    sim.LoanAmountValue = in.GetInt("LBELOP");
    sim.RegistrationFee = in.GetInt("ETBLGBYR") > 1689 ? kRegistrationFee : 0;
}

TLeasing::TLeasing() { CreateSimulation(); }

TLeasing::~TLeasing() = default;

void TLeasing::CreateSimulation() {
    auto simulation = std::make_unique<TSimLeasing>();
    SimLeasing_ = simulation.get();
    AdoptSimulation(std::move(simulation));
}

void TLeasing::Calculate() {
    Status_ = 0;
    ClearSimulation();
    SimLeasing_ = nullptr;
    if (const std::int16_t check = CheckLeasingInputs(Inputs_); check != 0) {
        Status_ = check;
        return;
    }
    // Continued rent is one course event a year; past the core's own 99-year limit it is
    // refused with the core's "runs too long" rather than building a course for ever.
    if (continuedRentMonths(Inputs_) > kMaxContinuedRentMonths) {
        Status_ = simstatus::TooLong;
        return;
    }
    CreateSimulation();
    TSimLeasing& sim = *SimLeasing_;
    SetUpLeasingSimulation(sim, Inputs_);
    std::array<char, kCoreTextRoom + 1> text{};
    Status_ = FromCore(sim.GetCoreResult("EFFRNT", text.data(), kCoreTextRoom));
    Dirty_ = false;
}

void TLeasing::WriteCourse(int count, const TOutBuffer& out) {
    if (!SimLeasing_) throw std::runtime_error("Ingen simulering");
    if (out.Present()) SimLeasing_->WriteCourse(count, out.data, out.capacity);
}

std::unique_ptr<TFinansiering> TLeasing::NewOfSameKind() const {
    return std::make_unique<TLeasing>();
}

const TForlop* TLeasing::Course() const { return SimLeasing_ ? &SimLeasing_->Course() : nullptr; }

TPackedDate TLeasing::CourseStart() const { return SimLeasing_ ? SimLeasing_->StartDate : 0; }

TLaan::TLaan() { CreateSimulation(); }

TLaan::~TLaan() = default;

void TLaan::CreateSimulation() {
    auto simulation = std::make_unique<TSimLaan>();
    SimLaan_ = simulation.get();
    AdoptSimulation(std::move(simulation));
}

void TLaan::Calculate() {
    Status_ = 0;
    ClearSimulation();
    SimLaan_ = nullptr;
    if (const std::int16_t check = CheckLoanInputs(Inputs_); check != 0) {
        Status_ = check;
        return;
    }
    CreateSimulation();
    TSimLaan& sim = *SimLaan_;
    SetUpLoanSimulation(sim, Inputs_);
    std::array<char, kCoreTextRoom + 1> text{};
    Status_ = FromCore(sim.GetCoreResult("EFFRNT", text.data(), kCoreTextRoom));
    Dirty_ = false;
}

void TLaan::WriteCourse(int count, const TOutBuffer& out) {
    if (!SimLaan_) throw std::runtime_error("Ingen simulering");
    if (out.Present()) SimLaan_->WriteCourse(count, out.data, out.capacity);
}

std::unique_ptr<TFinansiering> TLaan::NewOfSameKind() const { return std::make_unique<TLaan>(); }

const TForlop* TLaan::Course() const { return SimLaan_ ? &SimLaan_->Course() : nullptr; }

TPackedDate TLaan::CourseStart() const { return SimLaan_ ? SimLaan_->StartDate : 0; }

}  // namespace korvant::engine
