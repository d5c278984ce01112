#include "engine/course/simlaan.h"
#include "engine/errors.h"
#include "engine/finansiering.h"
#include "engine/sim/simulering.h"
#include "leasing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvant::engine {
namespace {

using Inputs = std::initializer_list<std::pair<const char*, const char*>>;

void Feed(TFinansiering& calc, Inputs inputs) {
    for (const auto& [name, value] : inputs) calc.SetInput(name, value);
}

// A result as text; the status goes to `status`.
std::string Result(TFinansiering& calc, const char* key, int16_t* status = nullptr,
                   uint16_t capacity = 200) {
    char buffer[256] = {};
    const int16_t s = calc.GetResult(key, 0, TOutBuffer{buffer, capacity});
    if (status) *status = s;
    return buffer;
}

double Rate(const std::string& text) {
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = '.';
    return std::stod(t);
}

// 100 000 over 36 monthly terms at 12 %: i = 1 % per term.
constexpr Inputs kLeasing = {
    {"INVESTERING", "100000"}, {"RNTSATS", "12,0000"}, {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "3"},      {"LOPETIDM", "0"},
};

constexpr Inputs kLoan = {
    {"INVESTERING", "300000"}, {"LBELOP", "250000"}, {"RNTSATS", "6,0000"}, {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "3"},    {"LOPETIDM", "0"},     {"LNTYPE", "Annuitet"},
};

TEST(ApiCalculationTest, LeasingPaymentFollowsTheLeasingFormula) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    int16_t status = -2;
    // round(100 000 / (((1.01^35 - 1) / (1.01^35 * 0.01)) + 1)) = 3 289, VAT at 1.24 on top.
    EXPECT_EQ(Result(leasing, "TERMBELOPEXMVA", &status), "3289");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Result(leasing, "termbelop"), "4078");
    EXPECT_EQ(Result(leasing, "LEASINGBELOP"), "100000");
    const double rate = Rate(Result(leasing, "EFFRNT", &status));
    EXPECT_EQ(status, 0);
    EXPECT_GT(rate, 12.0);
    EXPECT_LT(rate, 14.0);
    EXPECT_FALSE(leasing.Dirty());
}

TEST(ApiCalculationTest, LeasingDatesAndResidualValue) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    leasing.Calculate();
    ASSERT_EQ(leasing.Status(), 0);
    ASSERT_NE(leasing.SimLeasing(), nullptr);
    const TSimLeasing& sim = *leasing.SimLeasing();
    EXPECT_EQ(sim.LastTermDate, MakeDate(15, 12, 2026));
    EXPECT_EQ(sim.FirstDue, MakeDate(15, 1, 2024));
    EXPECT_EQ(sim.EndProgram.View(), "BT");
    EXPECT_EQ(sim.Residual, 0.0);
    EXPECT_EQ(sim.ContinuedRentAmount, 0);
    EXPECT_EQ(leasing.CourseStart(), MakeDate(15, 1, 2024));

    TLeasing withResidual;
    Feed(withResidual, kLeasing);
    Feed(withResidual, {{"SLUTTSLD", "20000"}, {"FORTSLEIEY", "1"}, {"PROVISJON", "75"}});
    withResidual.Calculate();
    ASSERT_EQ(withResidual.Status(), 0);
    const TSimLeasing& r = *withResidual.SimLeasing();
    EXPECT_EQ(r.EndProgram.View(), "B");
    EXPECT_EQ(r.Residual, 20000.0);
    EXPECT_EQ(r.TargetBalance, 20000.0);
    EXPECT_EQ(r.ResidualInput, 20000);
    // The residual lowers the payment; continued rent is the plain pass's first payment.
    int16_t status = -2;
    const int payment = std::stoi(Result(withResidual, "TERMBELOPEXMVA", &status));
    EXPECT_EQ(status, 0);
    EXPECT_LT(payment, 3289);
    EXPECT_EQ(r.ContinuedRentMonths, 12);
    EXPECT_EQ(r.ContinuedRentAmount, payment);
    // The residual value is the last payment of the effective-rate cash flows.
    const TCashFlowTable& flows = r.CashFlows();
    ASSERT_GT(flows.Count(), 0);
    EXPECT_FLOAT_EQ(flows.Amount(flows.Count() - 1), 20000.0f);
    // Continued rent is a yearly course event; beyond 99 years the calculation is refused.
    TLeasing forever;
    Feed(forever, kLeasing);
    forever.SetInput("FORTSLEIEM", "1189");
    int16_t tooLong = -2;
    EXPECT_EQ(Result(forever, "EFFRNT", &tooLong), "");
    EXPECT_EQ(tooLong, 110);
    forever.Calculate();
    EXPECT_EQ(forever.Status(), 110);
    forever.SetInput("FORTSLEIEM", "1188");
    forever.Calculate();
    EXPECT_EQ(forever.Status(), 0);
}

using ParamList = std::vector<std::pair<int, std::string>>;

ParamList ListOf(const TSimulering& sim) {
    ParamList list;
    for (const SimParameter& p : sim.Parameters()) list.emplace_back(p.Number, p.Text);
    return list;
}

TEST(ApiCalculationTest, RecipesFeedTheParametersInOrder) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    Feed(leasing,
         {{"FORSKUDD", "10000"}, {"PROVISJON", "75"}, {"ETBLGBYR", "2500"}, {"RNTSATS", "7,2500"}});
    leasing.Calculate();
    ASSERT_EQ(leasing.Status(), 0);
    const ParamList leasingList = {{17, "366"},  {47, "AREBOFK"}, {49, "X"},       {22, "LEASING"},
                                   {18, "0"},    {50, "BROF"},    {2, "7.2500"},   {18, "1"},
                                   {12, "30"},   {1, "90000"},    {9, "15.01.24"}, {10, "15.01.24"},
                                   {15, "1080"}, {7, "75"},       {24, "2500"}};
    EXPECT_EQ(ListOf(*leasing.Simulation()), leasingList);

    TLaan annuity;
    Feed(annuity, kLoan);
    Feed(annuity, {{"SLUTTSLD", "50000"}, {"LOPETIDM", "6"}, {"PROVISJON", "40"}});
    annuity.Calculate();
    ASSERT_EQ(annuity.Status(), 0);
    const ParamList annuityList = {{8, "Annuitet"}, {17, "366"},      {18, "0"},
                                   {50, "BROF"},    {47, "AROBF"},    {49, "UR"},
                                   {48, "CAROBF"},  {2, "6.0000"},    {18, "0"},
                                   {12, "30"},      {1, "250000"},    {22, "NBLNSLUTTSALDO"},
                                   {9, "15.01.24"}, {10, "15.02.24"}, {15, "1260"},
                                   {7, "40"},       {24, "0"}};
    EXPECT_EQ(ListOf(*annuity.Simulation()), annuityList);
    EXPECT_EQ(annuity.SimLaan()->TargetBalance, 50000.0);
    EXPECT_EQ(annuity.SimLaan()->LastTermDate, MakeDate(15, 7, 2027));

    TLaan serial;
    Feed(serial, kLoan);
    serial.SetInput("LNTYPE", "Serie");
    serial.Calculate();
    ASSERT_EQ(serial.Status(), 0);
    const ParamList serialList = {
        {8, "Serie"},     {17, "366"},       {18, "0"},     {50, "BROF"},
        {47, "AREBOFK"},  {22, "stdavdrag"}, {47, "BROF"},  {2, "6.0000"},
        {18, "0"},        {12, "30"},        {1, "250000"}, {9, "15.01.24"},
        {10, "15.02.24"}, {15, "1080"},      {7, "0"},      {24, "0"}};
    EXPECT_EQ(ListOf(*serial.Simulation()), serialList);
    EXPECT_EQ(serial.SimLaan()->TargetBalance, 0.0);
}

TEST(ApiCalculationTest, DatesOutsideTheTwoDigitWindowKeepTheirCentury) {
    for (const char* start : {"15.01.2085", "15.01.1975"}) {
        TLeasing leasing;
        Feed(leasing, kLeasing);
        leasing.SetInput("DATO", start);
        int16_t status = -2;
        EXPECT_EQ(Result(leasing, "TERMBELOPEXMVA", &status), "3289") << start;
        EXPECT_EQ(status, 0) << start;
        const TPackedDate date = ParseDate(start);
        EXPECT_EQ(leasing.SimLeasing()->FirstDue, date) << start;
        EXPECT_EQ(leasing.SimLeasing()->LastTermDate, AddMonths(date, 35)) << start;
        TLaan loan;
        Feed(loan, kLoan);
        loan.SetInput("DATO", start);
        EXPECT_NE(Result(loan, "EFFRNT", &status), "") << start;
        EXPECT_EQ(status, 0) << start;
        EXPECT_EQ(loan.SimLaan()->FirstDue, AddMonths(date, 1)) << start;
    }
}

TEST(ApiCalculationTest, LoanDatesLoanTypeAndRegistrationFee) {
    TLaan loan;
    Feed(loan, kLoan);
    Feed(loan, {{"ETBLGBYR", "1690"}});
    loan.Calculate();
    ASSERT_EQ(loan.Status(), 0);
    const TSimLaan& sim = *loan.SimLaan();
    EXPECT_EQ(sim.FirstDue, MakeDate(15, 2, 2024));
    EXPECT_EQ(sim.LastTermDate, MakeDate(15, 1, 2027));
    EXPECT_EQ(sim.RegistrationFee, 1690);
    EXPECT_EQ(sim.ObjectPriceValue, 300000);
    EXPECT_EQ(sim.LoanAmountValue, 250000);
    EXPECT_EQ(sim.TaxRate, 28.0);

    TLaan lowFee;
    Feed(lowFee, kLoan);
    Feed(lowFee, {{"ETBLGBYR", "1689"}});
    lowFee.Calculate();
    ASSERT_EQ(lowFee.Status(), 0);
    EXPECT_EQ(lowFee.SimLaan()->RegistrationFee, 0);

    // An annuity pays the same every term; an instalment loan pays less as the balance falls.
    auto firstTwo = [](const char* type) {
        TLaan l;
        Feed(l, kLoan);
        l.SetInput("LNTYPE", type);
        l.Calculate();
        EXPECT_EQ(l.Status(), 0) << type;
        return std::make_pair(l.SimLaan()->Result.FirstPayment, l.SimLaan()->Result.SecondPayment);
    };
    const auto annuity = firstTwo("annuitet");
    EXPECT_NEAR(annuity.first, annuity.second, 1.0);
    const auto serial = firstTwo("Serie");
    EXPECT_GT(serial.first, serial.second + 10.0);
}

TEST(ApiCalculationTest, EffectiveRateWithoutFeeKeepsTheRunWithTheFee) {
    TLaan loan;
    Feed(loan, kLoan);
    Feed(loan, {{"ETBLGBYR", "5 000"}});
    int16_t status = -2;
    const std::string withFee = Result(loan, "EFFRNT", &status);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(loan.Dirty());
    const TSimulering* run = loan.Simulation();
    const std::string withoutFee = Result(loan, "EFFRNTEXGB", &status);
    EXPECT_EQ(status, 0);
    EXPECT_LT(Rate(withoutFee), Rate(withFee));
    // The calculation with the fee is still there: the next results need no run.
    EXPECT_FALSE(loan.Dirty());
    EXPECT_EQ(loan.Simulation(), run);
    EXPECT_EQ(loan.Inputs().GetText("ETBLGBYR"), "5 000");
    EXPECT_EQ(Result(loan, "EFFRNT"), withFee);
    EXPECT_EQ(loan.Simulation(), run);
    // Asked first, the rate without the fee leaves the calculation to its first result; the
    // same figures either way.
    TLaan first;
    Feed(first, kLoan);
    Feed(first, {{"ETBLGBYR", "5000"}});
    EXPECT_EQ(Result(first, "EFFRNTEXGB"), withoutFee);
    EXPECT_TRUE(first.Dirty());
    EXPECT_EQ(Result(first, "EFFRNT"), withFee);
    // A calculation without the fee that fails makes this one fail as well.
    TLaan failing;
    Feed(failing, kLoan);
    Feed(failing, {{"ETBLGBYR", "5000"}, {"LNTYPE", "Bogus"}});
    Result(failing, "EFFRNTEXGB", &status);
    EXPECT_EQ(status, 117);
    EXPECT_EQ(failing.Status(), 117);
    // Without a fee both rates agree and nothing needs recalculating.
    TLaan noFee;
    Feed(noFee, kLoan);
    Feed(noFee, {{"ETBLGBYR", "0"}});
    const std::string plain = Result(noFee, "EFFRNT");
    EXPECT_EQ(Result(noFee, "EFFRNTEXGB"), plain);
    EXPECT_FALSE(noFee.Dirty());
}

TEST(ApiCalculationTest, UnchangedInputKeepsTheCalculation) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    Result(leasing, "EFFRNT");
    ASSERT_FALSE(leasing.Dirty());
    EXPECT_EQ(leasing.SetInput("RNTSATS", "12,0000"), 0);
    EXPECT_FALSE(leasing.Dirty());
    EXPECT_EQ(leasing.SetInput("RNTSATS", "12,5000"), 0);
    EXPECT_TRUE(leasing.Dirty());
    EXPECT_NE(Result(leasing, "TERMBELOPEXMVA"), "3289");
}

TEST(ApiCalculationTest, LeasingAmountRecalculatesAFailedDirtyObject) {
    TLeasing leasing;
    EXPECT_EQ(Result(leasing, "EFFRNT"), "");
    EXPECT_EQ(leasing.Status(), 9);
    Feed(leasing, kLeasing);
    int16_t status = -2;
    EXPECT_EQ(Result(leasing, "EFFRNT", &status), "");
    EXPECT_EQ(status, 9);  // sticky for the base keys
    EXPECT_EQ(Result(leasing, "LEASINGBELOP", &status), "100000");
    EXPECT_EQ(status, 0);  // ...but not for the leasing amount, which calculates first
    EXPECT_NE(Result(leasing, "EFFRNT", &status), "");
    EXPECT_EQ(status, 0);
}

TEST(ApiCalculationTest, CoreTextsNeedRoomWhileOwnTextsAreCut) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 'Z');
    // "3289" needs a capacity of 6; with 5 the buffer is left alone.
    EXPECT_EQ(leasing.GetResult("TERMBELOPEXMVA", 0, TOutBuffer{buffer, 5}), 0);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(leasing.GetResult("TERMBELOPEXMVA", 0, TOutBuffer{buffer, 6}), 0);
    EXPECT_STREQ(buffer, "3289");
    // The VAT-inclusive payment and the leasing amount are the object's own texts: cut.
    EXPECT_EQ(leasing.GetResult("TERMBELOP", 0, TOutBuffer{buffer, 2}), 0);
    EXPECT_STREQ(buffer, "40");
    EXPECT_EQ(leasing.GetResult("LEASINGBELOP", 0, TOutBuffer{buffer, 3}), 0);
    EXPECT_STREQ(buffer, "100");
    EXPECT_EQ(leasing.GetResult("TERMBELOP", 0, TOutBuffer{nullptr, 100}), 0);
}

TEST(ApiCalculationTest, SumsAndCourseThroughTheExports) {
    const LeasHandle h = LaanInitialize();
    for (const auto& [name, value] : kLoan) LaanInput(h, name, value);
    char buffer[32768];
    EXPECT_EQ(LaanGetResult(h, "SUMTOT", 0, buffer, sizeof buffer - 1), 0);
    const long total = std::stol(buffer);
    EXPECT_GT(total, 250000);
    EXPECT_EQ(LaanGetResult(h, "FORLOP", 99, buffer, sizeof buffer - 1), 0);
    const std::string course = buffer;
    EXPECT_NE(course.find("\rA;2025;"), std::string::npos);
    EXPECT_EQ(course.back(), '\r');
    EXPECT_EQ(course.substr(0, 2), "U;");
    EXPECT_NE(course.find("\rS;"), std::string::npos);
    LaanTerminate(h);
}

TEST(ApiCalculationTest, SumResultsReadTheCourseTotals) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    Feed(leasing, {{"MVAPLIKTIG", "TRUE"},
                   {"FORSKUDD", "10000"},
                   {"KJOPSPRIS", "30000"},
                   {"AVSKRSATS", "20"},
                   {"SALGSPRIS", "60000"},
                   {"SALGSDATO", "01.07.2028"},
                   {"INFLASJON", "4,0000"}});
    int16_t status = -2;
    Result(leasing, "EFFRNT", &status);
    ASSERT_EQ(status, 0);
    const TCourseSums t = leasing.Course()->Totals();
    ASSERT_NE(t.Value(THendelseKind::SkattSalg), 0);  // the gain on sale is not a SUMSKATTEFF part
    const std::pair<const char*, std::int64_t> expected[] = {
        {"SUMTOT", t.SumIncl},
        {"SUMTOTEXMVA", t.SumExcl},
        {"SUMSKATTEFF", t.Value(THendelseKind::SkattKostnad) +
                            t.Value(THendelseKind::SkattForskudd) +
                            t.Value(THendelseKind::SkattAvskrivning)},
        {"SUMMVA", t.Value(THendelseKind::MvaOppgjor)},
        {"SUMNETTO", t.Net},
        {"sumnettonv", t.NPV},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(Result(leasing, key, &status), std::to_string(value)) << key;
        EXPECT_EQ(status, 0) << key;
    }
    EXPECT_NE(t.NPV, t.Net);
}

TEST(ApiCalculationTest, HostileInputsEndWithAStatus) {
    const Inputs cases[] = {
        {{"LOPETIDY", "120"}},
        {{"RNTSATS", "1000000,0000"}},
        {{"DATO", "15.01.2085"}},
        {{"TERMLEN", "7"}},
        {{"TERMLEN", "-30"}},
        {{"LBELOP", "-250000"}, {"INVESTERING", "-1"}},
        {{"LBELOP", "2147483647"}, {"INVESTERING", "2147483647"}},
        {{"LOPETIDM", "-35"}},
        {{"PROVISJON", "99999999"}},
        {{"LOPETIDY", "2147483647"}, {"LOPETIDM", "2147483647"}},
        {{"ETBLGBYR", "-99999999"}},
        {{"DATO", "31.12.9999"}},
        {{"INFLASJON", "1e300"}, {"AVSKRSATS", "200"}, {"SALGSPRIS", "50000"}},
    };
    for (const auto& extra : cases) {
        for (bool isLeasing : {true, false}) {
            std::unique_ptr<TFinansiering> calc;
            if (isLeasing)
                calc = std::make_unique<TLeasing>();
            else
                calc = std::make_unique<TLaan>();
            Feed(*calc, isLeasing ? kLeasing : kLoan);
            Feed(*calc, extra);
            for (const char* key :
                 {"EFFRNT", "TERMBELOP", "EFFRNTEXGB", "SUMTOT", "SUMNETTONV", "FORLOP"}) {
                char buffer[8096];
                buffer[0] = '\0';
                const int16_t status =
                    calc->GetResult(key, 99, TOutBuffer{buffer, sizeof buffer - 1});
                const std::string text = buffer;
                EXPECT_EQ(text.find("nan"), std::string::npos) << key;
                EXPECT_EQ(text.find("inf"), std::string::npos) << key;
                // Every status that comes back has a text of its own.
                const std::string message =
                    isLeasing ? LeasErrorText(status) : LaanErrorText(status);
                EXPECT_NE(message.rfind("Feil nr. ", 0), 0u) << key << " " << status;
            }
        }
    }
}

}  // namespace
}  // namespace korvant::engine
