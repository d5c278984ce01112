/* The calculation engine libleasing.so: leasing and loan calculations behind a name/value text
 * interface. All texts are NUL-terminated Windows-1252. Result buffers belong to the caller:
 * at most `capacity` characters are written, plus the terminating NUL. Usable from C and C++.
 *
 * A NULL name or value reads as the empty text; a NULL buffer receives nothing. A handle of 0
 * is ignored by the input and terminate functions, and the result functions and Compare
 * answer it with -1. No function lets a C++ exception out.
 *
 * Threads: every calculation keeps its state in itself, so separate handles may be used from
 * separate threads at once; one handle (and Compare with its two handles) is used by one
 * thread at a time. The loan-type file LANETYPE.INI (found in the program's folder under that
 * name in any case) is read once, on first use, by whichever thread comes first. With the
 * program's switch LOGG on the process's command line the library writes to standard error
 * which loan-type file it read. */
#ifndef KORVANT_LEASING_H
#define KORVANT_LEASING_H

#include <stdint.h>

#if defined(LEASING_BUILD)
#define LEASING_API __attribute__((visibility("default")))
#else
#define LEASING_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A calculation: the address of the engine's calculation object; 0 means none. */
typedef uintptr_t LeasHandle;

LEASING_API LeasHandle LeasInitialize(void);
LEASING_API int16_t LeasInput(LeasHandle handle, const char* name, const char* value);
LEASING_API int16_t LeasGetResult(LeasHandle handle, const char* name, uint16_t count, char* buffer,
                                  uint16_t capacity);
LEASING_API void LeasTerminate(LeasHandle handle);
/* A negative capacity writes nothing; capacities above 65535 count as 65535. */
LEASING_API void LeasGetError(int16_t code, char* buffer, int32_t capacity);
LEASING_API uint16_t LeasGetVersion(void);

LEASING_API LeasHandle LaanInitialize(void);
LEASING_API int16_t LaanInput(LeasHandle handle, const char* name, const char* value);
LEASING_API int16_t LaanGetResult(LeasHandle handle, const char* name, uint16_t count, char* buffer,
                                  uint16_t capacity);
LEASING_API void LaanTerminate(LeasHandle handle);
LEASING_API void LaanGetError(int16_t code, char* buffer, int32_t capacity);
LEASING_API uint16_t LaanGetVersion(void);

/* Lays two calculations side by side year by year; the two status codes come back in the two
 * 16-bit halves of the result, -1 on a failure. */
LEASING_API int32_t Compare(LeasHandle first, LeasHandle second, const char* name, char* buffer,
                            uint16_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* KORVANT_LEASING_H */
