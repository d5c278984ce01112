// The expression, duration and date languages of parameter values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sim/expression.h"
#include "engine/sim/names.h"

namespace korvant::engine {
namespace {

TEST(SimExpression, Values) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2*(3+4)", 14},    {"3>2", 1},         {"3=2", 0},     {"RUND(2,5)", 2},
        {"RUND(3,5)", 4},   {"RUND(-2,5)", -2}, {"7,25", 7.25}, {"7.25", 7.25},
        {" 1 + 2 * 3 ", 7}, {"10/4", 2.5},      {"-(2)--3", 1}, {"+4", 4},
        {"2<=2", 1},        {"2>=3", 0},        {"2<>3", 1},    {"2<3", 1},
        {"JA + SANN", 2},   {"nei + usann", 0}, {"EXP(0)", 1},  {"(3+", 3},
        {"(3+)", 3},        {"2*(3+4", 14},     {"()", 0},      {"1 + 2 = 3", 1},
    };
    for (const auto& c : cases) {
        auto v = Evaluate(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
    EXPECT_NEAR(*Evaluate("PI"), 3.14159265, 1e-8);
}

TEST(SimExpression, Failures) {
    for (const char* text : {"", "   ", "3+", "*2", "1/0", "EXP(1000)", "FOO", "2 FOO", "3)",
                             "7,5%", "1 2", "(FOO)", "EXP 2", "\xC5"}) {
        EXPECT_FALSE(Evaluate(text).has_value()) << text;
    }
    // Deep nesting is refused, not followed.
    EXPECT_FALSE(Evaluate(std::string(5000, '(') + "1").has_value());
    EXPECT_FALSE(Evaluate(std::string(5000, '-') + "1").has_value());
}

TEST(SimExpression, NamesGoToTheLookupAndMultiplyAfterAFactor) {
    NameLookup lookup = [](std::string_view name) -> std::optional<double> {
        if (SameName(name, "RENTESATS")) return 7.5;
        return std::nullopt;
    };
    EXPECT_DOUBLE_EQ(*Evaluate("2 RENTESATS", lookup), 15.0);
    EXPECT_DOUBLE_EQ(*Evaluate("rentesats/2+1", lookup), 4.75);
    EXPECT_FALSE(Evaluate("2 RENTE", lookup).has_value());
}

TEST(SimDuration, Parts) {
    struct Case {
        const char* text;
        int days;
    };
    const Case cases[] = {
        {"30", 30},       {"3 MND", 90},   {"3 mdr", 90},   {"2 \xC5R 6 MND", 900},
        {"2 \xE5R", 720}, {"1 AAR", 360},  {"10 DG", 10},   {"1 AAR 2 MND 3 DG", 423},
        {"6:15", 195},    {"1:6:15", 555}, {"1,5 MND", 45}, {"2*3 MND", 180},
        {"1080", 1080},
    };
    for (const auto& c : cases) {
        auto d = ParseDuration(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->TotalDays(), c.days) << c.text;
    }
    auto d = ParseDuration("2 \xC5R 6 MND");
    EXPECT_EQ(d->Months, 30);
    EXPECT_EQ(d->Days, 0);
    for (const char* text : {"", "MND", "3 MND x", "1 2 3 4", "FOO MND"})
        EXPECT_FALSE(ParseDuration(text).has_value()) << text;
}

TEST(SimDateExpression, LiteralsFunctionsAndNames) {
    EXPECT_EQ(*ParseDateExpression("15.01.24"), MakeDate(15, 1, 2024));
    EXPECT_EQ(*ParseDateExpression("$05.03.2024"), MakeDate(5, 3, 2024));
    EXPECT_EQ(*ParseDateExpression("NYTT\xC5R(15.06.2024)"), MakeDate(1, 1, 2024));
    EXPECT_EQ(*ParseDateExpression("nytt\x86r( 15.06.2024 )"), MakeDate(1, 1, 2024));
    EXPECT_EQ(*ParseDateExpression("DAG1(15.06.2024) + 1 MND"), MakeDate(1, 7, 2024));
    EXPECT_EQ(*ParseDateExpression("31.01.2024+1 MND"), MakeDate(29, 2, 2024));
    EXPECT_EQ(*ParseDateExpression("28.02.2024 + 2 DG"), MakeDate(1, 3, 2024));
    EXPECT_EQ(*ParseDateExpression("0"), 0u);

    const TPackedDate today = Today();
    EXPECT_EQ(*ParseDateExpression("IDAG"), today);
    EXPECT_EQ(*ParseDateExpression("DAG1(SYSTEMDATO)+1 MND"), AddMonths(FirstOfMonth(today), 1));

    DateLookup payout = [](std::string_view name) -> std::optional<TPackedDate> {
        if (SameName(name, "DSKDTO")) return MakeDate(15, 1, 2024);
        return std::nullopt;
    };
    EXPECT_EQ(*ParseDateExpression("DSKDTO + 1 \xC5R", payout), MakeDate(15, 1, 2025));
    EXPECT_FALSE(ParseDateExpression("UTBETALINGSDATO").has_value());

    for (const char* text : {"", "31.02.2024", "29.02.2023", "NYTT\xC5R", "DAG1(", "DAG1(x)",
                             "15.01.24 +", "15.01.24 + FOO", "15.01.24 x", "0 + 1 MND"})
        EXPECT_FALSE(ParseDateExpression(text).has_value()) << text;
}

}  // namespace
}  // namespace korvant::engine
