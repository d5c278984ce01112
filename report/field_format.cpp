#include "report/field_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp1252.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"

namespace korvant::report {
namespace {

const char* const kMonthNames[12] = {"januar",    "februar", "mars",     "april",
                                     "mai",       "juni",    "juli",     "august",
                                     "september", "oktober", "november", "desember"};
const char* const kMonthShort[12] = {"jan", "feb", "mar", "apr", "mai", "jun",
                                     "jul", "aug", "sep", "okt", "nov", "des"};
// Sunday first.
const char* const kDayNames[7] = {"søndag"_cp1252, "mandag", "tirsdag",      "onsdag",
                                  "torsdag",       "fredag", "lørdag"_cp1252};
const char* const kDayShort[7] = {"søn"_cp1252, "man", "tir", "ons", "tor", "fre", "lør"_cp1252};

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

size_t runLength(std::string_view f, size_t i) {
    const char c = lowerAscii(f[i]);
    size_t n = 0;
    while (i + n < f.size() && lowerAscii(f[i + n]) == c) ++n;
    return n;
}

std::string num(int v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isQuote(char c) { return c == '\'' || c == '"'; }

// Positions of a picture's characters outside quoted text ('kr' or "kr").
std::vector<bool> unquotedMask(std::string_view pic) {
    std::vector<bool> mask(pic.size(), true);
    char quote = 0;
    for (size_t i = 0; i < pic.size(); ++i) {
        if (quote) {
            mask[i] = false;
            if (pic[i] == quote) quote = 0;
        } else if (isQuote(pic[i])) {
            mask[i] = false;
            quote = pic[i];
        }
    }
    return mask;
}

// A picture's literal text: quoted parts as they stand, without their quotes.
std::string literalText(std::string_view text) {
    std::string out;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
        } else if (isQuote(c)) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string FormatDateTimeText(TDateTime value, std::string_view f) {
    const TRtfDateParts p = RtfDecodeDateTime(value);
    const double frac = value - std::floor(value);
    const int millis = static_cast<int>(std::lround(frac * 86400000.0)) % 1000;
    // Day of week: 30.12.1899 was a Saturday.
    const long days = static_cast<long>(std::floor(value));
    const int dow = static_cast<int>(((days % 7) + 7 + 6) % 7);  // 0 = Sunday
    std::string out;
    bool afterHour = false;
    for (size_t i = 0; i < f.size();) {
        const char c = lowerAscii(f[i]);
        if (f[i] == '"' || f[i] == '\'') {
            const char q = f[i];
            size_t j = i + 1;
            while (j < f.size() && f[j] != q) out += f[j++];
            i = j < f.size() ? j + 1 : j;
            continue;
        }
        if (c == 'a' && (f.substr(i, 5) == "am/pm" || f.substr(i, 5) == "AM/PM")) {
            out += p.Hour < 12 ? "am" : "pm";
            i += 5;
            continue;
        }
        if (c == 'a' && f.substr(i, 4) == "ampm") {
            out += p.Hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        const size_t n = runLength(f, i);
        switch (c) {
            case 'd':
                if (n == 1)
                    out += std::to_string(p.Day);
                else if (n == 2)
                    out += num(p.Day, 2);
                else if (n == 3)
                    out += kDayShort[dow];
                else
                    out += kDayNames[dow];
                break;
            case 'm':
                if (afterHour && n <= 2) {
                    out += n == 1 ? std::to_string(p.Minute) : num(p.Minute, 2);
                } else if (n == 1)
                    out += std::to_string(p.Month);
                else if (n == 2)
                    out += num(p.Month, 2);
                else if (n == 3)
                    out += kMonthShort[p.Month - 1];
                else
                    out += kMonthNames[p.Month - 1];
                break;
            case 'y': out += n <= 2 ? num(p.Year % 100, 2) : num(p.Year, 4); break;
            case 'h': out += n == 1 ? std::to_string(p.Hour) : num(p.Hour, 2); break;
            case 'n': out += n == 1 ? std::to_string(p.Minute) : num(p.Minute, 2); break;
            case 's': out += n == 1 ? std::to_string(p.Second) : num(p.Second, 2); break;
            case 'z': out += n < 3 ? std::to_string(millis) : num(millis, 3); break;
            default: out.append(f.substr(i, n)); break;
        }
        // "m" right after an hour (separators between) means minutes.
        if (c == 'h')
            afterHour = true;
        else if (c != ':' && c != ' ' && c != '.')
            afterHour = false;
        i += n;
    }
    return out;
}

namespace {

// Reads spaces, an optional sign and digits at `p`, as "%d" does, without the locale.
bool readInt(std::string_view s, size_t& p, int& value) {
    while (p < s.size() && s[p] == ' ') ++p;
    size_t q = p;
    if (q < s.size() && s[q] == '+') ++q;  // from_chars takes "-" only
    const auto [end, ec] = std::from_chars(s.data() + q, s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data() + q) return false;
    p = static_cast<size_t>(end - s.data());
    return true;
}

bool readChar(std::string_view s, size_t& p, char c) {
    if (p >= s.size() || s[p] != c) return false;
    ++p;
    return true;
}

// "a<sep>b<sep>c" from p.
bool readTriple(std::string_view s, size_t& p, char sep, int& a, int& b, int& c) {
    size_t q = p;
    if (!readInt(s, q, a) || !readChar(s, q, sep) || !readInt(s, q, b) || !readChar(s, q, sep) ||
        !readInt(s, q, c))
        return false;
    p = q;
    return true;
}

}  // namespace

std::optional<TDateTime> ParseDateTimeText(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int d = 0, m = 0, y = 0, hh = 0, nn = 0, ss = 0;
    double date = 0;
    size_t p = 0;
    size_t q = 0;
    if (readTriple(s, q, '.', d, m, y) || (q = 0, readTriple(s, q, '-', y, m, d) && y > 31)) {
        if (y < 100) y += y > 50 ? 1900 : 2000;
        date = RtfEncodeDateTime(y, m, d, 0, 0, 0);
        if (date < 0) return std::nullopt;
        p = q;
        while (p < s.size() && s[p] == ' ') ++p;
        if (p == s.size()) return date;
    }
    if (!readInt(s, p, hh) || !readChar(s, p, ':') || !readInt(s, p, nn)) return std::nullopt;
    if (readChar(s, p, ':') && !readInt(s, p, ss)) return std::nullopt;
    if (p != s.size() || hh > 23 || nn > 59 || ss > 59 || hh < 0 || nn < 0 || ss < 0)
        return std::nullopt;
    return date + (hh * 3600 + nn * 60 + ss) / 86400.0;
}

std::string FormatNumberPicture(double value, std::string_view picture, char decimalChar) {
    // Sections: positive; negative; zero. A ";" inside quoted text is text.
    std::vector<std::string_view> sections;
    size_t start = 0;
    const std::vector<bool> outside = unquotedMask(picture);
    for (size_t i = 0; i <= picture.size(); ++i)
        if (i == picture.size() || (picture[i] == ';' && outside[i])) {
            sections.push_back(picture.substr(start, i - start));
            start = i + 1;
        }
    std::string_view pic = sections[0];
    bool negativeSection = false;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        pic = sections[1];
        negativeSection = true;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        pic = sections[2];
    }
    // The digit part: from the first to the last placeholder outside quoted text.
    const std::vector<bool> plain = unquotedMask(pic);
    size_t first = std::string_view::npos, last = 0;
    for (size_t i = 0; i < pic.size(); ++i)
        if (plain[i] && (pic[i] == '0' || pic[i] == '#')) {
            if (first == std::string_view::npos) first = i;
            last = i;
        }
    if (first == std::string_view::npos) return literalText(pic);
    const std::string prefix = literalText(pic.substr(0, first));
    const std::string suffix = literalText(pic.substr(last + 1));
    std::string body(pic.substr(first, last - first + 1));
    const size_t lastComma = body.rfind(','), lastDot = body.rfind('.');
    if (lastComma != std::string::npos && lastDot != std::string::npos) {
        // "#,##0.00" and "#.##0,00": the last of the two is the decimal sign, the other groups.
        // Written with the output's decimal sign; a grouping sign that is the same as that one
        // becomes a space, the Norwegian grouping.
        const size_t at = std::max(lastComma, lastDot);
        const char grouping = body[at] == ',' ? '.' : ',';
        for (char& c : body)
            if (c == grouping) c = grouping == decimalChar ? ' ' : grouping;
        body[at] = decimalChar;
    }
    const size_t point = body.find(decimalChar);
    const std::string_view intPart = std::string_view(body).substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos
                                          ? std::string_view()
                                          : std::string_view(body).substr(point + 1);
    char group = 0;
    int minInt = 0;
    for (char ch : intPart) {
        if (ch == '0')
            ++minInt;
        else if (ch != '#' && group == 0)
            group = ch;
    }
    int minFrac = 0, maxFrac = 0;
    for (char ch : fracPart) {
        if (ch == '0') {
            ++minFrac;
            ++maxFrac;
        } else if (ch == '#')
            ++maxFrac;
    }
    double v = std::fabs(value);
    // Halves round away from zero, on the value's decimal form (2.675 gives 2.68).
    const std::string digits = text::FloatToCommaStr(v, maxFrac);
    const size_t comma = digits.find(',');
    std::string ip = digits.substr(0, comma);
    std::string fp = comma == std::string::npos ? "" : digits.substr(comma + 1);
    const bool roundsToZero = digits.find_first_not_of("0,") == std::string::npos;
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
    while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
    if (ip == "0" && minInt == 0) ip.clear();
    while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    if (group != 0 && ip.size() > 3) {
        std::string grouped;
        const size_t lead = ip.size() % 3;
        for (size_t i = 0; i < ip.size(); ++i) {
            if (i != 0 && (i - lead) % 3 == 0) grouped += group;
            grouped += ip[i];
        }
        ip = grouped;
    }
    std::string out(prefix);
    // A value that rounds to zero carries no sign.
    if (value < 0 && !negativeSection && !roundsToZero) out += '-';
    out += ip;
    if (!fp.empty()) {
        out += decimalChar;
        out += fp;
    }
    out += suffix;
    return out;
}

std::optional<double> ParseFieldNumber(std::string_view text) {
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    if (s.empty()) return 0.0;
    // With a decimal point, whatever locale the program runs in ("1.5" is never 15).
    double v = 0;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && std::isfinite(v)) return v;
    std::string plain;
    for (char c : s)
        if (c != '.' && c != ' ') plain += c;
    if (const auto r = text::TryCommaStrToFloat(plain); r && std::isfinite(*r)) return *r;
    return std::nullopt;
}

std::string ApplyCaseSwitch(std::string_view rtf, TCaseSwitch kind) {
    std::string out;
    out.reserve(rtf.size());
    bool wordStart = true, firstDone = false;
    const auto caseOf = [&](unsigned char u) {
        const bool letter = std::isalpha(u) || u >= 0xC0;
        unsigned char r = u;
        switch (kind) {
            case TCaseSwitch::Upper: r = text::UpperCp1252(u); break;
            case TCaseSwitch::Lower: r = text::LowerCp1252(u); break;
            case TCaseSwitch::Caps:
                if (letter) r = wordStart ? text::UpperCp1252(u) : text::LowerCp1252(u);
                break;
            case TCaseSwitch::FirstCap:
                if (letter && !firstDone) r = text::UpperCp1252(u);
                break;
        }
        if (letter) firstDone = true;
        wordStart = !letter && !isDigit(static_cast<char>(u));
        return r;
    };
    const auto hexValue = [](char h) {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\') {
            // "\'hh" is a letter of the text ("p\'e5" is "på"); other control symbols and control
            // words (with parameter and delimiter) stay as they are.
            if (i + 3 < rtf.size() && rtf[i + 1] == '\'' && hexValue(rtf[i + 2]) >= 0 &&
                hexValue(rtf[i + 3]) >= 0) {
                const unsigned char r = caseOf(
                    static_cast<unsigned char>(hexValue(rtf[i + 2]) * 16 + hexValue(rtf[i + 3])));
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\'%02x", r);
                out += buf;
                i += 3;
                continue;
            }
            out += c;
            if (i + 1 < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) {
                out += rtf[++i];
                if (rtf[i] == '\'' && i + 2 < rtf.size()) {
                    out += rtf[++i];
                    out += rtf[++i];
                }
                continue;
            }
            while (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1])))
                out += rtf[++i];
            while (i + 1 < rtf.size() && (isDigit(rtf[i + 1]) || rtf[i + 1] == '-'))
                out += rtf[++i];
            if (i + 1 < rtf.size() && rtf[i + 1] == ' ') out += rtf[++i];
            continue;
        }
        if (c == '{' || c == '}') {
            out += c;
            continue;
        }
        out += static_cast<char>(caseOf(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string BalanceBraces(std::string_view rtf) {
    long depth = 0, missingOpen = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}') {
            if (depth == 0)
                ++missingOpen;
            else
                --depth;
        }
    }
    return std::string(static_cast<size_t>(missingOpen), '{') + std::string(rtf) +
           std::string(static_cast<size_t>(depth), '}');
}

std::string ComparisonKey(std::string_view operand) {
    if (operand.empty()) return " ";
    std::string s(operand);
    // A number with a decimal point or a decimal comma: the merge writes "7,25".
    const std::optional<double> parsed =
        s.front() != ' ' ? text::TryCommaStrToFloat(s) : std::nullopt;
    if (!parsed || !std::isfinite(*parsed)) return s;
    const double v = *parsed;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%40.15f", v);
    std::string key = buf;
    const size_t minus = key.find('-');
    if (minus != std::string::npos) key[minus] = ' ';
    key[0] = minus != std::string::npos ? 'a' : 'b';
    return key;
}

std::string RtfEscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace korvant::report
