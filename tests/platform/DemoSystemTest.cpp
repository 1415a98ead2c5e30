// The demo system that `make run` starts on: what data/demo-system/PLANTED.md
// says was planted is really there, and what must stay sound is.
#include "AnsiCodePage.h"
#include "DriveMap.h"
#include "FileApi.h"
#include "Registry.h"
#include "ShellLink.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace win;

namespace {

// Opens the built demo system for each test and installs it as the current one, which the registry
// and file calls in the tests then use. Without the marker file the tests are skipped, not failed.
class DemoSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(DemoPrefix() / ".quillstone-demo"))
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        OpenOptions options;
        // The tests read the same folder that the demo runs on, so they must not change it.
        options.readOnly = true;
        InstallSystem(TWindowsSystem::Open(DemoPrefix(), options));
    }
    void TearDown() override { InstallSystem(nullptr); }

    // Reads a value as text. A missing key and a missing value give different marks in angle
    // brackets, so a failed comparison shows which of them was absent. The type is not checked,
    // and the data is expected to fit the buffer of 1024 bytes.
    static std::string Text(HKEY root, const std::string& key, const std::string& value) {
        HKEY h = 0;
        if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
        BYTE buffer[1024] = {};
        DWORD size = sizeof buffer, type = 0;
        LONG r = RegQueryValueEx(h, value, &type, buffer, &size);
        // Closed before the result is looked at, so the failure path does not leak the key.
        RegCloseKey(h);
        if (r != ERROR_SUCCESS) return "<no value>";
        // The size counts the closing zero: "DEMO-PC" is stored as 8 bytes and comes back as 7. A
        // size of 0 is kept apart because subtracting 1 from the unsigned value would wrap round.
        return std::string(reinterpret_cast<char*>(buffer), size ? size - 1 : 0);
    }
    // Asks for attributes, so a folder counts as existing too.
    static bool FileExists(const std::string& path) {
        return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
    }
    // Gives no value when the key or value is missing or is not a REG_DWORD. A stored 0 therefore
    // differs from an absent count, which the shared file check below depends on.
    static std::optional<DWORD> Dword(HKEY root, const std::string& key, const std::string& value) {
        HKEY h = 0;
        if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
        // The size goes in as the room available, four bytes, so a longer value cannot be written
        // past the variable.
        DWORD data = 0, size = sizeof data, type = 0;
        LONG r = RegQueryValueEx(h, value, &type, reinterpret_cast<BYTE*>(&data), &size);
        RegCloseKey(h);
        if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
        return data;
    }
    // A missing key counts as 0 values, the same as an empty one. That is enough for a check that
    // wants more than a given number.
    static DWORD ValueCount(HKEY root, const std::string& key) {
        HKEY h = 0;
        if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
        RegKeyInfo info;
        RegQueryInfoKey(h, info);
        RegCloseKey(h);
        return info.values;
    }
};

} // namespace

// Both halves of a planted problem are checked, the text in the registry and the state of the
// disk. A change to the demo data on one side alone therefore fails here. The sound rows give a
// scan something that it must leave out.
TEST_F(DemoSystem, PlantedReferencesPointAtMissingFilesAndSoundOnesDoNot) {
    struct Case {
        HKEY root;
        const char* key;
        const char* value;
        const char* file; // what the value names
        bool exists;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PhotoTidy",
         "UninstallString", "C:\\Program Files\\PhotoTidy\\unins000.exe", false},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "TrayClock",
         "C:\\Program Files\\TrayClock\\trayclock.exe", false},
        {HKEY_CLASSES_ROOT, "CLSID\\{1A2B3C4D-2222-4B00-8000-00BB00000006}\\InprocServer32", "",
         "C:\\Program Files\\PhotoTidy\\ptshell.dll", false},
        {HKEY_CURRENT_USER, "Software\\Demo Software\\Demo Writer\\Recent File List", "File2",
         "C:\\users\\demo\\Documents\\old-report.dwd", false},
        // On C: because other drives are never checked.
        {HKEY_CURRENT_USER, "Software\\Demo Software\\Demo Writer\\Recent File List", "File3",
         "C:\\users\\demo\\Documents\\Budget\\budget-2009.dwd", false},
        // An application path is reported only when this one is missing too.
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\phototidy.exe",
         "CmstpExtensionDll", "C:\\Program Files\\PhotoTidy\\ptcmst.dll", false},
        {HKEY_CLASSES_ROOT, "CLSID\\{1A2B3C4D-2222-4B00-8000-00BB00000001}\\InprocServer32", "",
         "C:\\windows\\system32\\demoshared.dll", true},
        {HKEY_CURRENT_USER, "Software\\Demo Software\\Demo Writer\\Recent File List", "File1",
         "C:\\users\\demo\\Documents\\letter.dwd", true},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\demowriter.exe", "",
         "C:\\Program Files\\Demo Writer\\demowriter.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        EXPECT_EQ(Text(c.root, c.key, c.value), c.file);
        EXPECT_EQ(FileExists(c.file), c.exists);
    }
    // Fonts are named by file only; "cour" exists with ".ttf" added.
    EXPECT_FALSE(FileExists("C:\\windows\\Fonts\\demoscr.ttf"));
    EXPECT_TRUE(FileExists("C:\\windows\\Fonts\\cour.ttf"));
    // The history scan reads only lists of more than four values.
    EXPECT_GT(
        ValueCount(HKEY_CURRENT_USER, "Software\\Demo Software\\Demo Writer\\Recent File List"),
        4u);
    // The count of 0 alone must make this shared file a problem: it exists.
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                    "C:\\windows\\system32\\chessbrd.ocx"),
              DWORD{0});
    EXPECT_TRUE(FileExists("C:\\windows\\system32\\chessbrd.ocx"));
}

TEST_F(DemoSystem, TheSystemIsWhatWindowsWouldShow) {
    // CurrentControlSet is a link, as on Windows.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE,
                   "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                   "ComputerName"),
              "DEMO-PC");
    // Empty text means the default value was found and is empty, since Text marks an absent one
    // differently.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ".qzx", ""), ""); // the planted empty file type
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("Z:\\"), DRIVE_REMOTE); // the host stays out of walks
    std::string temp;
    GetTempPath(temp);
    EXPECT_EQ(temp, "C:\\users\\demo\\AppData\\Local\\Temp\\"); // from %TEMP%
    // The link file is read from the host, so its Windows path is mapped first. Both steps can
    // fail and are asserted before their results are used.
    auto link = CurrentDriveMap()->ToHostPath("C:\\users\\demo\\Desktop\\PhotoTidy.lnk");
    ASSERT_TRUE(link);
    auto read = ReadShellLinkFile(*link);
    ASSERT_TRUE(read);
    EXPECT_EQ(Utf16ToAnsi(read->TargetPath()), "C:\\Program Files\\PhotoTidy\\phototidy.exe");
}

// Needs no built demo system, so it stands outside the fixture and runs even where the tests above
// are skipped. It has its own suite name because googletest does not let TEST and TEST_F share
// one.
TEST(DemoSystemMaker, NeverReplacesAFolderThatIsNotADemoSystem) {
    qstest::TempDir dir;
    qstest::WriteFileBytes(dir.Path() / "keep.txt", "mine");
    std::string command = std::string(QS_MAKE_DEMO_SYSTEM) + " " + QS_SOURCE_DIR +
                          "/data/demo-system " + dir.Path().string() + " 2>/dev/null";
    // A failed exit does not show by itself that the folder was spared, so the old file's bytes
    // and the absence of a new drive folder are checked as well.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(qstest::ReadFileBytes(dir.Path() / "keep.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "drive_c"));
}
