#include "fake_engine.h"

#include <algorithm>
#include <cstring>

namespace fake {
namespace {

Engine g;

LeasHandle init() {
    if (g.failInitialize) return 0;
    ++g.initialized;
    g.open = ++g.nextHandle;
    g.inputs.clear();
    return g.open;
}

int16_t input(LeasHandle, const char* name, const char* value) {
    g.inputs.emplace_back(name, value);
    const auto c = g.inputCodes.find(name);
    return c == g.inputCodes.end() ? 0 : c->second;
}

int16_t result(LeasHandle, const char* name, uint16_t count, char* buffer, uint16_t capacity) {
    ++g.resultCalls;
    g.capacities.push_back(capacity);
    g.counts.push_back(count);
    const auto r = g.results.find(name);
    const std::string text = r == g.results.end() ? std::string() : r->second;
    // Like the engine: at most `capacity` characters, then the NUL.
    const size_t n = std::min<size_t>(text.size(), capacity);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    // Like an engine that fails half way: a text may stand in the buffer next to a fault.
    const auto c = g.resultCodes.find(name);
    return c == g.resultCodes.end() ? 0 : c->second;
}

void terminate(LeasHandle) { ++g.terminated; }

void error(int16_t code, char* buffer, int32_t capacity) {
    const std::string text = errorTextFor(code);
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(std::max(capacity, 0)));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int32_t compare(LeasHandle a, LeasHandle b, const char*, char* buffer, uint16_t capacity) {
    g.compares.emplace_back(a, b);
    const size_t n = std::min<size_t>(g.compareText.size(), capacity);
    std::memcpy(buffer, g.compareText.data(), n);
    buffer[n] = '\0';
    return 0;
}

}  // namespace

Engine& state() { return g; }
void reset() { g = Engine{}; }

const korvant::calc::TEngineApi& api() {
    static const korvant::calc::TEngineApi a{init, input, result, terminate, error, compare};
    return a;
}

std::string errorTextFor(int16_t code) { return "Feil " + std::to_string(code); }

}  // namespace fake
