// Messages that the support library must show the user (warnings at start-up, save failures
// at close). The Qt program installs a hook that shows a message box; until then, and in
// programs without a screen, they go to standard error.
//
// Threads: the hook is installed and messages are shown on the main thread only (the hook
// opens a modal message box).
#pragma once

#include <functional>
#include <string_view>

namespace korvant::support {

enum class TMessageKind { Information, Warning, Error };

// caption and text are UTF-8.
using TMessageHook =
    std::function<void(TMessageKind kind, std::string_view caption, std::string_view text)>;

// Installs the hook; an empty hook restores the standard-error default. Returns the previous one.
TMessageHook SetMessageHook(TMessageHook hook);

void ShowMessage(TMessageKind kind, std::string_view caption, std::string_view text);

}  // namespace korvant::support
