// The rules of the leasing and loan pages without a screen: every input goes into the page's
// calculation object through its setter, the two prices follow each other by the VAT factor,
// zeros show as empty fields, the loan page holds its loan amount at price plus included costs
// minus equity, and the results are shown when the calculation object has them.
//
// The handlers bear the names of the controls they serve (edPrisInklMvaChange ...). A page
// gives each input control its handler (HandlerOf); the field database keeps that handler when
// it binds the control, so values from a calculation file take the same way as typing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/calc/calc.h"
#include "app/ui/page_view.h"

class QObject;

namespace korvant::ui {

// The price fields' VAT: 25 %, rounded to whole kroner with halves to the even krone.
inline constexpr int kVatPercent = 25;
std::int64_t PriceInclVat(std::int64_t exclVat);
std::int64_t PriceExclVat(std::int64_t inclVat);

// The yearly summary of a course text (rows "A" and "S") written into a page's grid: "År",
// "Brutto", "Netto", "Nåverdi" from the given fields (numbered from 1). The grid is left as it
// is when the text is empty.
struct TSummaryFields {
    int Brutto;
    int Netto;
    int Naaverdi;
};
void FillSummaryGrid(TPageView& view, const std::string& courseText, TSummaryFields fields);

class TPageRules {
public:
    TPageRules(TPageView& view, calc::TCalc& calc);
    virtual ~TPageRules();
    TPageRules(const TPageRules&) = delete;
    TPageRules& operator=(const TPageRules&) = delete;

    // After the form is made: the results follow the calculation object, the import labels
    // the import duty.
    void Loaded();
    // While updating (a file being read) the price fields pass values on without recomputing.
    void BeginUpdate() { Updating_ = true; }
    void EndUpdate() { Updating_ = false; }
    bool Updating() const { return Updating_; }

    // After a file was opened.
    virtual void RederivePrices() = 0;
    // A new calculation, after its defaults arrived.
    virtual void NewCalculation() {}
    virtual void BlankZeros() = 0;
    virtual void ShowResults() = 0;
    virtual void ClearResults() = 0;
    void UpdateImportLabels();

    // The handler of an input control, empty for a control without one.
    std::function<void()> HandlerOf(TPageCtl ctl);

    // The depreciation-rate picker: the current rate in, the chosen rate out (the current one
    // when cancelled). Set by the window; without it the button does nothing.
    std::function<int(int current)> PickDepreciationRate;

    void edPrisInklMvaChange();
    void edPrisExMvaChange();
    virtual void edMvaBelagtJaClick();
    virtual void edMvaPliktigJaClick();
    void edAvskrivningChange();
    virtual void edImportAvgiftChange();
    void edStartAvtaleChange();
    void edVarighetYChange();
    void edVarighetMChange();
    void edTerminLengdeChange();
    virtual void edEtableringsgebyrChange();
    void edTermingebyrChange();
    void edRentesatsChange();
    void edSalgsDatoChange();
    void edSalgsprisChange();
    void edInflasjonChange();
    void btnAvskrivningClick();

    TPageView& View() { return view_; }

protected:
    // Sets Updating for a scope.
    class TUpdate {
    public:
        explicit TUpdate(TPageRules& rules) : rules_(rules), was_(rules.Updating_) {
            rules_.Updating_ = true;
        }
        ~TUpdate() { rules_.Updating_ = was_; }
        TUpdate(const TUpdate&) = delete;
        TUpdate& operator=(const TUpdate&) = delete;

    private:
        TPageRules& rules_;
        bool was_;
    };

    // What the loan page adds once a price was recomputed (inside the same update).
    virtual void AfterPriceRecomputed() {}
    virtual std::function<void()> OwnHandlerOf(TPageCtl ctl) = 0;

    // The label texts and enabled states that follow "MVA-belagt objekt".
    void ShowVatState(bool vat);
    void SetPrisExFromInkl();
    void SetPrisInklFromEx();
    void SetAmount(TPageCtl ctl, std::int64_t value);
    // Empties each of the fields whose value is 0.
    void BlankZerosOf(std::initializer_list<TPageCtl> ctls);
    void ShowResult(TPageCtl ctl, std::int32_t value);
    void ShowRate(TPageCtl ctl, double value);

    TPageView& view_;
    calc::TCalc& calc_;
    bool Updating_ = false;
};

class TLeasingPageRules final : public TPageRules {
public:
    TLeasingPageRules(TPageView& view, calc::TLeasingCalc& calc);

    void RederivePrices() override;
    void BlankZeros() override;
    void ShowResults() override;
    void ClearResults() override;

    void edForskuddChange();
    void edSluttverdiChange();
    void edVidereLeieYChange();
    void edVidereLeieMChange();
    void edKjopsPrisChange();

private:
    std::function<void()> OwnHandlerOf(TPageCtl ctl) override;
    calc::TLeasingCalc& leasing_;
};

class TLaanPageRules final : public TPageRules {
public:
    TLaanPageRules(TPageView& view, calc::TLaanCalc& calc);

    void RederivePrices() override;
    // "MVA av innkjøpspris" has no stored state yet: it follows "MVA-belagt objekt" as the
    // check boxes' rules set it, so a customer not registered for VAT (box disabled) has the
    // VAT on the price financed.
    void NewCalculation() override;
    void BlankZeros() override;
    void ShowResults() override;
    void ClearResults() override;

    // Price including VAT when "MVA av innkjøpspris" is checked, else excluding; plus the
    // establishment fee and the import duty when they are included; minus the equity (when
    // `withEquity`).
    std::int64_t LoanAmount(bool withEquity = true) const;
    // Puts a loan amount and equity that do not add up back to the whole base without equity.
    void CheckLoanAmount();

    void edMvaBelagtJaClick() override;
    void edMvaPliktigJaClick() override;
    void edImportAvgiftChange() override;
    void edEtableringsgebyrChange() override;
    void edLaanebelopChange();
    void edEgenkapChange();
    void edSluttsaldoChange();
    void edLaanetypeChange();
    void edLaanebelopInklMvaClick();
    // Serves "Etableringsgebyr" and "Importavgift" of the loan-amount box.
    void edLaanebelopInklEtablGbClick();

private:
    std::function<void()> OwnHandlerOf(TPageCtl ctl) override;
    void AfterPriceRecomputed() override;
    void UpdateInklMvaEnabled();
    calc::TLaanCalc& laan_;
};

// Gives every input control of a page its handler from the rules, as the control's own change
// (or click) handler of the field database (persist::SetChangeHandler), which a binding keeps.
// `controlOf` finds the page's control.
void AttachHandlers(TPageRules& rules, std::span<const TPageCtl> controls,
                    const std::function<QObject*(TPageCtl)>& controlOf);

}  // namespace korvant::ui
