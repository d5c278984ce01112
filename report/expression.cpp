#include "report/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace korvant::report {

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '.'; }
// Names run over every byte from 'A' upward, digits and dots.
bool IsNameChar(char c) { return static_cast<unsigned char>(c) >= 'A' || IsNumberChar(c); }
bool IsSign(char c) { return c == '+' || c == '-'; }

constexpr char MultiplySign = '\x95';

[[noreturn, gnu::noinline, gnu::cold]] void Fail(const char* message) {
    throw EExpression(message);
}

[[noreturn, gnu::noinline, gnu::cold]] void InvalidNumber(std::string_view text) {
    throw EExpression("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn, gnu::noinline, gnu::cold]] void Fail(const char* message, std::string_view text) {
    throw EExpression(message + std::string(text));
}

double Checked(double value) {
    if (!std::isfinite(value)) {
        Fail(std::isnan(value) ? "Invalid floating point operation" : "Floating point overflow");
    }
    return value;
}

double Divide(double a, double b) {
    if (b == 0)
        Fail(a == 0 ? "Invalid floating point operation" : "Floating point division by zero");
    return Checked(a / b);
}

double Power(double a, double b) {
    if (a == 0 && b < 0) Fail("Floating point division by zero");
    return Checked(std::pow(a, b));
}

enum Function { fnNone, fnIf, fnMin, fnMax, fnPow, fnMinMax };

struct TFunctionName {
    std::string_view Prefix;
    int Kind;
};
constexpr TFunctionName Functions[] = {
    {"IF(", fnIf}, {"MIN(", fnMin}, {"MAX(", fnMax}, {"POW(", fnPow}, {"MINMAX(", fnMinMax}};

}  // namespace

void TExpressionLL::TBuffer::Prepare(std::string_view text) {
    // The text ends at a zero byte, as it always has.
    if (auto nul = text.find('\0'); nul != npos) text = text.substr(0, nul);
    Chars.resize(text.size() + 2);
    char* out = Chars.data();
    *out++ = ' ';
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
        if (c == ',') c = '.';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        *out++ = c;
    }
    *out++ = '\0';
    Chars.resize(static_cast<std::size_t>(out - Chars.data()));
    // Matching parentheses once, so that nested groups cost no repeated searching.
    Match.assign(Chars.size(), npos);
    Open.clear();
    for (std::size_t i = 0; i < Chars.size(); ++i) {
        if (Chars[i] == '(') {
            Open.push_back(i);
        } else if (Chars[i] == ')' && !Open.empty()) {
            Match[Open.back()] = i;
            Open.pop_back();
        }
    }
}

TExpressionLL::TExpressionLL() { buffer_.Prepare({}); }

TExpressionLL::TExpressionLL(std::string_view text) { buffer_.Prepare(text); }

void TExpressionLL::SetText(std::string_view text) { buffer_.Prepare(text); }

std::string_view TExpressionLL::Text() const {
    return std::string_view(buffer_.Chars).substr(1, buffer_.Chars.size() - 2);
}

void TExpressionLL::GetVariable(std::string_view, std::string& text) { text.clear(); }

double TExpressionLL::Add(double sum, double term) { return sum + term; }

double TExpressionLL::Subtract(double sum, double term) { return sum - term; }

double TExpressionLL::ParseNumber(std::string_view text) {
    // One pass: check the form and gather the digits. Up to 15 significant digits and 22
    // decimals the value is one exact division, correctly rounded; longer texts go the slow way.
    int dots = 0;
    bool digits = false;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int decimals = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (IsDigit(c)) {
            digits = true;
            if (significant > 0 || c != '0') ++significant;
            if (significant <= 15) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (dots > 0) ++decimals;
        } else {
            dots = 2;
        }
    }
    if (!digits || dots > 1) InvalidNumber(text);
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significant <= 15 && decimals <= 22) {
        double value = static_cast<double>(mantissa);
        return decimals == 0 ? value : value / Powers[decimals];
    }

    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too many digits before the point overflow; too many zeros after it underflow to 0.
        for (char c : text) {
            if (c == '.') return 0;
            if (c != '0') Fail("Floating point overflow");
        }
        return 0;
    }
    if (ec != std::errc() || end != text.data() + text.size()) InvalidNumber(text);
    return value;
}

double TExpressionLL::Evaluate() {
    lookups_ = 0;
    variableLevel_ = 0;
    return EvaluateBuffer(buffer_, 0);
}

double TExpressionLL::EvaluateBuffer(const TBuffer& buf, int depth) {
    unbalanced_ = false;
    double value = Scan(buf, 1, buf.Chars.size() - 1, depth);
    if (unbalanced_) {
        unbalanced_ = false;
        std::string_view text(buf.Chars);
        Fail("BrixExpr - Unballanced parantees in ", text.substr(1, text.size() - 2));
    }
    return value;
}

namespace {

// End of the group opened at `open` within a stretch ending at `end`: one past its ")", or
// `end` when it is not closed inside the stretch.
std::size_t GroupEnd(const std::vector<std::size_t>& match, std::size_t open, std::size_t end) {
    std::size_t close = match[open];
    return close == npos || close >= end ? end : close + 1;
}

std::size_t NameEnd(const std::string& s, const std::vector<std::size_t>& match, std::size_t p,
                    std::size_t end) {
    while (p < end && IsNameChar(s[p])) ++p;
    while (p < end && s[p] == '(') p = GroupEnd(match, p, end);
    return p;
}

// The operand that `*`, `/`, `^`, comparisons and logical operators act on. A sign written
// right after the operator belongs to it, so 2*-3 is -6 and 2^-1 is 0.5.
std::size_t OperandEnd(const std::string& s, const std::vector<std::size_t>& match, std::size_t p,
                       std::size_t end) {
    while (p < end && IsSign(s[p])) ++p;
    if (p >= end) return p;
    char c = s[p];
    if (c == '(') return GroupEnd(match, p, end);
    if (IsNumberChar(c) || c == '^') {
        while (p < end && (IsNumberChar(s[p]) || s[p] == '^')) ++p;
        return p;
    }
    return NameEnd(s, match, p, end);
}

}  // namespace

double TExpressionLL::ScanStretch(const TBuffer& buf, std::size_t begin, std::size_t end,
                                  int depth) {
    // Most stretches are a plain number: the same result as a full scan, without its set-up.
    std::size_t p = begin;
    while (p < end && IsNumberChar(buf.Chars[p])) ++p;
    if (p == end && p > begin) {
        return Checked(
            Add(0, Checked(ParseNumber(std::string_view(buf.Chars.data() + begin, end - begin)))));
    }
    return Scan(buf, begin, end, depth);
}

double TExpressionLL::ScanOperand(const TBuffer& buf, std::size_t& pos, std::size_t end,
                                  int depth) {
    std::size_t stop = OperandEnd(buf.Chars, buf.Match, pos, end);
    double value = ScanStretch(buf, pos, stop, depth + 1);
    pos = stop;
    return value;
}

double TExpressionLL::Scan(const TBuffer& buf, std::size_t begin, std::size_t end, int depth) {
    if (depth > MaxDepth) {
        std::string_view text(buf.Chars);
        Fail("BrixExpr - Expression nested too deeply in ", text.substr(1, text.size() - 2));
    }
    const std::string& s = buf.Chars;
    double sum = 0;
    double term = 0;
    char sign = '+';
    bool afterSign = false;
    auto applySign = [&] {
        if (sign == '+') {
            sum = Checked(Add(sum, term));
        } else if (sign == '-') {
            sum = Checked(Subtract(sum, term));
        }
        term = 0;
        sign = 0;
    };

    std::size_t pos = begin;
    while (pos < end) {
        const char c = s[pos];
        const bool signChar = IsSign(c);
        if (IsNumberChar(c)) {
            std::size_t stop = pos;
            while (stop < end && IsNumberChar(s[stop])) ++stop;
            term = Checked(ParseNumber(std::string_view(s.data() + pos, stop - pos)));
            pos = stop;
        } else if (signChar) {
            if (afterSign) {
                // Two signs in a row combine: 5--3 is 8, 5-+3 is 2.
                sign = sign == c ? '+' : '-';
            } else {
                applySign();
                sign = c;
            }
            ++pos;
        } else if (c == '*' || c == MultiplySign) {
            ++pos;
            term = Checked(term * ScanOperand(buf, pos, end, depth));
        } else if (c == '/') {
            ++pos;
            term = Divide(term, ScanOperand(buf, pos, end, depth));
        } else if (c == '^') {
            ++pos;
            term = Power(term, ScanOperand(buf, pos, end, depth));
        } else if (c == '(') {
            // An unmatched "(" is closed at the end of the stretch.
            std::size_t close = buf.Match[pos];
            bool closed = close != npos && close < end;
            std::size_t innerEnd = closed ? close : end;
            std::size_t stop = closed ? close + 1 : end;
            double group = ScanStretch(buf, pos + 1, innerEnd, depth + 1);
            char before = s[pos - 1];
            term = before == ')' || IsDigit(before) ? Checked(term * group) : group;
            pos = stop;
        } else if (c == ')') {
            unbalanced_ = true;
            break;
        } else if (c == '=' || c == '<' || c == '>' ||
                   (c == '!' && pos + 1 < end && s[pos + 1] == '=')) {
            char next = pos + 1 < end ? s[pos + 1] : '\0';
            enum class TCompare { Eq, Ne, Lt, Gt, Le, Ge } op = TCompare::Eq;
            std::size_t length = 1;
            if (c == '<' && next == '>') {
                op = TCompare::Ne, length = 2;
            } else if (c == '!') {
                op = TCompare::Ne, length = 2;
            } else if (c == '<' && next == '=') {
                op = TCompare::Le, length = 2;
            } else if (c == '>' && next == '=') {
                op = TCompare::Ge, length = 2;
            } else if (c == '<') {
                op = TCompare::Lt;
            } else if (c == '>') {
                op = TCompare::Gt;
            }
            applySign();
            pos += length;
            double right = ScanOperand(buf, pos, end, depth);
            bool holds = false;
            switch (op) {
                case TCompare::Eq: holds = sum == right; break;
                case TCompare::Ne: holds = sum != right; break;
                case TCompare::Lt: holds = sum < right; break;
                case TCompare::Gt: holds = sum > right; break;
                case TCompare::Le: holds = sum <= right; break;
                case TCompare::Ge: holds = sum >= right; break;
            }
            sum = holds ? 1 : 0;
        } else if (c == '&' || c == '|') {
            ++pos;
            // The right side is evaluated only when it decides the result.
            bool decides = c == '&' ? term != 0 : term == 0;
            double result;
            if (decides) {
                result = ScanOperand(buf, pos, end, depth) != 0 ? 1 : 0;
            } else {
                pos = OperandEnd(s, buf.Match, pos, end);
                result = c == '&' ? 0 : 1;
            }
            sum = term = result;
            sign = 0;
        } else if (static_cast<unsigned char>(c) >= 'A') {
            std::size_t stop = NameEnd(s, buf.Match, pos, end);
            term = Name(buf, pos, stop, depth);
            pos = stop;
        } else {
            ++pos;  // no meaning: skipped
        }
        afterSign = signChar;
    }
    applySign();
    return sum;
}

double TExpressionLL::Name(const TBuffer& buf, std::size_t begin, std::size_t end, int depth) {
    std::string_view name(buf.Chars.data() + begin, end - begin);
    // Only names that begin with I, M or P can be functions.
    char first = name.empty() ? '\0' : name[0];
    for (const auto& function : Functions) {
        if (function.Prefix[0] == first && name.starts_with(function.Prefix)) {
            std::size_t args = begin + function.Prefix.size();
            std::size_t argsEnd = end;
            if (argsEnd > args && buf.Chars[argsEnd - 1] == ')') --argsEnd;
            return Function(buf, args, argsEnd, function.Kind, depth);
        }
    }
    return Variable(name, depth);
}

double TExpressionLL::Function(const TBuffer& buf, std::size_t args, std::size_t end, int kind,
                               int depth) {
    const std::string& s = buf.Chars;
    // Arguments are separated by ";" outside parentheses; a missing one is empty (0).
    std::size_t next = args;
    bool more = true;
    auto argument = [&]() -> double {
        if (!more) return 0;
        std::size_t start = next;
        std::size_t p = next;
        while (p < end && s[p] != ';') {
            if (s[p] == '(') {
                p = GroupEnd(buf.Match, p, end);
            } else if (s[p] == ')') {
                p = end;  // a stray ")": the rest is one argument and reports itself
            } else {
                ++p;
            }
        }
        more = p < end;
        next = p + 1;
        return ScanStretch(buf, start, p, depth + 1);
    };

    switch (kind) {
        case fnIf: {
            double condition = argument();
            double a = argument();
            if (condition == 0) return argument();
            return a;
        }
        case fnMin:
        case fnMax: {
            double value = argument();
            while (more) {
                double x = argument();
                value = kind == fnMin ? std::min(value, x) : std::max(value, x);
            }
            return value;
        }
        case fnPow: {
            double a = argument();
            double b = argument();
            return Power(a, b);
        }
        case fnMinMax: {
            double x = argument();
            double lo = argument();
            double hi = argument();
            if (x < lo) x = lo;
            if (x > hi) x = hi;
            return x;
        }
    }
    return 0;
}

double TExpressionLL::Variable(std::string_view name, int depth) {
    // Variables whose texts name each other could otherwise multiply the work without end.
    if (++lookups_ > MaxVariableLookups)
        Fail("BrixExpr - Too many variable references in ", Text());
    // One buffer per level of variables inside variables, kept for the next evaluation.
    if (variableBuffers_.size() <= variableLevel_) variableBuffers_.emplace_back();
    TBuffer& variable = variableBuffers_[variableLevel_];
    GetVariable(name, variable.Source);
    if (variable.Source.empty()) return 0;
    if (depth + 1 > MaxDepth) Fail("BrixExpr - Expression nested too deeply in ", name);
    // The variable's text is an expression of its own, with its own parenthesis check.
    variable.Prepare(variable.Source);
    bool outer = std::exchange(unbalanced_, false);
    ++variableLevel_;
    double value;
    try {
        value = EvaluateBuffer(variable, depth + 1);
    } catch (...) {
        --variableLevel_;
        throw;
    }
    --variableLevel_;
    unbalanced_ = outer;
    return value;
}

void TExpression::GetVariable(std::string_view name, std::string& text) {
    if (!onVariable_) {
        text.clear();
        return;
    }
    text = onVariable_(name);
    for (char& c : text) {
        if (c == ',') c = '.';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

double EvaluateExpression(std::string_view text, TVariableEvent event) {
    TExpression expression(text);
    expression.SetOnVariable(std::move(event));
    return expression.Evaluate();
}

}  // namespace korvant::report
