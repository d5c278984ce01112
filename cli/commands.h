// The commands of korvant-cli. Every rule lives in the libraries; these functions parse the
// arguments, call them and print. Arguments and output are UTF-8; the libraries' Windows-1252
// texts are converted here, at the edge.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvant::cli {

// Exit codes: 0 done, 1 the work failed (or a result came back with a fault), 2 usage error.
enum TExit { kOk = 0, kFailed = 1, kUsage = 2 };

// A usage error on `err`: the message and where the help is ("korvant-cli <command> --help",
// or the general help when `command` is empty); returns kUsage.
int UsageError(std::ostream& err, const std::string& message, const std::string& command = {});

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace korvant::cli
