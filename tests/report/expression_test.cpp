/*
 * Pins down how TExpression reads and evaluates text: how tightly operators bind, what comparisons
 * and functions give, how names are resolved through a callback, and which faults raise
 * EExpression. A table of texts and values runs through one parameterized test. The other tests
 * mostly keep one object and change its text or callback between evaluations, so they also show
 * that an earlier run, even a failed one, does not affect the next.
 */
#include "report/expression.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include <map>
#include <string>
#include <vector>

namespace korvant::report {
namespace {

using ::testing::HasSubstr;

struct TCase {
    const char* Text;
    double Value;
};

class ExpressionValueTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ExpressionValueTest, EvaluatesLeftToRight) {
    TExpression e(GetParam().Text);
    EXPECT_DOUBLE_EQ(e.Evaluate(), GetParam().Value) << GetParam().Text;
}

// A comparison has just one operand on its right, so "3=1+2" is (3=1)+2 = 2, while "1+2=3"
// compares 3 with 3. "^" groups from the right, 2^3^2 = 2^9 = 512, and binds tighter than a
// leading minus, so "-2^2" is -4. The \x95 literal is split in two because the hex escape would
// otherwise take the following 3 as one of its digits.
INSTANTIATE_TEST_SUITE_P(
    Order, ExpressionValueTest,
    ::testing::Values(
        // decimal comma, chains, groups, implicit multiplication
        TCase{"1,5*2", 3}, TCase{"10-2-3", 5}, TCase{"2+3*4", 14}, TCase{"(2+3)*4", 20},
        TCase{"2(3)", 6}, TCase{"2(3+4)", 14}, TCase{"(2)(3)", 6}, TCase{"1 0 + 1", 11},
        TCase{".5+1.", 1.5}, TCase{"", 0}, TCase{"7", 7},
        // binding of * / ^ and the digit-run operand
        TCase{"8/2*2", 8}, TCase{"2^3*2", 16}, TCase{"2*3^2", 18}, TCase{"2^3^2", 512},
        TCase{"-2^2", -4}, TCase{"2^(1+1)", 4},
        TCase{"2\x95"
              "3",
              6},
        // comparisons take the sum so far and one operand
        TCase{"1+2=3", 1}, TCase{"3=1+2", 2}, TCase{"2<3", 1}, TCase{"3<=3", 1}, TCase{"4>=5", 0},
        TCase{"4>5", 0}, TCase{"4<>5", 1}, TCase{"4!=4", 0}, TCase{"2*3=6", 1},
        // logical operators
        TCase{"(1=1)&(2=2)", 1}, TCase{"(1=1)&(2=3)", 0}, TCase{"(1=0)|(2=2)", 1},
        TCase{"(1=0)|(0)", 0}, TCase{"(5)&(7)+1", 2},
        // functions
        TCase{"MIN(3;1;2)", 1}, TCase{"max(3;1;2)", 3}, TCase{"MIN(4)", 4},
        TCase{"POW(2;10)", 1024}, TCase{"MINMAX(15;0;10)", 10}, TCase{"MINMAX(-5;0;10)", 0},
        TCase{"MINMAX(5;0;10)", 5}, TCase{"IF(1;7;8)", 7}, TCase{"IF(0;7;8)", 8},
        TCase{"IF(2>1;MAX(1;(2+3)*2);0)+1", 11}, TCase{"2*MIN(3;4)", 6},
        // unknown names without an event, unmatched "(" closed at the end
        TCase{"X+1", 1}, TCase{"(2+3", 5}, TCase{"2*(1+(2", 6},
        // a sign right after an operator belongs to its operand; signs in a row combine
        TCase{"2*-3", -6}, TCase{"2^-1", 0.5}, TCase{"6/-2", -3}, TCase{"5--3", 8},
        TCase{"5-+3", 2}, TCase{"5+-3", 2}, TCase{"3>-1", 1}));

TEST(ExpressionTest, VariablesComeFromTheEventAndAreExpressionsThemselves) {
    std::vector<std::string> asked;
    std::map<std::string, std::string> vars = {{"A", "2,5"}, {"B", "a*2"}, {"N", "(1+1"}};
    TExpression e;
    e.SetOnVariable([&](std::string_view name) {
        asked.emplace_back(name);
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::string() : it->second;
    });
    // Names reach the callback in upper case, and values are not remembered: B expands to a*2 and
    // asks for A, then the outer sum asks for A again.
    e.SetText("b + a");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 7.5);  // B = A*2 = 5
    EXPECT_EQ(asked, (std::vector<std::string>{"B", "A", "A"}));

    // N holds "(1+1". The open group is closed at the end of the variable's own text, so this is
    // (1+1)*3 and not (1+1*3).
    e.SetText("N*3");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 6);

    asked.clear();
    // The second argument is looked up even when the condition is 0, whereas the third is left
    // alone when the condition is true, as the next case shows.
    e.SetText("IF(0;X;7)");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 7);
    EXPECT_EQ(asked, (std::vector<std::string>{"X"}));

    asked.clear();
    e.SetText("IF(1;7;X)");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 7);
    EXPECT_TRUE(asked.empty());

    asked.clear();
    e.SetText("(0)&(X)+(1)|(Y)");  // neither right side decides, so neither is asked for
    EXPECT_DOUBLE_EQ(e.Evaluate(), 1);
    EXPECT_TRUE(asked.empty());
}

TEST(ExpressionTest, NamesRunOverEveryByteFromA) {
    std::vector<std::string> asked;
    // Inside a name "|" and parentheses are ordinary characters; here only "+" ends one. After a
    // closing parenthesis, as in "(1=0)|(2=2)", the same "|" is an operator.
    TExpression e("A|B+X(1)(2)");
    e.SetOnVariable([&](std::string_view name) {
        asked.emplace_back(name);
        return std::string("1");
    });
    EXPECT_DOUBLE_EQ(e.Evaluate(), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"A|B", "X(1)(2)"}));
}

TEST(ExpressionTest, UnmatchedClosingParenthesisRaisesAndTheNextEvaluationIsClean) {
    TExpression e("2)");
    EXPECT_THROW_MSG(e.Evaluate(), EExpression, "BrixExpr - Unballanced parantees in 2)");
    // The message quotes the text with its blanks removed.
    e.SetText("(1 + 2)) * 3");
    EXPECT_THROW_MSG(e.Evaluate(), EExpression, "BrixExpr - Unballanced parantees in (1+2))*3");
    e.SetText("2*(3)");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 6);
    // A stray ")" inside a function argument is caught too.
    e.SetText("MIN(1;2)(3)");
    EXPECT_THROW(e.Evaluate(), EExpression);
}

TEST(ExpressionTest, ArithmeticFaultsRaiseInsteadOfGivingInfinities) {
    struct TFault {
        std::string Text;
        const char* Message;
    };
    // Each POW(10;200) fits in a double, but their product 1e400 does not, so the result of a
    // multiplication is checked as well as the functions.
    for (auto [text, message] : std::vector<TFault>{
             {"1/0", "Floating point division by zero"},
             {"1/(2-2)", "Floating point division by zero"},
             {"0/0", "Invalid floating point operation"},
             {"0^-1", "Floating point division by zero"},
             {"(-8)^0,5", "Invalid floating point operation"},
             {"10^400", "Floating point overflow"},
             {"POW(10;200)*POW(10;200)", "Floating point overflow"},
             {"1.2.3+1", "'1.2.3' is not a valid floating point value"},
             {".", "'.' is not a valid floating point value"},
             {std::string(400, '9'), "Floating point overflow"},
         }) {
        TExpression e(text);
        EXPECT_THROW_MSG(e.Evaluate(), EExpression, message) << text;
    }
    // Underflow is no fault: 1e-401 is below the smallest double and becomes 0.
    EXPECT_DOUBLE_EQ(TExpression("0." + std::string(400, '0') + "1").Evaluate(), 0);
}

TEST(ExpressionTest, DeepNestingAndSelfReferenceFailCleanly) {
    std::string deep(100000, '(');
    deep += "1";
    deep += std::string(100000, ')');
    TExpression e(deep);
    EXPECT_THROW(e.Evaluate(), EExpression);

    // 200 levels must still work, so the nesting limit lies somewhere between this and the 100000
    // above.
    std::string ok(200, '(');
    ok += "1" + std::string(200, ')');
    e.SetText(ok);
    EXPECT_DOUBLE_EQ(e.Evaluate(), 1);

    e.SetText("A");
    e.SetOnVariable([](std::string_view) { return std::string("A+1"); });
    EXPECT_THROW_HAS(e.Evaluate(), EExpression, "nested too deeply");

    // Each level doubling the work: stopped by the number of lookups, not only by the depth.
    int lookups = 0;
    // The text is still "A"; only the callback changes.
    e.SetOnVariable([&](std::string_view) {
        ++lookups;
        return std::string("A+A");
    });
    EXPECT_THROW(e.Evaluate(), EExpression);
    EXPECT_LE(lookups, TExpression::MaxVariableLookups);
    // Needs two lookups, which would fail if the count from the run above carried over.
    e.SetText("B");
    e.SetOnVariable([](std::string_view name) { return std::string(name == "B" ? "C*2" : "3"); });
    EXPECT_DOUBLE_EQ(e.Evaluate(), 6);
}

// The arithmetic is overridable, and the scan goes through it.
class TCountingExpression : public TExpression {
public:
    using TExpression::TExpression;
    double Add(double sum, double term) override {
        ++Adds;
        return sum + term;
    }
    double Subtract(double sum, double term) override {
        ++Subtracts;
        return sum - term;
    }
    // Gives values that differ from the text, so "1+2-3" is 100 instead of 0 only if the scan
    // calls this override.
    double ParseNumber(std::string_view text) override { return text == "1" ? 100 : 1; }
    int Adds = 0;
    int Subtracts = 0;
};

TEST(ExpressionTest, ScanUsesTheOverridableOperations) {
    TCountingExpression e("1+2-3");
    EXPECT_DOUBLE_EQ(e.Evaluate(), 100 + 1 - 1);
    // Two additions for a single plus sign: the first operand goes through Add as well.
    EXPECT_EQ(e.Adds, 2);
    EXPECT_EQ(e.Subtracts, 1);
}

}  // namespace
}  // namespace korvant::report
