// The INI layer on disk: opening, creating, saving safely, locks, the one-call helpers.
#include "support/ini.h"
#include "support/message.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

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
    // The old policy is copied in the initializer, before the body replaces it.
    explicit TQuickRetries(int retries, int ms = 5) : saved_(IniRetryPolicy()) {
        SetIniRetryPolicy({retries, std::chrono::milliseconds(ms), {}});
    }
    ~TQuickRetries() { SetIniRetryPolicy(saved_); }

private:
    TIniRetryPolicy saved_;
};

// Collects the messages shown while it lives.
class TMessages {
public:
    // The hook captures this, so the object must stay where it was built until the destructor puts
    // the old hook back.
    TMessages() {
        old_ =
            SetMessageHook([this](TMessageKind, std::string_view caption, std::string_view text) {
                // Caption and text arrive as views, so they are copied in order to outlive the
                // call.
                shown.push_back(std::string(caption) + "|" + std::string(text));
            });
    }
    ~TMessages() { SetMessageHook(old_); }
    std::vector<std::string> shown;

private:
    TMessageHook old_;
};

// Returns once a temporary file of a save exists in `folder` with at least `bytes` bytes.
void WaitForTemporary(const fs::path& folder, std::uintmax_t bytes) {
    // There is no time limit. Call it only while another process keeps saving in the folder, or it
    // never returns.
    for (;;) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            // rfind with position 0 is a prefix test. It skips the settings file itself and looks
            // only at the temporaries.
            if (e.path().filename().string().rfind(".korvant-tmp-", 0) != 0) continue;
            std::error_code sizeError;
            const auto size = fs::file_size(e.path(), sizeError);
            // The file can be renamed or removed between the listing and the size query. Such an
            // error just lets the search go on. With bytes = 0 a newly created, still empty file
            // is enough.
            if (!sizeError && size >= bytes) return;
        }
    }
}

// Plays the part of another process. A flock lock belongs to the open file description, so this
// separate open conflicts with the opens of the INI layer even inside one process.
class TLockHolder {
public:
    TLockHolder(const fs::path& p, int op) : fd_(::open(p.c_str(), O_RDONLY)) { Lock(op); }
    // Closing the only descriptor also releases the lock.
    ~TLockHolder() { ::close(fd_); }
    // Called again with another operation it converts or drops the lock already held, which lets a
    // test unlock halfway.
    void Lock(int op) { EXPECT_EQ(::flock(fd_, op), 0); }

private:
    int fd_;
};

}  // namespace

TEST(IniFile, OpenErrorsAndCreation) {
    TTempDir dir;
    const fs::path missing = dir / "mangler.ini";
    EXPECT_THROW_MSG(TBrixIni ini(missing, false), EIniOpenError,
                     "Cannot open file " + missing.string() + ": finnes ikke");
    // A failed open for reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(missing));
    const fs::path noFolder = dir / "ingen" / "a.ini";
    EXPECT_THROW_MSG(TBrixIni ini(noFolder, true), EIniCreateError,
                     "Cannot create file " + noFolder.string() + ": finnes ikke");
    // The same failure can also be caught as EFCreateError, for callers that handle file creation
    // errors in general.
    EXPECT_THROW_MSG(TBrixIni ini(noFolder, true), EFCreateError,
                     "Cannot create file " + noFolder.string() + ": finnes ikke");
    // An open that throws must not leave an entry in the shared list, or the file would look held
    // for the rest of the run.
    EXPECT_EQ(IniFileList().RefCount(noFolder), 0);

    {
        TBrixIni ini(missing, true);  // created empty, only the nameless section
        EXPECT_TRUE(fs::exists(missing));
        EXPECT_EQ(ini.File().Sections.size(), 1u);
    }
    // Closing a handle without changes writes nothing, so the new file stays at 0 bytes.
    EXPECT_EQ(fs::file_size(missing), 0u);

    std::unique_ptr<TBrixIni> h;
    // The Try functions report failure by returning false with an empty pointer, where the
    // constructor throws.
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
    // 400 days back, so a rewrite shows up however coarse the file system's time stamps are.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(p, old);
    {
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        EXPECT_EQ(ini.ReadString("K"), "1");
        // With nothing changed this is not allowed to touch the file. The plain LF line ends
        // checked below would otherwise have become CRLF.
        ini.UpdateFile();
    }
    EXPECT_EQ(fs::last_write_time(p), old);
    EXPECT_EQ(ReadFile(p), "[S]\nK=1\n");
    {
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        ini.WriteString("K", "2");
        // Saves while the handle stays open and clears the modified flag. The rewritten file has
        // CRLF line ends and a blank line after the section.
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
    // A save puts a new file in place of the old one, so the mode has to be carried over. 0640
    // differs from the common 0644 and 0600 defaults and would reveal a loss.
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, link);
    // Written through the link. The file it points to must change, while the link itself stays a
    // link.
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
    // The return value tells whether the key was found, and v gets the default when it was not. A
    // missing file counts as a missing key and does not throw.
    EXPECT_FALSE(IniReadKey(p, "User", "SaksbehID", "def", v));
    EXPECT_EQ(v, "def");
    ASSERT_TRUE(IniWriteKey(p, "User", "SaksbehID", "7"));
    EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=7\r\n\r\n");
    // Names are matched without regard to case, blanks and underscores, so "saksbeh_id" finds
    // SaksbehID.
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
        // True means that the shared copy took the value, not that it is on disk. The holder was
        // opened for reading, yet its close writes the change.
        ASSERT_TRUE(IniWriteKey(p, "User", "SaksbehID", "8"));
        EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=7\r\n\r\n");
    }
    EXPECT_EQ(ReadFile(p), "[User]\r\nSaksbehID=8\r\n\r\n");
}

TEST(IniFile, LockedFilesAreWaitedForThenReported) {
    TTempDir dir;
    const fs::path p = dir / "l.ini";
    WriteFile(p, "[S]\r\nK=1\r\n");
    // Three retries of 5 ms keep the waits for locks that are never released short.
    TQuickRetries quick(3);
    {
        TLockHolder other(p, LOCK_EX);
        EXPECT_THROW_MSG(TBrixIni ini(p, false), EIniOpenError,
                         "Cannot open file " + p.string() + ": er låst av en annen prosess");
        EXPECT_THROW(TBrixIni(p, true), EIniCreateError);
        std::string v;
        // The one-call helper turns the lock error into false, so a locked file and a missing key
        // look the same to its caller.
        EXPECT_FALSE(IniReadKey(p, "S", "K", "d", v));
    }
    {
        // A shared lock lets readers in but keeps a save out; the changes stay pending.
        TLockHolder other(p, LOCK_SH);
        TBrixIni ini(p, true);
        ini.SelectSection("S");
        ini.WriteString("K", "2");
        // Saving needs the file to itself, so even a reader's shared lock stops it. The error must
        // leave the text and the modified flag as they were, or the retry below would have nothing
        // to write.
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
        // Held by pointer so that the moment of the last close can be chosen, after the lock is
        // taken. The message collector is declared first and therefore outlives it.
        auto ini = std::make_unique<TBrixIni>(p, true);
        ini->WriteString("Fri", "x");
        TLockHolder other(p, LOCK_SH);
        // A destructor cannot pass the error on to its caller, so the failure goes to the message
        // hook instead.
        ini.reset();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0],
                  "Error|Cannot create file " + p.string() + ": er låst av en annen prosess");
    }
}

TEST(IniFile, LockReleasedDuringTheRetriesIsRiddenOut) {
    TTempDir dir;
    const fs::path p = dir / "l.ini";
    WriteFile(p, "K=1\n");
    // 200 retries of 2 ms allow about 400 ms of waiting, well beyond the 30 ms the lock is held.
    TQuickRetries quick(200, 2);
    // Locked before the thread starts, so the read below meets the lock unless this thread is
    // itself delayed by more than 30 ms.
    auto other = std::make_unique<TLockHolder>(p, LOCK_EX);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        other.reset();
    });
    std::string v;
    EXPECT_TRUE(IniReadKey(p, "", "K", "", v));
    EXPECT_EQ(v, "1");
    // The thread uses other by reference, and destroying a thread that has not been joined ends
    // the program. The checks above are EXPECTs so that this line is reached.
    release.join();
}

// Files that are not regular are refused at once, by the reads and the saves, and never replaced.
TEST(IniFile, DevicesFifosAndFoldersAreRefusedWithoutWaiting) {
    TTempDir dir;
    const fs::path fifo = dir / "fifo.ini";
    // Opening a FIFO for reading normally blocks until a writer appears, so a missing file type
    // check would show as a hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link to an endless device: the check has to look at the target, since the link's own name
    // seems harmless.
    fs::create_symlink("/dev/zero", dir / "null.ini");
    fs::create_directories(dir / "mappe.ini");
    for (const fs::path& p : {fifo, dir / "null.ini", fs::path("/dev/urandom")}) {
        SCOPED_TRACE(p);
        EXPECT_THROW_MSG(TBrixIni ini(p, false), EIniOpenError,
                         "Cannot open file " + p.string() + ": er ikke en vanlig fil");
        EXPECT_THROW_MSG(TBrixIni ini(p, true), EIniCreateError,
                         "Cannot create file " + p.string() + ": er ikke en vanlig fil");
        EXPECT_FALSE(IniWriteKey(p, "S", "K", "1"));
    }
    EXPECT_THROW_MSG(TBrixIni ini(dir / "mappe.ini", true), EIniCreateError,
                     "Cannot create file " + (dir / "mappe.ini").string() + ": er en mappe");
    // A file loaded, then replaced by a FIFO before the save.
    const fs::path p = dir / "byttet.ini";
    WriteFile(p, "K=1\n");
    {
        TBrixIni ini(p, true);
        ini.WriteString("K", "2");
        // The content is already in memory, so the type of the file must be checked again when it
        // is saved and not only when it is loaded.
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        // An explicit Close throws, unlike the destructor, which can only show a message.
        EXPECT_THROW_MSG(ini.Close(), EIniCreateError,
                         "Cannot create file " + p.string() + ": er ikke en vanlig fil");
    }
    EXPECT_TRUE(fs::is_fifo(p));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/urandom"));
}

// A save killed at any moment leaves the old or the new file, never a mixture or nothing, and
// the next save in the folder removes what the killed one left.
TEST(IniFile, KilledSaveLeavesOldOrNewContent) {
    TTempDir dir;
    const fs::path p = dir / "crash.ini";
    auto content = [](char fill, int lines) {
        std::string s;
        for (int i = 0; i < lines; ++i)
            s += "[Seksjon" + std::to_string(i) + "]\r\nVerdi=" + std::string(60, fill) + "\r\n";
        return s;
    };
    // Two contents for one path. Their different fill letters and lengths, 3000 and 1700 sections,
    // make a mixture of the two unequal to both.
    TIniFile a(p), b(p);
    a.LoadFromBytes(content('A', 3000));
    b.LoadFromBytes(content('B', 1700));
    // Saving normalizes the text, so the file is compared with these bytes and not with the output
    // of content().
    const std::string bytesA = a.SaveToBytes(), bytesB = b.SaveToBytes();
    WriteFile(p, bytesA);
    // Seeded differently in each run, so that repeated runs try other kill moments.
    std::mt19937 rng(std::random_device{}());
    long left = 0;
    for (int round = 0; round < 50; ++round) {
        int saved[2];
        // The child sends one byte for each finished save, which tells the parent how far it has
        // come.
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(saved[0]);
            // Saves without end until it is killed. An exception leads to _exit, so the child
            // never runs the parent's clean-up of the temporary folder or the remaining tests.
            try {
                for (;;) {
                    a.Save();
                    (void)!::write(saved[1], "a", 1);
                    b.Save();
                    (void)!::write(saved[1], "b", 1);
                }
            } catch (...) {}
            ::_exit(1);
        }
        ::close(saved[1]);
        // Killed after a random number of finished saves, somewhere inside the next one: at
        // once, once its temporary file exists, or once that has its bytes.
        const int waitFor = static_cast<int>(rng() % 3);
        char c;
        // The parent has closed its own write end, so if the child dies early the read returns 0
        // and the test fails instead of hanging.
        for (int i = 0; i < waitFor; ++i) ASSERT_EQ(::read(saved[0], &c, 1), 1);
        const int stage = static_cast<int>(rng() % 3);
        if (stage > 0) WaitForTemporary(dir.path(), stage == 2 ? 1 : 0);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(saved[0]);
        // A child that ended through an exception has an exit status and no signal. Without this
        // check a broken save could pass as a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";
        const std::string now = ReadFile(p);
        ASSERT_TRUE(now == bytesA || now == bytesB)
            << "round " << round << ": " << now.size() << " bytes";
        // Counts what the kills left behind, less the settings file itself.
        left += std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) - 1;
        // Brings the file back to a known content and, as a normal save, has to remove the
        // temporaries of the killed child.
        a.Modified = true;
        a.Save();
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << "round " << round << ": a temporary file was left";
    }
    // If no kill hit a save in progress, the checks in the loop would have proved nothing.
    EXPECT_GT(left, 0) << "no kill landed while a temporary file existed";
}
