// korvant-cli print: one of the seven printouts of a calculation file as PDF, through the
// program's print manager (no window).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvant::cli {

extern const char* const kPrintHelp;

int PrintCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvant::cli
