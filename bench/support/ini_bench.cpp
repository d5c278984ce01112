// INI layer speed: a 2 MB file loaded, one key changed and saved; key lookups in a big section.
#include "support/ini.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace korvant::support;
namespace fs = std::filesystem;

namespace {

// Times the INI classes at two levels: whole files through TBrixIni, and single lookups in a
// TIniSection filled in memory. The file benchmarks write their input into one temporary
// directory, made on first use and shared by them. Input and lookup keys are prepared before the
// loops, so the timed part holds only the work on the INI objects.
fs::path BenchDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "korvant-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so tmpl must be writable and
        // afterwards holds the real name.
        if (!::mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

// About 2 MB: 400 sections of 50 keys with values of 90 characters.
std::string TwoMegabytes() {
    std::string s;
    for (int sec = 0; sec < 400; ++sec) {
        s += "[Kalkyle" + std::to_string(sec) + "]\r\n";
        // From key 10 on a line is 5 + 2 + 1 + 90 + 2 = 100 bytes, so a section is about 5000 and
        // 400 of them 2 MB.
        for (int k = 0; k < 50; ++k)
            s += "Felt_" + std::to_string(k) + "=" +
                 std::string(90, static_cast<char>('a' + k % 26)) + "\r\n";
        s += "\r\n";
    }
    return s;
}

void BM_Load2MBChangeOneKeySave(benchmark::State& state) {
    const fs::path p = BenchDir() / "stor.ini";
    const std::string bytes = TwoMegabytes();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    int n = 0;
    for (auto _ : state) {
        TBrixIni ini(p, true);
        ini.SelectSection("Kalkyle200");
        // The counter gives every round a new value, so there is a real change to save.
        ini.WriteString("Felt_25", "verdi " + std::to_string(n++));
        ini.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Load2MBChangeOneKeySave)->Unit(benchmark::kMillisecond)->Repetitions(9);

// Arg: the position of the key looked up among the section's 500 keys.
void BM_KeyLookupIn500Keys(benchmark::State& state) {
    TIniSection section("Stor");
    for (int k = 0; k < 500; ++k)
        section.AppendLoadedLine("Noekkel_nr_" + std::to_string(k) + "=" + std::to_string(k * 7));
    // Folded once, outside the timing; the key is asked for with spaces though stored with
    // underscores.
    const std::string key = NormalizeName("Noekkel nr " + std::to_string(state.range(0)));
    for (auto _ : state) {
        std::string_view v;
        benchmark::DoNotOptimize(section.FindValue(key, v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_KeyLookupIn500Keys)->Arg(0)->Arg(250)->Arg(499);

// Keys that differ early, as the program's keys do (PrisInklMva, StartAvtale ...).
void BM_KeyLookupIn500VariedKeys(benchmark::State& state) {
    TIniSection section("Stor");
    auto name = [](int k) {
        // The first letter repeats every 26 keys: 250 % 26 is 16, which gives Qfelt250.
        return std::string(1, static_cast<char>('A' + k % 26)) + "felt" + std::to_string(k);
    };
    for (int k = 0; k < 500; ++k) section.AppendLoadedLine(name(k) + "=" + std::to_string(k * 7));
    const std::string key = NormalizeName(name(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::string_view v;
        benchmark::DoNotOptimize(section.FindValue(key, v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_KeyLookupIn500VariedKeys)->Arg(250)->Arg(499);

// The same through a handle, with the key's folding and the value's decoding.
void BM_ReadStringIn500Keys(benchmark::State& state) {
    const fs::path p = BenchDir() / "noekler.ini";
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << "[Stor]\r\n";
        for (int k = 0; k < 500; ++k) out << "Noekkel_nr_" << k << "=" << k * 7 << "\r\n";
    }
    TBrixIni ini(p, false);
    ini.SelectSection("Stor");
    // Left unfolded, unlike the keys above, so ReadString does that work in each round.
    const std::string key = "Noekkel nr " + std::to_string(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ini.ReadString(key));
}
BENCHMARK(BM_ReadStringIn500Keys)->Arg(250)->Arg(499);

}  // namespace
