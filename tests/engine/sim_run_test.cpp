// The simulation run: term amounts, letter programs, the event loop, statuses and results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sim/loantypes.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

// The parameters of a leasing agreement as the leasing calculation gives them.
void LeasingParameters(TSimulering& s, const char* amount, const char* rate, const char* date,
                       const char* days) {
    // An array of pairs keeps the order and lets number 18 stand twice, which a map would not. The
    // same date goes in as both 9 and 10, so the first payment falls on the day of the payout.
    const std::pair<int, const char*> list[] = {
        {17, "366"},  {47, "AREBOFK"}, {49, "X"},  {22, "LEASING"}, {18, "0"},
        {50, "BROF"}, {2, rate},       {18, "1"},  {12, "30"},      {1, amount},
        {9, date},    {10, date},      {15, days}, {7, "0"},        {24, "0"}};
    for (const auto& [n, t] : list) s.SetParameter(n, t);
}

// A 12 % loan of 100 000 over 12 monthly terms, annuity with the searched amount.
void AnnuityParameters(TSimulering& s) {
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;"
        "DSKDTO=01.01.24;FORFDTO=01.02.24;LOPETID=360");
}

// The buffer starts with a recognisable text because GetCoreResult leaves it alone for an unknown
// name or too little room. A wrong name then shows up as "untouched" in a failed comparison. The
// returned status is dropped here, so tests check s.Status themselves.
std::string Core(TSimulering& s, const char* name) {
    char buffer[40] = "untouched";
    s.GetCoreResult(name, buffer, sizeof buffer);
    return buffer;
}

// A number written with a decimal comma.
double Number(std::string text) {
    // atof expects a point under the C locale, hence the replacement in the function's own copy.
    // Text that is no number gives 0, so a caller that must notice missing text has to check for
    // that separately.
    for (auto& c : text)
        if (c == ',') c = '.';
    return std::atof(text.c_str());
}

// Records what the hooks see.
struct TRecordingSim : TSimulering {
    // Each override has to call its base version, because the hooks do part of the calculation.
    // Leaving a call out would change the results being tested, not just the counting.
    int caps = 0, yearEnds = 0, snapshots = 0, starts = 0, saves = 0, afterRuns = 0, changes = 0;
    std::vector<double> debtAtLastTerm;
    std::vector<TPackedDate> termDates;
    double balanceAfterFirstTerm = 0, interestAfterFirstTerm = 0;

    void OnCapitalisation() override {
        ++caps;
        TSimulering::OnCapitalisation();
    }
    void OnYearEnd() override {
        ++yearEnds;
        TSimulering::OnYearEnd();
    }
    void OnSnapshot(TPackedDate d) override {
        ++snapshots;
        TSimulering::OnSnapshot(d);
    }
    void AtStart() override {
        ++starts;
        TSimulering::AtStart();
    }
    void SaveState() override {
        ++saves;
        TSimulering::SaveState();
    }
    void AfterRun() override {
        ++afterRuns;
        TSimulering::AfterRun();
    }
    void OnChangeDate(TPackedDate d) override {
        ++changes;
        TSimulering::OnChangeDate(d);
    }
    void OnTerm() override {
        // Whether the term is a paying one is decided from the dates as they stand before the base
        // handles it. The date and the balances are recorded afterwards, so they show the state
        // with the payment made.
        const bool paying = Current >= FirstDue;
        TSimulering::OnTerm();
        if (paying) termDates.push_back(Current);
        // Both counts must be one, so the figures are taken once, right after the first paying
        // term. Later terms make termDates longer and cannot overwrite them.
        if (Result.TermCount == 1 && termDates.size() == 1) {
            balanceAfterFirstTerm = Balance;
            interestAfterFirstTerm = AccruedInterest;
        }
    }
    bool IsLastTerm() override {
        const bool last = TSimulering::IsLastTerm();
        // Debt is negative in both fields. Each is rounded to whole kroner before they are added,
        // so a fraction of a krone left in either does not count as debt. Entries are added only
        // when the base answers yes, which makes the length of the list the number of last terms
        // seen.
        if (last) debtAtLastTerm.push_back(std::round(Balance) + std::round(AccruedInterest));
        return last;
    }
};

TEST(SimRun, LeasingFormulaPaymentInAdvance) {
    TSimulering s;
    LeasingParameters(s, "100000", "12", "15.01.24", "1080");
    // 1080 days are 36 terms of 30 days, and with the first one on the start date the last falls
    // 35 months later. At 1 % a month the 36 payments are worth 30,4086 times one payment at the
    // start, and 100 000 / 30,4086 = 3 288,54, which gives 3289.
    s.LastTermDate = AddMonths(MakeDate(15, 1, 2024), 35);
    EXPECT_EQ(Core(s, "TERMBELOP"), "3289");
    EXPECT_EQ(s.Status, 0);
    EXPECT_EQ(s.TermAmount, 3289);
    EXPECT_EQ(s.Result.TermCount, 36);
    EXPECT_EQ(s.Result.EndDate, MakeDate(15, 12, 2026));
    // First term on the start date: payout and first payment share t = 0.
    ASSERT_GE(s.CashFlows().Count(), 37);
    // The payout takes index 0, so 36 terms need at least 37 flows and the first payment is at
    // index 1.
    EXPECT_FLOAT_EQ(s.CashFlows().Time(1), 0.0f);
    EXPECT_FLOAT_EQ(s.CashFlows().Amount(1), 3289.0f);
}

TEST(SimRun, LeasingWithResidualValue) {
    TSimulering s;
    LeasingParameters(s, "100000", "12", "15.01.24", "1080");
    // The annuity must leave the residual unpaid, which is what TargetBalance asks of the search.
    // The end program's letter B, which pays off principal, then turns that remainder into a
    // payment of its own.
    s.TargetBalance = s.Residual = 20000;
    s.EndProgram.Assign("B");
    s.LastTermDate = AddMonths(MakeDate(15, 1, 2024), 35);
    const double i = 0.01;
    // The residual is discounted over 36 months: 20 000 / 1,430769 = 13 978. The other 86 022 are
    // spread over 36 payments, 35 of them discounted and the first one at full value, hence the +
    // 1. That gives 86 022 / 30,4086, rounded to 2 829.
    const double expected =
        std::nearbyint((100000 - 20000 / std::pow(1 + i, 36)) /
                       ((std::pow(1 + i, 35) - 1) / (std::pow(1 + i, 35) * i) + 1));
    EXPECT_EQ(Core(s, "TERMBELOP"), std::to_string(static_cast<int>(expected)));
    // The residual is the last cash flow, paid at the last term.
    const auto& flows = s.CashFlows();
    EXPECT_FLOAT_EQ(flows.Amount(flows.Count() - 1), 20000.0f);
    const double rate = Number(Core(s, "EFFRNT"));
    EXPECT_GT(rate, 12.0);
    EXPECT_LT(rate, 14.0);
}

TEST(SimRun, TwelvePercentLoanIsRepaidWithinOneKrone) {
    TRecordingSim s;
    AnnuityParameters(s);
    EXPECT_EQ(Core(s, "TERMBELOP"), "8885");
    EXPECT_EQ(s.Status, 0);
    EXPECT_EQ(s.Result.TermCount, 12);
    // The amount is found by trying several, yet just one last term may be recorded: the search
    // trials must not pass through the hooks.
    ASSERT_EQ(s.debtAtLastTerm.size(), 1u);
    EXPECT_LE(std::fabs(s.debtAtLastTerm[0]), 1.0);
    EXPECT_EQ(s.termDates.back(), MakeDate(1, 1, 2025));
    EXPECT_EQ(s.Result.EndDate, MakeDate(1, 1, 2025));
    EXPECT_LE(s.SearchTrials(), 8);
    const std::string rate = Core(s, "EFFRNT");
    EXPECT_EQ(rate.substr(0, 5), "12,68");
    // One calculation per run: the second request reads the cached result.
    EXPECT_TRUE(s.HasRun());
    EXPECT_TRUE(s.CashFlows().Solved());
}

TEST(SimRun, HooksAreCalledAtTheirPoints) {
    TRecordingSim s;
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=240000;RENTESATS=6;TERMLEN=1MND;KAPITPER=90;"
        "KAPTERM=;DSKDTO=15.01.24;FORFDTO=15.02.24;LOPETID=2 \xC5R");
    ASSERT_EQ(Core(s, "TERMBELOP").empty(), false);
    EXPECT_EQ(s.Status, 0);
    // The term amount is searched here too, and still each of these counters has to be that of a
    // single run. Code that keeps its own state in a hook depends on this.
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.saves, 1);
    EXPECT_EQ(s.afterRuns, 1);
    EXPECT_EQ(s.snapshots, 1);
    EXPECT_EQ(s.yearEnds, 2);  // 1.1.2025 and 1.1.2026 (the last term is 15.01.2026)
    EXPECT_EQ(s.caps, 8);      // 1.4, 1.7, 1.10, 1.1 of 2024/25 and of 2025/26
    EXPECT_EQ(s.Result.TermCount, 24);
    EXPECT_TRUE(s.Result.SnapshotTaken);
}

TEST(SimRun, AmountSmallerThanTheInterestGoesToInterestOnly) {
    TRecordingSim s;
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;"
        "DSKDTO=01.01.24;FORFDTO=01.02.24;LOPETID=360;TERMBELOP=100");
    s.LastTermDate = MakeDate(1, 1, 2025);
    EXPECT_EQ(Core(s, "TERMBELOP"), "100");
    // The first month's interest is 1 000 and the amount only 100. Letter A makes the amount pay
    // interest first, so all of it goes there, 900 stays owed and no principal is repaid or added.
    EXPECT_DOUBLE_EQ(s.balanceAfterFirstTerm, -100000.0);
    EXPECT_NEAR(s.interestAfterFirstTerm, -900.0, 1e-6);
}

TEST(SimRun, StandardInstalmentLoan) {
    TSimulering s;
    s.SetParameters(
        "KALENDER=360;TERM=BROF;LBELOP=120000;RENTESATS=6;TERMLEN=30;"
        "DSKDTO=01.01.24;FORFDTO=01.02.24;LOPETID=360;TERMBELOP=stdavdrag");
    // The result named TERMBELOP is the first payment as the borrower sees it, while the
    // TermAmount field holds the principal part alone: 120 000 / 12 = 10 000. The second payment
    // has interest on 110 000, which is 550.
    EXPECT_EQ(Core(s, "TERMBELOP"), "10600");  // 10 000 instalment + 600 interest
    EXPECT_EQ(s.TermAmount, 10000);
    EXPECT_EQ(s.Result.TermCount, 12);
    EXPECT_NEAR(s.Result.SecondPayment, 10550, 0.5);
}

TEST(SimRun, SearchTowardsAFinalBalance) {
    TRecordingSim s;
    AnnuityParameters(s);
    s.SetParameter(22, "NBLNSLUTTSALDO");
    // Residual is left unset, unlike in LeasingWithResidualValue, and the debt is still in Balance
    // when the run ends. One day's interest on 50 000 is 16,67, so about 49 983 is expected there.
    s.TargetBalance = 50000;
    s.LastTermDate = MakeDate(1, 1, 2025);
    s.EndProgram.Assign("B");
    s.EnsureRun();
    ASSERT_EQ(s.Status, 0);
    // The target is the debt on the day after the end, one day's interest included.
    EXPECT_NEAR(-s.Balance + 50000 * 0.12 / 360, 50000, 5);
}

TEST(SimRun, ChangeDateRecomputesTheTermAmount) {
    TRecordingSim s;
    AnnuityParameters(s);
    // What follows ENDRDTO waits until 1 July. SetParameters adds to the list that
    // AnnuityParameters filled, so the original 12 % applies up to that date.
    s.SetParameters("ENDRDTO=01.07.24;RENTESATS=24;XORDINB=10000");
    s.EnsureRun();
    ASSERT_EQ(s.Status, 0);
    EXPECT_EQ(s.changes, 1);
    ASSERT_EQ(s.debtAtLastTerm.size(), 1u);
    EXPECT_LE(std::fabs(s.debtAtLastTerm[0]), 1.0);
    EXPECT_EQ(s.Bands[0].Rate, 24000);
    EXPECT_EQ(s.Result.TermCount, 12);
    // The extraordinary payment makes the remaining terms smaller despite the higher rate.
    EXPECT_LT(s.TermAmount, 8885);
}

TEST(SimRun, FallingPayments) {
    TSimulering s;
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=120000;RENTESATS=12;TERMLEN=30;LTFNEDTR=1;"
        "DSKDTO=01.01.24;FORFDTO=01.02.24;LOPETID=360");
    s.EnsureRun();
    ASSERT_EQ(s.Status, 0);
    EXPECT_EQ(s.TermStep, 100);  // interest of one 10 000 instalment
    // Principal is repaid in equal parts of 10 000, so each payment has 1 % of 10 000 less
    // interest than the one before. The tolerance leaves room for rounding to whole kroner.
    EXPECT_NEAR(s.Result.FirstPayment - s.Result.SecondPayment, 100, 0.5);
}

TEST(SimRun, Statuses) {
    struct Case {
        const char* name;
        const char* extra;
        std::uint16_t status;
    };
    // Each extra text is put after the annuity's own parameters and the later entry wins, so a
    // case changes only what it names. The cases with ENDRDTO start out valid and fail at the
    // change date, which shows that the checks are made again there.
    const Case cases[] = {
        {"term length 0", "TERMLEN=0", 23},
        {"term length under a month", "TERMLEN=15", 23},
        {"100 years", "LOPETID=100 \xC5R", 110},
        {"first due after the end", "FORFDTO=01.06.25", 111},
        {"negative term amount", "TERMBELOP=-5", 1},
        {"no payout date", "DSKDTO=0", 4},
        {"nothing to search towards", "LOPETID=0", 113},
        {"first due before payout", "FORFDTO=01.12.23", 116},
        {"a million percent", "RENTESATS=1000000", 102},
        {"rate beyond its field", "RENTESATS=9999999999", 102},
        {"term length 0 from a change date", "ENDRDTO=01.06.24;TERMLEN=0", 23},
        {"end moved before the change date", "ENDRDTO=01.06.24;LOPETID=1 MND", 111},
        {"end moved 200 years on", "ENDRDTO=01.06.24;LOPETID=200 \xC5R", 110},
        {"payout beyond the calendar",
         "DSKDTO=01.01.9999+60000 \xC5R;KAPITPER=90;LOPETID=0;TERMBELOP=5", 110},
    };
    for (const auto& c : cases) {
        TSimulering s;
        AnnuityParameters(s);
        s.SetParameters(c.extra);
        char buffer[40] = "x";
        EXPECT_EQ(s.GetCoreResult("EFFRNT", buffer, sizeof buffer), c.status) << c.name;
        // A failed run still writes a text, replacing the "x", so a caller that ignores the status
        // shows a zero rate and not old buffer contents. The run flag stays off, so the result is
        // not kept as a finished calculation.
        EXPECT_STREQ(buffer, "0,000") << c.name;
        EXPECT_FALSE(s.HasRun()) << c.name;
    }
}

TEST(SimRun, CoreResultTextsAndCapacity) {
    TSimulering s;
    AnnuityParameters(s);
    char small[6] = "keep";
    // Too small a buffer gives status 0 and no text at all, not a shortened one. A caller cannot
    // tell this from success by the status and has to supply enough room.
    EXPECT_EQ(s.GetCoreResult("EFFRNT", small, 6), 0);  // "12,682" needs 8
    EXPECT_STREQ(small, "keep");
    char fits[8] = "";
    EXPECT_EQ(s.GetCoreResult("effrnt", fits, 8), 0);
    // 1 % a month: 1.01^12 - 1, the last term's surplus given back.
    EXPECT_STREQ(fits, "12,682");
    char unknown[8] = "same";
    // An unknown name is treated like a buffer that is too small: status 0 and nothing written.
    // The start of a known name is not accepted for the whole.
    EXPECT_EQ(s.GetCoreResult("EFF", unknown, 8), 0);
    EXPECT_STREQ(unknown, "same");
}

TEST(SimLetterPrograms, TakesRoundingAndLimits) {
    struct Case {
        const char* program;
        std::int32_t carry;
        double balance, interest, fees, carryAfter, totalPaid;
    };
    // Start: balance -1000, interest -10.4, fees -5.
    const Case cases[] = {
        {"AROBF", 100, -915, -0.4, 0, 0, -100},   // amount pays interest and fees first
        {"AROBF", 8, -1000, -2.4, -5, 0, -8},     // amount below the interest: A stops at 0
        {"BROF", 100, -900, -0.4, 0, 0, -115},    // interest and fees on top
        {"BROX", 100, -1000, -0.4, 0, 100, -15},  // only interest and fees; the amount carries
        {"UR", 0, -1000, -10.4, -5, 10, 0},       // U moves the carry, not the component
        {"KR", 0, -1010, -0.4, -5, 0, 0},         // interest into the balance
        {"BT", 0, 0, -10.4, -5, 0, -1000},        // the whole balance paid
        {"?Z", 50, -950, -10.4, -5, 0, -50},      // unknown letters are ignored
    };
    for (const auto& c : cases) {
        TSimulering s;
        s.Balance = -1000;
        s.AccruedInterest = -10.4;
        s.AccruedFees = -5;
        s.Carry = c.carry;
        // Traced for "AROBF" with 100: R takes the interest rounded to 10 and leaves 0,4 owed, O
        // takes the 5 in fees, and B gets the remaining 85, so 1 000 becomes 915. "BROF" gives B
        // the full 100 first and pays the 15 on top, 115 in all.
        s.RunProgram(c.program);
        EXPECT_DOUBLE_EQ(s.Balance, c.balance) << c.program;
        // The interest is compared with a tolerance because 10,4 - 10 is not exact in binary.
        EXPECT_NEAR(s.AccruedInterest, c.interest, 1e-9) << c.program;
        EXPECT_DOUBLE_EQ(s.AccruedFees, c.fees) << c.program;
        EXPECT_EQ(s.Carry, c.carryAfter) << c.program;
        EXPECT_DOUBLE_EQ(s.TotalPaid, c.totalPaid) << c.program;
    }
}

TEST(SimLetterPrograms, HalvesRoundToEvenAndTheRemainderStays) {
    TSimulering s;
    s.Balance = -1000;
    s.AccruedInterest = -2.5;
    s.Carry = 100;
    s.RunProgram("BR");
    // 2,5 rounds to the even 2, so 100 + 2 is paid and half a krone stays owed. Below, 3,5 rounds
    // up to 4 and leaves half a krone in the borrower's favour. The carry was used up by the first
    // program, so B adds nothing the second time.
    EXPECT_DOUBLE_EQ(s.TotalPaid, -102);
    EXPECT_DOUBLE_EQ(s.AccruedInterest, -0.5);
    s.AccruedInterest = -3.5;
    s.AccruedFees = 1e17;  // far beyond whole-krone precision: taken as it is
    s.RunProgram("BRO");
    EXPECT_DOUBLE_EQ(s.TotalPaid, -102 - 4 + 1e17);
    EXPECT_DOUBLE_EQ(s.AccruedInterest, 0.5);
    EXPECT_DOUBLE_EQ(s.AccruedFees, 0);
}

// Inputs far outside anything sensible still end, with a status or with finite figures.
TEST(SimRun, BadInputEndsCleanly) {
    const char* extras[] = {
        "LOPETID=99 \xC5R",
        "LOPETID=99 \xC5R;KALENDER=366",
        "LOPETID=1000 \xC5R",
        "LOPETID=-5",
        "RENTESATS=1000",
        "RENTESATS=-1000",
        "RENTESATS=-50",
        "RENTESATS=0",
        "LBELOP=-100000",
        "LBELOP=2000000000",
        "LBELOP=99999999999999",
        "LBELOP=0",
        "TERMLEN=45;LOPETID=1 \xC5R",
        "TERMLEN=7 MND;LOPETID=1 \xC5R",
        "TERMLEN=100 \xC5R",
        "DSKDTO=01.01.2078;FORFDTO=01.02.2078;LOPETID=10 \xC5R",
        "DSKDTO=01.01.2150;FORFDTO=01.02.2150",
        "TERM=;TERM1=;TERMETBL=",
        "TERM=SSSS;KAPITPER=1 MND;KAPTERM=S",
        "TERM=KR;TERMBELOP=1",
        "TERM=AEK;TERMBELOP=1",
        "TERM=BE;RENTESATS=1100",
        "PROVISJON=1000000000;ETBLGBYR=-2000000000",
        "XORDINB=-2000000000",
        "ENDRDTO=01.06.24;TERMLEN=0",
        "ENDRDTO=01.06.24;FORFDTO=01.01.20",
        "ENDRDTO=01.06.24;LOPETID=1 MND",
        "ENDRDTO=01.06.23;RENTESATS=5",
        "ENDRDTO=garbage;RENTESATS=5",
        "KALENDER=365;LTRDSK=1",
        "TERMBELOP=1/0",
        "TERMBELOP=EXP(100)",
        "TERMBELOP=2000000000",
        "LNTYPE=",
        "=;==;;;\n\n",
        "RENTESATS=;TERMLEN=;LOPETID=;DSKDTO=;FORFDTO=;LBELOP=",
    };
    for (const char* extra : extras) {
        TSimulering s;
        AnnuityParameters(s);
        s.SetParameters(extra);
        char rate[40] = "";
        char amount[40] = "";
        const auto status = s.GetCoreResult("EFFRNT", rate, sizeof rate);
        // A run without a rate still has its payments: only the rate is refused.
        const auto paymentStatus = s.GetCoreResult("TERMBELOP", amount, sizeof amount);
        // A failed run is not kept, so the second request calculates afresh and must arrive at the
        // same status. Status 119 is the exception, as it concerns the rate alone.
        EXPECT_EQ(paymentStatus, status == 119 ? 0 : status) << extra;
        const std::uint16_t allowed[] = {0, 1, 4, 23, 102, 110, 111, 113, 116, 119};
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), status), std::end(allowed))
            << extra << " gave " << status;
        EXPECT_TRUE(std::isfinite(Number(rate))) << extra;
        EXPECT_TRUE(std::isfinite(Number(amount))) << extra;
        EXPECT_TRUE(std::isfinite(s.Balance) && std::isfinite(s.TotalPaid)) << extra;
        // An empty text reads as 0, which is finite, so the checks above would accept a rate that
        // was never written. This one makes sure that some text was put in the buffer.
        EXPECT_NE(rate[0], '\0') << extra;
    }
}

TEST(SimRun, DatesPast2079KeepTheirPeriodLengths) {
    TSimulering a, b;
    AnnuityParameters(a);
    AnnuityParameters(b);
    // The dates move by 60 years and nothing else changes. On the 360-day calendar the periods are
    // equally long, so a date that wrapped round or stopped at a limit would show up as a
    // different amount or rate.
    b.SetParameters("DSKDTO=01.01.2084;FORFDTO=01.02.2084");
    EXPECT_EQ(Core(b, "TERMBELOP"), Core(a, "TERMBELOP"));
    EXPECT_EQ(Core(b, "EFFRNT"), Core(a, "EFFRNT"));
}

}  // namespace
}  // namespace korvant::engine

namespace korvant::engine {
namespace {

TEST(SimLetterPrograms, InterestInAdvance) {
    // RunProgram is called here without a run, so the lambda has to supply what a run would have
    // set up. Rate and Daily must agree, since Daily is not worked out from Rate on the way: 10000
    // is 10 %, or 10 / 100 / 360 a day.
    auto prepared = [](TSimulering& s) {
        SetCalendar(0);
        s.Bands[0].Rate = 10000;
        s.Bands[0].Daily = 10.0 / 100.0 / 360.0;
        s.Balance = -36000;
        s.Current = s.LastAccrual = MakeDate(1, 1, 2024);
        s.NextTerm = MakeDate(1, 2, 2024);
    };
    // The using declaration makes AccrueTo callable from the test, which needs to accrue a single
    // period without the event loop.
    struct TAccruing : TSimulering {
        using TSimulering::AccrueTo;
    } intoBalance;
    prepared(intoBalance);
    intoBalance.RunProgram("AE");
    // With nothing in the carry, "AE" has no money for the interest and adds it to the debt, so
    // there is no cash flow. The credit of 300 in AccruedInterest waits for the month's accrual,
    // and AdvanceInterest remembers which part of the balance must not bear interest.
    EXPECT_DOUBLE_EQ(intoBalance.Balance, -36300);  // 36 000 x 30 days at 10 %
    EXPECT_DOUBLE_EQ(intoBalance.AccruedInterest, 300);
    EXPECT_DOUBLE_EQ(intoBalance.AdvanceInterest, -300);
    EXPECT_EQ(intoBalance.CashFlows().Count(), 0);
    // The interest paid in advance bears none itself: the term's accrual uses it up exactly.
    intoBalance.AccrueTo(MakeDate(1, 2, 2024));
    // The month is accrued on 36 300 - 300 = 36 000, giving exactly the 300 held as credit.
    // Accruing on the whole balance would give 302,50 and leave 2,50 owed.
    EXPECT_NEAR(intoBalance.AccruedInterest, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(intoBalance.AdvanceInterest, 0.0);

    TSimulering paid;
    prepared(paid);
    paid.RunProgram("BE");
    EXPECT_DOUBLE_EQ(paid.Balance, -36000);
    EXPECT_DOUBLE_EQ(paid.TotalPaid, -300);
    EXPECT_DOUBLE_EQ(paid.AccruedInterest, 300);
    // "BE" pays the same 300 in cash and leaves the balance alone. The cash flow is positive for
    // money coming in, while TotalPaid counts payments as negative.
    ASSERT_EQ(paid.CashFlows().Count(), 1);
    EXPECT_FLOAT_EQ(paid.CashFlows().Amount(0), 300.0f);
}

// Principal repaid at each term, by term date.
struct TPrincipalSim : TSimulering {
    std::vector<double> repaid;
    void OnTerm() override {
        const double before = Balance;
        TSimulering::OnTerm();
        // The balance is negative while money is owed, so a repayment raises it and the difference
        // comes out positive.
        repaid.push_back(Balance - before);
    }
};

TEST(SimRun, AlternativeProgramInTheChosenMonths) {
    TPrincipalSim s;
    s.SetParameters(
        "KALENDER=360;TERM=BROF;LBELOP=12000;RENTESATS=6;TERMLEN=30;DSKDTO=01.01.24;"
        "FORFDTO=01.02.24;LOPETID=360;TERMBELOP=1000");
    s.SetParameter(14, "7");  // July: only interest and fees, the instalment waits
    s.EnsureRun();
    ASSERT_EQ(s.Status, 0);
    ASSERT_GE(s.repaid.size(), 8u);
    // Index 0 is the term of 1 February, so index 4 is June. July's 1 000 is not lost when no
    // principal is taken, and August therefore repays 1 000 + 1 000.
    EXPECT_DOUBLE_EQ(s.repaid[4], 1000);  // 1 June
    EXPECT_DOUBLE_EQ(s.repaid[5], 0);     // 1 July
    EXPECT_DOUBLE_EQ(s.repaid[6], 2000);  // 1 August
}

TEST(SimRun, YearEndAdditionWhileTheBalanceIsOwed) {
    TSimulering s;
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=5;TERMLEN=30;DSKDTO=15.01.24;"
        "FORFDTO=15.02.24;LOPETID=2 \xC5R");
    s.SetParameter(21, "100");
    s.EnsureRun();
    ASSERT_EQ(s.Status, 0);
    EXPECT_DOUBLE_EQ(s.YearTotal, 200);  // 1.1.2025 and 1.1.2026; nothing after the end
}

TEST(SimRun, CompoundingAtCapitalisationDates) {
    // Interest is compounded into the accrued interest at each quarter and the term program
    // pays it: the total interest exceeds that of plain monthly interest.
    TSimulering plain, compounded;
    const char* base =
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=3MND;DSKDTO=01.01.24;"
        "FORFDTO=01.04.24;LOPETID=2 \xC5R";
    plain.SetParameters(base);
    compounded.SetParameters(base);
    // These entries override the base for the second loan only. With 1 % a month, a three-month
    // term on 100 000 bears 3 000 in plain interest and 3 030 when it is compounded monthly
    // (1,01^3). Over eight terms on a falling debt the difference passes the 100 kroner asked for
    // below.
    compounded.SetParameters("KAPITPER=30;KAPTERM=S;TERM=ASROBF");
    plain.EnsureRun();
    compounded.EnsureRun();
    ASSERT_EQ(plain.Status, 0);
    ASSERT_EQ(compounded.Status, 0);
    EXPECT_GT(compounded.TotalInterest, plain.TotalInterest + 100);
    EXPECT_GT(compounded.TermAmount, plain.TermAmount);
}

}  // namespace
}  // namespace korvant::engine
