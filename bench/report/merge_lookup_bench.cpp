// Goal: a 20 MB template with 10 000 merge fields merges at 150 MB/s or more, however many
// names the sources hold: 100 or 20 000 name/value pairs (korvant-cli --field), an INI data file
// of 20 000 keys (--data), or the host's event.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/merge_engine.h"
#include "report/rtf_stream.h"

using namespace korvant::report;

namespace {

// Times one kind of merge against three sources of field values: a list of pairs, an INI file and
// a callback. Each benchmark builds its template and engine first, and run then times only the
// conversions.
constexpr int kFields = 10000;
constexpr std::size_t kTemplateBytes = 20u * 1024 * 1024;

std::string name(int i) { return "felt" + std::to_string(i); }

// The fields use `names` distinct names, spread over the whole list.
std::string templateText(int names) {
    std::string body;
    // The loop overshoots by less than one filler text, so the spare 4096 bytes keep the body from
    // reallocating.
    body.reserve(kTemplateBytes + 4096);
    const std::string filler =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. "
        "\\b fet\\b0  og {\\i kursiv} tekst\\par\r\n";
    // Integer division gives 2097 bytes per field, so the body ends close to 20 970 000 bytes.
    const std::size_t every = kTemplateBytes / kFields;
    // With 20 000 names the step is 2 and the fields use felt0, felt2 and so on to felt19998. With
    // 100 names the step is 1 and the remainder repeats each name 100 times.
    const int step = names > kFields ? names / kFields : 1;
    for (int i = 0; i < kFields; ++i) {
        body += "Felt \\{" + name((i * step) % names) + "[T0]\\} ";
        while (body.size() < static_cast<size_t>(i + 1) * every) body += filler;
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n" + body + "}";
}

// The engine is shared by all passes, so its sources must stay in place until this returns.
void run(benchmark::State& state, TRtfExtended& engine, const std::string& text) {
    for (auto _ : state) {
        TRtfStringStream source(text);
        TMemoryStream target;
        engine.Convert(source, target);
        benchmark::DoNotOptimize(target.Size());
    }
    // Counts template bytes read, not output bytes, which is what the goal in MB/s refers to.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NameValuePairs(benchmark::State& state) {
    const int names = static_cast<int>(state.range(0));
    const std::string text = templateText(names);
    TRtfExtended engine;
    for (int i = 0; i < names; ++i) engine.Values.emplace_back(name(i), std::to_string(i * 7));
    run(state, engine, text);
}
BENCHMARK(BM_NameValuePairs)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_IniData(benchmark::State& state) {
    const int names = static_cast<int>(state.range(0));
    const std::string text = templateText(names);
    // The process id keeps two runs at the same time from writing the same file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("korvant-lookup-bench-" + std::to_string(::getpid()) + ".ls");
    {
        // The inner block closes the stream, so the whole file is written out before the engine
        // opens it.
        std::ofstream out(file, std::ios::binary);
        // The fields lie in the second section, behind one that holds none of them.
        out << "[Kunde]\r\nNavn=Kari\r\n[Felter]\r\n";
        for (int i = 0; i < names; ++i) out << name(i) << "=" << i * 7 << "\r\n";
    }
    TRtfExtended engine;
    engine.MergeIniFile = file;
    run(state, engine, text);
    std::filesystem::remove(file);
}
BENCHMARK(BM_IniData)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_HostEvent(benchmark::State& state) {
    // As many names as fields, so each field asks for a name of its own.
    const std::string text = templateText(kFields);
    TRtfExtended engine;
    engine.OnGetField = [](std::string_view n) -> std::optional<TMergeValue> {
        return static_cast<std::int64_t>(n.size() * 123457);
    };
    run(state, engine, text);
}
BENCHMARK(BM_HostEvent)->Unit(benchmark::kMillisecond);

}  // namespace
