/*
 * Windows paths are mapped to host paths and back over a prefix made afresh for each test. Resolve
 * and ToHostPath go one way and ToWindowsPath the other, with a cache of folder names and
 * generated 8.3 names in between. File calls such as CreateDirectory and MoveFile reach the map
 * through the current drive map that the fixture sets, so their changes can be checked against its
 * cache. Tests that change the drive links load another map to see the result.
 */
#include "DriveMap.h"

#include "AnsiCodePage.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace win;

namespace {

// The current drive map is a plain pointer that owns nothing. It is cleared in TearDown, before
// the map goes, and the map is declared after the temporary folder so that it is destroyed first.
class DriveMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx = qstest::MakeFixturePrefix(tmp.Path());
        map = DriveMap::Load(fx.Prefix);
        // A fatal failure here keeps the test body from running with a null map.
        ASSERT_TRUE(map);
        SetCurrentDriveMap(map.get());
    }
    void TearDown() override { SetCurrentDriveMap(nullptr); }

    qstest::TempDir tmp;
    qstest::FixturePrefix fx;
    std::unique_ptr<DriveMap> map;
};

TEST_F(DriveMapTest, DrivesComeFromDosDevicesWithTheirTypes) {
    // The letters are joined in the order given, so the sorting of the drives is checked too.
    std::string letters;
    for (const auto& d : map->Drives())
        letters += d.Letter;
    EXPECT_EQ(letters, "CEZ"); // q: dangles, c:: is a device
    EXPECT_EQ(map->FindDrive('c')->Type, DRIVE_FIXED);
    // Outside the prefix is the network, so whole-drive walks skip them.
    EXPECT_EQ(map->FindDrive('E')->Type, DRIVE_REMOTE);
    EXPECT_EQ(map->FindDrive('Z')->Type, DRIVE_REMOTE);
    EXPECT_EQ(map->FindDrive('Q'), nullptr);
}

// Here the drive's own folder is the link. Drive C: must then be judged by where the link leads:
// still a fixed disk, with writes below it allowed, while "C:\link" goes out of the drive and a
// deletion through it is refused.
TEST_F(DriveMapTest, DriveFolderMovedOutOfThePrefixByALinkStaysFixed) {
    fs::rename(fx.DriveC, fx.Root / "moved_c");
    fs::create_directory_symlink(fx.Root / "moved_c", fx.DriveC);
    auto moved = DriveMap::Load(fx.Prefix);
    EXPECT_EQ(moved->FindDrive('C')->Type, DRIVE_FIXED);
    SetCurrentDriveMap(moved.get());
    EXPECT_TRUE(PathFileExists("C:\\PROGRAM FILES\\app\\app.exe"));
    EXPECT_TRUE(CreateDirectory("C:\\windows\\New")); // inside the drive still
    EXPECT_FALSE(DeleteFile("C:\\link\\secret.txt"));
    // The second map dies with this test body, so the current pointer goes back to the fixture's
    // map first.
    SetCurrentDriveMap(map.get());
}

TEST_F(DriveMapTest, LabelAndSerialAsWineKeepsThemElseStable) {
    const TDrive* c = map->FindDrive('C');
    EXPECT_EQ(c->Label, "SYSTEM");
    EXPECT_EQ(c->Serial, 0x1234abcdu);
    // Nothing is stored for this drive, so its serial is made up. It must not be 0, must differ
    // between drives and must be the same after each load.
    const DWORD serialE = map->FindDrive('E')->Serial;
    EXPECT_NE(serialE, 0u);
    EXPECT_NE(serialE, map->FindDrive('Z')->Serial);
    EXPECT_EQ(DriveMap::Load(fx.Prefix)->FindDrive('E')->Serial, serialE);
}

// Resolve succeeds for a missing file too, and Exists alone tells the difference. The expected
// host path has the spelling on disk for the parts that were found. In the row that climbs towards
// "outside", a real secret.txt lies outside the drive, but the result stays below the drive's
// folder and does not exist.
TEST_F(DriveMapTest, WindowsPathsResolveCaseInsensitively) {
    const fs::path c = fx.DriveC;
    struct Case {
        const char* win;
        fs::path host;
        bool exists;
    } cases[] = {
        {"C:\\PROGRAM FILES\\app\\app.exe", c / "Program Files/App/App.EXE", true},
        {"c:/windows/SYSTEM32/config.ini", c / "windows/system32/Config.INI", true},
        {"C:\\windows\\system32\\", c / "windows/system32", true},
        {"C:", c, true},
        {"C:\\", c, true},
        {"\\\\?\\C:\\Windows", c / "windows", true},
        {"\\\\.\\C:\\Windows\\..\\Program Files", c / "Program Files", true},
        {"\\??\\c:\\windows\\SYSTEM32", c / "windows/system32", true},
        // Windows drops trailing dots and spaces of the last component, and
        // one trailing dot of a folder on the way.
        {"C:\\windows.\\system32\\.\\config.ini. . ", c / "windows/system32/Config.INI", true},
        {"C:\\windows.\\system32\\", c / "windows/system32", true},
        {"C:\\windows\\system32 \\config.ini", c / "windows/system32 /config.ini", false},
        {"C:\\windows..\\system32", c / "windows../system32", false},
        {"C:\\...\\windows", c / ".../windows", false},
        // ".." never climbs above the drive's folder.
        {"C:\\windows\\..\\..\\..\\..\\Program Files", c / "Program Files", true},
        {"C:\\..\\..\\outside\\secret.txt", c / "outside/secret.txt", false},
        // A missing tail keeps the spelling given, for files to be made.
        {"C:\\WINDOWS\\NewDir\\New File.txt", c / "windows/NewDir/New File.txt", false},
        // The code page's upper-casing, not the host locale's.
        {"C:\\CAF\xC9.TXT", c / "Caf\xC3\xA9.txt", true},
        // 8.3 forms.
        {"C:\\PROGRA~1\\App\\App.EXE", c / "Program Files/App/App.EXE", true},
        {"c:\\progra~2", c / "Program Files (x86)", true},
        {"C:\\inlink\\SYSTEM32", c / "inlink/system32", true},
        {"E:\\SECRET.TXT", fx.Outside / "secret.txt", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.win);
        TResolvedPath r;
        ASSERT_EQ(map->Resolve(k.win, r), ERROR_SUCCESS);
        EXPECT_EQ(r.Host, k.host);
        EXPECT_EQ(r.Exists, k.exists);
    }
}

TEST_F(DriveMapTest, EveryLatin1LetterFindsItsOtherCaseAsWineDoes) {
    for (size_t i = 0; i < qstest::kLatin1Capitals.size(); ++i) {
        // Both tables are walked in step, so a letter and its other case must stand at the same
        // index.
        const char16_t capital = qstest::kLatin1Capitals[i], small = qstest::kLatin1Smalls[i];
        SCOPED_TRACE(static_cast<int>(capital));
        // On disk in small letters, asked for in capitals (code page 1252 bytes).
        const fs::path host = fx.DriveC / ("l" + Utf16ToUtf8(std::u16string(1, small)) + ".txt");
        qstest::WriteFileBytes(host, "");
        TResolvedPath r;
        // The cast works because these letters have the same number in Unicode and in code page
        // 1252: a capital E with acute is 0xC9 in both.
        ASSERT_EQ(map->Resolve(std::string("C:\\L") + static_cast<char>(capital) + ".TXT", r),
                  ERROR_SUCCESS);
        EXPECT_TRUE(r.Exists);
        EXPECT_EQ(r.Host, host);
        // Removed in each round, so a file from an earlier letter cannot be found for a later one.
        fs::remove(host);
    }
    // The multiplication sign is no letter: its neighbour in the division
    // sign's place is another name.
    qstest::WriteFileBytes(fx.DriveC / "\xC3\xB7.txt", "");
    TResolvedPath r;
    // 0xD7 and 0xF7 are 0x20 apart, just like a capital and its small letter, so a fold that
    // merely adds 0x20 would join them.
    ASSERT_EQ(map->Resolve("C:\\\xD7.txt", r), ERROR_SUCCESS);
    EXPECT_FALSE(r.Exists);
}

TEST_F(DriveMapTest, NoPathResolvesAboveItsDriveFolder) {
    // Random paths built from the pieces that matter: whatever resolves
    // stays below the drive's folder and holds no "..".
    const char* pieces[] = {"..",     ".", "...",    "\\", "/",  "windows",  "WINDOWS", "link",
                            "inlink", " ", "..\\..", "a.", "~1", "PROGRA~1", "\xE9",    ":"};
    // The fixed seed gives the same 3000 paths in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        // Even rounds have no separator after the colon, so the first random piece decides how the
        // path goes on.
        std::string path = i % 2 ? "C:\\" : "c:";
        const int n = static_cast<int>(rng() % 8);
        for (int k = 0; k < n; ++k)
            path += pieces[rng() % std::size(pieces)];
        TResolvedPath r;
        // Many mixes are not valid names. The rule holds for what resolves, so the others are
        // passed over.
        if (map->Resolve(path, r) != ERROR_SUCCESS) continue;
        SCOPED_TRACE(path);
        // The paths are compared part by part. The first iterator reaches its end when the whole
        // drive folder stands at the front of the result, so a folder whose name merely begins the
        // same way would not pass.
        EXPECT_EQ(
            std::mismatch(fx.DriveC.begin(), fx.DriveC.end(), r.Host.begin(), r.Host.end()).first,
            fx.DriveC.end());
        // The comparison above is not enough by itself, since a path can begin with the drive's
        // folder and still climb out of it later.
        for (const auto& part : r.Host)
            EXPECT_NE(part, "..");
    }
}

// A network path, a letter without a drive and a malformed name have separate codes. A relative
// path counts as malformed, and in the "tab" row the second escape is a real tab character.
TEST_F(DriveMapTest, BadPathsFailCleanly) {
    struct Case {
        const char* win;
        LONG code;
    } cases[] = {
        {"\\\\server\\share\\x.txt", ERROR_BAD_NETPATH},
        {"//server/share", ERROR_BAD_NETPATH},
        {"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
        {"\\\\.\\UNC\\server\\share", ERROR_BAD_NETPATH},
        {"Q:\\x", ERROR_PATH_NOT_FOUND}, // not mapped
        {"C:\\a*b", ERROR_INVALID_NAME},
        {"C:\\a|b\\c", ERROR_INVALID_NAME},
        {"C:\\tab\there", ERROR_INVALID_NAME},
        {"windows\\system32", ERROR_INVALID_NAME},
        {"1:\\x", ERROR_INVALID_NAME},
        {"", ERROR_INVALID_NAME},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.win);
        TResolvedPath r;
        EXPECT_EQ(map->Resolve(k.win, r), k.code);
        // The short form drops the code and gives no path for the same inputs.
        EXPECT_FALSE(map->ToHostPath(k.win));
    }
}

TEST_F(DriveMapTest, NamesWindowsCannotHoldAreInvisible) {
    // The Cyrillic name has no place in code page 1252: "?" is what a
    // conversion would show, and that can never name it.
    EXPECT_FALSE(map->ToWindowsPath(fx.DriveC / "\xD0\x96.txt"));
    EXPECT_FALSE(map->ToWindowsPath(fx.DriveC / "bad\xFFname"));
    // A colon or backslash is an ordinary character in a host name, but in a Windows path it would
    // be read as a drive mark or a separator.
    EXPECT_FALSE(map->ToWindowsPath(fx.DriveC / "a:b"));
    EXPECT_FALSE(map->ToWindowsPath(fx.DriveC / "bad\x01name"));
    EXPECT_FALSE(HostNameToAnsi("a\\b"));
    EXPECT_FALSE(HostNameToAnsi("dot.")); // Windows would drop the dot
    EXPECT_FALSE(HostNameToAnsi("space "));
    // The two UTF-8 bytes of the accented letter become one code page byte.
    EXPECT_EQ(HostNameToAnsi("Caf\xC3\xA9"), std::optional<std::string>("Caf\xE9"));
}

// A closing slash is kept, so "windows/" comes back with a backslash at the end. A link inside the
// drive is not followed: link/secret.txt stays on C: although it leads to a folder that E: also
// shows.
TEST_F(DriveMapTest, HostPathsMapBackThroughTheirDrive) {
    struct Case {
        fs::path host;
        const char* win;
    } cases[] = {
        {fx.DriveC / "Program Files/App/App.EXE", "C:\\Program Files\\App\\App.EXE"},
        {fx.DriveC, "C:\\"},
        {fx.DriveC / "windows/", "C:\\windows\\"},
        {fx.Prefix / "dosdevices/c:/windows", "C:\\windows"}, // through the link
        {fx.DriveC / "link/secret.txt", "C:\\link\\secret.txt"},
        {fx.Outside / "secret.txt", "E:\\secret.txt"}, // E: is nearer than Z:
        {"/etc/hostname", "Z:\\etc\\hostname"},
        {fx.DriveC / "Caf\xC3\xA9.txt", "C:\\Caf\xE9.txt"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.host.string());
        EXPECT_EQ(map->ToWindowsPath(k.host), std::optional<std::string>(k.win));
    }
}

TEST_F(DriveMapTest, WithoutZDriveOutsidePathsHaveNoWindowsName) {
    fs::remove(fx.Prefix / "dosdevices/z:");
    // Loaded after the link was removed. Z: stood for the host's root, so without it a path
    // outside the other drives has no letter to go by.
    auto noZ = DriveMap::Load(fx.Prefix);
    EXPECT_FALSE(noZ->ToWindowsPath("/etc/hostname"));
    EXPECT_TRUE(noZ->ToWindowsPath(fx.DriveC / "windows"));
}

TEST_F(DriveMapTest, NameCacheFollowsChangesInsideAndOutsideTheLayer) {
    TResolvedPath r;
    // Asking for the missing name first lets the cache learn the folder without it. The later
    // lookups then show whether the cache notices the change.
    map->Resolve("C:\\WINDOWS\\newdir", r);
    EXPECT_FALSE(r.Exists);

    ASSERT_TRUE(CreateDirectory("C:\\windows\\NewDir"));
    map->Resolve("c:\\WINDOWS\\NEWDIR", r);
    EXPECT_TRUE(r.Exists);
    EXPECT_EQ(r.Host, fx.DriveC / "windows/NewDir");

    // A name made on the host after the folder was read.
    qstest::WriteFileBytes(fx.DriveC / "windows/Host.Made", "x");
    map->Resolve("C:\\windows\\host.made", r);
    EXPECT_TRUE(r.Exists);
    EXPECT_EQ(r.Host, fx.DriveC / "windows/Host.Made");

    // A folder on the way renamed on the host: the path is found again.
    map->Resolve("C:\\windows\\system32\\config.ini", r);
    ASSERT_TRUE(r.Exists);
    // On a host that tells case apart this is a new name, so the cached "windows" no longer leads
    // anywhere. The result must show the new spelling.
    fs::rename(fx.DriveC / "windows", fx.DriveC / "Windows");
    map->Resolve("C:\\windows\\system32\\config.ini", r);
    EXPECT_TRUE(r.Exists);
    EXPECT_EQ(r.Host, fx.DriveC / "Windows/system32/Config.INI");
}

TEST_F(DriveMapTest, RenamesThroughTheLayerKeepTheCacheTrue) {
    // The wiping pattern: one file renamed again and again in its folder.
    qstest::WriteFileBytes(fx.DriveC / "windows/wipe.me", "x");
    std::string name = "C:\\windows\\wipe.me";
    for (int n = 1; n <= 40; ++n) {
        // The lengths vary so that names both grow and shrink: n = 1 gives 9 characters, n = 2
        // gives 91 and n = 3 gives 9 again.
        const std::string next =
            "C:\\windows\\" + std::string(n % 4 == 2 ? 90 : 8, 'X') + std::to_string(n);
        // Asserted, because each round renames what the round before left and one failure would
        // spoil the rest.
        ASSERT_TRUE(MoveFile(name, next)) << n;
        ASSERT_FALSE(PathFileExists(name)) << n;
        ASSERT_TRUE(PathFileExists(next)) << n;
        name = next;
    }
    ASSERT_TRUE(DeleteFile(name));
    std::vector<std::string> left;
    // Read straight from the host, past the cache, to show that no name of the chain was left
    // behind. The iterator promises no order, hence the sort.
    for (const auto& e : fs::directory_iterator(fx.DriveC / "windows"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"system32", "temp"}));
}

// Lookups, changes and short names run at once on one map. Each thread makes and removes a folder
// of its own, t0 to t3, so a failure cannot come from two threads wanting the same name.
TEST_F(DriveMapTest, ManyThreadsShareTheNameCache) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                TResolvedPath r;
                map->Resolve("c:\\PROGRAM FILES\\app\\APP.EXE", r);
                if (!r.Exists) ++wrong;
                const std::string mine = "C:\\windows\\temp\\t" + std::to_string(t);
                // Even rounds create the folder and odd rounds remove it. With 200 rounds the last
                // one removes it, so nothing stays behind.
                if (i % 2 == 0 ? !CreateDirectory(mine) : !RemoveDirectory(mine)) ++wrong;
                if (map->ShortName(fx.DriveC, "Program Files") != "PROGRA~1") ++wrong;
            }
        });
    // The threads use locals of this test, so they must have ended before it returns and before
    // the count is read.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DriveMapTest, ExactHostSpellingWinsOverCaseTwin) {
    qstest::WriteFileBytes(fx.DriveC / "windows/twin.txt", "lower");
    qstest::WriteFileBytes(fx.DriveC / "windows/TWIN.txt", "upper");
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\twin.txt"), fx.DriveC / "windows/twin.txt");
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\TWIN.txt"), fx.DriveC / "windows/TWIN.txt");
    // Neither file has this spelling, so both fit equally well. The answer is still fixed:
    // TWIN.txt, which comes first in byte order.
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\Twin.TXT"), fx.DriveC / "windows/TWIN.txt");
}

// The last argument says whether a link at the end of the path is followed. The link on its own is
// inside when it is not followed and outside when it is, but a link on the way counts in either
// case. The file asked about need not exist.
TEST_F(DriveMapTest, LinksOutOfTheDriveAreNotInside) {
    const TDrive& c = *map->FindDrive('C');
    EXPECT_TRUE(map->IsInsideDrive(c, fx.DriveC / "windows/new.txt", true));
    EXPECT_TRUE(map->IsInsideDrive(c, fx.DriveC / "inlink/x", true));
    EXPECT_FALSE(map->IsInsideDrive(c, fx.DriveC / "link/secret.txt", false));
    EXPECT_FALSE(map->IsInsideDrive(c, fx.DriveC / "link", true));
    EXPECT_TRUE(map->IsInsideDrive(c, fx.DriveC / "link", false)); // the link itself
}

// A name that fits 8.3 stays as it is. Otherwise up to six characters are kept before the number
// and three after the dot: "My.Long.Name.text" loses its inner dots and becomes MYLONG~1.TEX, and
// the plus sign in "ab+c.txt" becomes "_". The two "Documents" names share their first six
// letters, so the number tells them apart.
TEST_F(DriveMapTest, ShortNamesNumberLongNamesInOrder) {
    for (const char* n : {"Documents and Settings", "Documents Old", "readme.txt", "index.html",
                          "My.Long.Name.text", "ab+c.txt", "x y.txt"})
        qstest::WriteFileBytes(fx.DriveC / "windows/temp" / n, "");
    const fs::path folder = fx.DriveC / "windows/temp";
    struct Case {
        const char* host;
        const char* shortName;
    } cases[] = {
        {"Documents and Settings", "DOCUME~1"}, {"Documents Old", "DOCUME~2"},
        {"readme.txt", "readme.txt"},           {"index.html", "INDEX~1.HTM"},
        {"My.Long.Name.text", "MYLONG~1.TEX"},  {"ab+c.txt", "AB_C~1.TXT"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.host);
        EXPECT_EQ(map->ShortName(folder, k.host), k.shortName);
        // The generated name must lead back to the same file.
        EXPECT_EQ(*map->ToHostPath(std::string("C:\\windows\\temp\\") + k.shortName),
                  folder / k.host);
    }
    // Short forms numbered another way name the one long name that fits.
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\temp\\INDE~X7Q.HTM"), folder / "index.html");
    // Wine's own form: four characters, "_" for what 8.3 cannot hold.
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\temp\\MY_L~Q1Z.TEX"), folder / "My.Long.Name.text");
    EXPECT_EQ(*map->ToHostPath("C:\\windows\\temp\\X_Y~~HSH.TXT"), folder / "x y.txt");
    TResolvedPath r;
    map->Resolve("C:\\windows\\temp\\DOCU~ABC", r); // two fit: no guess
    EXPECT_FALSE(r.Exists);
}

TEST_F(DriveMapTest, RegistrySaysWhichDrivesAreCdRomsAndWhetherDotFilesShow) {
    fs::create_directory(fx.Prefix / "cdrom");
    // The target is relative to the dosdevices folder, so the drive lies inside the prefix and
    // counts as a fixed disk until the registry says otherwise.
    fs::create_directory_symlink("../cdrom", fx.Prefix / "dosdevices/d:");
    qstest::WriteHives(fx.Prefix,
                       "[Software\\\\Wine\\\\Drives] 1797621915\n"
                       "\"c:\"=\"hd\"\n\"d:\"=\"cdrom\"\n\"e:\"=\"Floppy\"\n"
                       "\"q:\"=\"cdrom\"\n\"z:\"=\"unknown-kind\"\n",
                       "[Software\\\\Wine] 1797621915\n\"ShowDotFiles\"=\"Y\"\n");
    InstallSystem(TWindowsSystem::Open(fx.Prefix, {.readOnly = true}));
    auto drives = DriveMap::Load(fx.Prefix);
    EXPECT_EQ(drives->FindDrive('D')->Type, DRIVE_FIXED); // inside the prefix
    // Changes the loaded drives in place from the installed system's registry, so it has to run
    // before that system is taken away.
    ApplyRegistryDriveSettings(*drives);
    InstallSystem(nullptr);

    EXPECT_EQ(drives->FindDrive('C')->Type, DRIVE_FIXED);
    EXPECT_EQ(drives->FindDrive('D')->Type, DRIVE_CDROM);
    EXPECT_EQ(drives->FindDrive('D')->FileSystem, "CDFS");
    EXPECT_EQ(drives->FindDrive('E')->Type, DRIVE_REMOVABLE);
    EXPECT_EQ(drives->FindDrive('Z')->Type, DRIVE_REMOTE); // an unknown kind changes nothing
    // A registry entry gives a kind to a drive that is there and does not create one.
    EXPECT_EQ(drives->FindDrive('Q'), nullptr);
    EXPECT_TRUE(drives->ShowDotFiles());
}

TEST_F(DriveMapTest, WithoutRegistryNothingChanges) {
    // Makes sure that no system is installed, so the next call has no registry to read and must
    // leave the map as it was.
    InstallSystem(nullptr);
    ApplyRegistryDriveSettings(*map);
    EXPECT_EQ(map->FindDrive('C')->Type, DRIVE_FIXED);
    EXPECT_FALSE(map->ShowDotFiles());
}

TEST_F(DriveMapTest, NameCacheSeesHostChangesThatRestoreTheFolderTime) {
    // Copy and unpack tools put a folder's time back after filling it; the
    // names seen before must not hide or keep what changed meanwhile.
    const fs::path folder = fx.DriveC / "windows/system32";
    qstest::WriteFileBytes(folder / "Old.dll", "x");
    ASSERT_TRUE(PathFileExists("C:\\windows\\system32\\old.dll"));
    // This and the lookup before it put both answers before the cache, one name present and one
    // missing, so that each can go stale.
    EXPECT_FALSE(PathFileExists("C:\\windows\\system32\\new.dll"));
    struct stat before {};
    // The time is kept to the nanosecond, so that after it is put back the folder's modification
    // time gives no hint of a change.
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    fs::remove(folder / "Old.dll");
    qstest::WriteFileBytes(folder / "New.dll", "x");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // The host still updates the folder's change time, which this call cannot set back.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_TRUE(PathFileExists("C:\\windows\\system32\\new.dll"));
    EXPECT_FALSE(PathFileExists("C:\\windows\\system32\\old.dll"));
}

} // namespace
