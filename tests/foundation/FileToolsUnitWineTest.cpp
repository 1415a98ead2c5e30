// The file tools on the prefix that wineboot made (read only).
#include "FileToolsUnit.h"
#include "ShortcutReaderUnit.h"

#include "DriveMap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Only reads from the prefix, because it is shared and not a temporary copy.
class FileToolsWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before the map is loaded, which depends on the prefix being there.
        QS_REQUIRE_WINE_PREFIX();
        map = win::DriveMap::Load(qstest::WinePrefix());
        win::SetCurrentDriveMap(map.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(FileToolsWineTest, WindowsFilesOfARealPrefix) {
    // The path differs in case from the usual spelling, so the lookup is tested together with the
    // version.
    const std::string version = GetFileVersionText("c:\\windows\\system32\\KERNEL32.dll");
    EXPECT_NE(version.find('.'), std::string::npos) << version;
    EXPECT_EQ(GetFileVersionText("C:\\windows\\system32\\notepad.exe"), ""); // it has none
    EXPECT_EQ(GetFileVersionText("C:\\windows\\win.ini"), "");
    // The short folder name is expanded and its trailing backslash is kept.
    EXPECT_EQ(ExpandLongPathName("C:\\PROGRA~1\\"), "C:\\Program Files\\");
    EXPECT_EQ(ExpandLongPathName("c:\\WINDOWS\\system32\\notepad.exe"),
              "c:\\windows\\system32\\notepad.exe");
    EXPECT_GT(FileSizeOf("C:\\windows\\system32\\notepad.exe"), 0);
    EXPECT_FALSE(IsFileLockedForRead("C:\\windows\\system32\\notepad.exe"));

    const TStringList dlls = ListFiles("C:\\windows\\system32", false, "*.dll -kernel*", false);
    EXPECT_GT(dlls.Count(), 20);
    // Searching backwards from position 0 can match only at the start, so this rejects names that
    // begin with kernel, not those that contain it.
    for (const std::string& name : dlls)
        EXPECT_NE(name.rfind("kernel", 0), 0u) << name;
}

} // namespace
