// The rules of the leasing and loan pages on headless pages with the real engine: the prices
// and the VAT, zeros shown empty, the import labels, the loan amount, the results after the
// debounce and the engine's texts on the status line.
#include "app/ui/page_rules.h"

#include <gtest/gtest.h>

#include "app/calc/calc_manager.h"
#include "app/calc/course_rows.h"
#include "app/calc/error_mng.h"
#include "app/ui/headless_page.h"
#include "controls/filters.h"
#include "page_test_util.h"
#include "platform/cp1252.h"
#include "tests/calc/manual_timer.h"

using namespace korvant::ui;
using enum TPageCtl;
using korvant::calc::TCalcManager;
using korvant::calc::TErrorMng;
using korvant::controls::FormatByMask;
using korvant::ui::test::EngineResult;
using korvant::ui::test::TInputs;
using korvant::ui::test::TMemo;

namespace {

// Joins a headless page, the rules under test and one calculation of a real manager. A value set
// on the page runs the rule's handler, which passes it to the calculation; results return to the
// page when the manual clock has passed the debounce.
template <class TRules, class TCalc>
class PageTest : public testing::Test {
protected:
    PageTest(const char* name, std::span<const TPageCtl> controls, TCalc& calc)
        : page(name, controls), rules(page, calc) {
        // The callback lets the rules reach the page's fields by control id. It captures this,
        // which holds because page and rules are members of the same fixture.
        AttachHandlers(rules, controls, [this](TPageCtl c) { return &page.Field(c); });
        rules.Loaded();
        // As a new calculation starts: every control's handler runs once with its value.
        rules.BeginUpdate();
        // HandlerOf gives nothing for a control without a handler, so it is tested before the
        // call. The update bracket around the loop keeps one price from rederiving the other while
        // the starting values are passed on one by one.
        for (TPageCtl c : controls)
            if (auto handler = rules.HandlerOf(c)) handler();
        rules.EndUpdate();
    }
    // The whole value is set as one change, unlike the key by key typing of the main window tests.
    // The handlers attached in the constructor react to it.
    void Type(TPageCtl ctl, std::string_view raw) { page.SetRaw(ctl, raw); }
    void Check(TPageCtl ctl, bool on) { page.SetChecked(ctl, on); }
    std::string Raw(TPageCtl ctl) const { return page.Raw(ctl); }
    std::string Shown(TPageCtl ctl) const { return page.ResultText(ctl); }
    // The debounce: results come one second after the last change.
    void Wait(int ms = korvant::calc::TCalc::kDebounceMs) { clock.advance(ms); }

    // Order matters from here down: the manager takes its timers from the clock, the status line
    // needs memo and manager, and the rules need the page. No real time passes in these tests;
    // only advance() moves the clock.
    ManualClock clock;
    TCalcManager manager{clock.factory()};
    TMemo memo;
    TErrorMng status{memo, manager};
    THeadlessPage page;
    TRules rules;
};

class LeasingPage : public PageTest<TLeasingPageRules, korvant::calc::TLeasingCalc> {
protected:
    LeasingPage() : PageTest("FrameLeasing", LeasingPageControls(), manager.Leasing) {
        status.SetHideLaan(true);  // the leasing page shows the leasing messages only
    }
    // A car on a five-year lease.
    void FillCase() {
        // The inclusive price also settles the other one: 625000 / 1,25 = 500000 excluding VAT.
        // Each field that a fault case spoils is set again here, so calling this once more
        // restores the whole case.
        Type(edPrisInklMva, "625000");
        Check(edMvaPliktigJa, true);
        Type(edForskudd, "50000");
        Type(edStartAvtale, "01.02.2025");
        Type(edVarighetY, "5");
        Type(edSluttverdi, "150000");
        page.Field(edTerminLengde).SetSelectValue("1");
        Type(edEtableringsgebyr, "3500");
        Type(edTermingebyr, "75");
        Type(edRentesats, "6,9");
        Type(edInflasjon, "4");
    }
    // What the page must have sent for that case: the van of varebil.ls.
    static TInputs CaseInputs() { return korvant::test::kVarebilLeasing; }
};

class LaanPage : public PageTest<TLaanPageRules, korvant::calc::TLaanCalc> {
protected:
    LaanPage() : PageTest("FrameLaan", LaanPageControls(), manager.Laan) {
        // The counterpart of the leasing fixture: with the leasing messages hidden, memo shows
        // what the loan calculation has to say.
        status.SetHideLeasing(true);
    }
    // With the fee included, the base is 625000 + 2500 = 627500, and the equity of 100000 leaves a
    // loan of 527500. The loan tests below build on these two figures.
    void FillCase() {
        Type(edPrisInklMva, "625000");
        Check(edMvaPliktigJa, true);
        Type(edEgenKap, "100000");
        Type(edStartAvtale, "01.02.2025");
        Type(edVarighetY, "5");
        // The choice "1" is what the engine inputs further down state as TERMLEN 30; the page does
        // the translation.
        page.Field(edTerminLengde).SetSelectValue("1");
        Type(edEtableringsgebyr, "2500");
        Type(edTermingebyr, "60");
        Type(edRentesats, "5,9");
        page.Field(edLaanetype).SetSelectValue("Annuitet");
    }
};

std::string T0(const std::string& raw) { return FormatByMask(raw, "T0"); }

}  // namespace

// Both halves are needed to pin the rounding: always rounding up would turn 2,5 into 3, and always
// down would turn 7,5 into 7. The largest case gives 1249999998,75 and so 1249999999, which shows
// that no precision is lost at nine digits.
TEST(PagePrices, VatOnThePriceRoundsHalvesToTheEvenKrone) {
    struct Case {
        std::int64_t excl, incl;
    };
    // excl -> incl: 2,5 -> 2, 7,5 -> 8, 125 001,25 -> 125 001
    for (const Case c : {Case{2, 2}, Case{6, 8}, Case{100001, 125001}, Case{200000, 250000},
                         Case{0, 0}, Case{999999999, 1249999999}})
        EXPECT_EQ(PriceInclVat(c.excl), c.incl) << c.excl;
    // The way back divides by 1,25 and rounds as well: 125001 gives 100000,8 and thus 100001, the
    // price it came from.
    for (const Case c : {Case{8, 10}, Case{200000, 250000}, Case{100001, 125001}, Case{0, 0}})
        EXPECT_EQ(PriceExclVat(c.incl), c.excl) << c.incl;
}

// The typed price must stay as typed while the other follows. For example 6 typed as the exclusive
// price gives 7,5, shown as 8 in the inclusive field, and the 6 is not derived again from that 8.
TEST_F(LeasingPage, EachPriceGivesTheOtherByTheVatFactor) {
    struct Case {
        TPageCtl typed;
        const char* value;
        const char* inkl;
        const char* ex;
    } cases[] = {
        {edPrisInklMva, "250000", "250000", "200000"},
        {edPrisExMva, "100001", "125001", "100001"},
        {edPrisInklMva, "10", "10", "8"},
        {edPrisExMva, "2", "2", "2"},
        {edPrisExMva, "6", "8", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Type(c.typed, c.value);
        EXPECT_EQ(Raw(edPrisInklMva), c.inkl);
        EXPECT_EQ(Raw(edPrisExMva), c.ex);
        // The calculation must have received the same pair that the page shows, the derived price
        // included.
        EXPECT_EQ(manager.Leasing.PrisInklMva(), std::stoi(c.inkl));
        EXPECT_EQ(manager.Leasing.PrisExMva(), std::stoi(c.ex));
    }
    // Setting the other price from a handler is itself a change; the rules must not be left in the
    // updating state afterwards, or later prices would no longer be derived.
    EXPECT_FALSE(rules.Updating());
}

TEST_F(LeasingPage, WithoutVatTheTwoPricesAreOneAndTheExclusiveFieldIsOff) {
    Type(edPrisInklMva, "250000");
    // Switching the object's VAT off keeps the inclusive field as the one price and copies it into
    // the exclusive one. The label beside the price still in use stays enabled, while those of the
    // exclusive price go off with it.
    Check(edMvaBelagtJa, false);
    EXPECT_EQ(Raw(edPrisExMva), "250000");
    EXPECT_FALSE(manager.Leasing.MvaBelagt());
    EXPECT_EQ(manager.Leasing.PrisExMva(), 250000);
    EXPECT_EQ(page.Field(LabelPrisInklMva).Caption, "Pris");
    for (TPageCtl c : {edPrisExMva, LabelPrisExMva, laEksImpAvgift2})
        EXPECT_FALSE(page.Field(c).Enabled) << NameOf(c);
    EXPECT_TRUE(page.Field(laEksImpAvgift1).Enabled);
    Type(edPrisInklMva, "300000");
    EXPECT_EQ(Raw(edPrisExMva), "300000");

    // Switching VAT on again keeps the inclusive price and derives the other: 300000 / 1,25 =
    // 240000.
    Check(edMvaBelagtJa, true);
    EXPECT_EQ(Raw(edPrisExMva), "240000");
    EXPECT_EQ(page.Field(LabelPrisInklMva).Caption, "Pris inkl mva");
    EXPECT_TRUE(page.Field(edPrisExMva).Enabled);
}

TEST_F(LeasingPage, ZerosShowAsEmptyFields) {
    Type(edForskudd, "25000");
    // An amount is typed first so that the zero has something to clear; a field that was empty all
    // along would pass without the rule.
    Type(edForskudd, "0");
    EXPECT_EQ(Raw(edForskudd), "");
    EXPECT_EQ(manager.Leasing.Forskudd(), 0);
    // The derived price is 0 too, so both price fields must end up empty.
    Type(edPrisInklMva, "0");
    EXPECT_EQ(Raw(edPrisInklMva), "");
    EXPECT_EQ(Raw(edPrisExMva), "");
    Type(edAvskrivning, "0");
    EXPECT_EQ(Raw(edAvskrivning), "");
    // Fields outside the list keep their zero.
    Type(edVarighetM, "0");
    EXPECT_EQ(Raw(edVarighetM), "0");
}

TEST_F(LeasingPage, ImportLabelsShowExactlyWithADuty) {
    EXPECT_FALSE(page.Field(laEksImpAvgift1).Visible);
    Type(edImportAvgift, "15000");
    EXPECT_TRUE(page.Field(laEksImpAvgift1).Visible);
    EXPECT_TRUE(page.Field(laEksImpAvgift2).Visible);
    EXPECT_EQ(manager.Leasing.ImportAvgift(), 15000);
    // Back to zero after a duty, to show that the labels follow the value both ways and do not
    // stay once shown.
    Type(edImportAvgift, "0");
    EXPECT_FALSE(page.Field(laEksImpAvgift1).Visible);
    EXPECT_FALSE(page.Field(laEksImpAvgift2).Visible);
}

// While values arrive in bulk the two prices may disagree, here 125000 and 90000, and both must
// reach the calculation unchanged. Deriving at that point would let the order of arrival overwrite
// one of them.
TEST_F(LeasingPage, WhileUpdatingThePricesOnlyPassOnAndRederiveLater) {
    rules.BeginUpdate();
    Type(edPrisInklMva, "125000");
    Type(edPrisExMva, "90000");
    EXPECT_EQ(Raw(edPrisInklMva), "125000");
    EXPECT_EQ(manager.Leasing.PrisInklMva(), 125000);
    EXPECT_EQ(manager.Leasing.PrisExMva(), 90000);
    rules.EndUpdate();
    // The exclusive price is the source when the pair is brought into line afterwards: 90000 x
    // 1,25 = 112500 replaces the 125000 that was typed.
    rules.RederivePrices();
    EXPECT_EQ(Raw(edPrisInklMva), "112500");
    EXPECT_EQ(manager.Leasing.PrisInklMva(), 112500);
}

TEST_F(LeasingPage, ResultsComeAfterTheDebounceAndMatchTheEngine) {
    FillCase();
    EXPECT_EQ(Shown(calcTerminbelop), "");
    // 999 ms and then 1 ms more fix the limit from both sides: nothing just before the full
    // second, the results exactly on it.
    Wait(999);
    EXPECT_EQ(Shown(calcTerminbelop), "");
    Wait(1);

    const TInputs inputs = CaseInputs();
    const struct {
        TPageCtl ctl;
        const char* key;
        const char* mask;
    } fields[] = {
        {calcLeasingBelop, "LEASINGBELOP", "T0"},
        {calcEffRente, "EFFRNT", "N3"},
        {calcEffRenteExGb, "EFFRNTEXGB", "N3"},
        {calcTerminbelopExMva, "TERMBELOPEXMVA", "T0"},
        {calcTerminbelop, "TERMBELOP", "T0"},
        {calcTotalExMva, "SUMTOTEXMVA", "T0"},
        {calcTotal, "SUMTOT", "T0"},
        {calcSkattefradrag, "SUMSKATTEFF", "T0"},
        {calcMva, "SUMMVA", "T0"},
        {calcNetto, "SUMNETTO", "T0"},
        {calcNettoNV, "SUMNETTONV", "T0"},
    };
    for (const auto& f : fields) {
        const std::string engine = EngineResult(true, inputs, f.key);
        // Without this check a result key the engine does not know could compare empty text with
        // an empty field and pass.
        ASSERT_FALSE(engine.empty()) << f.key;
        EXPECT_EQ(Shown(f.ctl), FormatByMask(engine, f.mask)) << f.key;
    }
    EXPECT_NE(Shown(calcTerminbelop), "0");
    EXPECT_EQ(memo.Text, "");

    // The yearly summary: one row per year of the course and the sum.
    const auto rows = korvant::calc::SplitCourseRows(EngineResult(true, inputs, "FORLOP", 0));
    ASSERT_EQ(page.Grid().size(), rows.size());
    // Five years from February 2025 touch at least five calendar years, and the sum comes on top,
    // so fewer than six rows would mean a cut course.
    ASSERT_GE(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The last course row is the sum and gets a word in the year column; the others show the
        // year from field 1. The amounts come from fields 2, 8 and 9 of the leasing course.
        const bool sum = i + 1 == rows.size();
        EXPECT_EQ(page.Grid()[i][0], sum ? "Sum" : rows[i][1]) << i;
        EXPECT_EQ(page.Grid()[i][1], T0(rows[i][2])) << i;
        EXPECT_EQ(page.Grid()[i][2], T0(rows[i][8])) << i;
        EXPECT_EQ(page.Grid()[i][3], T0(rows[i][9])) << i;
    }
    EXPECT_EQ(page.Grid()[0][0], "2025");

    // A change empties the results at once; they come back a second later.
    Type(edRentesats, "7,5");
    // Old figures must not stand beside changed inputs, so the fields are emptied by the change
    // itself and the grid shrinks to a single row before the clock moves.
    EXPECT_EQ(Shown(calcTerminbelop), "");
    EXPECT_EQ(page.Grid().size(), 1u);
    Wait();
    EXPECT_NE(Shown(calcTerminbelop), "");
}

TEST_F(LeasingPage, FaultsShowTheEngineTextAndNoFigure) {
    struct Case {
        const char* what;
        TPageCtl field;
        const char* value;
        const char* text;  // UTF-8
    } cases[] = {
        {"no price", edPrisInklMva, "", "Kjøpspris for leasingobjekt er ikke gitt"},
        {"an advance above the price", edForskudd, "900000",
         "Forskudd for leasingavtalen kan ikke være større enn leasingbeløp"},
        {"a residual value above the price", edSluttverdi, "900000",
         "Gjenkjøpsverdi er satt større en beregnet leasingbeløp"},
        {"no duration", edVarighetY, "0", "Varighet for leasingavtale er ikke gitt"},
        {"a hundred years", edVarighetY, "100", "Lånet løper for lenge"},
        {"the 31st of February", edStartAvtale, "31.02.2025", "Startdato ikke gitt"},
    };
    // Each case starts from a complete, calculated page and spoils one field. The check for a
    // figure before the fault proves that the empty fields afterwards come from the fault and not
    // from a page that never calculated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillCase();
        Wait();
        ASSERT_NE(Shown(calcTerminbelop), "");
        Type(c.field, c.value);
        Wait();
        // The engine's message arrives in cp1252, while the expected texts in the table are UTF-8.
        EXPECT_EQ(korvant::platform::cp1252ToUtf8(memo.Text), c.text);
        for (TPageCtl r :
             {calcLeasingBelop, calcEffRente, calcTerminbelop, calcTotal, calcNetto, calcNettoNV})
            EXPECT_EQ(Shown(r), "") << NameOf(r);
        // A fault leaves the grid as a change does: one row, with no amount in it.
        EXPECT_EQ(page.Grid().size(), 1u);
        EXPECT_EQ(page.Grid()[0][1], "");
    }
}

TEST_F(LaanPage, TheLoanAmountIsPricePlusIncludedCostsLessEquity) {
    Check(edMvaPliktigJa, true);  // so that "MVA av innkjøpspris" may be chosen
    Check(edLaanebelopInklMva, true);
    Type(edPrisInklMva, "250000");
    Type(edEtableringsgebyr, "2500");
    Type(edEgenKap, "50000");
    // 250000 + 2500 - 50000 = 202500. The field, the rules and the calculation are asked in turn,
    // since each holds its own copy of the amount.
    EXPECT_EQ(Raw(edLaanebelop), "202500");
    EXPECT_EQ(rules.LoanAmount(), 202500);
    EXPECT_EQ(manager.Laan.Belop(), 202500);

    // A typed loan amount turns the sum around and the equity gives way: 252500 - 150000 = 102500.
    // From here the equity is held and the loan follows again.
    Type(edLaanebelop, "150000");
    EXPECT_EQ(Raw(edEgenKap), "102500");
    EXPECT_EQ(manager.Laan.EgenKap(), 102500);

    // Leaving out the fee and adding a duty.
    Check(edLaanebelopInklEtablGb, false);
    // The base drops to 250000, so 250000 - 102500 = 147500. The duty of 10000 then raises the
    // loan to 157500 until its own box is cleared.
    EXPECT_EQ(Raw(edLaanebelop), "147500");
    Type(edImportAvgift, "10000");
    EXPECT_EQ(Raw(edLaanebelop), "157500");
    Check(edLaanebelopInklImpAvg, false);
    EXPECT_EQ(Raw(edLaanebelop), "147500");

    // Without "MVA av innkjøpspris" the base is the price excluding VAT.
    Check(edLaanebelopInklMva, false);
    // 250000 / 1,25 = 200000, and less the equity of 102500 that leaves 97500.
    EXPECT_EQ(Raw(edLaanebelop), "97500");
}

TEST_F(LaanPage, TheObjectsVatDecidesTheLoanAmountsVatBox) {
    Type(edPrisInklMva, "250000");
    Type(edEtableringsgebyr, "2500");
    Type(edEgenKap, "50000");
    // Not registered for VAT: the VAT is financed and cannot be left out.
    EXPECT_TRUE(page.Checked(edLaanebelopInklMva));
    EXPECT_FALSE(page.Field(edLaanebelopInklMva).Enabled);
    EXPECT_EQ(Raw(edLaanebelop), "202500");

    // Registering makes the box available but does not clear it. Once the user clears it, the base
    // is the exclusive price: 200000 + 2500 - 50000 = 152500.
    Check(edMvaPliktigJa, true);
    EXPECT_TRUE(page.Field(edLaanebelopInklMva).Enabled);
    EXPECT_TRUE(page.Checked(edLaanebelopInklMva));
    Check(edLaanebelopInklMva, false);
    EXPECT_EQ(Raw(edLaanebelop), "152500");

    // An object without VAT: the box goes off and out of reach, the loan follows the one price.
    Check(edMvaBelagtJa, false);
    EXPECT_FALSE(page.Checked(edLaanebelopInklMva));
    EXPECT_FALSE(page.Field(edLaanebelopInklMva).Enabled);
    EXPECT_EQ(Raw(edPrisExMva), "250000");
    // The box is off, yet the loan is the full 202500 again: without VAT the exclusive price
    // equals the inclusive one, 250000.
    EXPECT_EQ(Raw(edLaanebelop), "202500");
    EXPECT_EQ(page.Field(LabelPrisInklMva).Caption, "Pris");

    // When the object gets VAT back, the box comes back checked although it was cleared by hand
    // earlier in this test.
    Check(edMvaBelagtJa, true);
    EXPECT_TRUE(page.Checked(edLaanebelopInklMva));
    EXPECT_TRUE(page.Field(edLaanebelopInklMva).Enabled);
    EXPECT_EQ(Raw(edPrisExMva), "200000");
    EXPECT_EQ(Raw(edLaanebelop), "202500");
}

TEST_F(LaanPage, ANewCalculationTakesTheLoansVatBoxFromTheObject) {
    struct Case {
        bool belagt, pliktig, inklMva, enabled;
        const char* loan;
    } cases[] = {
        {true, false, true, false, "250000"},  // not registered: the VAT is financed
        {true, true, true, true, "250000"},
        {false, false, false, false, "250000"},  // no VAT on the object: one price
        {false, true, false, false, "250000"},
    };
    // The flags in the trace print as digits, so "10" is an object with VAT and a lessee not
    // registered. The loan is 250000 in all four cases because neither fee nor equity is entered
    // and the price in the base comes to that either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.belagt) + std::to_string(c.pliktig));
        // As the defaults arrive (and as a file may have left the box): the opposite state.
        rules.BeginUpdate();
        Check(edMvaBelagtJa, c.belagt);
        Check(edMvaPliktigJa, c.pliktig);
        Check(edLaanebelopInklMva, !c.inklMva);
        Type(edPrisInklMva, "250000");
        Type(edPrisExMva, c.belagt ? "200000" : "250000");
        // Inside the update bracket the handlers merely pass values on, so the box still has the
        // wrong state here. This call must set it, its enabled state and the loan amount from the
        // object's two VAT flags.
        rules.NewCalculation();
        rules.EndUpdate();
        EXPECT_EQ(page.Checked(edLaanebelopInklMva), c.inklMva);
        EXPECT_EQ(page.Field(edLaanebelopInklMva).Enabled, c.enabled);
        EXPECT_EQ(Raw(edLaanebelop), c.loan);
        EXPECT_EQ(manager.Laan.Belop(), 250000);
    }
}

TEST_F(LaanPage, AmountsThatDoNotAddUpAreSetRightAtTheNextCalculation) {
    struct Case {
        const char* what;
        TPageCtl typed;
        const char* value;
        const char* equityBefore;
    } cases[] = {
        {"an equity above the price", edEgenKap, "800000", "800000"},
        {"a loan amount above the price", edLaanebelop, "900000", "-272500"},
    };
    // The base is 625000 + 2500 = 627500. A loan of 900000 thus gives an equity of 627500 - 900000
    // = -272500, and an equity of 800000 stands as typed. Neither is touched while typing; the
    // correction waits for the calculation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillCase();
        Wait();
        Type(c.typed, c.value);
        EXPECT_EQ(Raw(edEgenKap), c.equityBefore);
        Wait();
        // The whole base is lent; the equity field is empty.
        EXPECT_EQ(Raw(edEgenKap), "");
        EXPECT_EQ(Raw(edLaanebelop), "627500");
        EXPECT_EQ(manager.Laan.Belop(), 627500);
        EXPECT_EQ(manager.Laan.EgenKap(), 0);
        // The correction is a change: the figures come again a second later.
        EXPECT_TRUE(manager.Laan.Timer().isActive());
        // The first wait ran the calculation that corrected the amounts, and this second one runs
        // the calculation started by that correction. The timer must then be at rest, or the page
        // would keep correcting itself without end.
        Wait();
        EXPECT_FALSE(manager.Laan.Timer().isActive());
        EXPECT_NE(Shown(calcTerminbelop), "");
        EXPECT_EQ(memo.Text, "");
    }
}

TEST_F(LaanPage, ResultsAfterTheDebounceMatchTheEngine) {
    FillCase();
    EXPECT_EQ(Raw(edLaanebelop), "527500");
    Wait();
    // The inputs are written as the page should send them: rates with a comma and four decimals,
    // flags as TRUE, and an LBELOP of 625000 + 2500 - 100000 = 527500.
    const TInputs inputs = {{"INVESTERING", "625000"}, {"INVESTERINGEXMVA", "500000"},
                            {"IMPORTAVGIFT", "0"},     {"RNTSATS", "5,9000"},
                            {"TERMLEN", "30"},         {"DATO", "01.02.2025"},
                            {"LOPETIDY", "5"},         {"LOPETIDM", "0"},
                            {"PROVISJON", "60"},       {"ETBLGBYR", "2500"},
                            {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
                            {"INFLASJON", "0,0000"},   {"SALGSDATO", ""},
                            {"SALGSPRIS", "0"},        {"AVSKRSATS", "0,0000"},
                            {"LNTYPE", "Annuitet"},    {"LBELOP", "527500"},
                            {"EGENKAP", "100000"},     {"SLUTTSLD", "0"}};
    const struct {
        TPageCtl ctl;
        const char* key;
        const char* mask;
    } fields[] = {
        {calcEffRente, "EFFRNT", "N3"},
        {calcEffRenteExGb, "EFFRNTEXGB", "N3"},
        {calcTerminbelop, "TERMBELOP", "T0"},
        {calcTotalExMva, "SUMTOTEXMVA", "T0"},
        {calcTotal, "SUMTOT", "T0"},
        {calcSkattefradrag, "SUMSKATTEFF", "T0"},
        {calcMva, "SUMMVA", "T0"},
        {calcNetto, "SUMNETTO", "T0"},
        {calcNettoNV, "SUMNETTONV", "T0"},
    };
    for (const auto& f : fields) {
        const std::string engine = EngineResult(false, inputs, f.key);
        ASSERT_FALSE(engine.empty()) << f.key;
        EXPECT_EQ(Shown(f.ctl), FormatByMask(engine, f.mask)) << f.key;
    }
    const auto rows = korvant::calc::SplitCourseRows(EngineResult(false, inputs, "FORLOP", 0));
    ASSERT_EQ(page.Grid().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The loan course has its two last summary amounts in fields 7 and 8, one place before
        // those of the leasing course.
        EXPECT_EQ(page.Grid()[i][1], T0(rows[i][2])) << i;
        EXPECT_EQ(page.Grid()[i][2], T0(rows[i][7])) << i;
        EXPECT_EQ(page.Grid()[i][3], T0(rows[i][8])) << i;
    }
    EXPECT_EQ(page.Grid().back()[0], "Sum");

    // Serial loan: another instalment.
    const std::string annuity = Shown(calcTerminbelop);
    page.Field(edLaanetype).SetSelectValue("Serie");
    EXPECT_EQ(manager.Laan.LaaneType(), "Serie");
    Wait();
    EXPECT_NE(Shown(calcTerminbelop), annuity);
    EXPECT_NE(Shown(calcTerminbelop), "");
}

// The column numbers count from 1: 3, 9 and 10 pick "1000", "7" and "8" from the first line. Lines
// end with a carriage return, and the last one must not open a fourth row. Amounts get thousands
// separators, also when negative, as in -12.345.
TEST(PageGrid, TheYearlySummaryFillsFromTheLastRowAndLeavesOtherCodesAlone) {
    THeadlessPage page("FrameLeasing", LeasingPageControls());
    FillSummaryGrid(page,
                    "A;2024;1000;2;3;4;5;6;7;8\rX;;1;2;3;4;5;6;7;8\rS;;250000;;;;;;-12345;99\r",
                    {3, 9, 10});
    ASSERT_EQ(page.Grid().size(), 3u);
    EXPECT_EQ(page.Grid()[0], (THeadlessPage::TGridRow{"2024", "1.000", "7", "8"}));
    EXPECT_EQ(page.Grid()[1][0], "");  // a row code other than A and S leaves "År" alone
    EXPECT_EQ(page.Grid()[2], (THeadlessPage::TGridRow{"Sum", "250.000", "-12.345", "99"}));
    FillSummaryGrid(page, "", {3, 9, 10});
    EXPECT_EQ(page.Grid().size(), 3u);  // an empty text leaves the grid alone
}
