// The engine asked directly through its C interface, so that a page's or a command's figures
// are checked against what the engine makes of the inputs they should have sent, and the van
// case of tests/data/calc/varebil.ls as the engine must receive it.
#pragma once

#include <leasing.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvant::test {

using TInputs = std::vector<std::pair<std::string, std::string>>;

// A fresh engine calculation with these inputs; the caller terminates it.
inline LeasHandle EngineCalculation(bool leasing, const TInputs& inputs) {
    const LeasHandle h = leasing ? LeasInitialize() : LaanInitialize();
    for (const auto& [k, v] : inputs) (leasing ? LeasInput : LaanInput)(h, k.c_str(), v.c_str());
    return h;
}

// One result of a calculation: its text, or "" when the engine reports a fault.
inline std::string EngineResultOf(LeasHandle h, bool leasing, const char* key, uint16_t count = 0) {
    std::vector<char> buffer(40000, '\0');
    const int16_t code =
        (leasing ? LeasGetResult : LaanGetResult)(h, key, count, buffer.data(), 32768);
    return code == 0 ? std::string(buffer.data()) : std::string();
}

// One result of a fresh calculation with these inputs.
inline std::string EngineResult(bool leasing, const TInputs& inputs, const char* key,
                                uint16_t count = 0) {
    const LeasHandle h = EngineCalculation(leasing, inputs);
    std::string result = EngineResultOf(h, leasing, key, count);
    (leasing ? LeasTerminate : LaanTerminate)(h);
    return result;
}

// The engine's year-by-year comparison of the two.
inline std::string EngineComparison(const TInputs& leasing, const TInputs& laan) {
    const LeasHandle l = EngineCalculation(true, leasing);
    const LeasHandle b = EngineCalculation(false, laan);
    std::vector<char> buffer(8096, '\0');
    Compare(l, b, "FORLOP", buffer.data(), 8096);
    LeasTerminate(l);
    LaanTerminate(b);
    return buffer.data();
}

// A van for 625 000 including VAT on a five-year lease: 50 000 in advance, 150 000 left at
// the end, monthly terms at 6,9 %, a fee of 3 500 and 75 a term, 4 % for the present values.
inline const TInputs kVarebilLeasing = {{"INVESTERING", "625000"}, {"INVESTERINGEXMVA", "500000"},
                                        {"IMPORTAVGIFT", "0"},     {"RNTSATS", "6,9000"},
                                        {"TERMLEN", "30"},         {"DATO", "01.02.2025"},
                                        {"LOPETIDY", "5"},         {"LOPETIDM", "0"},
                                        {"PROVISJON", "75"},       {"ETBLGBYR", "3500"},
                                        {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
                                        {"INFLASJON", "4,0000"},   {"SALGSDATO", ""},
                                        {"SALGSPRIS", "0"},        {"AVSKRSATS", "0,0000"},
                                        {"FORTSLEIEY", "0"},       {"FORTSLEIEM", "0"},
                                        {"KJOPSPRIS", "0"},        {"FORSKUDD", "50000"},
                                        {"SLUTTSLD", "150000"}};

// The same van on a five-year annuity loan of the price excluding VAT plus the fee of 2 500,
// less 100 000 of equity, at 5,9 %.
inline const TInputs kVarebilLaan = {{"INVESTERING", "625000"}, {"INVESTERINGEXMVA", "500000"},
                                     {"IMPORTAVGIFT", "0"},     {"RNTSATS", "5,9000"},
                                     {"TERMLEN", "30"},         {"DATO", "01.02.2025"},
                                     {"LOPETIDY", "5"},         {"LOPETIDM", "0"},
                                     {"PROVISJON", "60"},       {"ETBLGBYR", "2500"},
                                     {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
                                     {"INFLASJON", "4,0000"},   {"SALGSDATO", ""},
                                     {"SALGSPRIS", "0"},        {"AVSKRSATS", "0,0000"},
                                     {"LNTYPE", "Annuitet"},    {"LBELOP", "402500"},
                                     {"EGENKAP", "100000"},     {"SLUTTSLD", "0"}};

}  // namespace korvant::test
