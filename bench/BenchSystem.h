#pragma once
// A prefix opened read-only as the current system for benchmarks, with its
// drives and environment; opening the same prefix again does nothing.
#include "DriveMap.h"
#include "Environment.h"
#include "WindowsSystem.h"

#include <filesystem>
#include <memory>

class TBenchPrefix {
  public:
    // True when the prefix is the current system.
    bool Open(const std::filesystem::path& prefix) {
        if (prefix == prefix_) return true;
        prefix_.clear();
        win::SetCurrentDriveMap(nullptr);
        win::OpenOptions options;
        options.readOnly = true;
        win::InstallSystem(win::TWindowsSystem::Open(prefix, options));
        if (!win::CurrentSystem()) return false;
        drives_ = win::DriveMap::Load(prefix);
        if (!drives_) return false;
        win::ApplyRegistryDriveSettings(*drives_);
        win::SetCurrentDriveMap(drives_.get());
        win::RefreshEnvironment();
        prefix_ = prefix;
        return true;
    }

  private:
    std::filesystem::path prefix_;
    std::unique_ptr<win::DriveMap> drives_;
};
