// The process-wide inputs the support library reads: command line, program file, environment
// and clocks. Each is a replaceable function so tests run against temporary folders and a
// controlled clock; the defaults read the running process.
//
// Threads: set up (SetCommandLine, test replacements, ResetSystemInputs) on the main thread
// before other threads start; from then on they are only read, from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvant::support {

struct TSystemInputs {
    // Arguments after the program name (default: /proc/self/cmdline).
    std::function<std::vector<std::string>()> CommandLine;
    // The running program's file (default: /proc/self/exe).
    std::function<std::filesystem::path()> ProgramFile;
    // An environment variable, or nothing when it is not set.
    std::function<std::optional<std::string>(const std::string& name)> GetEnv;
    // Monotonic milliseconds; only differences matter.
    std::function<std::int64_t()> TickMs;
    // Wall-clock time for texts such as the log's start line.
    std::function<std::chrono::system_clock::time_point()> Now;
};

// The inputs in use. Replace members to redirect them; ResetSystemInputs restores the defaults.
TSystemInputs& SystemInputs();
void ResetSystemInputs();

// Sets the command line from main's argc/argv (argv[0] is skipped).
void SetCommandLine(int argc, const char* const* argv);

}  // namespace korvant::support
