/*
 * Turns formula text into numbers, durations and dates, each returned as an optional that is empty
 * when the text cannot be read. A recursive-descent parser goes from comparison through sum and
 * term to factor, sharing one position, a bracket count and a failure flag. Durations run that
 * parser once per part, in a mode that leaves unit names unread, and dates use durations for what
 * follows a "+". The inner functions may stop early and hand back their position; the entry points
 * at the end accept a result only when nothing but blanks remains.
 */
#include "engine/sim/expression.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/numbers.h"
#include "engine/sim/names.h"
#include "platform/cp1252.h"

namespace korvant::engine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: a letter such as Å has a cp1252 code above 127 and would
// otherwise be negative. Digits may occur later in a name (DAG1) but cannot start one.
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return IsNameWordChar(u) && !IsDigit(c);
}

// Bounds the recursion, and so the stack, both for nested factors and for nested date calls in
// DateAt.
constexpr int kMaxDepth = 64;

// Recursive descent over one text. Parse functions stop at the first token they do not
// understand and leave `pos` there; callers decide whether leftover text is an error.
class TExprParser {
public:
    // Keeps a view of the text and a pointer to the lookup, so both must outlive the parser.
    TExprParser(std::string_view text, std::size_t pos, const NameLookup* lookup,
                bool durationUnits)
        : s_(text), pos_(pos), lookup_(lookup), durationUnits_(durationUnits) {}

    // nullopt on failure; `Hard()` tells a failure that brackets do not absorb.
    std::optional<double> Comparison() {
        // One comparison per level: "1<2<3" stops before the second "<" and Evaluate rejects the
        // rest, while "(1<2)<3" works because the bracket yields 1.
        auto left = Sum();
        if (!left) return std::nullopt;
        SkipSpaces();
        int op = 0;  // 1 =, 2 <=, 3 >=, 4 <>, 5 >, 6 <
        // The two-character operators are tested before plain ">" and "<"; otherwise "<=" would be
        // taken as "<" and leave "=" to the right side.
        if (Peek('=')) {
            op = 1;
            ++pos_;
        } else if (Peek('<') && PeekAt(1, '=')) {
            op = 2;
            pos_ += 2;
        } else if (Peek('>') && PeekAt(1, '=')) {
            op = 3;
            pos_ += 2;
        } else if (Peek('<') && PeekAt(1, '>')) {
            op = 4;
            pos_ += 2;
        } else if (Peek('>')) {
            op = 5;
            ++pos_;
        } else if (Peek('<')) {
            op = 6;
            ++pos_;
        }
        if (op == 0) return left;
        // Inside brackets Sum gives 0 for a missing right side, so "(2>)" compares 2 with 0 and
        // yields 1; outside brackets "2>" fails.
        auto right = Sum();
        if (!right) return Lenient() ? left : std::nullopt;
        const double a = *left, b = *right;
        bool r = false;
        switch (op) {
            // Doubles are compared exactly: "0,1+0,2=0,3" yields 0 because the binary sum differs
            // slightly from 0.3.
            case 1: r = a == b; break;
            case 2: r = a <= b; break;
            case 3: r = a >= b; break;
            case 4: r = a != b; break;
            case 5: r = a > b; break;
            default: r = a < b; break;
        }
        return r ? 1.0 : 0.0;
    }

    std::size_t Pos() const { return pos_; }
    bool Hard() const { return hard_; }

    void SkipSpaces() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // Whether a duration unit starts at the current position.
    bool UnitAhead() const {
        std::size_t end = 0;
        return NameAt(s_, pos_, "AAR", end) || NameAt(s_, pos_, "ÅR"_cp1252, end) ||
               NameAt(s_, pos_, "MDR", end) || NameAt(s_, pos_, "MND", end) ||
               NameAt(s_, pos_, "DG", end);
    }

private:
    // Syntax failures are absorbed only inside an open bracket. hard_ is not reset once set, so
    // after a hard failure the enclosing levels give up as well.
    bool Lenient() const { return brackets_ > 0 && !hard_; }
    bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    bool PeekAt(std::size_t k, char c) const { return pos_ + k < s_.size() && s_[pos_ + k] == c; }

    std::optional<double> Fail(bool hard) {
        if (hard) hard_ = true;
        return std::nullopt;
    }

    // Makes overflow and NaN a hard failure at the step where they arise, so later steps work on
    // finite values.
    std::optional<double> Checked(double v) {
        if (!std::isfinite(v)) return Fail(true);
        return v;
    }

    std::optional<double> Sum() {
        auto value = Term();
        if (!value) {
            // An empty bracket reads as 0.
            if (Lenient()) return 0.0;
            return std::nullopt;
        }
        for (;;) {
            SkipSpaces();
            if (!Peek('+') && !Peek('-')) return value;
            const bool plus = s_[pos_] == '+';
            ++pos_;
            auto right = Term();
            // The sign is already consumed, so in "(2+)" the sum so far stands and the bracket
            // closes normally: the result is 2.
            if (!right) return Lenient() ? value : std::nullopt;
            value = Checked(plus ? *value + *right : *value - *right);
            if (!value) return value;
        }
    }

    std::optional<double> Term() {
        auto value = Factor();
        if (!value) return value;
        for (;;) {
            SkipSpaces();
            if (Peek('*') || Peek('/')) {
                const bool times = s_[pos_] == '*';
                ++pos_;
                auto right = Factor();
                if (!right) return Lenient() ? value : std::nullopt;
                // Hard, so that "(5/0)" fails as a whole instead of falling back to the 5 already
                // read.
                if (!times && *right == 0.0) return Fail(true);
                value = Checked(times ? *value * *right : *value / *right);
                if (!value) return value;
                continue;
            }
            // A name right after a factor multiplies it: 2 RENTESATS.
            if (pos_ < s_.size() && IsNameStart(s_[pos_]) && !(durationUnits_ && UnitAhead())) {
                // Has the same rank as "*" and "/" and works left to right: "6/2 PI" is 3 times
                // pi. In duration mode a unit is not a factor, so "2 AAR" stops after the 2.
                auto right = Factor();
                if (!right) return Lenient() ? value : std::nullopt;
                value = Checked(*value * *right);
                if (!value) return value;
                continue;
            }
            return value;
        }
    }

    std::optional<double> Bracketed() {
        // After "(": a comparison, then ")" when present.
        ++brackets_;
        auto inner = Comparison();
        --brackets_;
        // Only a hard failure gets here, since inside a bracket Sum turns a missing term into 0.
        if (!inner) return Fail(hard_);
        SkipSpaces();
        // The closing bracket is optional: "(1+2" yields 3.
        if (Peek(')')) ++pos_;
        return inner;
    }

    std::optional<double> Factor() {
        // Signs, brackets and function calls all re-enter Factor. The level is given back on both
        // ways out, so this measures nesting, not the length of the formula.
        if (++depth_ > kMaxDepth) {
            --depth_;
            return Fail(true);
        }
        auto v = FactorInner();
        --depth_;
        return v;
    }

    std::optional<double> FactorInner() {
        SkipSpaces();
        if (pos_ >= s_.size()) return std::nullopt;
        const char c = s_[pos_];
        if (IsDigit(c)) return Number();
        if (c == '(') {
            ++pos_;
            return Bracketed();
        }
        if (c == '-' || c == '+') {
            // A sign applies to the next factor only, which also lets "2*-3" and "--3" be read.
            ++pos_;
            auto f = Factor();
            if (!f) return f;
            return c == '-' ? -*f : *f;
        }
        if (!IsNameStart(c)) return std::nullopt;
        // Leaves the unit unread for DurationAt, which looks for it at the parser's position.
        if (durationUnits_ && UnitAhead()) return std::nullopt;
        const std::size_t start = pos_;
        while (pos_ < s_.size() && IsNameWordChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        const std::string_view name = s_.substr(start, pos_ - start);
        // Built-in names are matched before the lookup, so a caller's value of the same name is
        // not used.
        if (SameName(name, "PI")) return std::numbers::pi;
        if (SameName(name, "JA") || SameName(name, "SANN")) return 1.0;
        if (SameName(name, "NEI") || SameName(name, "USANN")) return 0.0;
        const bool isExp = SameName(name, "EXP");
        if (isExp || SameName(name, "RUND")) {
            SkipSpaces();
            // A soft failure, unlike an unknown name: "(2+EXP)" yields 2.
            if (!Peek('(')) return std::nullopt;
            ++pos_;
            auto inner = Bracketed();
            if (!inner) return inner;
            // Halves go to the even neighbour: RUND(2,5) is 2 and RUND(3,5) is 4. EXP(1000)
            // overflows and fails.
            return Checked(isExp ? std::exp(*inner) : RoundHalfEven(*inner));
        }
        if (lookup_ && *lookup_) {
            if (auto v = (*lookup_)(name)) return Checked(*v);
        }
        return Fail(true);  // unknown name
    }

    std::optional<double> Number() {
        char buffer[300];
        std::size_t n = 0;
        // Stops two short of the buffer's end to leave room for the point and at least one
        // decimal.
        while (pos_ < s_.size() && IsDigit(s_[pos_]) && n < sizeof buffer - 2)
            buffer[n++] = s_[pos_++];
        while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;  // beyond any sensible length
        // Comma and point both mark decimals, and only before a digit. "1.000" is therefore 1, not
        // a thousand, and "1.000.000" leaves ".000" unread.
        if (pos_ + 1 < s_.size() && (s_[pos_] == ',' || s_[pos_] == '.') && IsDigit(s_[pos_ + 1])) {
            // from_chars accepts only a point, whatever the locale.
            buffer[n++] = '.';
            ++pos_;
            while (pos_ < s_.size() && IsDigit(s_[pos_])) {
                if (n < sizeof buffer) buffer[n++] = s_[pos_];
                ++pos_;
            }
        }
        double value = 0.0;
        const auto result = std::from_chars(buffer, buffer + n, value);
        if (result.ec != std::errc()) return Fail(true);
        return Checked(value);
    }

    std::string_view s_;
    std::size_t pos_;
    const NameLookup* lookup_;
    bool durationUnits_;
    int depth_ = 0;     // nesting of factors, bounded
    int brackets_ = 0;  // open brackets: syntax errors inside end the bracket
    bool hard_ = false;
};

// Turns a parser's early stop into an error for the entry points.
bool OnlySpacesFrom(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); ++pos)
        if (text[pos] != ' ' && text[pos] != '\t') return false;
    return true;
}

// A duration starting at `pos`; `end` receives where it stopped.
std::optional<TDuration> DurationAt(std::string_view text, std::size_t pos,
                                    const NameLookup& lookup, std::size_t& end) {
    double years = 0.0, months = 0.0, days = 0.0;
    bool any = false;
    // Each part gets a fresh parser at the position reached. A sign may lead a later part: "2 AAR
    // - 6 MDR" is 24 - 6 = 18 months.
    for (int part = 0; part < 3; ++part) {
        TExprParser parser(text, pos, &lookup, true);
        parser.SkipSpaces();
        if (parser.Pos() >= text.size()) break;
        auto value = parser.Comparison();
        if (!value) {
            // After at least one part, a syntax failure just ends the duration, with `pos` still
            // behind the last good part. This is how the ")" of an enclosing date call is left for
            // DateCall.
            if (parser.Hard() || !any) return std::nullopt;
            break;
        }
        any = true;
        parser.SkipSpaces();
        pos = parser.Pos();
        std::size_t after = 0;
        if (NameAt(text, pos, "AAR", after) || NameAt(text, pos, "ÅR"_cp1252, after)) {
            years += *value;
            pos = after;
        } else if (NameAt(text, pos, "MDR", after) || NameAt(text, pos, "MND", after)) {
            months += *value;
            pos = after;
        } else if (NameAt(text, pos, "DG", after)) {
            days += *value;
            pos = after;
        } else if (pos < text.size() && text[pos] == ':') {
            // m:d or y:m:d — the month count before becomes years.
            years += months;
            // "1:2:3" first stores 1 as months, then moves it to years and stores 2, and the last
            // part adds 3 days: 14 months and 3 days.
            months = *value;
            ++pos;
        } else {
            // A number without a unit counts as days.
            days += *value;
        }
    }
    if (!any) return std::nullopt;
    const double totalMonths = years * 12.0 + months;
    if (!std::isfinite(totalMonths) || !std::isfinite(days)) return std::nullopt;
    // Whole months stay months; a fraction of a month counts 30 days a month.
    const double wholeMonths = std::trunc(totalMonths);
    // "1,5 MDR" becomes 1 month and 15 days. Truncating toward zero gives the fraction the sign of
    // the total, so -1.5 months is -1 month and -15 days.
    const double allDays = days + (totalMonths - wholeMonths) * 30.0;
    constexpr double kLimit = 100'000'000.0;
    TDuration d;
    // Clamped first because converting a double outside the int range is undefined behaviour.
    d.Months = static_cast<int>(std::clamp(wholeMonths, -kLimit, kLimit));
    d.Days = static_cast<int>(std::clamp(RoundHalfEven(allDays), -kLimit, kLimit));
    end = pos;
    return d;
}

std::optional<TPackedDate> DateAt(std::string_view text, std::size_t& pos, const DateLookup& lookup,
                                  const NameLookup& names, int depth);

// Reads the bracketed argument of NYTTÅR or DAG1. Unlike number brackets, both brackets are
// required here.
std::optional<TPackedDate> DateCall(std::string_view text, std::size_t& pos,
                                    const DateLookup& lookup, const NameLookup& names, int depth) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size() || text[pos] != '(') return std::nullopt;
    ++pos;
    auto inner = DateAt(text, pos, lookup, names, depth + 1);
    if (!inner) return inner;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size() || text[pos] != ')') return std::nullopt;
    ++pos;
    return inner;
}

// Reads one date and an optional "+ duration", moving `pos` past what it used. After a failure
// `pos` may stand anywhere, so callers must give up.
std::optional<TPackedDate> DateAt(std::string_view text, std::size_t& pos, const DateLookup& lookup,
                                  const NameLookup& names, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return std::nullopt;
    TPackedDate date = 0;
    if (text[pos] == '$' || IsDigit(text[pos])) {
        if (text[pos] == '$') ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.')) ++pos;
        if (pos == start) return std::nullopt;
        date = ParseDate(text.substr(start, pos - start));
        // Date 0 stands for no date and is let through, but it cannot take a duration or be the
        // argument of NYTTÅR or DAG1.
        if (date != 0 && !IsValidDate(date)) return std::nullopt;
    } else if (IsNameStart(text[pos])) {
        const std::size_t start = pos;
        while (pos < text.size() && IsNameWordChar(static_cast<unsigned char>(text[pos]))) ++pos;
        const std::string_view name = text.substr(start, pos - start);
        if (SameName(name, "NYTTÅR"_cp1252) || SameName(name, "DAG1")) {
            const bool year = SameName(name, "NYTTÅR"_cp1252);
            auto inner = DateCall(text, pos, lookup, names, depth);
            if (!inner || *inner == 0) return std::nullopt;
            date = year ? FirstOfYear(*inner) : FirstOfMonth(*inner);
        } else if (SameName(name, "SYSTEMDATO") || SameName(name, "IDAG")) {
            date = Today();
        } else {
            if (!lookup) return std::nullopt;
            auto found = lookup(name);
            if (!found) return std::nullopt;
            date = *found;
        }
    } else {
        return std::nullopt;
    }
    // Looks ahead with a copy, so `pos` stays right behind the date when no "+" follows.
    std::size_t p = pos;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] == '+') {
        if (date == 0) return std::nullopt;  // nothing to add to
        std::size_t end = 0;
        // Only "+" is recognised after a date, but the duration may be negative: "IDAG + -1 AAR"
        // goes back a year.
        auto duration = DurationAt(text, p + 1, names, end);
        if (!duration) return std::nullopt;
        // Months go before days; swapping the steps can give another date around a month end.
        date = AddMonths(date, duration->Months);
        if (duration->Days != 0) date = AddDays(date, duration->Days);
        pos = end;
    }
    return date;
}

}  // namespace

// Computed in 64 bits because the largest month count DurationAt yields, 100,000,000, times 30
// exceeds int32.
int TDuration::TotalDays() const { return SaturateToInt32(std::int64_t{Months} * 30 + Days); }

// Empty text gives nothing, whereas "()" gives 0.
std::optional<double> Evaluate(std::string_view text, const NameLookup& lookup) {
    TExprParser parser(text, 0, &lookup, false);
    auto value = parser.Comparison();
    if (!value || !OnlySpacesFrom(text, parser.Pos())) return std::nullopt;
    return value;
}

std::optional<TDuration> ParseDuration(std::string_view text, const NameLookup& lookup) {
    std::size_t end = 0;
    auto d = DurationAt(text, 0, lookup, end);
    if (!d || !OnlySpacesFrom(text, end)) return std::nullopt;
    return d;
}

// Date names go through `lookup`; names inside an added duration go through `names`.
std::optional<TPackedDate> ParseDateExpression(std::string_view text, const DateLookup& lookup,
                                               const NameLookup& names) {
    std::size_t pos = 0;
    auto d = DateAt(text, pos, lookup, names, 0);
    if (!d || !OnlySpacesFrom(text, pos)) return std::nullopt;
    return d;
}

}  // namespace korvant::engine
