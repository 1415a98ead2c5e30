/*
 * Runs the verificator and the file cache against a prefix laid out by Wine instead of built
 * fixtures. The fixture makes that prefix's drive map current for each test; the cache test then
 * switches to a scratch drive and reads the prefix only through its host path.
 */
#include "CachedFileVerificatorUnit.h"
#include "DriveMap.h"
#include "FileSystemCache.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The verificator and the file cache on the files that wineboot laid out.
class RealPrefixFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        Drives = win::DriveMap::Load(qstest::WinePrefix());
        win::SetCurrentDriveMap(Drives.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }
    std::unique_ptr<win::DriveMap> Drives;
};

TEST_F(RealPrefixFilesTest, ProgramsFoundWithAndWithoutExtension) {
    // Covers a missing extension completed to .exe and to .dll, arguments after the program name,
    // and a folder, which counts as existing.
    TCachedFileVerificator verificator;
    EXPECT_TRUE(verificator.PathExists("C:\\WINDOWS\\notepad"));
    EXPECT_TRUE(verificator.PathExists("C:\\windows\\regedit.exe /s x.reg"));
    EXPECT_TRUE(verificator.PathExists("c:\\windows\\system32\\kernel32"));
    EXPECT_TRUE(verificator.PathExists("C:\\Windows\\System32"));
    EXPECT_FALSE(verificator.PathExists("C:\\windows\\no-such-program"));
}

TEST_F(RealPrefixFilesTest, CacheFileBesideTheSystemFiles) {
    qstest::TempDir dir;
    // The shared prefix stays untouched: the cache is written to a drive of
    // a scratch folder.
    qstest::MakeDriveC(dir.Path());
    auto scratch = win::DriveMap::Load(dir.Path());
    win::SetCurrentDriveMap(scratch.get());
    TFileSystemCache cache;
    // The loop walks the host folder, so the scratch map does not affect it; the cache gets the
    // matching Windows paths as text.
    for (const auto& entry :
         std::filesystem::directory_iterator(qstest::WinePrefix() / "drive_c" / "windows"))
        if (entry.is_regular_file()) cache.Add("C:\\windows\\" + entry.path().filename().string());
    // Without this, an empty cache would pass the count comparison below.
    ASSERT_GT(cache.PathCount(), 0);
    ASSERT_TRUE(cache.SaveToFile("C:\\FileCache.dat"));
    TFileSystemCache loaded;
    ASSERT_TRUE(loaded.LoadFromFile("c:\\filecache.dat"));
    EXPECT_EQ(loaded.PathCount(), cache.PathCount());
    // The lookup takes a bare file name in any case and returns the full paths as they were added.
    const auto found = loaded.Find("NOTEPAD.EXE");
    ASSERT_EQ(found->Count(), 1);
    EXPECT_EQ((*found)[0], "C:\\windows\\notepad.exe");
}

} // namespace
