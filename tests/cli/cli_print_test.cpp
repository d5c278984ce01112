// korvant-cli print: the seven printouts of a private and a business customer's calculation as
// PDF, their key figures against the engine's (korvant-cli calc), and the bad templates.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "cli_test_util.h"

using namespace korvant::cli::test;

namespace {

// The copied templates are found two levels above this folder. The path must not end in a slash,
// since parent_path() would then use up one of its two steps on the slash alone.
const fs::path kData = KORVANT_TEST_DATA;

// Gives a test its own data folder and its own configuration home, so it may delete a template,
// swap the case handler or rewrite the settings without touching the source tree or the
// developer's own setup.
class CliPrint : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(dir / "data");
        // Copies, not the originals: BadTemplatesAreNamedAndNothingIsWritten removes one of these
        // files and overwrites two others.
        for (const auto& e :
             fs::directory_iterator(kData.parent_path().parent_path() / "templates"))
            fs::copy_file(e.path(), dir / "data" / e.path().filename());
        // Record 1 is the case handler whose name the offers must show and whose "0153 Oslo" the
        // letterhead test looks for. EmptyFieldsLeaveNoStrayUnitsOrSeparators replaces it with a
        // record without a postal address.
        write("data/Kontor.idb",
              "[Saksbeh]\r\nNextID=2\r\nRecordCount=1\r\nRecordID0=1\r\n\r\n[Saksbeh#1]\r\n"
              "Navn=Siri Solberg\r\nFirma=Nordisk Finans AS\r\nPostNr=0153\r\nPostSted=Oslo\r\n");
        // SaksbehID picks the record in Kontor.idb by its number, so the two files have to agree:
        // 1 finds Siri Solberg, while 7, used further down, finds nobody.
        write("cfg/Tavlo/Korvant/Korvant.ini", "[User]\r\nSaksbehID=1\r\n");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv() below, which may invalidate the pointer that
        // getenv() returned. hadConfig_ tells a variable that was unset from one that was set but
        // empty, so TearDown() can restore either state.
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        // Set in the test process itself and inherited by the programs it starts, including the
        // one ACalculationWithoutWriteAccessPrints launches without run().
        setenv("XDG_CONFIG_HOME", path("cfg").c_str(), 1);
    }
    // The environment belongs to the whole test process, so a value left behind would reach the
    // tests that run after this one.
    void TearDown() override {
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        CliTest::TearDown();
    }
    // Prints with the fixture's own templates and Kontor.idb. The out name is taken relative to
    // the test folder, and choice is passed on unchecked.
    TRun print(const fs::path& calc, int choice, const std::string& out) {
        return run({"print", calc.string(), "--choice", std::to_string(choice), "--datadir",
                    path("data"), "-o", path(out)});
    }
    // The PDF's text with every run of blanks and line breaks as one space.
    std::string pdfText(const std::string& name) {
        // The text file stays beside the PDF as name.txt. EmptyFieldsLeaveNoStrayUnitsOrSeparators
        // reads it again to see the line breaks that the return value has lost.
        const std::string txt = path(name + ".txt");
        const std::string cmd = "pdftotext " + quote(path(name)) + " " + quote(txt);
        // When pdftotext fails the result is empty, so a search for a wanted text then fails
        // instead of matching something stale.
        if (std::system(cmd.c_str()) != 0) return {};
        // With breaks folded, a sentence that the layout wraps over two lines, or a firm with its
        // contact person on the next line, can be searched for as one string.
        return std::regex_replace(slurp(txt), std::regex("[\\s\\f]+"), " ");
    }
    bool hadConfig_ = false;
    std::string oldConfig_;
};

// "1234567" as the printouts show it: "1.234.567".
std::string T0(long long v) {
    // The sign is taken off first so that it does not count as a digit: -123456 becomes
    // "-123.456", not "-.123.456".
    std::string digits = std::to_string(v < 0 ? -v : v), s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left); i > 0 keeps
        // 123456 from starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) s += '.';
        s += digits[i];
    }
    return (v < 0 ? "-" : "") + s;
}

// The engine's figures of a calculation file, read through korvant-cli calc --format csv.
struct TFigures {
    std::map<std::string, std::string> Key;   // "leasing.Terminbelop" -> "6510"
    long long LeasingPaid = 0, LaanPaid = 0;  // course rows T and G (and IN for the loan)
};

// Two separators in a row give an empty field, but a separator at the end of the line gives none:
// "a;;b;" becomes "a", "", "b". An empty line gives no fields, hence the size checks before a
// caller indexes.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    return f;
}

}  // namespace

// Runs calc once per customer, builds the strings each printout should contain from its CSV, then
// prints the seven choices and searches their text. The expected amounts therefore follow the
// engine, and a changed calculation alone does not break the test.
TEST_F(CliPrint, EverySevenPrintoutCarriesTheEnginesFigures) {
    struct TCase {
        const char* File;
        bool Private;
        const char* Customer;
        const char* Regnr;
    };
    // Customer is what the collapsed text shows: for the firm, its name and the contact person
    // from the next line, joined by one space.
    for (const TCase& c :
         {TCase{"privat.ls", true, "Bjørn Ødegård", "EL12345"},
          TCase{"bedrift.ls", false, "Fjordkraft Anlegg AS Kari Nordmann", "JX4521"}}) {
        SCOPED_TRACE(c.File);
        const fs::path calc = kData / "calc" / c.File;
        const TRun figures = run({"calc", calc.string(), "--format", "csv"});
        // An ASSERT leaves the whole test, so if the first customer fails here the second is not
        // tried.
        ASSERT_EQ(figures.exit, 0) << figures.err;
        TFigures f;
        std::stringstream lines(figures.out);
        for (std::string line; std::getline(lines, line);) {
            const auto x = Split(line);
            // A key figure row has exactly four fields: "nokkeltall;leasing;Terminbelop;6510" is
            // stored as Key["leasing.Terminbelop"] = "6510".
            if (x.size() == 4 && x[0] == "nokkeltall") f.Key[x[1] + "." + x[2]] = x[3];
            // The amount paid stands in field 6 of a leasing row but in field 5 of a loan row, and
            // the size check covers the larger index for both. The first conditional picks the sum
            // to add to, the second the field to read.
            if (x.size() > 6 && x[0] == "forlop" && (x[2] == "T" || x[2] == "G"))
                (x[1] == "leasing" ? f.LeasingPaid : f.LaanPaid) +=
                    std::stoll(x[1] == "leasing" ? x[6] : x[5]);
            if (x.size() > 5 && x[0] == "forlop" && x[1] == "laan" && x[2] == "IN")
                f.LaanPaid += std::stoll(x[5]);
        }
        // at() throws on a key the CSV lacks, which fails the test instead of comparing against an
        // empty amount.
        const auto money = [&](const std::string& key) { return T0(std::stoll(f.Key.at(key))); };
        // The value must contain a comma, which becomes a point for stod() and is put back
        // afterwards. "7,125" is read as 7.125 and shown as "7,13"; without the small addition the
        // exact half would round to the even digit and give "7,12".
        const auto rate = [&](const std::string& key) {  // N2 of the engine's three decimals
            std::string r = f.Key.at(key);
            r[r.find(',')] = '.';
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", std::stod(r) + 1e-9);  // halves up, as shown
            std::string shown = buf;
            shown[shown.find('.')] = ',';
            return shown;
        };
        const std::string leie = "kr " + money("leasing.Terminbelop");
        const std::string innbet = "kr " + money("laan.Terminbelop");
        // Indexed by choice - 1, so the order is that of the choices: 1, 4 and 6 concern the
        // leasing, 2, 5 and 7 the loan, and 3 sets the two against each other.
        const std::vector<std::vector<std::string>> expected = {
            {"Detaljert rapport", leie, money("leasing.SumTot"), rate("leasing.EffRente") + " %"},
            {"Detaljert rapport", innbet, money("laan.SumTot"), rate("laan.EffRente") + " %"},
            {money("leasing.SumTot"), money("laan.SumTot"), "Differanse"},
            {"Tilbud", leie, "kr " + money("leasing.TerminbelopExMva")},
            {"Tilbud", innbet, rate("laan.EffRente") + " %"},
            {"Søknad", leie, c.Regnr},
            {"Søknad", innbet},
        };
        for (int choice = 1; choice <= 7; ++choice) {
            SCOPED_TRACE(choice);
            // A name of its own for each choice keeps the PDFs of choices 4 and 5, which are read
            // again after the loop.
            const std::string out = std::string(c.File) + "-" + std::to_string(choice) + ".pdf";
            const TRun r = print(calc, choice, out);
            ASSERT_EQ(r.exit, 0) << r.err;
            // Only the start of the line is compared, so what follows the path is left open.
            EXPECT_EQ(r.out.rfind("Skrev " + path(out), 0), 0u) << r.out;
            const std::string text = pdfText(out);
            for (const std::string& want : expected[choice - 1])
                EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
            // Choice 3 is not required to name the customer.
            if (choice != 3) {
                EXPECT_NE(text.find(c.Customer), std::string::npos) << text;
            }
            if (choice == 4 || choice == 5) {
                EXPECT_NE(text.find("Siri Solberg"), std::string::npos);
            }
            // First and last occurrence coincide when the name stands there once. They would also
            // be equal if it were missing, but the customer check above has already required it.
            if (!c.Private && choice >= 6) {
                // The application form names the firm once, with its contact person under it.
                EXPECT_EQ(text.find("Fjordkraft Anlegg AS"), text.rfind("Fjordkraft Anlegg AS"))
                    << text;
            }
        }
        // The representative example, for a private customer only.
        const std::string leasingOffer = pdfText(std::string(c.File) + "-4.pdf");
        const std::string laanOffer = pdfText(std::string(c.File) + "-5.pdf");
        if (c.Private) {
            // 40000, 140000 and, for the loan, 362500 belong to privat.ls and must be changed
            // along with that file. With a Leasingbelop of 500000 and 450000 paid, the basis would
            // be 460000, the total 590000 and the credit cost their difference, 130000.
            const long long basis = std::stoll(f.Key.at("leasing.Leasingbelop")) - 40000;
            const long long leasingTotal = f.LeasingPaid + 140000;  // the residual value
            EXPECT_NE(leasingOffer.find("kredittbeløp kr " + T0(basis) +
                                        ", totale kredittkostnader kr " + T0(leasingTotal - basis) +
                                        ", totalt å betale kr " + T0(leasingTotal)),
                      std::string::npos)
                << leasingOffer;
            EXPECT_NE(
                laanOffer.find("kredittbeløp kr " + T0(362500) + ", totale kredittkostnader kr " +
                               T0(f.LaanPaid - 362500) + ", totalt å betale kr " + T0(f.LaanPaid)),
                std::string::npos)
                << laanOffer;
            EXPECT_NE(laanOffer.find("Nedbetalingstid: 5 år"), std::string::npos);
        } else {
            // A business customer's offers must not carry the example at all, so its heading is
            // searched for instead of its amounts.
            EXPECT_EQ(leasingOffer.find("Representativt eksempel"), std::string::npos);
            EXPECT_EQ(laanOffer.find("Representativt eksempel"), std::string::npos);
        }
    }
}

TEST_F(CliPrint, ANameWithRtfCharactersReachesThePdfAsTyped) {
    std::string calc = slurp(kData / "calc" / "privat.ls");
    // The file is Windows-1252, so the letters are written as single bytes. The literal is split
    // after \xD8 because the "de" that follows would otherwise be read as more hexadecimal digits
    // of the same escape.
    const std::string from =
        "Navn=Bj\xF8rn \xD8"
        "deg\xE5rd\r\n";
    // Has to stop the test here: replace() throws when given the position npos.
    ASSERT_NE(calc.find(from), std::string::npos);
    // Braces and the backslash are RTF's own syntax, so a name merged in unescaped would open a
    // group or start a control word instead of being printed.
    calc.replace(calc.find(from), from.size(), "Navn=Bj\xF8rn {\xDDr} \\ \xC6se\r\n");
    write("kunde.ls", calc);
    const TRun r = print(dir / "kunde.ls", 4, "tilbud.pdf");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(pdfText("tilbud.pdf").find("Bjørn {Ýr} \\ Æse"), std::string::npos);
}

TEST_F(CliPrint, WithoutACaseHandlerTheLetterheadLeavesOutItsEmptyLines) {
    const fs::path calc = kData / "calc" / "privat.ls";
    // The control run: with a case handler the address line is there, so its absence further down
    // is due to the missing record.
    ASSERT_EQ(print(calc, 1, "med.pdf").exit, 0);
    // The letterhead's address line; the customer and the seller have places of their own.
    const std::string contact = "0153 Oslo";
    EXPECT_NE(pdfText("med.pdf").find(contact), std::string::npos);
    write("cfg/Tavlo/Korvant/Korvant.ini", "[User]\r\nSaksbehID=7\r\n");  // no such record
    // One report, one offer and one application.
    for (int choice : {1, 4, 7}) {
        SCOPED_TRACE(choice);
        const TRun r = print(calc, choice, "uten.pdf");
        ASSERT_EQ(r.exit, 0) << r.err;
        const std::string text = pdfText("uten.pdf");
        EXPECT_EQ(text.find(contact), std::string::npos) << text;
    }
}

// A calculation with only the figures and a case handler with only a name: no printout shows
// the words or separators that belong to an empty field.
TEST_F(CliPrint, EmptyFieldsLeaveNoStrayUnitsOrSeparators) {
    write("data/Kontor.idb",
          "[Saksbeh]\r\nNextID=2\r\nRecordCount=1\r\nRecordID0=1\r\n\r\n[Saksbeh#1]\r\n"
          "Navn=Siri Solberg\r\nFirma=Nordisk Finans AS\r\n");
    // Pattern is matched byte by byte, so the middle dot and the Norwegian letters are written as
    // their UTF-8 bytes. "\\b0 km" finds a lone "0 km" but neither "10 km" nor "15.000 km", since
    // there the last zero follows another digit.
    struct TArtefact {
        const char* Pattern;
        const char* What;
    };
    // Over the whole text, line breaks as spaces.
    const TArtefact inText[] = {
        {"\\b0 km", "a mileage of 0 km"},
        {"\\bkr ([,.%]|[^0-9 -]|$)", "kr without an amount"},
        {"\xC2\xB7 \xC2\xB7", "two separators in a row"},
        {"(Telefon|Tlf\\.|Org\\.nr\\.) \xC2\xB7", "a label without its value"},
        {"(leasing av|l\xC3\xA5n til) Vi takker", "an offer for no object"},
        {"(M\xC3\xA5nedsl\xC3\xB8nn|inntekt pr\\. mnd\\.|Samlet gjeld|Husleie pr\\. mnd\\.) kr 0",
         "a customer's figure that was never given"},
    };
    // Per line of the page.
    const TArtefact inLine[] = {
        {"^, ", "a place missing before its comma"},
        {"^\xC2\xB7|\xC2\xB7$", "a separator at the end of a line"},
    };
    for (int choice = 1; choice <= 7; ++choice) {
        SCOPED_TRACE(choice);
        const std::string out = "tom-" + std::to_string(choice) + ".pdf";
        const TRun r = print(kData / "calc" / "tom.ls", choice, out);
        ASSERT_EQ(r.exit, 0) << r.err;
        const std::string text = pdfText(out);
        for (const TArtefact& a : inText)
            EXPECT_FALSE(std::regex_search(text, std::regex(a.Pattern))) << a.What << ": " << text;
        // Must come after pdfText(), which wrote this file. It is read raw because the separator
        // and comma rules concern where a line starts and ends.
        std::stringstream lines(slurp(path(out + ".txt")));
        for (std::string line; std::getline(lines, line);) {
            // Trimmed first, form feeds between pages included, so that ^ and $ in the patterns
            // meet the first and last visible characters.
            line = std::regex_replace(line, std::regex("^[\\s\\f]+|\\s+$"), "");
            for (const TArtefact& a : inLine)
                EXPECT_FALSE(std::regex_search(line, std::regex(a.Pattern)))
                    << a.What << ": " << line;
        }
    }
}

TEST_F(CliPrint, BadTemplatesAreNamedAndNothingIsWritten) {
    const fs::path calc = kData / "calc" / "bedrift.ls";
    // The template that choice 5 needs.
    fs::remove(dir / "data" / "tilbud-laan.rtf");
    TRun r = print(calc, 5, "a.pdf");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("tilbud-laan.rtf"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "a.pdf"));

    // Present but not RTF, so the message must give the reason and not just report a missing file.
    write("data/rapport-Vs.rtf", "Dette er ikke RTF");
    r = print(calc, 3, "b.pdf");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("ikke et RTF-dokument"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "b.pdf"));

    // The parenthesis of @FOR is never closed, so this template fails during the merge and not
    // while being opened. The message begins with the name of the error class.
    write("data/rapport-Laan.rtf", "{\\rtf1\\ansi Kunde \\{k.Navn\\}\\par @FOR(i=1 TO\\par}");
    r = print(calc, 2, "c.pdf");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("ERtfCmdParam: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "c.pdf"));

    // A choice outside the range is a usage error and exits with 2; a missing calculation file,
    // just below, exits with 1.
    r = run({"print", calc.string(), "--choice", "8"});
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("1 til 7"), std::string::npos);
    r = run({"print", path("finnes-ikke.ls"), "--choice", "1"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("finner ikke beregningsfilen"), std::string::npos);
}

// The calculation file is only read: a PDF named like it is refused and the file kept.
TEST_F(CliPrint, ThePdfNeverReplacesTheCalculationFile) {
    write("kunde.ls", slurp(kData / "calc" / "privat.ls"));
    // The "/./" makes the output path differ from the input path as text while naming the same
    // file, so comparing the two strings would not be enough to refuse it.
    const TRun r = run({"print", path("kunde.ls"), "--choice", "4", "--datadir", path("data"), "-o",
                        dir.string() + "/./kunde.ls"});
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("-o kan ikke skrive over beregningsfilen"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "kunde.ls"), slurp(kData / "calc" / "privat.ls"));
}

// A calculation without write access (a shared folder, a file made read-only) is only read and
// prints. Root may write anything, so as root the program runs as nobody.
TEST_F(CliPrint, ACalculationWithoutWriteAccessPrints) {
    write("ro/kunde.ls", slurp(kData / "calc" / "privat.ls"));
    fs::create_directories(dir / "ut");
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // A folder needs execute permission for files inside it to be opened. Without write permission
    // nothing can be created there either, so a temporary file beside the calculation would fail.
    const auto pass = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(dir / "ro" / "kunde.ls", readOnly);
    fs::permissions(dir / "ro", readOnly | pass);
    // Open to everyone, because under root the program runs as another user and still has to write
    // its PDF here.
    fs::permissions(dir / "ut", fs::perms::all);
    std::string cmd;
    if (::geteuid() == 0) {
        if (std::system("setpriv --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv mangler: som root kan programmet skrive overalt";
        cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // The command is put together by hand since setpriv may have to stand in front of the program;
    // each argument is quoted for the shell.
    cmd += quote(KORVANT_CLI);
    for (const std::string& a :
         {std::string("print"), path("ro/kunde.ls"), std::string("--choice"), std::string("4"),
          std::string("--datadir"), path("data"), std::string("-o"), path("ut/tilbud.pdf")})
        cmd += " " + quote(a);
    cmd += " >" + quote(path("ut/out.txt")) + " 2>" + quote(path("ut/err.txt"));
    const int status = std::system(cmd.c_str());
    // Given back before the checks: the file in the folder cannot be removed while the folder is
    // write-protected.
    fs::permissions(dir / "ro", fs::perms::owner_all);
    // system() returns a wait status, and WEXITSTATUS means something only once WIFEXITED has
    // confirmed a normal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "ut" / "err.txt");
    EXPECT_TRUE(fs::exists(dir / "ut" / "tilbud.pdf"));
    EXPECT_EQ(slurp(dir / "ro" / "kunde.ls"), slurp(kData / "calc" / "privat.ls"));
}

// The private copy of the calculation holds the customer's data: SIGINT, SIGTERM and SIGHUP
// take it along. The pages are laid out and drawn long after the copy is made, so a signal sent
// as soon as it is there lands while print runs (a run that ended first is tried again).
TEST_F(CliPrint, ASignalTakesThePrivateCopyAlong) {
    // A TMPDIR of its own, so that a file starting with STMP can only come from the run under
    // test.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::vector<std::string> args = {"print",     (kData / "calc" / "privat.ls").string(),
                                           "--choice",  "1",
                                           "--datadir", path("data"),
                                           "-o",        path("ut.pdf")};
    killEachSignalWhileAFileStands(
        [&] { return spawnCli(args, {"TMPDIR=" + tmp.string()}); }, tmp, "STMP",
        [&] {
            // Neither the private copy nor a half-written output beside ut.pdf may remain after
            // the signal.
            EXPECT_EQ(namesStarting(tmp, "STMP"), std::vector<std::string>{});
            EXPECT_EQ(namesStarting(dir, ".korvant-tmp-"), std::vector<std::string>{});
        });
}
