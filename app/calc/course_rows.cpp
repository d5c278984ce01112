#include "app/calc/course_rows.h"

#include <array>
#include <utility>

#include "platform/cp1252.h"
#include "text/cp1252_case.h"

namespace korvant::calc {

std::vector<TCourseRow> SplitCourseRows(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<TCourseRow> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\r', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        TCourseRow fields;
        size_t start = 0;
        while (true) {
            const size_t semi = line.find(';', start);
            if (semi == std::string_view::npos) {
                fields.emplace_back(line.substr(start));
                break;
            }
            fields.emplace_back(line.substr(start, semi - start));
            start = semi + 1;
        }
        rows.push_back(std::move(fields));
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    }
    return rows;
}

std::string CourseLabel(std::string_view code) {
    static const std::array<std::pair<const char*, const char*>, 13> labels{{
        {"T", "Termin"},
        {"F", "Forskudd"},
        {"G", "Gebyr"},
        {"A", "Årssum"},
        {"S", "Totalsum"},
        {"KJ", "Kjøp"},
        {"SA", "Salg"},
        {"VL", "Videreleie"},
        {"U", "Utbet. lån"},
        {"EK", "Egenkap."},
        {"IM", "Importpris"},
        {"IA", "Engangsavg."},
        {"IN", "Innfrielse"},
    }};
    for (const auto& [c, label] : labels)
        if (text::SameTextCp1252(code, c)) return platform::utf8ToCp1252(label);
    return std::string(code);
}

}  // namespace korvant::calc
