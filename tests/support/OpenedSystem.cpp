/*
 * Swaps the current Windows system, drive map and environment in and out for a test.
 */
#include "OpenedSystem.h"

#include "Environment.h"

namespace qstest {

void OpenedSystem::Open(const std::filesystem::path& prefix, win::OpenOptions options,
                        bool registryDriveSettings) {
    // Withdraws the map still held in drives_ before the assignment below destroys it.
    Close();
    win::InstallSystem(win::TWindowsSystem::Open(prefix, options));
    drives_ = win::DriveMap::Load(prefix);
    if (registryDriveSettings) win::ApplyRegistryDriveSettings(*drives_);
    win::SetCurrentDriveMap(drives_.get());
    win::RefreshEnvironment();
}

void OpenedSystem::Close() {
    win::SetCurrentDriveMap(nullptr);
    win::InstallSystem(nullptr);
    win::RefreshEnvironment();
}

} // namespace qstest
