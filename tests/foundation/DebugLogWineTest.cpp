#include "DebugLog.h"

#include "DriveMap.h"
#include "FileToolsUnit.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

// On a prefix that Wine made, the log's folder is the user's own desktop. The
// shared prefix is opened read-only.
TEST(DebugLogWine, TheDesktopFolderIsTheOneWineMade) {
    QS_REQUIRE_WINE_PREFIX();
    const std::filesystem::path prefix = qstest::WinePrefix();
    win::InstallSystem(win::TWindowsSystem::Open(prefix, win::OpenOptions{.readOnly = true}));
    std::unique_ptr<win::DriveMap> drives = win::DriveMap::Load(prefix);
    win::SetCurrentDriveMap(drives.get());

    const std::string desktop = TDebugLog::GetDesktopFolderOfUser();
    EXPECT_EQ(desktop.substr(0, 9), "C:\\users\\");
    EXPECT_EQ(desktop.substr(desktop.size() - 9), "\\Desktop\\");
    EXPECT_TRUE(SafeDirExists(desktop)) << desktop;

    win::SetCurrentDriveMap(nullptr);
    win::InstallSystem(nullptr);
}
