// korvant-cli killed while it writes: the output is the old file or the new one, never torn or
// empty; SIGTERM leaves no temporary file, and the next write in the folder removes SIGKILL's.
#include "cli_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

using namespace korvant::cli::test;
namespace fs = std::filesystem;

namespace {

// Every name in the folder, hidden ones included.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> temporaries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(".korvant-tmp-", 0) == 0) out.push_back(e.path());
    return out;
}

// Waits until the child has a temporary file of at least `bytes` bytes, or has ended (then
// false, with its status).
bool waitForTemporary(pid_t pid, const fs::path& folder, std::uintmax_t bytes, int& status) {
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        for (const fs::path& t : temporaries(folder)) {
            std::error_code ec;
            const auto size = fs::file_size(t, ec);
            if (!ec && size >= bytes) return true;
        }
    }
}

class CliKillTest : public CliTest {
protected:
    // Runs `write` 50 times to a kill at a random point (at once, once its temporary file is
    // there, once that holds a random share of the output), with SIGKILL or SIGTERM.
    void KillRepeatedly(const std::vector<std::string>& write, const fs::path& target,
                        const std::vector<std::string>& nextWrite) {
        const std::string oldBytes = slurp(target);
        ASSERT_EQ(run(write).exit, 0);
        const std::string newBytes = slurp(target);
        ASSERT_NE(oldBytes, newBytes);
        ASSERT_GT(newBytes.size(), 1000u);
        ASSERT_EQ(run(nextWrite).exit, 0);
        const std::vector<std::string> before = names(dir);
        std::mt19937 rng(std::random_device{}());
        int kills = 0, duringWrite = 0;
        for (int round = 0; kills < 50 && round < 500; ++round) {
            std::ofstream(target, std::ios::binary | std::ios::trunc) << oldBytes;
            const int stage = static_cast<int>(rng() % 3);
            const int sig = rng() % 2 ? SIGKILL : SIGTERM;
            const pid_t pid = spawnCli(write);
            ASSERT_GT(pid, 0);
            int status = 0;
            bool running = true;
            if (stage > 0) {
                const std::uintmax_t bytes = stage == 1 ? 0 : 1 + rng() % (newBytes.size() - 1);
                running = waitForTemporary(pid, dir, bytes, status);
            }
            if (running) {
                ::kill(pid, sig);
                ::waitpid(pid, &status, 0);
            }
            const std::string now = slurp(target);
            ASSERT_TRUE(now == oldBytes || now == newBytes)
                << "round " << round << ": " << now.size() << " bytes";
            if (WIFSIGNALED(status)) {
                ++kills;
                if (stage > 0) ++duringWrite;
                if (sig == SIGTERM) {
                    EXPECT_EQ(names(dir), before) << "round " << round << ", SIGTERM";
                }
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(now, newBytes);
            }
            ASSERT_EQ(run(nextWrite).exit, 0);
            EXPECT_EQ(names(dir), before) << "round " << round << ": a temporary file was left";
        }
        EXPECT_EQ(kills, 50);
        EXPECT_GT(duringWrite, 0) << "no kill landed while the output was written";
    }
};

// Fills a pipe to the brim: the next write into it waits until the other end reads.
void fill(int pipeWriteEnd) {
    const int flags = ::fcntl(pipeWriteEnd, F_GETFL);
    ::fcntl(pipeWriteEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(pipeWriteEnd, block.data(), block.size()) > 0) {}
    while (::write(pipeWriteEnd, "x", 1) > 0) {}
    ::fcntl(pipeWriteEnd, F_SETFL, flags);
}

// Data that deflate cannot shrink much, so packing takes a while.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

}  // namespace

TEST_F(CliKillTest, ZipOutput) {
    for (int i = 0; i < 4; ++i) write("kilde/f" + std::to_string(i) + ".bin", noise(512 << 10, i));
    write("liten.txt", "liten fil");
    ASSERT_EQ(run({"zip", path("arkiv.zip"), path("liten.txt")}).exit, 0);
    KillRepeatedly({"zip", path("arkiv.zip"), path("kilde")}, dir / "arkiv.zip",
                   {"zip", path("andre.zip"), path("liten.txt")});
}

TEST_F(CliKillTest, MergeOutput) {
    std::string body;
    for (int i = 0; i < 60000; ++i) body += "Linje " + std::to_string(i) + " med tekst\\par\n";
    write("stor.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + body + "}");
    write("liten.rtf", "{\\rtf1\\ansi liten}");
    ASSERT_EQ(run({"merge", path("liten.rtf"), "-o", path("ut.rtf")}).exit, 0);
    KillRepeatedly({"merge", path("stor.rtf"), "-o", path("ut.rtf")}, dir / "ut.rtf",
                   {"merge", path("liten.rtf"), "-o", path("andre.rtf")});
}

// The private copy of a calculation holds the customer's data: SIGINT, SIGTERM and SIGHUP take
// it along. calc cannot finish meanwhile, its output goes into a full pipe.
TEST_F(CliKillTest, CalcLeavesNoPrivateCopy) {
    const std::string calc = (fs::path(KORVANT_TEST_DATA) / "calc" / "varebil.ls").string();
    // More than the output buffer holds back, so calc writes before its copy goes.
    ASSERT_GT(run({"calc", calc}).out.size(), 16384u);
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        fill(out[1]);
        const pid_t pid = spawnCli({"calc", calc}, {"TMPDIR=" + tmp.string()}, out[1]);
        ::close(out[1]);
        ASSERT_GT(pid, 0);
        int status = 0;
        const bool running = waitForFile(pid, tmp, "STMP", status);
        if (running) {
            ::kill(pid, sig);
            ::waitpid(pid, &status, 0);
        }
        ::close(out[0]);
        ASSERT_TRUE(running) << "calc ended before it was stopped";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(names(tmp), std::vector<std::string>{});
    }
}

// unzip killed while it writes the files of an archive over older ones: neither its temporary
// files nor the older files it keeps aside until it is done stay behind.
TEST_F(CliKillTest, UnzipLeavesNoTemporaryFile) {
    for (int i = 0; i < 4; ++i) write("kilde/f" + std::to_string(i) + ".bin", noise(512 << 10, i));
    ASSERT_EQ(run({"zip", path("arkiv.zip"), path("kilde")}).exit, 0);
    const fs::path out = dir / "ut" / "kilde";
    killEachSignalWhileAFileStands(
        [&] {
            for (int i = 0; i < 4; ++i)
                write("ut/kilde/f" + std::to_string(i) + ".bin", "eldre fil");
            return spawnCli({"unzip", path("arkiv.zip"), path("ut")});
        },
        out, ".korvant-unzip",
        [&] { EXPECT_EQ(namesStarting(out, ".korvant-"), std::vector<std::string>{}); });
}
