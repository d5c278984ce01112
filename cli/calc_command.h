// korvant-cli calc: a calculation file read with the program's own bindings and page rules (no
// window), and its figures printed as text, CSV or JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvant::cli {

extern const char* const kCalcHelp;

int CalcCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvant::cli
