#include "support/message.h"

#include <cstdio>
#include <string>

namespace korvant::support {

namespace {
TMessageHook& Hook() {
    static TMessageHook hook;
    return hook;
}
}  // namespace

TMessageHook SetMessageHook(TMessageHook hook) {
    TMessageHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void ShowMessage(TMessageKind kind, std::string_view caption, std::string_view text) {
    if (Hook()) {
        Hook()(kind, caption, text);
        return;
    }
    std::string line(caption);
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace korvant::support
