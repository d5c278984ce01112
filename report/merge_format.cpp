/*
 * Turns a merge field's value into the text its format asks for. FormatMergeValue strips the
 * underscore marker, then chooses by the first character of what is left: letter case, date,
 * number or digit mask. Date formats read the value through ReadMergeDate before laying it out
 * again, and the name formats go through NameCase. Nothing is kept between calls; the current date
 * comes in as a parameter. Text is handled as Windows-1252, one byte per character.
 */
#include "report/merge_format.h"

#include <array>
#include <cstdio>

#include "controls/filters.h"
#include "platform/cp1252.h"
#include "report/merge_errors.h"
#include "report/merge_text.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace korvant::report {
namespace {

// 0xE6, 0xF8 and 0xE5 are æ, ø and å in Windows-1252. Other accented small letters, such as é, do
// not count, so they alone do not keep NameCase from recasing a value.
bool isLowerLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || c == 0xE6 || c == 0xF8 || c == 0xE5;
}

std::string upper(std::string_view s) { return text::UpperCaseCp1252(s); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(text::LowerCp1252(static_cast<unsigned char>(c)));
    return out;
}

// Replaces every occurrence of `from` (ignoring case) by `to`, left to right.
void replaceAllNoCase(std::string& text, std::string_view from, std::string_view to) {
    // `from` must not be empty, or the position would never advance. Matches are sought in the
    // original text, so a replacement is not searched again and a space used by one match cannot
    // begin the next.
    const std::string folded = upper(from);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (i + folded.size() <= text.size() &&
            upper(std::string_view(text).substr(i, folded.size())) == folded) {
            out += to;
            i += folded.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           upper(text.substr(text.size() - tail.size())) == upper(tail);
}

std::string trimSpaces(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The window reaches four years past today's: in 2024, 28 gives 2028 but 29 gives 1929.
int twoDigitYear(int yy, controls::TPackedDate today) {
    const int current = controls::YearOf(today) % 100;
    return yy > current + 4 ? 1900 + yy : 2000 + yy;
}

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Expects digits only, and few enough for an int; ReadMergeDate checks with allDigits first and
// passes at most four.
int num(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// Keeps the last two digits, so a full year can be passed: 2024 gives "24".
std::string pad2(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

const std::array<const char*, 12> kMonths = {"januar",    "februar", "mars",     "april",
                                             "mai",       "juni",    "juli",     "august",
                                             "september", "oktober", "november", "desember"};

std::string formatDate(std::string_view value, const std::string& code,
                       controls::TPackedDate today) {
    static const std::array<const char*, 6> known = {"D", "D4", "D6", "D8", "DY", "DT"};
    bool ok = false;
    for (const char* k : known) ok = ok || code == k;
    // Checked before the value is looked at, so an unknown code raises even for a blank value.
    if (!ok) throw ERtfField("Field merge syntax Error");
    const std::string trimmed = TrimBlanks(value);
    if (trimmed.empty()) return {};
    const controls::TPackedDate d = ReadMergeDate(trimmed, today);
    // Text that cannot be read as a date goes out as it came, surrounding blanks included.
    if (d == 0) return std::string(value);
    const int day = controls::DayOf(d), month = controls::MonthOf(d), year = controls::YearOf(d);
    if (code == "D") return pad2(day) + pad2(month) + pad2(year);
    if (code == "D4") return pad2(day) + "." + pad2(month);
    if (code == "D6") return pad2(day) + "." + pad2(month) + "." + pad2(year);
    if (code == "D8") return controls::FormatPackedDate(d, "DD.MM.YYYY");
    if (code == "DY") return std::to_string(year);
    // The date has passed ReadMergeDate's validity check, so month - 1 stays inside the table.
    return std::to_string(day) + ". " + kMonths[month - 1] + " " + std::to_string(year);
}

// `fmt` must not be empty, since its first character is read; FormatMergeValue handles the empty
// format itself.
std::string formatNumber(std::string_view value, std::string_view fmt) {
    std::string plain;
    // Dots count as thousands separators and are dropped: "1.234,5" is parsed as "1234,5".
    for (char c : value)
        if (c != '.') plain += c;
    const double v = text::CommaStrToFloat(plain);
    int decimals = 0;
    // At most two digits right after the letter give the decimals: "N2" gives 2, while "N" and
    // "NH0" give 0.
    for (size_t i = 1; i < fmt.size() && i < 3 && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
        decimals = decimals * 10 + (fmt[i] - '0');
    // "H0" anywhere in the format blanks a zero. The test is on the unrounded value, so 0.001 is
    // still written under "N2H0".
    if (v == 0 && upper(fmt).find("H0") != std::string::npos) return {};
    if (fmt[0] == 'T' || fmt[0] == 't') return text::FloatToThousandsStr(v, decimals);
    return text::FloatToCommaStr(v, decimals);
}

std::string caseFormat(std::string_view value, std::string_view fmt) {
    if (fmt == "Aa") return NameCase(value);
    // Up to four spaces the value is taken as a name; with five or more it stays as it is.
    if (fmt == "Aa?") {
        size_t spaces = 0;
        for (char c : value) spaces += c == ' ';
        return spaces <= 4 ? NameCase(value) : std::string(value);
    }
    if (fmt == "AA" || fmt == "A") return upper(value);
    if (fmt == "aa" || fmt == "a") return lower(value);
    if (fmt == "Aaa") {
        std::string out = lower(value);
        if (!out.empty())
            out[0] = static_cast<char>(text::UpperCp1252(static_cast<unsigned char>(out[0])));
        return out;
    }
    return std::string(value);
}

}  // namespace

// Lowers everything, raises the first letter of each word, then repairs the exceptions: "NORDLI
// V/BERG ASA" becomes "Nordli V/Berg Asa", then "Nordli v/Berg Asa", and finally "Nordli v/Berg
// ASA".
std::string NameCase(std::string_view value) {
    for (char c : value)
        if (isLowerLetter(static_cast<unsigned char>(c))) return std::string(value);
    std::string collapsed;
    for (char c : trimSpaces(value)) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    std::string text = lower(collapsed);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto prev = i == 0 ? ' ' : static_cast<unsigned char>(text[i - 1]);
        if (i == 0 || prev == ' ' || prev == '&' || prev == '-' || prev == '.' || prev == '/' ||
            prev == 0xA0)
            text[i] = static_cast<char>(text::UpperCp1252(static_cast<unsigned char>(text[i])));
    }
    // These must follow the capitalising loop, which would otherwise undo them. The spaces in the
    // patterns keep short words from matching inside longer ones.
    replaceAllNoCase(text, "V/", "v/");
    replaceAllNoCase(text, " Og ", " og ");
    replaceAllNoCase(text, " Ikt", " IKT");
    replaceAllNoCase(text, " I ", " i ");
    replaceAllNoCase(text, " For ", " for ");
    replaceAllNoCase(text, " På "_cp1252, " på "_cp1252);
    replaceAllNoCase(text, " Il ", " IL ");
    // The leading space is part of the match, so "Thomas" keeps its ending. " Il" is repeated here
    // because the replacement above needs a space after it.
    if (endsWithNoCase(text, " As"))
        text.replace(text.size() - 3, 3, " AS");
    else if (endsWithNoCase(text, " Asa"))
        text.replace(text.size() - 4, 4, " ASA");
    else if (endsWithNoCase(text, " Il"))
        text.replace(text.size() - 3, 3, " IL");
    return text;
}

controls::TPackedDate ReadMergeDate(std::string_view value, controls::TPackedDate today) {
    std::string s = TrimBlanks(value);
    const size_t firstDot = s.find('.');
    // A ten-character value with its first dot at index 4 is year first and shrinks to eight
    // digits; DD.MM.YYYY keeps its dots for the last branch below.
    if ((s.size() == 8 && firstDot != std::string::npos) || (s.size() == 10 && firstDot == 4)) {
        std::string nodots;
        for (char c : s)
            if (c != '.') nodots += c;
        s = nodots;
    }
    int day = 0, month = 0, year = 0;
    if (s.size() == 6 && allDigits(s)) {
        day = num(s.substr(0, 2));
        month = num(s.substr(2, 2));
        year = twoDigitYear(num(s.substr(4, 2)), today);
    } else if (s.size() == 8 && allDigits(s)) {
        year = num(s.substr(0, 4));
        month = num(s.substr(4, 2));
        day = num(s.substr(6, 2));
    } else if (s.size() == 10 && allDigits(s.substr(0, 2)) && allDigits(s.substr(3, 2)) &&
               allDigits(s.substr(6, 4))) {
        day = num(s.substr(0, 2));
        month = num(s.substr(3, 2));
        year = num(s.substr(6, 4));
    } else {
        return 0;
    }
    const controls::TPackedDate d = controls::MakePackedDate(day, month, year);
    return controls::IsValidPackedDate(d) ? d : 0;
}

TFormattedValue FormatMergeValue(std::string_view value, std::string_view format,
                                 controls::TPackedDate today) {
    TFormattedValue result;
    std::string fmt(format);
    // Only one underscore is removed, at the front or else at the end. The text keeps its ordinary
    // spaces; just the flag is set.
    if (!fmt.empty() && fmt.front() == '_') {
        fmt.erase(0, 1);
        result.NonBreaking = true;
    } else if (!fmt.empty() && fmt.back() == '_') {
        fmt.pop_back();
        result.NonBreaking = true;
    }
    if (fmt.empty()) {
        result.Text = value;
    } else if (fmt[0] == 'A' || fmt[0] == 'a') {
        // Passed on without folding, because the letter case is itself the format: "AA", "Aa" and
        // "aa" differ.
        result.Text = caseFormat(value, fmt);
    } else if (fmt[0] == 'D' || fmt[0] == 'd') {
        result.Text = formatDate(value, upper(fmt), today);
    } else if (fmt[0] == 'N' || fmt[0] == 'n' || fmt[0] == 'T' || fmt[0] == 't') {
        result.Text = formatNumber(value, fmt);
    } else {
        // Any other format is a mask, filled from the value's digits alone: "12 34 56" goes in as
        // "123456".
        result.Text = controls::FormatByMask(text::KeepChars(value, text::DigitSet()), fmt);
    }
    return result;
}

}  // namespace korvant::report
