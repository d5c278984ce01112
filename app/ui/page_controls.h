// The controls of the leasing and loan pages that their rules read and write, with what the
// rules need to know of each: its object name on the form, its kind and, for number edits,
// the decimals and the length limit. The forms (.ui) give their controls the same properties;
// a headless page (korvant-cli, tests) builds its fields from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvant::ui {

enum class TPageCtl : std::uint8_t {
    // inputs of both pages
    edPrisInklMva,
    edPrisExMva,
    edImportAvgift,
    edMvaBelagtJa,
    edMvaPliktigJa,
    edAvskrivning,
    edStartAvtale,
    edVarighetY,
    edVarighetM,
    edTerminLengde,
    edEtableringsgebyr,
    edTermingebyr,
    edRentesats,
    edSalgsDato,
    edSalgspris,
    edInflasjon,
    // leasing page
    edForskudd,
    edSluttverdi,
    edVidereleieY,
    edVidereleieM,
    edKjopsPris,
    // loan page
    edLaanebelop,
    edEgenKap,
    edSluttsaldo,
    edLaanetype,
    edLaanebelopInklMva,
    edLaanebelopInklEtablGb,
    edLaanebelopInklImpAvg,
    // labels the rules change
    LabelPrisInklMva,
    LabelPrisExMva,
    laEksImpAvgift1,
    laEksImpAvgift2,
    // results
    calcLeasingBelop,
    calcEffRente,
    calcEffRenteExGb,
    calcTerminbelopExMva,
    calcTerminbelop,
    calcTotalExMva,
    calcTotal,
    calcSkattefradrag,
    calcMva,
    calcNetto,
    calcNettoNV,
};

enum class TCtlKind : std::uint8_t { Number, Date, Check, Select, Label, Result };

struct TCtlSpec {
    TPageCtl Ctl;
    const char* Name;  // the object name on the form
    TCtlKind Kind;
    // Number: the edit's mask ("T0" amounts, "N3" the interest rate); Result: the display mask.
    const char* Mask = "";
    int MaxLength = 0;  // Number: the longest shown text (thousands dots included)
    // Select: the items, separated by "|"; Label: its first text (Windows-1252).
    const char* Text = "";
    bool Checked = false;  // Check: the state on the form before anything is loaded
};

const TCtlSpec& Spec(TPageCtl ctl);
inline std::string_view NameOf(TPageCtl ctl) { return Spec(ctl).Name; }

// The controls each page has, in the order of the form's tab order for the inputs.
std::span<const TPageCtl> LeasingPageControls();
std::span<const TPageCtl> LaanPageControls();

}  // namespace korvant::ui
