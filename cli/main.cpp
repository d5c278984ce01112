#include <csignal>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // Output into a closed pipe (korvant-cli calc ... | head) fails as a write and the command
    // ends on its own: a signal would end it before its temporary copies are removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int result = korvant::cli::Run(args, std::cin, std::cout, std::cerr);
    // Output that could not be written is no success.
    if (!std::cout.flush() && result == korvant::cli::kOk) return korvant::cli::kFailed;
    return result;
}
