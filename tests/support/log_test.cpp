// The diagnostic log: prefix, line handling, Clear, silence on failure, the program log.
#include "support/log.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

using namespace korvant::support;
using namespace korvant::support::test;
namespace fs = std::filesystem;

// The prefix holds hours, minutes, seconds and hundredths, and the hundredths are cut off, not
// rounded: 9 ms still gives 00, and 3599999 ms stays at 00:59:59:99. Hours run on past two digits
// instead of starting over after a day, so 360000000 ms gives 100.
TEST(LogFile, TimePrefix) {
    struct Case {
        std::int64_t ms;
        const char* prefix;
    } cases[] = {
        {0, "[00:00:00:00] "},
        {9, "[00:00:00:00] "},
        {67250, "[00:01:07:25] "},
        {3599999, "[00:59:59:99] "},
        {3600000, "[01:00:00:00] "},
        {360000000, "[100:00:00:00] "},
        {5 * 3600000 + 4 * 60000 + 3 * 1000 + 20, "[05:04:03:02] "},
    };
    for (const auto& c : cases) EXPECT_EQ(TLogFile::TimePrefix(c.ms), c.prefix) << c.ms;
}

TEST(LogFile, LinesPrefixAndClear) {
    TFakeProcess proc;
    const fs::path p = proc.Root() / "t.log";
    {
        // The block ends this log's life before a second log is made for the same path further
        // down.
        TLogFile log(p, true);
        EXPECT_FALSE(fs::exists(p));  // untouched until the first write
        log.WriteText("A");
        // The clock moves while the line is still open. The prefix belongs to the moment a line
        // gets its first piece, so "ABC" keeps 00:00:00:00 and only D shows the 67250 ms.
        proc.Tick += 67250;
        log.WriteText("B");
        log.WriteLine("C");
        EXPECT_TRUE(log.AtLineStart());
        log.WriteLine("D");
        // Written at once, without closing.
        EXPECT_EQ(ReadFile(p),
                  "[00:00:00:00] StartTime 18.12.2025 12:00:00\r\n"
                  "[00:00:00:00] ABC\r\n[00:01:07:25] D\r\n");
        // Leaves an unfinished line behind. Clear has to forget it as well as empty the file, or E
        // would follow without a prefix of its own.
        log.WriteText("half");
        log.Clear();
        EXPECT_EQ(fs::file_size(p), 0u);
        proc.Tick += 1000;
        log.WriteLine("E");  // still counted from the opening
        // 67250 + 1000 = 68250 ms, hence 01:08:25. The StartTime line is not written again after
        // Clear.
        EXPECT_EQ(ReadFile(p), "[00:01:08:25] E\r\n");
    }
    // A new log of the same name starts the file anew.
    TLogFile again(p, true);
    // The count starts from zero for the new log, although the fake clock has by now moved 68250
    // ms.
    again.WriteLine("F");
    EXPECT_EQ(ReadFile(p), "[00:00:00:00] StartTime 18.12.2025 12:00:00\r\n[00:00:00:00] F\r\n");
}

TEST(LogFile, DisabledAndFailingLogsStaySilent) {
    TFakeProcess proc;
    const fs::path p = proc.Root() / "off.log";
    TLogFile off(p, false);
    off.WriteLine("x");
    off.Clear();
    EXPECT_FALSE(fs::exists(p));

    // The folder "ingen" does not exist yet, so the first write cannot create the file.
    TLogFile broken(proc.Root() / "ingen" / "a.log", true);
    broken.WriteLine("x");
    EXPECT_NE(broken.IoResult(), 0);
    // With the folder in place a new attempt could succeed, so the file's absence below shows that
    // no attempt is made.
    fs::create_directories(proc.Root() / "ingen");
    broken.WriteLine("y");  // the first failure silences it for good
    EXPECT_FALSE(fs::exists(proc.Root() / "ingen" / "a.log"));
    // A failing log must not bother the user with a message either.
    EXPECT_TRUE(proc.Shown.empty());
}

// Threads that start writing to a log not yet opened: it is opened once, and every line is
// whole and kept.
TEST(LogFile, LinesFromManyThreadsStayWhole) {
    TFakeProcess proc;
    const fs::path p = proc.Root() / "threads.log";
    constexpr int kThreads = 8, kLines = 200;
    {
        TLogFile log(p, true);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    // The two calls are separate, so pieces from other threads may come between
                    // them. That is why the check below counts pieces and does not expect a given
                    // line.
                    log.WriteText("tekst " + std::to_string(t));
                    log.WriteLine(" linje " + std::to_string(i));
                }
            });
        // The threads hold a reference to the log, so they must end before the block destroys it.
        for (auto& th : threads) th.join();
        EXPECT_EQ(log.IoResult(), 0);
    }
    std::istringstream in(ReadFile(p));
    std::string line;
    int pieces = 0;
    std::getline(in, line);
    // getline removes only the \n, so the \r of the line ending stays in the text. The fake clock
    // stands still, which makes this and the other prefixes all zeros.
    EXPECT_EQ(line, "[00:00:00:00] StartTime 18.12.2025 12:00:00\r");
    while (std::getline(in, line)) {
        // A line holds whole pieces of any threads: "tekst t" and " linje i" parts, one prefix.
        ASSERT_EQ(line.rfind("[00:00:00:00] ", 0), 0u) << line;
        // The pieces themselves hold no bracket, so the first and last '[' coincide exactly when
        // the line has a single prefix.
        ASSERT_EQ(line.find('['), line.rfind('[')) << line;
        // The step past each match keeps find from returning the same place again.
        for (std::size_t at = 0; (at = line.find("linje ", at)) != std::string::npos; ++at)
            ++pieces;
    }
    EXPECT_EQ(pieces, kThreads * kLines);
}

// The switch must be a whole argument: "logg" in upper or lower case, bare or after a single / or
// -. It may stand after other arguments, but as part of a longer one it does not count.
TEST(ProgramLog, SwitchAndFolder) {
    struct Case {
        std::vector<std::string> args;
        bool enabled;
    } cases[] = {
        {{}, false},         {{"/logg"}, true},
        {{"-LOGG"}, true},   {{"fil.ls", "/LoGg"}, true},
        {{"LOGG"}, true},    {{"logg"}, true},
        {{"/loggx"}, false}, {{"--logg"}, false},
        {{"xlogg"}, false},  {{"/path=/logg"}, false},
    };
    for (const auto& c : cases) {
        TFakeProcess proc;
        // Set after the fake process is built, which works because the command line is read
        // through a function that returns Args at the time of the call.
        proc.Args = c.args;
        EXPECT_EQ(LogEnabled(), c.enabled) << (c.args.empty() ? "" : c.args.back());
        LogLine("linje");
        LogFmt("%s %d", "tall", 42);
        const fs::path expected = proc.ProgramDir / "Korvant.log";
        // The name is the same whether the log is on or off; only the existence of the file
        // differs.
        EXPECT_EQ(ProgramLog().FileName(), expected);
        EXPECT_EQ(fs::exists(expected), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(ReadFile(expected),
                      "[00:00:00:00] StartTime 18.12.2025 12:00:00\r\n"
                      "[00:00:00:00] linje\r\n[00:00:00:00] tall 42\r\n");
        }
    }
}

TEST(ProgramLog, FallsBackToDocumentsThenTemporaryFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    TFakeProcess proc;
    proc.Args = {"/logg"};
    // Without write permission the program folder cannot take the log, so the next choice,
    // Documents, is used.
    fs::permissions(proc.ProgramDir, fs::perms(0555));
    fs::create_directories(proc.Home / "Documents");
    EXPECT_EQ(ProgramLog().FileName(), proc.Home / "Documents" / "Korvant.log");
    // Makes the next ProgramLog call choose a folder anew, now that Documents is about to be
    // closed too.
    ResetProgramLog();
    fs::permissions(proc.Home / "Documents", fs::perms(0555));
    EXPECT_EQ(ProgramLog().FileName(), fs::path(proc.Env["TMPDIR"]) / "Korvant.log");
    // The temporary folder's cleanup gives rights back to its root only. Entries inside a
    // subfolder without write permission could not be removed.
    fs::permissions(proc.ProgramDir, fs::perms::owner_all);
    fs::permissions(proc.Home / "Documents", fs::perms::owner_all);
}
