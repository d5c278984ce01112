/*
 * Writes and reads decimal-comma numbers without using a locale. FloatToCommaStr does its rounding
 * on decimal digit characters, and the grouped and trimmed forms are built on its text. Reading
 * turns the comma into a point, measures the valid prefix with numberPrefix and converts just that
 * part with readNumber. The strict and the lenient reader differ in what they do when text is left
 * over.
 */
#include "text/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvant::text {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Inserts "." before every group of three digits of the integer part, counted from the comma
// (or the end); `text` is [-]digits[,digits].
std::string groupDigits(std::string_view text) {
    size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t comma = text.find(',');
    size_t intEnd = comma == std::string_view::npos ? text.size() : comma;
    size_t intLen = intEnd - start;
    std::string out;
    out.reserve(text.size() + intLen / 3);
    out.append(text.substr(0, start));
    for (size_t i = 0; i < intLen; ++i) {
        // A point goes in when the digits still to come are a multiple of three: for "1234567"
        // that is before i = 1 and i = 4, giving "1.234.567".
        if (i > 0 && (intLen - i) % 3 == 0) out.push_back('.');
        out.push_back(text[start + i]);
    }
    out.append(text.substr(intEnd));
    return out;
}

}  // namespace

std::string FloatToCommaStr(double value, int decimals) {
    if (!std::isfinite(value)) return {};
    if (decimals < 0) decimals = 0;
    if (decimals > 400) decimals = 400;  // beyond this every digit is zero anyway
    // 15 significant digits: the decimal form the value was typed with.
    std::array<char, 64> buf{};
    // One digit before the point and 14 after it make the 15 digits. The sign is left out so that
    // the rounding below works on the magnitude, which makes halves go away from zero on both
    // sides.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                             std::chars_format::scientific, 14);
    std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    std::string digits;
    digits.reserve(16);
    size_t ePos = sci.find('e');
    for (size_t i = 0; i < ePos; ++i)
        if (isDigit(sci[i])) digits.push_back(sci[i]);
    int exponent = 0;
    // std::from_chars accepts a minus but not a plus, so the "+" of "e+05" is stepped over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    // digits[k] has the weight 10^(exponent - k); keep those down to 10^-decimals.
    long keep = static_cast<long>(exponent) + decimals + 1;
    // Below zero, even the first digit lies too low to round up: 0.004 with 1 decimal has exponent
    // -3, so keep is -1 and the result is "0,0". At exactly zero the first digit still decides:
    // 0.05 gives "0,1".
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<long>(digits.size())) {
        // 2.675 with 2 decimals has keep = 3; digits[3] is '5', so "267" becomes "268".
        bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (up) {
            long i = keep - 1;
            while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
                digits[static_cast<size_t>(i--)] = '0';
            if (i >= 0) {
                ++digits[static_cast<size_t>(i)];
            } else {
                // The carry ran through every kept digit, so the number gains a place: 9.99 with 1
                // decimal goes from "99" to "00", then "100" with exponent 1, written "10,0".
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    // Places outside the stored digits read as '0'. This fills the zeros between the comma and the
    // first digit of a small value, and those after the 15th digit of a large one.
    auto digitAt = [&](long weight) -> char {
        long k = exponent - weight;
        return (k >= 0 && k < static_cast<long>(digits.size())) ? digits[static_cast<size_t>(k)]
                                                                : '0';
    };
    std::string out;
    out.reserve(static_cast<size_t>(std::max(exponent, 0) + decimals + 3));
    for (long w = std::max(exponent, 0); w >= 0; --w) out.push_back(digitAt(w));
    if (decimals > 0) {
        out.push_back(',');
        for (long w = -1; w >= -decimals; --w) out.push_back(digitAt(w));
    }
    // Drop leading zeros of the integer part (a carry may have left none).
    size_t firstNonZero = 0;
    while (firstNonZero + 1 < out.size() && out[firstNonZero] == '0' &&
           isDigit(out[firstNonZero + 1]))
        ++firstNonZero;
    out.erase(0, firstNonZero);
    bool allZero = out.find_first_of("123456789") == std::string::npos;
    // The sign waits for the rounded digits, so -0.004 with 2 decimals gives "0,00".
    if (value < 0 && !allZero) out.insert(out.begin(), '-');
    return out;
}

std::string FloatToThousandsStr(double value, int decimals) {
    return groupDigits(FloatToCommaStr(value, decimals));
}

std::string FloatToTrimmedStr(double value, int least, int most) {
    std::string s = FloatToCommaStr(value, most);
    size_t comma = s.find(',');
    // Without a comma the zeros at the end belong to the integer part; stripping them would turn
    // "100" into "1".
    if (comma == std::string::npos) return s;
    if (least < 0) least = 0;
    while (s.size() - comma - 1 > static_cast<size_t>(least) && s.back() == '0') s.pop_back();
    if (s.back() == ',') s.pop_back();
    return s;
}

std::string FloatToGeneralStr(double value) {
    if (!std::isfinite(value)) return {};
    // As printf's %.15g in the C locale, whatever locale the program runs in.
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    std::string text(buf.data(), res.ptr);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

namespace {

// Length of the longest prefix of `text` (from `pos`) that reads as a decimal number with "."
// as point; 0 when none. Sets `negativeExponent` for the range decision.
size_t numberPrefix(std::string_view text, size_t pos, bool& negativeExponent) {
    size_t i = pos;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t mantStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    size_t intDigits = i - mantStart;
    size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) ++j;
        fracDigits = j - i - 1;
        // The point counts as part of the number when a digit stands on either side of it: "5."
        // and ".5" are read, a lone "." is not.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0;
    negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool neg = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) neg = text[j++] == '-';
        size_t expStart = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        // An "e" without digits after it stays outside the number, so "12e+" has a prefix of
        // length 2.
        if (j > expStart) {
            i = j;
            negativeExponent = neg;
        }
    }
    return i - pos;
}

double readNumber(std::string_view text, size_t pos, size_t len, bool negativeExponent) {
    std::string_view s = text.substr(pos, len);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars would reject a leading "+".
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out of range, std::from_chars leaves v as it was, so the exponent's sign picks the result:
    // "1e-400" gives 0, "1e400" infinity.
    if (res.ec == std::errc::result_out_of_range)
        v = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

std::string commaToPoint(std::string_view text) {
    std::string s(text);
    size_t comma = s.find(',');
    // A "." already in the text also acts as the decimal point, so grouped texts must not be
    // passed in: "1.234.567" reads as 1.234 in CommaStrToFloat and as nothing in
    // TryCommaStrToFloat.
    if (comma != std::string::npos) s[comma] = '.';
    return s;
}

}  // namespace

double CommaStrToFloat(std::string_view text) {
    std::string s = commaToPoint(text);
    size_t pos = 0;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    bool negExp = false;
    size_t len = numberPrefix(s, pos, negExp);
    if (len == 0) return 0.0;
    return readNumber(s, pos, len, negExp);
}

std::optional<double> TryCommaStrToFloat(std::string_view text) {
    std::string s = commaToPoint(text);
    size_t pos = 0;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    // This must come before numberPrefix, whose 0 for a blank text would otherwise count as a
    // failure.
    if (pos == s.size()) return 0.0;
    bool negExp = false;
    size_t len = numberPrefix(s, pos, negExp);
    // Blanks after the number also count as leftover text: "12 " gives nothing.
    if (len == 0 || pos + len != s.size()) return std::nullopt;
    return readNumber(s, pos, len, negExp);
}

double RoundTo(double value, int decimals) {
    double p = std::pow(10.0, decimals);
    // The rounding acts on the binary product, not on decimal digits as in FloatToCommaStr: 1.005
    // with 2 decimals gives 1.0 here, but "1,01" there.
    return std::round(value * p) / p;
}

std::string GroupThousands(std::string_view text) {
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    const size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const size_t intEnd = i;
    if (i < text.size() && text[i] == ',') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
    }
    // A text that is already grouped stops the scan at its first "." and so comes back as it was.
    if (i != text.size()) return std::string(text);
    // A zero before a comma stays ("0,5"); a lone run of zeros keeps one ("000" -> "0").
    size_t first = intStart;
    while (first + 1 < intEnd && text[first] == '0') ++first;
    std::string digits(text.substr(0, intStart));
    digits.append(text.substr(first));
    return groupDigits(digits);
}

int StrToIntDef(std::string_view text, int defaultValue) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view digits = text.substr(i);
    // Requiring a digit here refuses a second sign, since std::from_chars would itself accept the
    // minus in "+-5".
    if (digits.empty() || !isDigit(digits[0])) return defaultValue;
    long long value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return defaultValue;
    // The magnitude is read in a wider type, so "-2147483648" passes through 2147483648 and still
    // fits int once negated.
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(value);
}

}  // namespace korvant::text
