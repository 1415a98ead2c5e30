/*
 * Builds a throwaway prefix, makes its drive map current and, when hive text is given, opens a
 * registry over it as the installed system.
 */
#include "ScratchDrive.h"

#include "FixturePrefix.h"
#include "WindowsSystem.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace qstest {

ScratchDrive::ScratchDrive(const std::string& userHive) {
    const fs::path prefix = dir_.Path() / "prefix";
    driveC_ = prefix / "drive_c";
    MakeDriveC(prefix);
    drives_ = win::DriveMap::Load(prefix);
    // No map is current yet, so throwing here, where the destructor will not run, leaves no
    // dangling pointer behind.
    if (!drives_ || !drives_->FindDrive('C')) throw std::runtime_error("ScratchDrive: no drive C:");
    win::SetCurrentDriveMap(drives_.get());
    if (!userHive.empty()) {
        WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n;; All keys relative to "
                                              "REGISTRY\\\\Machine\n\n#arch=win64\n\n");
        WriteFileBytes(prefix / "user.reg", userHive);
        win::InstallSystem(win::TWindowsSystem::Open(prefix));
        system_ = true;
    }
}

ScratchDrive::~ScratchDrive() {
    if (system_) win::InstallSystem(nullptr);
    win::SetCurrentDriveMap(nullptr);
}

// Cuts the path at each backslash: "C:\a\\b" leaves "a\\b", whose empty middle piece is skipped,
// giving drive_c/a/b. A path under three characters makes substr throw.
fs::path ScratchDrive::Host(const std::string& windowsPath) const {
    fs::path host = driveC_;
    std::string rest = windowsPath.substr(3); // after "C:\"
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) host /= rest.substr(start, end - start);
        start = end + 1;
    }
    return host;
}

} // namespace qstest
