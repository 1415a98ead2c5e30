#pragma once
// The Windows system the program works on: a Wine prefix folder, opened once
// at start-up and reached by everything below the shell through
// CurrentSystem(). Closing it flushes every unsaved registry change.
#include <filesystem>
#include <memory>
#include <string>

namespace win {

class RegistryStore;
class DriveMap;

struct OpenOptions {
    bool readOnly = false; // never write the hive files
};

// Installed before any thread starts; replaced or closed only after all are joined.
class TWindowsSystem {
  public:
    // Opens the prefix folder. A hive that does not parse makes the registry
    // read-only; RegistryStatus() then says which file and line failed.
    static std::unique_ptr<TWindowsSystem> Open(const std::filesystem::path& prefix,
                                                OpenOptions options = {});
    ~TWindowsSystem();

    const std::filesystem::path& Prefix() const { return prefix_; }
    RegistryStore& Registry() { return *registry_; }
    DriveMap& Drives() { return *drives_; }

    // Empty when the registry is writable; otherwise why it is read-only.
    std::string RegistryStatus() const;
    // What the registry could not do without being read-only (a failed save
    // to be tried again, a hive swap not carried out); empty when nothing.
    std::string RegistryNotes() const;

    // Writes unsaved registry changes now.
    void Flush();

  private:
    TWindowsSystem() = default;
    std::filesystem::path prefix_;
    std::unique_ptr<RegistryStore> registry_;
    std::unique_ptr<DriveMap> drives_;
};

// The prefix to open when the program starts: WINEPREFIX when set, else
// ~/.wine when it exists, else `demoPrefix`.
std::filesystem::path ChoosePrefix(const std::filesystem::path& demoPrefix);

// Install before any thread starts and again only after all are joined.
// The process-wide system. Install replaces (and closes) the previous one;
// Install(nullptr) closes it. CurrentSystem() is null when none is open.
// Installing makes the system's drives those of the file functions and
// applies what its registry says of them.
void InstallSystem(std::unique_ptr<TWindowsSystem> system);
TWindowsSystem* CurrentSystem();

// The demo system's folder in the build tree.
std::filesystem::path DemoPrefix();

// At start-up: opens the prefix ChoosePrefix(DemoPrefix()) names (an empty
// demo folder is made when needed) and installs it. It is closed, and its
// registry flushed, when the process exits.
TWindowsSystem* OpenStartupSystem(OpenOptions options = {});

} // namespace win
