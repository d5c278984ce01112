// The values the templates get: the special keys of each prefix, the customer's name and id,
// today's date, the manager's figures, the representative example and the inserted tables.
#include "app/print/print_fields.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/persist/ini_db.h"
#include "app/ui/calc_file_model.h"
#include "controls/dates.h"
#include "platform/cp1252.h"
#include "report/rtf_stream.h"

using namespace korvant;
using namespace korvant::print;
namespace fs = std::filesystem;

namespace {

// Feeds the fields from an in-memory database instead of a case file. The callbacks capture the
// fixture and look up sections and the case handler when called, so a test can change either one
// after construction and see the effect in its next Field call.
class PrintFields : public testing::Test {
protected:
    PrintFields() {
        db_.New();
        sources_.SectionOf = [this](std::string_view name) { return db_.Section(name); };
        sources_.CaseHandler = [this] { return caseHandler_; };
    }
    void Put(std::string_view section, std::string_view key, std::string_view value) {
        db_.Section(section)->WriteValue(key, value);
    }
    // The field's text as the merge writes it; "<none>" when the name is not ours.
    std::string Field(std::string_view name) {
        // A new field object per lookup, so no state carries over from one expectation to the next
        // and changes to sources_ take effect at once.
        TPrintFields fields(sources_);
        const auto v = fields.GetField(name);
        // A missing value and an empty one are different results: the first means the name is not
        // recognised, the second that it is known but has nothing to print.
        return v ? report::MergeValueText(*v) : "<none>";
    }
    persist::TIniFileDb db_;
    persist::TIniSectionDb* caseHandler_ = nullptr;
    TPrintSources sources_;
};

}  // namespace

TEST_F(PrintFields, SpecialKeysOfTheLeasingAndLoanSections) {
    struct TCase {
        std::vector<std::pair<const char*, const char*>> Values;
        const char* Key;
        const char* Expected;
    };
    // Durations drop a zero part: 3 years and 0 months gives "3 år " with its trailing space kept,
    // 0 and 6 gives "6 mnd", and 2 and 6 gives both. Term codes outside the known set, such as 5,
    // give empty text. The erInkl keys need a non-zero amount as well as "Ja" in the matching loan
    // key, and answer "0" otherwise, whereas the text keys answer with an empty string. Key case
    // varies between rows to show that it does not matter.
    const TCase cases[] = {
        {{{"VarighetY", "3"}, {"VarighetM", "0"}}, "Varighet", "3 år "_cp1252},
        {{{"VarighetY", "0"}, {"VarighetM", "6"}}, "Varighet", "6 mnd"},
        {{{"VarighetY", "2"}, {"VarighetM", "6"}}, "varighet", "2 år 6 mnd"_cp1252},
        {{}, "Varighet", ""},
        {{{"VidereleieY", "1"}, {"VidereleieM", "3"}}, "Videreleie", "1 år 3 mnd"_cp1252},
        {{{"Termin", "1"}}, "Termin", "Måned"_cp1252},
        {{{"Termin", "2"}}, "Termin", "Annenhv"},
        {{{"Termin", "3"}}, "Termin", "Kvartal"},
        {{{"Termin", "4"}}, "Termin", "Tertial"},
        {{{"Termin", "6"}}, "TERMIN", "Halvår"_cp1252},
        {{{"Termin", "12"}}, "Termin", "År"_cp1252},
        {{{"Termin", "5"}}, "Termin", ""},
        {{}, "Termin", ""},
        {{{"MvaBelagt", "Ja"}}, "InklMva", "inkl mva"},
        {{{"MvaBelagt", "TRUE"}}, "ExMva", "eks mva"},
        {{{"MvaBelagt", "Nei"}}, "InklMva", ""},
        {{}, "ExMva", ""},
        {{{"ImportAvgift", "12000"}}, "inklimpavg", "inkl importavgift"},
        {{{"ImportAvgift", "0"}}, "InklImpAvg", ""},
        {{{"EtablGb", "1500"}, {"LaanEtablGb", "Ja"}}, "erInklEtablGb", "1"},
        {{{"EtablGb", "1500"}, {"LaanEtablGb", "Nei"}}, "erInklEtablGb", "0"},
        {{{"EtablGb", "0"}, {"LaanEtablGb", "Ja"}}, "erInklEtablGb", "0"},
        {{{"ImportAvgift", "9000"}, {"LaanImpAvg", "Ja"}}, "erInklImpAvg", "1"},
        {{{"ImportAvgift", "9000"}}, "erInklImpAvg", "0"},
        {{{"Objekt", "Varebil {L2H2}"}}, "Objekt", "Varebil {L2H2}"},
        {{{"Objekt", "Varebil"}}, "objekt", "Varebil"},
        {{}, "Regnr", ""},
    };
    for (const char* prefix : {"ls", "LN"}) {
        // The comparison is case-sensitive on purpose of the two spellings used: "ls" starts with
        // a small l and picks Leasing, "LN" with a capital and picks Laan. Changing the case of a
        // prefix in the list would select the wrong section.
        const char* section = prefix[0] == 'l' ? "Leasing" : "Laan";
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(prefix) + "." + c.Key);
            // Values left from the previous case would otherwise answer for keys that this case
            // means to be absent.
            db_.Section(section)->Values.Clear();
            for (const auto& [k, v] : c.Values) Put(section, k, v);
            EXPECT_EQ(Field(std::string(prefix) + "." + c.Key), c.Expected);
        }
    }
}

TEST_F(PrintFields, CustomerNameAndIdFollowTheCustomerType) {
    Put("Kunde", "FirmaNavn", "Nordmann Transport AS");
    Put("Kunde", "Navn", "Kari Nordmann");
    Put("Kunde", "Fodselsnr", "01017012345");
    Put("Kunde", "Orgnr", "987654321");
    Put("Kunde", "Kundetype", "Bedriftskunde");
    // A company customer gets the firm and the contact person on two lines, parted by a carriage
    // return, which the merge later turns into an RTF line break.
    EXPECT_EQ(Field("k.Navn"), "Nordmann Transport AS\rKari Nordmann");
    EXPECT_EQ(Field("k.ID"), "987654321");
    Put("Kunde", "Kundetype", "privatkunde");  // compared ignoring case
    EXPECT_EQ(Field("K.navn"), "Kari Nordmann");
    EXPECT_EQ(Field("k.id"), "01017012345");
    // No type at all is no private customer.
    db_.Section("Kunde")->WriteValue("Kundetype", "");
    EXPECT_EQ(Field("k.Navn"), "Nordmann Transport AS\rKari Nordmann");
    // The firm's name on its own is read straight from the section and does not depend on the
    // customer type.
    EXPECT_EQ(Field("k.FirmaNavn"), "Nordmann Transport AS");
}

TEST_F(PrintFields, PlainPrefixesReadTheirSectionsAndUnknownNamesAreLeftToTheEngine) {
    Put("Kunde2", "Navn", "Ola Nordmann");
    Put("Selger", "Firma", "Bil & Båt AS"_cp1252);
    Put("Objekt", "Farge", "Rød"_cp1252);
    persist::TIniSectionDb* sb = db_.Section("Saksbeh");
    sb->WriteValue("Navn", "Siri Saksbehandler");
    EXPECT_EQ(Field("k2.Navn"), "Ola Nordmann");
    EXPECT_EQ(Field("SE.firma"), "Bil & Båt AS"_cp1252);
    EXPECT_EQ(Field("o.Farge"), "Rød"_cp1252);
    EXPECT_EQ(Field("sb.Navn"), "");  // no current case handler
    caseHandler_ = sb;
    EXPECT_EQ(Field("sb.Navn"), "Siri Saksbehandler");
    // A known prefix with an absent key reads as empty, while an unknown prefix or a name without
    // a prefix gives no value at all, which leaves it to the engine.
    EXPECT_EQ(Field("k.Mangler"), "");
    EXPECT_EQ(Field("k2.Mangler"), "");
    EXPECT_EQ(Field("ukjent.Navn"), "<none>");
    EXPECT_EQ(Field("Navn"), "<none>");
}

TEST_F(PrintFields, TodayIsTheDateInAnyCase) {
    // The arguments are day, month, year. The override fixes today's date for this scope, so the
    // expected text does not depend on when the test runs.
    controls::ScopedToday today(controls::MakePackedDate(5, 2, 2026));
    EXPECT_EQ(Field("Idag"), "05.02.2026");
    EXPECT_EQ(Field("IDAG"), "05.02.2026");
}

TEST_F(PrintFields, WithoutAFileEverySectionReadsEmpty) {
    // Calling an empty std::function throws, so the fields have to test both callbacks before
    // using them. The flag keys still answer "0" here, since no amount means not included.
    sources_.SectionOf = nullptr;
    sources_.CaseHandler = nullptr;
    EXPECT_EQ(Field("ls.Varighet"), "");
    EXPECT_EQ(Field("ls.erInklEtablGb"), "0");
    EXPECT_EQ(Field("k.Navn"), "");
    EXPECT_EQ(Field("sb.Navn"), "");
}

namespace {

// Runs the fields against a real calculation file, with the manager's computed figures and the
// file's sections coming from the same model. The date is pinned by the first member, so it is in
// force before the model is built and until after the model is destroyed.
class PrintFieldsCalc : public testing::Test {
protected:
    void SetUp() override {
        model_.Open(fs::path(KORVANT_TEST_DATA) / "calc" / "varebil.ls");
        sources_.Manager = &model_.Manager();
        sources_.SectionOf = [this](std::string_view name) { return model_.Db().Section(name); };
    }
    std::string Field(std::string_view name) {
        TPrintFields fields(sources_);
        const auto v = fields.GetField(name);
        return v ? report::MergeValueText(*v) : "<none>";
    }
    controls::ScopedToday today_{controls::MakePackedDate(15, 1, 2025)};
    ui::TCalcFileModel model_;
    TPrintSources sources_;
};

}  // namespace

TEST_F(PrintFieldsCalc, TheManagersFiguresComeFirst) {
    // Amounts come out as bare digits, without thousands separators; grouping is asked for by a
    // format in the template. The rate is written with a decimal comma.
    EXPECT_EQ(Field("ls.Belop"), "500000");
    EXPECT_EQ(Field("ls.Grunnlag"), "450000");
    EXPECT_EQ(Field("LS.LEIE"), "8463");
    EXPECT_EQ(Field("ln.Innbet"), "7822");
    EXPECT_EQ(Field("ln.Rente"), "5,9");
    EXPECT_EQ(Field("ls.Objekt"), "Varebil");  // not the manager's: the file's
}

// 59 monthly rents of 6 825, the last of 6 698, the fee of 3 500 (excl. VAT) and the residual
// 150 000 pay back a basis of 450 000; 59 instalments of 7 822, the last of 7 760, and the fee
// of 2 500 pay back the loan of 402 500 (the engine's course of tests/data/calc/varebil.ls).
TEST_F(PrintFieldsCalc, TheRepresentativeExampleAddsUpFromTheCourse) {
    const TCreditCost ls = LeasingCreditCost(model_.Manager());
    EXPECT_EQ(ls.CreditAmount, 450000);
    // 402 675 + 6 698 + 3 500 + 150 000 = 562 873, which makes the credit cost 112 873.
    EXPECT_EQ(ls.TotalAmount, 59 * 6825 + 6698 + 3500 + 150000);
    EXPECT_EQ(ls.CreditCost, ls.TotalAmount - 450000);
    EXPECT_EQ(Field("ls.Kredittkostnad"), std::to_string(ls.CreditCost));
    EXPECT_EQ(Field("ls.TotaltBelop"), std::to_string(ls.TotalAmount));

    const TCreditCost ln = LaanCreditCost(model_.Manager());
    EXPECT_EQ(ln.CreditAmount, 402500);
    // 461 498 + 7 760 + 2 500 = 471 758, which makes the credit cost 69 258 on a loan of 402 500.
    EXPECT_EQ(ln.TotalAmount, 59 * 7822 + 7760 + 2500);
    EXPECT_EQ(ln.CreditCost, ln.TotalAmount - 402500);
    EXPECT_EQ(Field("ln.kredittkostnad"), std::to_string(ln.CreditCost));
    EXPECT_EQ(Field("ln.TotaltBelop"), std::to_string(ln.TotalAmount));
}

TEST_F(PrintFieldsCalc, ALeasingInFaultHasNoExample) {
    // With both prices at zero there is no basis to finance. The example then has to be zero
    // throughout, not a total made up of fees alone.
    model_.Manager().Leasing.SetPrisInklMva(0);
    model_.Manager().Leasing.SetPrisExMva(0);
    const TCreditCost ls = LeasingCreditCost(model_.Manager());
    EXPECT_EQ(ls.CreditAmount, 0);
    EXPECT_EQ(ls.CreditCost, 0);
    EXPECT_EQ(ls.TotalAmount, 0);
}

TEST_F(PrintFieldsCalc, TheReportEventWritesTheNamedTable) {
    TPrintFields fields(sources_);
    for (const char* name : {"LeasingRapport", "laanrapport", "VSRAPPORT"}) {
        SCOPED_TRACE(name);
        report::TMemoryStream stream;
        fields.MergeStream(name, stream);
        // rfind with start 0 matches at the beginning or not at all, so this checks that an RTF
        // document was written without fixing its contents.
        EXPECT_EQ(stream.Bytes().rfind("{\\rtf1", 0), 0u);
    }
    report::TMemoryStream other;
    // An unknown table name is not an error: nothing is written to the stream.
    fields.MergeStream("Rapport", other);
    EXPECT_TRUE(other.Bytes().empty());
}

TEST_F(PrintFieldsCalc, AMergedTemplateGetsEscapedValuesAndLineBreaks) {
    // The name contains the three characters with a meaning in RTF, both braces and the backslash.
    // Unescaped, they would open or close groups or start control words in the merged document.
    model_.Db().Section("Kunde")->WriteValue("Navn", "Bjørn {Ýr} \\ Åse"_cp1252);
    TPrintFields fields(sources_);
    report::TRtfExtended engine;
    fields.Attach(engine);
    EXPECT_TRUE(engine.StrictFields);
    // Field markers are escaped braces in the RTF source. The [T0] format groups the thousands, so
    // 8463 becomes 8.463, and the unknown field leaves nothing between its two bars.
    report::TRtfStringStream source(
        "{\\rtf1\\ansi \\{k.Navn\\}|\\{ls.Leie[T0]\\}|\\{ukjent.X\\}|\\{Idag\\}\\par}");
    report::TMemoryStream out;
    engine.Convert(source, out);
    EXPECT_NE(
        out.Bytes().find("Nordmann Transport AS\\line Bj\xF8rn \\{\xDDr\\} \\\\ \xC5se|8.463||"
                         "15.01.2025"),
        std::string::npos)
        << out.Bytes();
}
