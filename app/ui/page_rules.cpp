/*
 * Keeps the dependent fields of the input pages in step and carries values between page and
 * calculation. A change event runs the control's handler, which hands the new value to the
 * calculation and, for prices, loan and equity, rewrites the fields that follow from it. Those
 * writes raise events too: the handlers run again with Updating_ set, pass their value on and stop
 * before deriving anything back. The calculation reports through two callbacks, installed by
 * Loaded(), that fill or clear the result fields and the summary grid. AttachHandlers connects the
 * controls to their handlers.
 */
#include "app/ui/page_rules.h"

#include <string>

#include "app/calc/course_rows.h"
#include "app/persist/ctrl_link.h"
#include "controls/filters.h"
#include "platform/cp1252.h"
#include "text/numbers.h"

namespace korvant::ui {

using enum TPageCtl;

namespace {

// num / den rounded to the nearest whole number, halves to the even one (den > 0).
std::int64_t DivideHalfEven(std::int64_t num, std::int64_t den) {
    // Both products and quotients stay in whole numbers, so no floating-point error can tip a tie.
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    // C++ division cuts toward zero and leaves a negative remainder for a negative num. For -5 / 2
    // this turns q = -2, r = -1 into q = -3, r = 1, so the tie test below works for both signs.
    if (r < 0) {
        r += den;
        --q;
    }
    // On an exact tie an odd q moves up to the even neighbour: 5 / 2 stays at 2, 7 / 2 goes from 3
    // to 4, and -5 / 2 goes from -3 to -2.
    if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
    return q;
}

// Fields are numbered from 1. A row too short for the number gives an empty text, held in a static
// so that the returned reference stays valid.
const std::string& Field(const calc::TCourseRow& row, int number) {
    static const std::string empty;
    return number >= 1 && static_cast<std::size_t>(number) <= row.size() ? row[number - 1] : empty;
}

}  // namespace

// With a rate of 25, for instance, 999 becomes 124875 / 100 = 1248.75, rounded to 1249.
std::int64_t PriceInclVat(std::int64_t exclVat) {
    return DivideHalfEven(exclVat * (100 + kVatPercent), 100);
}

// The inverse up to rounding: with a rate of 25, 1249 gives 124900 / 125 = 999.2 and so 999 again,
// but 3 gives 2, which leads back to 2.
std::int64_t PriceExclVat(std::int64_t inclVat) {
    return DivideHalfEven(inclVat * 100, 100 + kVatPercent);
}

void FillSummaryGrid(TPageView& view, const std::string& courseText, TSummaryFields fields) {
    // No course text leaves the grid as it stands; emptying it is the task of ClearResults.
    if (courseText.empty()) return;
    const std::vector<calc::TCourseRow> rows = calc::SplitCourseRows(courseText);
    // Filling starts on the last row there is, normally the blank one left by ClearGrid, and not
    // below it. A caller that wants a fresh table must clear the grid first.
    int row = view.GridRowCount() - 1;
    if (row < 0) {
        view.AppendGridRow();
        row = 0;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first course row uses the row found above and each later one appends its own: three
        // course rows on a cleared grid fill rows 0 to 2.
        if (i > 0) {
            view.AppendGridRow();
            row = view.GridRowCount() - 1;
        }
        const calc::TCourseRow& r = rows[i];
        // Field 1 tells the kind of row: "A" takes its heading from field 2, "S" is the sum row,
        // and other codes leave the first cell untouched.
        const std::string& code = Field(r, 1);
        if (code == "A")
            view.SetGridCell(row, 0, Field(r, 2));
        else if (code == "S")
            view.SetGridCell(row, 0, "Sum");
        view.SetGridCell(row, 1, controls::FormatByMask(Field(r, fields.Brutto), "T0"));
        view.SetGridCell(row, 2, controls::FormatByMask(Field(r, fields.Netto), "T0"));
        view.SetGridCell(row, 3, controls::FormatByMask(Field(r, fields.Naaverdi), "T0"));
    }
}

// ---- TPageRules ------------------------------------------------------------------------------

TPageRules::TPageRules(TPageView& view, calc::TCalc& calc) : view_(view), calc_(calc) {}

// The callbacks hold a pointer to these rules while the calculation is only referred to, so a
// calculation that lives longer would otherwise call into a destroyed object.
TPageRules::~TPageRules() {
    calc_.OnCalculated = nullptr;
    calc_.OnInvalidated = nullptr;
}

// Results reach the page from here on. The labels are set at once because they depend on a value
// the form already holds, for which no change event need come.
void TPageRules::Loaded() {
    calc_.OnCalculated = [this](calc::TCalc&) { ShowResults(); };
    calc_.OnInvalidated = [this](calc::TCalc&) { ClearResults(); };
    UpdateImportLabels();
}

// Both labels say that a price excludes the import duty, which matters only when there is one; an
// amount of 0 hides them.
void TPageRules::UpdateImportLabels() {
    const bool duty = view_.Integer(edImportAvgift) != 0;
    view_.SetVisible(laEksImpAvgift1, duty);
    view_.SetVisible(laEksImpAvgift2, duty);
}

// Gives the function to run when ctl changes. It holds a pointer to these rules and must not be
// called after they are gone.
std::function<void()> TPageRules::HandlerOf(TPageCtl ctl) {
    auto to = [this](void (TPageRules::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    switch (ctl) {
        case edPrisInklMva: return to(&TPageRules::edPrisInklMvaChange);
        case edPrisExMva: return to(&TPageRules::edPrisExMvaChange);
        case edMvaBelagtJa: return to(&TPageRules::edMvaBelagtJaClick);
        case edMvaPliktigJa: return to(&TPageRules::edMvaPliktigJaClick);
        case edAvskrivning: return to(&TPageRules::edAvskrivningChange);
        case edImportAvgift: return to(&TPageRules::edImportAvgiftChange);
        case edStartAvtale: return to(&TPageRules::edStartAvtaleChange);
        case edVarighetY: return to(&TPageRules::edVarighetYChange);
        case edVarighetM: return to(&TPageRules::edVarighetMChange);
        case edTerminLengde: return to(&TPageRules::edTerminLengdeChange);
        case edEtableringsgebyr: return to(&TPageRules::edEtableringsgebyrChange);
        case edTermingebyr: return to(&TPageRules::edTermingebyrChange);
        case edRentesats: return to(&TPageRules::edRentesatsChange);
        case edSalgsDato: return to(&TPageRules::edSalgsDatoChange);
        case edSalgspris: return to(&TPageRules::edSalgsprisChange);
        case edInflasjon: return to(&TPageRules::edInflasjonChange);
        // Controls not shared by the pages are left to the page's own rules, which return an empty
        // function for labels and results.
        default: return OwnHandlerOf(ctl);
    }
}

// Without VAT the two prices are equal, so the second is disabled and the first is called just
// "Pris".
void TPageRules::ShowVatState(bool vat) {
    view_.SetCaption(LabelPrisInklMva, vat ? "Pris inkl mva" : "Pris");
    view_.SetEnabled(LabelPrisExMva, vat);
    view_.SetEnabled(edPrisExMva, vat);
    view_.SetEnabled(laEksImpAvgift2, vat);
}

void TPageRules::SetAmount(TPageCtl ctl, std::int64_t value) {
    // Every field the rules compute shows 0 as empty (BlankZeros); written as "0" first, an
    // empty field would change twice and an opened file count as changed.
    view_.SetRaw(ctl, value == 0 ? std::string() : std::to_string(value));
}

// Without VAT on the purchase the price is copied over unrounded, so that both fields agree.
void TPageRules::SetPrisExFromInkl() {
    const std::int64_t inkl = view_.Integer(edPrisInklMva);
    SetAmount(edPrisExMva, view_.Checked(edMvaBelagtJa) ? PriceExclVat(inkl) : inkl);
}

void TPageRules::SetPrisInklFromEx() {
    const std::int64_t ex = view_.Integer(edPrisExMva);
    SetAmount(edPrisInklMva, view_.Checked(edMvaBelagtJa) ? PriceInclVat(ex) : ex);
}

// Writing the empty text raises another change event, and that handler may call BlankZeros again.
// The test for an already empty field ends this chain: a typed 0 is blanked on the first pass and
// skipped on the second.
void TPageRules::BlankZerosOf(std::initializer_list<TPageCtl> ctls) {
    for (TPageCtl ctl : ctls) {
        const bool zero = ctl == edAvskrivning ? view_.Float(ctl) == 0 : view_.Integer(ctl) == 0;
        if (zero && !view_.Raw(ctl).empty()) view_.SetRaw(ctl, "");
    }
}

// A result of 0 is written as "0", unlike the input fields, where 0 is shown as empty.
void TPageRules::ShowResult(TPageCtl ctl, std::int32_t value) {
    view_.SetResult(ctl, std::to_string(value));
}

// Three decimals, as in the "N3" mask of the rate fields.
void TPageRules::ShowRate(TPageCtl ctl, double value) {
    view_.SetResult(ctl, text::FloatToCommaStr(value, 3));
}

// The calculation gets the value in either case, also when another handler wrote the field.
void TPageRules::edPrisInklMvaChange() {
    calc_.SetPrisInklMva(view_.Integer(edPrisInklMva));
    // Stops the echo. With a rate of 25, a typed 3 gives a price of 2 without VAT; if that change
    // were derived back, the typed 3 would turn into 2.
    if (Updating_) return;
    TUpdate update(*this);
    SetPrisExFromInkl();
    AfterPriceRecomputed();
    BlankZeros();
}

// Mirror of edPrisInklMvaChange: here the price without VAT is kept and the other follows.
// RederivePrices uses it for the same effect.
void TPageRules::edPrisExMvaChange() {
    calc_.SetPrisExMva(view_.Integer(edPrisExMva));
    if (Updating_) return;
    TUpdate update(*this);
    SetPrisInklFromEx();
    AfterPriceRecomputed();
    BlankZeros();
}

void TPageRules::edMvaBelagtJaClick() {
    const bool vat = view_.Checked(edMvaBelagtJa);
    calc_.SetMvaBelagt(vat);
    // Comes before the test of Updating_, so that captions and enabled states also follow a value
    // set during an update.
    ShowVatState(vat);
    if (Updating_) return;
    TUpdate update(*this);
    // The price with VAT is the one that survives the click; the other is computed from it or,
    // with VAT off, made equal to it.
    SetPrisExFromInkl();
    AfterPriceRecomputed();
    BlankZeros();
}

void TPageRules::edMvaPliktigJaClick() { calc_.SetMvaPliktig(view_.Checked(edMvaPliktigJa)); }

void TPageRules::edAvskrivningChange() {
    calc_.SetAvskrSats(view_.Float(edAvskrivning));
    BlankZeros();
}

void TPageRules::edImportAvgiftChange() {
    calc_.SetImportAvgift(view_.Integer(edImportAvgift));
    UpdateImportLabels();
}

void TPageRules::edStartAvtaleChange() { calc_.SetStartAvtale(view_.Date(edStartAvtale)); }
void TPageRules::edVarighetYChange() { calc_.SetVarighetY(view_.Integer(edVarighetY)); }
void TPageRules::edVarighetMChange() { calc_.SetVarighetM(view_.Integer(edVarighetM)); }

void TPageRules::edTerminLengdeChange() {
    // The selected key is the term in months, such as "3" for a quarter; no selection gives 0.
    calc_.SetTermin(text::StrToIntDef(view_.Selected(edTerminLengde), 0));
}

void TPageRules::edEtableringsgebyrChange() { calc_.SetEtablGb(view_.Integer(edEtableringsgebyr)); }

void TPageRules::edTermingebyrChange() { calc_.SetTermGb(view_.Integer(edTermingebyr)); }
void TPageRules::edRentesatsChange() { calc_.SetRente(view_.Float(edRentesats)); }
void TPageRules::edSalgsDatoChange() { calc_.SetSalgsdato(view_.Date(edSalgsDato)); }
void TPageRules::edSalgsprisChange() { calc_.SetSalgspris(view_.Integer(edSalgspris)); }
void TPageRules::edInflasjonChange() { calc_.SetInflasjon(view_.Float(edInflasjon)); }

void TPageRules::btnAvskrivningClick() {
    // The frame supplies this dialog call; where none is set, as on a page without a screen, the
    // button does nothing.
    if (!PickDepreciationRate) return;
    const int rate = PickDepreciationRate(view_.Integer(edAvskrivning));
    // Written to the field and not to the calculation: the field's change handler passes it on and
    // blanks a 0.
    view_.SetRaw(edAvskrivning, std::to_string(rate));
}

// ---- TLeasingPageRules -----------------------------------------------------------------------

TLeasingPageRules::TLeasingPageRules(TPageView& view, calc::TLeasingCalc& calc)
    : TPageRules(view, calc), leasing_(calc) {}

// Handlers for the controls found on the leasing page alone. The empty result for others tells
// AttachHandlers to skip them.
std::function<void()> TLeasingPageRules::OwnHandlerOf(TPageCtl ctl) {
    auto to = [this](void (TLeasingPageRules::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    switch (ctl) {
        case edForskudd: return to(&TLeasingPageRules::edForskuddChange);
        case edSluttverdi: return to(&TLeasingPageRules::edSluttverdiChange);
        case edVidereleieY: return to(&TLeasingPageRules::edVidereLeieYChange);
        case edVidereleieM: return to(&TLeasingPageRules::edVidereLeieMChange);
        case edKjopsPris: return to(&TLeasingPageRules::edKjopsPrisChange);
        default: return {};
    }
}

// Treats the price without VAT as just edited, so the price with VAT is computed anew from it.
void TLeasingPageRules::RederivePrices() { edPrisExMvaChange(); }

void TLeasingPageRules::BlankZeros() {
    BlankZerosOf({edPrisExMva, edPrisInklMva, edForskudd, edSluttverdi, edKjopsPris, edSalgspris,
                  edAvskrivning, edImportAvgift});
}

void TLeasingPageRules::ShowResults() {
    ShowResult(calcLeasingBelop, leasing_.Leasingbelop());
    ShowRate(calcEffRente, leasing_.EffRente());
    ShowRate(calcEffRenteExGb, leasing_.EffRenteExGb());
    ShowResult(calcTerminbelopExMva, leasing_.TerminbelopExMva());
    ShowResult(calcTerminbelop, leasing_.Terminbelop());
    ShowResult(calcTotalExMva, leasing_.SumTotExMva());
    ShowResult(calcTotal, leasing_.SumTot());
    ShowResult(calcSkattefradrag, leasing_.SumSkatteEff());
    ShowResult(calcMva, leasing_.SumMva());
    ShowResult(calcNetto, leasing_.SumNetto());
    ShowResult(calcNettoNV, leasing_.SumNettoNV());
    // The numbers are field positions counted from 1, as Field() takes them. Loan rows are laid
    // out differently, so that page passes 3, 8 and 9.
    FillSummaryGrid(view_, leasing_.CourseText(0), {3, 9, 10});
}

// Must name each result that ShowResults writes, or an outdated figure would stay beside the
// cleared ones.
void TLeasingPageRules::ClearResults() {
    for (TPageCtl ctl :
         {calcLeasingBelop, calcEffRente, calcEffRenteExGb, calcTerminbelopExMva, calcTerminbelop,
          calcTotalExMva, calcTotal, calcSkattefradrag, calcMva, calcNetto, calcNettoNV})
        view_.SetResult(ctl, "");
    view_.ClearGrid();
}

void TLeasingPageRules::edForskuddChange() {
    leasing_.SetForskudd(view_.Integer(edForskudd));
    BlankZeros();
}

void TLeasingPageRules::edSluttverdiChange() {
    leasing_.SetSluttsaldo(view_.Integer(edSluttverdi));
}

void TLeasingPageRules::edVidereLeieYChange() {
    leasing_.SetVidereleieY(view_.Integer(edVidereleieY));
}

void TLeasingPageRules::edVidereLeieMChange() {
    leasing_.SetVidereleieM(view_.Integer(edVidereleieM));
}

void TLeasingPageRules::edKjopsPrisChange() { leasing_.SetKjopsPris(view_.Integer(edKjopsPris)); }

// ---- TLaanPageRules --------------------------------------------------------------------------

TLaanPageRules::TLaanPageRules(TPageView& view, calc::TLaanCalc& calc)
    : TPageRules(view, calc), laan_(calc) {}

std::function<void()> TLaanPageRules::OwnHandlerOf(TPageCtl ctl) {
    auto to = [this](void (TLaanPageRules::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    switch (ctl) {
        case edLaanebelop: return to(&TLaanPageRules::edLaanebelopChange);
        case edEgenKap: return to(&TLaanPageRules::edEgenkapChange);
        case edSluttsaldo: return to(&TLaanPageRules::edSluttsaldoChange);
        case edLaanetype: return to(&TLaanPageRules::edLaanetypeChange);
        case edLaanebelopInklMva: return to(&TLaanPageRules::edLaanebelopInklMvaClick);
        // Both boxes need the same step, since LoanAmount reads the state of all the boxes itself.
        case edLaanebelopInklEtablGb:
        case edLaanebelopInklImpAvg: return to(&TLaanPageRules::edLaanebelopInklEtablGbClick);
        default: return {};
    }
}

// Price plus the ticked extras, less the equity if asked: a price of 100.000 with 2.000 in fees
// and 5.000 in duty gives 107.000, and an equity of 20.000 brings it to 87.000.
std::int64_t TLaanPageRules::LoanAmount(bool withEquity) const {
    std::int64_t amount = view_.Checked(edLaanebelopInklMva) ? view_.Integer(edPrisInklMva)
                                                             : view_.Integer(edPrisExMva);
    if (view_.Checked(edLaanebelopInklEtablGb)) amount += view_.Integer(edEtableringsgebyr);
    if (view_.Checked(edLaanebelopInklImpAvg)) amount += view_.Integer(edImportAvgift);
    if (withEquity) amount -= view_.Integer(edEgenKap);
    return amount;
}

// Keeps the rule that loan and equity together make up the full amount. If they don't, or one is
// negative, the equity is dropped and the loan takes it all: with 107.000 in full, a loan of
// 90.000 and an equity of 20.000 become 107.000 and none.
void TLaanPageRules::CheckLoanAmount() {
    const std::int64_t loan = view_.Integer(edLaanebelop);
    const std::int64_t equity = view_.Integer(edEgenKap);
    if (loan >= 0 && equity >= 0 && LoanAmount() == loan) return;
    SetAmount(edEgenKap, 0);
    SetAmount(edLaanebelop, LoanAmount(false));
}

// The equity stays as entered and the loan absorbs a new price. The price handlers call this with
// their update in force, so the loan's handler does not recompute the equity.
void TLaanPageRules::AfterPriceRecomputed() { SetAmount(edLaanebelop, LoanAmount()); }

void TLaanPageRules::RederivePrices() {
    // Has to come first: the price handler writes a loan that fits the equity, after which a
    // mismatch between the two could no longer be seen.
    CheckLoanAmount();
    edPrisExMvaChange();
}

void TLaanPageRules::NewCalculation() {
    // Set before the loan is computed, because this box decides which of the two prices LoanAmount
    // starts from.
    view_.SetChecked(edLaanebelopInklMva, view_.Checked(edMvaBelagtJa));
    UpdateInklMvaEnabled();
    SetAmount(edLaanebelop, LoanAmount());
    BlankZeros();
}

void TLaanPageRules::BlankZeros() {
    BlankZerosOf({edPrisExMva, edPrisInklMva, edLaanebelop, edEgenKap, edSluttsaldo, edSalgspris,
                  edAvskrivning, edImportAvgift});
}

void TLaanPageRules::ShowResults() {
    CheckLoanAmount();
    ShowRate(calcEffRente, laan_.EffRente());
    ShowRate(calcEffRenteExGb, laan_.EffRenteExGb());
    ShowResult(calcTerminbelop, laan_.Terminbelop());
    ShowResult(calcTotalExMva, laan_.SumTotExMva());
    ShowResult(calcTotal, laan_.SumTot());
    ShowResult(calcSkattefradrag, laan_.SumSkatteEff());
    ShowResult(calcMva, laan_.SumMva());
    ShowResult(calcNetto, laan_.SumNetto());
    ShowResult(calcNettoNV, laan_.SumNettoNV());
    FillSummaryGrid(view_, laan_.CourseText(0), {3, 8, 9});
}

void TLaanPageRules::ClearResults() {
    for (TPageCtl ctl : {calcEffRente, calcEffRenteExGb, calcTerminbelop, calcTotalExMva, calcTotal,
                         calcSkattefradrag, calcMva, calcNetto, calcNettoNV})
        view_.SetResult(ctl, "");
    view_.ClearGrid();
}

// The box can be changed only with both VAT boxes ticked. Disabled, it still counts: LoanAmount
// reads its state, not whether it is enabled.
void TLaanPageRules::UpdateInklMvaEnabled() {
    view_.SetEnabled(edLaanebelopInklMva,
                     view_.Checked(edMvaBelagtJa) && view_.Checked(edMvaPliktigJa));
}

// Takes the steps of the base handler and also makes the loan's own VAT box follow, before the
// loan is recomputed from the price that box selects.
void TLaanPageRules::edMvaBelagtJaClick() {
    const bool vat = view_.Checked(edMvaBelagtJa);
    calc_.SetMvaBelagt(vat);
    ShowVatState(vat);
    // While a file is read, "MVA av innkjøpspris" keeps the state stored in the file: set here,
    // it would overwrite the stored value before that arrives.
    if (!Updating_) view_.SetChecked(edLaanebelopInklMva, vat);
    UpdateInklMvaEnabled();
    if (Updating_) return;
    TUpdate update(*this);
    SetPrisExFromInkl();
    AfterPriceRecomputed();
    BlankZeros();
}

void TLaanPageRules::edMvaPliktigJaClick() {
    calc_.SetMvaPliktig(view_.Checked(edMvaPliktigJa));
    UpdateInklMvaEnabled();
    // A click here resets the loan's VAT box to the state of edMvaBelagtJa, replacing a choice
    // made by hand.
    if (!Updating_) view_.SetChecked(edLaanebelopInklMva, view_.Checked(edMvaBelagtJa));
}

void TLaanPageRules::edImportAvgiftChange() {
    // This write runs edLaanebelopChange, which works the equity out as full amount less loan. As
    // the loan was just computed as full amount less equity, the equity comes out as it was.
    SetAmount(edLaanebelop, LoanAmount());
    calc_.SetImportAvgift(view_.Integer(edImportAvgift));
    UpdateImportLabels();
}

void TLaanPageRules::edEtableringsgebyrChange() {
    calc_.SetEtablGb(view_.Integer(edEtableringsgebyr));
    // During an update the loan is left alone, so a stored amount is not replaced halfway through.
    if (Updating_) return;
    TUpdate update(*this);
    SetAmount(edLaanebelop, LoanAmount());
    BlankZeros();
}

// A typed loan leaves the rest to the equity: of 107.000 in full, a loan of 87.000 gives an equity
// of 20.000.
void TLaanPageRules::edLaanebelopChange() {
    laan_.SetBelop(view_.Integer(edLaanebelop));
    if (Updating_) return;
    TUpdate update(*this);
    SetAmount(edEgenKap, LoanAmount(false) - view_.Integer(edLaanebelop));
    BlankZeros();
}

// The opposite direction: the equity is kept and the loan becomes what remains. TUpdate keeps the
// two handlers from answering each other.
void TLaanPageRules::edEgenkapChange() {
    laan_.SetEgenKap(view_.Integer(edEgenKap));
    if (Updating_) return;
    TUpdate update(*this);
    SetAmount(edLaanebelop, LoanAmount());
    BlankZeros();
}

void TLaanPageRules::edSluttsaldoChange() { laan_.SetSluttsaldo(view_.Integer(edSluttsaldo)); }

// The items of this drop-down have no "=", so the key handed over is the caption itself,
// "Annuitet" or "Serie". Changing a caption changes what the calculation receives.
void TLaanPageRules::edLaanetypeChange() { laan_.SetLaaneType(view_.Selected(edLaanetype)); }

// The box switches the loan between the price with and without VAT; the equity is kept, as with a
// change of the import duty.
void TLaanPageRules::edLaanebelopInklMvaClick() {
    SetAmount(edLaanebelop, LoanAmount());
    BlankZeros();
}

void TLaanPageRules::edLaanebelopInklEtablGbClick() {
    SetAmount(edLaanebelop, LoanAmount());
    BlankZeros();
}

// Each handler is copied into its control's change handler and points back to rules, so the
// controls must stop raising events before the rules are destroyed. controlOf is asked only for
// controls that have a handler.
void AttachHandlers(TPageRules& rules, std::span<const TPageCtl> controls,
                    const std::function<QObject*(TPageCtl)>& controlOf) {
    for (TPageCtl ctl : controls) {
        std::function<void()> handler = rules.HandlerOf(ctl);
        if (!handler) continue;
        persist::SetChangeHandler(controlOf(ctl), [handler](QObject*) { handler(); });
    }
}

}  // namespace korvant::ui
