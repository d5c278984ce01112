// Known values of features the calculations do not use themselves: interest bands 2 and 3, the
// second interest line with the letter "F", interest from the day before the payout on the
// 366-day calendar, the repayment date in place of the duration, and the 12-month sums. Each
// value is worked out by hand in its comment.
#include <gtest/gtest.h>

#include <string>

#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

// 100 000 at 6 % on the 360-day calendar, 1 000 of principal a month with interest, fees and the
// second line on top ("BROF"), first term one month after the payout.
constexpr const char* kInstalments =
    "KALENDER=360;TERM=BROF;LBELOP=100000;RENTESATS=6;TERMLEN=30;DSKDTO=01.01.24;"
    "FORFDTO=01.02.24;LOPETID=2 \xC5R;TERMBELOP=1000";

struct TRun {
    std::uint16_t status;
    double first, second;
    TAccumulators sums12;
};

TRun RunSim(const char* parameters, std::initializer_list<std::pair<int, const char*>> extra = {}) {
    TSimulering s;
    s.SetParameters(parameters);
    for (const auto& [number, text] : extra) s.SetParameter(number, text);
    char text[40] = "";
    const std::uint16_t status = s.GetCoreResult("TERMBELOP", text, sizeof text);
    EXPECT_TRUE(s.Result.SnapshotTaken);
    return {status, s.Result.FirstPayment, s.Result.SecondPayment, s.Result.Sums12};
}

TEST(SimPinned, InterestBandsTwoAndThree) {
    // 6 % up to 50 000, 8 % from 50 000 to 80 000, 10 % above: the first month 250 + 200 +
    // 166,67, the second (99 000 owed) 250 + 200 + 158,33 less the 0,33 rounded up before.
    const TRun r = RunSim(kInstalments, {{3, "8"}, {5, "50000"}, {4, "10"}, {6, "80000"}});
    ASSERT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.first, 1617);
    EXPECT_DOUBLE_EQ(r.second, 1608);
    // Twelve months of interest on 100 000, 99 000 ... 89 000 through the bands; eleven terms
    // paid by the snapshot, the twelfth month's 525 still accrued.
    EXPECT_DOUBLE_EQ(r.sums12.TotalInterest, 6850);
    EXPECT_DOUBLE_EQ(r.sums12.AccruedInterest, -525);
    EXPECT_DOUBLE_EQ(r.sums12.Balance, -89000);
    EXPECT_DOUBLE_EQ(r.sums12.TotalPaid, -17325);
}

TEST(SimPinned, SecondInterestLineWithItsCeilingTakenByF) {
    // 2 % on at most 40 000 of the balance: 66,67 a month on top of 500 interest.
    const TRun capped = RunSim(kInstalments, {{19, "2"}, {20, "40000"}});
    ASSERT_EQ(capped.status, 0);
    EXPECT_NEAR(capped.first, 1000 + 500 + 66.6667, 1e-3);
    EXPECT_NEAR(capped.sums12.TotalSecondLine, 800, 1e-9);  // 12 x 66,67
    // A ceiling that is not positive caps nothing: 2 % of 100 000 ... 89 000 over the year.
    const TRun uncapped = RunSim(kInstalments, {{19, "2"}, {20, "-40000"}});
    EXPECT_NEAR(uncapped.first, 1000 + 500 + 166.6667, 1e-3);
    EXPECT_NEAR(uncapped.sums12.TotalSecondLine, 1890, 1e-9);
    // With "F" the terms pay it: one month's 66,67 is owed at the snapshot (within the
    // rounding of the takes); without "F" it stays owed, all twelve months of it.
    EXPECT_NEAR(capped.sums12.SecondLine, -66.6667, 0.5);
    const std::string noF = std::string(kInstalments) + ";TERM=BRO";
    const TRun unpaid = RunSim(noF.c_str(), {{19, "2"}, {20, "40000"}});
    EXPECT_NEAR(unpaid.sums12.SecondLine, -800, 1e-9);
    EXPECT_DOUBLE_EQ(unpaid.sums12.TotalPaid, capped.sums12.TotalPaid + 733);
}

TEST(SimPinned, InterestFromTheDayBeforeThePayoutOnThe366DayCalendar) {
    struct Case {
        const char* dates;
        bool dayBefore;
        double first;
    };
    const Case cases[] = {
        // 31 days of March at 6 % / 366 is 508,20; from the day before, 32 days: 524,59.
        {"DSKDTO=01.03.24;FORFDTO=01.04.24", false, 1508},
        {"DSKDTO=01.03.24;FORFDTO=01.04.24", true, 1525},
        // Across the year end: 18 days of 2023 at / 365 and 14 of 2024 at / 366: 525,40.
        {"DSKDTO=15.12.23;FORFDTO=15.01.24", true, 1525},
    };
    for (const Case& c : cases) {
        std::string parameters = std::string(
                                     "KALENDER=366;TERM=BROF;LBELOP=100000;RENTESATS=6;TERMLEN=30;"
                                     "LOPETID=1 \xC5R;TERMBELOP=1000;") +
                                 c.dates;
        if (c.dayBefore) parameters += ";LTRDSK=1";
        const TRun r = RunSim(parameters.c_str());
        ASSERT_EQ(r.status, 0) << c.dates;
        EXPECT_DOUBLE_EQ(r.first, c.first) << c.dates << (c.dayBefore ? " LTRDSK" : "");
    }
}

TEST(SimPinned, RepaymentDateInPlaceOfTheDuration) {
    // 1 % a month over 12 terms: 100 000 x 0,01 / (1 - 1,01^-12) = 8 884,88, searched up.
    for (const char* end : {"INFRDTO=01.01.25", "INNFRIELSESDATO=01.01.25", "LOPETID=360"}) {
        const std::string parameters =
            std::string(
                "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;"
                "DSKDTO=01.01.24;FORFDTO=01.02.24;") +
            end;
        TSimulering s;
        s.SetParameters(parameters);
        char text[40] = "";
        ASSERT_EQ(s.GetCoreResult("TERMBELOP", text, sizeof text), 0) << end;
        EXPECT_STREQ(text, "8885") << end;
        EXPECT_EQ(s.Result.TermCount, 12) << end;
        EXPECT_EQ(s.Result.EndDate, MakeDate(1, 1, 2025)) << end;
    }
}

TEST(SimPinned, TwelveMonthSumsOfAnAnnuity) {
    // 100 000 at 1 % a month over 24 terms: 4 708 a month. At the snapshot a year after the
    // payout eleven terms are paid and twelve months of interest accrued (9 469,26 in all,
    // 571,26 of it not yet taken); 57 110 is still owed.
    const TRun r = RunSim(
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;DSKDTO=01.01.24;"
        "FORFDTO=01.02.24;LOPETID=720");
    ASSERT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.first, 4708);
    EXPECT_DOUBLE_EQ(r.sums12.TotalPaidOut, 100000);
    EXPECT_DOUBLE_EQ(r.sums12.TotalPaid, -11 * 4708);
    EXPECT_DOUBLE_EQ(r.sums12.Balance, -57110);
    EXPECT_NEAR(r.sums12.TotalInterest, 9469.26, 1e-6);
    EXPECT_NEAR(r.sums12.AccruedInterest, -571.26, 1e-6);
}

}  // namespace
}  // namespace korvant::engine
