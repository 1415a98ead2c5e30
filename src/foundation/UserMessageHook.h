#pragma once
// The message box of the layers below the shell. The shell installs a hook
// that shows the text in a real message box; without one (tests, tools) the
// text goes to standard error.
#include <functional>
#include <string_view>

using TUserMessageHook = std::function<void(std::string_view text)>;

// Installs the hook; an empty hook restores the default.
void SetUserMessageHook(TUserMessageHook hook);
void ShowUserMessage(std::string_view text);
