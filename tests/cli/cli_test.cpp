/*
 * Runs korvant-cli as a separate program and judges it from outside: by its exit code, what it
 * prints and the files it leaves. The first part covers calculating, comparing, merging, checking
 * templates and packing archives; the second covers output and input paths that are links,
 * devices, pipes or folders, and damaged archives. An exit code of 1 stands for work that failed
 * and 2 for a command line that was refused before any work. Within a test the order matters,
 * since later runs often read or must preserve what earlier ones wrote in the shared test folder.
 */
#include "cli_test_util.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

using namespace korvant::cli::test;

namespace {

// Arguments as the engine takes them: KEY=VALUE with a decimal comma and the date as
// day.month.year.
const std::vector<std::string> kLeasing = {"INVESTERING=500000", "RNTSATS=6,5", "DATO=01.01.2025",
                                           "LOPETIDY=5", "TERMLEN=30"};
// The loan is smaller than the investment, so the known answer below is reckoned from LBELOP and
// not from INVESTERING.
const std::vector<std::string> kLaan = {"INVESTERING=500000", "LBELOP=400000", "RNTSATS=12",
                                        "DATO=01.01.2025",    "LOPETIDY=1",    "TERMLEN=30",
                                        "LNTYPE=Annuitet"};

// head is taken by value and extended, so the shared constants stay as they are and calls can be
// nested to join several lists.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TEST_F(CliTest, EngineLeasingAndLoanKnownAnswers) {
    TRun r = run(with({"engine", "leasing"}, kLeasing));
    ASSERT_EQ(r.exit, 0) << r.err;
    // Result lines have the form key, code, value, and the code is 0 in a run without faults.
    EXPECT_NE(r.out.find("LEASINGBELOP 0 500000\n"), std::string::npos) << r.out;
    // 500 000 at 6,5 % over sixty monthly terms paid in advance: 9 730 a term, 12 065 with
    // the leasing VAT factor 1,24.
    EXPECT_NE(r.out.find("\nTERMBELOPEXMVA 0 9730\n"), std::string::npos) << r.out;
    // 9 730 × 1,24 = 12 065,2, printed in whole kroner. The line feed in front ties the match to
    // the start of a line.
    EXPECT_NE(r.out.find("\nTERMBELOP 0 12065\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUMNETTONV 0 "), std::string::npos);

    // 400 000 at 12 % repaid over twelve monthly terms: the annuity is about 35 539 kroner.
    r = run(with({"engine", "laan"}, kLaan), "");
    ASSERT_EQ(r.exit, 0) << r.err;
    const size_t at = r.out.find("TERMBELOP 0 ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // 12 is the length of "TERMBELOP 0 ", so the number starts right after it; stol() stops at the
    // line's end.
    const long termbelop = std::stol(r.out.substr(at + 12));
    // 400 000 × 0,01 / (1 − 1,01^−12) is about 35 539. The margin of 20 leaves room for how the
    // engine rounds and counts days.
    EXPECT_NEAR(termbelop, 35539, 20);
    EXPECT_EQ(r.out.find("LEASINGBELOP"), std::string::npos);  // leasing only

    // --result restricts the output to the named key, so its line must come first. Only "12," is
    // compared, leaving the decimals open.
    r = run(with({"engine", "laan", "--result", "EFFRNT"}, kLaan));
    EXPECT_EQ(r.out.rfind("EFFRNT 0 12,", 0), 0u) << r.out;
}

TEST_F(CliTest, EngineFaultsPrintTheEnginesTextInUtf8) {
    // The purchase price is left out on purpose. The engine's message is expected on standard
    // output, in the line of the key asked for, while the exit code tells of the failure.
    const TRun r = run({"engine", "leasing", "RNTSATS=5", "--result", "TERMBELOP"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("TERMBELOP "), std::string::npos);
    // The engine's Windows-1252 text arrives as UTF-8 ("ø" as two bytes).
    EXPECT_NE(r.out.find("Feil: Kjøpspris for leasingobjekt er ikke gitt"), std::string::npos)
        << r.out;
    // The byte F8 is "ø" in Windows-1252 and cannot occur in valid UTF-8, so finding it would mean
    // that text slipped through unconverted.
    EXPECT_EQ(r.out.find('\xF8'), std::string::npos);
}

TEST_F(CliTest, EngineCourseRows) {
    TRun r = run(with({"engine", "laan", "--course", "99"}, kLaan));
    ASSERT_EQ(r.exit, 0) << r.err;
    // Carriage returns must be gone, or they would end up in the last field for anyone splitting
    // the rows by line.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    size_t terms = 0;
    std::istringstream lines(r.out);
    // The comparison counts as 1 for a line that starts with "T;" and 0 otherwise. One year of
    // monthly terms must give twelve.
    for (std::string line; std::getline(lines, line);) terms += line.rfind("T;", 0) == 0;
    EXPECT_EQ(terms, 12u) << r.out;
    r = run(with({"engine", "laan", "--course", "0"}, kLaan));
    EXPECT_NE(r.out.find("S;"), std::string::npos) << r.out;
}

TEST_F(CliTest, CompareLeasingAndLoan) {
    const std::vector<std::string> leasing = {"INVESTERING=500000", "RNTSATS=6", "DATO=01.01.2025",
                                              "LOPETIDY=3", "TERMLEN=30"};
    const std::vector<std::string> laan = {"INVESTERING=500000", "LBELOP=500000", "RNTSATS=6",
                                           "DATO=01.01.2025",    "LOPETIDY=3",    "TERMLEN=30",
                                           "LNTYPE=Annuitet"};
    // From the inside out this builds compare --leasing, the leasing keys, --laan, the loan keys.
    // The two markers decide which calculation a key belongs to, so the order cannot be changed.
    TRun r = run(with(with(with({"compare", "--leasing"}, leasing), {"--laan"}), laan));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Resultat 0 (leasing 0, lån 0)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nA;2025;"), std::string::npos);
    EXPECT_NE(r.out.find("\nS;;"), std::string::npos);

    std::vector<std::string> otherStart = laan;
    // Index 3 is the DATO entry of the list above; a key inserted before it would make this
    // overwrite something else.
    otherStart[3] = "DATO=01.02.2025";
    r = run(with(with(with({"compare", "--leasing"}, leasing), {"--laan"}), otherStart));
    // Differing start dates make the run fail, and the code 8 and its explanation must be given
    // for both sides.
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("(leasing 8, lån 8)"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("\nLeasing: Kan ikke sammenligne forløp dersom ikke startdato er i samsvar\n"
                   "Lån: Kan ikke sammenligne forløp dersom ikke startdato er i samsvar\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nA;"), std::string::npos);  // the text is produced all the same
}

TEST_F(CliTest, MergeWithFieldsIniDataAndInsert) {
    // One field for each source: {kunde} comes from --field, the names with a section from the ini
    // file, and the table from --insert.
    write("mal.rtf",
          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Kunde: \\{kunde\\}, by: \\{Kunde.By\\}, "
          "selger: \\{Selger.Navn\\}\\par @INSERT(tabell)slutt}");
    write("data.ini", "[Kunde]\r\nBy=Oslo\r\n[Selger]\r\nNavn=Per\r\n");
    write("tabell.rtf", "{\\rtf1\\ansi\\pard Innsatt tabell\\par}");
    const TRun r = run({"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--field", "kunde=Kåre",
                        "--data", path("data.ini"), "--insert", "TABELL=" + path("tabell.rtf")});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string out = slurp(dir / "ut.rtf");
    // The name is given in UTF-8 on the command line but must stand in the RTF as the single
    // Windows-1252 byte E5.
    EXPECT_NE(out.find("Kunde: K\xE5re, by: Oslo, selger: Per"), std::string::npos) << out;
    EXPECT_NE(out.find("Innsatt tabell"), std::string::npos);  // names compared ignoring case
}

TEST_F(CliTest, CheckListsEverythingAndStrictMergeRefusesWhatItFinds) {
    // Holds three faults: a field no source knows, a linked file that does not exist and an @END
    // without its @BEGIN. The rest is valid, so the listing must show both kinds.
    write("mal.rtf",
          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n\\pard \\{kunde\\} \\{Kunde.By\\} "
          "\\{ukjent\\}\r\n"
          "@IF(\\{kunde\\}=Kari)@BEGIN ja@END @LINK(rad.rtf) @LINK(borte.rtf)\r\n"
          "@END @INSERT(tabell)}");
    write("rad.rtf", "{\\rtf1 rad}");
    write("data.ini", "[Kunde]\r\nBy=Oslo\r\n");
    write("tabell.rtf", "{\\rtf1 tabell}");
    const std::vector<std::string> sources = {"--field",  "kunde=Kari",
                                              "--data",   path("data.ini"),
                                              "--insert", "tabell=" + path("tabell.rtf")};
    TRun r = run(with({"check", path("mal.rtf")}, sources));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out,
              "linje 2, kolonne 8: flettefelt «kunde»: kjent\n"
              "linje 2, kolonne 18: flettefelt «Kunde.By»: kjent\n"
              "linje 2, kolonne 31: flettefelt «ukjent»: UKJENT\n"
              "linje 3, kolonne 1: kommando @IF({kunde}=Kari)\n"
              "linje 3, kolonne 6: flettefelt «kunde»: kjent\n"
              "linje 3, kolonne 20: kommando @BEGIN\n"
              "linje 3, kolonne 29: kommando @END\n"
              "linje 3, kolonne 34: kommando @LINK(rad.rtf)\n"
              "linje 3, kolonne 34: fil «rad.rtf»: finnes\n"
              "linje 3, kolonne 49: kommando @LINK(borte.rtf)\n"
              "linje 3, kolonne 49: fil «borte.rtf»: KAN IKKE LESES (finnes ikke)\n"
              "linje 4, kolonne 1: kommando @END\n"
              "linje 4, kolonne 1: FEIL To many @END-commands or missing @BEGIN-command: "
              "«...ja@END @LINK(rad.rtf) @LINK(borte.rtf)  » her «@END @INSERT(tabell)}»\n"
              "linje 4, kolonne 6: kommando @INSERT(tabell)\n"
              "linje 4, kolonne 6: @INSERT «tabell»: kjent\n"
              "3 feil i " +
                  path("mal.rtf") + "\n")
        << r.out;
    // --strict checks first: nothing is merged, and the old output stays.
    write("ut.rtf", "forrige");
    r = run(with({"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--strict"}, sources));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("flettefelt «ukjent»: UKJENT"), std::string::npos) << r.err;
    // The search is case-sensitive, so "UKJENT" does not match and only a line about a known field
    // would.
    EXPECT_EQ(r.err.find("kjent\n"), std::string::npos) << r.err;  // only the problems
    EXPECT_NE(r.err.find("malen ble ikke flettet: 3 feil (--strict)"), std::string::npos);
    EXPECT_EQ(slurp(dir / "ut.rtf"), "forrige");
    // A clean template checks and merges.
    write("god.rtf", "{\\rtf1\\ansi\\pard \\{kunde\\} @LINK(rad.rtf)}");
    r = run(with({"check", path("god.rtf")}, sources));
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("Ingen feil i "), std::string::npos);
    r = run(with({"merge", path("god.rtf"), "-o", path("ut.rtf"), "--strict"}, sources));
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string merged = slurp(dir / "ut.rtf");
    EXPECT_NE(merged.find("Kari"), std::string::npos) << merged;
    EXPECT_NE(merged.find("rad"), std::string::npos) << merged;
}

// A merge that fails halfway must leave the old output as it was, and one that never had a
// template must not create an output.
TEST_F(CliTest, MergeErrorWritesNothing) {
    // "{\rtf1\ansi tekst " takes 18 characters and @END the next four. The fault is therefore
    // reported right after the command, at column 23, counted from 1, which is byte 22, counted
    // from 0.
    write("feil.rtf", "{\\rtf1\\ansi tekst @END}");
    write("ut.rtf", "gammelt innhold");
    const TRun r = run({"merge", path("feil.rtf"), "-o", path("ut.rtf")});
    EXPECT_EQ(r.exit, 1);
    // The message, and where in the template the error is.
    EXPECT_EQ(
        r.err,
        "ERtfExtendedCmd: To many @END-commands or missing @BEGIN-command\n"
        "  i malen, linje 1, kolonne 23 (byte 22): \xC2\xAB{\\rtf1\\ansi tekst @END\xC2\xBB her "
        "\xC2\xAB}\xC2\xBB\n");
    EXPECT_EQ(slurp(dir / "ut.rtf"), "gammelt innhold");
    EXPECT_EQ(run({"merge", path("finnes-ikke.rtf"), "-o", path("x.rtf")}).exit, 1);
    EXPECT_FALSE(fs::exists(dir / "x.rtf"));
}

TEST_F(CliTest, ZipAndUnzipRoundTripWithAndWithoutPassword) {
    write("kilde/a.txt", "første fil\n");
    // The length is given because the content begins with a zero byte, at which a plain literal
    // would be cut off.
    write("kilde/under/b.bin", std::string("\x00\x01\x02", 3));
    // Each round has its own archive and target folder, so nothing unpacked in the first can
    // satisfy the checks of the second.
    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "with password" : "plain");
        const std::string archive = path(withPassword ? "hemmelig.zip" : "vanlig.zip");
        const std::string target = path(withPassword ? "ut2" : "ut1");
        std::vector<std::string> zipArgs = {"zip", archive, path("kilde")};
        std::vector<std::string> unzipArgs = {"unzip", archive, target};
        if (withPassword) {
            zipArgs.push_back("--password-stdin");
            unzipArgs.push_back("--password-stdin");
        }
        // The password is on standard input in both rounds, but only --password-stdin asks for it;
        // the plain archive must pack and unpack all the same.
        TRun r = run(zipArgs, "Passord1\n");
        ASSERT_EQ(r.exit, 0) << r.err;
        r = run(unzipArgs, "Passord1\n");
        ASSERT_EQ(r.exit, 0) << r.err;
        // A folder's files are stored under the folder's own name.
        EXPECT_EQ(slurp(fs::path(target) / "kilde" / "a.txt"), "første fil\n");
        EXPECT_EQ(slurp(fs::path(target) / "kilde" / "under" / "b.bin"),
                  std::string("\x00\x01\x02", 3));
        if (withPassword) {
            // A wrong password must fail before the target folder is created, not leave an empty
            // or partly filled one.
            r = run({"unzip", archive, path("ut3"), "--password-stdin"}, "feil\n");
            EXPECT_EQ(r.exit, 1);
            EXPECT_FALSE(fs::exists(dir / "ut3"));
        }
    }
}

TEST_F(CliTest, ZipRefusesWhatWouldLoseFilesAndUnzipKeepsToItsLimit) {
    // The same file name in two folders: packed as folders they are d1/x.txt and d2/x.txt, but
    // named one by one both would be stored as x.txt, and one would be lost on unpacking.
    write("d1/x.txt", "en");
    write("d2/x.txt", "to");
    fs::create_directories(dir / "tom");
    TRun r = run({"zip", path("a.zip"), path("d1"), path("d2")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Pakket 2 filer i " + path("a.zip") + "\n");
    // Kept to show that each refused call below leaves the existing archive byte for byte as it
    // was.
    const std::string packed = slurp(dir / "a.zip");
    // Three refusals: nothing to pack, the archive named as its own content, and two files that
    // would get the same name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"zip", path("a.zip"), path("tom")},
          {"zip", path("a.zip"), path("a.zip")},
          {"zip", path("a.zip"), path("d1/x.txt"), path("d2/x.txt")}}) {
        r = run(args);
        EXPECT_EQ(r.exit, 1) << args.back();
        EXPECT_EQ(r.err.rfind("korvant-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(slurp(dir / "a.zip"), packed);
    }
    r = run({"unzip", path("a.zip"), path("ut")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(slurp(dir / "ut" / "d1" / "x.txt"), "en");
    EXPECT_EQ(slurp(dir / "ut" / "d2" / "x.txt"), "to");

    // A limit below what the archive holds stops it and leaves nothing behind.
    write("stor.txt", std::string(3 << 20, 'a'));
    ASSERT_EQ(run({"zip", path("stor.zip"), path("stor.txt")}).exit, 0);
    r = run({"unzip", path("stor.zip"), path("ut2"), "--max-mb", "2"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("mer enn 2 MB"), std::string::npos) << r.err;
    // The folder must be gone, as the next call unpacks to the same place.
    EXPECT_FALSE(fs::exists(dir / "ut2"));
    // Exactly 3 MB passes with --max-mb 3: the limit itself is allowed, and a megabyte is 1024 ×
    // 1024 bytes.
    ASSERT_EQ(run({"unzip", path("stor.zip"), path("ut2"), "--max-mb", "3"}).exit, 0);

    // AES-256 on request, read back with the same password.
    r = run({"zip", path("s.zip"), path("d1"), "--password-stdin", "--aes256"}, "pw\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string s = slurp(dir / "s.zip");
    // The length is given explicitly, and the three bytes are searched for anywhere in the archive
    // instead of at a computed offset.
    EXPECT_NE(s.find(std::string("AE\x03", 3)),
              std::string::npos);  // strength 3 in the extra field
    ASSERT_EQ(run({"unzip", path("s.zip"), path("ut3"), "--password-stdin"}, "pw\n").exit, 0);
    EXPECT_EQ(slurp(dir / "ut3" / "d1" / "x.txt"), "en");
}

TEST_F(CliTest, AskedForAPasswordButGivenNoneIsAnError) {
    write("a.txt", "innhold");
    TRun r = run({"zip", path("a.zip"), path("a.txt"), "--password-stdin"}, "");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "korvant-cli: fant ikke noe passord på standard inn\n");
    EXPECT_FALSE(fs::exists(dir / "a.zip"));  // never an archive without the asked-for password
    ASSERT_EQ(run({"zip", path("a.zip"), path("a.txt")}).exit, 0);
    // An empty line counts as no password. It fails even though this archive is not encrypted,
    // because the password was asked for.
    r = run({"unzip", path("a.zip"), path("ut"), "--password-stdin"}, "\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(fs::exists(dir / "ut" / "a.txt"));
}

TEST_F(CliTest, FileSystemFailureIsAFailedRunNotACrash) {
    write("mal.rtf", "{\\rtf1 x}");
    // 300 characters exceed the 255 that Linux file systems usually allow, so looking the file up
    // fails with an error of its own and not as a missing file. It must still end as a message and
    // exit code 1.
    const TRun r = run({"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--data",
                        path(std::string(300, 'x'))});  // a name too long for the file system
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("korvant-cli: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "ut.rtf"));
}

TEST_F(CliTest, HelpAndUsageErrors) {
    TRun r = run({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("Kommandoer:"), std::string::npos);
    for (const char* cmd : {"engine", "compare", "merge", "zip", "unzip"}) {
        r = run({cmd, "--help"});
        EXPECT_EQ(r.exit, 0) << cmd;
        EXPECT_EQ(r.out.rfind("Bruk: korvant-cli ", 0), 0u) << cmd;
    }
    // None of the files named here exist. Exit 2 instead of 1 therefore also shows that the
    // arguments are judged before any file is opened. The first case has no arguments at all.
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{}},
                 {{"ukjent"}},
                 {{"engine"}},
                 {{"engine", "bil"}},
                 {{"engine", "leasing", "RNTSATS"}},
                 {{"engine", "leasing", "--course", "5"}},
                 {{"engine", "leasing", "INVESTERING=1", "--result", "NOSUCHKEY"}},
                 {{"engine", "laan", "--result", "TERMBELOP", "--result", "LEASINGBELOP"}},
                 {{"compare", "--leasing", "A=1"}},
                 {{"merge", "mal.rtf"}},
                 {{"merge", "-o", "ut.rtf"}},
                 {{"zip", "a.zip"}},
                 {{"zip", "a.zip", "fil", "--password=hemmelig"}},
                 {{"zip", "a.zip", "fil", "--aes256"}},
                 {{"unzip", "a.zip", "ut", "--max-mb"}},
                 {{"unzip", "a.zip", "ut", "--max-mb", "0"}},
                 {{"unzip", "a.zip", "ut", "--max-mb", "-1"}},
                 {{"unzip", "a.zip", "ut", "--aes256"}},
                 {{"unzip", "a.zip"}}};
    for (const Case& c : cases) {
        r = run(c.args);
        // The message must not index an empty argument list, which the first case has.
        EXPECT_EQ(r.exit, 2) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.err.rfind("korvant-cli: ", 0), 0u);
        // Exactly one line, so that a usage error does not bury its reason under the whole help
        // text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}

// ---- Files that cannot hurt ------------------------------------------------------------------

namespace {

// Searches subfolders too, since the temporary file for a linked output may lie in the folder the
// link points to.
std::vector<std::string> temporaries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".korvant-tmp-", 0) == 0)
            out.push_back(e.path().string());
    return out;
}

// Uses lstat(), so a link is reported as a link and not as its target. The value also holds the
// file type: callers mask with 07777 for the permissions or test it with S_ISCHR. If the call
// fails the expectation reports it and the mode is 0.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

// A zip archive of one deflated entry with the given compressed bytes.
std::string oneEntryZip(const std::string& name, const std::string& data, std::uint32_t size) {
    // Zip stores numbers with the low byte first: 0x0102 becomes 02 01. u32 builds on this by
    // writing its low half before its high half.
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    const auto n = static_cast<std::uint16_t>(name.size());
    const auto c = static_cast<std::uint32_t>(data.size());
    // Method 8 is deflate, and 0x21 is 1 January 1980, the earliest date the format can hold. The
    // checksum is left at 0, as the data is meant to fail before a checksum could be compared.
    // size is what the header claims and need not fit the data.
    std::string local = "PK\x03\x04" + u16(20) + u16(0) + u16(8) + u16(0) + u16(0x21) + u32(0) +
                        u32(c) + u32(size) + u16(n) + u16(0) + name + data;
    // Repeats the method and sizes of the local header, as the two must agree. The last number is
    // the offset of that header, 0 because it opens the archive.
    std::string central = "PK\x01\x02" + u16(20) + u16(20) + u16(0) + u16(8) + u16(0) + u16(0x21) +
                          u32(0) + u32(c) + u32(size) + u16(n) + u16(0) + u16(0) + u16(0) + u16(0) +
                          u32(0) + u32(0) + name;
    // One entry, then the size of the directory and where it starts: right after the local part,
    // so its offset is local.size().
    const std::string end = "PK\x05\x06" + u16(0) + u16(0) + u16(1) + u16(1) +
                            u32(static_cast<std::uint32_t>(central.size())) +
                            u32(static_cast<std::uint32_t>(local.size())) + u16(0);
    return local + central + end;
}

}  // namespace

TEST_F(CliTest, OutputsThatAreNotRegularFilesAreNeverReplaced) {
    write("mal.rtf", "{\\rtf1\\ansi tekst}");
    write("a.txt", "innhold");
    fs::create_directories(dir / "mappe");
    // Nobody opens the pipe for reading, so an ordinary open for writing would block. The merge is
    // expected to report the missing reader instead of waiting.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // The pipe gets different answers: merge could write to one that has a reader, while zip
    // refuses anything but a regular file.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"merge", path("mal.rtf"), "-o", path("fifo")},
         "korvant-cli: Kan ikke skrive «" + path("fifo") + "»: ingen leser i den andre enden\n"},
        {{"merge", path("mal.rtf"), "-o", path("mappe")},
         "korvant-cli: Kan ikke skrive «" + path("mappe") + "»: er en mappe\n"},
        {{"zip", path("fifo"), path("a.txt")},
         "korvant-cli: Kan ikke skrive «" + path("fifo") + "»: er ikke en vanlig fil\n"},
        {{"zip", path("mappe"), path("a.txt")},
         "korvant-cli: Kan ikke skrive «" + path("mappe") + "»: er en mappe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const TRun r = run(c.args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // After the refusals the paths must still be what they were, with nothing left inside the
    // folder.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "mappe"));
    EXPECT_TRUE(fs::is_empty(dir / "mappe"));

    // A character device named on purpose is written through, never replaced. Our own copy of
    // /dev/null, so that a fault here cannot harm the machine's.
    if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const TRun r = run({"merge", path("mal.rtf"), "-o", path("null")});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(S_ISCHR(modeOf(dir / "null")));
        // Zip refuses the same device that merge writes through, and leaves it in place.
        EXPECT_EQ(run({"zip", path("null"), path("a.txt")}).exit, 1);
        EXPECT_TRUE(S_ISCHR(modeOf(dir / "null")));
    }
    // Standard output redirected to a file gets the document, and no line after it.
    TRun r = run({"merge", path("mal.rtf"), "-o", "/dev/stdout"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\\rtf1", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Skrev"), std::string::npos);
    EXPECT_TRUE(temporaries(dir).empty());
}

// Covers an output that is a plain file with tight permissions, a link to an existing file and a
// link whose target does not exist yet.
TEST_F(CliTest, RewrittenOutputsKeepTheirModeAndLinks) {
    write("mal.rtf", "{\\rtf1\\ansi ny tekst}");
    write("a.txt", "innhold");
    // Replacing a file by a new one would normally give the new one default permissions, so 0600
    // shows whether the old mode is carried over.
    write("ut.rtf", "gammelt");
    ::chmod(path("ut.rtf").c_str(), 0600);
    ASSERT_EQ(run({"merge", path("mal.rtf"), "-o", path("ut.rtf")}).exit, 0);
    EXPECT_NE(slurp(dir / "ut.rtf").find("ny tekst"), std::string::npos);
    EXPECT_EQ(modeOf(dir / "ut.rtf") & 07777, 0600u);

    fs::create_directories(dir / "mål");
    write("mål/arkiv.zip", "gammelt arkiv");
    ::chmod(path("mål/arkiv.zip").c_str(), 0640);
    // The target is relative and is resolved from the folder of the link, not from the current
    // directory of the program.
    fs::create_symlink("mål/arkiv.zip", dir / "lenke.zip");
    fs::create_symlink("mål/dokument.rtf", dir / "lenke.rtf");  // dangling: created there
    ASSERT_EQ(run({"zip", path("lenke.zip"), path("a.txt")}).exit, 0);
    ASSERT_EQ(run({"merge", path("mal.rtf"), "-o", path("lenke.rtf")}).exit, 0);
    // Renaming a finished file onto the link would have replaced the link itself, so both the
    // links and the contents of their targets are checked.
    EXPECT_TRUE(fs::is_symlink(dir / "lenke.zip"));
    EXPECT_TRUE(fs::is_symlink(dir / "lenke.rtf"));
    EXPECT_EQ(slurp(dir / "mål" / "arkiv.zip").rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(modeOf(dir / "mål" / "arkiv.zip") & 07777, 0640u);
    EXPECT_NE(slurp(dir / "mål" / "dokument.rtf").find("ny tekst"), std::string::npos);
    // Reading through a link to a regular file must keep working, unlike the links to devices
    // refused further down.
    ASSERT_EQ(run({"unzip", path("lenke.zip"), path("ut")}).exit, 0);
    EXPECT_EQ(slurp(dir / "ut" / "a.txt"), "innhold");
    EXPECT_TRUE(temporaries(dir).empty());
}

// Links planted where a guessable temporary name would be are never written through.
TEST_F(CliTest, PlantedLinksBesideTheOutputAreNeverFollowed) {
    write("mal.rtf", "{\\rtf1\\ansi tekst}");
    write("offer.txt", "urørt");
    // Stays 0 if the file cannot be read. Otherwise it is the last process number given out, and
    // the 200 links cover the numbers that follow, with some to spare for other processes starting
    // meanwhile.
    long last = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
    // The next processes get the next numbers: the shell of run(), then korvant-cli.
    for (long pid = last + 1; pid <= last + 200; ++pid)
        fs::create_symlink(dir / "offer.txt", dir / (".tmp-ut.rtf-" + std::to_string(pid)));
    ASSERT_EQ(run({"merge", path("mal.rtf"), "-o", path("ut.rtf")}).exit, 0);
    EXPECT_EQ(slurp(dir / "offer.txt"), "urørt");
    EXPECT_NE(slurp(dir / "ut.rtf").find("tekst"), std::string::npos);
    // Had the program taken over a planted link and renamed it into place, ut.rtf would now be a
    // link to offer.txt.
    EXPECT_FALSE(fs::is_symlink(dir / "ut.rtf"));
}

// A FIFO, a device or a link to one, wherever a file is read: an error at once, never a hang
// or memory until the machine runs out.
TEST_F(CliTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
    // Asks for the insert t, so the file given with --insert is really needed by the merge.
    write("mal.rtf", "{\\rtf1\\ansi @INSERT(t)}");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // Called null but pointing to /dev/zero, which never ends: reading it to the end would use up
    // the memory.
    fs::create_symlink("/dev/zero", dir / "null");
    const std::string notRegular = "»: er ikke en vanlig fil\n";
    // Each role a file can have (template, data, insert, archive) is tried with an unusable path,
    // and the message must name both role and path. A missing insert has its own reason, "finnes
    // ikke".
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"merge", path("fifo"), "-o", path("ut.rtf")},
         "korvant-cli: kan ikke lese malen «" + path("fifo") + notRegular},
        {{"merge", path("null"), "-o", path("ut.rtf")},
         "korvant-cli: kan ikke lese malen «" + path("null") + notRegular},
        {{"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--data", path("fifo")},
         "korvant-cli: kan ikke lese datafilen «" + path("fifo") + notRegular},
        {{"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--data", "/dev/urandom"},
         "korvant-cli: kan ikke lese datafilen «/dev/urandom" + notRegular},
        {{"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--insert", "t=" + path("fifo")},
         "korvant-cli: kan ikke lese filen «" + path("fifo") +
             "» for @INSERT(t): er ikke en "
             "vanlig fil\n"},
        {{"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--insert", "t=" + path("null")},
         "korvant-cli: kan ikke lese filen «" + path("null") +
             "» for @INSERT(t): er ikke en "
             "vanlig fil\n"},
        {{"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--insert", "t=" + path("borte")},
         "korvant-cli: kan ikke lese filen «" + path("borte") + "» for @INSERT(t): finnes ikke\n"},
        {{"unzip", path("fifo"), path("ut")},
         "korvant-cli: kan ikke lese arkivet «" + path("fifo") + notRegular},
        {{"unzip", path("null"), path("ut")},
         "korvant-cli: kan ikke lese arkivet «" + path("null") + notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const TRun r = run(c.args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // No refused input may leave an output file or an unpacking folder behind.
    EXPECT_FALSE(fs::exists(dir / "ut.rtf"));
    EXPECT_FALSE(fs::exists(dir / "ut"));

    // Named to be packed: refused by the archive, and the message says why.
    TRun r = run({"zip", path("a.zip"), path("fifo")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "korvant-cli: File not found (" + path("fifo") + "): er ikke en vanlig fil\n");
    r = run({"zip", path("a.zip"), path("borte")});
    EXPECT_EQ(r.err, "korvant-cli: File not found (" + path("borte") + "): finnes ikke\n");
    EXPECT_FALSE(fs::exists(dir / "a.zip"));
}

TEST_F(CliTest, UnknownResultKeyIsAUsageError) {
    // A valid key comes before the unknown one, so an empty output shows that the whole list is
    // checked before anything is calculated.
    const TRun r =
        run(with({"engine", "leasing", "--result", "TERMBELOP", "--result", "NOSUCH"}, kLeasing));
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "korvant-cli: ukjent resultatnøkkel «NOSUCH» (se korvant-cli --help)\n");
    EXPECT_EQ(r.out, "");  // nothing is computed first
    // Keys are the engine's, compared ignoring case as it does.
    EXPECT_EQ(run(with({"engine", "leasing", "--result", "termbelop"}, kLeasing)).exit, 0);
}

// The archive's fixed texts stay and say what happened after them.
TEST_F(CliTest, ArchiveFaultsAreExplainedInNorwegian) {
    write("a.txt", std::string(2000, 'a'));
    ASSERT_EQ(run({"zip", path("god.zip"), path("a.txt")}).exit, 0);
    std::string badSignature = slurp(dir / "god.zip");
    // Changes the fourth byte of the signature that opens the directory entry. The end record
    // stays intact, so the archive is recognised as one and the fault is found only on reading the
    // entry.
    badSignature[badSignature.find("PK\x01\x02") + 3] = '\x09';
    write("signatur.zip", badSignature);
    // Longer than the 22 bytes of an end record, so the refusal comes from not finding one and not
    // from the file being too short.
    write("tekst.zip", "dette er ikke et arkiv, bare tekst som er lang nok til en slutt");
    // 07 is 111 in binary: the lowest bit marks the last block and the next two give type 3, which
    // deflate does not define, so zlib stops at the first byte. The headers around it are valid,
    // so reading gets that far.
    write("data.zip", oneEntryZip("a.txt", "\x07\x00", 10));  // deflate block type 3
    struct Case {
        const char* archive;
        std::string err;
    } cases[] = {
        {"tekst.zip",
         "korvant-cli: Not a zip file!: filen er ikke et zip-arkiv, eller den er avkortet\n"},
        {"signatur.zip", "korvant-cli: Feil SIG.: arkivet er skadet: en post har feil signatur\n"},
        {"data.zip",
         "korvant-cli: De pakkede dataene i arkivet er skadet (zlib: invalid block type)\n"},
    };
    // The whole message is compared: the fixed text or zlib's own words must be kept, with the
    // Norwegian explanation in its place beside them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const TRun r = run({"unzip", path(c.archive), path("ut")});
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, c.err);
    }
}
