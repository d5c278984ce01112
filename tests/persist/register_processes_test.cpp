// Two real processes appending and editing records of one register at the same time.
#include "app/persist/case_handlers.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <set>
#include <sstream>

using namespace korvant::persist;
using korvant::support::test::TTempDir;
namespace fs = std::filesystem;

namespace {

// The parent's hold on one child. Whoever gets it must close Start, read Result to its end and
// wait for Pid.
struct TChild {
    pid_t Pid = -1;
    int Start = -1;   // our end of its start pipe
    int Result = -1;  // our end of its result pipe
};

// Returns while the child is still waiting for its start byte, so both children can be set up
// before either touches the register.
TChild Spawn(const fs::path& reg, const std::string& tag, unsigned seed, int appends, int edits) {
    int start[2], result[2];
    if (::pipe(start) != 0 || ::pipe(result) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(start[1]);
        ::close(result[0]);
        // The order must match the arguments the child program reads. The pipe ends travel as
        // decimal text, since open descriptors keep their numbers across exec.
        const std::string args[] = {KORVANT_REGISTER_CHILD,
                                    reg.string(),
                                    tag,
                                    std::to_string(seed),
                                    std::to_string(appends),
                                    std::to_string(edits),
                                    std::to_string(start[0]),
                                    std::to_string(result[1])};
        // These pointers lead into args, which must live until execv, and the null pointer ends
        // the list. If execv returns, it has failed, and exit code 127 then fails the parent's
        // status check.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(start[0]);
    ::close(result[1]);
    // The child's ends are already closed here. Were result[1] still open in the parent, ReadAll
    // would never see end of file.
    return {pid, start[1], result[0]};
}

// Reads until every write end is closed, which here means until the child has ended, and then
// closes fd.
std::string ReadAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read without any data being lost, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

// Each child does 200 appends and 200 edits in an order set by its seed. What the children say
// they stored is then compared with the register as opened afresh.
TEST(RegisterProcesses, TwoUsersAppendAndEditAtOnceAndNothingIsLost) {
    TTempDir dir;
    const fs::path file = dir / kCaseHandlerFile;
    constexpr int kAppends = 200, kEdits = 200;
    TChild a = Spawn(file, "A", 11, kAppends, kEdits);
    TChild b = Spawn(file, "B", 23, kAppends, kEdits);
    // Both start at once.
    ASSERT_EQ(::write(a.Start, "x", 1), 1);
    ASSERT_EQ(::write(b.Start, "x", 1), 1);
    ::close(a.Start);
    ::close(b.Start);
    // Read before waitpid: a child whose output fills the pipe blocks in write and would never
    // exit.
    const std::string results = ReadAll(a.Result) + ReadAll(b.Result);
    for (pid_t pid : {a.Pid, b.Pid}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // What the two stored, by id: each id handed out once.
    std::map<std::int32_t, std::pair<std::string, std::string>> expected;
    std::istringstream lines(results);
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as "7\tA-3\t" gives id 7, name "A-3" and empty notes, meaning the record was
        // never edited.
        std::istringstream fields(line);
        std::string id, name, notes;
        std::getline(fields, id, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, notes);
        EXPECT_TRUE(expected.emplace(std::stoi(id), std::pair{name, notes}).second)
            << "id " << id << " handed out twice";
    }
    ASSERT_EQ(expected.size(), 2u * kAppends);

    auto reg = MakeCaseHandlerRegister(file);
    ASSERT_EQ(reg->RecordCount(), 2 * kAppends);
    // A set drops duplicates, so equal sizes mean no id is listed twice.
    EXPECT_EQ(std::set<std::int32_t>(reg->Ids.begin(), reg->Ids.end()).size(), reg->Ids.size());
    int edited = 0;
    for (const auto& [id, values] : expected) {
        SCOPED_TRACE(id);
        reg->Locate(id);
        ASSERT_EQ(reg->CurrentId(), id);
        EXPECT_EQ(reg->ReadValue("Navn"), values.first);
        // Firma holds the child's tag, which is also the first letter of the name: "A" for "A-3".
        EXPECT_EQ(reg->ReadValue("Firma"), values.first.substr(0, 1));
        EXPECT_EQ(reg->ReadValue("Notater"), values.second);
        edited += !values.second.empty();
    }
    // Guards against a run in which no edit was reported and the Notater comparison proved
    // nothing.
    EXPECT_GT(edited, 0);
    EXPECT_FALSE(fs::exists(reg->LockFileName()));
}
