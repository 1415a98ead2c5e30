// System information over a small prefix made in the test: drives C: and E:
// (fixed), D: (CD-ROM) and Z: ("/", a network drive).
#include "InfoToolsUnit.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FastRegistry.h"
#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Machine-wide registry values. Four backslashes here are two in the hive file, which stand for
// one in the key or value. The spaces around the computer name and the empty "Start Menu" are
// there to be handled by the code under test.
const char* const SystemBlocks =
    "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 0\n"
    "\"CurrentBuildNumber\"=\"7601\"\n\"CurrentVersion\"=\"6.1\"\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 0\n"
    "\"Desktop\"=\"C:\\\\Common Desktop\"\n\"Personal\"=\"C:\\\\Common Docs\"\n"
    "\"Start Menu\"=\"\"\n"
    "[Software\\\\Wine\\\\Drives] 0\n\"d:\"=\"cdrom\"\n"
    "[System\\\\CurrentControlSet\\\\Control\\\\ComputerName\\\\ComputerName] 0\n"
    "\"ComputerName\"=\" DESK-7 \"\n";

// The user's values. "C:\\Missing" is never created, so it must not turn up among the temporary
// folders, and "Personal" is left out so that the machine's value is used.
const char* const UserBlocks =
    "[Environment] 0\n\"TEMP\"=\"C:\\\\UserTemp\"\n\"TMP\"=\"C:\\\\Missing\"\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 0\n"
    "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n";

std::vector<std::string> Lines(const TStringList& list) {
    return {list.begin(), list.end()};
}

// Builds a prefix on disk and opens it as the current system. A test may call Open again with
// other options, and the folders and registry files stay the same.
class InfoToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path& p = dir_.Path();
        qstest::MakeMiniPrefix(p);
        for (const char* folder :
             {"drive_c/windows/temp", "drive_c/Temp", "drive_c/UserTemp", "drive_c/Work/tmp",
              "drive_c/a/b/temp", "drive_c/Programs", "drive_c/Soft", "drive_c/Program Files",
              "drive_e/TMP", "drive_e/WUTemp", "drive_e/Stuff/Temp", "drive_e/Software",
              "cdrom/Temp"})
            fs::create_directories(p / folder);
        // A relative link is resolved from the folder holding it, here dosdevices, hence the step
        // up.
        fs::create_directory_symlink("../drive_e", p / "dosdevices/e:");
        fs::create_directory_symlink("../cdrom", p / "dosdevices/d:");
        Open({});
    }
    void TearDown() override { Close(); }

    // Closes the running system first, so it works both for the first opening and for a change of
    // options.
    void Open(OpenOptions options) {
        Close();
        // The hives are written once only. Opening again reads what is on disk instead of
        // resetting it.
        if (!fs::exists(dir_.Path() / "system.reg"))
            qstest::WriteHives(dir_.Path(), SystemBlocks, UserBlocks);
        system_.Open(dir_.Path(), options, true);
    }
    void Close() { system_.Close(); }

    // Declared before the system so that it is destroyed after it, and the folders outlast their
    // user.
    qstest::TempDir dir_;
    qstest::OpenedSystem system_;
};

} // namespace

TEST_F(InfoToolsTest, WriteTestLeavesNothingBehind) {
    EXPECT_TRUE(CanWriteRegistry());
    EXPECT_TRUE(IsAdministrator());
    for (const char* base : {"HKEY_LOCAL_MACHINE\\Software\\",
                             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\",
                             "HKEY_CURRENT_USER\\Software\\Microsoft\\"}) {
        // The write tests above must have removed their trial key again under each of these bases.
        TFastRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(base)) << base;
        EXPECT_FALSE(reg.KeyExists(AccessTestKeyName)) << base;
    }
}

TEST_F(InfoToolsTest, ReadOnlyRegistryFailsTheWriteTest) {
    Open({.readOnly = true});
    EXPECT_FALSE(RegistryWriteTest("HKEY_CURRENT_USER\\Software\\"));
    EXPECT_FALSE(CanWriteRegistry());
    EXPECT_TRUE(IsAdministrator()); // the system's own files are still writable
    SetCurrentDriveMap(nullptr);    // without the Windows folder the system answers no
    EXPECT_FALSE(IsAdministrator());
}

TEST_F(InfoToolsTest, VersionNamesAndFolders) {
    // Joined from two registry values: "6.1" from CurrentVersion and "7601" from
    // CurrentBuildNumber.
    EXPECT_EQ(GetOSVersionText(), "6.1.7601");
    EXPECT_TRUE(IsWindowsNT());
    // The stored " DESK-7 " comes back without its spaces.
    EXPECT_EQ(GetComputerNameText(), "DESK-7");
    EXPECT_EQ(SystemLanguageName(), "English (United States)");
    EXPECT_EQ(GetWindowsFolder(), "C:\\windows\\");
    EXPECT_EQ(GetSystemFolder(), "C:\\windows\\system32\\");
    // The user's folder wins; the machine's stands in for a missing one; an
    // empty value is no folder.
    EXPECT_EQ(GetDesktopFolder(), "C:\\users\\me\\Desktop\\");
    // Only the machine's block has this value. The closing backslash is added, as the registry
    // text has none.
    EXPECT_EQ(GetPersonalFolder(), "C:\\Common Docs\\");
    EXPECT_EQ(GetStartMenuFolder(), "");
    EXPECT_EQ(GetShellFolder("NoSuchFolder"), "");
}

TEST_F(InfoToolsTest, DriveKindsAndLetters) {
    // A bare letter, a letter with a colon and a whole path all name a drive. Empty text is
    // "unknown", which differs from a letter with no drive behind it.
    struct Case {
        const char* text;
        UINT kind;
    } cases[] = {{"", DRIVE_UNKNOWN}, {"c", DRIVE_FIXED},   {"C:\\windows", DRIVE_FIXED},
                 {"d", DRIVE_CDROM},  {"z:", DRIVE_REMOTE}, {"q", DRIVE_NO_ROOT_DIR}};
    for (const Case& c : cases)
        EXPECT_EQ(GetDriveKind(c.text), c.kind) << c.text;
    EXPECT_EQ(FixedDriveLetters(0), "ce");
    // Fixed and other drives share no letter: the CD-ROM and the network drive are here and not in
    // the list above.
    EXPECT_EQ(OtherDriveLetters(), "dz");

    TDriveInfo c;
    GetDriveInfo("c", c);
    EXPECT_FALSE(c.SerialText.empty());
    EXPECT_FALSE(c.FileSystem.empty());
    EXPECT_GT(c.TotalBytes, 0);
    EXPECT_GE(c.FreeBytes, 0);
    EXPECT_LE(c.FreeBytes, c.TotalBytes);
    // Starts as a copy of a filled record, so a field the call failed to reset would still show
    // drive C's value.
    TDriveInfo missing = c;
    GetDriveInfo("q", missing);
    EXPECT_EQ(missing.SerialText, "");
    EXPECT_EQ(missing.VolumeLabel, "");
    // An unreadable drive has size -1, which cannot be mistaken for a full drive with 0 bytes
    // free.
    EXPECT_EQ(missing.TotalBytes, -1);
    EXPECT_EQ(missing.FreeBytes, -1);
}

TEST(InfoTools, DrivesTheFileCacheIndexes) {
    // 64 bits wide because 3072 MiB is 3221225472 bytes, more than a 32-bit int can hold.
    constexpr std::int64_t MiB = 1024 * 1024;
    // A drive must pass three tests at once: more than 500 MiB in total, more than 1 MiB free, and
    // a serial number. Each failing row up to the unreadable drive breaks just one of them, so a
    // dropped test would show.
    struct Case {
        std::int64_t total, free;
        const char* serial;
        bool fits;
    } cases[] = {
        {3072 * MiB, 2 * MiB, "1234", true},         // 3 GiB with 2 MiB free
        {400 * MiB, 200 * MiB, "1234", false},       // too small
        {500 * MiB, 200 * MiB, "1234", false},       // exactly 500 MiB is not above it
        {500 * MiB + 1, 200 * MiB, "1234", true},    //
        {3072 * MiB, MiB, "1234", false},            // exactly 1 MiB free is not more
        {3072 * MiB, 2 * MiB, "", false},            // no serial number
        {std::int64_t(8) << 40, 3 * MiB, "7", true}, // 8 TiB: sizes are 64-bit
        {-1, -1, "", false},                         // unreadable drive
    };
    for (const Case& c : cases) {
        TDriveInfo info;
        info.TotalBytes = c.total;
        info.FreeBytes = c.free;
        info.SerialText = c.serial;
        EXPECT_EQ(DriveFitsFileCache(info), c.fits) << c.total << " " << c.free;
    }
}

TEST_F(InfoToolsTest, ProgramAndTemporaryFolders) {
    // "Program files" is spelled unlike the "Program Files" made on disk, so a caller must not
    // compare these paths by case.
    EXPECT_EQ(Lines(FindProgramFolders()),
              (std::vector<std::string>{"c:\\Programs", "c:\\Soft", "c:\\Program files",
                                        "e:\\Software"}));
    // The first flag adds matches below the drive root, such as C:\\Work\\tmp; the second adds
    // WUTemp. D:\\Temp is missing from every row because D: is not a fixed drive. The order
    // ignores case: "windows" comes before "Work", which plain byte order would turn round.
    struct Case {
        bool allTempNamed, includeWUTemp;
        std::vector<std::string> expected;
    } cases[] = {
        {false, false, {"C:\\Temp\\", "C:\\UserTemp\\", "C:\\windows\\temp\\", "E:\\TMP\\"}},
        {false,
         true,
         {"C:\\Temp\\", "C:\\UserTemp\\", "C:\\windows\\temp\\", "E:\\TMP\\", "E:\\WUTemp\\"}},
        // Two levels deep at most: C:\a\b\temp is not found; each folder once.
        {true,
         false,
         {"C:\\Temp\\", "C:\\UserTemp\\", "C:\\windows\\temp\\", "C:\\Work\\tmp\\",
          "E:\\Stuff\\Temp\\", "E:\\TMP\\"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(FindTempFolders(c.allTempNamed, c.includeWUTemp)), c.expected)
            << c.allTempNamed << c.includeWUTemp;
}

TEST_F(InfoToolsTest, ThisTestProgramAmongTheProcesses) {
    std::error_code ec;
    // The program's own file lies outside C: and E:, but Z: maps "/", so it still has a Windows
    // path.
    const auto self = system_.Drives().ToWindowsPath(fs::read_symlink("/proc/self/exe", ec));
    ASSERT_TRUE(self) << "no Windows path through Z:";
    const std::string name = self->substr(self->rfind('\\') + 1);

    const TStringList paths = ListProcessPaths();
    EXPECT_GE(paths.IndexOf(*self), 0) << *self;
    for (const std::string& p : paths)
        EXPECT_EQ(p.substr(1, 2), ":\\") << p;
    EXPECT_GE(ListProcessNames().IndexOf(name), 0);

    // Whole paths are compared only if fullPaths is set and the name has a folder too. In any
    // other combination the file name decides, which is why "Q:\\elsewhere" matches in one row and
    // not in the other.
    struct Case {
        bool fullPaths;
        std::string name;
        bool running;
    } cases[] = {
        {false, name, true},
        {true, *self, true},
        {true, name, true},                      // only the file names are compared
        {false, "Q:\\elsewhere\\" + name, true}, // the same the other way round
        {true, "Q:\\elsewhere\\" + name, false},
        {false, "no-such-program.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProcessRunning(c.fullPaths, c.name), c.running) << c.fullPaths << " " << c.name;

    // The folder in the argument is ignored and only the file name is looked up.
    const TProcessInfo info = GetProcessInfoByName("C:\\any folder\\" + name);
    EXPECT_GT(info.ProcessId, 0);
    EXPECT_GE(info.ThreadCount, 1);
    const TProcessInfo none = GetProcessInfoByName("no-such-program.exe");
    // An unknown program gives a record of zeros, so a process id of 0 means "not found".
    EXPECT_EQ(none.ProcessId, 0);
    EXPECT_EQ(none.ThreadCount, 0);

    const TProcessMemoryInfo memory = GetProcessMemoryByName(*self);
    EXPECT_GT(memory.WorkingSet, 0);
    EXPECT_GE(memory.PeakWorkingSet, memory.WorkingSet);
    const TProcessMemoryInfo noMemory = GetProcessMemoryByName("C:\\no-such-program.exe");
    // Here "not found" is a working set of -1, while the peak stays 0. Test the working set, not
    // the peak.
    EXPECT_EQ(noMemory.WorkingSet, -1);
    EXPECT_EQ(noMemory.PeakWorkingSet, 0);
}

TEST(InfoTools, RandomTexts) {
    SeedRandomGenerator();
    std::set<int> numbers;
    for (int i = 0; i < 1000; ++i) {
        const int n = RandomNumber();
        ASSERT_GE(n, 0);
        numbers.insert(n);
    }
    // Leaves room for chance repeats but fails for a generator that has a small range or gets
    // stuck.
    EXPECT_GT(numbers.size(), 900u);

    // The odd lengths 1 and 17 check that digits are not merely produced in pairs.
    for (int n : {0, 1, 8, 10, 17}) {
        const std::string hex = RandomHex(n);
        EXPECT_EQ(hex.size(), static_cast<size_t>(n));
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    }
    EXPECT_EQ(RandomHex(-3), "");

    EXPECT_EQ(RandomLetters(-1), "");
    // The literal is split before "ABC" because a hex escape takes in every hex digit that
    // follows, so "\xE4ABC" would not be the byte \xE4. The set holds 29 small and 27 capital
    // letters, 56 in all, without a capital S.
    const std::string allowed = "abcdefghijklmnopqrstuvwxyz\xE5\xF6\xE4"
                                "ABCDEFGHIJKLMNOPQRTUVWXYZ\xC5\xC4";
    const std::string letters = RandomLetters(2000);
    EXPECT_EQ(letters.size(), 2000u);
    EXPECT_EQ(letters.find_first_not_of(allowed), std::string::npos);
    // Equal counts mean that each of the 56 letters occurred. With 2000 draws a letter comes up
    // about 36 times on average, so a missing one points to the generator and not to chance.
    EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), allowed.size());

    const std::string bytes = RandomByteText(3000);
    EXPECT_EQ(bytes.size(), 3000u);
    // Drawn evenly from all 256 values, 3000 bytes would hold about 12 zeros, so finding none
    // shows that zero is left out.
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(RandomByteText(-1), "");
}

TEST(InfoTools, WithoutASystemEverythingIsEmpty) {
    // No fixture is used here, so these two checks make sure that an earlier test has not left a
    // system or drive map behind.
    ASSERT_EQ(CurrentSystem(), nullptr);
    ASSERT_EQ(CurrentDriveMap(), nullptr);
    EXPECT_FALSE(CanWriteRegistry());
    EXPECT_FALSE(IsAdministrator());
    EXPECT_EQ(GetShellFolder("Desktop"), "");
    // With no drive map a valid letter has no root, the same answer as for an unmapped letter.
    EXPECT_EQ(GetDriveKind("c"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(FixedDriveLetters(0), "");
    EXPECT_EQ(OtherDriveLetters(), "");
    TDriveInfo info;
    GetDriveInfo("c", info);
    EXPECT_EQ(info.TotalBytes, -1);
    EXPECT_EQ(FindProgramFolders().Count(), 0);
    EXPECT_EQ(FindTempFolders(true, true).Count(), 0);
    // A Windows path needs a drive map to be formed, so without one the list is empty although
    // processes are running.
    EXPECT_EQ(ListProcessPaths().Count(), 0);
    EXPECT_GT(ListProcessNames().Count(), 0); // the host's processes, by their names
}

TEST(InfoTools, ProcessorClockLeavesThePriorityAlone) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    const int policy = sched_getscheduler(0);
    // The speed itself is not checked, as it depends on the machine. What counts is that niceness
    // and scheduling policy are the same after measuring as before.
    GetCPUSpeedMHz();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
    EXPECT_EQ(sched_getscheduler(0), policy);
}
