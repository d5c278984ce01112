// The lock file between processes and machines: taking, releasing, and when a lock is stale.
#include "app/persist/lock_file.h"

#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvant::persist;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;
namespace support = korvant::support;
using Clock = std::chrono::system_clock;

namespace {

// The lock policy and the clock are global to the process, so the fixture replaces them for each
// test and the destructor puts them back. That must happen before the fixture goes, because the
// Wait lambda holds its this pointer.
class LockFile : public testing::Test {
protected:
    LockFile() {
        TLockPolicy p;
        p.Retries = 3;
        // Waiting is counted instead of slept, so a busy lock costs no real time and a test can
        // check how often the code waited.
        p.Wait = [this](std::chrono::milliseconds) { ++waits_; };
        SetLockPolicy(p);
    }
    ~LockFile() override {
        SetLockPolicy(TLockPolicy{});
        support::ResetSystemInputs();
    }
    // The clock this many seconds after now.
    void Later(int seconds) {
        // The moment is computed once and captured by value, so the replaced clock stands still.
        // After Later(150), a lock stamped with the real time just before is about 150 seconds old
        // however slowly the test runs.
        const auto t = Clock::now() + std::chrono::seconds(seconds);
        support::SystemInputs().Now = [t] { return t; };
    }
    static std::string Holder(const std::string& host, std::int64_t pid, Clock::time_point t,
                              const std::string& token = "merke") {
        // The text of a lock file, one key=value per line. Tid is whole seconds since the epoch,
        // so the fraction of t is dropped.
        return "Bruker=kari\nMaskin=" + host + "\nProsess=" + std::to_string(pid) + "\nTid=" +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()) +
               "\nMerke=" + token + "\n";
    }
    // A process of this machine that has ended.
    static pid_t DeadPid() {
        // The child ends at once and is reaped by waitpid. Without the reaping it would stay a
        // zombie, and its pid would still count as an existing process.
        const pid_t pid = ::fork();
        // _exit skips the exit handlers and stdio buffers the child copied from the test process.
        if (pid == 0) ::_exit(0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }

    // Must stay before lock_, whose initialiser uses it.
    TTempDir dir_;
    fs::path lock_ = dir_ / "Kontor.idb.lock";
    int waits_ = 0;
};

}  // namespace

TEST_F(LockFile, NamesItsHolderAndGoesWithTheLock) {
    {
        // The inner scope ends the lock's life, so the checks after it see what the destructor
        // left.
        TLockFile lock(lock_, "Registeret");
        EXPECT_TRUE(lock.Held());
        const std::optional<TLockHolder> h = ReadLockHolder(lock_);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Pid, ::getpid());
        EXPECT_EQ(h->Host, ThisProcessHolder().Host);
        EXPECT_FALSE(h->User.empty());
        EXPECT_EQ(h->Token, lock.Holder().Token);
        EXPECT_THAT(ReadFile(lock_), HasSubstr("Tidspunkt="));
        // A second taking, in this process too, waits and gives up.
        EXPECT_THROW(TLockFile(lock_, "Registeret"), ELockBusy);
        // One wait for each of the 3 retries the fixture allows.
        EXPECT_EQ(waits_, 3);
    }
    EXPECT_FALSE(fs::exists(lock_));
    EXPECT_FALSE(ReadLockHolder(lock_));
}

TEST_F(LockFile, StaleOnlyWhenOldAndItsHolderIsGone) {
    const std::string here = ThisProcessHolder().Host;
    // Each row writes a lock file stamped now, moves the clock on by age seconds and asks for the
    // verdict. A held flock outweighs any age, and a fresh file is kept even when its process is
    // dead. For another machine, 119 seconds is still fresh and 180 is old.
    struct TCase {
        const char* what;
        std::string host;
        bool deadPid;
        int age;  // seconds
        bool flockHeld;
        bool empty;  // a holder that died before it wrote its lines
        bool stale;
    };
    const TCase cases[] = {
        {"dead process here, old", here, true, 180, false, false, true},
        {"dead process here, fresh", here, true, 60, false, false, false},
        {"live holder here (its flock held), old", here, false, 180, true, false, false},
        {"another machine, old", "pc-kontor-7", false, 180, false, false, true},
        {"another machine, fresh", "pc-kontor-7", false, 119, false, false, false},
        {"another machine, old, its flock held", "pc-kontor-7", false, 180, true, false, false},
        {"pid of a live process here, nothing holds the flock (reused)", here, false, 180, false,
         false, true},
        {"empty lock file, old", "", false, 180, false, true, true},
        {"empty lock file, fresh", "", false, 10, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto now = Clock::now();
        const std::int64_t pid = c.deadPid ? DeadPid() : ::getpid();
        // The empty row writes no bytes at all, yet ReadLockHolder must still return a holder for
        // it, or the ASSERT below stops the test.
        WriteFile(lock_, c.empty ? std::string() : Holder(c.host, pid, now));
        int fd = -1;
        if (c.flockHeld) {
            // An flock belongs to the open file description, not to the process, so this separate
            // open can play the other holder from inside the test.
            fd = ::open(lock_.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        Later(c.age);
        const std::optional<TLockHolder> h = ReadLockHolder(lock_);
        ASSERT_TRUE(h);
        EXPECT_EQ(IsStaleLock(lock_, *h), c.stale);
        // Closing the descriptor drops the flock, so the next row starts without one.
        if (fd >= 0) ::close(fd);
        fs::remove(lock_);
    }
}

TEST_F(LockFile, StaleLockIsTakenOverAndAnotherHoldersLockIsNeverRemoved) {
    WriteFile(lock_, Holder(ThisProcessHolder().Host, DeadPid(), Clock::now()));
    Later(150);
    {
        TLockFile lock(lock_, "Registeret");
        // A stale lock is taken on the first try, without using up a retry.
        EXPECT_EQ(waits_, 0);
        EXPECT_EQ(ReadLockHolder(lock_)->Pid, ::getpid());
        // Someone takes it over meanwhile (we were too slow): releasing leaves theirs alone.
        fs::remove(lock_);
        WriteFile(lock_, Holder("pc-kontor-7", 17, Clock::now(), "deres"));
        // A file still exists under the lock's name, so Held must tell whose lock it is, not just
        // that there is one.
        EXPECT_FALSE(lock.Held());
    }
    ASSERT_TRUE(fs::exists(lock_));
    EXPECT_EQ(ReadLockHolder(lock_)->Token, "deres");
    // No file of the takeover is left behind.
    int files = 0;
    // is_regular_file gives a bool, which adds 0 or 1. The one file expected is the other holder's
    // lock.
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(LockFile, BusyTexts) {
    TLockHolder h;
    // The text grows with what is known of the holder: a default holder gives the general
    // sentence, user and host name the person and machine, and a set time adds the part in
    // brackets.
    EXPECT_EQ(LockBusyText("Saksbehandlerregisteret", h),
              "Saksbehandlerregisteret er låst av en annen bruker. Prøv igjen om litt.");
    h.User = "kari";
    h.Host = "pc-kontor-7";
    EXPECT_EQ(LockBusyText("Saksbehandlerregisteret", h),
              "Saksbehandlerregisteret er i bruk av kari på pc-kontor-7. Prøv igjen om litt.");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 1747131725 is 20221 whole days and 37325 seconds after the epoch, which is 13.05.2025
    // 10:22:05 in UTC. The time zone is set above because the expected text depends on it.
    h.Time = Clock::time_point(std::chrono::seconds(1747131725));
    EXPECT_EQ(LockBusyText("Saksbehandlerregisteret", h),
              "Saksbehandlerregisteret er i bruk av kari på pc-kontor-7 (siden 13.05.2025 "
              "10:22:05). Prøv igjen om litt.");
}

TEST_F(LockFile, AFolderWithoutWriteAccessIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    // Read and execute without write: the folder can be searched, but no lock file can be created
    // in it.
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        TLockFile lock(lock_, "Registeret");
        ADD_FAILURE() << "locked in a closed folder";
    } catch (const ELockBusy&) {
        // Busy would tell the user to try again shortly, and waiting does not open a closed
        // folder.
        ADD_FAILURE() << "reported as busy";
    } catch (const EIniDbError& e) {
        EXPECT_THAT(std::string(e.what()), HasSubstr("Kan ikke låse "));
    }
}
