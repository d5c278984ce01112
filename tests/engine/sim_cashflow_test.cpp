// The cash-flow table and the effective rate.
#include <gtest/gtest.h>

#include "engine/sim/cashflow.h"

namespace korvant::engine {
namespace {

TEST(SimCashFlow, TenPercentAfterOneYear) {
    TCashFlowTable t;
    t.Add(MakeDate(1, 1, 2024), 100000);
    t.Add(MakeDate(1, 1, 2025), -110000);
    EXPECT_NEAR(t.EffectiveRate(), 10.0, 1e-6);
    EXPECT_TRUE(t.Solved());
}

TEST(SimCashFlow, MonthlyTwelvePercent) {
    TCashFlowTable t;
    TPackedDate d = MakeDate(1, 1, 2024);
    t.Add(d, 100000);
    for (int i = 0; i < 12; ++i) {
        d = AddMonths(d, 1);
        t.Add(d, -8885);
    }
    const double rate = t.EffectiveRate();
    EXPECT_GT(rate, 12.68);
    EXPECT_LT(rate, 12.69);
    EXPECT_FLOAT_EQ(t.Time(1), 30.0f / 360.0f);
}

TEST(SimCashFlow, TimeIsThirtyThreeSixtyWhateverTheCalendar) {
    TCashFlowTable t;
    t.Add(MakeDate(31, 1, 2024), 1);
    t.Add(MakeDate(1, 2, 2024), -1);  // the 31st counts as the 30th: no time between them
    t.Add(MakeDate(1, 3, 2024), -1);
    EXPECT_FLOAT_EQ(t.Time(1), 0.0f);
    EXPECT_FLOAT_EQ(t.Time(2), 30.0f / 360.0f);
}

TEST(SimCashFlow, ZeroAmountsNeverEnterAndTheTableIsBounded) {
    TCashFlowTable t;
    t.Add(MakeDate(1, 1, 2024), 0);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.Overflow());  // a refused entry
    t.Clear();
    EXPECT_FALSE(t.Overflow());
    for (int i = 0; i < 1300; ++i) t.Add(MakeDate(1, 1, 2024), i % 2 ? 1.0 : -1.0);
    EXPECT_EQ(t.Count(), TCashFlowTable::kCapacity);
    EXPECT_TRUE(t.Overflow());
}

TEST(SimCashFlow, NoSensibleRate) {
    TCashFlowTable onlyPayouts;
    onlyPayouts.Add(MakeDate(1, 1, 2024), 100000);
    onlyPayouts.Add(MakeDate(1, 6, 2024), 5000);
    EXPECT_EQ(onlyPayouts.EffectiveRate(), -1.0);

    TCashFlowTable onlyPayments;
    onlyPayments.Add(MakeDate(1, 1, 2024), -500);
    EXPECT_EQ(onlyPayments.EffectiveRate(), -1.0);

    TCashFlowTable empty;
    EXPECT_EQ(empty.EffectiveRate(), -1.0);

    TCashFlowTable sameDay;  // all money moves at once: no time, no rate
    sameDay.Add(MakeDate(1, 1, 2024), 100);
    sameDay.Add(MakeDate(1, 1, 2024), -90);
    EXPECT_EQ(sameDay.EffectiveRate(), -1.0);

    TCashFlowTable huge;  // doubling in a month is far beyond 10 000 % a year
    huge.Add(MakeDate(1, 1, 2024), 100);
    huge.Add(MakeDate(1, 2, 2024), -200);
    EXPECT_EQ(huge.EffectiveRate(), -1.0);
}

TEST(SimCashFlow, NegativeRatesAreRates) {
    TCashFlowTable t;
    t.Add(MakeDate(1, 1, 2024), 100000);
    t.Add(MakeDate(1, 1, 2025), -95000);
    EXPECT_NEAR(t.EffectiveRate(), -5.0, 1e-5);
}

}  // namespace
}  // namespace korvant::engine
