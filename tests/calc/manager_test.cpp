#include "app/calc/calc_manager.h"

#include <gtest/gtest.h>

#include "app/calc/error_mng.h"
#include "fake_engine.h"
#include "manual_timer.h"
#include "platform/cp1252.h"

using namespace korvant::calc;

namespace {

constexpr TPackedDate date(unsigned d, unsigned m, unsigned y) {
    return (y << 16) | ((m - 1) << 8) | (d - 1);
}

struct Memo : TTextSink {
    std::string text;
    int writes = 0;
    void SetText(const std::string& t) override {
        text = t;
        ++writes;
    }
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    ManualClock clock;
    fake::Engine& engine = fake::state();
    TCalcManager manager{clock.factory(), fake::api(), fake::api()};
    Memo memo;

    void samePremises() {
        for (TCalc* c : std::initializer_list<TCalc*>{&manager.Leasing, &manager.Laan}) {
            c->SetStartAvtale(date(1, 3, 2024));
            c->SetMvaPliktig(true);
            c->SetInflasjon(4.0);
        }
    }
};

}  // namespace

TEST_F(ManagerTest, ComparabilityOfThePremises) {
    TErrorMng status(memo, manager);
    struct Case {
        const char* what;
        TPackedDate laanStart;
        bool laanMva;
        double laanInflasjon;
        bool comparable;
    } cases[] = {
        {"same premises", date(1, 3, 2024), true, 4.0, true},
        {"start dates a day apart", date(2, 3, 2024), true, 4.0, false},
        {"VAT liability differs", date(1, 3, 2024), false, 4.0, false},
        {"4.0 against 4.01", date(1, 3, 2024), true, 4.01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        samePremises();
        status.ShowMessage("");
        manager.Laan.SetStartAvtale(c.laanStart);
        manager.Laan.SetMvaPliktig(c.laanMva);
        manager.Laan.SetInflasjon(c.laanInflasjon);
        EXPECT_EQ(manager.CanCompare(), c.comparable);
        EXPECT_EQ(status.Text(), c.comparable ? "" : std::string(TCalcManager::kRefusal));
    }
    EXPECT_EQ(engine.initialized, 0);  // the test reads the stored fields only
}

TEST_F(ManagerTest, RefusalTextIsWindows1252) {
    EXPECT_EQ(
        std::string(TCalcManager::kRefusal),
        korvant::platform::utf8ToCp1252("Sammenligning kan ikke utføres.\r\nForutsetningene er "
                                        "for ulike.\r\nTrykk på F5 for å utligne forskjellene"));
}

TEST_F(ManagerTest, CalculationInFaultIsSilentlyNotComparable) {
    TErrorMng status(memo, manager);
    engine.resultCodes["TERMBELOP"] = 1;
    manager.Leasing.Terminbelop();
    manager.Laan.SetStartAvtale(date(2, 3, 2024));
    EXPECT_FALSE(manager.CanCompare());
    EXPECT_EQ(status.Text(), "");
}

TEST_F(ManagerTest, ReportValues) {
    engine.results = {{"LEASINGBELOP", "500000"}, {"TERMBELOP", "9000"}, {"EFFRNT", "6,5"}};
    manager.Leasing.SetForskudd(50000);
    manager.Laan.SetRente(4.25);
    EXPECT_EQ(std::get<int32_t>(*manager.ReportValue("ls.Grunnlag")), 450000);
    EXPECT_EQ(std::get<int32_t>(*manager.ReportValue("LS.BELOP")), 500000);
    EXPECT_EQ(std::get<int32_t>(*manager.ReportValue("ln.Innbet")), 9000);
    EXPECT_EQ(std::get<int32_t>(*manager.ReportValue("ln.Avdrag")), 9000);
    EXPECT_DOUBLE_EQ(std::get<double>(*manager.ReportValue("ln.Rente")), 4.25);
    EXPECT_DOUBLE_EQ(std::get<double>(*manager.ReportValue("ls.EffRnt")), 6.5);
    EXPECT_FALSE(manager.ReportValue("ls.Objekt").has_value());
    EXPECT_FALSE(manager.ReportValue("ls.").has_value());
}

TEST_F(ManagerTest, CompareTextOpensBothCalculationsAndPassesTheirHandles) {
    engine.compareText = "A;2024;1;2;3;4;5;6;7;8;9;10;11;12\r\n";
    EXPECT_EQ(manager.CompareText(), engine.compareText);
    ASSERT_EQ(engine.compares.size(), 1u);
    EXPECT_EQ(engine.compares[0].first, manager.Leasing.Handle());
    EXPECT_EQ(engine.compares[0].second, manager.Laan.Handle());
    EXPECT_NE(manager.Leasing.Handle(), manager.Laan.Handle());
}

TEST_F(ManagerTest, StatusComposition) {
    TErrorMng status(memo, manager);
    engine.resultCodes["TERMBELOP"] = 3;
    manager.Leasing.Terminbelop();
    manager.Laan.Terminbelop();
    status.Reset();
    EXPECT_EQ(memo.text, "");
    EXPECT_TRUE(status.HideLeasing() && status.HideLaan());
    status.SetHideLeasing(false);
    EXPECT_EQ(memo.text, fake::errorTextFor(3));
    status.SetHideLaan(false);
    EXPECT_EQ(memo.text,
              "Leasing: " + fake::errorTextFor(3) + "\r\nL\xE5n: " + fake::errorTextFor(3));
    // A free message wins until a visible alternative reports its status.
    status.ShowMessage("Melding");
    EXPECT_EQ(memo.text, "Melding");
    engine.resultCodes.clear();
    manager.Leasing.SetRente(2);  // OnStatus from the setter
    EXPECT_EQ(status.Text(), "");
    EXPECT_EQ(memo.text, fake::errorTextFor(3));  // the loan's fault remains
}

TEST_F(ManagerTest, HiddenAlternativeNeitherShowsNorClearsTheMessage) {
    TErrorMng status(memo, manager);
    status.Reset();  // customer page: both hidden
    engine.resultCodes["TERMBELOP"] = 3;
    manager.Leasing.Terminbelop();
    status.Refresh();
    EXPECT_EQ(memo.text, "");
    status.ShowMessage("Melding");
    manager.Leasing.SetRente(1);
    EXPECT_EQ(memo.text, "Melding");
    const int writes = memo.writes;
    status.SetHideLaan(true);  // unchanged: nothing happens
    EXPECT_EQ(memo.writes, writes);
}
