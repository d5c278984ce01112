#include "engine/finansiering.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "engine/course/forlop.h"
#include "engine/numbers.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

// Core texts are at most 30 characters.
constexpr std::uint16_t kCoreTextRoom = 64;

}  // namespace

TFinansiering::TFinansiering() {
    Inputs_.Set("MVABELAGT", "Nei");
    Inputs_.Set("INVAVGIFT", "Nei");
    Inputs_.Set("MVAPLIKTIG", "Nei");
}

TFinansiering::~TFinansiering() { ClearSimulation(); }

void TFinansiering::ClearSimulation() { Simulation_.reset(); }

void TFinansiering::AdoptSimulation(std::unique_ptr<TSimulering> simulation) {
    Simulation_ = std::move(simulation);
    Dirty_ = true;
}

std::int32_t FromCore(std::uint16_t status) {
    if (status == simstatus::NegativeTermAmount) return kStatusNegativePayment;
    return static_cast<std::int16_t>(status);
}

std::int32_t TFinansiering::SimulationStatus() const {
    return Simulation_ ? FromCore(Simulation_->Status) : 0;
}

void TFinansiering::EnsureCalculated() {
    if (Dirty_) Calculate();
    if (Status_ == 0) Status_ = SimulationStatus();
}

std::int16_t TFinansiering::SetInput(std::string_view name, std::string_view value) {
    if (Inputs_.Update(name, value)) Dirty_ = true;
    return 0;
}

void TFinansiering::CoreResult(std::string_view key, const TOutBuffer& out) {
    if (!Simulation_) throw std::runtime_error("Ingen simulering");
    std::array<char, kCoreTextRoom + 1> text{};
    Status_ = FromCore(Simulation_->GetCoreResult(key, text.data(), kCoreTextRoom));
    // A result in fault is no figure.
    if (Status_ == 0) out.WriteWhole(text.data());
}

std::int16_t TFinansiering::GetResult(std::string_view name, int count, const TOutBuffer& out) {
    if (Status_ != 0) return StatusCode();
    if (SameText(name, "EFFRNT") || SameText(name, "TERMBELOP")) {
        EnsureCalculated();
        if (Status_ == 0) CoreResult(SameText(name, "EFFRNT") ? "EFFRNT" : "TERMBELOP", out);
    } else if (SameText(name, "EFFRNTEXGB")) {
        // The rate without the establishment fee. Without a fee it is the rate itself; else
        // it comes from a calculation of its own, so this one keeps the run it has (every
        // result of a calculation costs at most two runs).
        const auto fee = PlainWhole(Inputs_.GetText("ETBLGBYR"));
        if (fee && *fee == 0) {
            EnsureCalculated();
            if (Status_ == 0) CoreResult("EFFRNT", out);
        } else {
            const std::unique_ptr<TFinansiering> withoutFee = NewOfSameKind();
            withoutFee->Inputs_ = Inputs_;
            withoutFee->Inputs_.Set("ETBLGBYR", "0");
            withoutFee->EnsureCalculated();
            if (withoutFee->Status_ == 0) withoutFee->CoreResult("EFFRNT", out);
            Status_ = withoutFee->Status_;
        }
    } else if (const auto sum = CourseSumFromKey(name)) {
        EnsureCalculated();
        if (Status_ == 0) {
            const TForlop* course = Course();
            if (course == nullptr) throw std::runtime_error("Beregningen har ikke noe forløp");
            out.WriteCut(IntText(course->Sum(*sum)));
        }
    } else if (SameText(name, "FORLOP")) {
        EnsureCalculated();
        if (Status_ == 0) WriteCourse(count, out);
    } else {
        out.WriteCut(kUnknownFunction);
    }
    return StatusCode();
}

std::int16_t TLeasing::GetResult(std::string_view name, int count, const TOutBuffer& out) {
    if (SameText(name, "LEASINGBELOP")) {
        EnsureCalculated();
        if (Status_ == 0) out.WriteCut(IntText(LeasingAmount(Inputs_)));
        return StatusCode();
    }
    if (SameText(name, "TERMBELOPEXMVA")) return TFinansiering::GetResult("TERMBELOP", count, out);
    if (SameText(name, "TERMBELOP")) {
        // The payment with VAT at the engine's own factor; the core's text is read back here,
        // so a short caller buffer cannot feed a stale text into it.
        std::array<char, kCoreTextRoom + 1> text{};
        const std::int16_t status =
            TFinansiering::GetResult("TERMBELOP", count, TOutBuffer{text.data(), kCoreTextRoom});
        if (status != 0) return status;
        const double withVat = RoundHalfEven(ReadInt(text.data()) * kInputVatFactor);
        if (withVat > std::numeric_limits<std::int32_t>::max() ||
            withVat < std::numeric_limits<std::int32_t>::min()) {
            // A payment beyond 32 bits is no figure to show.
            Status_ = kStatusFigureTooLarge;
            return StatusCode();
        }
        out.WriteCut(IntText(static_cast<std::int64_t>(withVat)));
        return status;
    }
    return TFinansiering::GetResult(name, count, out);
}

}  // namespace korvant::engine
