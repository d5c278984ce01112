// The engine's exports as one table per kind of calculation, so the calculation objects can be
// tested against an engine that fails.
#pragma once

#include <leasing.h>

namespace korvant::calc {

struct TEngineApi {
    LeasHandle (*Initialize)();
    int16_t (*Input)(LeasHandle, const char*, const char*);
    int16_t (*GetResult)(LeasHandle, const char*, uint16_t, char*, uint16_t);
    void (*Terminate)(LeasHandle);
    void (*GetError)(int16_t, char*, int32_t);
    int32_t (*Compare)(LeasHandle, LeasHandle, const char*, char*, uint16_t);
};

const TEngineApi& LeasingEngine();
const TEngineApi& LaanEngine();

}  // namespace korvant::calc
