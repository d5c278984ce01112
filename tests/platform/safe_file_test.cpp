/*
 * Tests file writing that leaves a target either as it was or completely new, and reading that
 * accepts regular files up to a size limit. A TSafeFile collects its data in a temporary file
 * beside the target, and Commit puts that in the target's place; without Commit the temporary goes
 * away and the target is unchanged. SafeWriteFile covers the whole sequence in one call. Cleanup
 * after a sudden end is tested in forked children, which the parent waits for before it looks at
 * the folder. Failures arrive as EFileError, which the tests catch through Thrown.
 */
#include "platform/safe_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace korvant::platform;

namespace {

// Owns a fresh folder and removes it with its contents at the end of the scope. Declare it before
// the objects that keep files in it, so that they are destroyed first.
class TTempDir {
public:
    TTempDir() {
        std::string tmpl = (fs::temp_directory_path() / "korvant-safe-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TTempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A missing file and an empty one both give an empty string, so check existence separately where
// the difference matters.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes straight into the file, creating or truncating it. The stream is a temporary that closes
// at the end of the statement, so the bytes can be read on the next line.
void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    // lstat looks at a link itself rather than at what it points to. On failure the zeroed struct
    // makes the result 0, and the test is already marked as failed.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Names in the folder that start with the temporary prefix.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (n.rfind(std::string(kTemporaryPrefix), 0) == 0) out.push_back(n);
    }
    return out;
}

// Runs `f` and returns the EFileError it throws (fails the test when it throws none).
template <class F>
EFileError Thrown(F&& f) {
    try {
        f();
    } catch (const EFileError& e) {
        return e;
    }
    // ADD_FAILURE does not leave the function, so a placeholder error is returned and the caller's
    // own checks still run. Exceptions of other types are not caught here.
    ADD_FAILURE() << "no EFileError";
    return EFileError("", "", TFileFault::System, "");
}

// A pid that has certainly ended: a child that exited and was reaped.
pid_t EndedPid() {
    const pid_t pid = ::fork();
    // _exit skips destructors and exit handlers, which belong to the parent's copy of the program.
    // Until the parent has waited for it, the ended child would still hold its pid.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The machine part of our temporary names, as a live TSafeFile shows it.
std::string MachineTagOf(const fs::path& folder) {
    // Never committed, so no file called "probe" appears and the temporary goes when f does. What
    // follows the prefix has the form tag-pid-random: "00000000-1-abcdefgh" would give "00000000".
    TSafeFile f(folder / "probe");
    const std::string n = f.TemporaryPath().filename().string();
    const std::string rest = n.substr(kTemporaryPrefix.size());
    return rest.substr(0, rest.find('-'));
}

}  // namespace

TEST(SafeFile, NewAndRewrittenFilesKeepTheirModeAndContent) {
    TTempDir dir;
    // The umask belongs to the whole process, so the old one is put back before the loop. With
    // 027, 0666 loses group write and all access for others, which leaves 0640.
    const mode_t oldMask = ::umask(027);
    SafeWriteFile(dir / "ny.txt", "første");
    EXPECT_EQ(Slurp(dir / "ny.txt"), "første");
    EXPECT_EQ(ModeOf(dir / "ny.txt"), 0640u);  // 0666 less the umask
    ::umask(oldMask);

    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        SCOPED_TRACE(mode);
        const fs::path p = dir / "gammel.txt";
        // Without the removal, Put would write into the file left by the previous round. The old
        // text is longer than the new one, so any bytes left over from it would show.
        fs::remove(p);
        Put(p, "gammelt innhold som er langt");
        ::chmod(p.c_str(), mode);
        // Mode 0444 works too: replacing a file takes write permission on the folder, not on the
        // file.
        SafeWriteFile(p, "nytt");
        EXPECT_EQ(Slurp(p), "nytt");
        EXPECT_EQ(ModeOf(p), mode);  // never widened
    }
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST(SafeFile, RewriteKeepsTheOwnerWhereTheProcessMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TTempDir dir;
    const fs::path p = dir / "eid.txt";
    Put(p, "x");
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    SafeWriteFile(p, "y");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST(SafeFile, LinksAreWrittenAtTheirDestination) {
    TTempDir dir;
    fs::create_directories(dir / "mål");
    Put(dir / "mål" / "ekte.txt", "gammelt");
    fs::create_symlink(dir / "mål" / "ekte.txt", dir / "lenke1");
    fs::create_symlink("lenke1", dir / "lenke2");  // relative, and a chain
    // The path runs from lenke2 through lenke1 to ekte.txt. Replacing the name that was given
    // would turn a link into a regular file, so both links are checked afterwards.
    SafeWriteFile(dir / "lenke2", "nytt");
    EXPECT_TRUE(fs::is_symlink(dir / "lenke1"));
    EXPECT_TRUE(fs::is_symlink(dir / "lenke2"));
    EXPECT_EQ(Slurp(dir / "mål" / "ekte.txt"), "nytt");

    // A dangling link creates its destination.
    fs::create_symlink("mål/ny.txt", dir / "dinglende");
    SafeWriteFile(dir / "dinglende", "laget");
    EXPECT_TRUE(fs::is_symlink(dir / "dinglende"));
    EXPECT_EQ(Slurp(dir / "mål" / "ny.txt"), "laget");
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    // The temporary belongs beside the real destination, so both folders have to be free of
    // leftovers.
    EXPECT_TRUE(Temporaries(dir / "mål").empty());

    // A link to itself has no destination, so resolving it must stop with ELOOP instead of going
    // round.
    fs::create_symlink("sirkel", dir / "sirkel");
    EXPECT_EQ(Thrown([&] { SafeWriteFile(dir / "sirkel", "x"); }).Errno(), ELOOP);
}

TEST(SafeFile, TargetsThatAreNotRegularFilesAreNeverReplaced) {
    TTempDir dir;
    fs::create_directories(dir / "mappe");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "til-null");
    struct Case {
        fs::path target;
        std::string reason;
    } cases[] = {{dir / "mappe", "er en mappe"},
                 {dir / "fifo", "er ikke en vanlig fil"},
                 {"/dev/null", "er ikke en vanlig fil"},
                 {dir / "til-null", "er ikke en vanlig fil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const EFileError e = Thrown([&] { SafeWriteFile(c.target, "x"); });
        EXPECT_EQ(e.Fault(), TFileFault::NotRegular);
        // The message names the path as the caller gave it, so the link til-null is reported under
        // its own name and not as /dev/null.
        EXPECT_EQ(e.what(), "Kan ikke skrive «" + c.target.string() + "»: " + c.reason);
    }
    // A process run as root could replace /dev/null for the whole machine, so its type is checked
    // after the attempts.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "mappe"));
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST(SafeFile, DevicesAndFifosNamedOnPurposeAreWrittenThrough) {
    TTempDir dir;
    TSafeWriteOptions through;
    through.WriteThroughDevices = true;
    SafeWriteFile("/dev/null", "forkastet", through);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reading: an error at once, not a wait.
    EXPECT_EQ(Thrown([&] { SafeWriteFile(fifo, "x", through); }).Errno(), ENXIO);

    // Without O_NONBLOCK this open would wait for a writer that only comes later in the same
    // thread. The reader has to be open before TSafeFile, or the ENXIO above would come again.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        // There is no temporary to swap in here: what is written goes to the FIFO itself, and the
        // path is empty.
        TSafeFile f(fifo, through);
        EXPECT_TRUE(f.IsPassThrough());
        EXPECT_TRUE(f.TemporaryPath().empty());
        f.Write("gjennom røret");
        f.Commit();
    }
    char buffer[64] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // read returns -1 on failure, which must not be converted to a huge length.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "gjennom røret");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(Temporaries(dir.path()).empty());

    // A descriptor link to a regular file (/dev/stdout redirected to one) appends to it.
    const fs::path redirected = dir / "stdout.txt";
    Put(redirected, "før;");
    const int fd = ::open(redirected.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ::fstat(fd, &before);
    // The file is written twice, once through each spelling of the descriptor path. Starting from
    // "før;", both rounds must add to the end, and the unchanged inode shows that the file was not
    // replaced.
    for (const std::string link : {"/proc/self/fd/", "/dev/fd/"}) {
        TSafeFile f(link + std::to_string(fd), through);
        EXPECT_TRUE(f.IsPassThrough());
        f.Write("etter;");
        f.Commit();
    }
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(redirected.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Slurp(redirected), "før;etter;etter;");
}

TEST(SafeFile, UncommittedOrFailedWritesKeepTheOldFile) {
    TTempDir dir;
    const fs::path p = dir / "data.ini";
    Put(p, "gammelt");
    std::string firstTemp;
    {
        // Two writers on one target at the same time must not share a temporary. Both are dropped
        // uncommitted at the end of the block.
        TSafeFile a(p), b(p);
        a.Write("halvveis");
        firstTemp = a.TemporaryPath().string();
        // Unpredictable, private, beside the target.
        EXPECT_NE(a.TemporaryPath(), b.TemporaryPath());
        // The temporary's path has its links resolved, so the folder must be made canonical before
        // comparing; the system's temporary folder may itself be reached through a link.
        EXPECT_EQ(a.TemporaryPath().parent_path(), fs::canonical(dir.path()));
        EXPECT_EQ(ModeOf(a.TemporaryPath()), 0600u);
        EXPECT_EQ(Temporaries(dir.path()).size(), 2u);
        EXPECT_EQ(Slurp(p), "gammelt");
    }
    EXPECT_FALSE(fs::exists(firstTemp));
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    EXPECT_EQ(Slurp(p), "gammelt");

    // The target turned into a folder meanwhile: the commit refuses and cleans up.
    {
        // Nothing has this name yet, so the constructor accepts it. The type of the target must
        // therefore be checked again in Commit.
        TSafeFile f(dir / "blir-mappe");
        f.Write("x");
        fs::create_directories(dir / "blir-mappe");
        EXPECT_EQ(Thrown([&] { f.Commit(); }).Fault(), TFileFault::NotRegular);
    }
    EXPECT_TRUE(Temporaries(dir.path()).empty());

    const EFileError missing = Thrown([&] { SafeWriteFile(dir / "finnes-ikke" / "x.txt", "x"); });
    EXPECT_EQ(missing.Errno(), ENOENT);
    EXPECT_EQ(std::string(missing.what()),
              "Kan ikke skrive «" + (dir / "finnes-ikke" / "x.txt").string() + "»: finnes ikke");
    EXPECT_EQ(missing.Reason(), "finnes ikke");
}

TEST(SafeFile, ReadOnlyFolderIsAClearError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TTempDir dir;
    fs::create_directories(dir / "låst");
    Put(dir / "låst" / "a.txt", "gammelt");
    ::chmod((dir / "låst").c_str(), 0555);
    // The file itself is writable, but the folder allows no new entries, so no temporary can be
    // made and the old content stays. Thrown catches the error, so the mode is always restored;
    // otherwise TTempDir could not empty the folder.
    const EFileError e = Thrown([&] { SafeWriteFile(dir / "låst" / "a.txt", "nytt"); });
    ::chmod((dir / "låst").c_str(), 0755);
    EXPECT_EQ(e.Reason(), "ingen tilgang");
    EXPECT_EQ(Slurp(dir / "låst" / "a.txt"), "gammelt");
}

TEST(SafeFile, StaleTemporaryFilesAreRemovedByTheNextWrite) {
    TTempDir dir;
    const std::string tag = MachineTagOf(dir.path());
    const std::string prefix(kTemporaryPrefix);
    // This one is recent but carries our own tag and the pid of an ended process, so it can be
    // removed whatever its age. A pid from another machine says nothing here, so those files are
    // judged by age, as are the zip leftovers.
    const std::string dead = prefix + tag + "-" + std::to_string(EndedPid()) + "-abcdefgh";
    const std::string otherMachine = prefix + "00000000-1-abcdefgh";
    const std::string oldOtherMachine = prefix + "00000000-2-abcdefgh";
    const std::string oldZip = ".korvant-zip.Ab12Cd";
    const std::string youngZip = ".korvant-zip.Xy34Zw";
    const std::string userFile = ".korvant-tmpfil";
    for (const auto& n : {dead, otherMachine, oldOtherMachine, oldZip, youngZip, userFile})
        Put(dir / n, "rest");
    // The two entries are the access time and the modification time. Two days counts as old, while
    // the files left at the current time count as young.
    const struct timespec twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0},
                                           {::time(nullptr) - 2 * 86400, 0}};
    for (const auto& n : {oldOtherMachine, oldZip, userFile})
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / n).c_str(), twoDaysAgo, 0), 0);

    // A live writer's file: ours, named after a running process and holding its lock.
    TSafeFile live(dir / "annen.txt");
    live.Write("pågår");
    const std::string liveName = live.TemporaryPath().filename().string();
    ::utimensat(AT_FDCWD, live.TemporaryPath().c_str(), twoDaysAgo, 0);

    // Cleaning covers the folder, not just the target: none of the leftovers has anything to do
    // with data.txt. The user's file is old as well but does not have the form of a temporary
    // name, so it stays.
    SafeWriteFile(dir / "data.txt", "ny");
    for (const auto& n : {dead, oldOtherMachine, oldZip}) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : {otherMachine, youngZip, userFile, liveName})
        EXPECT_TRUE(fs::exists(dir / n)) << n;
    // The commit shows that the live temporary was still whole after the other write.
    live.Commit();
    EXPECT_EQ(Slurp(dir / "annen.txt"), "pågår");
}

// A process ended by SIGINT, SIGTERM or SIGHUP leaves no temporary file; SIGKILL's leftover goes
// with the next write in the folder.
TEST(SafeFile, SignalsRemoveTheTemporaryFile) {
    TTempDir dir;
    const fs::path p = dir / "ut.txt";
    Put(p, "gammelt");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(sig);
        // The ready pipe carries the temporary's path to the parent, which tells it that the file
        // is in place. The hold pipe keeps the child blocked until the signal comes.
        int ready[2];
        int hold[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must end here by signal or _exit. Returning would run the destructor of its
        // copy of dir, which removes the parent's folder, and then go on with the other tests.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            TSafeFile f(p);
            f.Write(std::string(100000, 'n'));
            const std::string temp = f.TemporaryPath().string() + "\n";
            (void)!::write(ready[1], temp.data(), temp.size());
            char c;
            (void)!::read(hold[0], &c, 1);  // waits for the signal
            ::_exit(3);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // The path ends at the newline. Should the child die early, the read returns 0 instead of
        // hanging, because the parent has closed its own copy of the write end.
        std::string temp;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') temp += c;
        ::close(ready[0]);
        // The file must exist before the kill, or its absence afterwards would prove nothing.
        ASSERT_TRUE(fs::exists(temp));
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(hold[1]);
        // The child has to die of the signal itself, so that whoever waits for it sees the true
        // cause. An exit with code 3 would mean that the signal had not ended it.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Slurp(p), "gammelt");
        // SIGKILL cannot be caught, so the leftover is still there. The child has been waited for,
        // so its pid is gone, and a write to another file in the same folder clears it away.
        if (sig == SIGKILL) {
            EXPECT_TRUE(fs::exists(temp));
            SafeWriteFile(dir / "annen.txt", "x");
        }
        EXPECT_FALSE(fs::exists(temp));
    }
}

// A registered file goes when a signal ends the process, also after the registration moved
// to another owner; a released one and an unregistered one stay. Nothing goes while the
// process lives on.
TEST(RemoveOnSignal, RegisteredFilesGoWithTheSignal) {
    TTempDir dir;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // All four are written anew in each round, since the signal in the previous one removed
        // some of them.
        for (const char* n : {"kopi", "flyttet", "sluppet", "fri"}) Put(dir / n, "kundedata");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // kopi stays registered and flyttet is registered through its second owner. sluppet is
            // given up by Release, and fri twice: by assigning an empty object and by the end of a
            // scope. Giving up a registration must leave the file in place.
            TRemoveOnSignal copy(dir / "kopi");
            TRemoveOnSignal first(dir / "flyttet");
            TRemoveOnSignal moved(std::move(first));
            TRemoveOnSignal released(dir / "sluppet");
            released.Release();
            TRemoveOnSignal overwritten(dir / "fri");
            overwritten = TRemoveOnSignal();
            { TRemoveOnSignal gone(dir / "fri"); }
            // Failed expectations in the child would not reach the parent's test result, so the
            // state is reported by exit code: 4 for a wrong registration or a file gone too early,
            // 3 for a signal that did not end the process.
            const bool watching = copy.IsWatching() && moved.IsWatching() && !first.IsWatching() &&
                                  !released.IsWatching();
            if (!watching || !fs::exists(dir / "kopi")) ::_exit(4);
            ::raise(sig);
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(fs::exists(dir / "kopi"));
        EXPECT_FALSE(fs::exists(dir / "flyttet"));
        EXPECT_TRUE(fs::exists(dir / "sluppet"));
        EXPECT_TRUE(fs::exists(dir / "fri"));
    }
}

// RemoveWatched removes the file and frees its place: a later signal touches neither it nor a
// new file of the same name.
TEST(RemoveOnSignal, RemoveWatchedFreesThePlace) {
    TTempDir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Put(dir / "kopi", "kundedata");
        TRemoveOnSignal watch(dir / "kopi");
        // Takes both the path and its registration, so that the file and the watch go together.
        RemoveWatched(dir / "kopi", watch);
        if (fs::exists(dir / "kopi") || watch.IsWatching()) ::_exit(4);
        // The name is used again while watch is still in scope. Had the place not been freed, the
        // signal would delete this new file.
        Put(dir / "kopi", "ny fil");
        ::raise(SIGTERM);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(Slurp(dir / "kopi"), "ny fil");
}

// ---- Reading ---------------------------------------------------------------------------------

TEST(ReadFile, RegularFilesWithinTheLimit) {
    TTempDir dir;
    Put(dir / "ti.txt", "0123456789");
    // The limit is inclusive: 10 bytes pass with a limit of 10 and fail with 9, and an empty file
    // passes even with 0.
    EXPECT_EQ(ReadRegularFile(dir / "ti.txt", 10), "0123456789");
    EXPECT_EQ(ReadRegularFile(dir / "ti.txt", 1 << 20), "0123456789");
    fs::create_symlink("ti.txt", dir / "lenke");
    EXPECT_EQ(ReadRegularFile(dir / "lenke", 10), "0123456789");
    Put(dir / "tom.txt", "");
    EXPECT_EQ(ReadRegularFile(dir / "tom.txt", 0), "");

    const EFileError big = Thrown([&] { ReadRegularFile(dir / "ti.txt", 9); });
    EXPECT_EQ(big.Fault(), TFileFault::TooLarge);
    EXPECT_EQ(big.Reason(), "er større enn grensen på 9 byte");
    EXPECT_EQ(Thrown([&] { ReadRegularFile(dir / "ti.txt", 9); }).Errno(), EFBIG);
    // The units are binary: 16 shifted left by 20 is 16 times 1024 times 1024 bytes.
    EXPECT_EQ(SizeText(16u << 20), "16 MB");

    // A file that grows past the limit while it is read.
    TReadFile f(dir / "ti.txt", 100);
    EXPECT_EQ(f.Size(), 10u);
    // The size was noted as 10 when the file was opened. It now holds 210 bytes, so ReadAll must
    // hold what it reads against the limit of 100 and not rely on Size.
    std::ofstream(dir / "ti.txt", std::ios::app) << std::string(200, 'x');
    EXPECT_EQ(Thrown([&] { f.ReadAll(); }).Fault(), TFileFault::TooLarge);
}

TEST(ReadFile, DevicesFifosFoldersAndMissingFilesAreRefusedAtOnce) {
    TTempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "null-lenke");
    fs::create_symlink("fifo", dir / "fifo-lenke");
    fs::create_directories(dir / "mappe");
    // Reading /dev/zero or /dev/urandom would never reach an end, and opening a FIFO normally
    // waits for a writer. The refusal must therefore come from the file type, and links are judged
    // by what they lead to.
    struct Case {
        fs::path path;
        TFileFault fault;
        std::string reason;
    } cases[] = {
        {"/dev/zero", TFileFault::NotRegular, "er ikke en vanlig fil"},
        {"/dev/urandom", TFileFault::NotRegular, "er ikke en vanlig fil"},
        {dir / "null-lenke", TFileFault::NotRegular, "er ikke en vanlig fil"},
        {dir / "fifo", TFileFault::NotRegular, "er ikke en vanlig fil"},  // no writer: no hang
        {dir / "fifo-lenke", TFileFault::NotRegular, "er ikke en vanlig fil"},
        {dir / "mappe", TFileFault::NotRegular, "er en mappe"},
        {dir / "borte.txt", TFileFault::System, "finnes ikke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const EFileError e = Thrown([&] { ReadRegularFile(c.path, 1 << 20); });
        EXPECT_EQ(e.Fault(), c.fault);
        EXPECT_EQ(e.what(), "Kan ikke lese «" + c.path.string() + "»: " + c.reason);
    }
    // A FIFO with a writer on the other end is refused just the same.
    const int writer = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // With a writer present the open would not wait in any case, so this shows that the type
    // decides and not the lack of a partner.
    EXPECT_EQ(Thrown([&] { ReadRegularFile(dir / "fifo", 10); }).Fault(), TFileFault::NotRegular);
    ::close(writer);
}

TEST(FileErrors, NorwegianReasons) {
    struct Case {
        int error;
        const char* text;
    } cases[] = {{ENOENT, "finnes ikke"},
                 {EACCES, "ingen tilgang"},
                 {ENOSPC, "ikke mer plass på disken"},
                 {EROFS, "filsystemet er skrivebeskyttet"},
                 {ENAMETOOLONG, "navnet er for langt"}};
    for (const Case& c : cases) EXPECT_EQ(ErrnoText(c.error), c.text);
    // Only the presence of a text is checked, since its wording depends on the C library and the
    // locale.
    EXPECT_FALSE(ErrnoText(EPROTO).empty());  // the C library's text for the rest
}
