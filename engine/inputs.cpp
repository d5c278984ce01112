#include "engine/inputs.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/course/forlop.h"
#include "engine/numbers.h"
#include "engine/sim/loantypes.h"
#include "engine/text.h"

namespace korvant::engine {
namespace {

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const std::string kEmpty;

}  // namespace

std::int32_t ReadInt(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    std::int64_t value = 0;
    while (pos < text.size()) {
        const int d = digitValue(text[pos], base);
        if (d < 0) break;
        const std::int64_t next = value * base + d;
        if (next > std::numeric_limits<std::int32_t>::max()) break;
        value = next;
        ++pos;
    }
    if (negative && pos == text.size()) value = -value;
    return static_cast<std::int32_t>(value);
}

double ReadFloat(std::string_view text) {
    std::string s(text);
    if (const auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    std::size_t pos = 0;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    // The valid leading number: sign, digits, point and fraction, exponent.
    const std::size_t start = pos;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && isDigit(s[pos])) ++pos, ++digits;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && isDigit(s[pos])) ++pos, ++digits;
    }
    if (digits == 0) return 0.0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        std::size_t e = pos + 1;
        if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
        if (e < s.size() && isDigit(s[e])) {
            while (e < s.size() && isDigit(s[e])) ++e;
            pos = e;
        }
    }
    std::size_t first = start;
    if (s[first] == '+') ++first;  // from_chars takes no "+"
    double value = 0.0;
    const auto result = std::from_chars(s.data() + first, s.data() + pos, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return value;
}

namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::size_t digitRun(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - pos;
}

}  // namespace

std::optional<std::int32_t> PlainWhole(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) return 0;
    std::size_t pos = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++pos;
    const std::size_t first = digitRun(text, pos);
    if (first == 0) return std::nullopt;
    // Beyond 32 bits already: 2^31 needs ten digits.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    auto add = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k) {
            value = value * 10 + (text[k] - '0');
            if (value > kLimit) return false;
        }
        return true;
    };
    if (!add(pos, first)) return std::nullopt;
    pos += first;
    // Thousands groups: one kind of separator, three digits after each.
    char separator = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if ((c != '.' && c != ' ') || (separator != 0 && c != separator) || first > 3 ||
            digitRun(text, pos + 1) != 3 || !add(pos + 1, 3))
            return std::nullopt;
        separator = c;
        pos += 4;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> PlainDecimal(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.back() == '%')
        text = trimBlanks(text.substr(0, text.size() - 1));
    else if (text.empty())
        return std::string();
    std::size_t pos = 0;
    std::string out;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        if (text[pos] == '-') out += '-';
        ++pos;
    }
    const std::size_t whole = digitRun(text, pos);
    const std::string_view wholeDigits = text.substr(pos, whole);
    pos += whole;
    std::string_view fraction;
    if (pos < text.size() && (text[pos] == ',' || text[pos] == '.')) {
        fraction = text.substr(pos + 1, digitRun(text, pos + 1));
        pos += 1 + fraction.size();
    }
    if (pos != text.size() || (whole == 0 && fraction.empty())) return std::nullopt;
    out += whole == 0 ? std::string_view("0") : wholeDigits;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

bool ReadBool(std::string_view text, bool fallback) {
    if (text.empty()) return fallback;
    switch (UpperCp1252(static_cast<unsigned char>(text[0]))) {
        case '1':
        case 'J':
        case 'S':
        case 'T':
        case 'Y': return true;
        default: return false;
    }
}

std::int32_t TInputs::GetInt(std::string_view name) const {
    const std::string& text = GetText(name);
    if (const auto plain = PlainWhole(text)) return *plain;
    return ReadInt(text);
}

const std::string& TInputs::GetText(std::string_view name) const {
    for (const auto& line : lines_) {
        // Most names differ in length; that is decided before the case-blind comparison.
        if (line.first.size() == name.size() && SameText(line.first, name)) return line.second;
    }
    return kEmpty;
}

bool TInputs::Update(std::string_view name, std::string_view value) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->first.size() != name.size() || !SameText(it->first, name)) continue;
        if (it->second == value) return false;
        if (value.empty())
            lines_.erase(it);
        else
            it->second.assign(value);
        return true;
    }
    if (value.empty()) return false;
    lines_.emplace_back(std::string(name), std::string(value));
    return true;
}

namespace {

// "INVESTERING", or the price without VAT (with VAT added when the object carries it).
std::int64_t basePrice(const TInputs& inputs) {
    std::int64_t p = inputs.GetInt("INVESTERING");
    if (p == 0) {
        p = inputs.GetInt("INVESTERINGEXMVA");
        if (inputs.GetBool("MVABELAGT"))
            p = static_cast<std::int64_t>(RoundHalfEven(static_cast<double>(p) * kInputVatFactor));
    }
    return p;
}

std::int64_t leasingObjectPrice(const TInputs& inputs) {
    const std::int64_t p = basePrice(inputs);
    return p == 0 ? 0 : p + inputs.GetInt("IMPORTAVGIFT");
}

double leasingAmount(const TInputs& inputs) {
    if (!inputs.GetBool("MVABELAGT")) return static_cast<double>(leasingObjectPrice(inputs));
    const double duty = inputs.GetInt("IMPORTAVGIFT");
    double x = inputs.GetInt("INVESTERINGEXMVA");
    if (x == 0) x = (inputs.GetInt("INVESTERING") - duty) / kInputVatFactor;
    if (inputs.GetBool("INVAVGIFT")) x *= kInvestmentTaxFactor;
    if (x != 0) x += duty;
    return RoundHalfEven(x);
}

// A start date must be a real calendar day; the packed 0 is "no date".
bool isUsableDate(TPackedDate date) { return date != 0 && IsValidDate(date); }

// Day numbers start in 1900, and course dates are written with four-digit years.
constexpr int kFirstStartYear = 1900;
constexpr std::int64_t kMaxMonths = 99 * 12;  // the simulation's own limit, reported by it

// A start the engine's calendar holds, with an agreement (of a length the simulation
// accepts) that ends by 31 December 9999.
bool startInRange(TPackedDate start, std::int64_t months) {
    if (YearOf(start) < kFirstStartYear) return false;
    if (months < 0 || months > kMaxMonths) return true;
    return YearOf(AddMonths(start, static_cast<int>(months))) <= kLastCourseYear;
}

struct TFormat {
    std::string_view key;
    std::int16_t status;
};

// The whole-number inputs a leasing and a loan calculation read.
constexpr TFormat kLeasingWhole[] = {
    {"INVESTERING", kStatusBadInvestering},   {"INVESTERINGEXMVA", kStatusBadInvesteringExMva},
    {"IMPORTAVGIFT", kStatusBadImportAvgift}, {"SLUTTSLD", kStatusBadSluttsaldo},
    {"FORSKUDD", kStatusBadForskudd},         {"TERMLEN", kStatusBadTermLength},
    {"LOPETIDY", kStatusBadLopetidY},         {"LOPETIDM", kStatusBadLopetidM},
    {"PROVISJON", kStatusBadProvisjon},       {"ETBLGBYR", kStatusBadEtableringsgebyr},
    {"SALGSPRIS", kStatusBadSalgspris},       {"BRUKSTIDY", kStatusBadBrukstidY},
    {"BRUKSTIDM", kStatusBadBrukstidM},       {"FORTSLEIEY", kStatusBadFortsattLeieY},
    {"FORTSLEIEM", kStatusBadFortsattLeieM},  {"KJOPSPRIS", kStatusBadKjopspris},
};
constexpr TFormat kLoanWhole[] = {
    {"INVESTERING", kStatusBadInvestering},   {"INVESTERINGEXMVA", kStatusBadInvesteringExMva},
    {"IMPORTAVGIFT", kStatusBadImportAvgift}, {"LBELOP", kStatusBadLaanebelop},
    {"SLUTTSLD", kStatusBadSluttsaldo},       {"TERMLEN", kStatusBadTermLength},
    {"LOPETIDY", kStatusBadLopetidY},         {"LOPETIDM", kStatusBadLopetidM},
    {"PROVISJON", kStatusBadProvisjon},       {"ETBLGBYR", kStatusBadEtableringsgebyr},
    {"SALGSPRIS", kStatusBadSalgspris},       {"BRUKSTIDY", kStatusBadBrukstidY},
    {"BRUKSTIDM", kStatusBadBrukstidM},
};

// Every number is read as it is written or refused with its own code, never computed as
// something else: the first input that holds no plain number.
template <std::size_t N>
std::int16_t checkFormats(const TInputs& inputs, const TFormat (&whole)[N]) {
    for (const TFormat& f : whole)
        if (!PlainWhole(inputs.GetText(f.key))) return f.status;
    if (!PlainDecimal(inputs.GetText("AVSKRSATS"))) return kStatusBadAvskrivningssats;
    if (!PlainDecimal(inputs.GetText("RNTSATS"))) return kStatusNoRate;
    return kStatusOk;
}

double rateValue(const TInputs& inputs) {
    const auto rate = PlainDecimal(inputs.GetText("RNTSATS"));
    return rate ? ReadFloat(*rate) : 0.0;
}

}  // namespace

std::int32_t LeasingObjectPrice(const TInputs& inputs) {
    return SaturateToInt32(leasingObjectPrice(inputs));
}

std::int32_t LoanObjectPrice(const TInputs& inputs) { return SaturateToInt32(basePrice(inputs)); }

std::int32_t LeasingAmount(const TInputs& inputs) { return SaturateToInt32(leasingAmount(inputs)); }

std::string_view LoanTypeName(const TInputs& inputs) {
    return trimBlanks(inputs.GetText("LNTYPE"));
}

std::string RateParameter(const TInputs& inputs) {
    return PlainDecimal(inputs.GetText("RNTSATS")).value_or(std::string());
}

std::int16_t CheckLeasingInputs(const TInputs& inputs) {
    if (const std::int16_t format = checkFormats(inputs, kLeasingWhole)) return format;
    const std::int64_t price = leasingObjectPrice(inputs);
    if (price == 0) return kStatusNoObjectPrice;
    if (price < 0) return kStatusNegativePrice;
    const double amount = leasingAmount(inputs);
    if (!FitsInt32(static_cast<double>(price)) || !FitsInt32(amount)) return kStatusFigureTooLarge;
    if (amount == 0) return kStatusNoPrice;
    if (amount < 0) return kStatusNegativeLeasingAmount;
    const std::int64_t residual = inputs.GetInt("SLUTTSLD");
    const std::int64_t advance = inputs.GetInt("FORSKUDD");
    if (residual >= amount) return kStatusResidualTooLarge;
    if (amount < advance) return kStatusAdvanceTooLarge;
    if (residual != 0 && residual >= amount - static_cast<double>(advance))
        return kStatusResidualAboveFinanced;
    if (inputs.GetText("DATO").empty()) return kStatusNoDate;
    const std::int64_t months =
        std::int64_t{inputs.GetInt("LOPETIDY")} * 12 + inputs.GetInt("LOPETIDM");
    if (inputs.GetInt("LOPETIDY") == 0 && inputs.GetInt("LOPETIDM") == 0) return kStatusNoDuration;
    const TPackedDate start = inputs.GetDate("DATO");
    if (!isUsableDate(start)) return kStatusBadDate;
    const std::int64_t rentMonths =
        std::int64_t{inputs.GetInt("FORTSLEIEY")} * 12 + inputs.GetInt("FORTSLEIEM");
    if (!startInRange(start,
                      months + (rentMonths > 0 && rentMonths <= kMaxMonths ? rentMonths : 0)))
        return kStatusBadDate;
    if (inputs.GetInt("TERMLEN") == 0) return kStatusNoTermLength;
    if (rateValue(inputs) == 0) return kStatusNoRate;
    return kStatusOk;
}

std::int16_t CheckLoanInputs(const TInputs& inputs) {
    if (const std::int16_t format = checkFormats(inputs, kLoanWhole)) return format;
    const std::int64_t price = basePrice(inputs);
    if (price == 0) return kStatusNoObjectPrice;
    if (price < 0) return kStatusNegativePrice;
    if (!FitsInt32(static_cast<double>(price))) return kStatusFigureTooLarge;
    const std::int64_t loan = inputs.GetInt("LBELOP");
    if (loan == 0) return kStatusNoPrice;
    if (loan < 0) return kStatusNegativeLoan;
    if (inputs.GetInt("SLUTTSLD") >= loan) return kStatusResidualTooLarge;
    if (inputs.GetText("DATO").empty()) return kStatusNoDate;
    const TPackedDate start = inputs.GetDate("DATO");
    if (!isUsableDate(start)) return kStatusBadDate;
    const std::int64_t months =
        std::int64_t{inputs.GetInt("LOPETIDY")} * 12 + inputs.GetInt("LOPETIDM");
    if (!startInRange(start, months)) return kStatusBadDate;
    if (months == 0) return kStatusNoDuration;
    if (inputs.GetInt("TERMLEN") == 0) return kStatusNoTermLength;
    if (rateValue(inputs) == 0) return kStatusNoRate;
    // The loan type: an annuity, a serial loan, or one of the loan-type file.
    const std::string_view type = LoanTypeName(inputs);
    if (type.empty()) return kStatusNoLoanType;
    if (!SameText(type, "Annuitet") && !SameText(type, "Serie") &&
        CurrentLoanTypes()->Find(type) == nullptr)
        return kStatusBadLoanType;
    return kStatusOk;
}

}  // namespace korvant::engine
