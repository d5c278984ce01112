// The values the print templates ask for: the calculation manager's figures, the sections of
// the calculation file ("ls", "ln", "k", "k2", "se", "o"), the current case handler ("sb") and
// today's date, and the course and comparison tables that @INSERT asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/calc/calc_manager.h"
#include "report/merge_engine.h"

namespace korvant::persist {
class TIniSectionDb;
}

namespace korvant::print {

struct TPrintSources {
    calc::TCalcManager* Manager = nullptr;
    // A section of the open calculation file (the file manager makes it on first use).
    std::function<persist::TIniSectionDb*(std::string_view name)> SectionOf;
    // The case-handler register positioned on the current case handler; null when none.
    std::function<persist::TIniSectionDb*()> CaseHandler;
};

// The figures of the representative example a consumer credit offer must state, from the
// engine's full course: the credit amount, what the credit costs on top of it, and the sum.
struct TCreditCost {
    std::int64_t CreditAmount = 0;
    std::int64_t CreditCost = 0;
    std::int64_t TotalAmount = 0;
};
// Leasing: the basis (leasing amount less the advance) is the credit; the rents and fees
// (excl. VAT, as the basis) and the residual value pay it back.
TCreditCost LeasingCreditCost(calc::TCalcManager& manager);
// Loan: the loan amount is the credit; the instalments, fees and any redemption pay it back.
TCreditCost LaanCreditCost(calc::TCalcManager& manager);

class TPrintFields {
public:
    explicit TPrintFields(TPrintSources sources) : sources_(std::move(sources)) {}

    // The field-value event: a value, or nothing when the name is none of ours.
    std::optional<report::TMergeValue> GetField(std::string_view name);
    // The report event: "LeasingRapport", "LaanRapport" and "vsRapport" write their tables.
    void MergeStream(std::string_view name, report::TStream& stream);
    // Strict fields on and both events pointed at this object (which must outlive the engine's
    // use of them).
    void Attach(report::TRtfExtended& engine);

    const TPrintSources& Sources() const { return sources_; }

private:
    std::optional<report::TMergeValue> CalcKey(std::string_view section, std::string_view key,
                                               bool leasing);
    std::string CustomerKey(std::string_view key);
    persist::TIniSectionDb* Section(std::string_view name);

    TPrintSources sources_;
};

// "3 år 6 mnd": the years followed by " år " when above 0, then the months and " mnd" when
// above 0 (Windows-1252).
std::string DurationText(std::int32_t years, std::int32_t months);
// The name of a term length in months; empty for a length that has none.
std::string TermName(std::int32_t months);

}  // namespace korvant::print
