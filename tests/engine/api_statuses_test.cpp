// Results that are no results end with a status and a text that says what is wrong: numbers
// that are not plainly written, loan types, rates that cannot be found, dates and figures
// beyond the engine's range. Through the exports, as the front end sees them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "leasing.h"

namespace {

using Inputs = std::vector<std::pair<std::string, std::string>>;

// The starting status is one that no case expects, so a call that sets nothing cannot pass.
struct TAnswer {
    int16_t status = -2;
    std::string text;
};

// Each question gets a calculation of its own. A failed status stays with its object, so a second
// question to the same one would only repeat the first answer.
TAnswer Ask(bool leasing, const Inputs& inputs, const char* key) {
    const LeasHandle h = leasing ? LeasInitialize() : LaanInitialize();
    for (const auto& [name, value] : inputs) LeasInput(h, name.c_str(), value.c_str());
    // The word stays in the buffer if the engine writes nothing, and the fault cases look for
    // exactly that.
    char buffer[256] = "untouched";
    TAnswer answer;
    answer.status = LeasGetResult(h, key, 0, buffer, 200);
    answer.text = buffer;
    LeasTerminate(h);
    return answer;
}

std::string ErrorText(bool leasing, int16_t code) {
    char text[256] = "";
    leasing ? LeasGetError(code, text, 200) : LaanGetError(code, text, 200);
    return text;
}

// Changes a value where the name exists and appends it otherwise, so names stay unique and keep
// their order. The base is taken by value, which leaves the shared constants as they are.
Inputs With(Inputs base, const Inputs& changes) {
    for (const auto& [name, value] : changes) {
        bool found = false;
        for (auto& [n, v] : base)
            if (n == name) v = value, found = true;
        if (!found) base.emplace_back(name, value);
    }
    return base;
}

// A lease that calculates without fault, so a case built from it fails only because of what it
// changes.
const Inputs kLease = {{"INVESTERING", "100000"},
                       {"RNTSATS", "12"},
                       {"TERMLEN", "30"},
                       {"DATO", "01.01.2024"},
                       {"LOPETIDY", "3"}};
// The loan type must stay last: the case without any loan type leaves out the final entry.
const Inputs kLoan = {{"INVESTERING", "100000"}, {"LBELOP", "100000"},   {"RNTSATS", "6"},
                      {"TERMLEN", "30"},         {"DATO", "01.01.2024"}, {"LOPETIDY", "3"},
                      {"LNTYPE", "Annuitet"}};

TEST(EngineStatuses, EveryFaultEndsWithItsCodeAndAText) {
    struct Case {
        const char* name;
        bool leasing;
        Inputs inputs;
        int16_t status;
    };
    // Limits are crossed on purpose by figures just as large as needed. 3000000000 is above the
    // 32-bit limit of 2147483647. A residual of 95000 is more than the 90000 left of the price
    // after the advance. 1900000000 still fits, but the payments on it over two years do not. A
    // use of 8000 years from 2024 ends in 10024.
    const Case cases[] = {
        {"rate with a letter", true, With(kLease, {{"RNTSATS", "12abc"}}), 3},
        {"rate with an exponent", true, With(kLease, {{"RNTSATS", "1e3"}}), 3},
        {"rate with two commas", false, With(kLoan, {{"RNTSATS", "12,5,3"}}), 3},
        {"rate with a space inside", false, With(kLoan, {{"RNTSATS", "1 2"}}), 3},
        {"price past 32 bits", false, With(kLoan, {{"INVESTERING", "3000000000"}}), 30},
        {"negative price past 32 bits", true, With(kLease, {{"INVESTERING", "-3000000000"}}), 30},
        {"price with a letter", true, With(kLease, {{"INVESTERING", "-500000x"}}), 30},
        {"price with an exponent", false, With(kLoan, {{"INVESTERING", "5e5"}}), 30},
        {"loan amount past 32 bits", false, With(kLoan, {{"LBELOP", "3000000000"}}), 33},
        {"term length in words", false, With(kLoan, {{"TERMLEN", "1 MND"}}), 23},
        {"unknown loan type", false, With(kLoan, {{"LNTYPE", "Bogus"}}), 117},
        {"empty loan type", false, With(kLoan, {{"LNTYPE", ""}}), 118},
        {"no loan type at all", false, Inputs(kLoan.begin(), kLoan.end() - 1), 118},
        {"residual above what is financed", true,
         With(kLease, {{"SLUTTSLD", "95000"}, {"FORSKUDD", "10000"}}), 11},
        {"negative loan amount", false, With(kLoan, {{"LBELOP", "-5000"}}), 13},
        {"negative price", false, With(kLoan, {{"INVESTERING", "-100000"}}), 14},
        {"no rate: everything in one day", false,
         With(kLoan, {{"RNTSATS", "1000"}, {"LOPETIDY", "0"}, {"LOPETIDM", "1"}}), 119},
        {"no rate: an advance of the whole price", true, With(kLease, {{"FORSKUDD", "100000"}}),
         119},
        {"start in the year 1", false, With(kLoan, {{"DATO", "01.01.0001"}}), 5},
        {"start before 1900", true, With(kLease, {{"DATO", "31.12.1899"}}), 5},
        {"agreement past the year 9999", true, With(kLease, {{"DATO", "31.12.9999"}}), 5},
        {"loan past the year 9999", false, With(kLoan, {{"DATO", "31.12.9999"}}), 5},
        {"sale past the year 9999", false,
         With(kLoan, {{"SALGSPRIS", "50000"}, {"BRUKSTIDY", "8000"}}), 110},
        {"payments past 32 bits", true,
         With(kLease, {{"INVESTERING", "1900000000"}, {"LOPETIDY", "2"}}), 102},
        {"a term past 32 bits", false,
         With(kLoan, {{"INVESTERING", "2000000000"},
                      {"LBELOP", "2000000000"},
                      {"RNTSATS", "1000"},
                      {"LOPETIDY", "0"},
                      {"LOPETIDM", "1"}}),
         102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TAnswer answer = Ask(c.leasing, c.inputs, "EFFRNT");
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.text, "untouched");  // a result in fault writes nothing
        const std::string text = ErrorText(c.leasing, c.status);
        // Searching backwards from position 0 looks only at the beginning of the text. npos means
        // that it does not open with the numbered fallback, so the code has a text of its own.
        EXPECT_EQ(text.rfind("Feil nr.", 0), std::string::npos) << text;
        // The other results of the calculation end the same way.
        EXPECT_EQ(Ask(c.leasing, c.inputs, "TERMBELOP").status, c.status);
    }
}

TEST(EngineStatuses, PlainlyWrittenNumbersAreReadAsTheyStand) {
    struct Case {
        bool leasing;
        Inputs written, plain;
    };
    // A point groups thousands in the whole-number inputs, so "500.000" is 500000 and "1.250" is
    // 1250. In a rate it marks decimals, and " 12.0000 " is plain 12. Spaces around a value, a
    // percent sign after a rate and the case of the loan type do not matter.
    const Case cases[] = {
        {true, With(kLease, {{"RNTSATS", "12%"}}), kLease},
        {true, With(kLease, {{"RNTSATS", "12,5 %"}}), With(kLease, {{"RNTSATS", "12,5"}})},
        {true, With(kLease, {{"RNTSATS", " 12.0000 "}}), kLease},
        {false, With(kLoan, {{"INVESTERING", "1 000 000"}, {"LBELOP", "500.000"}}),
         With(kLoan, {{"INVESTERING", "1000000"}, {"LBELOP", "500000"}})},
        {false, With(kLoan, {{"PROVISJON", "1.250"}, {"ETBLGBYR", "+2 000"}}),
         With(kLoan, {{"PROVISJON", "1250"}, {"ETBLGBYR", "2000"}})},
        {false, With(kLoan, {{"LNTYPE", " serie "}}), With(kLoan, {{"LNTYPE", "Serie"}})},
        {false, With(kLoan, {{"LNTYPE", " annuitet "}}), kLoan},
    };
    for (const Case& c : cases) {
        for (const char* key : {"EFFRNT", "TERMBELOP", "SUMTOT"}) {
            const TAnswer written = Ask(c.leasing, c.written, key);
            const TAnswer plain = Ask(c.leasing, c.plain, key);
            // The status is checked on its own, because two failing calculations would both leave
            // the buffer untouched and their texts would agree.
            EXPECT_EQ(written.status, 0) << key;
            EXPECT_EQ(written.text, plain.text) << key;
        }
    }
    // A negative whole number keeps its sign: a negative fee lowers the payment.
    const TAnswer fee = Ask(false, With(kLoan, {{"PROVISJON", "-50"}}), "TERMBELOP");
    const TAnswer none = Ask(false, kLoan, "TERMBELOP");
    EXPECT_EQ(fee.status, 0);
    // The fee goes into each term in full, so -50 must lower the whole-number payment by exactly
    // 50.
    EXPECT_EQ(std::stoi(fee.text), std::stoi(none.text) - 50);
}

TEST(EngineStatuses, NewCodesHaveTheirOwnTexts) {
    for (const int16_t code :
         {11, 12, 14, 15, 30, 31, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 119})
        EXPECT_EQ(ErrorText(true, code).rfind("Feil nr.", 0), std::string::npos) << code;
    // The lists differ because some codes are checked for one kind only: 13, 33, 117 and 118 for
    // loans, 11, 15, 35 and 44 to 46 for leases.
    for (const int16_t code :
         {12, 13, 14, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 117, 118, 119})
        EXPECT_EQ(ErrorText(false, code).rfind("Feil nr.", 0), std::string::npos) << code;
    EXPECT_EQ(ErrorText(false, 119), "Effektiv rente kan ikke beregnes");
    EXPECT_EQ(ErrorText(false, 13), "L\xE5nebel\xF8p kan ikke v\xE6re negativt");
}

}  // namespace
