#include "engine/errors.h"

#include <map>
#include <string_view>

#include "platform/cp1252.h"

namespace korvant::engine {
namespace {

using TTable = std::map<std::int16_t, std::string>;
using TRows = std::initializer_list<std::pair<const std::int16_t, std::string_view>>;

// Texts that leasing and loans share: inputs both read, and the negative term amount.
constexpr std::pair<const std::int16_t, std::string_view> kSharedRows[] = {
    {12, "Siste innbetaling blir negativ"},
    {32, "Feil i importavgift (ugyldig eller for stort tall)"},
    {38, "Feil i termingebyr (ugyldig eller for stort tall)"},
    {39, "Feil i etableringsgebyr (ugyldig eller for stort tall)"},
    {40, "Feil i avskrivningssats (ugyldig tall)"},
    {41, "Feil i salgspris (ugyldig eller for stort tall)"},
    {42, "Feil i brukstid, år (ugyldig eller for stort tall)"},
    {43, "Feil i brukstid, måneder (ugyldig eller for stort tall)"},
};

// The tables are written in UTF-8 here and leave as Windows-1252.
TTable convert(TRows rows, bool withShared = true) {
    TTable table;
    for (const auto& [code, text] : rows) table.emplace(code, platform::utf8ToCp1252(text));
    if (withShared)
        for (const auto& [code, text] : kSharedRows)
            table.emplace(code, platform::utf8ToCp1252(text));
    return table;
}

const TTable& leasingTable() {
    static const TTable table = convert({
        {0, "Ok"},
        {1, "Pris på objekt er ikke gitt"},
        {2, "Forskudd for leasingavtalen kan ikke være større enn leasingbeløp"},
        {3, "Rentesats ikke gitt"},
        {4, "Startdato ikke gitt"},
        {5, "Feil i startdato"},
        {6, "Terminlengde ikke gitt"},
        {7, "Varighet for leasingavtale er ikke gitt"},
        {9, "Kjøpspris for leasingobjekt er ikke gitt"},
        {10, "Gjenkjøpsverdi er satt større en beregnet leasingbeløp"},
        {11, "Gjenkjøpsverdi er satt større enn finansiert beløp (leasingbeløp minus forskudd)"},
        {14, "Kjøpspris for leasingobjekt kan ikke være negativ"},
        {15, "Beregnet leasingbeløp er negativt"},
        {30, "Feil i pris på objekt (ugyldig eller for stort tall)"},
        {31, "Feil i pris på objekt uten mva (ugyldig eller for stort tall)"},
        {34, "Feil i gjenkjøpsverdi (ugyldig eller for stort tall)"},
        {35, "Feil i forskudd (ugyldig eller for stort tall)"},
        {36, "Feil i varighet for leasingavtale, år (ugyldig eller for stort tall)"},
        {37, "Feil i varighet for leasingavtale, måneder (ugyldig eller for stort tall)"},
        {44, "Feil i fortsatt leie, år (ugyldig eller for stort tall)"},
        {45, "Feil i fortsatt leie, måneder (ugyldig eller for stort tall)"},
        {46, "Feil i kjøpspris ved avtalens slutt (ugyldig eller for stort tall)"},
        {-1, "Ukjent feil oppstått ved beregning"},
    });
    return table;
}

const TTable& loanTable() {
    static const TTable table = convert({
        {0, "Ok"},
        {1, "Lånebeløp er ikke gitt"},
        {2, "Forskudd for leasingavtalen kan ikke være større enn leasingbeløp"},
        {3, "Rentesats ikke gitt"},
        {4, "Utbetalingsdato for lån ikke gitt"},
        {5, "Feil i utbetalingsdato"},
        {6, "Terminlengde ikke gitt"},
        {7, "Nedbetalingstid er ikke gitt"},
        {8, "Kan ikke sammenligne forløp dersom ikke startdato er i samsvar"},
        {9, "Objektets pris er ikke gitt"},
        {10, "Innfrielsesbeløp er satt større enn lånebeløp"},
        {13, "Lånebeløp kan ikke være negativt"},
        {14, "Objektets pris kan ikke være negativ"},
        {30, "Feil i objektets pris (ugyldig eller for stort tall)"},
        {31, "Feil i objektets pris uten mva (ugyldig eller for stort tall)"},
        {33, "Feil i lånebeløp (ugyldig eller for stort tall)"},
        {34, "Feil i innfrielsesbeløp (ugyldig eller for stort tall)"},
        {36, "Feil i nedbetalingstid, år (ugyldig eller for stort tall)"},
        {37, "Feil i nedbetalingstid, måneder (ugyldig eller for stort tall)"},
        {-1, "Ukjent feil oppstått ved beregning"},
    });
    return table;
}

const TTable& coreTable() {
    static const TTable table = convert(
        {
            {1, "Siste innbetaling blir negativ"},
            {2, "Lånet løper for lenge! For lavt terminbeløp"},
            {4, "Forløpet gir negativ saldo!!"},
            {23, "Feil i terminlengde"},
            {100, "Lånebeløp er ikke angitt"},
            {102, "Rentesatsen er for stor"},
            {103, "Terminlengde er ikke angitt"},
            {104, "Kapitaliseringsperiode ikke angitt"},
            {110, "Lånet løper for lenge"},
            {111, "Løpetid kan ikke være kortere enn tidsrommet mellom utbetaling og forfall"},
            {112, "Avdragsfri periode er for lang"},
            {113, "Løpetid eller terminbeløp må angis"},
            {114, "Det kan ikke angis både løpetid og terminbeløp"},
            {115, "Gebyrer kan ikke være større enn lånebeløp"},
            {116, "Forfallsdato kan ikke være tidligere enn utbetalingsdato"},
            {117, "Feil lånetype!"},
            {118, "Lånetype mangler"},
            {119, "Effektiv rente kan ikke beregnes"},
        },
        false);
    return table;
}

std::string lookup(const TTable& own, std::int16_t code) {
    if (const auto it = own.find(code); it != own.end()) return it->second;
    if (auto core = CoreErrorText(code); !core.empty()) return core;
    return "Feil nr. " + std::to_string(static_cast<std::uint16_t>(code));
}

}  // namespace

std::string CoreErrorText(std::int16_t code) {
    const auto& table = coreTable();
    const auto it = table.find(code);
    return it == table.end() ? std::string() : it->second;
}

std::string LeasErrorText(std::int16_t code) { return lookup(leasingTable(), code); }

std::string LaanErrorText(std::int16_t code) { return lookup(loanTable(), code); }

}  // namespace korvant::engine
