/*
 * Opens a Wine prefix as a registry plus a drive map and keeps one such system installed for the
 * whole process. At start-up the prefix is chosen, opened and then installed, which also points
 * the file functions at its drives and temp folder. The installed system is owned under a mutex,
 * while readers take an atomic pointer without locking. That pointer does not keep the system
 * alive, so a replacement must wait until no thread uses the old one.
 */
#include "WindowsSystem.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "RegistryStore.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace win {

std::unique_ptr<TWindowsSystem> TWindowsSystem::Open(const std::filesystem::path& prefix,
                                                     OpenOptions options) {
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<TWindowsSystem> system(new TWindowsSystem);
    system->prefix_ = prefix;
    TRegistryOptions registryOptions;
    registryOptions.readOnly = options.readOnly;
    system->registry_ = RegistryStore::Open(prefix, registryOptions);
    system->drives_ = DriveMap::Load(prefix);
    return system;
}

TWindowsSystem::~TWindowsSystem() = default; // the store flushes as it closes

std::string TWindowsSystem::RegistryStatus() const {
    return registry_->Status();
}

std::string TWindowsSystem::RegistryNotes() const {
    return registry_->Notes();
}

void TWindowsSystem::Flush() {
    registry_->Flush();
}

std::filesystem::path ChoosePrefix(const std::filesystem::path& demoPrefix) {
    const char* env = std::getenv("WINEPREFIX");
    // A variable that is set but empty counts as not set.
    if (env && *env) return std::filesystem::path(env);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        std::error_code ec;
        auto wine = std::filesystem::path(home) / ".wine";
        // With the error_code overload a failed check yields false instead of throwing, and the
        // demo prefix is used.
        if (std::filesystem::is_directory(wine, ec)) return wine;
    }
    return demoPrefix;
}

namespace {

// Owns the installed system; its destruction at exit closes (flushes) it.
struct TInstalled {
    std::mutex lock;
    std::unique_ptr<TWindowsSystem> owner;
    std::atomic<TWindowsSystem*> current{nullptr};
    ~TInstalled() {
        // Both shared pointers are cleared before the owner goes, so neither points at a system
        // being destroyed.
        current = nullptr;
        SetCurrentDriveMap(nullptr);
        owner.reset();
    }
};

TInstalled& Installed() {
    static TInstalled installed;
    return installed;
}

} // namespace

void InstallSystem(std::unique_ptr<TWindowsSystem> system) {
    TInstalled& in = Installed();
    std::unique_ptr<TWindowsSystem> old;
    {
        std::lock_guard l(in.lock);
        in.current = system.get();
        SetCurrentDriveMap(system ? &system->Drives() : nullptr);
        old = std::move(in.owner);
        in.owner = std::move(system);
    }
    std::string temp;
    if (TWindowsSystem* now = in.current.load()) {
        ApplyRegistryDriveSettings(now->Drives());
        // GetTempPath takes the first of %TMP%, %TEMP%, %USERPROFILE% that is
        // set, as Windows does, whether the folder exists or not.
        for (const char* name : {"%TMP%", "%TEMP%", "%USERPROFILE%"}) {
            ExpandEnvironmentStrings(name, temp);
            // An unset variable is left as its own name, so a remaining '%' means "try the next".
            // If none is set, temp ends up empty.
            if (temp.find('%') == std::string::npos) break;
            temp.clear();
        }
    }
    SetTempFolder(temp);
    old.reset(); // closes the previous system outside the lock
}

TWindowsSystem* CurrentSystem() {
    return Installed().current.load();
}

std::filesystem::path DemoPrefix() {
    return std::filesystem::path(QS_DEMO_PREFIX);
}

TWindowsSystem* OpenStartupSystem(OpenOptions options) {
    std::filesystem::path demo = DemoPrefix();
    std::filesystem::path prefix = ChoosePrefix(demo);
    if (prefix == demo) {
        std::error_code ec;
        // A failure stays in ec and is not examined; opening goes ahead.
        std::filesystem::create_directories(demo, ec);
    }
    InstallSystem(TWindowsSystem::Open(prefix, options));
    return CurrentSystem();
}

} // namespace win
