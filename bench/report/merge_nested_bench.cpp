// Goals: word fields nested in each other's instructions cost time and memory in proportion to
// the template, not to its size times the depth. A 1.3 MB template of 40 000 nested field
// instructions merges within 10 times its size in memory (the peak of live heap bytes is the
// counter peak_per_input_byte); 190 KB with 120 nested fields takes about as long as 190 KB with
// 120 fields one after the other.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "report/merge_engine.h"
#include "report/rtf_stream.h"

namespace {
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
}  // namespace

// Live heap bytes, as malloc counts them; the replacement pairs malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long live = gLive += static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {}
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    gLive -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace korvant::report;

std::string wrap(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n" + body + "}";
}

// `depth` QUOTE fields inside each other around a MERGEFIELD, padded to about `bytes`.
std::string nested(int depth, std::size_t bytes) {
    std::string open, close;
    const std::size_t pad = bytes / static_cast<std::size_t>(depth);
    for (int i = 0; i < depth; ++i) {
        open += "{\\field{\\*\\fldinst QUOTE ";
        open.append(pad > 60 ? pad - 60 : 0, 'x');
        open += " ";
        close += "}{\\fldrslt x}}";
    }
    return wrap("a" + open + "{\\field{\\*\\fldinst MERGEFIELD navn}{\\fldrslt gammel}}" + close +
                "b");
}

// The same number of fields one after the other.
std::string flat(int fields, std::size_t bytes) {
    std::string body = "a";
    const std::size_t pad = bytes / static_cast<std::size_t>(fields);
    for (int i = 0; i < fields; ++i) {
        body += "{\\field{\\*\\fldinst QUOTE ";
        body.append(pad > 60 ? pad - 60 : 0, 'x');
        body += " {\\field{\\*\\fldinst MERGEFIELD navn}{\\fldrslt gammel}}}{\\fldrslt x}}";
    }
    return wrap(body + "b");
}

void merge(benchmark::State& state, const std::string& text) {
    TRtfExtended engine;
    engine.Values = {{"navn", "Kari"}};
    long long peak = 0;
    for (auto _ : state) {
        TRtfStringStream source(text);
        TMemoryStream target;
        const long long before = gLive.load();
        gPeak = before;
        engine.Convert(source, target);
        peak = std::max(peak, gPeak.load() - before);
        benchmark::DoNotOptimize(target.Size());
    }
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.counters["peak_per_input_byte"] =
        static_cast<double>(peak) / static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Nested40000Instructions(benchmark::State& state) {
    merge(state, nested(40000, 1300 * 1000));
}
BENCHMARK(BM_Nested40000Instructions)->Unit(benchmark::kMillisecond);

void BM_Nested120In190Kb(benchmark::State& state) { merge(state, nested(120, 190 * 1000)); }
BENCHMARK(BM_Nested120In190Kb)->Unit(benchmark::kMillisecond);

void BM_Flat120In190Kb(benchmark::State& state) { merge(state, flat(120, 190 * 1000)); }
BENCHMARK(BM_Flat120In190Kb)->Unit(benchmark::kMillisecond);

}  // namespace
