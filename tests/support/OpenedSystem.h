#pragma once
// A prefix opened as the current system for the length of a test.
#include "DriveMap.h"
#include "WindowsSystem.h"

#include <filesystem>
#include <memory>

namespace qstest {

// Open() installs the prefix's registry and drive map (with the registry's
// drive settings applied when asked) and refreshes the environment from
// them; Close(), and the destructor, put all back: no system, no drive map.
class OpenedSystem {
  public:
    OpenedSystem() = default;
    ~OpenedSystem() { Close(); }
    OpenedSystem(const OpenedSystem&) = delete;
    OpenedSystem& operator=(const OpenedSystem&) = delete;

    void Open(const std::filesystem::path& prefix, win::OpenOptions options = {},
              bool registryDriveSettings = false);
    void Close();
    win::DriveMap& Drives() const { return *drives_; }

  private:
    std::unique_ptr<win::DriveMap> drives_;
};

} // namespace qstest
