// A programmable stand-in for libleasing.so, so the calculation objects' rules can be checked
// against exact engine traffic and against an engine that fails.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/engine_api.h"

namespace fake {

struct Engine {
    bool failInitialize = false;
    std::map<std::string, std::string> results;  // key -> text
    std::map<std::string, int16_t> resultCodes;  // key -> status (the text is written too)
    std::map<std::string, int16_t> inputCodes;   // key -> code returned by Input
    std::string compareText;
    // What the engine saw.
    int initialized = 0;
    int terminated = 0;
    int resultCalls = 0;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<uint16_t> capacities;
    std::vector<uint16_t> counts;
    std::vector<std::pair<LeasHandle, LeasHandle>> compares;
    LeasHandle nextHandle = 100;
    LeasHandle open = 0;
};

// The state of the one fake engine; reset by every test fixture.
Engine& state();
void reset();
const korvant::calc::TEngineApi& api();

// "Feil " + code, so tests can see which code reached the engine.
std::string errorTextFor(int16_t code);

}  // namespace fake
