#include "engine/inputs.h"
#include "engine/sim/loantypes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace korvant::engine {
namespace {

TEST(InputsTest, IntegerRule) {
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"250000", 250000},
        {"20,0000", 20},
        {"12 000", 12},
        {"-5", -5},
        {"-5x", 5},
        {"+7", 7},
        {"", 0},
        {"   42", 42},
        {"abc", 0},
        {"$1F", 31},
        {"x10", 16},
        {"0x1f", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"0", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"99999999999", 999999999},
        {"-2147483647", -2147483647},
        {"1e5", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(InputsTest, PlainWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"250000", 250000},
        {"-3000", -3000},
        {"+7", 7},
        {" 42 ", 42},
        {"", 0},
        {"   ", 0},
        {"500 000", 500000},
        {"1.000.000", 1000000},
        {"-2 147 483 648", -2147483648},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"3000000000", std::nullopt},
        {"-3000000000", std::nullopt},
        {"-500000x", std::nullopt},
        {"5e5", std::nullopt},
        {"20,0000", std::nullopt},
        {"1.5", std::nullopt},
        {"1 2", std::nullopt},
        {"1.000 000", std::nullopt},
        {"1000.000", std::nullopt},
        {"0x1F", std::nullopt},
        {"$1F", std::nullopt},
        {"-", std::nullopt},
        {"- 5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainWhole(c.text), c.expected) << '"' << c.text << '"';
    // The store reads a plain number exactly; anything else by the integer rule.
    TInputs inputs;
    inputs.Set("INVESTERING", "3 000 000");
    EXPECT_EQ(inputs.GetInt("INVESTERING"), 3000000);
    inputs.Set("AVSKRSATS", "20,0000");
    EXPECT_EQ(inputs.GetInt("AVSKRSATS"), 20);
}

TEST(InputsTest, PlainDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"12", "12"},
        {"12%", "12"},
        {"12,5 %", "12.5"},
        {"12,5%", "12.5"},
        {" 7,2500 ", "7.2500"},
        {"0,0001", "0.0001"},
        {"-3,5", "-3.5"},
        {"+2", "2"},
        {",5", "0.5"},
        {"12.", "12"},
        {"", ""},
        {" ", ""},
        {"12abc", std::nullopt},
        {"1e3", std::nullopt},
        {"12,5,3", std::nullopt},
        {"1 2", std::nullopt},
        {"%", std::nullopt},
        {"12%%", std::nullopt},
        {"abc", std::nullopt},
        {",", std::nullopt},
        {"1.000,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainDecimal(c.text), c.expected) << '"' << c.text << '"';
}

TEST(InputsTest, FloatRule) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"7,2500", 7.25}, {"7.25", 7.25},   {"0,0001", 0.0001}, {"-3,5", -3.5},
        {"+2", 2.0},      {"1,5e2", 150.0}, {"1e", 1.0},        {"2,5,7", 2.5},
        {"", 0.0},        {"abc", 0.0},     {",5", 0.5},        {" 4", 4.0},
        {"1e999", 0.0},   {"nan", 0.0},     {"inf", 0.0},       {"12abc", 12.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(InputsTest, BooleanRule) {
    for (const char* yes : {"TRUE", "Ja", "ja", "1", "S", "y", "Yes", "t"})
        EXPECT_TRUE(ReadBool(yes)) << yes;
    for (const char* no : {"FALSE", "Nei", "nei", "X", "0", " J"}) EXPECT_FALSE(ReadBool(no)) << no;
    EXPECT_FALSE(ReadBool(""));
    EXPECT_TRUE(ReadBool("", true));
}

TEST(InputsTest, StoreMatchesNamesWithoutCaseAndRemovesOnEmpty) {
    TInputs inputs;
    inputs.Set("Rntsats", "7,5");
    EXPECT_EQ(inputs.GetText("RNTSATS"), "7,5");
    inputs.Set("RNTSATS", "8");
    EXPECT_EQ(inputs.Count(), 1u);
    EXPECT_EQ(inputs.GetText("rntsats"), "8");
    EXPECT_DOUBLE_EQ(inputs.GetFloat("RNTSATS"), 8.0);
    inputs.Set("EGENKAP", "50000");  // stored, never read by the calculations
    EXPECT_EQ(inputs.GetInt("EGENKAP"), 50000);
    inputs.Set("RNTSATS", "");
    EXPECT_EQ(inputs.Count(), 1u);
    EXPECT_EQ(inputs.GetText("RNTSATS"), "");
    EXPECT_EQ(inputs.GetInt("RNTSATS"), 0);
    inputs.Set("DATO", "15.01.2024");
    EXPECT_EQ(inputs.GetDate("DATO"), MakeDate(15, 1, 2024));
    inputs.Set("MVAPLIKTIG", "Ja");
    EXPECT_TRUE(inputs.GetBool("MVAPLIKTIG"));
    inputs.Set("MVAPLIKTIG", "nei");
    EXPECT_FALSE(inputs.GetBool("MVAPLIKTIG"));
    inputs.Set("MVAPLIKTIG", "X");
    EXPECT_FALSE(inputs.GetBool("MVAPLIKTIG"));
    // Names compare on their Windows-1252 letters, too.
    inputs.Set("L\xE5NEBEL\xF8P", "1");
    EXPECT_EQ(inputs.GetText("L\xC5NEBEL\xD8P"), "1");
}

TInputs Make(std::initializer_list<std::pair<const char*, const char*>> values) {
    TInputs inputs;
    inputs.Set("MVABELAGT", "Nei");
    inputs.Set("INVAVGIFT", "Nei");
    inputs.Set("MVAPLIKTIG", "Nei");
    for (const auto& [k, v] : values) inputs.Set(k, v);
    return inputs;
}

TEST(InputsTest, ObjectPriceAndLeasingAmount) {
    auto withDuty = Make({{"MVABELAGT", "TRUE"},
                          {"INVESTERINGEXMVA", "100000"},
                          {"INVAVGIFT", "TRUE"},
                          {"IMPORTAVGIFT", "5000"}});
    EXPECT_EQ(LeasingAmount(withDuty), 112000);
    EXPECT_EQ(LeasingObjectPrice(withDuty), 129000);  // 124 000 + duty
    EXPECT_EQ(LoanObjectPrice(withDuty), 124000);

    auto inclOnly = Make({{"MVABELAGT", "TRUE"}, {"INVESTERING", "124000"}});
    EXPECT_EQ(LeasingAmount(inclOnly), 100000);
    EXPECT_EQ(LeasingObjectPrice(inclOnly), 124000);

    auto noVat = Make({{"INVESTERING", "200000"}, {"IMPORTAVGIFT", "1000"}});
    EXPECT_EQ(LeasingAmount(noVat), 201000);
    EXPECT_EQ(LoanObjectPrice(noVat), 200000);

    auto exOnlyNoVat = Make({{"INVESTERINGEXMVA", "80000"}});
    EXPECT_EQ(LeasingObjectPrice(exOnlyNoVat), 80000);

    auto onlyDuty = Make({{"IMPORTAVGIFT", "5000"}});
    EXPECT_EQ(LeasingObjectPrice(onlyDuty), 0);

    // Sums beyond the int32 range saturate instead of wrapping.
    auto huge = Make({{"INVESTERING", "2147483647"}, {"IMPORTAVGIFT", "2147483647"}});
    EXPECT_EQ(LeasingObjectPrice(huge), 2147483647);
    auto hugeEx =
        Make({{"MVABELAGT", "TRUE"}, {"INVESTERINGEXMVA", "2147483647"}, {"INVAVGIFT", "TRUE"}});
    EXPECT_EQ(LeasingAmount(hugeEx), 2147483647);
    EXPECT_EQ(LoanObjectPrice(hugeEx), 2147483647);
}

TInputs ValidLeasing() {
    return Make({{"INVESTERING", "300000"},
                 {"RNTSATS", "7,5000"},
                 {"TERMLEN", "30"},
                 {"DATO", "15.01.2024"},
                 {"LOPETIDY", "3"},
                 {"LOPETIDM", "0"}});
}

TInputs ValidLoan() {
    return Make({{"INVESTERING", "300000"},
                 {"LBELOP", "250000"},
                 {"RNTSATS", "7,5000"},
                 {"TERMLEN", "30"},
                 {"DATO", "15.01.2024"},
                 {"LOPETIDY", "5"},
                 {"LNTYPE", "Annuitet"}});
}

TEST(InputsTest, LeasingChecksInOrder) {
    EXPECT_EQ(CheckLeasingInputs(ValidLeasing()), kStatusOk);
    EXPECT_EQ(CheckLeasingInputs(Make({})), kStatusNoObjectPrice);
    struct Case {
        const char* key;
        const char* value;
        std::int16_t expected;
    } cases[] = {
        {"INVESTERING", "", kStatusNoObjectPrice},
        {"INVESTERING", "-5", kStatusNegativePrice},
        {"SLUTTSLD", "300000", kStatusResidualTooLarge},
        {"SLUTTSLD", "299999", kStatusOk},
        {"FORSKUDD", "300001", kStatusAdvanceTooLarge},
        {"FORSKUDD", "300000", kStatusOk},
        {"DATO", "", kStatusNoDate},
        {"DATO", "31.02.2024", kStatusBadDate},
        {"DATO", "29.02.2023", kStatusBadDate},
        {"DATO", "29.02.2024", kStatusOk},
        {"DATO", "0", kStatusBadDate},
        {"DATO", "00.00.0000", kStatusBadDate},
        {"LOPETIDY", "0", kStatusNoDuration},
        {"TERMLEN", "", kStatusNoTermLength},
        {"RNTSATS", "0,0000", kStatusNoRate},
        {"RNTSATS", "0,0001", kStatusOk},
        {"RNTSATS", "7,5 %", kStatusOk},
        {"RNTSATS", "12abc", kStatusNoRate},
        {"RNTSATS", "1e3", kStatusNoRate},
        {"DATO", "31.12.1899", kStatusBadDate},
        {"DATO", "01.01.0001", kStatusBadDate},
        {"DATO", "01.01.1900", kStatusOk},
        {"DATO", "31.12.9996", kStatusOk},  // the agreement ends in December 9999
        {"DATO", "01.01.9997", kStatusBadDate},
        {"INVESTERING", "3000000000", kStatusBadInvestering},
        {"INVESTERING", "300 000", kStatusOk},
        {"INVESTERINGEXMVA", "-", kStatusBadInvesteringExMva},
        {"IMPORTAVGIFT", "5e3", kStatusBadImportAvgift},
        {"SLUTTSLD", "1,5", kStatusBadSluttsaldo},
        {"FORSKUDD", "-500x", kStatusBadForskudd},
        {"TERMLEN", "1 MND", kStatusBadTermLength},
        {"LOPETIDY", "3 \xC5R", kStatusBadLopetidY},
        {"LOPETIDM", "0x1", kStatusBadLopetidM},
        {"PROVISJON", "50 kr", kStatusBadProvisjon},
        {"ETBLGBYR", "2.50", kStatusBadEtableringsgebyr},
        {"AVSKRSATS", "20,0000", kStatusOk},
        {"AVSKRSATS", "20 prosent", kStatusBadAvskrivningssats},
        {"SALGSPRIS", "99999999999", kStatusBadSalgspris},
        {"BRUKSTIDY", "x", kStatusBadBrukstidY},
        {"BRUKSTIDM", "1/2", kStatusBadBrukstidM},
        {"FORTSLEIEY", "1.0", kStatusBadFortsattLeieY},
        {"FORTSLEIEM", "+-1", kStatusBadFortsattLeieM},
        {"KJOPSPRIS", "4O000", kStatusBadKjopspris},
        {"LBELOP", "abc", kStatusOk},  // a loan's input, not read by a lease
    };
    for (const auto& c : cases) {
        auto inputs = ValidLeasing();
        inputs.Set(c.key, c.value);
        EXPECT_EQ(CheckLeasingInputs(inputs), c.expected) << c.key << "=" << c.value;
    }
    // A residual at or above what is financed once the advance is paid.
    auto advance = ValidLeasing();
    advance.Set("FORSKUDD", "50000");
    advance.Set("SLUTTSLD", "250000");
    EXPECT_EQ(CheckLeasingInputs(advance), kStatusResidualAboveFinanced);
    advance.Set("SLUTTSLD", "249999");
    EXPECT_EQ(CheckLeasingInputs(advance), kStatusOk);
    // A leasing amount below 0 from a negative price without VAT, and prices beyond 32 bits.
    auto negative = ValidLeasing();
    negative.Set("MVABELAGT", "TRUE");
    negative.Set("INVESTERINGEXMVA", "-1000");
    EXPECT_EQ(CheckLeasingInputs(negative), kStatusNegativeLeasingAmount);
    auto huge = ValidLeasing();
    huge.Set("INVESTERING", "2147483647");
    huge.Set("IMPORTAVGIFT", "1");
    EXPECT_EQ(CheckLeasingInputs(huge), kStatusFigureTooLarge);
    huge.Set("INVESTERING", "");
    huge.Set("MVABELAGT", "TRUE");
    huge.Set("INVESTERINGEXMVA", "2000000000");
    EXPECT_EQ(CheckLeasingInputs(huge), kStatusFigureTooLarge);
    // With MVABELAGT the leasing amount is what the residual value is held against.
    auto vat = ValidLeasing();
    vat.Set("MVABELAGT", "TRUE");
    vat.Set("INVESTERING", "124000");
    vat.Set("SLUTTSLD", "100000");
    EXPECT_EQ(CheckLeasingInputs(vat), kStatusResidualTooLarge);
    vat.Set("SLUTTSLD", "99999");
    EXPECT_EQ(CheckLeasingInputs(vat), kStatusOk);
}

TEST(InputsTest, LeasingAndLoanOrderDateAndDurationDifferently) {
    // An empty date wins over a missing duration in both orders.
    auto leasing = ValidLeasing();
    leasing.Set("DATO", "");
    leasing.Set("LOPETIDY", "0");
    EXPECT_EQ(CheckLeasingInputs(leasing), kStatusNoDate);
    auto loan = ValidLoan();
    loan.Set("DATO", "");
    loan.Set("LOPETIDY", "0");
    EXPECT_EQ(CheckLoanInputs(loan), kStatusNoDate);
    // A bad date: leasing reports the missing duration first, the loan the date.
    leasing.Set("DATO", "31.02.2024");
    EXPECT_EQ(CheckLeasingInputs(leasing), kStatusNoDuration);
    loan.Set("DATO", "31.02.2024");
    EXPECT_EQ(CheckLoanInputs(loan), kStatusBadDate);
}

TEST(InputsTest, LoanChecksInOrder) {
    EXPECT_EQ(CheckLoanInputs(ValidLoan()), kStatusOk);
    struct Case {
        const char* key;
        const char* value;
        std::int16_t expected;
    } cases[] = {
        {"INVESTERING", "", kStatusNoObjectPrice},
        {"LBELOP", "", kStatusNoPrice},
        {"SLUTTSLD", "250000", kStatusResidualTooLarge},
        {"SLUTTSLD", "249999", kStatusOk},
        {"DATO", "", kStatusNoDate},
        {"DATO", "1.13.2024", kStatusBadDate},
        {"LOPETIDY", "0", kStatusNoDuration},
        {"TERMLEN", "0", kStatusNoTermLength},
        {"RNTSATS", "", kStatusNoRate},
        {"RNTSATS", "1 2", kStatusNoRate},
        {"INVESTERING", "-1", kStatusNegativePrice},
        {"LBELOP", "-5000", kStatusNegativeLoan},
        {"LBELOP", "250.000", kStatusOk},
        {"LBELOP", "2500000000", kStatusBadLaanebelop},
        {"DATO", "01.01.0001", kStatusBadDate},
        {"DATO", "31.12.9999", kStatusBadDate},
        {"LNTYPE", "", kStatusNoLoanType},
        {"LNTYPE", "  ", kStatusNoLoanType},
        {"LNTYPE", "Bogus", kStatusBadLoanType},
        {"LNTYPE", "serie", kStatusOk},
        {"LNTYPE", "ANNUITET", kStatusOk},
        {"FORSKUDD", "abc", kStatusOk},  // a lease's input, not read by a loan
    };
    for (const auto& c : cases) {
        auto inputs = ValidLoan();
        inputs.Set(c.key, c.value);
        EXPECT_EQ(CheckLoanInputs(inputs), c.expected) << c.key << "=" << c.value;
    }
    // Years and months that cancel out are no duration; huge ones do not overflow.
    auto loan = ValidLoan();
    loan.Set("LOPETIDY", "1");
    loan.Set("LOPETIDM", "-12");
    EXPECT_EQ(CheckLoanInputs(loan), kStatusNoDuration);
    loan.Set("LOPETIDY", "2147483647");
    loan.Set("LOPETIDM", "2147483647");
    EXPECT_EQ(CheckLoanInputs(loan), kStatusOk);  // the simulation's own limit refuses it
}

TEST(InputsTest, LoanTypesOfTheLoanTypeFileAreKnown) {
    const auto saved = CurrentLoanTypes();
    SetLoanTypes(TLoanTypes::Parse("[KVARTAL]\nPROVISJON=25\n"));
    auto loan = ValidLoan();
    loan.Set("LNTYPE", "kvartal");
    EXPECT_EQ(CheckLoanInputs(loan), kStatusOk);
    loan.Set("LNTYPE", "1");  // the first type by number
    EXPECT_EQ(CheckLoanInputs(loan), kStatusOk);
    SetLoanTypes(*saved);
    EXPECT_EQ(CheckLoanInputs(loan), kStatusBadLoanType);
}

}  // namespace
}  // namespace korvant::engine
