// One user of the register for the two-process test: waits for the start byte on one pipe,
// appends and edits its own records in a random order, then writes what it stored (id, name,
// notes per line) to the other pipe.
//
//     register_child <register> <tag> <seed> <appends> <edits> <start fd> <result fd>
#include "app/persist/case_handlers.h"
#include "app/persist/lock_file.h"

#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace korvant::persist;

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s <register> <tag> <seed> <appends> <edits> <start fd> <result fd>\n",
                     argv[0]);
        return 2;
    }
    const std::string tag = argv[2];
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    const int appends = std::atoi(argv[4]);
    const int edits = std::atoi(argv[5]);
    const int startFd = std::atoi(argv[6]);
    const int resultFd = std::atoi(argv[7]);

    // The other process holds the lock for the moment of a save: give it the processor.
    TLockPolicy lock;
    lock.Retries = 100000000;
    lock.Wait = [](std::chrono::milliseconds) { ::sched_yield(); };
    SetLockPolicy(lock);
    korvant::support::TIniRetryPolicy ini;
    ini.Retries = 100000000;
    ini.Wait = [](std::chrono::milliseconds) { ::sched_yield(); };
    korvant::support::SetIniRetryPolicy(ini);

    std::vector<char> ops(static_cast<std::size_t>(appends), 'A');
    ops.insert(ops.end(), static_cast<std::size_t>(edits), 'E');
    std::shuffle(ops.begin(), ops.end(), random);
    if (!ops.empty() && ops.front() == 'E') {
        const auto a = std::find(ops.begin(), ops.end(), 'A');
        if (a != ops.end()) std::iter_swap(ops.begin(), a);
    }

    char go = 0;
    if (::read(startFd, &go, 1) != 1) return 3;
    try {
        auto reg = MakeCaseHandlerRegister(argv[1]);
        std::map<std::int32_t, std::pair<std::string, std::string>> mine;
        std::vector<std::int32_t> ids;
        int n = 0;
        for (char op : ops) {
            ++n;
            if (op == 'A') {
                reg->Append();
                const std::int32_t id = reg->CurrentId();
                const std::string name = tag + "-" + std::to_string(n);
                reg->WriteValue("Navn", name);
                reg->WriteValue("Firma", tag);
                reg->Post();
                mine[id] = {name, ""};
                ids.push_back(id);
            } else {
                const std::int32_t id = ids[random() % ids.size()];
                reg->Locate(id);
                if (reg->CurrentId() != id)
                    throw std::runtime_error("lost record " + std::to_string(id));
                const std::string notes = tag + "-endret-" + std::to_string(n);
                reg->WriteValue("Notater", notes);
                reg->Post();
                mine[id].second = notes;
            }
        }
        std::string out;
        for (const auto& [id, values] : mine)
            out += std::to_string(id) + "\t" + values.first + "\t" + values.second + "\n";
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = ::write(resultFd, out.data() + done, out.size() - done);
            if (w <= 0) return 4;
            done += static_cast<std::size_t>(w);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tag.c_str(), e.what());
        return 1;
    }
    return 0;
}
