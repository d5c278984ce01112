// The engine's own diagnostic lines. The library links no other project code, so it cannot
// write to the program's log; with the program's switch LOGG (after "-" or "/", in any case)
// on the command line of the process, its lines go to standard error, else nowhere.
#pragma once

#include <string_view>

namespace korvant::engine {

// Whether the process was started with the switch LOGG.
bool DiagnosticsEnabled();

// One line "leasing: <text>" on standard error when diagnostics are enabled.
void DiagnosticLine(std::string_view text);

}  // namespace korvant::engine
