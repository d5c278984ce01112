// korvant-cli calc on calculation files: the figures against the engine asked directly with the
// inputs the pages' rules must have made of the file, the rules' corrections, the formats and
// the exit codes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include "cli_test_util.h"
#include "tests/common/engine_case.h"

using namespace korvant::cli::test;
using korvant::test::EngineCalculation;
using korvant::test::EngineResultOf;
using korvant::test::kVarebilLaan;
using korvant::test::kVarebilLeasing;

namespace {

// Runs korvant-cli calc on calculation files and checks its figures, exit codes and leftover
// files. The helpers take the CSV apart: Split cuts lines and fields, Records picks the lines of
// one kind, Values turns name and value pairs into a map, and EngineRows brings the engine's own
// rows into the same shape, so both sides compare as plain strings. Most tests go through run();
// the last two fork and exec the program themselves, because the child needs a closed pipe or a
// file size limit before it starts.
const fs::path kData = fs::path(KORVANT_TEST_DATA) / "calc";

// The result has at least one part, and a trailing separator gives an empty last one: "a;b;"
// becomes "a", "b" and "". A carriage return is dropped unless it is the separator itself, so
// lines ending in CRLF split cleanly on '\n'.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// The engine's course or comparison rows as the CSV writes them (fields from `first` on).
std::vector<std::string> EngineRows(const std::string& text) {
    std::vector<std::string> rows;
    // Splitting on '\r' leaves the '\n' of each CRLF at the front of the following piece. It is
    // cut off here, and the piece after the last CRLF, a lone "\n", is dropped.
    for (const std::string& r : Split(text, '\r'))
        if (!r.empty() && r != "\n") rows.push_back(r[0] == '\n' ? r.substr(1) : r);
    return rows;
}

// The CSV records of one kind ("forlop;leasing"), each without the kind's columns.
std::vector<std::string> Records(const std::string& csv, const std::string& prefix, int skip) {
    std::vector<std::string> out;
    for (const std::string& line : Split(csv, '\n')) {
        // The added semicolon makes the prefix end at a whole column, so a longer kind or
        // alternative with the same beginning does not match.
        if (line.rfind(prefix + ";", 0) != 0) continue;
        const std::vector<std::string> f = Split(line, ';');
        std::string rest;
        // With skip 2, "forlop;laan;a;b" becomes "a;b". The semicolon goes in front of each field
        // but the first one kept, so empty fields keep their place.
        for (size_t i = static_cast<size_t>(skip); i < f.size(); ++i)
            rest += (i > static_cast<size_t>(skip) ? ";" : "") + f[i];
        out.push_back(rest);
    }
    return out;
}

// Expects two kind columns, then a name and its value: "inndata;laan;EgenKap;0" gives EgenKap =
// "0". A name without a value maps to an empty string, and of repeated names the last one wins.
std::map<std::string, std::string> Values(const std::string& csv, const std::string& prefix) {
    std::map<std::string, std::string> m;
    for (const std::string& r : Records(csv, prefix, 2)) {
        const auto f = Split(r, ';');
        m[f[0]] = f.size() > 1 ? f[1] : "";
    }
    return m;
}

}  // namespace

TEST_F(CliTest, CalcPrintsTheEnginesFiguresForBothAlternativesAndTheComparison) {
    const TRun r = run({"calc", (kData / "varebil.ls").string(), "--format", "csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The handles stay open through the loop below, which asks them for both single figures and
    // course rows; they are terminated after it.
    const LeasHandle leasing = EngineCalculation(true, kVarebilLeasing);
    const LeasHandle laan = EngineCalculation(false, kVarebilLaan);
    struct Alt {
        const char* name;
        LeasHandle h;
        bool isLeasing;
        std::vector<std::pair<const char*, const char*>> keys;
    } alts[] = {
        {"leasing",
         leasing,
         true,
         {{"Leasingbelop", "LEASINGBELOP"},
          {"EffRente", "EFFRNT"},
          {"EffRenteExGb", "EFFRNTEXGB"},
          {"TerminbelopExMva", "TERMBELOPEXMVA"},
          {"Terminbelop", "TERMBELOP"},
          {"SumTotExMva", "SUMTOTEXMVA"},
          {"SumTot", "SUMTOT"},
          {"SumSkatteEff", "SUMSKATTEFF"},
          {"SumMva", "SUMMVA"},
          {"SumNetto", "SUMNETTO"},
          {"SumNettoNV", "SUMNETTONV"}}},
        {"laan",
         laan,
         false,
         {{"EffRente", "EFFRNT"},
          {"EffRenteExGb", "EFFRNTEXGB"},
          {"Terminbelop", "TERMBELOP"},
          {"SumTotExMva", "SUMTOTEXMVA"},
          {"SumTot", "SUMTOT"},
          {"SumSkatteEff", "SUMSKATTEFF"},
          {"SumMva", "SUMMVA"},
          {"SumNetto", "SUMNETTO"},
          {"SumNettoNV", "SUMNETTONV"}}},
    };
    for (const Alt& a : alts) {
        SCOPED_TRACE(a.name);
        const auto figures = Values(r.out, std::string("nokkeltall;") + a.name);
        // Equal counts catch a printed figure that the key list does not have. The at() below
        // would throw on a name that is missing.
        ASSERT_EQ(figures.size(), a.keys.size());
        for (const auto& [name, key] : a.keys) {
            const std::string engine = EngineResultOf(a.h, a.isLeasing, key);
            // An empty engine answer would match an empty printed value and prove nothing, so it
            // stops the test.
            ASSERT_NE(engine, "") << name;
            EXPECT_EQ(figures.at(name), engine) << name;
        }
        // The whole course, row by row.
        const auto course = EngineRows(EngineResultOf(a.h, a.isLeasing, "FORLOP", 99));
        const auto printed = Records(r.out, std::string("forlop;") + a.name, 2);
        ASSERT_EQ(printed.size(), course.size());
        // Guards against a comparison of two nearly empty courses, which would pass without
        // testing much.
        ASSERT_GT(course.size(), 60u);
        for (size_t i = 0; i < course.size(); ++i) {
            auto f = Split(printed[i], ';');
            // The printed row has a description as its second field that the engine's row lacks.
            // Without it "x;text;y" joins to "x;y" and can be compared as one string.
            f.erase(f.begin() + 1);  // the description
            std::string joined;
            for (size_t j = 0; j < f.size(); ++j) joined += (j ? ";" : "") + f[j];
            EXPECT_EQ(joined, course[i]) << i;
        }
        // Here the same key is asked with 0 instead of 99, and just the number of rows is compared
        // with the yearly sums, not their contents.
        EXPECT_EQ(Records(r.out, std::string("arssum;") + a.name, 2).size(),
                  EngineRows(EngineResultOf(a.h, a.isLeasing, "FORLOP", 0)).size());
    }
    LeasTerminate(leasing);
    LaanTerminate(laan);
    const auto compare = EngineRows(korvant::test::EngineComparison(kVarebilLeasing, kVarebilLaan));
    ASSERT_FALSE(compare.empty());
    // Comparison records belong to neither alternative, so there is one kind column to skip
    // instead of two.
    EXPECT_EQ(Records(r.out, "sammenligning", 1), compare);
}

TEST_F(CliTest, CalcAppliesThePageRulesToTheFile) {
    // The maps name just the inputs a rule touches; other printed inputs are not checked. In the
    // last case the lease's price including VAT is 90000 * 1.25 = 112500, while the loan amount is
    // the price of 100000 less an equity of 0. That case ends with 1 because its comparison is
    // refused, yet its inputs are still printed.
    struct Case {
        const char* file;
        int exit;
        std::map<std::string, std::string> leasing, laan;
    } cases[] = {
        // A stored loan amount that disagrees is replaced; the equity stays.
        {"varebil.ls",
         0,
         {{"PrisInklMva", "625000"}},
         {{"Belop", "402500"}, {"EgenKap", "100000"}}},
        // The 30-year serial loan: price excluding VAT plus the fee, less the equity.
        {"bolig30.ls",
         0,
         {{"PrisInklMva", "4375000"}, {"MvaPliktig", "FALSE"}},
         {{"Belop", "2630000"}, {"EgenKap", "875000"}, {"LaaneType", "Serie"}}},
        // The price including VAT follows the price excluding it; without VAT on the loan's
        // object both prices are one, and an equity above the price goes to 0.
        {"ulike.ls",
         1,
         {{"PrisInklMva", "112500"}, {"PrisExMva", "90000"}, {"Termin", "3"}},
         {{"PrisInklMva", "100000"}, {"EgenKap", "0"}, {"Belop", "100000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TRun r = run({"calc", (kData / c.file).string(), "--format", "csv"});
        EXPECT_EQ(r.exit, c.exit) << r.err;
        const auto leasing = Values(r.out, "inndata;leasing");
        for (const auto& [k, v] : c.leasing) EXPECT_EQ(leasing.at(k), v) << k;
        const auto laan = Values(r.out, "inndata;laan");
        for (const auto& [k, v] : c.laan) EXPECT_EQ(laan.at(k), v) << k;
    }
    // Different start dates: the figures of both, and the comparison refused with its reason.
    const TRun r = run({"calc", (kData / "ulike.ls").string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find(" Sammenligning kan ikke utføres. Forutsetningene er for ulike. Trykk "
                         "på F5 for å utligne forskjellene\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  Terminbeløp inkl. mva"), std::string::npos);
    // The refusal concerns the comparison alone, so neither alternative may be reported as being
    // in fault.
    EXPECT_EQ(r.out.find("Feil:"), std::string::npos);
}

TEST_F(CliTest, CalcOfA30YearLoanInEveryFormat) {
    const std::string file = (kData / "bolig30.ls").string();
    const TRun text = run({"calc", file});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("\nLån\n Forutsetninger\n"), std::string::npos);
    EXPECT_NE(text.out.find("  Utbet. lån"), std::string::npos);
    EXPECT_NE(text.out.find("  Total  Leasing"), std::string::npos);
    EXPECT_NE(text.out.find("Differanse"), std::string::npos);

    const TRun json = run({"calc", file, "--format", "json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    // The output goes through a file so that python3, which must be on the path, can parse it as a
    // strict check of the syntax.
    write("calc.json", json.out);
    EXPECT_EQ(
        std::system(("python3 -m json.tool " + quote(path("calc.json")) + " >/dev/null").c_str()),
        0)
        << json.out.substr(0, 2000);
    // Plain text searches that include the space after the colon, so they pin the layout too.
    // Belop must be a bare number, while LaaneType is a quoted string.
    for (const char* key :
         {"\"fil\": ", "\"leasing\": {", "\"laan\": {", "\"inndata\": {", "\"nokkeltall\": {",
          "\"arssummer\": [", "\"forlop\": [", "\"sammenligning\": {", "\"kanSammenlignes\": true",
          "\"LaaneType\": \"Serie\"", "\"Belop\": 2630000"})
        EXPECT_NE(json.out.find(key), std::string::npos) << key;
    // Monthly for thirty years.
    const TRun csv = run({"calc", file, "--format", "csv"});
    // Thirty years of twelve instalments are 360 rows, and the course must hold at least one row
    // beyond them.
    EXPECT_GT(Records(csv.out, "forlop;laan", 2).size(), 360u);
}

TEST_F(CliTest, CalcRefusesWhatItCannotReadAndNeverWritesTheFile) {
    write("kunde.ls", "[Leasing]\r\nPrisInklMva=250000\r\n");
    // Removing the write permission makes an attempt to save the file fail; the bytes are compared
    // below as well, since a privileged user could write regardless.
    fs::permissions(dir / "kunde.ls", fs::perms::owner_read);
    const TRun readOnly = run({"calc", path("kunde.ls")});
    // A lease without term and duration is in fault: its text, and exit 1.
    EXPECT_EQ(readOnly.exit, 1) << readOnly.err;
    EXPECT_NE(readOnly.out.find(" Feil: "), std::string::npos) << readOnly.out;
    EXPECT_EQ(slurp(dir / "kunde.ls"), "[Leasing]\r\nPrisInklMva=250000\r\n");
    // A folder with the right suffix: the name alone must not pass it off as a calculation file.
    fs::create_directory(dir / "mappe.ls");

    // Exit 2 stands for a faulty command line and exit 1 for a file that cannot be read. /dev/zero
    // opens but never reaches an end, so reading until end of file would never return.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* err;
    } cases[] = {
        {{"calc"}, 2, "calc mangler beregningsfil"},
        {{"calc", path("kunde.ls"), "--format", "xml"}, 2, "--format tar text, csv eller json"},
        {{"calc", path("kunde.ls"), "--format"}, 2, "--format mangler"},
        {{"calc", path("kunde.ls"), path("kunde.ls")}, 2, "calc leser én beregningsfil"},
        {{"calc", path("finnes-ikke.ls")}, 1, "kan ikke lese beregningsfilen"},
        {{"calc", path("mappe.ls")}, 1, "kan ikke lese beregningsfilen"},
        {{"calc", "/dev/zero"}, 1, "kan ikke lese beregningsfilen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TRun r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"calc", "--help"}).exit, 0);
#ifdef KORVANT_CLI_WITHOUT_CHART
    const TRun chart = run({"calc", (kData / "varebil.ls").string(), "--chart", path("d.png")});
    EXPECT_EQ(chart.exit, 2);
    EXPECT_NE(chart.err.find("--chart er ikke tilgjengelig"), std::string::npos) << chart.err;
    EXPECT_FALSE(fs::exists(dir / "d.png"));
#endif
}

// Output into a pipe that nobody reads any more (korvant-cli calc ... | head): the command still
// ends on its own and takes its private copy of the calculation with it.
TEST_F(CliTest, CalcIntoAClosedPipeLeavesNoCopyBehind) {
    write("kunde.ls", slurp(kData / "varebil.ls"));
    fs::create_directories(dir / "tmp");
    std::vector<std::string> env;
    // An inherited TMPDIR is left out, since with two entries of the same name a lookup could find
    // the old one first.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("TMPDIR=" + path("tmp"));
    // These pointers refer into the strings of env, so env must not change from here until the
    // exec.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string file = path("kunde.ls");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The read end is already closed, so the child inherits no reader and its writes to the pipe
    // fail from the start. The arguments and environment were also built before the fork, leaving
    // the child little to do before exec.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(fds[1], 1);
        ::execle(KORVANT_CLI, KORVANT_CLI, "calc", file.c_str(), nullptr, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // SIGPIPE has its default action when the program starts, so an ordinary exit shows that it
    // was not killed by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the figures were not written
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// A private copy that cannot be written in full (here: past the file size limit) is a failed
// run that leaves no part of the customer's data in the temporary folder.
TEST_F(CliTest, CalcLeavesNoHalfWrittenCopy) {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::string file = (kData / "privat.ls").string();
    // The file must be larger than the limit set below, otherwise its copy would fit and nothing
    // would fail.
    ASSERT_GT(fs::file_size(file), 1024u);
    const std::string err = path("err.txt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only the soft limit is lowered, to 1024 bytes. It survives the exec, as does the ignored
        // signal below.
        const struct rlimit limit = {1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ would end the process before it could report the error or clean up.
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        ::setenv("TMPDIR", tmp.c_str(), 1);
        const int out = ::open("/dev/null", O_WRONLY);
        // This log is a regular file and falls under the same limit, so the error text has to fit
        // in 1024 bytes; /dev/null does not.
        const int log = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(log, 2);
        ::execl(KORVANT_CLI, KORVANT_CLI, "calc", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // A failed exec would give 127, so 1 means that the program itself ran and reported the
    // failure.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(slurp(err).find("kan ikke skrive den midlertidige filen"), std::string::npos)
        << slurp(err);
    EXPECT_EQ(namesStarting(tmp, "STMP"), std::vector<std::string>{});
}
