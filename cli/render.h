// korvant-cli render: lays an RTF document out and writes it as PDF.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvant::cli {

extern const char* const kRenderHelp;

int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvant::cli
