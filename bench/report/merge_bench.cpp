// Merging a 2 MB template with 5 000 fields and a FOR over a hundred LINKs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "report/merge_engine.h"
#include "report/rtf_stream.h"

using namespace korvant::report;

namespace {

// Builds a template in memory and merges it repeatedly with one engine. The 5000 fields share 50
// names, and filler brings each to at least 400 bytes, about 2 MB in all. The closing loop links
// rad.rtf, which the benchmark writes to its template folder before the first merge and removes
// after the last.
std::string templateText() {
    std::string body;
    const std::string filler =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit. \\b fet\\b0  ";
    for (int i = 0; i < 5000; ++i) {
        body += "Felt \\{felt" + std::to_string(i % 50) + "[T0]\\} ";
        while (body.size() < static_cast<size_t>(i + 1) * 400) body += filler;
        if (i % 50 == 0) body += "\\par\r\n";
    }
    body += "@FOR(i = 1 TO 100)@LINK(rad.rtf)";
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n" + body + "}";
}

}  // namespace

static void BM_Merge2MbTemplate(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "korvant-merge-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "rad.rtf", std::ios::binary)
        << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Rad \\{i\\}: \\{felt1\\}\\par}";
    const std::string text = templateText();
    TRtfExtended engine;
    engine.TemplateDir = dir;
    // The value depends only on the length of the name: five characters give 5 * 123457 = 617285.
    engine.OnGetField = [](std::string_view name) -> std::optional<TMergeValue> {
        return static_cast<std::int64_t>(name.size() * 123457);
    };
    for (auto _ : state) {
        // Source and target are new for each pass, so each merge reads from the start and writes
        // to an empty stream.
        TRtfStringStream source(text);
        TMemoryStream target;
        engine.Convert(source, target);
        benchmark::DoNotOptimize(target.Size());
    }
    state.counters["template_bytes"] = static_cast<double>(text.size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Merge2MbTemplate)->Unit(benchmark::kMillisecond);
