/*
 * Checks printing itself, from an RTF text to finished sheets, with PDF files in place of a
 * printer. The fixture's Print drives a TPrinterFormatter directly; other tests go through
 * TRTFDocumentBuilder, which nests print jobs, or through the merge engine with a TMergePrintJob.
 * Hooks such as OnPageEnd, Now and Sources must be set before printing starts, and the PDF is read
 * only after the job has ended. The plain tests at the end of the chain check the rules for
 * watermark places and paper sources without printing.
 */
#include "report/qt/print/printing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <cstdlib>

#include "print_test_util.h"

using namespace korvant::reportqt;
using namespace printtest;

namespace {

// No print system for this program: "no printer installed" is what it sees.
const bool kNoCups = (setenv("CUPS_SERVER", "/nonexistent/korvant-test-cups.sock", 1), true);

// Prints one document to a PDF file and returns the formatter's page count.
struct PrintFixture : ::testing::Test {
    PrintFixture() { EnsureApp(); }
    QTemporaryDir dir;
    QString Out(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    // The setup function runs after the formatter is built and before the first page, which is the
    // time to install hooks. EndPrintJob comes before the return, so a caller can open the PDF at
    // once. The return value counts the pages of the document, not the sheets of all copies.
    int Print(const std::string& rtf, const TPrintOptions& options, const QString& file,
              std::function<void(TPrinterFormatter&)> setup = {}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        TPrinterFormatter formatter(printer, options);
        if (setup) setup(formatter);
        auto doc = Doc(rtf);
        const int pages = formatter.PrintDocument(*doc);
        formatter.EndPrintJob();
        return pages;
    }
};

}  // namespace

TEST_F(PrintFixture, CopiesArePrintedOneAfterTheOther) {
    struct Case {
        int pages, copies, sheets;
    };
    // A copy count of 0 still prints once, so 3 pages give 3 sheets. Two copies of 3 pages give 6
    // sheets, though Print still returns 3.
    for (const Case c : {Case{3, 0, 3}, {3, 1, 3}, {3, 2, 6}, {1, 3, 3}}) {
        TPrintOptions o;
        o.CopyCount = c.copies;
        const QString file = Out("copies.pdf");
        EXPECT_EQ(Print(PagesRtf(c.pages), o, file), c.pages);
        EXPECT_EQ(PdfPages(file), c.sheets) << c.pages << " x " << c.copies;
        const QString text = PdfText(file);
        EXPECT_EQ(text.count(QStringLiteral("Side 1")), std::max(1, c.copies));
    }
}

TEST_F(PrintFixture, PageCounterRunsThroughTheCopies) {
    TPrintOptions o;
    o.CopyCount = 2;
    std::vector<int> ends;
    Print(PagesRtf(2), o, Out("counter.pdf"), [&](TPrinterFormatter& f) {
        f.OnPageEnd = [&](int counter) { ends.push_back(counter); };
    });
    // The counter does not start again with the second copy: its pages 1 and 2 are counted as 3
    // and 4. Page records are chosen by such a counter, so the distinction matters.
    EXPECT_EQ(ends, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PrintFixture, WatermarkAndTimeStampOnEveryPage) {
    TPrintOptions o;
    // The option's own text is not what is looked for on paper: the test sets "x" and searches for
    // "Forslag".
    o.Watermark = "x";
    o.TimeStamp = true;
    const QString file = Out("marks.pdf");
    Print(PagesRtf(2), o, file, [](TPrinterFormatter& f) {
        // A fixed clock makes the stamp predictable.
        f.Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    });
    // Turned text comes out a character a line; the words at the paper's edges are cut.
    const QString text = PdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_GE(text.count(QStringLiteral("Forslag")), 4) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("04.03.202605:06:07")), 2) << text.toStdString();

    const QString plain = Out("plain.pdf");
    Print(PagesRtf(2), TPrintOptions{}, plain);
    EXPECT_FALSE(PdfText(plain).contains(QStringLiteral("Forslag")));
}

TEST_F(PrintFixture, ShortPageHeightPutsSeveralPagesOnASheet) {
    // Pages of 74.2 mm on A4: four fit one sheet (4 x 742 = 2968 <= 2970).
    TPrintOptions o;
    // The unit is a tenth of a millimetre. Five pages fill one sheet with four and put the fifth
    // on a second, so the result is 5 pages but 2 sheets.
    o.PageHeight = 742;
    const QString file = Out("continuous.pdf");
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906"
        "\\paperh16838\\margl567\\margr567\\margt283\\margb283 "
        "\\pard Side 1\\page Side 2\\page Side 3\\page Side 4\\page Side 5"
        "\\par }";
    EXPECT_EQ(Print(rtf, o, file), 5);
    EXPECT_EQ(PdfPages(file), 2);
}

TEST_F(PrintFixture, DocumentWithoutPagesPrintsNothing) {
    TPrintOptions o;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Out("empty.pdf"));
    TPrinterFormatter formatter(printer, o);
    korvant::layout::TBuildDocument doc;
    // Without sections there is nothing to lay out, so no job starts. EndPrintJob must cope with
    // that, and no empty file may be left behind.
    doc.Sections.clear();
    EXPECT_EQ(formatter.PrintDocument(doc), 0);
    formatter.EndPrintJob();
    EXPECT_FALSE(QFile::exists(Out("empty.pdf")));
}

TEST_F(PrintFixture, BuilderNestsJobsAndPrintsStreams) {
    TRTFDocumentBuilder builder;
    // With an output file the builder writes a PDF and needs no installed printer, which this
    // program does not have.
    builder.OutputFile = Out("builder.pdf");
    TPrintOptions o;
    o.CopyCount = 1;
    builder.SetOptions(&o);
    ASSERT_NE(builder.Options(), nullptr);
    builder.BeginPrinting();
    // The second call only raises the nesting count. Printing a stream inside the open job leaves
    // the count at 2, and the PDF is read after the outermost EndPrinting has brought it to 0.
    builder.BeginPrinting();
    EXPECT_EQ(builder.Nesting(), 2);
    korvant::report::TRtfStringStream a(PagesRtf(2));
    korvant::report::TTvFieldComputer host;
    EXPECT_EQ(builder.PrintRTFStream(a, &host), 2);
    EXPECT_EQ(builder.Nesting(), 2);
    builder.EndPrinting();
    EXPECT_EQ(builder.Nesting(), 1);
    builder.EndPrinting();
    EXPECT_EQ(builder.Nesting(), 0);
    EXPECT_EQ(PdfPages(Out("builder.pdf")), 2);
    builder.SetOptions(nullptr);
    EXPECT_EQ(builder.Options(), nullptr);
}

TEST_F(PrintFixture, NoPrinterInstalledSaysSoInNorwegian) {
    // The variable is set while the program's globals are initialised, before a test can ask Qt
    // for printers.
    ASSERT_TRUE(kNoCups);
    TRTFDocumentBuilder builder;
    try {
        builder.BeginPrinting();
        ADD_FAILURE() << "printing began without a printer";
    } catch (const EPrintError& e) {
        EXPECT_NE(std::string(e.what()).find("Ingen skriver er installert"), std::string::npos);
    }
    // A start that fails must not count as an open job; otherwise the next BeginPrinting would be
    // taken for a nested one.
    EXPECT_EQ(builder.Nesting(), 0);
    EXPECT_THROW(TInstalledPrinters().Find("Borte"), EPrinterNotFound);
    try {
        TInstalledPrinters().Find("Borte");
    } catch (const EPrinterNotFound& e) {
        EXPECT_STREQ(e.what(), "Printer \"Borte\" not found");
    }
}

TEST_F(PrintFixture, LoadFileAddsTheExtension) {
    const QString base = Out("brev");
    {
        // The block closes the file, and so writes it out, before the builder reads it. The
        // extension is in capitals, while the name passed to LoadFile has none.
        QFile f(base + ".RTF");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(PagesRtf(2)));
    }
    TRTFDocumentBuilder builder;
    korvant::report::TTvFieldComputer host;
    auto doc = builder.LoadFile(base.toStdString(), &host);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->Sections.empty());
    EXPECT_ANY_THROW(builder.LoadFile(Out("finnes-ikke").toStdString(), &host));
}

TEST(PrintPlaces, WatermarkPlacesAndTimeStampText) {
    // The places are fractions of the paper: 1/10 and 1/8, 2/3 and 0, 1/3 and 1/2, 3/4 and 3/4,
    // 1/5 and 8/9. The last height, 16000 * 8 / 9 = 14222.2, loses its fraction.
    const auto p = WatermarkPlaces(12000, 16000);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].X, 1200);
    EXPECT_EQ(p[0].Y, 2000);
    EXPECT_EQ(p[1].X, 8000);
    EXPECT_EQ(p[1].Y, 0);
    EXPECT_EQ(p[2].X, 4000);
    EXPECT_EQ(p[2].Y, 8000);
    EXPECT_EQ(p[3].X, 9000);
    EXPECT_EQ(p[3].Y, 12000);
    EXPECT_EQ(p[4].X, 2400);
    EXPECT_EQ(p[4].Y, 14222);
    EXPECT_EQ(TimeStampText(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 1))),
              QStringLiteral("31.12.2026 23:59:01"));
}

TEST(PaperSources, SheetSourceFollowsTheSectionsBinsOrThePageRecord) {
    korvant::layout::TBuildSection section;
    section.FirstBin = 3;
    // A bin of 0 means the section names none, which sends the question on to the merge's bins, 1
    // and 2 in the calls below.
    section.OtherBin = 0;
    TPageOptions record;
    record.SourceSet = true;
    record.Source = 5;
    struct Case {
        bool firstPageSections, withSection, firstOfSection;
        int expected;
    } cases[] = {
        {false, true, true, 5},  // the page record, the section's bins not asked
        {true, true, true, 3},   // the section's first-page bin
        {true, true, false, 2},  // no other-pages bin in the section: the merge's
        {true, false, true, 1},  // no section: the merge's first-page bin
        {true, false, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetSource(record, c.firstPageSections, c.withSection ? &section : nullptr,
                              c.firstOfSection, 1, 2),
                  c.expected)
            << c.firstPageSections << c.withSection << c.firstOfSection;
    // With the record's source not set, 0 comes back although the section has a bin, because
    // sections are not asked here. The last call asks them, but neither a section nor the merge
    // has a bin to give.
    record.SourceSet = false;
    EXPECT_EQ(SheetSource(record, false, &section, true, 1, 2), 0);
    EXPECT_EQ(SheetSource(record, true, nullptr, true, 0, 0), 0);
}

TEST(PaperSources, SourceNumbersCountFromOneInThePrintersList) {
    const std::vector<TPaperSource> sources{{"auto", "Automatisk"}, {"tray-1", "Skuff 1"}};
    // Number 0 stands for no choice, so the list index is the number less one: source 2 is
    // sources[1], "tray-1".
    EXPECT_EQ(PaperSourceId(sources, 0), "");
    EXPECT_EQ(PaperSourceId(sources, 1), "auto");
    EXPECT_EQ(PaperSourceId(sources, 2), "tray-1");
    EXPECT_EQ(PaperSourceId(sources, 3), "");  // not offered: the printer's own choice
    EXPECT_EQ(PaperSourceId(sources, -1), "");
    EXPECT_TRUE(PaperSourcesOf("finnes-ikke").empty());  // no print system answers here
    EXPECT_EQ(PaperSourceName("tray-12"), "Skuff 12");
    EXPECT_EQ(PaperSourceName("manual"), "Manuell");
    // A tray name without a number, like an unknown name, is shown unchanged.
    EXPECT_EQ(PaperSourceName("tray-"), "tray-");
    EXPECT_EQ(PaperSourceName("x-vendor-tray"), "x-vendor-tray");
}

TEST(PaperSources, MergeOptionsTakeTheBinsOfTheFirstAndTheFollowingPages) {
    TPrintOptions o;
    o.Duplex = 1;
    o.SetMaxPageNumber(2);
    o.Page(1).SourceSet = true;
    o.Page(1).Source = 2;
    // The number alone has no effect; it counts once SourceSet is true.
    o.Page(2).Source = 4;  // not set: no bin
    const auto m = MergePrintOptions(&o);
    EXPECT_TRUE(m.Duplex);
    EXPECT_EQ(m.FirstPageBin, 2);
    EXPECT_EQ(m.OtherPagesBin, 0);
    o.Page(2).SourceSet = true;
    EXPECT_EQ(MergePrintOptions(&o).OtherPagesBin, 4);
    const auto none = MergePrintOptions(nullptr);
    EXPECT_FALSE(none.Duplex);
    EXPECT_EQ(none.FirstPageBin, 0);
}

TEST_F(PrintFixture, ASheetFromAnotherSourceBeginsANewJob) {
    // Page 1 asks for source 2 and later pages for source 3, which are "tray-1" and "tray-2" in
    // the list given below.
    TPrintOptions o = TwoTrayLetter();
    const QString file = Out("kilder.pdf");
    int jobs = 0;
    // Pages 1 | 2 3 from two trays; the second job is what the file holds at the end.
    EXPECT_EQ(Print(PagesRtf(3), o, file,
                    [&](TPrinterFormatter& f) {
                        f.Sources = std::vector<TPaperSource>{
                            {"auto", "Automatisk"}, {"tray-1", "Skuff 1"}, {"tray-2", "Skuff 2"}};
                        // Read at each page end, so the value left over is the count at the last
                        // page.
                        f.OnPageEnd = [&](int) { jobs = f.Jobs(); };
                    }),
              3);
    EXPECT_EQ(jobs, 2);
    // Both jobs write to the same file name, so the second, with pages 2 and 3, replaces the
    // first.
    EXPECT_EQ(PdfPages(file), 2);
    // Without the printer offering sources, one job.
    EXPECT_EQ(Print(PagesRtf(3), o, file,
                    [&](TPrinterFormatter& f) { f.OnPageEnd = [&](int) { jobs = f.Jobs(); }; }),
              3);
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(PdfPages(file), 3);
}

TEST_F(PrintFixture, TheMergesFirstPageSectionsReachThePrinter) {
    // A template whose second page starts a section of its own (FIRSTPAGE), printed by the
    // merge's print job; the first-page bin of the options feeds each section's first page.
    QFile templ(Out("mal.rtf"));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    templ.write(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906"
        "\\paperh16838 \\sectd\\pard Brev en\\par \\page @FIRSTPAGE\\pard Brev to\\par "
        "\\page\\pard Vedlegg\\par }");
    templ.close();
    TPrintOptions o = TwoTrayLetter();
    korvant::report::TRtfExtended engine;
    // The engine owns the job; this pointer is only for the hook, which runs while the job is
    // printing, and is not used after PrintMerged.
    TMergePrintJob* job = nullptr;
    // Stays -1 if the hook never saw a formatter, which keeps that case apart from a formatter
    // with the setting off.
    int sections = -1;
    engine.DocumentBuilderFactory = [&](const korvant::report::TPrintOptions&) {
        auto j = std::make_unique<TMergePrintJob>(&o, Out("flettet.pdf"));
        job = j.get();
        j->Builder().OnPageEnd = [&](int) {
            if (job->Builder().Formatter())
                sections = job->Builder().Formatter()->FirstPageSections ? 1 : 0;
        };
        return j;
    };
    engine.PrintMerged("Tilbud", Out("mal.rtf").toStdString(), MergePrintOptions(&o));
    EXPECT_TRUE(engine.FirstPageUsed());
    EXPECT_EQ(sections, 1);
    EXPECT_EQ(PdfPages(Out("flettet.pdf")), 3);
    EXPECT_TRUE(PdfText(Out("flettet.pdf")).contains(QStringLiteral("Vedlegg")));
}
