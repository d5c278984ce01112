// The input store of a calculation: every input kept as the text the caller sent, read only
// when the calculation runs, through forgiving typed readers.
#pragma once

#include <cstdint>
#include <optional>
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

// A whole number as plainly written: spaces around it, an optional sign, then digits, which may
// be grouped in threes by "." or " " (1.000.000, 500 000). Nothing when the text holds anything
// else or the number does not fit 32 bits. The empty text (or only spaces) is 0.
std::optional<std::int32_t> PlainWhole(std::string_view text);

// A decimal number as plainly written: spaces around it, an optional sign, digits with at most
// one decimal comma or point, and an optional "%" at the end ("12,5 %"). The number as the
// simulation reads it ("12.5"); nothing when the text holds anything else. The empty text (or
// only spaces) gives the empty text.
std::optional<std::string> PlainDecimal(std::string_view text);

class TInputs {
public:
    TInputs() { lines_.reserve(32); }

    // The stored text of the first line whose name matches without regard to case; "" when none.
    const std::string& GetText(std::string_view name) const;
    // The plain whole number when the text is one, else the integer rule's reading.
    std::int32_t GetInt(std::string_view name) const;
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
// Saturates at the ends of the int32 range (the checks refuse a price that does not fit).
std::int32_t LeasingObjectPrice(const TInputs& inputs);
std::int32_t LoanObjectPrice(const TInputs& inputs);

// The amount the lessor finances before the advance ("LEASINGBELOP"); saturates like the
// prices, which the checks refuse.
std::int32_t LeasingAmount(const TInputs& inputs);

// The loan type as given, without the blanks around it.
std::string_view LoanTypeName(const TInputs& inputs);

// The rate as the simulation reads it ("12.5" for "12,5 %"); only for a rate that passed the
// checks.
std::string RateParameter(const TInputs& inputs);

// Status codes of the input checks (the texts are in errors.cpp, the list in leasing.h).
enum TInputStatus : std::int16_t {
    kStatusOk = 0,
    kStatusNoPrice = 1,  // leasing: no leasing amount; loan: no loan amount
    kStatusAdvanceTooLarge = 2,
    kStatusNoRate = 3,  // also a rate that is no plain number
    kStatusNoDate = 4,
    kStatusBadDate = 5,  // also a start before 1900 or an agreement ending after 9999
    kStatusNoTermLength = 6,
    kStatusNoDuration = 7,
    kStatusStartDatesDiffer = 8,  // comparison of two courses
    kStatusNoObjectPrice = 9,
    kStatusResidualTooLarge = 10,
    kStatusResidualAboveFinanced = 11,  // leasing: residual >= leasing amount - advance
    kStatusNegativePayment = 12,        // the simulation's "term amount became negative"
    kStatusNegativeLoan = 13,
    kStatusNegativePrice = 14,
    kStatusNegativeLeasingAmount = 15,
    // A whole-number input that holds no plain whole number or does not fit 32 bits.
    kStatusBadInvestering = 30,
    kStatusBadInvesteringExMva = 31,
    kStatusBadImportAvgift = 32,
    kStatusBadLaanebelop = 33,
    kStatusBadSluttsaldo = 34,
    kStatusBadForskudd = 35,
    kStatusBadLopetidY = 36,
    kStatusBadLopetidM = 37,
    kStatusBadProvisjon = 38,
    kStatusBadEtableringsgebyr = 39,
    kStatusBadAvskrivningssats = 40,  // no plain decimal number
    kStatusBadSalgspris = 41,
    kStatusBadBrukstidY = 42,
    kStatusBadBrukstidM = 43,
    kStatusBadFortsattLeieY = 44,
    kStatusBadFortsattLeieM = 45,
    kStatusBadKjopspris = 46,
    // Codes of the simulation core's table that the checks give as well.
    kStatusBadTermLength = 23,    // "Feil i terminlengde": TERMLEN no plain whole number
    kStatusFigureTooLarge = 102,  // a price or amount beyond 32 bits
    kStatusBadLoanType = 117,
    kStatusNoLoanType = 118,
};

// The first failing check, in the order of each kind of calculation; 0 when all pass.
std::int16_t CheckLeasingInputs(const TInputs& inputs);
std::int16_t CheckLoanInputs(const TInputs& inputs);

}  // namespace korvant::engine
