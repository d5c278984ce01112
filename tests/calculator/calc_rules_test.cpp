#include "calculator/calc_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace korvant::calculator {
namespace {

const std::string kX(1, kMultiplySign);

TEST(CalcRules, TypedCharacters) {
    struct Case {
        char typed;
        char before;
        TKeyAction action;
        std::string text;
    };
    const Case cases[] = {
        {'7', 0, TKeyAction::Accept, ""},     {'+', '1', TKeyAction::Accept, ""},
        {'^', '2', TKeyAction::Accept, ""},   {'(', 0, TKeyAction::Accept, ""},
        {8, '1', TKeyAction::Accept, ""},   // Backspace
        {13, '1', TKeyAction::Accept, ""},  // Enter reaches the dialog's default button
        {27, '1', TKeyAction::Accept, ""},  // Esc reaches the dialog
        {'*', '2', TKeyAction::Insert, kX},   {'x', '2', TKeyAction::Insert, kX},
        {',', '2', TKeyAction::Insert, ","},  {'.', '2', TKeyAction::Insert, ","},
        {'.', '+', TKeyAction::Insert, "0,"},  // a number never starts with a comma
        {',', 0, TKeyAction::Insert, "0,"},   {'%', '0', TKeyAction::Percent, ""},
        {'a', '1', TKeyAction::Swallow, ""},  {' ', '1', TKeyAction::Swallow, ""},
        {'=', '1', TKeyAction::Swallow, ""},
    };
    for (const Case& c : cases) {
        const TTypedKey k = TypeCharacter(c.typed, c.before);
        EXPECT_EQ(k.action, c.action) << "typed " << int(c.typed);
        EXPECT_EQ(k.text, c.text) << "typed " << int(c.typed);
    }
    EXPECT_EQ(DecimalCommaText('9'), ",");
    EXPECT_EQ(DecimalCommaText('('), "0,");
}

TEST(CalcRules, ANewOperatorReplacesThePreviousOne) {
    EXPECT_EQ(ReplacedOperator("1000+-", true), "1000-");
    EXPECT_EQ(ReplacedOperator("2" + kX + "/", true), "2/");
    EXPECT_EQ(ReplacedOperator("2^-", true), std::nullopt);  // a negative exponent
    EXPECT_EQ(ReplacedOperator("2-^", true), "2^");
    EXPECT_EQ(ReplacedOperator("1000+-", false), std::nullopt);  // caret not at the end
    EXPECT_EQ(ReplacedOperator("(-", true), std::nullopt);
    EXPECT_EQ(ReplacedOperator("+", true), std::nullopt);
}

TEST(CalcRules, WorkingCopyTrimsFromTheEnd) {
    struct Case {
        const char* expression;
        const char* working;
        bool provisional;
    };
    const Case cases[] = {
        {"1000+", "1000", true},    {"(2+3", "(2+3)", true}, {"(2+3)", "(2+3)", false},
        {"2+(", "2", true},         {"(2+(", "(2)", true},   {"2,", "2", true},
        {"((", "", true},           {"2)", "2)", false},     {"", "", false},
        {"(1+(2", "(1+(2))", true},
    };
    for (const Case& c : cases) {
        bool provisional = false;
        EXPECT_EQ(WorkingCopy(c.expression, provisional), c.working) << c.expression;
        EXPECT_EQ(provisional, c.provisional) << c.expression;
    }
}

TEST(CalcRules, ResultsAsTheResultFieldShowsThem) {
    struct Case {
        std::string expression;
        std::string shown;
        bool red;
    };
    const std::string eleven = "99999999999";
    const Case cases[] = {
        {"1000+", "1000", true},  // provisional: the operand is still missing
        {"1000+250", "1250", false},
        {"12345,5", "12 345,5", false},
        {"1234", "1234", false},
        {"-1234", "-1 234", false},  // the integer part counts its sign
        {"1234567,891", "1 234 567,891", false},
        {"1,234567", "1,2346", false},
        {"(2+3", "5", true},
        {"(2+3)", "5", false},
        {"2(3)", "6", false},
        {"2^-1", "0,5", false},
        {"2+" + kX + "3", "2", true},  // a double operator
        {eleven + kX + eleven, std::string(kMsgOverflow), true},
        {"5/0", std::string(kMsgDivisionByZero), true},
        {"0/0", std::string(kMsgDivisionByZero), true},
        {"2)", std::string(kMsgUnbalanced), true},
        {"", "", false},
        {"999999999999999", "999 999 999 999 999", false},      // 19 characters fit
        {"1000000000000000", std::string(kMsgOverflow), true},  // 21 do not
    };
    for (const Case& c : cases) {
        const TCalcResult r = EvaluateCalc(c.expression);
        EXPECT_EQ(r.text, c.shown) << c.expression;
        EXPECT_EQ(r.red, c.red) << c.expression;
    }
}

TEST(CalcRules, PathologicalExpressionsEndInAMessageOrAFigure) {
    // 250 characters, the most the field takes: none of them hangs or escapes as an error.
    const std::string cases[] = {
        std::string(250, '+'),       std::string(250, '('),
        std::string(250, ')'),       "2" + std::string(248, '^') + "2",
        std::string(249, '9') + "+", std::string(124, '(') + "2" + std::string(125, ')'),
    };
    for (const std::string& e : cases) {
        const TCalcResult r = EvaluateCalc(e);
        EXPECT_FALSE(r.text.empty()) << e.substr(0, 10);
        EXPECT_LE(r.text.size(), static_cast<size_t>(kResultMaxLength)) << e.substr(0, 10);
        EXPECT_TRUE(r.red) << e.substr(0, 10);
        EXPECT_TRUE(ReturnRefusal(r).has_value()) << e.substr(0, 10);
    }
    // Balanced empty groups are 0, a figure like any other.
    const TCalcResult r = EvaluateCalc(std::string(125, '(') + std::string(125, ')'));
    EXPECT_EQ(r.text, "0");
    EXPECT_FALSE(r.red);
}

TEST(CalcRules, WhatMayGoBackToTheField) {
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("1000+")), std::nullopt);  // the figure shown is 1000
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("1000+250")), std::nullopt);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("")), std::nullopt);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("(2+3")), kMsgUnbalanced);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("2)")), kMsgUnbalanced);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("7/0")), kMsgDivisionByZero);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("2+" + kX + "3")), kMsgInvalid);
    EXPECT_EQ(ReturnRefusal(EvaluateCalc("99999999999" + kX + "99999999999")), kMsgOverflow);
}

TEST(CalcRules, Percent) {
    struct Case {
        std::string expression;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"200+10", "200+20"},
        {"250000-20", "250000-50000"},
        {"200" + kX + "10", "200" + kX + "20"},
        {"(100+100)+10", "(100+100)+20"},
        {"200+12,5", "200+25"},
        {"3+1", "3+0,03"},
        {"-200+10", "-200-20"},  // a negative part turns the sign before it
        {"-200-10", "-200+20"},
        {"-200" + kX + "10", "-200" + kX + "(-20)"},
        {"10", "0"},               // nothing before the number
        {"5/0+10", std::nullopt},  // the rest cannot be evaluated
        {"2^3", std::nullopt},     // not allowed with a power
        {"200+", std::nullopt},    // not allowed after an operator
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyPercent(c.expression), c.after) << c.expression;
    EXPECT_EQ(EvaluateCalc(*ApplyPercent("200+10")).text, "220");
    EXPECT_EQ(EvaluateCalc(*ApplyPercent("-200" + kX + "10")).text, "4000");
    EXPECT_TRUE(PercentAllowed("200+10", true));
    EXPECT_FALSE(PercentAllowed("200+10", false));
    EXPECT_FALSE(PercentAllowed("2^2", true));
}

TEST(CalcRules, ResultValueReadsTheShownNumber) {
    EXPECT_EQ(ResultValue("12 345,5"), 12345.5);
    EXPECT_EQ(ResultValue("-1 234"), -1234.0);
    EXPECT_EQ(ResultValue(kMsgOverflow), std::nullopt);
    EXPECT_EQ(ResultValue(""), std::nullopt);
    EXPECT_EQ(ExpressionNumber(1250.0), "1250");
    EXPECT_EQ(ExpressionNumber(0.125), "0,125");
}

}  // namespace
}  // namespace korvant::calculator
