// Quillstone Pro. Opens the Windows system it works on (WINEPREFIX, ~/.wine
// or the demo system), then starts the program on it.
#include "CoreUnit.h"
#include "GuardedApplication.h"
#include "GuiDispatcher.h"
#include "NillFormUnit.h"
#include "ProgramForms.h"
#include "ShellThreadsUnit.h"
#include "SystemFacts.h"
#include "WindowsSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A variable that is set but empty counts as missing. QT_QPA_PLATFORM=offscreen is enough by
// itself, with no display server.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before the application object is built, since Qt aborts the process when it can't
    // start a platform plugin. Exit code 2 means no display, 1 no Windows system; otherwise the
    // code is MainBlock's.
    if (!HasDisplay()) {
        std::fprintf(stderr, "Quillstone Pro: no display (set DISPLAY, WAYLAND_DISPLAY or "
                             "QT_QPA_PLATFORM=offscreen)\n");
        return 2;
    }
    win::TWindowsSystem* system = win::OpenStartupSystem();
    if (!system) {
        std::fprintf(stderr, "Quillstone Pro: no Windows system could be opened\n");
        return 1;
    }
    const win::TOSVersionInfo version = win::GetVersionEx();
    std::printf("Quillstone Pro on %s (%s %lu.%lu.%lu)\n", system->Prefix().c_str(),
                version.ProductName.c_str(), static_cast<unsigned long>(version.MajorVersion),
                static_cast<unsigned long>(version.MinorVersion),
                static_cast<unsigned long>(version.BuildNumber));
    // An empty status means there is nothing to report; otherwise the text is the reason for being
    // read-only.
    if (!system->RegistryStatus().empty())
        std::printf("The registry is read-only: %s\n", system->RegistryStatus().c_str());

    int code = 0;
    {
        // The inner block destroys the application before the Windows system is uninstalled below.
        TGuardedApplication app(argc, argv);
        SetCommandLineArguments(std::vector<std::string>(argv + 1, argv + argc));
        InstallWindowFramework();
        // Hooks and form factories must be in place before MainBlock runs, as it works through
        // them.
        InstallProgramHooks();
        RegisterProgramForms();
        code = MainBlock();
        // Joined while the event loop they synchronise with still exists.
        StopShellThreads();
        RemoveGuiDispatcher();
        // deleteLater objects still waiting after the event loop has ended are deleted here, while
        // the application exists; the null receiver means those of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Printed ahead of ResetCoreState because it reads the global Environment.
        std::printf("Program folder %s, language %s; ended with code %d\n",
                    Environment.AppDir.c_str(), Environment.LangFile.c_str(), code);
        ResetCoreState();
    }
    win::InstallSystem(nullptr);
    return code;
}
