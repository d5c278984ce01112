// The thirteen C functions of libleasing.so. No exception leaves them; NULL texts read as
// the empty text and a NULL buffer receives nothing.
#include <algorithm>
#include <new>

#include "engine/comparer.h"
#include "engine/errors.h"
#include "engine/finansiering.h"
#include "engine/version.h"
#include "leasing.h"

namespace {

using korvant::engine::CText;
using korvant::engine::TFinansiering;
using korvant::engine::TOutBuffer;

TFinansiering* object(LeasHandle handle) { return reinterpret_cast<TFinansiering*>(handle); }

template <class T>
LeasHandle create() noexcept {
    try {
        return reinterpret_cast<LeasHandle>(new T());
    } catch (...) {
        return 0;
    }
}

int16_t input(LeasHandle handle, const char* name, const char* value) noexcept {
    if (handle == 0) return 0;
    try {
        return object(handle)->SetInput(CText(name), CText(value));
    } catch (...) {
        // The value could not be stored; the next result must not use a stale calculation.
        object(handle)->SetStatus(korvant::engine::kStatusInternalError);
        return 0;
    }
}

int16_t result(LeasHandle handle, const char* name, uint16_t count, char* buffer,
               uint16_t capacity) noexcept {
    if (handle == 0) return -1;
    TFinansiering* calc = object(handle);
    try {
        return calc->GetResult(CText(name), count, TOutBuffer{buffer, capacity});
    } catch (...) {
        calc->SetStatus(korvant::engine::kStatusInternalError);
        return -1;
    }
}

void terminate(LeasHandle handle) noexcept {
    delete object(handle);  // destructors do not throw; 0 is a no-op
}

template <class TextOf>
void errorText(TextOf textOf, int16_t code, char* buffer, int32_t capacity) noexcept {
    if (buffer == nullptr || capacity < 0) return;
    const TOutBuffer out{buffer, static_cast<uint16_t>(std::min<int32_t>(capacity, 0xFFFF))};
    try {
        out.WriteCut(textOf(code));
    } catch (...) {
        out.Clear();
    }
}

uint16_t version() noexcept {
    try {
        return korvant::engine::EngineVersion();
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" {

LEASING_API LeasHandle LeasInitialize(void) { return create<korvant::engine::TLeasing>(); }

LEASING_API LeasHandle LaanInitialize(void) { return create<korvant::engine::TLaan>(); }

LEASING_API int16_t LeasInput(LeasHandle handle, const char* name, const char* value) {
    return input(handle, name, value);
}

LEASING_API int16_t LaanInput(LeasHandle handle, const char* name, const char* value) {
    return input(handle, name, value);
}

LEASING_API int16_t LeasGetResult(LeasHandle handle, const char* name, uint16_t count, char* buffer,
                                  uint16_t capacity) {
    return result(handle, name, count, buffer, capacity);
}

LEASING_API int16_t LaanGetResult(LeasHandle handle, const char* name, uint16_t count, char* buffer,
                                  uint16_t capacity) {
    return result(handle, name, count, buffer, capacity);
}

LEASING_API void LeasTerminate(LeasHandle handle) { terminate(handle); }

LEASING_API void LaanTerminate(LeasHandle handle) { terminate(handle); }

LEASING_API void LeasGetError(int16_t code, char* buffer, int32_t capacity) {
    errorText(korvant::engine::LeasErrorText, code, buffer, capacity);
}

LEASING_API void LaanGetError(int16_t code, char* buffer, int32_t capacity) {
    errorText(korvant::engine::LaanErrorText, code, buffer, capacity);
}

LEASING_API uint16_t LeasGetVersion(void) { return version(); }

LEASING_API uint16_t LaanGetVersion(void) { return version(); }

LEASING_API int32_t Compare(LeasHandle first, LeasHandle second, const char* name, char* buffer,
                            uint16_t capacity) {
    return korvant::engine::CompareCalculations(object(first), object(second), CText(name),
                                                TOutBuffer{buffer, capacity});
}

}  // extern "C"
