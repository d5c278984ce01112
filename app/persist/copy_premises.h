// Copying premises between the leasing and the loan alternative of a calculation file, so that
// the comparison sees the same premises on both sides. The values go from one section to the
// other through WriteValue, so they reach the bound controls and the pages recompute as if the
// user had typed them.
#pragma once

#include "app/persist/ini_db.h"

namespace korvant::persist {

// 0: from "Leasing" to "Laan"; 1: from "Laan" to "Leasing".
enum class TCopyDirection { LeasingToLaan = 0, LaanToLeasing = 1 };

// The groups of values to copy (all on by default, as the dialog opens).
struct TCopyChoices {
    bool Pris = true;         // "Objektes pris": PrisExMva, then PrisInklMva
    bool Mva = true;          // "Mva-belagt": MvaBelagt
    bool EgenKap = true;      // "Forskudd / Egenkapital": Forskudd <-> EgenKap
    bool Varighet = true;     // "Varighet / Nedbetalingstid": years and months in total
    bool Salg = true;         // "Salgdato og salgspris": Salgsdato, then Salgspris
    bool SluttVerdi = true;   // "Restverdi / innfrielsesbeløp": Sluttsaldo
    bool Avskrivning = true;  // "Avskrivningssats": AvskrSats
    bool Startdato = true;    // "Startdato": StartAvtale
    bool Inflasjon = true;    // "Inflasjon": Inflasjon
};

// Copies the chosen values between the sections of `db`. An empty source value empties the
// destination key. The duration arrives as whole years and months of the source's agreement
// and continued rent together; the destination's continued rent is emptied.
void CopyPremiseValues(TIniFileDb& db, TCopyDirection direction, const TCopyChoices& choices);

}  // namespace korvant::persist
