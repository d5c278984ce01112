/*
 * Runs lease and loan calculations from text inputs and checks result texts, status codes, the
 * simulation figures and the events of the course. Inputs go in by name and mark the object dirty
 * when they change something. Calculate or a request for a result then runs the calculation, and
 * later requests read from that run. A failed status can outlast new inputs, so several tests
 * depend on the order in which inputs, results and Calculate come. One test takes the same path
 * through the exported handle functions.
 */
#include "engine/course/forlop.h"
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

// Enters the pairs in order, and a later value for a name replaces the earlier one, so tests feed
// a base set first and their changes after it. The status from SetInput is dropped; a bad value
// shows up when the result is read.
void Feed(TFinansiering& calc, Inputs inputs) {
    for (const auto& [name, value] : inputs) calc.SetInput(name, value);
}

// A result as text; the status goes to `status`.
std::string Result(TFinansiering& calc, const char* key, int16_t* status = nullptr,
                   uint16_t capacity = 200) {
    // Zeroed, so that a call that writes nothing comes back as an empty string.
    char buffer[256] = {};
    const int16_t s = calc.GetResult(key, 0, TOutBuffer{buffer, capacity});
    if (status) *status = s;
    return buffer;
}

// Turns the decimal comma into a point before parsing, since std::stod would otherwise stop at the
// comma and read "12,5" as 12. An empty result makes it throw, so the status is checked with the
// text.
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

// 250 000 lent on a price of 300 000, over 36 monthly terms at 6 %: 0.5 % per term.
constexpr Inputs kLoan = {
    {"INVESTERING", "300000"}, {"LBELOP", "250000"}, {"RNTSATS", "6,0000"}, {"TERMLEN", "30"},
    {"DATO", "15.01.2024"},    {"LOPETIDY", "3"},    {"LOPETIDM", "0"},     {"LNTYPE", "Annuitet"},
};

TEST(ApiCalculationTest, LeasingPaymentFollowsTheLeasingFormula) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    // Starts at a value the tests do not expect back, so a 0 afterwards must have been written by
    // the call.
    int16_t status = -2;
    // round(100 000 / (((1.01^35 - 1) / (1.01^35 * 0.01)) + 1)) = 3 289, VAT at 1.24 on top.
    EXPECT_EQ(Result(leasing, "TERMBELOPEXMVA", &status), "3289");
    EXPECT_EQ(status, 0);
    // Keys match in any case. 3 289 * 1.24 = 4 078.36, shown as 4078.
    EXPECT_EQ(Result(leasing, "termbelop"), "4078");
    EXPECT_EQ(Result(leasing, "LEASINGBELOP"), "100000");
    const double rate = Rate(Result(leasing, "EFFRNT", &status));
    EXPECT_EQ(status, 0);
    // 12 % a year charged monthly is 1.01^12 - 1 = 12.68 % effective, which lies inside these
    // bounds.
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
    // The first of the 36 terms falls on the start date, so the last comes 35 months later.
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
    // The residual value changes the end program: "BT" without one, "B" with one.
    EXPECT_EQ(r.EndProgram.View(), "B");
    EXPECT_EQ(r.Residual, 20000.0);
    EXPECT_EQ(r.TargetBalance, 20000.0);
    EXPECT_EQ(r.ResidualInput, 20000);
    // The residual lowers the payment; continued rent is the plain pass's first payment.
    int16_t status = -2;
    const int payment = std::stoi(Result(withResidual, "TERMBELOPEXMVA", &status));
    EXPECT_EQ(status, 0);
    EXPECT_LT(payment, 3289);
    // FORTSLEIEY of 1 year is held as 12 months.
    EXPECT_EQ(r.ContinuedRentMonths, 12);
    EXPECT_EQ(r.ContinuedRentAmount, payment);
    // The residual value is the last payment of the effective-rate cash flows.
    const TCashFlowTable& flows = r.CashFlows();
    ASSERT_GT(flows.Count(), 0);
    EXPECT_FLOAT_EQ(flows.Amount(flows.Count() - 1), 20000.0f);
    // Continued rent is a yearly course event; beyond 99 years the calculation is refused.
    TLeasing forever;
    Feed(forever, kLeasing);
    // 1 189 months is 99 years and 1 month, just over the limit; 1 188 = 99 * 12 below is just
    // within it.
    forever.SetInput("FORTSLEIEM", "1189");
    int16_t tooLong = -2;
    EXPECT_EQ(Result(forever, "EFFRNT", &tooLong), "");
    EXPECT_EQ(tooLong, 110);
    // An explicit Calculate gives the same refusal as the request for a result, and after the
    // corrected input it clears the failed status.
    forever.Calculate();
    EXPECT_EQ(forever.Status(), 110);
    forever.SetInput("FORTSLEIEM", "1188");
    forever.Calculate();
    EXPECT_EQ(forever.Status(), 0);
}

// The events of a kind in the course of the last calculation.
std::vector<THendelse> EventsOf(const TFinansiering& calc, THendelseKind kind) {
    // Collects copies in course order, so the list does not depend on the calculation afterwards.
    // Course() is dereferenced without a check, so callers first assert status 0.
    std::vector<THendelse> out;
    for (const TAar& year : calc.Course()->Years())
        for (const THendelse& e : year.Events())
            if (e.Kind == kind) out.push_back(e);
    return out;
}

// What the recipes choose shows in the course: a lease is paid in advance from the start date
// with the advance and the fee at the start, an annuity loan in equal terms from a month after
// the payout down to its final balance, a serial loan in equal principal parts.
TEST(ApiCalculationTest, RecipesShapeTheCourse) {
    const TPackedDate start = MakeDate(15, 1, 2024);
    TLeasing leasing;
    Feed(leasing, kLeasing);
    // Feeds the rate a second time: 7.25 % replaces the 12 % of the base set.
    Feed(leasing,
         {{"FORSKUDD", "10000"}, {"PROVISJON", "75"}, {"ETBLGBYR", "2500"}, {"RNTSATS", "7,2500"}});
    leasing.Calculate();
    ASSERT_EQ(leasing.Status(), 0);
    const auto advance = EventsOf(leasing, THendelseKind::Forskudd);
    ASSERT_EQ(advance.size(), 1u);
    EXPECT_EQ(advance[0].Amount, 10000);
    EXPECT_EQ(advance[0].Date, start);
    const auto fee = EventsOf(leasing, THendelseKind::Etablering);
    ASSERT_EQ(fee.size(), 1u);
    EXPECT_EQ(fee[0].Amount, 2500);
    const auto leaseTerms = EventsOf(leasing, THendelseKind::Termin);
    ASSERT_EQ(leaseTerms.size(), 36u);
    for (std::size_t k = 0; k < leaseTerms.size(); ++k) {
        EXPECT_EQ(leaseTerms[k].Date, AddMonths(start, static_cast<int>(k))) << k;
        EXPECT_EQ(leaseTerms[k].Fees, 75) << k;
    }
    // 90 000 financed after the advance, at 7.25 % paid in advance.
    EXPECT_NEAR(leaseTerms[0].Principal + leaseTerms[0].Interest,
                90000 * 0.00604 / 1.00604 / (1 - std::pow(1.00604, -36)), 10);

    TLaan annuity;
    Feed(annuity, kLoan);
    // The 6 months replace the 0 of the base set: 3 * 12 + 6 = 42 terms, the last on 15 July 2027.
    Feed(annuity, {{"SLUTTSLD", "50000"}, {"LOPETIDM", "6"}, {"PROVISJON", "40"}});
    annuity.Calculate();
    ASSERT_EQ(annuity.Status(), 0);
    const auto payout = EventsOf(annuity, THendelseKind::Utbetaling);
    ASSERT_EQ(payout.size(), 1u);
    // The payout is negative and the terms positive, so signs follow the lender's payments out and
    // in.
    EXPECT_EQ(payout[0].Amount, -250000);
    EXPECT_EQ(payout[0].Date, start);
    const auto terms = EventsOf(annuity, THendelseKind::Termin);
    ASSERT_EQ(terms.size(), 42u);
    std::int64_t principal = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        EXPECT_EQ(terms[k].Date, AddMonths(start, static_cast<int>(k) + 1)) << k;
        EXPECT_EQ(terms[k].Fees, 40) << k;
        // The last term is left out, since it also carries the final balance and is far larger
        // than the others.
        if (k + 1 < terms.size()) {
            EXPECT_NEAR(terms[k].Principal + terms[k].Interest,
                        terms[0].Principal + terms[0].Interest, 1)
                << k;
        }
        principal += terms[k].Principal;
    }
    EXPECT_EQ(terms.back().Date, MakeDate(15, 7, 2027));
    EXPECT_EQ(principal, 250000);  // the final balance of 50 000 falls in the last term
    // The last term holds the balance of 50 000 and a principal part of its own.
    EXPECT_GT(terms.back().Principal, 50000);

    TLaan serial;
    Feed(serial, kLoan);
    serial.SetInput("LNTYPE", "Serie");
    serial.Calculate();
    ASSERT_EQ(serial.Status(), 0);
    const auto parts = EventsOf(serial, THendelseKind::Termin);
    ASSERT_EQ(parts.size(), 36u);
    std::int64_t repaid = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // 250 000 / 36 is 6 944.44, and the parts are whole amounts. The last one is left out
        // because it takes the remainder: with 35 parts of 6 944 it would be 250 000 - 243 040 = 6
        // 960, more than 1 away.
        if (k + 1 < parts.size()) {
            EXPECT_NEAR(parts[k].Principal, 250000.0 / 36, 1) << k;
        }
        repaid += parts[k].Principal;
    }
    EXPECT_EQ(repaid, 250000);  // the last part takes what rounding left
    // With equal principal parts, the interest falls along with the balance.
    EXPECT_GT(parts.front().Interest, parts.back().Interest);
}

TEST(ApiCalculationTest, DatesOutsideTheTwoDigitWindowKeepTheirCentury) {
    // One year past the window and one before it: going through two-digit years anywhere in the
    // calculation would move one of them by a century.
    for (const char* start : {"15.01.2085", "15.01.1975"}) {
        TLeasing leasing;
        Feed(leasing, kLeasing);
        leasing.SetInput("DATO", start);
        int16_t status = -2;
        // The start date moves the terms but not the payment, so the figure is the same as for
        // 2024.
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
        // A loan's first term is due a month after the start, while the lease above is due on the
        // start date itself.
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
    // 1 690 is the lowest fee that counts as a registration fee here; the 1 689 below gives 0.
    EXPECT_EQ(sim.RegistrationFee, 1690);
    EXPECT_EQ(sim.ObjectPriceValue, 300000);
    EXPECT_EQ(sim.LoanAmountValue, 250000);
    // None of the inputs sets a tax rate, so this is the default.
    EXPECT_EQ(sim.TaxRate, 28.0);

    TLaan lowFee;
    Feed(lowFee, kLoan);
    Feed(lowFee, {{"ETBLGBYR", "1689"}});
    lowFee.Calculate();
    ASSERT_EQ(lowFee.Status(), 0);
    EXPECT_EQ(lowFee.SimLaan()->RegistrationFee, 0);

    // An annuity pays the same every term; an instalment loan pays less as the balance falls.
    auto firstTwo = [](const char* type) {
        // A new object for each type, so that neither run can affect the other.
        TLaan l;
        Feed(l, kLoan);
        l.SetInput("LNTYPE", type);
        l.Calculate();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_EQ(l.Status(), 0) << type;
        return std::make_pair(l.SimLaan()->Result.FirstPayment, l.SimLaan()->Result.SecondPayment);
    };
    // The loan type is matched in any case: the base set writes it "Annuitet".
    const auto annuity = firstTwo("annuitet");
    EXPECT_NEAR(annuity.first, annuity.second, 1.0);
    const auto serial = firstTwo("Serie");
    // Each term repays about 6 944, so the next term's interest is 0.5 % of that lower, about 35,
    // well over the margin of 10.
    EXPECT_GT(serial.first, serial.second + 10.0);
}

TEST(ApiCalculationTest, EffectiveRateWithoutFeeKeepsTheRunWithTheFee) {
    TLaan loan;
    Feed(loan, kLoan);
    // The space between the thousands is accepted, and the input keeps the text as entered; the
    // object named first gets "5000" and must reach the same figures.
    Feed(loan, {{"ETBLGBYR", "5 000"}});
    int16_t status = -2;
    const std::string withFee = Result(loan, "EFFRNT", &status);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(loan.Dirty());
    // Kept to compare addresses: the same pointer after later requests shows that the run was not
    // replaced.
    const TSimulering* run = loan.Simulation();
    const std::string withoutFee = Result(loan, "EFFRNTEXGB", &status);
    EXPECT_EQ(status, 0);
    // The fee is a cost to the borrower, so leaving it out lowers the effective rate.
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
    // The rate without the fee was worked out on the side, so this object has not been calculated
    // yet.
    EXPECT_TRUE(first.Dirty());
    EXPECT_EQ(Result(first, "EFFRNT"), withFee);
    // A calculation without the fee that fails makes this one fail as well.
    TLaan failing;
    Feed(failing, kLoan);
    Feed(failing, {{"ETBLGBYR", "5000"}, {"LNTYPE", "Bogus"}});
    Result(failing, "EFFRNTEXGB", &status);
    // An unknown loan type gives 117, both as the status of the request and as the status the
    // object keeps.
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
    // Entering the same text again is no change and must not cost a new run; a different rate
    // marks the object dirty.
    EXPECT_EQ(leasing.SetInput("RNTSATS", "12,0000"), 0);
    EXPECT_FALSE(leasing.Dirty());
    EXPECT_EQ(leasing.SetInput("RNTSATS", "12,5000"), 0);
    EXPECT_TRUE(leasing.Dirty());
    // The request sees the dirty mark and calculates at 12.5 %, so the old 3 289 must be gone.
    EXPECT_NE(Result(leasing, "TERMBELOPEXMVA"), "3289");
}

TEST(ApiCalculationTest, LeasingAmountRecalculatesAFailedDirtyObject) {
    TLeasing leasing;
    // Without any inputs the calculation fails with 9 and gives no text, which sets up the failed
    // object the rest of the test works on.
    EXPECT_EQ(Result(leasing, "EFFRNT"), "");
    EXPECT_EQ(leasing.Status(), 9);
    Feed(leasing, kLeasing);
    int16_t status = -2;
    EXPECT_EQ(Result(leasing, "EFFRNT", &status), "");
    EXPECT_EQ(status, 9);  // sticky for the base keys
    EXPECT_EQ(Result(leasing, "LEASINGBELOP", &status), "100000");
    EXPECT_EQ(status, 0);  // ...but not for the leasing amount, which calculates first
    // The successful run behind the leasing amount cleared the failure, so the base keys give
    // results again.
    EXPECT_NE(Result(leasing, "EFFRNT", &status), "");
    EXPECT_EQ(status, 0);
}

TEST(ApiCalculationTest, CoreTextsNeedRoomWhileOwnTextsAreCut) {
    TLeasing leasing;
    Feed(leasing, kLeasing);
    char buffer[16];
    // Filled with a visible character, so that a call that leaves the buffer alone can be told
    // from one that writes an empty text.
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
    // A null buffer is accepted even with a capacity given, and the status is still 0.
    EXPECT_EQ(leasing.GetResult("TERMBELOP", 0, TOutBuffer{nullptr, 100}), 0);
}

TEST(ApiCalculationTest, SumsAndCourseThroughTheExports) {
    const LeasHandle h = LaanInitialize();
    for (const auto& [name, value] : kLoan) LaanInput(h, name, value);
    char buffer[32768];
    // The capacity is one less than the array, which keeps a byte free for the terminator.
    EXPECT_EQ(LaanGetResult(h, "SUMTOT", 0, buffer, sizeof buffer - 1), 0);
    const long total = std::stol(buffer);
    // The terms repay the 250 000 and carry interest, so their total must be higher.
    EXPECT_GT(total, 250000);
    EXPECT_EQ(LaanGetResult(h, "FORLOP", 99, buffer, sizeof buffer - 1), 0);
    const std::string course = buffer;
    // Each line of the course ends in a carriage return, so searching for "\rA;2025;" finds the
    // year only at the start of a line.
    EXPECT_NE(course.find("\rA;2025;"), std::string::npos);
    EXPECT_EQ(course.back(), '\r');
    EXPECT_EQ(course.substr(0, 2), "U;");
    EXPECT_NE(course.find("\rS;"), std::string::npos);
    // Hands back the handle from LaanInitialize. The checks above are EXPECT, which carry on after
    // a failure, so a failed check does not skip this call.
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
    // Run only to start the calculation, so that the course exists when the totals are read.
    Result(leasing, "EFFRNT", &status);
    ASSERT_EQ(status, 0);
    // A copy, so the expected values do not move with the requests below.
    const TCourseSums t = leasing.Course()->Totals();
    // Were this part 0, the comparison could not show whether SUMSKATTEFF wrongly included it.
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
    // If the two were equal, a mix-up between the keys SUMNETTO and SUMNETTONV would go unnoticed.
    EXPECT_NE(t.NPV, t.Net);
}

TEST(ApiCalculationTest, HostileInputsEndWithAStatus) {
    // Extremes in size, sign and date. With the base set's 3 years, for example, -35 months leaves
    // a single term, and a start on 31.12.9999 puts later terms past the year 9999.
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
    // Each case is laid over both base sets and read through six keys, 13 * 2 * 6 = 156 requests
    // in all. No particular status is expected: the calculation may succeed or refuse, but it must
    // come back with readable text and a known status.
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
                // Cleared for every key, as a failed request may write nothing and the array would
                // then hold leftover bytes.
                buffer[0] = '\0';
                const int16_t status =
                    calc->GetResult(key, 99, TOutBuffer{buffer, sizeof buffer - 1});
                const std::string text = buffer;
                // A number that overflowed or was never defined would be printed as inf or nan.
                EXPECT_EQ(text.find("nan"), std::string::npos) << key;
                EXPECT_EQ(text.find("inf"), std::string::npos) << key;
                // Every status that comes back has a text of its own.
                const std::string message =
                    isLeasing ? LeasErrorText(status) : LaanErrorText(status);
                // "Feil nr. " opens the general text for a status without one of its own. rfind
                // with position 0 looks only at the start, so it returns 0 exactly when the
                // message begins that way.
                EXPECT_NE(message.rfind("Feil nr. ", 0), 0u) << key << " " << status;
            }
        }
    }
}

}  // namespace
}  // namespace korvant::engine
