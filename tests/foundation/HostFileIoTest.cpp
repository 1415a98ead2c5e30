/*
 * Takes the program's own saved files (archive, file cache, settings, ignore list, log) through
 * Windows paths into a real folder tree and checks which bytes land where. The fixture builds a
 * fresh tree for each test and makes its drive map the current one, since the save and load calls
 * get only a Windows path and no map. A full disk is imitated by a file size limit in a forked
 * child; the parent then reads what the child left on the shared disk.
 */
#include "HostFileIo.h"
#include "DataArchiveManagerUnit.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "FileSystemCache.h"
#include "FixturePrefix.h"
#include "IgnoreListHandler.h"
#include "SettingsManagerUnit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The current map is a bare pointer into Drives. Members are destroyed after TearDown, so
    // clearing it here keeps it from pointing at a freed map.
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    // Declared first and so destroyed last: the folder tree outlives the map loaded from it.
    qstest::TempDir Dir;
    fs::path Settings;
    std::unique_ptr<win::DriveMap> Drives;
};

TEST_F(OwnedFileTest, ArchiveAndCacheOnWindowsPaths) {
    TDataArchiveManager archive;
    archive.WriteValue("A", "Header", "Software", "Example");
    // The folders differ in case from those on disk and must resolve to the existing ones; a
    // second "QUILLSTONE" folder would make the next check fail.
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
    // Four kinds of refusal: a drive letter that is not mapped, a link that leaves the drive, a
    // network share, and a drive root with no file name.
    for (const char* path : {"Q:\\a.xdat", "C:\\out\\a.xdat", "\\\\server\\share\\a.xdat", "C:\\"})
        EXPECT_FALSE(archive.SaveToFile(path, "")) << path;
    // The refusal has to come before a file is created; followed through the link, the save would
    // have left one here.
    EXPECT_TRUE(fs::is_empty(Dir.Path() / "outside"));
    EXPECT_FALSE(archive.LoadFromFile("C:\\out\\a.xdat", ""));
    // The value written at the top is gone as well: a failed load does not leave the old contents
    // in place.
    EXPECT_TRUE(archive.Lines.IsEmpty());
}

// Runs `save` in a child whose files may grow to 4096 bytes only, as on a
// full disk (writes fail with an error instead of a signal). The child's
// exit code: 1 when `save` said it succeeded.
int SaveOnAFullDisk(const std::function<bool()>& save) {
    // The limit and the signal setting belong to the process, so changing them in a child leaves
    // the test program as it was.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal ends the process, and `save` would never get to report its
        // failure.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays unlimited so that `save` can raise
        // the soft one again.
        const rlimit limit{4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the exit handlers and static destructors copied from the parent, so the
        // child does not go on as a second test run.
        _exit(save() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches neither expected result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OwnedFileTest, AFullDiskLeavesEveryOwnedFileWholeAndSaysSo) {
    // More than twice the 4096 bytes allowed, so a save that includes it breaks off part way.
    const std::string big(10000, 'x');
    auto put = [this](const char* name, const std::string& bytes) {
        std::ofstream(Settings / name, std::ios::binary) << bytes;
    };
    const std::string settings = "[S]\r\nOld=1\r\n\r\n";
    const std::string list = "Old entry\r\n";
    put("Settings.dat", settings);
    put("SuperSoftwareIgnoreList.dat", list);
    put("MetaDB.xdat", "[[A]]\r\n");
    put("FileCache.dat", "<a.txt>@<C:\\>\r\n");
    put("log.txt", "old log\r\n");
    const char folder[] = "C:\\Quillstone\\Settings";

    auto read = [this](const char* name) {
        std::ifstream in(Settings / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(SaveOnAFullDisk([&] {
                  TSettingsManager manager(folder);
                  manager.WriteString("Settings", "S", "Big", big);
                  manager.Flush();
                  // The first flush must fail without touching the old file, yet keep the new
                  // value in memory for the second one.
                  const bool kept = read("Settings.dat") == settings;
                  // Once there is room again, the next flush writes it.
                  const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
                  setrlimit(RLIMIT_FSIZE, &room);
                  manager.Flush();
                  return kept && read("Settings.dat") == "[S]\r\nOld=1\r\nBig=" + big + "\r\n\r\n";
              }),
              1);
    EXPECT_EQ(SaveOnAFullDisk([&] {
                  TIgnoreListHandler handler(folder, ilkSoftware, "");
                  return handler.AddText(big);
              }),
              0);
    EXPECT_EQ(SaveOnAFullDisk([&] {
                  TDataArchiveManager archive;
                  archive.WriteValue("A", "S", "Big", big);
                  return archive.SaveToFile("C:\\Quillstone\\Settings\\MetaDB.xdat", "pw");
              }),
              0);
    EXPECT_EQ(SaveOnAFullDisk([&] {
                  TFileSystemCache cache;
                  // The file names alone come to 90 + 900 + 4400 = 5390 bytes, past the limit.
                  for (int i = 0; i < 500; ++i)
                      cache.Add("C:\\Folder\\file" + std::to_string(i) + ".txt");
                  return cache.SaveToFile("C:\\Quillstone\\Settings\\FileCache.dat");
              }),
              0);
    EXPECT_EQ(SaveOnAFullDisk([&] {
                  TDebugLog log("log.txt", "C:\\Quillstone\\Settings");
                  log.AddAndSave(big);
                  return log.Lines().Count() == 1; // kept for the next save
              }),
              1);

    // The 6 bytes are "Big=" and the line end. This file alone has grown, as its second flush had
    // room.
    EXPECT_EQ(read("Settings.dat").size(), settings.size() + 6 + big.size());
    EXPECT_EQ(read("SuperSoftwareIgnoreList.dat"), list);
    EXPECT_EQ(read("MetaDB.xdat"), "[[A]]\r\n");
    EXPECT_EQ(read("FileCache.dat"), "<a.txt>@<C:\\>\r\n");
    EXPECT_EQ(read("log.txt"), "old log\r\n");
    // Five files were put here at the start; a sixth would be a half-written temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(Settings), fs::directory_iterator()), 5)
        << "no temporary left behind";
}

} // namespace
