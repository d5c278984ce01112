// Check digits of Norwegian codes: national identity numbers (fødselsnummer), organisation
// numbers and account numbers, and the generic modulus-10 and modulus-11 checks.
#pragma once

#include <string_view>

#include "controls/dates.h"

namespace korvant::controls {

// The Luhn digit ('0'-'9') of the digits of the text (other characters are ignored):
// weights 2, 1, 2, ... from the right, digit sums of the products, 10 minus the sum modulo 10.
char Mod10CheckDigit(std::string_view text);

// The modulus-11 digit of the digits of the text, weights 2, 3, 4, 5, 6, 7, 2, 3, ... from the
// right: remainder 0 gives '0', remainder 1 gives '-' (no valid digit), else 11 - remainder.
char Mod11CheckDigit(std::string_view text);

// modulus 10 or 11: the last character must equal the check digit of the rest. The empty
// text is valid, a one-character text is not, and any other modulus is never valid.
bool IsCdvValid(std::string_view text, int modulus);

// Exactly 11 digits (other characters ignored) with both control digits right.
bool IsValidFodselsnr(std::string_view text);

// The first 10 characters followed by their Mod11CheckDigit equal the text (11 digits).
bool IsValidKontonr(std::string_view text);

// The first 8 characters followed by their Mod11CheckDigit equal the text (9 digits).
bool IsValidOrgnr(std::string_view text);

// The birth date of a valid 11-digit identity number (D-numbers: day + 40), the century from
// the individual number; any other text is read as DDMMYY from its first 6 characters.
// 0 when there is no valid date.
TPackedDate FodselsnrToDate(std::string_view text);

}  // namespace korvant::controls
