#include "engine/inputs.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/numbers.h"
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

const std::string& TInputs::GetText(std::string_view name) const {
    for (const auto& line : lines_) {
        if (SameText(line.first, name)) return line.second;
    }
    return kEmpty;
}

bool TInputs::Update(std::string_view name, std::string_view value) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (!SameText(it->first, name)) continue;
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

}  // namespace

std::int32_t LeasingObjectPrice(const TInputs& inputs) {
    const std::int64_t p = basePrice(inputs);
    return p == 0 ? 0 : SaturateToInt32(p + inputs.GetInt("IMPORTAVGIFT"));
}

std::int32_t LoanObjectPrice(const TInputs& inputs) { return SaturateToInt32(basePrice(inputs)); }

std::int32_t LeasingAmount(const TInputs& inputs) {
    if (!inputs.GetBool("MVABELAGT")) return LeasingObjectPrice(inputs);
    const double duty = inputs.GetInt("IMPORTAVGIFT");
    double x = inputs.GetInt("INVESTERINGEXMVA");
    if (x == 0) x = (inputs.GetInt("INVESTERING") - duty) / kInputVatFactor;
    if (inputs.GetBool("INVAVGIFT")) x *= kInvestmentTaxFactor;
    if (x != 0) x += duty;
    return RoundToInt32(x);
}

namespace {

// A start date must be a real calendar day; the packed 0 is "no date".
bool isUsableDate(TPackedDate date) { return date != 0 && IsValidDate(date); }

}  // namespace

std::int16_t CheckLeasingInputs(const TInputs& inputs) {
    if (LeasingObjectPrice(inputs) <= 0) return kStatusNoObjectPrice;
    const std::int64_t amount = LeasingAmount(inputs);
    if (amount <= 0) return kStatusNoPrice;
    if (inputs.GetInt("SLUTTSLD") >= amount) return kStatusResidualTooLarge;
    if (amount < inputs.GetInt("FORSKUDD")) return kStatusAdvanceTooLarge;
    if (inputs.GetText("DATO").empty()) return kStatusNoDate;
    if (inputs.GetInt("LOPETIDY") == 0 && inputs.GetInt("LOPETIDM") == 0) return kStatusNoDuration;
    if (!isUsableDate(inputs.GetDate("DATO"))) return kStatusBadDate;
    if (inputs.GetInt("TERMLEN") == 0) return kStatusNoTermLength;
    if (inputs.GetFloat("RNTSATS") == 0) return kStatusNoRate;
    return kStatusOk;
}

std::int16_t CheckLoanInputs(const TInputs& inputs) {
    if (LoanObjectPrice(inputs) <= 0) return kStatusNoObjectPrice;
    const std::int64_t loan = inputs.GetInt("LBELOP");
    if (loan == 0) return kStatusNoPrice;
    if (inputs.GetInt("SLUTTSLD") >= loan) return kStatusResidualTooLarge;
    if (inputs.GetText("DATO").empty()) return kStatusNoDate;
    if (!isUsableDate(inputs.GetDate("DATO"))) return kStatusBadDate;
    if (std::int64_t{inputs.GetInt("LOPETIDY")} * 360 +
            std::int64_t{inputs.GetInt("LOPETIDM")} * 30 ==
        0)
        return kStatusNoDuration;
    if (inputs.GetInt("TERMLEN") == 0) return kStatusNoTermLength;
    if (inputs.GetFloat("RNTSATS") == 0) return kStatusNoRate;
    return kStatusOk;
}

}  // namespace korvant::engine
