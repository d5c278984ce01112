#include "app/persist/copy_premises.h"

#include <cstdint>
#include <string>

namespace korvant::persist {

void CopyPremiseValues(TIniFileDb& db, TCopyDirection direction, const TCopyChoices& choices) {
    const bool toLaan = direction == TCopyDirection::LeasingToLaan;
    TIniSectionDb* from = db.Section(toLaan ? "Leasing" : "Laan");
    TIniSectionDb* to = db.Section(toLaan ? "Laan" : "Leasing");
    auto copy = [&](const char* key) { to->WriteValue(key, from->ReadValue(key)); };

    if (choices.Pris) {
        copy("PrisExMva");
        copy("PrisInklMva");
    }
    if (choices.Mva) copy("MvaBelagt");
    // The customer's own money paid at the start: the advance of the leasing, the equity of
    // the loan.
    if (choices.EgenKap) {
        if (toLaan)
            to->WriteValue("EgenKap", from->ReadValue("Forskudd"));
        else
            to->WriteValue("Forskudd", from->ReadValue("EgenKap"));
    }
    if (choices.Avskrivning) copy("AvskrSats");
    if (choices.Startdato) copy("StartAvtale");
    if (choices.Varighet) {
        // Whole numbers, missing keys as 0; in 64 bits, so that no sum of stored values wraps.
        const std::int64_t months =
            12 * std::int64_t{from->ReadInt("VarighetY")} + from->ReadInt("VarighetM") +
            12 * std::int64_t{from->ReadInt("VidereleieY")} + from->ReadInt("VidereleieM");
        to->WriteValue("VarighetY", std::to_string(months / 12));
        to->WriteValue("VarighetM", std::to_string(months % 12));
        to->WriteValue("VidereleieY", "");
        to->WriteValue("VidereleieM", "");
    }
    if (choices.SluttVerdi) copy("Sluttsaldo");
    if (choices.Salg) {
        copy("Salgsdato");
        copy("Salgspris");
    }
    if (choices.Inflasjon) copy("Inflasjon");
}

}  // namespace korvant::persist
