/*
 * Loads a drive map from the Wine prefix on this machine, makes it the current one, and compares
 * what the file calls and the map say about the same paths. Free functions such as GetDriveType
 * take no map, so they depend on SetUp having installed one, while path conversions are asked of
 * the map itself. The last test joins both sides by walking whole folders.
 */
#include "DriveMap.h"

#include "FileApi.h"
#include "FileWalk.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace win;

namespace {

// Read-only checks on the prefix that wineboot made.
class DriveMapWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        map = DriveMap::Load(qstest::WinePrefix());
        SetCurrentDriveMap(map.get());
    }
    // The current map is set from a raw pointer while the fixture keeps ownership, so it is
    // cleared here, before the members are destroyed.
    void TearDown() override { SetCurrentDriveMap(nullptr); }
    std::unique_ptr<DriveMap> map;
};

TEST_F(DriveMapWineTest, DrivesOfARealPrefix) {
    ASSERT_TRUE(map->FindDrive('C'));
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("Z:\\"), DRIVE_REMOTE); // "/" is outside the prefix
    EXPECT_EQ(map->ToWindowsPath(qstest::WinePrefix() / "drive_c/windows/system32"),
              std::optional<std::string>("C:\\windows\\system32"));
}

TEST_F(DriveMapWineTest, WindowsFilesResolveWhateverTheCase) {
    for (const char* p : {"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL", "c:\\windows\\regedit.EXE",
                          "C:\\Windows\\Win.ini", "C:\\PROGRA~1"})
        EXPECT_NE(GetFileAttributes(p), INVALID_FILE_ATTRIBUTES) << p;
    std::string s;
    ASSERT_TRUE(GetShortPathName("C:\\Program Files\\", s));
    EXPECT_EQ(s, "C:\\PROGRA~1\\");
    // Folder and file names take the spelling on disk, but the drive letter stays as given:
    // SYSTEM32 becomes system32 and c: remains c:.
    ASSERT_TRUE(GetLongPathName("c:\\windows\\SYSTEM32\\kernel32.dll", s));
    EXPECT_EQ(s, "c:\\windows\\system32\\kernel32.dll");
}

TEST_F(DriveMapWineTest, TempFolderIsTheUsersAsWineMakesIt) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw);
    std::string temp;
    ASSERT_GT(GetTempPath(temp), 0u);
    EXPECT_EQ(temp, std::string("C:\\users\\") + pw->pw_name + "\\Temp\\");
}

TEST_F(DriveMapWineTest, WalkOfTheWindowsFolderMapsBack) {
    // Every file that a walk finds exists by its Windows name and maps back
    // to it; links (the user folders point into the home folder) stay shut.
    int files = 0, bad = 0;
    const auto check = [&](const std::string& path) {
        ++files;
        auto host = map->ToHostPath(path);
        if (!host || map->ToWindowsPath(*host) != path || !PathFileExists(path)) ++bad;
    };
    qstest::ForEachFileBelow("C:\\windows\\", check);
    qstest::ForEachFileBelow("C:\\users\\", check);
    // Without a minimum count, a walk that found nothing would pass with bad at 0.
    EXPECT_GT(files, 100);
    EXPECT_EQ(bad, 0);
}

} // namespace
