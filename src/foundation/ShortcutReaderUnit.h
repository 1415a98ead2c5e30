#pragma once
// Reading shortcut files (".lnk", ".pif") to the program or document they
// start, through the platform's shell-link reader.
#include <string>
#include <string_view>

struct TShortcutInfo {
    std::string Target; // the program or document the shortcut starts
    std::string WorkingFolder;
    std::string Arguments;
    std::string Description;
    std::string IconPath; // empty: the target's own icon
    int IconIndex = 0;
};

// True when the file is a shortcut whose target could be read and is not
// empty. Never raises: a missing file, another kind of file or a damaged
// link gives false with an empty Target.
bool ReadShortcut(std::string_view path, TShortcutInfo& info);
