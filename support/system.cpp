#include "support/system.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace korvant::support {

namespace {

std::vector<std::string>& StoredCommandLine() {
    static std::vector<std::string> args;
    return args;
}
bool gCommandLineSet = false;

std::vector<std::string> ReadProcCmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string cur;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) args.push_back(cur);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

TSystemInputs Defaults() {
    TSystemInputs s;
    s.CommandLine = [] { return gCommandLineSet ? StoredCommandLine() : ReadProcCmdline(); };
    s.ProgramFile = [] {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : p;
    };
    s.GetEnv = [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
    s.TickMs = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    s.Now = [] { return std::chrono::system_clock::now(); };
    return s;
}

}  // namespace

TSystemInputs& SystemInputs() {
    static TSystemInputs inputs = Defaults();
    return inputs;
}

void ResetSystemInputs() { SystemInputs() = Defaults(); }

void SetCommandLine(int argc, const char* const* argv) {
    auto& args = StoredCommandLine();
    args.clear();
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    gCommandLineSet = true;
}

}  // namespace korvant::support
