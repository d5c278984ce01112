#include "engine/diagnostics.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/text.h"

namespace korvant::engine {

namespace {

bool readSwitch() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t start = 0;
    bool first = true;  // the program itself
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        std::string_view arg(all.data() + start, end - start);
        // LOGG alone or after '-' or '/', in any case.
        if (arg.size() == 5 && (arg[0] == '-' || arg[0] == '/')) arg.remove_prefix(1);
        if (!first && SameText(arg, "LOGG")) return true;
        first = false;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool DiagnosticsEnabled() {
    static const bool enabled = readSwitch();
    return enabled;
}

void DiagnosticLine(std::string_view text) {
    if (!DiagnosticsEnabled()) return;
    const std::string line = "leasing: " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace korvant::engine
