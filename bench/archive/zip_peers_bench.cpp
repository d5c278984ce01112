// Packing and extraction against the peers, as ratios: the peer's best time over ours, so a
// ratio above 1 means faster than the peer. Each side runs as its own process (ours through
// archive_ziptool), timed on the wall clock, best of the iterations; our packing's peak memory
// is its maximum resident set, and size_vs_peer compares the archives' sizes. A benchmark whose
// peer is not installed is skipped with a message.
//
//   pack_vs_zip6       a folder of mixed files, ours on 4 threads against Info-ZIP zip -6
//                      (goal: ratio >= 2, ours_peak_MB <= 64)
//   pack_vs_7z         the same against 7-Zip's zip writer on 4 threads
//   extract_vs_unzip   that archive, against Info-ZIP unzip
//   aes_extract_vs_7z  2000 small files with WinZip AES-128, one core each (goal: ratio >= 1)
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
    double seconds = 0;
    double peakMB = 0;
};

// Runs a shell command line; throws when it fails.
TRun run(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        throw std::runtime_error("cannot start " + command);
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
    TRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kTool = KORVANT_ZIPTOOL;
const char* const kPassword = "hemmelig passord";

// The data sets, made once: 40 MB of mixed files (text, records, noise; 16 KB to 1.5 MB) and
// 2000 small files (0.5 to 8 KB), each also packed by us, the small ones with a password.
class TData {
public:
    static TData& Get() {
        static TData data;
        return data;
    }
    ~TData() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, mixed, small, mixedZip, smallAesZip;
    std::uint64_t mixedBytes = 0;

private:
    TData() {
        std::string pattern = (fs::temp_directory_path() / "korvant-zipbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        mixed = root / "data" / "mixed";
        small = root / "data" / "small";
        run(quote(kTool) + " gen " + quote(mixed) + " 40");
        run(quote(kTool) + " gen-small " + quote(small) + " 2000");
        for (const auto& e : fs::recursive_directory_iterator(mixed))
            if (e.is_regular_file()) mixedBytes += e.file_size();
        mixedZip = root / "mixed.zip";
        smallAesZip = root / "small-aes.zip";
        run(quote(kTool) + " pack " + quote(mixedZip) + " " + quote(mixed));
        run(quote(kTool) + " pack " + quote(smallAesZip) + " " + quote(small) + " --password '" +
            kPassword + "'");
    }
};

// Runs ours and the peer once per iteration and reports both and the ratio of the best times.
// For packing, `ourZip` and `theirZip` name the archives made, whose sizes are compared too.
template <class Ours, class Theirs>
void compare(benchmark::State& state, const char* peer, Ours ours, Theirs theirs,
             std::uint64_t bytes, const fs::path& ourZip = {}, const fs::path& theirZip = {}) {
    if (!have(peer)) {
        state.SkipWithError((std::string(peer) + " is not installed: skipped").c_str());
        return;
    }
    double bestOurs = 1e9, bestTheirs = 1e9, peak = 0;
    try {
        for (auto _ : state) {
            const TRun o = ours();
            const TRun t = theirs();
            bestOurs = std::min(bestOurs, o.seconds);
            bestTheirs = std::min(bestTheirs, t.seconds);
            peak = std::max(peak, o.peakMB);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double mb = static_cast<double>(bytes) / (1 << 20);
    state.counters["ours_MBps"] = mb / bestOurs;
    state.counters["peer_MBps"] = mb / bestTheirs;
    state.counters["ratio"] = bestTheirs / bestOurs;
    state.counters["ours_peak_MB"] = peak;
    if (!ourZip.empty())
        state.counters["size_vs_peer"] = static_cast<double>(fs::file_size(ourZip)) /
                                         static_cast<double>(fs::file_size(theirZip));
}

void pack_vs_zip6(benchmark::State& state) {
    TData& d = TData::Get();
    const fs::path a = d.root / "ours.zip", b = d.root / "zip6.zip";
    compare(
        state, "zip",
        [&] {
            return run("rm -f " + quote(a) + " && " + quote(kTool) + " pack " + quote(a) + " " +
                       quote(d.mixed) + " --threads 4");
        },
        [&] {
            return run("rm -f " + quote(b) + " && cd " + quote(d.mixed.parent_path()) +
                       " && zip -6 -q -r " + quote(b) + " mixed");
        },
        d.mixedBytes, a, b);
}
BENCHMARK(pack_vs_zip6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void pack_vs_7z(benchmark::State& state) {
    TData& d = TData::Get();
    const fs::path a = d.root / "ours.zip", b = d.root / "7z.zip";
    compare(
        state, "7z",
        [&] {
            return run("rm -f " + quote(a) + " && " + quote(kTool) + " pack " + quote(a) + " " +
                       quote(d.mixed) + " --threads 4");
        },
        [&] {
            return run("rm -f " + quote(b) + " && cd " + quote(d.mixed.parent_path()) +
                       " && 7z a -tzip -mx=5 -mmt=4 " + quote(b) + " mixed >/dev/null");
        },
        d.mixedBytes, a, b);
}
BENCHMARK(pack_vs_7z)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void extract_vs_unzip(benchmark::State& state) {
    TData& d = TData::Get();
    const fs::path a = d.root / "x-ours", b = d.root / "x-unzip";
    compare(
        state, "unzip",
        [&] {
            return run("rm -rf " + quote(a) + " && " + quote(kTool) + " extract " +
                       quote(d.mixedZip) + " " + quote(a));
        },
        [&] {
            return run("rm -rf " + quote(b) + " && unzip -q " + quote(d.mixedZip) + " -d " +
                       quote(b));
        },
        d.mixedBytes);
}
BENCHMARK(extract_vs_unzip)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void aes_extract_vs_7z(benchmark::State& state) {
    TData& d = TData::Get();
    const fs::path a = d.root / "aes-ours", b = d.root / "aes-7z";
    compare(
        state, "7z",
        [&] {
            return run("rm -rf " + quote(a) + " && " + quote(kTool) + " extract " +
                       quote(d.smallAesZip) + " " + quote(a) + " --password '" + kPassword + "'");
        },
        [&] {
            return run("rm -rf " + quote(b) + " && 7z x -mmt=1 -p'" + std::string(kPassword) +
                       "' -o" + quote(b) + " " + quote(d.smallAesZip) + " >/dev/null");
        },
        fs::file_size(d.smallAesZip));
}
BENCHMARK(aes_extract_vs_7z)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
