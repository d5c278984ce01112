// The desk calculator's rules without a screen: what a typed key does, how the expression is
// cleaned up and evaluated after every change, how the result is shown, the percent operation
// and when a result may go back into the field. Texts are Windows-1252 bytes; the
// multiplication sign is the byte 0x95 (a centred dot).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvant::calculator {

inline constexpr char kMultiplySign = '\x95';
inline constexpr int kExpressionMaxLength = 250;
inline constexpr int kResultMaxLength = 20;

// The messages shown in the result field instead of a number (at most 20 characters).
inline constexpr std::string_view kMsgUnbalanced = "Feil i parentesene";
inline constexpr std::string_view kMsgDivisionByZero = "Deling med null";
inline constexpr std::string_view kMsgOverflow = "For stort tall";
inline constexpr std::string_view kMsgInvalid = "Feil i regnestykket";
inline constexpr std::string_view kMsgTooLargeForField = "For stort for feltet";
inline constexpr std::string_view kMsgNoNegative = "Minus ikke tillatt";
inline constexpr std::string_view kMsgNoPositive = "Bare minus tillatt";

// + - / ^, the multiplication sign and "*".
bool IsCalcOperator(char c);

// What one typed character does in the expression field.
enum class TKeyAction {
    Accept,   // the character goes in as typed
    Insert,   // `text` goes in instead
    Percent,  // the percent operation runs
    Swallow,  // nothing happens
};
struct TTypedKey {
    TKeyAction action = TKeyAction::Swallow;
    std::string text;
};
// `before` is the character before the caret (0 at the start). Backspace (8), Tab (9), Enter
// (13) and Esc (27) pass on to the field and the dialog.
TTypedKey TypeCharacter(char typed, char before);
// What the "." button inserts: "0," after a character that is not a digit, else ",".
std::string DecimalCommaText(char before);

// A newly typed operator replaces the one before it: with the caret at the end, an operator
// after an operator removes the earlier one ("^" followed by "-" stays). Nothing when the rule
// does not apply.
std::optional<std::string> ReplacedOperator(std::string_view expression, bool caretAtEnd);

// Adjacent operators other than "^" followed by "-".
bool HasDoubleOperator(std::string_view expression);
// The counts of "(" and ")" differ.
bool IsUnbalanced(std::string_view expression);

// The copy that is evaluated: trailing "(" dropped while unmatched ones remain, trailing
// characters other than ")" and digits dropped, then one ")" for each unmatched "(".
// `provisional` is set when anything was changed.
std::string WorkingCopy(std::string_view expression, bool& provisional);

// A result as the result field shows it: 0 to 4 decimals, the integer part grouped in threes
// with blanks when it has 5 characters or more; nothing when the text would be 21 characters
// or longer (or the value is not finite).
std::optional<std::string> FormatCalcResult(double value);
// 0 to 4 decimals with a decimal comma, no grouping (the expression's form of a number).
std::string ExpressionNumber(double value);
// The number a result text stands for (blanks removed); nothing for a message.
std::optional<double> ResultValue(std::string_view shown);

enum class TCalcFault { None, Unbalanced, DivisionByZero, Overflow, Invalid };

struct TCalcResult {
    std::string text;             // what the result field shows
    std::optional<double> value;  // the number shown, when there is one
    TCalcFault fault = TCalcFault::None;
    bool doubleOperator = false;
    bool unbalanced = false;
    bool provisional = false;  // the working copy differs from the expression
    // Shown in red: a fault, or a non-empty expression with a double operator, an unbalanced
    // parenthesis or a provisional trim.
    bool red = false;
};

// Evaluates the expression as the result field shows it after every change.
TCalcResult EvaluateCalc(std::string_view expression);

// Why a result cannot be returned to the field: an evaluation fault, an unbalanced
// parenthesis or a double operator (the shown figure would not be what the user wrote).
// Nothing when it can go back; an expression that only lacks its last operand (1000+) can.
std::optional<std::string_view> ReturnRefusal(const TCalcResult& result);

// The percent button is allowed when the expression ends in a digit, holds no "^" and the caret
// is at its end.
bool PercentAllowed(std::string_view expression, bool caretAtEnd);
// The trailing number becomes that percentage of the rest of the expression (200+10 gives
// 200+20). Nothing when the rest cannot be evaluated.
std::optional<std::string> ApplyPercent(std::string_view expression);

}  // namespace korvant::calculator
