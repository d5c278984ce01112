// The input store of a calculation: every input kept as the text the caller sent, read only
// when the calculation runs, through forgiving typed readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dates.h"

namespace korvant::engine {

// Integer rule: leading spaces, optional sign, decimal digits up to the first other character
// ("$", "x", "X", "0x", "0X" switch to hexadecimal digits). A "-" counts only when the whole
// text was consumed; accumulation stops at the digit that would overflow int32.
std::int32_t ReadInt(std::string_view text);

// The first "," becomes "."; then the valid leading decimal number (sign, digits, point,
// fraction, exponent) is read. Nothing readable, or a value out of the double range, gives 0.
double ReadFloat(std::string_view text);

// First character upper-cased: 1, J, S, T, Y are true; the empty text gives `fallback`,
// anything else false.
bool ReadBool(std::string_view text, bool fallback = false);

class TInputs {
public:
    TInputs() { lines_.reserve(32); }

    // The stored text of the first line whose name matches without regard to case; "" when none.
    const std::string& GetText(std::string_view name) const;
    std::int32_t GetInt(std::string_view name) const { return ReadInt(GetText(name)); }
    double GetFloat(std::string_view name) const { return ReadFloat(GetText(name)); }
    bool GetBool(std::string_view name) const { return ReadBool(GetText(name)); }
    TPackedDate GetDate(std::string_view name) const { return ParseDate(GetText(name)); }

    // Replaces the first matching line or appends one; the empty text removes the line.
    void Set(std::string_view name, std::string_view value) { Update(name, value); }
    // Set, reporting whether the stored text changed (exact comparison).
    bool Update(std::string_view name, std::string_view value);

    std::size_t Count() const { return lines_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

// VAT factor of the engine's own derived amounts (the course of events uses 1.25).
inline constexpr double kInputVatFactor = 1.24;
inline constexpr double kInvestmentTaxFactor = 1.07;

// Object price of a leasing calculation (import duty included) and of a loan (without it).
// Saturates at the ends of the int32 range.
std::int32_t LeasingObjectPrice(const TInputs& inputs);
std::int32_t LoanObjectPrice(const TInputs& inputs);

// The amount the lessor finances before the advance ("LEASINGBELOP").
std::int32_t LeasingAmount(const TInputs& inputs);

// Status codes of the input checks.
enum TInputStatus : std::int16_t {
    kStatusOk = 0,
    kStatusNoPrice = 1,  // leasing: no leasing amount; loan: no loan amount
    kStatusAdvanceTooLarge = 2,
    kStatusNoRate = 3,
    kStatusNoDate = 4,
    kStatusBadDate = 5,
    kStatusNoTermLength = 6,
    kStatusNoDuration = 7,
    kStatusStartDatesDiffer = 8,  // comparison of two courses
    kStatusNoObjectPrice = 9,
    kStatusResidualTooLarge = 10,
};

// The first failing check, in the order of each kind of calculation; 0 when all pass.
std::int16_t CheckLeasingInputs(const TInputs& inputs);
std::int16_t CheckLoanInputs(const TInputs& inputs);

}  // namespace korvant::engine
