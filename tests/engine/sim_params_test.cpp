// Parameter names, the parameter list and how values are read into the simulation.
#include <gtest/gtest.h>

#include "engine/sim/names.h"
#include "engine/sim/parameters.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

// A simulation whose parameters are applied without running the loan: the run stops at the
// first check when no payout date is given, after the list has been applied.
struct TAppliedSim : TSimulering {
    void Apply() { Run(); }
};

// The last argument receives the index just past the name, which is where the caller goes on to
// look for the equals sign. The first text is nine bytes up to "=", so 9 is expected. Each
// Norwegian letter counts as one byte in both encodings.
TEST(SimNames, FoldingAndWordBoundary) {
    std::size_t end = 0;
    // Windows-1252 Å and Ø, and the old DOS bytes for å (0x86) and ø (0x9B).
    EXPECT_TRUE(NameAt("l\x86nebel\x9Bp=1", 0, "L\xC5NEBEL\xD8P", end));
    EXPECT_EQ(end, 9u);
    EXPECT_TRUE(NameAt("L\xE5NEBEL\xF8P", 0, "L\xC5NEBEL\xD8P", end));
    // A name matches only if the character after it is no letter, digit or underscore. Without
    // that rule TERM would be found at the front of TERMLEN and TERM1, and their values would land
    // in the wrong parameter.
    EXPECT_FALSE(NameAt("TERMLEN", 0, "TERM", end));
    EXPECT_FALSE(NameAt("TERM1", 0, "TERM", end));
    EXPECT_FALSE(NameAt("TERM_", 0, "TERM", end));
    EXPECT_FALSE(NameAt("TERM\xF8", 0, "TERM", end));  // a Norwegian letter is a word character
    EXPECT_TRUE(NameAt("TERM=AROBF", 0, "TERM", end));
    EXPECT_TRUE(SameName("rntsats", "RNTSATS"));
    EXPECT_FALSE(SameName("RNTSAT", "RNTSATS"));
}

TEST(SimNames, EveryNameOfTheTableFindsItsNumber) {
    // Numbers without a name are allowed within the range: for them the inner loop has nothing to
    // check. Number 3 is one, so a parameter text cannot reach it by name, but SetParameter(3,
    // ...) still can, as ValueRules does.
    for (ParamNo n = kFirstParam; n <= kLastParam; ++n)
        for (auto name : ParameterNames(n)) EXPECT_EQ(ParameterByName(name), n) << name;
    EXPECT_EQ(ParameterByName("LOEPETID"), 15);
    EXPECT_EQ(ParameterByName("l\x9Bpetid"), 15);
    EXPECT_EQ(ParameterByName("terminbel\xD8p"), 22);
    EXPECT_EQ(ParameterByName("NOSUCH"), 0);
    EXPECT_TRUE(ParameterNames(3).empty());
}

TEST(SimParameters, TermTermlenAndTermetblAreToldApart) {
    TSimulering s;
    // A line feed separates entries just as a semicolon does, and blanks around the equals sign do
    // not count. Six entries go in and five come out in the order written, since the unknown
    // NOSUCH is dropped without stopping the reading.
    s.SetParameters("TERMETBL=BROX;TERM = AROBF\nTERMLEN=3 MND;TERM1=CAROBF;NOSUCH=1;TERM0 =UR");
    const auto& list = s.Parameters();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Number, 50);
    EXPECT_EQ(list[0].Text, "BROX");
    EXPECT_EQ(list[1].Number, 47);
    EXPECT_EQ(list[1].Text, "AROBF");
    EXPECT_EQ(list[2].Number, 12);
    EXPECT_EQ(list[2].Text, "3 MND");
    EXPECT_EQ(list[3].Number, 48);
    EXPECT_EQ(list[4].Number, 49);
    EXPECT_EQ(list[4].Text, "UR");
}

TEST(SimParameters, NameWithoutEqualsSignIsSkipped) {
    TSimulering s;
    // Reading goes on after the name that lacks its equals sign, so only the second entry, under
    // another name for the rate, reaches the list.
    s.SetParameters("RENTESATS 7;  RNTSATS=5");
    ASSERT_EQ(s.Parameters().size(), 1u);
    EXPECT_EQ(s.Parameters()[0].Text, "5");
}

TEST(SimParameters, CommaAndPointSetTheSameRate) {
    TAppliedSim a, b;
    a.SetParameters("RENTESATS=7,5");
    b.SetParameters("rentesats = 7.5");
    a.Apply();
    b.Apply();
    // Rates are kept as whole thousandths of a percent, so 7,5 becomes 7500.
    EXPECT_EQ(a.Bands[0].Rate, 7500);
    EXPECT_EQ(b.Bands[0].Rate, 7500);
}

TEST(SimParameters, TextIsCutAtNulLineFeedSemicolonAnd255) {
    EXPECT_EQ(CutParameterText("AROBF;X"), "AROBF");
    // The explicit length keeps the NUL inside the view. Built from the plain literal, the view
    // would already end after "AR" and the cut would not be tested.
    EXPECT_EQ(CutParameterText(std::string_view("AR\0OB", 5)), "AR");
    EXPECT_EQ(CutParameterText("AR\nOB"), "AR");
    EXPECT_EQ(CutParameterText(std::string(300, 'B')).size(), 255u);
}

TEST(SimParameters, ValuesEndAtSpaceExceptForWholeTextNumbers) {
    EXPECT_EQ(ParameterValue(47, "  AROBF rest"), "AROBF");
    EXPECT_EQ(ParameterValue(2, "7,5\t8"), "7,5");
    // Whole-text numbers lose only the blanks around the text, because they may hold expressions
    // with blanks inside. The others end at the first blank or tab after the value.
    EXPECT_EQ(ParameterValue(1, " 100 + 5 "), "100 + 5");
    EXPECT_EQ(ParameterValue(22, "STDAVDRAG * 2"), "STDAVDRAG * 2");
    for (ParamNo n : {1, 8, 9, 11, 15, 16, 22, 24, 33}) EXPECT_TRUE(TakesWholeText(n)) << n;
    for (ParamNo n : {2, 7, 12, 17, 47}) EXPECT_FALSE(TakesWholeText(n)) << n;
}

// The entries are applied in list order when Apply runs, so an expression sees what earlier
// entries have set. Months count 30 days and years 360: "2 AAR 6 MND" is 720 + 180 = 900.
TEST(SimParameters, ValueRules) {
    TAppliedSim s;
    s.SetParameter(1, "100 000");  // a space inside a number does not read
    s.SetParameter(1, "1000 * 2");
    s.SetParameter(7, "25,4");
    s.SetParameter(12, "3MND");
    s.SetParameter(13, "1\xC5R 5");  // ends at the space: one year
    s.SetParameter(15, "2 AAR 6 MND");
    // RUND takes a half to the even number, so RUND(2,5) is 2 and the fee becomes 102, not 103.
    s.SetParameter(24, "RUND(2,5) + 100");
    s.SetParameter(14, "6,7 ;13");
    s.SetParameter(17, "365(6)");
    s.SetParameter(3, "RENTESATS+1 x");  // from the rate read so far (0); ends at the space
    s.SetParameter(2, "6,25");
    // A number directly in front of a name multiplies it. The rate was set to 6,25 just above, so
    // this gives 12,5, stored as 12500.
    s.SetParameter(4, "2RNTSATS");
    s.SetParameter(5, "50000,4");
    s.SetParameter(47, "aRoBf");
    s.SetParameter(46, "JA");
    s.SetParameter(2, "oops");  // does not read: the rate stays
    s.SetParameter(21, "TERMINLENGDE+PROVISJON");
    s.Apply();
    EXPECT_EQ(s.YearEndAddition, 90 + 25);
    EXPECT_EQ(s.LoanAmount, 2000);
    EXPECT_EQ(s.TermFee, 25);
    EXPECT_EQ(s.TermDays, 90);
    EXPECT_EQ(s.CapPeriodDays, 360);
    EXPECT_EQ(s.DurationDays, 900);
    EXPECT_EQ(s.EstablishmentFee, 102);
    EXPECT_EQ(s.MonthSet, (1u << 5) | (1u << 6));
    EXPECT_EQ(s.Calendar, 2);
    EXPECT_EQ(s.Bands[1].Rate, 1000);
    EXPECT_EQ(s.Bands[0].Rate, 6250);
    EXPECT_EQ(s.Bands[2].Rate, 12500);
    EXPECT_EQ(s.Bands[1].Limit, 50000);
    EXPECT_EQ(s.TermProgram.View(), "aRoBf");
    EXPECT_TRUE(s.FallingStep);
}

TEST(SimParameters, MonthListAndCalendarTexts) {
    // The hyphen only separates two numbers and does not make a range: months 1 and 12 are set,
    // not the ten between them. Month n is bit n - 1, and numbers outside 1 to 12 are dropped.
    EXPECT_EQ(ParseMonthSet("1-12"), (1u << 0) | (1u << 11));
    EXPECT_EQ(ParseMonthSet("0,13,99,7"), 1u << 6);
    // Only the first 20 characters count.
    EXPECT_EQ(ParseMonthSet("                    5"), 0u);
    EXPECT_EQ(ParseCalendarText("360"), 0);
    EXPECT_EQ(ParseCalendarText("365"), 1);
    EXPECT_EQ(ParseCalendarText("366"), 2);
    EXPECT_EQ(ParseCalendarText("365(6)"), 2);
    // The text must match exactly; a trailing space is enough to give -1, the answer for a text
    // that is no calendar.
    EXPECT_EQ(ParseCalendarText("365 "), -1);
    EXPECT_EQ(ParseCalendarText(""), -1);
}

TEST(SimParameters, LaterEntriesWinAndDatedEntriesWait) {
    TAppliedSim s;
    s.SetParameter(2, "5");
    // From here the entries belong to the change date and are held back, so the rate of 9 does not
    // replace 5. The fees after number 56 are applied at the start again, where the later one
    // wins.
    s.SetParameter(11, "01.06.25");
    s.SetParameter(2, "9");  // from 1 June 2025
    s.SetParameter(56, "");
    s.SetParameter(7, "10");
    s.SetParameter(7, "20");
    s.Apply();
    EXPECT_EQ(s.Bands[0].Rate, 5000);
    EXPECT_EQ(s.TermFee, 20);
}

TEST(SimParameters, SettingAParameterClearsTheRunFlag) {
    TSimulering s;
    // The agreement has to be complete, since a run that ends with an error status does not set
    // the flag and the test would have nothing to clear.
    s.SetParameters(
        "KALENDER=360;TERM=BROF;LBELOP=1200;RENTESATS=6;TERMLEN=30;DSKDTO=01.01.24;"
        "FORFDTO=01.02.24;LOPETID=360;TERMBELOP=100");
    s.EnsureRun();
    EXPECT_TRUE(s.HasRun());
    s.SetParameter(7, "5");
    EXPECT_FALSE(s.HasRun());
}

}  // namespace
}  // namespace korvant::engine
