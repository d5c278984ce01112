// The INI layer on disk: opening, creating, saving safely, locks, the one-call helpers.
#include "support/ini.h"
#include "support/message.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>
#include <thread>

using namespace korvant::support;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Short waits for locked files, restored afterwards.
class TQuickRetries {
public:
    explicit TQuickRetries(int retries, int ms = 5) : saved_(IniRetryPolicy()) {
        SetIniRetryPolicy({retries, std::chrono::milliseconds(ms)});
    }
    ~TQuickRetries() { SetIniRetryPolicy(saved_); }

private:
    TIniRetryPolicy saved_;
};

// Collects the messages shown while it lives.
class TMessages {
public:
    TMessages() {
        old_ =
            SetMessageHook([this](TMessageKind, std::string_view caption, std::string_view text) {
                shown.push_back(std::string(caption) + "|" + std::string(text));
            });
    }
    ~TMessages() { SetMessageHook(old_); }
    std::vector<std::string> shown;

private:
    TMessageHook old_;
};

class TLockHolder {
public:
    TLockHolder(const fs::path& p, int op) : fd_(::open(p.c_str(), O_RDONLY)) { Lock(op); }
    ~TLockHolder() { ::close(fd_); }
    void Lock(int op) { EXPECT_EQ(::flock(fd_, op), 0); }

private:
    int fd_;
};

template <class E>
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace

TEST(IniFile, OpenErrorsAndCreation) {
    TTempDir dir;
    const fs::path missing = dir / "mangler.ini";
    EXPECT_EQ(MessageOf<EIniOpenError>([&] { TBrixIni ini(missing, false); }),
              "Cannot open file " + missing.string());
    EXPECT_FALSE(fs::exists(missing));
    const fs::path noFolder = dir / "ingen" / "a.ini";
    EXPECT_EQ(MessageOf<EIniCreateError>([&] { TBrixIni ini(noFolder, true); }),
              "Cannot create file " + noFolder.string());
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TBrixIni ini(noFolder, true); }),
              "Cannot create file " + noFolder.string());
    EXPECT_EQ(IniFileList().RefCount(noFolder), 0);

    {
        TBrixIni ini(missing, true);  // created empty, only the nameless section
        EXPECT_TRUE(fs::exists(missing));
        EXPECT_EQ(ini.File().Sections.size(), 1u);
    }
    EXPECT_EQ(fs::file_size(missing), 0u);

    std::unique_ptr<TBrixIni> h;
    EXPECT_FALSE(TryOpenIni(h, dir / "x.ini"));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(TryOpenIniForWrite(h, noFolder));
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(TryOpenIni(h, missing));
    EXPECT_NE(h, nullptr);
}

TEST(IniFile, UnchangedFileKeepsItsTimeStamp) {
    TTempDir dir;
    const fs::path p = dir / "a.ini";
    WriteFile(p, "[S]\nK=1\n");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(p, old);
    {
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        EXPECT_EQ(ini.ReadString("K"), "1");
        ini.UpdateFile();
    }
    EXPECT_EQ(fs::last_write_time(p), old);
    EXPECT_EQ(ReadFile(p), "[S]\nK=1\n");
    {
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        ini.WriteString("K", "2");
        ini.UpdateFile();
        EXPECT_FALSE(ini.File().IsModified());
        EXPECT_EQ(ReadFile(p), "[S]\r\nK=2\r\n\r\n");
    }
    EXPECT_NE(fs::last_write_time(p), old);
}

TEST(IniFile, SaveKeepsModeAndReplacesTheLinkTarget) {
    TTempDir dir;
    const fs::path real = dir / "real.ini", link = dir / "link.ini";
    WriteFile(real, "K=1\n");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, link);
    ASSERT_TRUE(IniWriteKey(link, "", "K", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "K=2\r\n\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(IniFile, OneCallHelpers) {
    TTempDir dir;
    const fs::path p = dir / "u.ini";
    std::string v;
    EXPECT_FALSE(IniReadKey(p, "User", "SaksbehID", "def", v));
    EXPECT_EQ(v, "def");
    ASSERT_TRUE(IniWriteKey(p, "User", "SaksbehID", "7"));
    EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=7\r\n\r\n");
    EXPECT_TRUE(IniReadKey(p, "user", "saksbeh_id", "def", v));
    EXPECT_EQ(v, "7");
    EXPECT_FALSE(IniReadKey(p, "Mangler", "SaksbehID", "def", v));
    EXPECT_EQ(v, "def");
    EXPECT_FALSE(IniReadKey(p, "User", "Mangler", "", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(IniWriteKey(dir / "ingen" / "u.ini", "User", "K", "1"));
    {
        // While another handle holds the file, the write waits for that handle's close.
        TBrixIni holder(p, false);
        ASSERT_TRUE(IniWriteKey(p, "User", "SaksbehID", "8"));
        EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=7\r\n\r\n");
    }
    EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=8\r\n\r\n");
}

TEST(IniFile, LockedFilesAreWaitedForThenReported) {
    TTempDir dir;
    const fs::path p = dir / "l.ini";
    WriteFile(p, "[S]\r\nK=1\r\n");
    TQuickRetries quick(3);
    {
        TLockHolder other(p, LOCK_EX);
        EXPECT_EQ(MessageOf<EIniOpenError>([&] { TBrixIni ini(p, false); }),
                  "Cannot open file " + p.string());
        EXPECT_THROW(TBrixIni(p, true), EIniCreateError);
        std::string v;
        EXPECT_FALSE(IniReadKey(p, "S", "K", "d", v));
    }
    {
        // A shared lock lets readers in but keeps a save out; the changes stay pending.
        TLockHolder other(p, LOCK_SH);
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        ini.WriteString("K", "2");
        EXPECT_THROW(ini.UpdateFile(), EIniCreateError);
        EXPECT_TRUE(ini.File().IsModified());
        EXPECT_EQ(ReadFile(p), "[S]\r\nK=1\r\n");
        other.Lock(LOCK_UN);
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(p), "[S]\r\nK=2\r\n\r\n");
    }
    {
        // A failed save at the last close is shown, not swallowed.
        TMessages messages;
        auto ini = std::make_unique<TBrixIni>(p, true);
        ini->WriteString("Fri", "x");
        TLockHolder other(p, LOCK_SH);
        ini.reset();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Error|Cannot create file " + p.string());
    }
}

TEST(IniFile, LockReleasedDuringTheRetriesIsRiddenOut) {
    TTempDir dir;
    const fs::path p = dir / "l.ini";
    WriteFile(p, "K=1\n");
    TQuickRetries quick(200, 2);
    auto other = std::make_unique<TLockHolder>(p, LOCK_EX);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        other.reset();
    });
    std::string v;
    EXPECT_TRUE(IniReadKey(p, "", "K", "", v));
    EXPECT_EQ(v, "1");
    release.join();
}

// A save killed at any moment leaves the old or the new file, never a mixture or nothing.
TEST(IniFile, KilledSaveLeavesOldOrNewContent) {
    TTempDir dir;
    const fs::path p = dir / "crash.ini";
    auto content = [](char fill, int lines) {
        std::string s;
        for (int i = 0; i < lines; ++i)
            s += "[Seksjon" + std::to_string(i) + "]\r\nVerdi=" + std::string(60, fill) + "\r\n";
        return s;
    };
    TIniFile a(p), b(p);
    a.LoadFromBytes(content('A', 3000));
    b.LoadFromBytes(content('B', 1700));
    const std::string bytesA = a.SaveToBytes(), bytesB = b.SaveToBytes();
    WriteFile(p, bytesA);
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                for (;;) {
                    a.Save();
                    b.Save();
                }
            } catch (...) {}
            ::_exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 12000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";
        const std::string now = ReadFile(p);
        ASSERT_TRUE(now == bytesA || now == bytesB)
            << "round " << round << ": " << now.size() << " bytes";
    }
}
