#pragma once
// Writing shortcut files (".lnk") through the platform's shell-link writer.
#include "WinTypes.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The failure of a step of writing a link, with its Win32 code.
class EShellLinkError : public std::runtime_error {
  public:
    EShellLinkError(const std::string& message, win::LONG code)
        : std::runtime_error(message), Code(code) {}
    win::LONG Code;
};

// Writes linkFile (a Windows path) as a link to target. Raises
// EShellLinkError for a target the format cannot hold, a link file name
// longer than 260 characters or a file that cannot be written.
void CreateShellLink(std::string_view description, std::string_view target,
                     std::string_view workingFolder, std::string_view arguments,
                     std::string_view iconPath, std::string_view linkFile, int iconIndex);
// folder\name.lnk, started in the target's folder, with the target's icon.
void CreateShortcut(std::string_view name, std::string_view folder, std::string_view description,
                    std::string_view target, std::string_view arguments);
