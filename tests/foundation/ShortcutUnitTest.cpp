// Shortcut files through the foundation's reader and writer.
#include "ShortcutReaderUnit.h"
#include "ShortcutWriterUnit.h"

#include "DriveMap.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ShortcutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = tmp.Path() / "prefix";
        driveC = prefix / "drive_c";
        qstest::MakeDriveC(prefix);
        qstest::AddDriveCFile(prefix, "Program Files/App/App.exe", "MZ");
        qstest::AddDriveCFile(prefix, "Desk/notes.txt", "n");
        map = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(map.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    qstest::TempDir tmp;
    fs::path prefix, driveC;
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(ShortcutTest, CreatedShortcutReadsBack) {
    CreateShortcut("A", "C:\\Desk", "Start the tool", "C:\\Program Files\\App\\App.exe",
                   "-Cleaner \"x y\"");
    ASSERT_TRUE(fs::exists(driveC / "Desk" / "A.lnk"));
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("c:\\desk\\a.LNK", info));
    EXPECT_EQ(info.Target, "C:\\Program Files\\App\\App.exe");
    EXPECT_EQ(info.WorkingFolder, "C:\\Program Files\\App");
    EXPECT_EQ(info.Arguments, "-Cleaner \"x y\"");
    EXPECT_EQ(info.Description, "Start the tool");
    EXPECT_EQ(info.IconPath, "C:\\Program Files\\App\\App.exe");
    EXPECT_EQ(info.IconIndex, 0);

    // Written again over the old one, to a document, with the target's own icon.
    CreateShellLink("Caf\xE9", "C:\\Desk\\notes.txt", "", "", "", "C:\\Desk\\A.lnk", 0);
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\A.lnk", info));
    EXPECT_EQ(info.Target, "C:\\Desk\\notes.txt");
    EXPECT_EQ(info.Description, "Caf\xE9");
    EXPECT_EQ(info.IconPath, "");
    EXPECT_EQ(info.Arguments, "");
}

TEST_F(ShortcutTest, WineMadeShortcutAndNames) {
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.lnk");
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.pif");
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.url");
    qstest::WriteFileBytes(driveC / "Desk" / "x.lnk.txt", "not a link");
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\notepad.lnk", info));
    EXPECT_EQ(info.Target, "C:\\windows\\system32\\notepad.exe");
    EXPECT_EQ(info.WorkingFolder, "C:\\windows");
    EXPECT_EQ(info.IconPath, "C:\\windows\\system32\\shell32.dll");
    EXPECT_EQ(info.IconIndex, 3);
    EXPECT_TRUE(ReadShortcut("C:\\Desk\\notepad.pif", info));

    struct Case {
        const char* path;
    } failing[] = {{"C:\\Desk\\notepad.url"},
                   {"C:\\Desk\\x.lnk.txt"},
                   {"C:\\Desk\\none.lnk"},
                   {"C:\\Desk\\notes.txt"},
                   {""}};
    for (const auto& c : failing) {
        info.Target = info.WorkingFolder = info.IconPath = "old";
        EXPECT_FALSE(ReadShortcut(c.path, info)) << c.path;
        EXPECT_EQ(info.Target, "") << c.path;
        EXPECT_EQ(info.IconPath, "") << c.path;
    }
}

TEST_F(ShortcutTest, WriterRaisesForWhatItCannotWrite) {
    EXPECT_THROW(CreateShellLink("", "App.exe", "", "", "", "C:\\Desk\\r.lnk", 0), EShellLinkError);
    EXPECT_THROW(CreateShortcut("B", "C:\\NoSuchFolder", "", "C:\\x.exe", ""), EShellLinkError);
    EXPECT_THROW(
        CreateShellLink("", "C:\\x.exe", "", "", "", "C:\\" + std::string(300, 'a') + ".lnk", 0),
        EShellLinkError);
    EXPECT_FALSE(fs::exists(driveC / "Desk" / "r.lnk"));
}

} // namespace
