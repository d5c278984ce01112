#include "report/pdf_name.h"

#include <cstdio>

#include "platform/cp1252.h"

namespace korvant::report {

namespace {

constexpr std::size_t kMaxPartBytes = 80;

bool IsBlank(char c) { return c == ' '; }

// Refused by Linux (NUL, '/') or by the Windows shares a data directory may live on.
bool IsForbidden(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': return true;
        default: return false;
    }
}

// Control characters of Windows-1252: C0, DEL and the five undefined bytes, which decode as
// C1 controls.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// One part of the name, cleaned, as UTF-8.
std::string CleanPart(std::string_view cp1252) {
    std::string clean;
    for (const char ch : cp1252) {
        const auto c = static_cast<unsigned char>(ch);
        // Tabs and line breaks separate words (a firm name on two lines).
        char out = IsControl(c) ? ' ' : IsForbidden(c) ? '_' : ch;
        if (IsBlank(out) && (clean.empty() || IsBlank(clean.back()))) continue;
        clean += out;
    }
    auto trimEnd = [](std::string& s) {
        while (!s.empty() && (IsBlank(s.back()) || s.back() == '.')) s.pop_back();
    };
    trimEnd(clean);
    std::size_t start = 0;
    while (start < clean.size() && (IsBlank(clean[start]) || clean[start] == '.')) ++start;
    std::string utf8 = platform::cp1252ToUtf8(std::string_view(clean).substr(start));
    if (utf8.size() > kMaxPartBytes) {
        std::size_t cut = kMaxPartBytes;
        // Never in the middle of a character.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
        utf8.resize(cut);
        trimEnd(utf8);
    }
    return utf8;
}

}  // namespace

std::string PdfCustomerName(bool privateCustomer, std::string_view firmName,
                            std::string_view name) {
    if (privateCustomer) return std::string(name);
    return CleanPart(firmName).empty() ? std::string(name) : std::string(firmName);
}

std::string PdfFileName(std::string_view title, std::string_view customer,
                        controls::TPackedDate date) {
    std::string out = CleanPart(title);
    if (out.empty()) out = "Utskrift";
    const std::string who = CleanPart(customer);
    if (!who.empty()) out += " - " + who;
    if (controls::IsValidPackedDate(date)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", controls::YearOf(date),
                      controls::MonthOf(date), controls::DayOf(date));
        out += " - ";
        out += text;
    }
    return out + ".pdf";
}

std::filesystem::path DefaultPdfPath(const std::filesystem::path& folder, std::string_view title,
                                     std::string_view customer, controls::TPackedDate date) {
    return folder / PdfFileName(title, customer, date);
}

}  // namespace korvant::report
