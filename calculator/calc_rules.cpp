/*
 * Turns typed characters and expression texts into what the calculator shows and returns, without
 * keeping state between calls. EvaluateCalc is the main path: it flags double operators and uneven
 * parentheses on the text as written, evaluates the trimmed copy from WorkingCopy, then formats
 * the value or picks a fault message. ReturnRefusal reads that result afterwards to decide whether
 * it may go back to a field. ApplyPercent shares the same trimming and evaluation, so "200+"
 * counts as 200 in both places.
 */
#include "calculator/calc_rules.h"

#include <cmath>

#include "report/expression.h"
#include "text/numbers.h"

namespace korvant::calculator {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of "(" that no later ")" closes.
int unmatchedOpen(std::string_view s) {
    // A ")" with nothing open is skipped, so it cannot cancel a later "(": "5)+(2" gives 1, and
    // WorkingCopy then adds one ")".
    int depth = 0;
    for (char c : s) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
    }
    return depth;
}

// Sorts the evaluator's exception text by case-sensitive substring, so each piece must stay
// spelled exactly as the evaluator writes it. A text that matches nothing becomes Invalid.
TCalcFault faultOf(std::string_view message) {
    if (message.find("Unballanced") != std::string_view::npos ||
        message.find("nested too deeply") != std::string_view::npos)
        return TCalcFault::Unbalanced;
    if (message.find("division by zero") != std::string_view::npos ||
        message.find("Invalid floating point operation") != std::string_view::npos)
        return TCalcFault::DivisionByZero;
    if (message.find("overflow") != std::string_view::npos) return TCalcFault::Overflow;
    return TCalcFault::Invalid;
}

std::string_view messageOf(TCalcFault fault) {
    switch (fault) {
        case TCalcFault::Unbalanced: return kMsgUnbalanced;
        case TCalcFault::DivisionByZero: return kMsgDivisionByZero;
        case TCalcFault::Overflow: return kMsgOverflow;
        case TCalcFault::Invalid: return kMsgInvalid;
        case TCalcFault::None: break;
    }
    return {};
}

// The value of an expression as the result field would show it, or the fault.
std::optional<double> evaluate(std::string_view working, TCalcFault& fault) {
    fault = TCalcFault::None;
    double value = 0;
    try {
        value = report::EvaluateExpression(working);
    } catch (const report::EExpression& e) {
        fault = faultOf(e.what());
        return std::nullopt;
    }
    // NaN is a fault here, but infinity passes as a value: FormatCalcResult refuses it and
    // EvaluateCalc then reports Overflow.
    if (std::isnan(value)) {
        fault = TCalcFault::Invalid;
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool IsCalcOperator(char c) {
    return c == '+' || c == '-' || c == '/' || c == '^' || c == '*' || c == kMultiplySign;
}

TTypedKey TypeCharacter(char typed, char before) {
    switch (typed) {
        case 8:
        case 9:
        case 13:
        case 27:
        case '(':
        case ')':
        case '+':
        case '-':
        case '/':
        case '^': return {TKeyAction::Accept, {}};
        case '*':
        case 'x':
        case 'X': return {TKeyAction::Insert, std::string(1, kMultiplySign)};
        case ',':
        case '.': return {TKeyAction::Insert, DecimalCommaText(before)};
        case '%': return {TKeyAction::Percent, {}};
        default: break;
    }
    if (isDigit(typed)) return {TKeyAction::Accept, {}};
    return {TKeyAction::Swallow, {}};
}

std::string DecimalCommaText(char before) { return isDigit(before) ? "," : "0,"; }

std::optional<std::string> ReplacedOperator(std::string_view expression, bool caretAtEnd) {
    const size_t n = expression.size();
    if (!caretAtEnd || n < 2) return std::nullopt;
    const char last = expression[n - 1];
    const char earlier = expression[n - 2];
    if (!IsCalcOperator(last) || !IsCalcOperator(earlier)) return std::nullopt;
    // A minus after "^" is the sign of the exponent, so "2^-" must survive for "2^-3" to be typed.
    if (earlier == '^' && last == '-') return std::nullopt;
    std::string s(expression);
    s.erase(n - 2, 1);
    return s;
}

// Catches pairs that ReplacedOperator leaves alone because the caret was not at the end. The
// exception for "^" must stay the same in both, or "2^-3" would be flagged although typing allows
// it.
bool HasDoubleOperator(std::string_view expression) {
    for (size_t i = 1; i < expression.size(); ++i) {
        const char a = expression[i - 1];
        const char b = expression[i];
        if (IsCalcOperator(a) && IsCalcOperator(b) && !(a == '^' && b == '-')) return true;
    }
    return false;
}

bool IsUnbalanced(std::string_view expression) {
    long open = 0;
    for (char c : expression) {
        if (c == '(')
            ++open;
        else if (c == ')')
            --open;
    }
    return open != 0;
}

std::string WorkingCopy(std::string_view expression, bool& provisional) {
    provisional = false;
    std::string s(expression);
    // Each turn looks at the new last character, as one removal can expose another: "2+(" loses
    // "(" and then "+", leaving "2".
    for (;;) {
        if (s.empty()) break;
        const char last = s.back();
        if (last == '(' && unmatchedOpen(s) > 0) {
            s.pop_back();
            provisional = true;
        } else if (last != ')' && !isDigit(last)) {
            s.pop_back();
            provisional = true;
        } else {
            break;
        }
    }
    // Counted only after the trimming, so a dropped "(" gets no partner: "(4+(" is cut to "(4" and
    // closed as "(4)".
    const int open = unmatchedOpen(s);
    if (open > 0) {
        s.append(static_cast<size_t>(open), ')');
        provisional = true;
    }
    return s;
}

std::string ExpressionNumber(double value) { return text::FloatToTrimmedStr(value, 0, 4); }

std::optional<std::string> FormatCalcResult(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    std::string s = ExpressionNumber(value);
    if (s.empty()) return std::nullopt;
    const size_t comma = s.find(',');
    const size_t intEnd = comma == std::string::npos ? s.size() : comma;
    // The minus sign counts towards the five characters, so "-1234" becomes "-1 234" while "1234"
    // stays as it is.
    if (intEnd >= 5) {
        const size_t first = s[0] == '-' ? 1 : 0;
        std::string grouped = s.substr(0, first);
        const size_t digits = intEnd - first;
        for (size_t i = 0; i < digits; ++i) {
            // A blank goes in where a multiple of three digits remains: for "12345" that is at i =
            // 2 with 3 left, giving "12 345".
            if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(' ');
            grouped.push_back(s[first + i]);
        }
        grouped.append(s, intEnd, std::string::npos);
        s = std::move(grouped);
    }
    if (s.size() >= static_cast<size_t>(kResultMaxLength) + 1 ||
        s.find_first_of("Ee") != std::string::npos)
        return std::nullopt;
    return s;
}

std::optional<double> ResultValue(std::string_view shown) {
    std::string s;
    for (char c : shown)
        if (c != ' ') s.push_back(c);
    if (s.empty()) return std::nullopt;
    return text::TryCommaStrToFloat(s);
}

TCalcResult EvaluateCalc(std::string_view expression) {
    TCalcResult r;
    if (expression.empty()) return r;
    // Both flags are taken from the raw text, because WorkingCopy closes open parentheses: "(5+3"
    // evaluates to 8 but stays marked unbalanced and red.
    r.doubleOperator = HasDoubleOperator(expression);
    r.unbalanced = IsUnbalanced(expression);
    const std::string working = WorkingCopy(expression, r.provisional);
    TCalcFault fault = TCalcFault::None;
    std::optional<double> value = evaluate(working, fault);
    std::optional<std::string> shown;
    if (value) {
        shown = FormatCalcResult(*value);
        if (!shown) fault = TCalcFault::Overflow;
    }
    r.fault = fault;
    if (fault != TCalcFault::None) {
        r.text = std::string(messageOf(fault));
        r.red = true;
        return r;
    }
    r.text = *shown;
    // Read back from the shown text, so that the number returned is the one on display: 1/3 gives
    // 0,3333 and not the full fraction.
    r.value = ResultValue(r.text);
    r.red = r.doubleOperator || r.unbalanced || r.provisional;
    return r;
}

std::optional<std::string_view> ReturnRefusal(const TCalcResult& result) {
    if (result.fault != TCalcFault::None) return messageOf(result.fault);
    if (result.unbalanced) return kMsgUnbalanced;
    if (result.doubleOperator) return kMsgInvalid;
    return std::nullopt;
}

bool PercentAllowed(std::string_view expression, bool caretAtEnd) {
    return caretAtEnd && !expression.empty() && isDigit(expression.back()) &&
           expression.find('^') == std::string_view::npos;
}

std::optional<std::string> ApplyPercent(std::string_view expression) {
    if (!PercentAllowed(expression, true)) return std::nullopt;
    size_t start = expression.size();
    while (start > 0 && (isDigit(expression[start - 1]) || expression[start - 1] == ',')) --start;
    // For "200+10" rest is "200+" and number is 10; the trimmed rest gives a base of 200, so part
    // is 20.
    std::string rest(expression.substr(0, start));
    const double number = text::CommaStrToFloat(expression.substr(start));
    // Stays 0 when nothing precedes the number, which makes the percentage 0 as well.
    double base = 0;
    if (!rest.empty()) {
        bool provisional = false;
        TCalcFault fault = TCalcFault::None;
        std::optional<double> value = evaluate(WorkingCopy(rest, provisional), fault);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        base = *value;
    }
    const double part = base * number / 100;
    if (!std::isfinite(part)) return std::nullopt;
    std::string text = ExpressionNumber(std::fabs(part));
    // Comparing the text leaves out a tiny negative part that rounds to "0", which would otherwise
    // gain a minus or turn the sign before it. With a base of -200, a trailing "+10" becomes
    // "-20".
    if (part < 0 && text != "0") {
        // A negative part keeps the expression readable: the sign before it turns, or the
        // part goes in parentheses after any other operator.
        if (!rest.empty() && (rest.back() == '+' || rest.back() == '-'))
            rest.back() = rest.back() == '+' ? '-' : '+';
        else if (!rest.empty() && IsCalcOperator(rest.back()))
            text = "(-" + text + ")";
        else
            text = "-" + text;
    }
    return rest + text;
}

}  // namespace korvant::calculator
