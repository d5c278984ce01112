// Texts of the status codes that leave the engine, as Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace korvant::engine {

// The text of a leasing or loan status code: the calculation's own table first, then the
// simulation core's table, else "Feil nr. " with the code as an unsigned 16-bit number.
std::string LeasErrorText(std::int16_t code);
std::string LaanErrorText(std::int16_t code);

// The simulation core's text of a code; "" when the core has none.
std::string CoreErrorText(std::int16_t code);

}  // namespace korvant::engine
