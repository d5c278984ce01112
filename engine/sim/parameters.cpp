#include "engine/sim/parameters.h"

#include <array>

#include "engine/sim/names.h"
#include "platform/cp1252.h"

namespace korvant::engine {

namespace {

using namespace std::string_view_literals;

struct TNamedParameter {
    ParamNo Number;
    std::array<std::string_view, 3> Names;
    std::size_t Count;
};

constexpr TNamedParameter kNamed[] = {
    {1, {"LAANEBELOP"sv, "LBELOP"sv, "LÅNEBELØP"_cp1252}, 3},
    {2, {"RENTESATS"sv, "RNTSATS"sv}, 2},
    {7, {"PROVISJON"sv}, 1},
    {8, {"LÅNETYPE"_cp1252, "LNTYPE"sv}, 2},
    {9, {"UTBETALINGSDATO"sv, "DISKONTERINGSDATO"sv, "DSKDTO"sv}, 3},
    {10, {"FORFALLSDATO"sv, "FORFDTO"sv}, 2},
    {11, {"ENDRDTO"sv, "ENDRINGSDATO"sv}, 2},
    {12, {"TERMINLENGDE"sv, "TERMLEN"sv}, 2},
    {13, {"KAPITPER"sv, "KAPITALISERINGSPERIODE"sv}, 2},
    {15, {"LOPETID"sv, "LOEPETID"sv, "LØPETID"_cp1252}, 3},
    {16, {"INNFRIELSESDATO"sv, "INFRDTO"sv}, 2},
    {17, {"KALENDER"sv}, 1},
    {18, {"RENTEBEREGNING"sv, "RENTEBRGN"sv}, 2},
    {22, {"TERMBELOP"sv, "TERMINBELØP"_cp1252}, 2},
    {24, {"ETABLERINGSGEBYR"sv, "ETBLGBYR"sv}, 2},
    {25, {"DEPOTGEBYR"sv}, 1},
    {26, {"AVDRAGSFRIHET"sv, "AVDRFRIHET"sv}, 2},
    {44, {"XORDINB"sv, "XORDINNBET"sv}, 2},
    {45, {"ENDROMK"sv, "ENDRINGSOMK"sv}, 2},
    {46, {"LTFNEDTR"sv}, 1},
    {47, {"TERM"sv}, 1},
    {48, {"TERM1"sv}, 1},
    {49, {"TERM0"sv}, 1},
    {50, {"TERMETBL"sv}, 1},
    {51, {"KAPTERM"sv}, 1},
    {52, {"LTRDSK"sv}, 1},
    {54, {"LTODMS"sv}, 1},
    {55, {"LTRNTGF"sv}, 1},
};

bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::span<const std::string_view> ParameterNames(ParamNo number) {
    for (const auto& p : kNamed)
        if (p.Number == number) return {p.Names.data(), p.Count};
    return {};
}

ParamNo MatchParameter(std::string_view text, std::size_t pos, std::size_t& valueStart) {
    for (const auto& p : kNamed)
        for (std::size_t i = 0; i < p.Count; ++i)
            if (NameAssignmentAt(text, pos, p.Names[i], valueStart)) return p.Number;
    return 0;
}

ParamNo ParameterByName(std::string_view name) {
    for (const auto& p : kNamed)
        for (std::size_t i = 0; i < p.Count; ++i)
            if (SameName(name, p.Names[i])) return p.Number;
    return 0;
}

std::string CutParameterText(std::string_view text) {
    const std::size_t cut = text.find_first_of(std::string_view("\0\n;", 3));
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    if (text.size() > kMaxParamText) text = text.substr(0, kMaxParamText);
    return std::string(text);
}

bool TakesWholeText(ParamNo number) {
    switch (number) {
        case 1:
        case 8:
        case 9:
        case 11:
        case 15:
        case 16:
        case 22:
        case 24:
        case 33: return true;
        default: return false;
    }
}

std::string_view ParameterValue(ParamNo number, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    text = text.substr(start);
    if (TakesWholeText(number)) {
        // Trailing blanks and control characters carry nothing.
        while (!text.empty() && IsControlOrSpace(text.back())) text.remove_suffix(1);
        return text;
    }
    std::size_t end = 0;
    while (end < text.size() && !IsControlOrSpace(text[end])) ++end;
    return text.substr(0, end);
}

std::uint16_t ParseMonthSet(std::string_view text) {
    text = text.substr(0, std::min<std::size_t>(text.size(), 20));
    std::uint16_t set = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (value < 1000) value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (value >= 1 && value <= 12) set = static_cast<std::uint16_t>(set | (1u << (value - 1)));
    }
    return set;
}

int ParseCalendarText(std::string_view text) {
    if (text == "360") return 0;
    if (text == "365") return 1;
    if (text == "366" || text == "365(6)") return 2;
    return -1;
}

}  // namespace korvant::engine
