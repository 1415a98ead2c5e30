// Quillstone Pro. Opens the Windows system it works on (WINEPREFIX, ~/.wine
// or the demo system) and says what it found; the windows come with the shell.
#include "SystemFacts.h"
#include "WindowsSystem.h"

#include <cstdio>

int main(int argc, char** argv) {
    win::TWindowsSystem* system = win::OpenStartupSystem();
    if (!system) {
        std::fprintf(stderr, "Quillstone Pro: no Windows system could be opened\n");
        return 1;
    }
    win::TOSVersionInfo version = win::GetVersionEx();
    std::printf("Quillstone Pro\n");
    std::printf("Windows system: %s\n", system->Prefix().c_str());
    std::printf("%s %lu.%lu.%lu %s, computer %s, user %s\n", version.ProductName.c_str(),
                static_cast<unsigned long>(version.MajorVersion),
                static_cast<unsigned long>(version.MinorVersion),
                static_cast<unsigned long>(version.BuildNumber), version.CSDVersion.c_str(),
                win::GetComputerName().c_str(), win::GetUserName().c_str());
    if (!system->RegistryStatus().empty())
        std::printf("The registry is read-only: %s\n", system->RegistryStatus().c_str());
    win::InstallSystem(nullptr);
    return 0;
}
