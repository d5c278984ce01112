/*
 * Checks the print options of a job type and the ini files that keep them. The first tests work on
 * a bare TPrintOptions: page records, scale, font substitution and page height. The others go
 * through TPrinterSetup, which picks the program's or the user's ini file and fills in a job
 * type's options by the time AddJobType returns. To see what was really stored, a test saves with
 * one setup and reads with a new one on the same two paths.
 */
#include "report/qt/print/print_options.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "support/ini.h"

using namespace korvant::reportqt;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes and the "\r\n" line ends as given. The stream is a temporary that
// closes at the end of the statement, so the file is complete before a setup reads it.
void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Only names the two paths; neither file exists until a test writes or saves it. The folder goes
// with the struct, so the struct must outlive the setups that use it.
struct SetupFiles {
    QTemporaryDir dir;
    fs::path Program() const { return fs::path(dir.path().toStdString()) / "korvant.ini"; }
    fs::path User() const { return fs::path(dir.path().toStdString()) / "user.ini"; }
};

}  // namespace

TEST(PrintOptions, PageRecordIsTheHighestConfiguredNumberNotAboveTheCounter) {
    TPrintOptions o;
    // A maximum of 3 gives four records, 0 to 3, since record 0 exists beside the numbered pages.
    o.SetMaxPageNumber(3);
    o.Page(0).Source = 7;
    o.Page(1).Source = 1;
    o.Page(2).Source = 2;
    o.Page(3).Source = 3;
    struct Case {
        int counter, source;
    };
    // Counters 0 to 3 have a record of their own; 4 and 40 lie above the last one and fall back to
    // record 3.
    for (const Case c : {Case{0, 7}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {40, 3}})
        EXPECT_EQ(o.ForPage(c.counter).Source, c.source) << "counter " << c.counter;

    o.Duplex = 1;
    o.PaperHeight = 2970;
    o.PaperWidth = 2100;
    // Duplex and paper size belong to the whole job and are merged into the record handed out for
    // a page; PaperHeight arrives there as PaperLength.
    const TPageOptions r = o.ForPage(2);
    EXPECT_EQ(r.Duplex, 1);
    EXPECT_EQ(r.PaperLength, 2970);
    EXPECT_EQ(r.PaperWidth, 2100);
}

TEST(PrintOptions, PageIndexOutsideTheConfiguredRangeRaises) {
    TPrintOptions o;
    o.SetMaxPageNumber(2);
    EXPECT_NO_THROW(o.Page(2));
    // The two indexes just outside 0 to 2, one on each side.
    for (int bad : {-1, 3}) {
        try {
            o.Page(bad);
            ADD_FAILURE() << bad;
        } catch (const EPageOptionsIndex& e) {
            EXPECT_STREQ(e.what(), "Page printeroptions index out of bounds");
        }
    }
}

TEST(PrintOptions, ScaleZeroIsOneCharMapsAndPageHeight) {
    TPrintOptions o;
    // A scale of 0 would shrink the page to nothing, so it is taken as 1.
    o.SetScale(0);
    EXPECT_EQ(o.Scale(), 1.0);
    o.SetScale(0.5);
    EXPECT_EQ(o.Scale(), 0.5);
    // An entry counts only with text on both sides of "=", so the second and third give no
    // substitute. The font name is matched without regard to case.
    o.CharMaps = {"Arial=Helvetica", "broken", "Times New Roman=", "Courier=Nimbus Mono"};
    EXPECT_EQ(o.SubstituteFor("ARIAL"), "Helvetica");
    EXPECT_EQ(o.SubstituteFor("Courier"), "Nimbus Mono");
    EXPECT_FALSE(o.SubstituteFor("Times New Roman"));
    EXPECT_FALSE(o.SubstituteFor("broken"));
    EXPECT_FALSE(o.PageHeightTwips());
    o.PageHeight = 1016;  // 4 inches in tenths of a millimetre
    // 1016 / 254 = 4 inches, and 4 * 1440 = 5760 twips. With no PageHeight set, as just above,
    // there is no value.
    EXPECT_EQ(o.PageHeightTwips(), 5760);
}

TEST(PrinterSetup, JobTypesRegisteredAtStartAndUnknownNumbers) {
    SetupFiles f;
    TPrinterSetup setup(f.Program(), f.User());
    RegisterJobTypes(setup);
    ASSERT_EQ(setup.JobTypes().size(), 3u);
    EXPECT_EQ(setup.OptionsFor(1)->Name(), "Rapport/Beregninger");
    EXPECT_EQ(setup.OptionsFor(2)->Name(), "Tilbudsbrev");
    EXPECT_EQ(setup.OptionsFor(3)->Name(), "Avtaleskjema");
    EXPECT_EQ(setup.OptionsFor(4), nullptr);
    EXPECT_EQ(setup.OptionsFor(3)->Owner(), &setup);
    // Adding a number that is already registered gives no second entry.
    setup.AddJobType(2, "Tilbudsbrev");
    EXPECT_EQ(setup.JobTypes().size(), 3u);
}

TEST(PrinterSetup, SavedOptionsAreReadBackPerJobTypeAndPrinter) {
    SetupFiles f;
    {
        TPrinterSetup setup(f.Program(), f.User());
        auto& job = setup.AddJobType(2, "Tilbudsbrev");
        job.PrinterName = "Kontor";
        job.CopyCount = 2;
        job.Duplex = 1;
        job.Watermark = "Forslag";
        job.DeltaX = -30;
        job.DeltaY = 45;
        job.SetScale(0.75);
        job.PaperHeight = 2970;
        job.PaperWidth = 2100;
        job.PageHeight = 1400;
        job.DeviceDefaultFont = true;
        job.CharMaps = {"Arial=Helvetica", "Tahoma=DejaVu Sans"};
        job.SetMaxPageNumber(2);
        // Page 1 gets only a source and page 2 only an orientation, so the checks below can tell
        // whether the two "set" flags are stored separately for each page.
        job.Page(1).SourceSet = true;
        job.Page(1).Source = 3;
        job.Page(2).OrientationSet = true;
        job.Page(2).Orientation = TOrientation::Landscape;
        // A second job type with another printer shows that the jobs do not overwrite each other
        // in the file.
        setup.AddJobType(1, "Rapport/Beregninger").PrinterName = "Annen";
        setup.Save();
    }
    // A fresh setup has nothing in memory from the first, so the values below can only come from
    // the file.
    TPrinterSetup again(f.Program(), f.User());
    auto& job = again.AddJobType(2, "Tilbudsbrev");
    EXPECT_EQ(job.PrinterName, "Kontor");
    EXPECT_EQ(job.CopyCount, 2);
    EXPECT_EQ(job.Duplex, 1);
    EXPECT_EQ(job.Watermark, "Forslag");
    EXPECT_EQ(job.DeltaX, -30);
    EXPECT_EQ(job.DeltaY, 45);
    EXPECT_DOUBLE_EQ(job.Scale(), 0.75);
    EXPECT_EQ(job.PaperHeight, 2970);
    EXPECT_EQ(job.PaperWidth, 2100);
    EXPECT_EQ(job.PageHeight, 1400);
    EXPECT_TRUE(job.DeviceDefaultFont);
    EXPECT_EQ(job.CharMaps, (std::vector<std::string>{"Arial=Helvetica", "Tahoma=DejaVu Sans"}));
    ASSERT_EQ(job.MaxPageNumber(), 2);
    EXPECT_TRUE(job.Page(1).SourceSet);
    EXPECT_EQ(job.Page(1).Source, 3);
    EXPECT_FALSE(job.Page(1).OrientationSet);
    EXPECT_TRUE(job.Page(2).OrientationSet);
    EXPECT_EQ(job.Page(2).Orientation, TOrientation::Landscape);
    EXPECT_FALSE(job.Page(2).SourceSet);
    EXPECT_EQ(again.AddJobType(1, "Rapport/Beregninger").PrinterName, "Annen");
    // With no program file to ask for a common setup, the user's file is the one in use.
    EXPECT_EQ(again.IniPath(), f.User());
}

TEST(PrinterSetup, CommonSetupUnlessTheUserOverridesIt) {
    struct Case {
        bool common, override;
        bool programFile;
    };
    // The program's file is used in one case of four: the common setup is on and the user has not
    // overridden it. An override without a common setup changes nothing.
    for (const Case c : {Case{false, false, false},
                         {true, false, true},
                         {true, true, false},
                         {false, true, false}}) {
        SetupFiles f;
        // Both files hold the same key with different values, so the printer name tells which file
        // was read.
        WriteFile(f.Program(), std::string("[Network]\r\nCommonPrnSetup=") +
                                   (c.common ? "Ja" : "Nei") +
                                   "\r\n[PrintJob1]\r\n"
                                   "PrinterName=Felles\r\n");
        WriteFile(f.User(), std::string("[User]\r\nOverrideCommonPrnSetup=") +
                                (c.override ? "Ja" : "Nei") +
                                "\r\n[PrintJob1]\r\n"
                                "PrinterName=Egen\r\n");
        TPrinterSetup setup(f.Program(), f.User());
        EXPECT_EQ(setup.IniPath(), c.programFile ? f.Program() : f.User());
        EXPECT_EQ(setup.AddJobType(1, "Rapport/Beregninger").PrinterName,
                  c.programFile ? "Felles" : "Egen")
            << c.common << c.override;
    }
}

TEST(PrinterSetup, DamagedFilesGiveTheDefaults) {
    // The first text begins with a zero byte, so it needs the explicit length; without it the
    // string would end there and be empty. In the second, the section "PrintJob1 X" belongs to job
    // 1 on printer X, so its bad values are the ones read.
    const std::string cases[] = {
        std::string("\0\xff\xfe garbage [[[ =\r\n", 18),
        "[PrintJob1]\r\nPrinterName=X\r\n[PrintJob1 X]\r\nCopyCount=-4\r\nScale1=abc\r\n"
        "MaxPageNumber=2000000000\r\nSource1=\r\nOrientation1=9\r\nPaperH1=-1\r\n",
        "[PrintJob1]\r\nPrinterName=X\r\n[PrintJob1 X]\r\nMaxPageNumber=-3\r\n",
    };
    for (const auto& text : cases) {
        SetupFiles f;
        WriteFile(f.User(), text);
        TPrinterSetup setup(f.Program(), f.User());
        auto& job = setup.AddJobType(1, "Rapport/Beregninger");
        EXPECT_GE(job.CopyCount, 0);
        EXPECT_EQ(job.Scale(), 1.0);
        EXPECT_GE(job.PaperHeight, 0);
        // The page count from the file decides how many page records there are, so 2000000000 must
        // be cut to at most 99 and -3 raised to at least 0.
        EXPECT_LE(job.MaxPageNumber(), 99);
        EXPECT_GE(job.MaxPageNumber(), 0);
        for (int n = 1; n <= job.MaxPageNumber(); ++n) {
            // An empty source and an orientation of 9 must leave the page unset instead of storing
            // a made-up choice.
            EXPECT_FALSE(job.Page(n).SourceSet);
            EXPECT_FALSE(job.Page(n).OrientationSet);
        }
    }
}
