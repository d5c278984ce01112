// A calculation file opened without a window: the values reach the pages through the
// calculation file's bindings in the program's order, and the rules run on them as they do
// when the file manager opens a file.
#include "app/ui/calc_file_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/dates.h"

using namespace korvant::ui;
using enum TPageCtl;
namespace fs = std::filesystem;

namespace {

class CalcFileModel : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so different tests do not share files.
        dir_ = fs::temp_directory_path() /
               ("korvant-ui-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& text, const char* name = "kunde.ls") {
        const fs::path p = dir_ / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned. Binary mode keeps the \r\n as written.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Declared before the model, so the date is fixed before the model is built and released only
    // after it is gone. The default start date relies on this.
    korvant::controls::ScopedToday today_{korvant::controls::MakePackedDate(15, 3, 2025)};
    fs::path dir_;
    TCalcFileModel model;
};

}  // namespace

TEST_F(CalcFileModel, OpeningAFileRederivesThePricesAndResultsFollow) {
    model.Open(
        Write("[Kunde]\r\nMvaPliktig=Ja\r\n"
              "[Leasing]\r\nPrisInklMva=125000\r\nPrisExMva=90000\r\nStartAvtale=01.03.2025\r\n"
              "VarighetY=3\r\nRente=6\r\n"
              "[Laan]\r\nPrisInklMva=125000\r\nPrisExMva=100000\r\nBelop=5\r\n"
              "EgenKap=20000\r\nEtablGb=1500\r\n"));
    THeadlessPage& leasing = model.LeasingPage();
    // The price without VAT decides: 90000 × 1.25 = 112500 replaces the stored 125000.
    EXPECT_EQ(leasing.Raw(edPrisInklMva), "112500");
    EXPECT_EQ(model.Manager().Leasing.PrisInklMva(), 112500);
    EXPECT_EQ(leasing.Field(edTerminLengde).Selected(), "1");  // the default term
    EXPECT_EQ(model.Manager().Leasing.Termin(), 1);
    EXPECT_TRUE(model.Manager().Leasing.MvaBelagt());  // no key: checked
    EXPECT_TRUE(model.Manager().Leasing.MvaPliktig());
    EXPECT_NE(leasing.ResultText(calcTerminbelop), "");

    // A stored loan amount that does not add up is replaced; the equity stays.
    THeadlessPage& laan = model.LaanPage();
    // Here the stored prices agree, 100000 × 1.25 = 125000, so this one is unchanged. Only the
    // stored loan amount of 5 has to give way.
    EXPECT_EQ(laan.Raw(edPrisInklMva), "125000");
    EXPECT_EQ(laan.Raw(edLaanebelop), "81500");  // 100 000 + 1 500 - 20 000
    EXPECT_EQ(laan.Raw(edEgenKap), "20000");
    EXPECT_EQ(model.Manager().Laan.Belop(), 81500);
    // The file has no Type key, so this is the default.
    EXPECT_EQ(model.Manager().Laan.LaaneType(), "Annuitet");
    // A customer registered for VAT may choose whether the loan covers the VAT.
    EXPECT_TRUE(laan.Field(edLaanebelopInklMva).Enabled);
    EXPECT_FALSE(laan.Checked(edLaanebelopInklMva));
    // The start date's default is the day the program started.
    EXPECT_EQ(laan.Raw(edStartAvtale), "15.03.2025");
}

// Uses the opposite of several defaults, so a stored choice that was skipped or overwritten during
// opening would show. A no is stored both as "Nei" and as "0".
TEST_F(CalcFileModel, StoredChoicesOpenAsStored) {
    model.Open(
        Write("[Leasing]\r\nMvaBelagt=Nei\r\nPrisInklMva=80000\r\nPrisExMva=80000\r\n"
              "Termin=12\r\nImportAvgift=15000\r\n"
              "[Laan]\r\nType=Serie\r\nMvaBelagt=Nei\r\nPrisInklMva=80000\r\n"
              "PrisExMva=80000\r\n"
              "LaanEtablGb=Nei\r\nLaanImpAvg=0\r\nEtablGb=2000\r\nImportAvgift=5000\r\n"));
    THeadlessPage& leasing = model.LeasingPage();
    EXPECT_FALSE(leasing.Checked(edMvaBelagtJa));
    EXPECT_EQ(leasing.Raw(edPrisExMva), "80000");
    // Without VAT there is only one price, so the second field is locked and the first is labelled
    // simply "Pris".
    EXPECT_FALSE(leasing.Field(edPrisExMva).Enabled);
    EXPECT_EQ(leasing.Field(LabelPrisInklMva).Caption, "Pris");
    EXPECT_TRUE(leasing.Field(laEksImpAvgift1).Visible);
    EXPECT_EQ(model.Manager().Leasing.Termin(), 12);

    THeadlessPage& laan = model.LaanPage();
    EXPECT_EQ(model.Manager().Laan.LaaneType(), "Serie");
    EXPECT_FALSE(laan.Checked(edLaanebelopInklEtablGb));
    EXPECT_FALSE(laan.Checked(edLaanebelopInklImpAvg));
    // The fees of 2000 and 5000 are both left out of the loan by the stored choices, so the amount
    // equals the price. Counting them would give 87000.
    EXPECT_EQ(laan.Raw(edLaanebelop), "80000");
    EXPECT_FALSE(laan.Field(edLaanebelopInklMva).Enabled);
}

// The same model opens two files in a row, and nothing from the first may affect the second. The
// file without VAT is the harder predecessor, as it stores the opposite of the choices checked
// below.
TEST_F(CalcFileModel, AFileOpensTheSameWhateverWasOpenBefore) {
    const std::string withoutVat =
        "[Kunde]\r\nMvaPliktig=Nei\r\n[Laan]\r\nMvaBelagt=Nei\r\nPrisInklMva=90000\r\n"
        "PrisExMva=90000\r\nLaanMva=Ja\r\n";
    const std::string withVat =
        "[Kunde]\r\nMvaPliktig=Ja\r\n[Laan]\r\nPrisInklMva=625000\r\nPrisExMva=500000\r\n"
        "LaanMva=Nei\r\nEgenKap=100000\r\nEtablGb=2500\r\n";
    for (const std::string* before : {&withVat, &withoutVat}) {
        SCOPED_TRACE(before == &withVat ? "after itself" : "after a file without VAT");
        model.Open(Write(*before, "før.ls"));
        model.Open(Write(withVat, "etter.ls"));

        THeadlessPage& laan = model.LaanPage();
        // The stored "MVA av innkjøpspris" and the loan amount it gives.
        EXPECT_FALSE(laan.Checked(edLaanebelopInklMva));
        EXPECT_TRUE(laan.Field(edLaanebelopInklMva).Enabled);
        // 500000 + 2500 - 100000 = 402500. Had the loan still covered the VAT, it would have
        // started from 625000 and given 527500.
        EXPECT_EQ(laan.Raw(edLaanebelop), "402500");
    }
}

// Opening runs the rules, but the file counts as modified only when they arrive at another figure
// than the stored one. In the last case 90000 gives 112500, not the stored 125000. Prices that are
// absent do not count as a change.
TEST_F(CalcFileModel, OpeningAFileWhoseFiguresAddUpChangesNothing) {
    struct Case {
        const char* what;
        const char* file;
        bool changed;
    } cases[] = {
        {"no prices", "[Leasing]\r\nTermin=12\r\n[Laan]\r\nType=Serie\r\n", false},
        {"prices and a loan amount that agree",
         "[Leasing]\r\nPrisInklMva=125000\r\nPrisExMva=100000\r\n"
         "[Laan]\r\nPrisInklMva=125000\r\nPrisExMva=100000\r\nBelop=100000\r\n",
         false},
        {"a price the other does not give",
         "[Leasing]\r\nPrisInklMva=125000\r\nPrisExMva=90000\r\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name, f1.ls and onwards, while the model is reused.
        model.Open(Write(c.file, ("f" + std::to_string(++n) + ".ls").c_str()));
        EXPECT_EQ(model.Db().Modified, c.changed);
    }
}

TEST_F(CalcFileModel, AFileThatCannotBeOpenedLeavesThePagesAsTheyWere) {
    EXPECT_THROW(model.Open(dir_ / "finnes-ikke.ls"), korvant::persist::EIniDbError);
    EXPECT_EQ(model.LeasingPage().Raw(edPrisInklMva), "");
    // An update left on after the exception would leave the rules in the middle of an opening that
    // never finished.
    EXPECT_FALSE(model.LeasingRules().Updating());
}
