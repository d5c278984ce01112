// The shared part of the korvant-cli tests: runs of the built program in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" char** environ;

namespace korvant::cli::test {

namespace fs = std::filesystem;

struct TRun {
    int exit = -1;
    std::string out, err;
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts korvant-cli without waiting: input from /dev/null, output into `out` (/dev/null when
// -1), `env` ("NAME=value") added to or replacing the test's environment.
inline pid_t spawnCli(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, int out = -1) {
    std::vector<std::string> all = {KORVANT_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const std::string& v : env)
            replaced = replaced || var.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced) vars.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2}) {
        if (fd == 1 && out >= 0)
            posix_spawn_file_actions_adddup2(&files, out, 1);
        else
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return rc == 0 ? pid : -1;
}

// The names in `folder` that start with `prefix`.
inline std::vector<std::string> namesStarting(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename());
    return out;
}

// Waits until `folder` holds a file whose name starts with `prefix`, or the child has ended
// (then false, with its status).
inline bool waitForFile(pid_t pid, const fs::path& folder, const std::string& prefix, int& status) {
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        if (!namesStarting(folder, prefix).empty()) return true;
    }
}

// Starts a run with `spawn` and sends it SIGINT, SIGTERM, then SIGHUP, each as soon as a file
// starting with `prefix` stands in `folder`; a run that ends before is started again (at most 30
// runs). `check` follows every run. Expects each signal to have ended a run by its own number.
template <class Spawn, class Check>
void killEachSignalWhileAFileStands(Spawn spawn, const fs::path& folder, const std::string& prefix,
                                    Check check) {
    const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int landed = 0;
    for (int round = 0; landed < 3 && round < 30; ++round) {
        const int sig = kSignals[landed];
        SCOPED_TRACE(sig);
        const pid_t pid = spawn();
        ASSERT_GT(pid, 0);
        int status = 0;
        if (waitForFile(pid, folder, prefix, status)) {
            ::kill(pid, sig);
            ::waitpid(pid, &status, 0);
        }
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
            ++landed;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        check();
    }
    EXPECT_EQ(landed, 3);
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

}  // namespace korvant::cli::test
