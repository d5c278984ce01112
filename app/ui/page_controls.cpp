/*
 * Describes the controls of both pages in one constant table and lists, for each page, which of
 * them it has. Spec() uses the enum value directly as the row index, so row i must describe
 * enumerator i; the check after the lists stops the build when a row is out of place. Controls
 * found on both pages are described once, and the page lists refer to them by enum value. Whoever
 * creates fields or attaches handlers walks a page list and looks up each control's row.
 */
#include "app/ui/page_controls.h"

#include "platform/cp1252.h"

namespace korvant::ui {

namespace {

using enum TPageCtl;
using K = TCtlKind;

// Typed amounts stop at 999.999.999 kroner. The fields the rules also write into (the two
// prices, the loan amount and the equity) take the larger figures those sums can reach.
constexpr int kAmountLength = 11;
constexpr int kComputedAmountLength = 13;
// The key before "=" is the number of months in a term, and edTerminLengdeChange passes it to the
// calculation as a number. The caption after it is for display, so captions may change while keys
// must not: stored selections are found again by key.
constexpr const char* kTerminItems = "1=Måned|2=Annenhv|3=Kvartal|4=Tertial|6=Halvår|12=År"_cp1252;

// clang-format off
constexpr TCtlSpec kSpecs[] = {
    {edPrisInklMva, "edPrisInklMva", K::Number, "T0", kComputedAmountLength},
    {edPrisExMva, "edPrisExMva", K::Number, "T0", kComputedAmountLength},
    {edImportAvgift, "edImportAvgift", K::Number, "T0", kAmountLength},
    {edMvaBelagtJa, "edMvaBelagtJa", K::Check, "", 0, "", true},
    {edMvaPliktigJa, "edMvaPliktigJa", K::Check},
    {edAvskrivning, "edAvskrivning", K::Number, "N0", 3},
    {edStartAvtale, "edStartAvtale", K::Date},
    {edVarighetY, "edVarighetY", K::Number, "N0", 3},
    {edVarighetM, "edVarighetM", K::Number, "N0", 3},
    {edTerminLengde, "edTerminLengde", K::Select, "", 0, kTerminItems},
    {edEtableringsgebyr, "edEtableringsgebyr", K::Number, "T0", kAmountLength},
    {edTermingebyr, "edTermingebyr", K::Number, "T0", kAmountLength},
    {edRentesats, "edRentesats", K::Number, "N3", 7},
    {edSalgsDato, "edSalgsDato", K::Date},
    {edSalgspris, "edSalgspris", K::Number, "T0", kAmountLength},
    {edInflasjon, "edInflasjon", K::Number, "N2", 6},
    {edForskudd, "edForskudd", K::Number, "T0", kAmountLength},
    {edSluttverdi, "edSluttverdi", K::Number, "T0", kAmountLength},
    {edVidereleieY, "edVidereleieY", K::Number, "N0", 3},
    {edVidereleieM, "edVidereleieM", K::Number, "N0", 3},
    {edKjopsPris, "edKjopsPris", K::Number, "T0", kAmountLength},
    {edLaanebelop, "edLaanebelop", K::Number, "T0", kComputedAmountLength},
    {edEgenKap, "edEgenKap", K::Number, "T0", kComputedAmountLength},
    {edSluttsaldo, "edSluttsaldo", K::Number, "T0", kAmountLength},
    {edLaanetype, "edLaanetype", K::Select, "", 0, "Annuitet|Serie"},
    {edLaanebelopInklMva, "edLaanebelopInklMva", K::Check, "", 0, "", true},
    {edLaanebelopInklEtablGb, "edLaanebelopInklEtablGb", K::Check, "", 0, "", true},
    {edLaanebelopInklImpAvg, "edLaanebelopInklImpAvg", K::Check, "", 0, "", true},
    {LabelPrisInklMva, "LabelPrisInklMva", K::Label, "", 0, "Pris inkl mva"},
    {LabelPrisExMva, "LabelPrisExMva", K::Label, "", 0, "Pris eks mva"},
    {laEksImpAvgift1, "laEksImpAvgift1", K::Label, "", 0, "eks importavg."},
    {laEksImpAvgift2, "laEksImpAvgift2", K::Label, "", 0, "eks importavg."},
    {calcLeasingBelop, "calcLeasingBelop", K::Result, "T0"},
    {calcEffRente, "calcEffRente", K::Result, "N3"},
    {calcEffRenteExGb, "calcEffRenteExGb", K::Result, "N3"},
    {calcTerminbelopExMva, "calcTerminbelopExMva", K::Result, "T0"},
    {calcTerminbelop, "calcTerminbelop", K::Result, "T0"},
    {calcTotalExMva, "calcTotalExMva", K::Result, "T0"},
    {calcTotal, "calcTotal", K::Result, "T0"},
    {calcSkattefradrag, "calcSkattefradrag", K::Result, "T0"},
    {calcMva, "calcMva", K::Result, "T0"},
    {calcNetto, "calcNetto", K::Result, "T0"},
    {calcNettoNV, "calcNettoNV", K::Result, "T0"},
};

// The order may differ from the enum's, since each entry is looked up by value. A control that the
// leasing rules use must be listed: a headless page makes fields for listed controls alone and
// throws when asked for another.
constexpr TPageCtl kLeasing[] = {
    edPrisInklMva, edPrisExMva, edImportAvgift, edMvaBelagtJa, edMvaPliktigJa, edAvskrivning,
    edForskudd, edStartAvtale, edVarighetY, edVarighetM, edSluttverdi, edTerminLengde,
    edEtableringsgebyr, edTermingebyr, edRentesats, edVidereleieY, edVidereleieM, edKjopsPris,
    edSalgsDato, edSalgspris, edInflasjon,
    LabelPrisInklMva, LabelPrisExMva, laEksImpAvgift1, laEksImpAvgift2,
    calcLeasingBelop, calcEffRente, calcEffRenteExGb, calcTerminbelopExMva, calcTerminbelop,
    calcTotalExMva, calcTotal, calcSkattefradrag, calcMva, calcNetto, calcNettoNV,
};

// Has neither calcLeasingBelop nor calcTerminbelopExMva, and the loan rules write to neither. A
// result added to the loan page's ShowResults and ClearResults needs its entry here too.
constexpr TPageCtl kLaan[] = {
    edPrisInklMva, edPrisExMva, edImportAvgift, edMvaBelagtJa, edMvaPliktigJa, edAvskrivning,
    edLaanebelop, edEgenKap, edStartAvtale, edVarighetY, edVarighetM, edSluttsaldo,
    edTerminLengde, edEtableringsgebyr, edTermingebyr, edRentesats, edLaanetype,
    edLaanebelopInklMva, edLaanebelopInklEtablGb, edLaanebelopInklImpAvg, edSalgsDato,
    edSalgspris, edInflasjon,
    LabelPrisInklMva, LabelPrisExMva, laEksImpAvgift1, laEksImpAvgift2,
    calcEffRente, calcEffRenteExGb, calcTerminbelop, calcTotalExMva, calcTotal,
    calcSkattefradrag, calcMva, calcNetto, calcNettoNV,
};
// clang-format on

constexpr bool InEnumOrder() {
    // Compares each row's own enumerator with its position: edStartAvtale, for example, must be
    // row 6, counted from 0.
    for (std::size_t i = 0; i < std::size(kSpecs); ++i)
        if (static_cast<std::size_t>(kSpecs[i].Ctl) != i) return false;
    return true;
}
// Without this, two swapped rows would quietly give each control the other's name, mask and limit.
static_assert(InEnumOrder(), "one row per control, in the order of TPageCtl");

}  // namespace

// The index is not checked, so ctl must be a real enumerator. The reference points into the
// constant table and stays valid, which THeadlessField relies on by keeping it.
const TCtlSpec& Spec(TPageCtl ctl) { return kSpecs[static_cast<std::size_t>(ctl)]; }

// Both spans view constant arrays, so a caller may keep them for as long as it likes.
std::span<const TPageCtl> LeasingPageControls() { return kLeasing; }
std::span<const TPageCtl> LaanPageControls() { return kLaan; }

}  // namespace korvant::ui
