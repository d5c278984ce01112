#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int exit = -1;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("korvant-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    TRun run(const std::vector<std::string>& args, const std::string& input = "") {
        std::string cmd = quote(KORVANT_CLI);
        for (const auto& a : args) cmd += " " + quote(a);
        std::ofstream(dir / "stdin.txt", std::ios::binary) << input;
        cmd += " <" + quote((dir / "stdin.txt").string()) + " >" +
               quote((dir / "out.txt").string()) + " 2>" + quote((dir / "err.txt").string());
        const int status = std::system(cmd.c_str());
        TRun r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir / "out.txt");
        r.err = slurp(dir / "err.txt");
        return r;
    }
    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

const std::vector<std::string> kLeasing = {"INVESTERING=500000", "RNTSATS=6,5", "DATO=01.01.2025",
                                           "LOPETIDY=5", "TERMLEN=30"};
const std::vector<std::string> kLaan = {"INVESTERING=500000", "LBELOP=400000", "RNTSATS=12",
                                        "DATO=01.01.2025",    "LOPETIDY=1",    "TERMLEN=30",
                                        "LNTYPE=Annuitet"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TEST_F(CliTest, EngineLeasingAndLoanKnownAnswers) {
    TRun r = run(with({"engine", "leasing"}, kLeasing));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("LEASINGBELOP 0 500000\n"), std::string::npos) << r.out;
    // 500 000 at 6,5 % over sixty monthly terms paid in advance: 9 730 a term, 12 065 with
    // the leasing VAT factor 1,24.
    EXPECT_NE(r.out.find("\nTERMBELOPEXMVA 0 9730\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nTERMBELOP 0 12065\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUMNETTONV 0 "), std::string::npos);

    // 400 000 at 12 % repaid over twelve monthly terms: the annuity is about 35 539 kroner.
    r = run(with({"engine", "laan"}, kLaan), "");
    ASSERT_EQ(r.exit, 0) << r.err;
    const size_t at = r.out.find("TERMBELOP 0 ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const long termbelop = std::stol(r.out.substr(at + 12));
    EXPECT_NEAR(termbelop, 35539, 20);
    EXPECT_EQ(r.out.find("LEASINGBELOP"), std::string::npos);  // leasing only

    r = run(with({"engine", "laan", "--result", "EFFRNT"}, kLaan));
    EXPECT_EQ(r.out.rfind("EFFRNT 0 12,", 0), 0u) << r.out;
}

TEST_F(CliTest, EngineFaultsPrintTheEnginesTextInUtf8) {
    const TRun r = run({"engine", "leasing", "RNTSATS=5", "--result", "TERMBELOP"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("TERMBELOP "), std::string::npos);
    // The engine's Windows-1252 text arrives as UTF-8 ("ø" as two bytes).
    EXPECT_NE(r.out.find("Feil: Kjøpspris for leasingobjekt er ikke gitt"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\xF8'), std::string::npos);
}

TEST_F(CliTest, EngineCourseRows) {
    TRun r = run(with({"engine", "laan", "--course", "99"}, kLaan));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    size_t terms = 0;
    std::istringstream lines(r.out);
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
    TRun r = run(with(with(with({"compare", "--leasing"}, leasing), {"--laan"}), laan));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Resultat 0 (leasing 0, lån 0)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nA;2025;"), std::string::npos);
    EXPECT_NE(r.out.find("\nS;;"), std::string::npos);

    std::vector<std::string> otherStart = laan;
    otherStart[3] = "DATO=01.02.2025";
    r = run(with(with(with({"compare", "--leasing"}, leasing), {"--laan"}), otherStart));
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
    write("mal.rtf",
          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Kunde: \\{kunde\\}, by: \\{Kunde.By\\}, "
          "selger: \\{Selger.Navn\\}\\par @INSERT(tabell)slutt}");
    write("data.ini", "[Kunde]\r\nBy=Oslo\r\n[Selger]\r\nNavn=Per\r\n");
    write("tabell.rtf", "{\\rtf1\\ansi\\pard Innsatt tabell\\par}");
    const TRun r = run({"merge", path("mal.rtf"), "-o", path("ut.rtf"), "--field", "kunde=Kåre",
                        "--data", path("data.ini"), "--insert", "TABELL=" + path("tabell.rtf")});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string out = slurp(dir / "ut.rtf");
    EXPECT_NE(out.find("Kunde: K\xE5re, by: Oslo, selger: Per"), std::string::npos) << out;
    EXPECT_NE(out.find("Innsatt tabell"), std::string::npos);  // names compared ignoring case
}

TEST_F(CliTest, MergeErrorWritesNothing) {
    write("feil.rtf", "{\\rtf1\\ansi tekst @END}");
    write("ut.rtf", "gammelt innhold");
    const TRun r = run({"merge", path("feil.rtf"), "-o", path("ut.rtf")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERtfExtendedCmd: To many @END-commands or missing @BEGIN-command\n");
    EXPECT_EQ(slurp(dir / "ut.rtf"), "gammelt innhold");
    EXPECT_EQ(run({"merge", path("finnes-ikke.rtf"), "-o", path("x.rtf")}).exit, 1);
    EXPECT_FALSE(fs::exists(dir / "x.rtf"));
}

TEST_F(CliTest, ZipAndUnzipRoundTripWithAndWithoutPassword) {
    write("kilde/a.txt", "første fil\n");
    write("kilde/under/b.bin", std::string("\x00\x01\x02", 3));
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
        TRun r = run(zipArgs, "Passord1\n");
        ASSERT_EQ(r.exit, 0) << r.err;
        r = run(unzipArgs, "Passord1\n");
        ASSERT_EQ(r.exit, 0) << r.err;
        // A folder's files are stored under the folder's own name.
        EXPECT_EQ(slurp(fs::path(target) / "kilde" / "a.txt"), "første fil\n");
        EXPECT_EQ(slurp(fs::path(target) / "kilde" / "under" / "b.bin"),
                  std::string("\x00\x01\x02", 3));
        if (withPassword) {
            r = run({"unzip", archive, path("ut3"), "--password-stdin"}, "feil\n");
            EXPECT_EQ(r.exit, 1);
            EXPECT_FALSE(fs::exists(dir / "ut3"));
        }
    }
}

TEST_F(CliTest, ZipRefusesWhatWouldLoseFilesAndUnzipKeepsToItsLimit) {
    write("d1/x.txt", "en");
    write("d2/x.txt", "to");
    fs::create_directories(dir / "tom");
    TRun r = run({"zip", path("a.zip"), path("d1"), path("d2")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Pakket 2 filer i " + path("a.zip") + "\n");
    const std::string packed = slurp(dir / "a.zip");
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
    EXPECT_FALSE(fs::exists(dir / "ut2"));
    ASSERT_EQ(run({"unzip", path("stor.zip"), path("ut2"), "--max-mb", "3"}).exit, 0);

    // AES-256 on request, read back with the same password.
    r = run({"zip", path("s.zip"), path("d1"), "--password-stdin", "--aes256"}, "pw\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string s = slurp(dir / "s.zip");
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
    r = run({"unzip", path("a.zip"), path("ut"), "--password-stdin"}, "\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(fs::exists(dir / "ut" / "a.txt"));
}

TEST_F(CliTest, FileSystemFailureIsAFailedRunNotACrash) {
    write("mal.rtf", "{\\rtf1 x}");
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
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{}},
                 {{"ukjent"}},
                 {{"engine"}},
                 {{"engine", "bil"}},
                 {{"engine", "leasing", "RNTSATS"}},
                 {{"engine", "leasing", "--course", "5"}},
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
        EXPECT_EQ(r.exit, 2) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.err.rfind("korvant-cli: ", 0), 0u);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}
