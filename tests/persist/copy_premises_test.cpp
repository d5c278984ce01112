// Copying premises between the leasing and the loan sections of a calculation file.
#include "app/persist/copy_premises.h"

#include "fake_controls.h"
#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace korvant::persist;
using namespace korvant::persist::test;
using korvant::support::test::TTempDir;

namespace {

class CopyPremises : public testing::Test {
protected:
    CopyPremises() { db_.New(); }
    TIniSectionDb& Leasing() { return *db_.Section("Leasing"); }
    TIniSectionDb& Laan() { return *db_.Section("Laan"); }
    // Writing an empty text drops the key from the section, so a pair with "" stands for a missing
    // value.
    void Fill(TIniSectionDb& s, std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [k, v] : values) s.WriteValue(k, v);
    }

    // Declared before db_, so the links are still registered when the database is destroyed.
    TFakeLinks links_;
    TIniFileDb db_;
};

}  // namespace

TEST_F(CopyPremises, DurationArrivesAsYearsAndMonthsOfAgreementAndContinuedRent) {
    struct TCase {
        const char *y, *m, *vy, *vm;
        const char *toY, *toM;
    };
    // Years add up with years and months with months, and twelve months carry over: 2 years 10
    // months and 5 months of continued rent give 15 months, which is 1 year 3 months, so 3 and 3.
    const TCase cases[] = {
        {"3", "6", "1", "", "4", "6"},    // 3 years 6 months with 1 year of continued rent
        {"2", "10", "0", "5", "3", "3"},  // months beyond a year carry over
        {"", "", "", "", "0", "0"},       // missing keys count 0
        {"1", "x", "", "", "1", "0"},     // not a whole number: 0
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.y) + "/" + c.m + "/" + c.vy + "/" + c.vm);
        Fill(
            Leasing(),
            {{"VarighetY", c.y}, {"VarighetM", c.m}, {"VidereleieY", c.vy}, {"VidereleieM", c.vm}});
        // The empty braces keep the default choices, with which the duration is copied.
        CopyPremiseValues(db_, TCopyDirection::LeasingToLaan, {});
        EXPECT_EQ(Laan().ReadValue("VarighetY"), c.toY);
        EXPECT_EQ(Laan().ReadValue("VarighetM"), c.toM);
        // The loan gets no continued rent of its own: it is already in the sum.
        EXPECT_FALSE(Laan().Values.Has("VidereleieY"));
    }

    // Loan to leasing: the leasing's continued rent is emptied, also in its controls.
    TFakeEdit vy("edVidereleieY"), vm("edVidereleieM");
    Leasing().BindEdit("VidereleieY", &vy);
    Leasing().BindEdit("VidereleieM", &vm);
    // The last case left these empty, so they get values whose removal can be seen below.
    vy.Set("2");
    vm.Set("3");
    Fill(Laan(), {{"VarighetY", "5"}, {"VarighetM", "1"}});
    CopyPremiseValues(db_, TCopyDirection::LaanToLeasing, {});
    EXPECT_EQ(Leasing().ReadValue("VarighetY"), "5");
    EXPECT_EQ(Leasing().ReadValue("VarighetM"), "1");
    EXPECT_EQ(vy.Text, "");
    EXPECT_EQ(vm.Text, "");
    EXPECT_FALSE(Leasing().Values.Has("VidereleieY"));
}

TEST_F(CopyPremises, ValuesGoThroughTheBoundControlsInOrderAndEmptyOnesEmpty) {
    Fill(Leasing(), {{"PrisExMva", "400000"},
                     {"PrisInklMva", "500000"},
                     {"MvaBelagt", "FALSE"},
                     {"Forskudd", "25000"},
                     {"AvskrSats", "20"},
                     {"StartAvtale", "01.02.2025"},
                     {"Sluttsaldo", "100000"},
                     {"Salgsdato", "01.02.2028"},
                     {"Inflasjon", "2,5"}});
    Fill(Laan(), {{"Salgspris", "5000"}, {"Rente", "6,5"}});
    TCalls calls;
    TFakeEdit ex("edPrisExMva"), inkl("edPrisInklMva"), egen("edEgenKap");
    TFakeCheck mva("edMvaBelagtJa");
    SetChangeHandler(&ex, calls.Handler("PrisExMva"));
    SetChangeHandler(&inkl, calls.Handler("PrisInklMva"));
    SetChangeHandler(&mva, calls.Handler("MvaBelagt"));
    SetChangeHandler(&egen, calls.Handler("EgenKap"));
    Laan().BindEdit("PrisExMva", &ex);
    Laan().BindEdit("PrisInklMva", &inkl);
    Laan().BindCheck("MvaBelagt", &mva, true);
    Laan().BindEdit("EgenKap", &egen);
    mva.SetChecked(true);
    calls.Log.clear();

    CopyPremiseValues(db_, TCopyDirection::LeasingToLaan, {});
    // As if the user had typed them: the price excluding VAT first, then including, then VAT.
    EXPECT_EQ(calls.Log,
              (std::vector<std::string>{"PrisExMva", "PrisInklMva", "MvaBelagt", "EgenKap"}));
    EXPECT_EQ(ex.Text, "400000");
    EXPECT_EQ(inkl.Text, "500000");
    EXPECT_FALSE(mva.Checked());
    EXPECT_EQ(egen.Text, "25000");  // the advance becomes the equity
    // No control is bound to these keys in the loan section, so they show that the copy also works
    // on stored values alone.
    for (const char* key : {"AvskrSats", "StartAvtale", "Sluttsaldo", "Salgsdato", "Inflasjon"})
        EXPECT_EQ(Laan().ReadValue(key), Leasing().ReadValue(key)) << key;
    EXPECT_FALSE(Laan().Values.Has("Salgspris"));  // empty at the source: emptied
    EXPECT_EQ(Laan().ReadValue("Rente"), "6,5");   // not a premise of the dialog
    EXPECT_TRUE(db_.Modified);

    // The way back uses the same pairing: the loan's EgenKap becomes the leasing's Forskudd.
    Laan().WriteValue("EgenKap", "40000");
    CopyPremiseValues(db_, TCopyDirection::LaanToLeasing, {});
    EXPECT_EQ(Leasing().ReadValue("Forskudd"), "40000");
    // The controls are locals and go before the fixture's database, so they are unbound while they
    // still exist.
    Laan().UnbindAll();
}

TEST_F(CopyPremises, OnlyTheCheckedGroupsAreCopied) {
    struct TCase {
        // Points to the one flag in TCopyChoices that the case switches on.
        bool TCopyChoices::*choice;
        std::vector<const char*> keys;
    };
    const TCase cases[] = {
        {&TCopyChoices::Pris, {"PrisExMva", "PrisInklMva"}},
        {&TCopyChoices::Mva, {"MvaBelagt"}},
        {&TCopyChoices::EgenKap, {"EgenKap"}},
        {&TCopyChoices::Varighet, {"VarighetY", "VarighetM"}},
        {&TCopyChoices::Salg, {"Salgsdato", "Salgspris"}},
        {&TCopyChoices::SluttVerdi, {"Sluttsaldo"}},
        {&TCopyChoices::Avskrivning, {"AvskrSats"}},
        {&TCopyChoices::Startdato, {"StartAvtale"}},
        {&TCopyChoices::Inflasjon, {"Inflasjon"}},
    };
    // The keys as the leasing names them: its Forskudd stands where the loan has EgenKap, which is
    // why EgenKap is emptied separately below.
    const char* all[] = {"PrisExMva",  "PrisInklMva", "MvaBelagt",   "Forskudd",
                         "VarighetY",  "VarighetM",   "Salgsdato",   "Salgspris",
                         "Sluttsaldo", "AvskrSats",   "StartAvtale", "Inflasjon"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.keys.front());
        for (const char* key : all) {
            // Each source key has a value and the target starts empty, so a line in the target
            // afterwards was put there by this copy.
            Leasing().WriteValue(key, "1");
            Laan().WriteValue(key, "");
        }
        Laan().WriteValue("EgenKap", "");
        TCopyChoices only;
        // Sets all nine flags, true for the case's own and false for the others.
        for (bool TCopyChoices::*b :
             {&TCopyChoices::Pris, &TCopyChoices::Mva, &TCopyChoices::EgenKap,
              &TCopyChoices::Varighet, &TCopyChoices::Salg, &TCopyChoices::SluttVerdi,
              &TCopyChoices::Avskrivning, &TCopyChoices::Startdato, &TCopyChoices::Inflasjon})
            only.*b = b == c.choice;
        CopyPremiseValues(db_, TCopyDirection::LeasingToLaan, only);
        std::size_t copied = 0;
        for (const std::string& line : Laan().Values.Lines()) {
            const std::string key = line.substr(0, line.find('='));
            EXPECT_NE(
                std::find_if(c.keys.begin(), c.keys.end(), [&](const char* k) { return key == k; }),
                c.keys.end())
                << key << " copied";
            ++copied;
        }
        // The loop finds keys that should not be there; the count finds a missing one. Varighet,
        // for example, must give exactly VarighetY and VarighetM.
        EXPECT_EQ(copied, c.keys.size());
    }
}
