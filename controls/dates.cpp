#include "controls/dates.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/calendar.h"
#include "text/cp1252_case.h"
#include "text/strings.h"

namespace korvant::controls {

TPackedDate MakePackedDate(int day, int month, int year) {
    if (day < 1 || day > 256 || month < 1 || month > 256 || year < 0 || year > 0xFFFF) return 0;
    return (static_cast<TPackedDate>(year) << 16) | (static_cast<TPackedDate>(month - 1) << 8) |
           static_cast<TPackedDate>(day - 1);
}

int DayOf(TPackedDate date) { return static_cast<int>(date & 0xFF) + 1; }
int MonthOf(TPackedDate date) { return static_cast<int>((date >> 8) & 0xFF) + 1; }
int YearOf(TPackedDate date) { return static_cast<int>(date >> 16); }

int DaysInMonthOf(int month, int year) { return platform::DaysInMonthEveryFourth(month, year); }

bool IsValidPackedDate(TPackedDate date) {
    if (date == 0) return false;
    int month = MonthOf(date);
    return month <= 12 && DayOf(date) <= DaysInMonthOf(month, YearOf(date));
}

namespace {

std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}
TodayProvider& provider() {
    static TodayProvider p;
    return p;
}

TPackedDate systemToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return MakePackedDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

}  // namespace

TDateTime PackedDateToDateTime(TPackedDate date) {
    if (!IsValidPackedDate(date)) return 0.0;
    return static_cast<double>(platform::DaysFromCivil(YearOf(date),
                                                       static_cast<unsigned>(MonthOf(date)),
                                                       static_cast<unsigned>(DayOf(date))) -
                               platform::kDateTimeEpoch);
}

TPackedDate DateTimeToPackedDate(TDateTime dateTime) {
    if (dateTime == 0.0 || !std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e7) return 0;
    const platform::TCivilDate c = platform::CivilFromDays(
        static_cast<long long>(std::trunc(dateTime)) + platform::kDateTimeEpoch);
    if (c.Year < 1 || c.Year > 0xFFFF) return 0;
    return MakePackedDate(static_cast<int>(c.Day), static_cast<int>(c.Month),
                          static_cast<int>(c.Year));
}

void SetTodayProvider(TodayProvider p) {
    std::lock_guard lock(providerMutex());
    provider() = std::move(p);
}

TPackedDate TodayPacked() {
    {
        std::lock_guard lock(providerMutex());
        if (provider()) return provider()();
    }
    return systemToday();
}

ScopedToday::ScopedToday(TPackedDate today) {
    SetTodayProvider([today] { return today; });
}

ScopedToday::~ScopedToday() { SetTodayProvider({}); }

namespace {

bool isYearLetter(unsigned char c) { return c == 'Y' || c == 0x86; }

std::string padded(int value, size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

}  // namespace

std::string FormatPackedDate(TPackedDate date, std::string_view mask) {
    if (date == 0) return {};
    std::string out;
    size_t i = 0;
    while (i < mask.size()) {
        unsigned char c = static_cast<unsigned char>(mask[i]);
        if (c == 'D' || c == 'M' || isYearLetter(c)) {
            size_t j = i;
            if (isYearLetter(c)) {
                while (j < mask.size() && isYearLetter(static_cast<unsigned char>(mask[j]))) ++j;
            } else {
                while (j < mask.size() && static_cast<unsigned char>(mask[j]) == c) ++j;
            }
            int value = c == 'D' ? DayOf(date) : c == 'M' ? MonthOf(date) : YearOf(date);
            out += padded(value, j - i);
            i = j;
        } else if (c == 'Q') {
            out += 'Q';
            out += std::to_string((MonthOf(date) - 1) / 3 + 1);
            ++i;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> splitDots(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        fields.push_back(
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return fields;
}

std::string joinDots(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '.';
        out += fields[i];
    }
    return out;
}

// A field of blanks and at most 9 digits; -1 otherwise.
long readField(std::string_view field) {
    std::string digits;
    for (char c : field) {
        if (isDigit(c))
            digits += c;
        else if (c != ' ')
            return -1;
    }
    if (digits.empty() || digits.size() > 9) return -1;
    return std::stol(digits);
}

long floorMod(long a, long b) { return ((a % b) + b) % b; }

}  // namespace

TPackedDate ParseDateText(std::string_view text, std::string_view mask, int window, bool guess) {
    return ParseDateText(text, mask, window, guess, TodayPacked());
}

TPackedDate ParseDateText(std::string_view textIn, std::string_view maskIn, int window, bool guess,
                          TPackedDate today) {
    std::string text(textIn);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    if (text.empty()) return 0;
    const int curYear = YearOf(today), curMonth = MonthOf(today), curDay = DayOf(today);

    std::string mask = text::UpperCaseCp1252(maskIn);
    const bool maskDot = mask.find('.') != std::string::npos;
    // A missing day reads as 01, a missing year as the current year; the mask and the text
    // get the part at the same place.
    auto addPart = [&](std::string_view maskPart, const std::string& textPart) {
        const bool textDot = text.find('.') != std::string::npos;
        if (!mask.empty() && mask[0] == 'Y') {
            mask = mask + (maskDot ? "." : "") + std::string(maskPart);
            text = text + (textDot ? "." : "") + textPart;
        } else {
            mask = std::string(maskPart) + (maskDot ? "." : "") + mask;
            text = textPart + (textDot ? "." : "") + text;
        }
    };
    if (mask.find('D') == std::string::npos) addPart("DD", "01");
    if (mask.find('Y') == std::string::npos) addPart("YYYY", padded(curYear, 4));

    // The order and number of the mask's letters.
    std::string order;
    int letters = 0;
    for (char c : mask) {
        if (c == 'D' || c == 'M' || c == 'Y') {
            ++letters;
            if (order.find(c) == std::string::npos) order += c;
        }
    }
    if ((letters != 6 && letters != 8) || order.size() != 3) return 0;
    int digitCount = 0;
    for (char c : text) digitCount += isDigit(c);
    if (digitCount != 6 && digitCount != 8 && !guess) return 0;

    const bool guessable = guess && mask == "DD.MM.YYYY";
    if (text.find('.') == std::string::npos) {
        std::string digits = text::KeepChars(text, text::DigitSet());
        const size_t n = digits.size();
        if (n == 6 || n == 8) {
            std::string fields[3];
            size_t pos = 0;
            for (int k = 0; k < 3; ++k) {
                size_t width = order[static_cast<size_t>(k)] == 'Y' ? n - 4 : 2;
                fields[k] = digits.substr(pos, width);
                pos += width;
            }
            text = fields[0] + "." + fields[1] + "." + fields[2];
        } else if (guessable && (n == 1 || n == 2)) {
            text = digits + "..";
        } else if (guessable && n == 4) {
            text = digits.substr(0, 2) + "." + digits.substr(2) + ".";
        } else {
            return 0;
        }
    } else if (guess) {
        std::vector<std::string> fields = splitDots(text);
        for (std::string& f : fields) f = text::KeepChars(f, text::DigitSet());
        text = joinDots(fields);
    }

    std::vector<std::string> fields = splitDots(text);
    if (guessable) {
        std::vector<std::string> given = fields;
        while (!given.empty() && given.back().empty()) given.pop_back();
        if (given.size() == 1 || given.size() == 2) {
            long day = readField(given[0]);
            if (day < 0) return 0;
            if (given.size() == 1) {
                int month = day > curDay ? curMonth : curMonth % 12 + 1;
                given.push_back(std::to_string(month));
            }
            long month = readField(given[1]);
            if (month < 0) return 0;
            bool passed = month < curMonth || (month == curMonth && day < curDay);
            given.push_back(std::to_string(passed ? curYear + 1 : curYear));
            fields = given;
        }
    }
    if (fields.size() != 3) return 0;

    long day = 0, month = 0, year = 0;
    for (size_t k = 0; k < 3; ++k) {
        long v = readField(fields[k]);
        if (v < 0) return 0;
        switch (order[k]) {
            case 'D': day = v; break;
            case 'M': month = v; break;
            default: year = v; break;
        }
    }
    if (year < 100) {
        long first;
        if (window == -1)
            first = curYear - 99;
        else if (window >= 0 && window <= 99) {
            first = curYear / 100 * 100 + window;
            if (first > curYear) first -= 100;
        } else {
            first = window;
        }
        long y = first - floorMod(first, 100) + year;
        if (y < first) y += 100;
        year = y;
    }
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 0xFFFF) return 0;
    TPackedDate date =
        MakePackedDate(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
    return IsValidPackedDate(date) ? date : 0;
}

}  // namespace korvant::controls
