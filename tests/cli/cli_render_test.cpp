// korvant-cli render: RTF in, PDF out, with the page count and the first and last words of each
// page, merged with a calculation file first when asked.
#include "cli_test_util.h"

using namespace korvant::cli::test;

namespace {

// An A4 page with 2 cm margins, measured in twips (1440 to the inch). \page forces the second
// page, and \chpgn in the footer makes the page number the last word of each, which is what
// --pages is expected to report.
const std::string kTwoPages =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"
    "{\\footer \\pard\\qc Side \\chpgn\\par}"
    "\\pard Tilbud til kunden p\\'e5 leasing\\par \\pard\\page Andre side slutt\\par }";

// Counts page objects by the character after "/Type /Page": a line feed, a space or a closing
// bracket. The page tree's "/Type /Pages" matches none of the three, and a page object can match
// only one, so nothing is counted twice. ++at steps past the match just found; without it the
// search would find the same place for ever.
int PdfPages(const std::string& pdf) {
    int n = 0;
    for (std::size_t at = 0; (at = pdf.find("/Type /Page\n", at)) != std::string::npos; ++at) ++n;
    for (std::size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++n;
    for (std::size_t at = 0; (at = pdf.find("/Type /Page>", at)) != std::string::npos; ++at) ++n;
    return n;
}

}  // namespace

TEST_F(CliTest, RenderWritesThePdfAndTellsThePages) {
    write("brev.rtf", kTwoPages);
    TRun r = run({"render", path("brev.rtf"), "-o", path("brev.pdf")});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The number in the message is checked against the PDF itself below, so a wrong count in
    // either shows.
    EXPECT_EQ(r.out, "Skrev " + path("brev.pdf") + " (2 sider)\n");
    const std::string pdf = slurp(dir / "brev.pdf");
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(PdfPages(pdf), 2);

    // With --pages the list takes the place of the "Skrev" line. Page 1 starts with "Tilbud" and
    // ends with the footer's 1.
    r = run({"render", path("brev.rtf"), "-o", path("brev.pdf"), "--pages"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "sider: 2\nside 1: Tilbud … 1\nside 2: Andre … 2\n");
}

TEST_F(CliTest, RenderGivesThePdfTitleAndAuthor) {
    write("brev.rtf", kTwoPages);
    // The author has a letter outside ASCII: "Kari Ås" must become 004B 0061 0072 0069 0020 00C5
    // 0073 after the mark FEFF.
    const TRun r = run({"render", path("brev.rtf"), "-o", path("brev.pdf"), "--title",
                        "Tilbud - Leasing", "--author", "Kari Ås"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string pdf = slurp(dir / "brev.pdf");
    // UTF-16 with its byte-order mark, in hexadecimal.
    EXPECT_NE(pdf.find("/Author <FEFF004B0061007200690020"
                       "00C50073>"),
              std::string::npos);
    EXPECT_NE(
        pdf.find("/Title <FEFF00540069006C0062007500640020002D0020004C0065006100730069006E0067>"),
        std::string::npos);
}

TEST_F(CliTest, RenderMergesWithACalculationFileFirst) {
    // The fields are written with escaped braces, as they stand in RTF text; plain braces would be
    // groups.
    write("mal.rtf",
          "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Kunde "
          "\\{Kunde.Navn\\} i \\{Kunde.By\\}\\par }");
    // The name of the town is stored in Windows-1252, F8 for "ø", and must come out as UTF-8 in
    // the page list. There is no footer here, so the last word is the body's own.
    write("kunde.ls", "[Kunde]\r\nNavn=Kari\r\nBy=Troms\xF8\r\n");
    const TRun r = run({"render", path("mal.rtf"), "-o", path("ut.pdf"), "--pages", "--merge-with",
                        path("kunde.ls")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "sider: 1\nside 1: Kunde … Tromsø\n");
}

TEST_F(CliTest, RenderFaults) {
    write("tekst.rtf", "ikke rtf");
    // Old content at the output path, compared after the loop to show that no failed run touched
    // it.
    write("ut.pdf", "gammel");
    write("kunde.ls", "[Kunde]\r\nNavn=Kari\r\n");
    fs::create_directories(dir / "mappe");
    // Exit 1 stands for a file that cannot be used, 2 for a wrong command line. tekst.rtf is no
    // RTF document, yet cases with another fault expect that fault's message, so the options and
    // the calculation file are checked before the document's content.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    } cases[] = {
        {{"render", path("tekst.rtf"), "-o", path("ut.pdf")},
         1,
         "korvant-cli: " + path("tekst.rtf") + " er ikke et RTF-dokument\n"},
        {{"render", path("mangler.rtf"), "-o", path("ut.pdf")},
         1,
         "korvant-cli: finner ikke dokumentet " + path("mangler.rtf") + "\n"},
        {{"render", path("tekst.rtf")},
         2,
         "korvant-cli: render mangler -o UT.pdf (se korvant-cli render --help)\n"},
        {{"render", "-o", path("ut.pdf")},
         2,
         "korvant-cli: render mangler dokument (se korvant-cli render --help)\n"},
        {{"render", path("tekst.rtf"), "-o", path("ut.pdf"), "--merge-with", path("x.ls")},
         1,
         "korvant-cli: finner ikke beregningsfilen " + path("x.ls") + "\n"},
        {{"render", path("tekst.rtf"), "-o", dir.string() + "/./tekst.rtf"},
         2,
         "korvant-cli: -o kan ikke skrive over dokumentet (se korvant-cli render --help)\n"},
        {{"render", path("tekst.rtf"), "-o", path("kunde.ls"), "--merge-with", path("kunde.ls")},
         2,
         "korvant-cli: -o kan ikke skrive over beregningsfilen (se korvant-cli render --help)\n"},
        {{"render", path("tekst.rtf"), "-o", path("ut.pdf"), "--author"},
         2,
         "korvant-cli: --author mangler tekst (se korvant-cli render --help)\n"},
        {{"render", path("tekst.rtf"), "-o", path("ut.pdf"), "--sider"},
         2,
         "korvant-cli: ukjent valg «--sider» (se korvant-cli render --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const TRun r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.err, c.err);
    }
    // What failed wrote nothing; a folder is never replaced by the PDF.
    EXPECT_EQ(slurp(dir / "ut.pdf"), "gammel");
    // The cases that name an input as the output must leave that input as it was.
    EXPECT_EQ(slurp(dir / "tekst.rtf"), "ikke rtf");
    EXPECT_EQ(slurp(dir / "kunde.ls"), "[Kunde]\r\nNavn=Kari\r\n");
    write("brev.rtf", kTwoPages);
    // A valid document this time, so that the folder at the output path is the only thing that can
    // fail.
    const TRun r = run({"render", path("brev.rtf"), "-o", path("mappe")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "korvant-cli: Kan ikke skrive «" + path("mappe") + "»: er en mappe\n");
    EXPECT_TRUE(fs::is_directory(dir / "mappe"));
}

TEST_F(CliTest, RenderHelp) {
    const TRun r = run({"render", "--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out.rfind("Bruk: korvant-cli render FIL.rtf -o UT.pdf", 0), 0u) << r.out;
    // The general help has to list the command too, not only its own page.
    EXPECT_NE(run({"--help"}).out.find("render FIL.rtf -o UT.pdf"), std::string::npos);
}
