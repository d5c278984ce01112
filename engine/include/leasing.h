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

/* Status codes (texts through LeasGetError / LaanGetError). Besides the codes 1-10 of the
 * input checks and the simulation core's codes (23, 102, 110, 111, 113, 116, ...):
 *   3    also a rate (RNTSATS) that is no plain decimal number: sign, digits, one decimal
 *        comma or point and an optional "%" ("12%" and "12,5 %" are 12 and 12,5)
 *   5    also a start date before 1900, or one so late that the agreement (with continued
 *        rent) would end after 31.12.9999; a year of three or four digits is read as written
 *   11   leasing: the residual value (SLUTTSLD) is at or above the leasing amount less the
 *        advance
 *   12   the term amount became negative (the simulation's code 1)
 *   13   loan: the loan amount is negative
 *   14   the object's price is negative
 *   15   leasing: the leasing amount is negative
 *   23   also a term length (TERMLEN) that is no plain whole number
 *   30-46  a whole-number input that is no plain whole number (an optional sign and digits,
 *        which may be grouped in threes by "." or " ") or does not fit 32 bits: 30 INVESTERING,
 *        31 INVESTERINGEXMVA, 32 IMPORTAVGIFT, 33 LBELOP, 34 SLUTTSLD, 35 FORSKUDD,
 *        36 LOPETIDY, 37 LOPETIDM, 38 PROVISJON, 39 ETBLGBYR, 40 AVSKRSATS (a plain decimal
 *        number), 41 SALGSPRIS, 42 BRUKSTIDY, 43 BRUKSTIDM, 44 FORTSLEIEY, 45 FORTSLEIEM,
 *        46 KJOPSPRIS; each kind of calculation checks the keys it reads
 *   102  also a price, payment or sum of the course that does not fit 32 bits
 *   110  also a course event dated after the year 9999
 *   117  loan: LNTYPE is neither "Annuitet", "Serie" nor a loan type of LANETYPE.INI
 *   118  loan: LNTYPE is empty
 *   119  no effective rate can be found (money does not go both ways, or all of it falls on
 *        one day, or no sensible rate solves it)
 * A result with a status other than 0 writes nothing into the buffer. */

/* Lays two calculations side by side year by year; the two status codes come back in the two
 * 16-bit halves of the result, -1 on a failure. */
LEASING_API int32_t Compare(LeasHandle first, LeasHandle second, const char* name, char* buffer,
                            uint16_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* KORVANT_LEASING_H */
