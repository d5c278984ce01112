#include "controls/checkdigits.h"

#include <string>

#include "text/strings.h"

namespace korvant::controls {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOf(std::string_view text) { return text::KeepChars(text, text::DigitSet()); }

// Modulus-11 control digit over fixed weights (left to right); -1 for remainder 1.
int mod11Weighted(std::string_view digits, const int* weights, size_t count) {
    int sum = 0;
    for (size_t i = 0; i < count; ++i) sum += (digits[i] - '0') * weights[i];
    int rest = sum % 11;
    if (rest == 0) return 0;
    if (rest == 1) return -1;
    return 11 - rest;
}

}  // namespace

char Mod10CheckDigit(std::string_view text) {
    std::string digits = digitsOf(text);
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int product = (*it - '0') * weight;
        sum += product / 10 + product % 10;
        weight = weight == 2 ? 1 : 2;
    }
    int digit = 10 - sum % 10;
    return static_cast<char>('0' + (digit == 10 ? 0 : digit));
}

char Mod11CheckDigit(std::string_view text) {
    std::string digits = digitsOf(text);
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    int rest = sum % 11;
    if (rest == 0) return '0';
    if (rest == 1) return '-';
    return static_cast<char>('0' + 11 - rest);
}

bool IsCdvValid(std::string_view text, int modulus) {
    if (modulus != 10 && modulus != 11) return false;
    if (text.empty()) return true;
    if (text.size() == 1) return false;
    std::string_view rest = text.substr(0, text.size() - 1);
    char expected = modulus == 10 ? Mod10CheckDigit(rest) : Mod11CheckDigit(rest);
    return text.back() == expected;
}

bool IsValidFodselsnr(std::string_view text) {
    std::string d = digitsOf(text);
    if (d.size() != 11) return false;
    static constexpr int w1[9] = {3, 7, 6, 1, 8, 9, 4, 5, 2};
    static constexpr int w2[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int k1 = mod11Weighted(d, w1, 9);
    if (k1 < 0 || k1 != d[9] - '0') return false;
    int k2 = mod11Weighted(d, w2, 10);
    return k2 >= 0 && k2 == d[10] - '0';
}

namespace {

bool prefixWithCheckDigit(std::string_view text, size_t prefix) {
    if (text.size() != prefix + 1) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return Mod11CheckDigit(text.substr(0, prefix)) == text.back();
}

}  // namespace

// The check requires all digits: the check digit ignores other characters, so "1234.56.78903"
// must not pass on the strength of its digits alone.
bool IsValidKontonr(std::string_view text) { return prefixWithCheckDigit(text, 10); }

bool IsValidOrgnr(std::string_view text) { return prefixWithCheckDigit(text, 8); }

TPackedDate FodselsnrToDate(std::string_view text) {
    bool allDigits = text.size() == 11;
    for (char c : text) allDigits = allDigits && isDigit(c);
    if (allDigits && IsValidFodselsnr(text)) {
        int day = (text[0] - '0') * 10 + (text[1] - '0');
        if (day > 40) day -= 40;
        int month = (text[2] - '0') * 10 + (text[3] - '0');
        int year = (text[4] - '0') * 10 + (text[5] - '0');
        int individual = (text[6] - '0') * 100 + (text[7] - '0') * 10 + (text[8] - '0');
        int century;
        if (individual >= 500 && individual <= 749 && year > 54)
            century = 1800;
        else if (individual < 500 || year > 54)
            century = 1900;
        // 900-999 were given to people born 1940-1999 as well as 2000-2039.
        else if (individual >= 900 && year >= 40)
            century = 1900;
        else
            century = 2000;
        TPackedDate date = MakePackedDate(day, month, century + year);
        return IsValidPackedDate(date) ? date : 0;
    }
    return ParseDateText(text.substr(0, 6), "DDMMYY", kDefaultDateWindow, false);
}

}  // namespace korvant::controls
