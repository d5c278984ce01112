// What the calculation objects make of an engine that fails and of texts that are not what the
// engine should write: readers give 0 or empty text, report streams stay or are emptied, and
// nothing throws.
#include <gtest/gtest.h>

#include <functional>

#include "app/calc/calc_manager.h"
#include "app/calc/error_mng.h"
#include "fake_engine.h"
#include "manual_timer.h"
#include "report/report_table.h"

using namespace korvant::calc;

namespace {

struct Memo : TTextSink {
    std::string text;
    void SetText(const std::string& t) override { text = t; }
};

const char* const kResultKeys[] = {"EFFRNT",      "EFFRNTEXGB",     "TERMBELOP",    "SUMTOT",
                                   "SUMTOTEXMVA", "SUMSKATTEFF",    "SUMMVA",       "SUMNETTO",
                                   "SUMNETTONV",  "TERMBELOPEXMVA", "LEASINGBELOP", "FORLOP"};

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    ManualClock clock;
    fake::Engine& engine = fake::state();
    TCalcManager manager{clock.factory(), fake::api(), fake::api()};
};

// Every reader of a calculation in fault.
void expectNothingRead(TCalc& c) {
    EXPECT_EQ(c.EffRente(), 0);
    EXPECT_EQ(c.EffRenteExGb(), 0);
    EXPECT_EQ(c.Terminbelop(), 0);
    EXPECT_EQ(c.SumTot(), 0);
    EXPECT_EQ(c.SumTotExMva(), 0);
    EXPECT_EQ(c.SumSkatteEff(), 0);
    EXPECT_EQ(c.SumMva(), 0);
    EXPECT_EQ(c.SumNetto(), 0);
    EXPECT_EQ(c.SumNettoNV(), 0);
    EXPECT_EQ(c.CourseText(0), "");
    EXPECT_EQ(c.CourseText(99), "");
}

}  // namespace

TEST_F(BadInputTest, EngineFaultsGiveNoFiguresAndLeaveTheReportsAlone) {
    struct Case {
        const char* what;
        std::function<void(fake::Engine&)> arrange;
        int32_t errorCode;
    } cases[] = {
        {"the engine cannot create a calculation", [](fake::Engine& e) { e.failInitialize = true; },
         -1},
        {"the last input is refused", [](fake::Engine& e) { e.inputCodes["SLUTTSLD"] = 10; }, 10},
        {"every result in fault, a text left in the buffer",
         [](fake::Engine& e) {
             for (const char* k : kResultKeys) {
                 e.results[k] = "123";
                 e.resultCodes[k] = 3;
             }
         },
         3},
        {"an internal failure",
         [](fake::Engine& e) {
             for (const char* k : kResultKeys) {
                 e.results[k] = "T;01.01.2024;7\r";
                 e.resultCodes[k] = -1;
             }
         },
         65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        c.arrange(engine);
        engine.compareText = "S;;1;2;3;4;5;6;7;8;9;10;11;12\r";
        Memo memo;
        TErrorMng status(memo, manager);
        status.SetHideLeasing(false);
        status.SetHideLaan(false);
        EXPECT_NO_THROW({
            manager.Leasing.SetForskudd(50000);  // fresh: nothing open, no fault known yet
            manager.Laan.SetBelop(0);
            // The fault turns up while the report reads the course: no table, stream kept.
            std::string stream = "kept";
            manager.Leasing.WriteCourseReport(stream);
            EXPECT_EQ(stream, "kept");
            manager.Laan.WriteCourseReport(stream);
            EXPECT_EQ(stream, "kept");

            for (TCalc* calc : std::initializer_list<TCalc*>{&manager.Leasing, &manager.Laan}) {
                expectNothingRead(*calc);
                EXPECT_EQ(calc->ErrorCode(), c.errorCode);
                EXPECT_EQ(calc->ErrorText(), fake::errorTextFor(static_cast<int16_t>(c.errorCode)));
            }
            EXPECT_EQ(manager.Leasing.TerminbelopExMva(), 0);
            EXPECT_EQ(manager.Leasing.Leasingbelop(), 0);
            for (const char* name :
                 {"ls.Belop", "ls.Grunnlag", "ls.Leie", "ls.LeieExMva", "ln.Innbet", "ln.Avdrag"})
                EXPECT_EQ(std::get<int32_t>(*manager.ReportValue(name)), 0) << name;
            for (const char* name : {"ls.EffRnt", "ls.EffRntExGb", "ln.EffRnt", "ln.EffRntExGb"})
                EXPECT_EQ(std::get<double>(*manager.ReportValue(name)), 0) << name;

            const int calls = engine.resultCalls;
            manager.Leasing.WriteCourseReport(stream);
            EXPECT_EQ(stream, "kept");
            EXPECT_FALSE(manager.CanCompare());
            EXPECT_EQ(status.Text(), "");  // a fault is no refusal
            manager.WriteCompareReport(stream);
            EXPECT_EQ(stream, "kept");
            EXPECT_EQ(engine.resultCalls, calls);  // nothing more asked of the engine
            status.Refresh();
            EXPECT_EQ(memo.text, "Leasing: " + manager.Leasing.ErrorText() +
                                     "\r\nL\xE5n: " + manager.Laan.ErrorText());
        });
    }
    // No calculation to compare: no text, whatever the engine would answer.
    fake::reset();
    engine.failInitialize = true;
    manager.Leasing.Invalidate();
    manager.Laan.Invalidate();
    engine.compareText = "A;2024;1;2;3;4;5;6;7;8;9;10;11;12\r";
    EXPECT_EQ(manager.CompareText(), "");
    EXPECT_TRUE(engine.compares.empty());
}

TEST_F(BadInputTest, OnlyTheCodeOfTheLastInputStands) {
    engine.inputCodes["RNTSATS"] = 3;  // an earlier key: overwritten by the later codes
    EXPECT_EQ(manager.Leasing.Terminbelop(), 0);
    EXPECT_EQ(manager.Leasing.ErrorCode(), 0);
    EXPECT_EQ(engine.resultCalls, 1);
    engine.inputCodes = {{"SLUTTSLD", -2}};
    manager.Laan.SetBelop(1);
    EXPECT_EQ(manager.Laan.Terminbelop(), 0);
    EXPECT_EQ(manager.Laan.ErrorCode(), 65534);
    EXPECT_EQ(engine.resultCalls, 1);
}

TEST_F(BadInputTest, ResultTextsThatAreNoNumbersReadAsZero) {
    struct Case {
        const char* text;
        int32_t whole;
        double decimal;
    } cases[] = {
        {"", 0, 0},
        {"4711", 4711, 4711},
        {"-5", -5, -5},
        {"7,123", 0, 7.123},
        {"12abc", 0, 12},  // a rate is read by its leading part, a whole number never
        {"<Ukjent funksjon>", 0, 0},
        {"99999999999", 0, 99999999999.0},
        {"1e999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine.results = {{"TERMBELOP", c.text}, {"EFFRNT", c.text}, {"LEASINGBELOP", c.text}};
        manager.Leasing.SetRente(1);
        EXPECT_EQ(manager.Leasing.Terminbelop(), c.whole);
        EXPECT_EQ(manager.Leasing.Leasingbelop(), c.whole);
        EXPECT_DOUBLE_EQ(manager.Leasing.EffRente(), c.decimal);
        EXPECT_EQ(manager.Leasing.ErrorCode(), 0);
    }
}

TEST_F(BadInputTest, MalformedCourseTexts) {
    const std::string dashes7 = "--;--;--;--;--;--;--";
    struct Case {
        const char* what;
        std::string course;
        bool written;
        int rows;          // with the header
        std::string row1;  // the cells of the first data row, joined by ";"
    } cases[] = {
        {"empty", "", true, 1, ""},
        {"too few fields", "T;01.02.2024;5\r", true, 2, "Termin;01.02.2024;5;" + dashes7},
        {"too many fields", "T;d;1;2;3;4;5;6;7;8;9;10;11\r", true, 2, "Termin;d;1;2;3;4;5;6;7;8"},
        {"no CR at the end", "A;2024;1;2;3;4;5;6;7;8\rS;;1;2;3;4;5;6;7;8", true, 3,
         "\xC5rssum;2024;1;2;3;4;5;6;7;8"},
        {"LF after CR", "T;d;1000;;;;;;;\r\nT;d;1;2;3;4;5;6;7;8\r\n", true, 3,
         "Termin;d;1.000;--;--;--;--;--;--;--"},
        {"an amount that is no number", "T;d;abc;2;3;4;5;6;7;8\r", false, 0, ""},
        {"digits then letters", "T;d;1;2;3;4;5;6;7;12x\r", false, 0, ""},
        {"a lone minus", "T;d;-;2\r", false, 0, ""},
        {"two minus signs", "T;d;--5;2\r", false, 0, ""},
        {"a decimal amount", "T;d;1,5;2\r", false, 0, ""},
        {"an amount beyond 64 bits", "T;d;99999999999999999999;2\r", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.results["FORLOP"] = c.course;
        manager.Leasing.SetKjopsPris(0);
        std::string stream = "old";
        EXPECT_NO_THROW(manager.Leasing.WriteCourseReport(stream));
        if (!c.written) {
            EXPECT_EQ(stream, "");  // emptied, never a guessed figure
            continue;
        }
        EXPECT_EQ(stream.rfind("{\\rtf", 0), 0u);
        korvant::report::TRtfReport table;
        manager.Leasing.BuildCourseTable(table);
        ASSERT_EQ(table.RowCount(), c.rows);
        if (c.rows < 2) continue;
        std::string cells;
        for (int i = 0; i < table.Row(1).CellCount(); ++i)
            cells += (i ? ";" : "") + table.Row(1).Cell(i).Text;
        EXPECT_EQ(cells, c.row1);
    }
}

TEST_F(BadInputTest, MalformedComparisonTexts) {
    struct Case {
        const char* what;
        std::string text;
        const char* expected;  // "" = emptied, nullptr = untouched, else the first sum cell
    } cases[] = {
        {"the comparison gives nothing", "", nullptr},
        {"a sum line with too few fields", "S;;5\r", "5\r--\r\r5"},
        {"a sum line with a letter", "S;;5;x;1;1;1;1;1;1;1;1;1;1\r", ""},
        {"a year line with a letter", "A;2024;5;1;1;1;1;1;1;1;1;1;1;1y\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.compareText = c.text;
        std::string stream = "old";
        EXPECT_NO_THROW(manager.WriteCompareReport(stream));
        if (!c.expected) {
            EXPECT_EQ(stream, "old");
        } else if (*c.expected == '\0') {
            EXPECT_EQ(stream, "");
        } else {
            korvant::report::TRtfReport table;
            ASSERT_TRUE(manager.BuildCompareTable(table));
            ASSERT_EQ(table.RowCount(), 2);
            EXPECT_EQ(table.Row(1).Cell(2).Text, c.expected);
            EXPECT_EQ(table.Row(1).Cell(7).Text, "--\r--\r\r0");
            EXPECT_EQ(stream.rfind("{\\rtf", 0), 0u);
        }
    }
}
