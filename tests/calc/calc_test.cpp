#include "app/calc/calc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "fake_engine.h"
#include "manual_timer.h"

using namespace korvant::calc;

namespace {

constexpr TPackedDate date(unsigned d, unsigned m, unsigned y) {
    return (y << 16) | ((m - 1) << 8) | (d - 1);
}

class CalcTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    ManualClock clock;
    fake::Engine& engine = fake::state();
};

std::vector<std::string> keys(const fake::Engine& e) {
    std::vector<std::string> k;
    for (const auto& [key, value] : e.inputs) k.push_back(key);
    return k;
}

std::string valueOf(const fake::Engine& e, const std::string& key) {
    for (const auto& [k, v] : e.inputs)
        if (k == key) return v;
    return "<not sent>";
}

}  // namespace

TEST(CalcTextForms, AsTheEngineReadsThem) {
    EXPECT_EQ(EngineFloat(7.5), "7,5000");
    EXPECT_EQ(EngineFloat(0), "0,0000");
    EXPECT_EQ(EngineFloat(-0.00001), "0,0000");
    EXPECT_EQ(EngineFloat(4.01), "4,0100");
    EXPECT_EQ(EngineFloat(12.34567), "12,3457");
    EXPECT_EQ(EngineInt(250000), "250000");
    EXPECT_EQ(EngineInt(-5), "-5");
    EXPECT_EQ(EngineBool(true), "TRUE");
    EXPECT_EQ(EngineBool(false), "FALSE");
    EXPECT_EQ(EngineDate(0), "");
    EXPECT_EQ(EngineDate(date(1, 3, 2024)), "01.03.2024");
    EXPECT_EQ(EngineDate(date(31, 12, 1999)), "31.12.1999");
}

TEST_F(CalcTest, LeasingInputsAreSentInOrderWithTheirTextForms) {
    TLeasingCalc calc(clock.factory(), fake::api());
    calc.SetPrisInklMva(250000);
    calc.SetRente(7.5);
    calc.SetTermin(12);
    calc.SetMvaBelagt(true);
    calc.SetForskudd(50000);
    calc.Terminbelop();
    const std::vector<std::string> expected{
        "INVESTERING", "INVESTERINGEXMVA", "IMPORTAVGIFT", "RNTSATS",   "TERMLEN",    "DATO",
        "LOPETIDY",    "LOPETIDM",         "PROVISJON",    "ETBLGBYR",  "MVABELAGT",  "MVAPLIKTIG",
        "INFLASJON",   "SALGSDATO",        "SALGSPRIS",    "AVSKRSATS", "FORTSLEIEY", "FORTSLEIEM",
        "KJOPSPRIS",   "FORSKUDD",         "SLUTTSLD"};
    EXPECT_EQ(keys(engine), expected);
    EXPECT_EQ(valueOf(engine, "INVESTERING"), "250000");
    EXPECT_EQ(valueOf(engine, "RNTSATS"), "7,5000");
    EXPECT_EQ(valueOf(engine, "TERMLEN"), "360");
    EXPECT_EQ(valueOf(engine, "DATO"), "");
    EXPECT_EQ(valueOf(engine, "MVABELAGT"), "TRUE");
    EXPECT_EQ(valueOf(engine, "MVAPLIKTIG"), "FALSE");
    EXPECT_EQ(valueOf(engine, "FORSKUDD"), "50000");
}

TEST_F(CalcTest, LoanInputsFollowTheBaseInputs) {
    TLaanCalc calc(clock.factory(), fake::api());
    calc.SetLaaneType("Serie");
    calc.SetBelop(180000);
    calc.SetTermin(0);
    calc.Terminbelop();
    const std::vector<std::string> all = keys(engine);
    const std::vector<std::string> tail(all.end() - 4, all.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"LNTYPE", "LBELOP", "EGENKAP", "SLUTTSLD"}));
    EXPECT_EQ(engine.inputs.size(), 20u);
    EXPECT_EQ(valueOf(engine, "LNTYPE"), "Serie");
    EXPECT_EQ(valueOf(engine, "LBELOP"), "180000");
    EXPECT_EQ(valueOf(engine, "TERMLEN"), "0");
    calc.SetTermin(INT32_MAX);  // nonsense, but no overflow on the way to the engine
    calc.Terminbelop();
    EXPECT_EQ(valueOf(engine, "TERMLEN"), "64424509410");
}

TEST_F(CalcTest, OneEngineCalculationServesEveryReadUntilTheNextChange) {
    TLeasingCalc calc(clock.factory(), fake::api());
    engine.results = {{"TERMBELOP", "4711"}, {"EFFRNT", "7,123"}, {"SUMTOT", "-12"}};
    EXPECT_EQ(calc.Terminbelop(), 4711);
    EXPECT_DOUBLE_EQ(calc.EffRente(), 7.123);
    EXPECT_EQ(calc.SumTot(), -12);
    EXPECT_EQ(calc.SumMva(), 0);  // empty text
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_EQ(engine.capacities.front(), 8086);
    EXPECT_EQ(engine.counts.front(), 0);
    engine.results["TERMBELOP"] = "not a number";
    calc.SetRente(3);
    EXPECT_EQ(calc.Terminbelop(), 0);
    EXPECT_EQ(engine.initialized, 2);
    EXPECT_EQ(engine.terminated, 1);
}

TEST_F(CalcTest, LoanResultsUseTheLargeBufferWithRoomForTheTerminator) {
    TLaanCalc calc(clock.factory(), fake::api());
    engine.results["FORLOP"] = std::string(40000, 'x');  // more than fits
    const std::string course = calc.CourseText(99);
    EXPECT_EQ(course.size(), 32768u);
    EXPECT_EQ(engine.capacities.back(), 32768);
    EXPECT_EQ(engine.counts.back(), 99);
}

TEST_F(CalcTest, SetterWithTheSameValueStillInvalidatesAndRestartsTheTimer) {
    TLeasingCalc calc(clock.factory(), fake::api());
    int invalidated = 0, status = 0;
    calc.OnInvalidated = [&](TCalc&) { ++invalidated; };
    calc.OnStatus = [&](TCalc&) { ++status; };
    calc.SetRente(5);
    clock.advance(600);
    calc.Terminbelop();
    ASSERT_NE(calc.Handle(), 0u);
    calc.SetRente(5);
    EXPECT_EQ(calc.Handle(), 0u);
    EXPECT_EQ(engine.terminated, 1);
    EXPECT_EQ(invalidated, 1);  // only the second change had results on show
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(calc.Timer().isActive());
    EXPECT_EQ(static_cast<ManualClock::Timer&>(calc.Timer()).due(), clock.now() + 1000);
}

TEST_F(CalcTest, BurstOfChangesGivesOneRecalculationASecondAfterTheLast) {
    TLeasingCalc calc(clock.factory(), fake::api());
    std::vector<long long> calculatedAt;
    calc.OnCalculated = [&](TCalc& c) {
        calculatedAt.push_back(clock.now());
        c.Terminbelop();  // as the page does
    };
    for (int i = 0; i < 10; ++i) {
        calc.SetPrisInklMva(100000 + i);
        clock.advance(300);
    }
    clock.advance(5000);
    ASSERT_EQ(calculatedAt.size(), 1u);
    EXPECT_EQ(calculatedAt[0], 2700 + 1000);
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_EQ(valueOf(engine, "INVESTERING"), "100009");
    EXPECT_FALSE(calc.Timer().isActive());
}

TEST_F(CalcTest, ReadBetweenChangeAndTickUsesTheNewInputs) {
    TLaanCalc calc(clock.factory(), fake::api());
    calc.SetBelop(1000);
    calc.Terminbelop();
    calc.SetBelop(2000);
    clock.advance(10);
    calc.Terminbelop();
    EXPECT_EQ(valueOf(engine, "LBELOP"), "2000");
    EXPECT_EQ(engine.initialized, 2);
}

TEST_F(CalcTest, EngineThatCannotCreateACalculation) {
    engine.failInitialize = true;
    TLeasingCalc calc(clock.factory(), fake::api());
    EXPECT_EQ(calc.Terminbelop(), 0);
    EXPECT_EQ(calc.ErrorCode(), -1);
    EXPECT_EQ(calc.CourseText(99), "");
    EXPECT_TRUE(engine.inputs.empty());
    EXPECT_EQ(engine.resultCalls, 0);
    EXPECT_EQ(calc.ErrorText(), fake::errorTextFor(-1));
    std::string stream = "kept";
    calc.WriteCourseReport(stream);
    EXPECT_EQ(stream, "kept");
}

TEST_F(CalcTest, FaultStaysUntilTheNextChangeAndTheTickReportsIt) {
    TLeasingCalc calc(clock.factory(), fake::api());
    engine.resultCodes["TERMBELOP"] = -1;
    int invalidated = 0;
    calc.OnInvalidated = [&](TCalc&) { ++invalidated; };
    calc.OnCalculated = [&](TCalc& c) { c.Terminbelop(); };
    calc.SetPrisInklMva(1);
    clock.advance(1000);
    EXPECT_EQ(calc.ErrorCode(), 65535);  // the engine's -1 as unsigned 16 bits
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(calc.ErrorText(), fake::errorTextFor(-1));
    const int calls = engine.resultCalls;
    EXPECT_DOUBLE_EQ(calc.EffRente(), 0);
    EXPECT_EQ(calc.CourseText(0), "");
    EXPECT_EQ(engine.resultCalls, calls);  // no engine call while in fault
    engine.resultCodes.clear();
    calc.SetPrisInklMva(2);
    EXPECT_EQ(calc.ErrorCode(), 0);
    EXPECT_EQ(calc.ErrorText(), "");
}

TEST_F(CalcTest, TickReportsInOrderCalculatedThenInvalidatedThenStatus) {
    TLaanCalc calc(clock.factory(), fake::api());
    engine.resultCodes["TERMBELOP"] = 1;
    std::vector<std::string> events;
    calc.OnCalculated = [&](TCalc& c) {
        events.push_back("calculated");
        c.Terminbelop();
    };
    calc.OnInvalidated = [&](TCalc&) { events.push_back("invalidated"); };
    calc.OnStatus = [&](TCalc&) { events.push_back("status"); };
    calc.SetBelop(1);
    clock.advance(1000);
    EXPECT_EQ(events, (std::vector<std::string>{"status", "calculated", "invalidated", "status"}));
    // Without a fault the tick only asks for the figures and the status.
    engine.resultCodes.clear();
    events.clear();
    calc.SetBelop(2);
    clock.advance(1000);
    EXPECT_EQ(events, (std::vector<std::string>{"invalidated", "status", "calculated", "status"}));
}

TEST(CalcQtTimer, FiresOnceAfterTheIntervalAndStopCancels) {
    static int argc = 1;
    static char name[] = "calc_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const auto timer = makeQtTimer();
    int fired = 0;
    timer->setTimeout([&] { ++fired; });
    const auto runFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    EXPECT_FALSE(timer->isActive());  // made stopped
    QElapsedTimer since;
    since.start();
    timer->start(40);
    EXPECT_TRUE(timer->isActive());
    while (fired == 0 && since.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(since.elapsed(), 35);
    EXPECT_FALSE(timer->isActive());  // one shot
    runFor(60);
    EXPECT_EQ(fired, 1);
    timer->start(20);
    timer->stop();
    runFor(50);
    EXPECT_EQ(fired, 1);
}
