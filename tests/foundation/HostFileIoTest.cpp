#include "HostFileIo.h"
#include "DataArchiveManagerUnit.h"
#include "DriveMap.h"
#include "FileSystemCache.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A prefix with drive C: holding "Quillstone/Settings" and a link that leads
// out of the drive.
class OwnedFileTest : public testing::Test {
  protected:
    void SetUp() override {
        const fs::path prefix = Dir.Path() / "prefix";
        qstest::MakeDriveC(prefix);
        fs::create_directories(prefix / "drive_c" / "Quillstone" / "Settings");
        fs::create_directories(Dir.Path() / "outside");
        fs::create_directory_symlink(Dir.Path() / "outside", prefix / "drive_c" / "out");
        Settings = prefix / "drive_c" / "Quillstone" / "Settings";
        Drives = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(Drives.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    qstest::TempDir Dir;
    fs::path Settings;
    std::unique_ptr<win::DriveMap> Drives;
};

TEST_F(OwnedFileTest, ArchiveAndCacheOnWindowsPaths) {
    TDataArchiveManager archive;
    archive.WriteValue("A", "Header", "Software", "Example");
    ASSERT_TRUE(archive.SaveToFile("c:\\QUILLSTONE\\settings\\MetaDB.xdat", "pw"));
    EXPECT_TRUE(fs::exists(Settings / "MetaDB.xdat")); // the name as the caller spelled it
    TDataArchiveManager loaded;
    ASSERT_TRUE(loaded.LoadFromFile("C:\\Quillstone\\Settings\\metadb.XDAT", "pw"));
    EXPECT_EQ(loaded.ReadValue("A", "Header", "Software"), "Example");
    EXPECT_FALSE(TDataArchiveManager::IsFileLocked("C:\\Quillstone\\Settings\\MetaDB.xdat"));

    TFileSystemCache cache;
    cache.Add("C:\\Windows\\notepad.exe");
    ASSERT_TRUE(cache.SaveToFile("C:\\Quillstone\\Settings\\FileCache.dat"));
    TFileSystemCache cacheLoaded;
    ASSERT_TRUE(cacheLoaded.LoadFromFile("C:\\Quillstone\\Settings\\FILECACHE.DAT"));
    EXPECT_EQ(cacheLoaded.PathCount(), 1);
}

TEST_F(OwnedFileTest, PathsOffTheDrivesAreRefused) {
    TDataArchiveManager archive;
    archive.WriteValue("A", "S", "n", "v");
    for (const char* path : {"Q:\\a.xdat", "C:\\out\\a.xdat", "\\\\server\\share\\a.xdat", "C:\\"})
        EXPECT_FALSE(archive.SaveToFile(path, "")) << path;
    EXPECT_TRUE(fs::is_empty(Dir.Path() / "outside"));
    EXPECT_FALSE(archive.LoadFromFile("C:\\out\\a.xdat", ""));
    EXPECT_TRUE(archive.Lines.IsEmpty());
}

} // namespace
