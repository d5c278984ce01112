// Owner of the leasing and the loan calculation: tests whether they can be compared, reads the
// engine's year-by-year comparison, and answers the print templates' "ls." and "ln." fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/calc/calc.h"
#include "platform/cp1252.h"

namespace korvant::calc {

class TErrorMng;

using TReportValue = std::variant<int32_t, double>;

class TCalcManager {
public:
    static constexpr std::string_view kRefusal =
        "Sammenligning kan ikke utføres.\r\nForutsetningene er for ulike.\r\n"
        "Trykk på F5 for å utligne forskjellene"_cp1252;

    explicit TCalcManager(const TimerFactory& timers = makeQtTimer,
                          const TEngineApi& leasingEngine = LeasingEngine(),
                          const TEngineApi& laanEngine = LaanEngine());

    bool CanCompare();
    std::string CompareText();
    // A value of the "ls."/"ln." table; nothing for any other name, so the caller looks elsewhere.
    std::optional<TReportValue> ReportValue(std::string_view fieldName);
    void WriteCompareReport(std::string& stream);
    // The comparison table; false when there is nothing to write (not comparable, no text).
    bool BuildCompareTable(report::TRtfReport& table);

    TLeasingCalc Leasing;
    TLaanCalc Laan;
    // The status line's composer, when the main window has made one; receives the refusal.
    TErrorMng* StatusManager = nullptr;
};

}  // namespace korvant::calc
