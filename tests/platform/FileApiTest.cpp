/*
 * Runs the Win32-style file calls on a small prefix built in a temporary folder, and checks their
 * results, their last-error codes and what they leave on disk. SetUp builds the prefix, loads a
 * DriveMap from it and makes that map current; the calls then turn Windows paths into host paths
 * through it. Many tests act by Windows path and verify by host path with std::filesystem, so that
 * a wrong mapping cannot confirm itself. The link entry in drive C leads to a folder outside it,
 * which shows where reading and writing differ.
 */
#include "FileApi.h"

#include "DriveMap.h"
#include "FileWalk.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace win;

namespace {

class FileApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx = qstest::MakeFixturePrefix(tmp.Path());
        map = DriveMap::Load(fx.Prefix);
        SetCurrentDriveMap(map.get());
    }
    void TearDown() override {
        SetCurrentDriveMap(nullptr);
        // The temporary folder is set through a free function and not on the fixture, so a test
        // that changes it, as TemporaryFolderAndNames does, would otherwise affect later ones.
        SetTempFolder("");
    }
    // Returns the names in the order in which the search gives them, so callers check sorting as
    // well as content. When the search cannot start, the list is empty and the reason is left in
    // the last error.
    std::vector<std::string> List(const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATA fd;
        HFIND h = FindFirstFile(pattern, &fd);
        if (h == INVALID_FIND_HANDLE) return names;
        // FindFirstFile has already filled in the first match, so it is stored before FindNextFile
        // is called.
        do
            names.push_back(fd.cFileName);
        while (FindNextFile(h, &fd));
        // The search must end because the names ran out; any other error would mean a cut-off
        // list.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        FindClose(h);
        return names;
    }

    // Members are destroyed in reverse order, so the map goes before the temporary folder it was
    // loaded from.
    qstest::TempDir tmp;
    qstest::FixturePrefix fx;
    std::unique_ptr<DriveMap> map;
};

TEST_F(FileApiTest, AttributesShowWindowsForms) {
    constexpr DWORD A = FILE_ATTRIBUTE_ARCHIVE, D = FILE_ATTRIBUTE_DIRECTORY,
                    H = FILE_ATTRIBUTE_HIDDEN, R = FILE_ATTRIBUTE_READONLY,
                    L = FILE_ATTRIBUTE_REPARSE_POINT;
    // An error of 0 means that the call succeeds and the last error is not looked at. A missing
    // last part gives ERROR_FILE_NOT_FOUND, while a missing folder or drive before it gives
    // ERROR_PATH_NOT_FOUND.
    struct Case {
        const char* path;
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {"C:\\", D, 0},
        {"C:\\WINDOWS", D, 0},
        {"c:\\program files\\app\\app.exe", A, 0},
        {"C:\\.hidden", A | H, 0},
        {"C:\\readonly.TXT", A | R, 0},
        {"C:\\link", D | L, 0},
        {"C:\\inlink", D | L, 0},
        {"C:\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"C:\\no folder\\x.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"Q:\\x.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"\\\\server\\share\\x", INVALID_FILE_ATTRIBUTES, ERROR_BAD_NETPATH},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        // An arbitrary code is set first, so that the error left by the previous row cannot pass
        // for this one's.
        SetLastError(12345);
        EXPECT_EQ(GetFileAttributes(k.path), k.attributes);
        if (k.error) {
            EXPECT_EQ(GetLastError(), k.error);
        }
    }
    // A link whose target is gone still exists for Windows: it shows as a file with the reparse
    // flag, not as missing, and its size is 0, not the length of the link text.
    fs::create_symlink(fx.DriveC / "gone", fx.DriveC / "dangling");
    EXPECT_EQ(GetFileAttributes("C:\\dangling"), A | L);
    WIN32_FILE_ATTRIBUTE_DATA dangling;
    ASSERT_TRUE(GetFileAttributesEx("C:\\dangling", &dangling));
    EXPECT_EQ(dangling.nFileSize, 0u);
    // The hidden flag of a dot-file is derived from its name, and this setting turns that off.
    map->SetShowDotFiles(true);
    EXPECT_EQ(GetFileAttributes("C:\\.hidden"), A);
}

TEST_F(FileApiTest, SizesAreSixtyFourBitAndTimesAreFileTimes) {
    const fs::path big = fx.DriveC / "big.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 5 << 30 is 5368709120 bytes. Cut to 32 bits it would read as 1 << 30, so a truncated size is
    // noticed.
    ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0); // sparse: no disk space used
    ::close(fd);
    // 2001-09-09 01:46:40 UTC.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), times, 0), 0);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesEx("C:\\BIG.BIN", &data));
    EXPECT_EQ(data.nFileSize, 5ULL << 30);
    // File times count steps of 100 ns from 1601, which is 11644473600 seconds before the Unix
    // epoch. So (1000000000 + 11644473600) * 10000000 gives 126444736000000000, and the half
    // second of the write time adds 5000000.
    EXPECT_EQ(data.ftLastWriteTime, 126444736000000000ULL + 5000000ULL);
    EXPECT_EQ(data.ftLastAccessTime, 126444736000000000ULL);
    // The conversion to Unix time drops the half second.
    EXPECT_EQ(FileTimeToUnixTime(data.ftLastWriteTime), 1000000000);

    FILETIME local = 0, back = 0;
    // Only the round trip is checked, because the local value depends on the time zone of the
    // host.
    ASSERT_TRUE(FileTimeToLocalFileTime(data.ftLastWriteTime, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(local, &back));
    EXPECT_EQ(back, data.ftLastWriteTime);

    ASSERT_TRUE(SetFileTime("C:\\big.bin", 0, 0, UnixTimeToFileTime(1500000000)));
    ASSERT_TRUE(GetFileAttributesEx("C:\\big.bin", &data));
    EXPECT_EQ(FileTimeToUnixTime(data.ftLastWriteTime), 1500000000);
}

TEST(FileApiMask, WindowsWildcardRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"abc.txt", "*.*", true},
        {"abc", "*.*", true},
        {"abc", "*", true},
        {"abc", "*.", true},
        {"abc.txt", "*.", false},
        {"ABC.TXT", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a.c", "a?c", false},
        {"ab", "ab?", true},
        {"abc.txt", "????????.???", true},
        {"abc", "abc.*", true},
        {"abcd", "abc.*", false},
        {"x.tmp", "*.tm?", true},
        {"x.tmpl", "*.tm?", false},
        {"readme", "*ME", true},
        {"Setup.exe", "s*p.EXE", true},
        {"\xE9t\xE9.txt", "\xC9T\xC9.*", true},
        {"\xFF", "\x9F", true},
        {"ab", "a", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " ~ " + k.mask);
        EXPECT_EQ(MatchesWildcard(k.name, k.mask), k.match);
    }
}

TEST_F(FileApiTest, ListingsMatchMasksAndHideWhatWindowsCannotHold) {
    // Root: no "." entries; names in case-insensitive order; the Cyrillic,
    // control-byte, bad UTF-8 and colon names are absent.
    EXPECT_EQ(List("C:\\*"),
              (std::vector<std::string>{".hidden", ".windows-label", ".windows-serial",
                                        "Caf\xE9.txt", "inlink", "link", "Program Files",
                                        "Program Files (x86)", "ReadOnly.txt", "windows"}));
    // Below the root, "." and ".." are listed, and they match "*.*" as well.
    EXPECT_EQ(List("c:\\WINDOWS\\*.*"), (std::vector<std::string>{".", "..", "system32", "temp"}));
    EXPECT_EQ(List("C:\\windows\\system32\\*.ini"), std::vector<std::string>{"Config.INI"});
    EXPECT_EQ(List("C:\\program files\\APP\\app.exe"), std::vector<std::string>{"App.EXE"});
    // A search by short name finds the entry but reports its long name.
    EXPECT_EQ(List("C:\\PROGRA~1"), std::vector<std::string>{"Program Files"});

    WIN32_FIND_DATA fd;
    // The three failures are told apart: the folder exists but nothing matches, the folder is
    // missing, and the supposed folder is a file.
    EXPECT_EQ(FindFirstFile("C:\\windows\\*.dll", &fd), INVALID_FIND_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFile("C:\\nowhere\\*.*", &fd), INVALID_FIND_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(FindFirstFile("C:\\ReadOnly.txt\\*", &fd), INVALID_FIND_HANDLE); // a file as folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

    // Two folders match, and the order puts the one without "(x86)" first. The handle is closed
    // without reading the rest.
    HFIND h = FindFirstFile("C:\\Program*", &fd);
    ASSERT_NE(h, INVALID_FIND_HANDLE);
    EXPECT_EQ(fd.cFileName, "Program Files");
    EXPECT_EQ(fd.cAlternateFileName, "PROGRA~1");
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST_F(FileApiTest, WalkThatSkipsReparsePointsStaysInTheDrive) {
    std::vector<std::string> files;
    qstest::ForEachFileBelow("C:\\", [&](const std::string& path) { files.push_back(path); });
    // A file two levels down must turn up, otherwise a walk that found nothing would satisfy the
    // loop below.
    EXPECT_NE(std::find(files.begin(), files.end(), "C:\\windows\\system32\\Config.INI"),
              files.end());
    // The name secret.txt can be reached only through the link, so meeting it would mean that the
    // walk had followed the link.
    for (const auto& f : files)
        EXPECT_EQ(f.find("secret"), std::string::npos) << f;
}

TEST_F(FileApiTest, CopyMoveDeleteGiveWin32Codes) {
    // The rows run in order on one fixture, so each failing call must leave the files as the next
    // row expects them. The third argument of CopyFile is what separates two of them: true refuses
    // any existing target with ERROR_FILE_EXISTS, while false would overwrite but is stopped by
    // the read-only flag with ERROR_ACCESS_DENIED. MoveFile reports an existing target with a
    // different code, ERROR_ALREADY_EXISTS.
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"copy missing", [] { return CopyFile("C:\\none.txt", "C:\\x.txt", false); },
         ERROR_FILE_NOT_FOUND},
        {"copy into missing folder", [] { return CopyFile("C:\\.hidden", "C:\\no\\x.txt", false); },
         ERROR_PATH_NOT_FOUND},
        {"copy onto existing", [] { return CopyFile("C:\\.hidden", "C:\\readonly.txt", true); },
         ERROR_FILE_EXISTS},
        {"copy onto read-only", [] { return CopyFile("C:\\.hidden", "C:\\readonly.txt", false); },
         ERROR_ACCESS_DENIED},
        {"copy onto itself", [] { return CopyFile("C:\\.hidden", "c:\\.HIDDEN", false); },
         ERROR_SHARING_VIOLATION},
        {"copy a folder", [] { return CopyFile("C:\\windows", "C:\\w2", false); },
         ERROR_ACCESS_DENIED},
        {"copy a file named as a folder",
         [] { return CopyFile("C:\\ReadOnly.txt\\", "C:\\x.txt", false); }, ERROR_INVALID_NAME},
        {"move a file named as a folder", [] { return MoveFile("C:\\.hidden\\", "C:\\x"); },
         ERROR_INVALID_NAME},
        {"move onto existing", [] { return MoveFile("C:\\.hidden", "C:\\ReadOnly.txt"); },
         ERROR_ALREADY_EXISTS},
        {"move missing", [] { return MoveFile("C:\\none", "C:\\x"); }, ERROR_FILE_NOT_FOUND},
        {"move at reboot",
         [] { return MoveFileEx("C:\\.hidden", "C:\\x", MOVEFILE_DELAY_UNTIL_REBOOT); },
         ERROR_NOT_SUPPORTED},
        {"delete read-only", [] { return DeleteFile("C:\\ReadOnly.txt"); }, ERROR_ACCESS_DENIED},
        {"delete a folder", [] { return DeleteFile("C:\\windows"); }, ERROR_ACCESS_DENIED},
        {"delete a link to a folder", [] { return DeleteFile("C:\\inlink"); }, ERROR_ACCESS_DENIED},
        {"delete missing", [] { return DeleteFile("C:\\windows\\none"); }, ERROR_FILE_NOT_FOUND},
        {"delete in missing folder", [] { return DeleteFile("C:\\none\\none"); },
         ERROR_PATH_NOT_FOUND},
        {"create existing folder", [] { return CreateDirectory("C:\\Windows"); },
         ERROR_ALREADY_EXISTS},
        {"create in missing folder", [] { return CreateDirectory("C:\\a\\b"); },
         ERROR_PATH_NOT_FOUND},
        {"remove non-empty", [] { return RemoveDirectory("C:\\windows"); }, ERROR_DIR_NOT_EMPTY},
        {"remove a file", [] { return RemoveDirectory("C:\\.hidden"); }, ERROR_DIRECTORY},
        {"remove the root", [] { return RemoveDirectory("C:\\"); }, ERROR_ACCESS_DENIED},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared so that the expected code has to come from this call.
        SetLastError(0);
        EXPECT_FALSE(k.call());
        EXPECT_EQ(GetLastError(), k.error);
    }
    // Nothing was changed by the failures.
    EXPECT_EQ(qstest::ReadFileBytes(fx.DriveC / "ReadOnly.txt"), "r");
    EXPECT_TRUE(fs::exists(fx.DriveC / ".hidden"));
    EXPECT_TRUE(fs::is_symlink(fx.DriveC / "inlink"));
}

TEST_F(FileApiTest, DestructiveCallsNeverActThroughALinkOutOfTheDrive) {
    // Every row names something below the link, as source or as target. SHCreateDirectoryEx
    // returns an error code and not a BOOL, so it is compared with 0 to fit the others.
    struct Case {
        const char* what;
        std::function<BOOL()> call;
    } cases[] = {
        {"delete", [] { return DeleteFile("C:\\link\\secret.txt"); }},
        {"copy into", [] { return CopyFile("C:\\.hidden", "C:\\link\\secret.txt", false); }},
        {"move into", [] { return MoveFile("C:\\.hidden", "C:\\link\\new.txt"); }},
        {"move out of", [] { return MoveFile("C:\\link\\secret.txt", "C:\\got.txt"); }},
        {"make folder", [] { return CreateDirectory("C:\\link\\new"); }},
        {"make folder path", [] { return SHCreateDirectoryEx("C:\\link\\a\\b") == 0; }},
        {"attributes", [] { return SetFileAttributes("C:\\link\\secret.txt", 1); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(k.call());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(qstest::ReadFileBytes(fx.Outside / "secret.txt"), "secret");
    EXPECT_EQ(fs::directory_iterator(fx.Outside)->path().filename(), "secret.txt");
    // With exactly one entry left and that one being secret.txt, nothing was created outside and
    // nothing was taken away.
    EXPECT_EQ(std::distance(fs::directory_iterator(fx.Outside), fs::directory_iterator()), 1);
    // Reading through it is allowed, and the link itself may go.
    EXPECT_TRUE(PathFileExists("C:\\LINK\\Secret.txt"));
    // A link to a folder is removed as a folder; DeleteFile refuses it. Only the link goes, and
    // its target keeps its content.
    EXPECT_TRUE(RemoveDirectory("C:\\link"));
    EXPECT_TRUE(fs::exists(fx.Outside / "secret.txt"));
}

TEST_F(FileApiTest, CopyMoveDeleteDoTheirWork) {
    ::chmod((fx.DriveC / ".hidden").c_str(), 0444);
    // The source was made read-only above so that the copy can be seen to inherit the flag.
    // Refusing existing targets does no harm here, since Copy.txt does not exist yet.
    ASSERT_TRUE(CopyFile("C:\\.HIDDEN", "C:\\windows\\Copy.txt", true));
    EXPECT_EQ(qstest::ReadFileBytes(fx.DriveC / "windows/Copy.txt"), "h");
    EXPECT_TRUE(GetFileAttributes("c:\\windows\\copy.txt") & FILE_ATTRIBUTE_READONLY);
    // The inherited read-only flag has to go first, or the overwriting copy below would fail with
    // ERROR_ACCESS_DENIED.
    ASSERT_TRUE(SetFileAttributes("C:\\windows\\copy.txt", FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(CopyFile("C:\\ReadOnly.txt", "C:\\windows\\copy.txt", false));
    // The overwritten file keeps its own spelling, Copy.txt, although the call wrote copy.txt.
    EXPECT_EQ(qstest::ReadFileBytes(fx.DriveC / "windows/Copy.txt"), "r");

    // A change of letter case only is a rename.
    ASSERT_TRUE(MoveFile("C:\\windows\\copy.txt", "C:\\windows\\COPY.TXT"));
    EXPECT_TRUE(fs::exists(fx.DriveC / "windows/COPY.TXT"));
    EXPECT_FALSE(fs::exists(fx.DriveC / "windows/Copy.txt"));

    ASSERT_TRUE(MoveFile("C:\\windows\\temp", "C:\\Program Files\\Moved"));
    EXPECT_TRUE(PathIsDirectory("C:\\program files\\moved"));
    EXPECT_FALSE(PathFileExists("C:\\windows\\temp"));

    // The file was overwritten from ReadOnly.txt and took over its read-only flag, which is
    // cleared again here.
    ASSERT_TRUE(SetFileAttributes("C:\\windows\\copy.txt", FILE_ATTRIBUTE_NORMAL));
    // Without the replace flag an existing target stops the move. The source has to survive this,
    // because it is moved again below.
    ASSERT_TRUE(MoveFileEx("C:\\windows\\copy.txt", "C:\\ReadOnly.txt", 0) == 0);
    // The target's own read-only flag is cleared before it is replaced.
    ASSERT_TRUE(SetFileAttributes("C:\\ReadOnly.txt", 0));
    ASSERT_TRUE(MoveFileEx("C:\\windows\\copy.txt", "C:\\ReadOnly.txt", MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(DeleteFile("C:\\readonly.txt"));
    EXPECT_FALSE(PathFileExists("C:\\ReadOnly.txt"));

    EXPECT_EQ(SHCreateDirectoryEx("C:\\windows\\A\\b\\C"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_directory(fx.DriveC / "windows/A/b/C"));
    // The result is an error code and not a BOOL, and a folder that exists in another letter case
    // counts as existing.
    EXPECT_EQ(SHCreateDirectoryEx("c:\\WINDOWS\\a"), ERROR_ALREADY_EXISTS);
    // Level by level as Windows makes them: nothing for a level that ".."
    // takes back, and a level written with a trailing space is made without
    // it, so that the next one has no folder to go in.
    EXPECT_EQ(SHCreateDirectoryEx("C:\\windows\\gone\\..\\made"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_directory(fx.DriveC / "windows/made"));
    EXPECT_FALSE(fs::exists(fx.DriveC / "windows/gone"));
    EXPECT_EQ(SHCreateDirectoryEx("C:\\windows\\sp \\x"), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(fs::is_directory(fx.DriveC / "windows/sp"));
    EXPECT_FALSE(fs::exists(fx.DriveC / "windows/sp "));
    // A path without a drive is refused; it is not taken as relative to some current folder.
    EXPECT_EQ(SHCreateDirectoryEx("windows\\x"), ERROR_BAD_PATHNAME);
    EXPECT_TRUE(RemoveDirectory("C:\\windows\\a\\B\\c"));
    EXPECT_FALSE(fs::exists(fx.DriveC / "windows/A/b/C"));
}

TEST_F(FileApiTest, MoveFileMovesAFileToAnotherFileSystem) {
    // Z: reaches /dev/shm, which is a file system of its own on most hosts.
    char shm[] = "/dev/shm/qs-move-XXXXXX";
    if (!::mkdtemp(shm)) GTEST_SKIP() << "no /dev/shm here";
    // Removes the folder however the test ends, including a skip or a failed ASSERT, both of which
    // return early.
    struct Cleanup {
        fs::path p;
        ~Cleanup() { fs::remove_all(p); }
    } cleanup{shm};
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(shm, &a), 0);
    ASSERT_EQ(::stat(fx.DriveC.c_str(), &b), 0);
    // Equal device numbers mean that a plain rename would do, and the case under test would not
    // arise.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the drive's file system";
    // The host path is appended as it is, so the file calls get forward slashes after the drive:
    // Z:/dev/shm/.../moved.txt.
    const std::string target = "Z:" + std::string(shm) + "/moved.txt";
    // A rename cannot cross file systems, so the content has to be copied and the source removed.
    // The two checks below look at each half.
    ASSERT_TRUE(MoveFile("C:\\.hidden", target)) << GetLastError();
    EXPECT_EQ(qstest::ReadFileBytes(fs::path(shm) / "moved.txt"), "h");
    EXPECT_FALSE(fs::exists(fx.DriveC / ".hidden"));
    // A folder cannot go to another file system.
    EXPECT_FALSE(MoveFile("C:\\windows\\temp", "Z:" + std::string(shm) + "/temp"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(fs::is_directory(fx.DriveC / "windows/temp"));
}

// OpenHostFile takes a Windows path with POSIX open flags and returns a descriptor that the caller
// closes, or -1 with the last error set. The rows keep Windows rules where POSIX is looser:
// opening a folder for reading is refused, although open would allow it. Below the link, reading
// works, but writing and creating do not.
TEST_F(FileApiTest, OpenHostFileKeepsTheRules) {
    struct Case {
        const char* path;
        int flags;
        DWORD error; // 0: opens
    } cases[] = {
        {"C:\\windows\\SYSTEM32\\config.ini", O_RDONLY, 0},
        {"C:\\readonly.txt", O_RDONLY, 0},
        {"C:\\readonly.txt", O_WRONLY, ERROR_ACCESS_DENIED},
        {"C:\\windows", O_RDONLY, ERROR_ACCESS_DENIED},
        {"C:\\missing.txt", O_RDONLY, ERROR_FILE_NOT_FOUND},
        {"C:\\no\\new.txt", O_WRONLY | O_CREAT, ERROR_PATH_NOT_FOUND},
        {"C:\\.hidden", O_WRONLY | O_CREAT | O_EXCL, ERROR_FILE_EXISTS},
        {"C:\\LINK\\secret.txt", O_RDONLY, 0},
        {"C:\\link\\secret.txt", O_WRONLY | O_TRUNC, ERROR_ACCESS_DENIED},
        {"C:\\link\\new.txt", O_WRONLY | O_CREAT, ERROR_ACCESS_DENIED},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        const int fd = OpenHostFile(k.path, k.flags);
        if (k.error) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(GetLastError(), k.error);
        } else {
            EXPECT_GE(fd, 0);
            ::close(fd);
        }
    }
    // One row above asked for O_TRUNC through the link; the refusal must come before the file is
    // emptied.
    EXPECT_EQ(qstest::ReadFileBytes(fx.Outside / "secret.txt"), "secret");

    // A new file is found by any spelling at once.
    const int fd = OpenHostFile("C:\\windows\\New.Ini", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x=1", 3), 3);
    ::close(fd);
    EXPECT_EQ(qstest::ReadFileBytes(fx.DriveC / "windows/New.Ini"), "x=1");
    EXPECT_TRUE(PathFileExists("c:\\WINDOWS\\new.ini"));
}

TEST_F(FileApiTest, HiddenAndSystemAreKeptAsWineKeepsThem) {
    const fs::path probe = fx.DriveC / "probe";
    qstest::WriteFileBytes(probe, "");
    // The flags are stored in a user extended attribute, which not every file system offers, so a
    // harmless attribute is tried first.
    if (::setxattr(probe.c_str(), "user.test", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(SetFileAttributes("C:\\probe", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributes("C:\\probe"),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    char buf[16] = {};
    // One byte less than the buffer is offered, because getxattr adds no terminator; the zero left
    // at the end makes the value a valid C string.
    ASSERT_GT(::getxattr(probe.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
    // Hidden is 0x2 and system is 0x4, together 0x6. The archive flag is reported by
    // GetFileAttributes but not stored.
    EXPECT_STREQ(buf, "0x6");
    // A copy takes them along, as it takes read-only.
    ASSERT_TRUE(CopyFile("C:\\probe", "C:\\windows\\probe.bak", false));
    EXPECT_EQ(GetFileAttributes("C:\\windows\\probe.bak"),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(SetFileAttributes("C:\\probe", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes("C:\\probe"), FILE_ATTRIBUTE_ARCHIVE);
    // A dot-file's hidden state comes from its name; clearing it is no error.
    EXPECT_TRUE(SetFileAttributes("C:\\.hidden", FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(FileApiTest, TemporaryFolderAndNames) {
    std::string temp;
    ASSERT_GT(GetTempPath(temp), 0u);
    EXPECT_EQ(temp, "C:\\windows\\temp\\");

    std::string a, b;
    // A number of 0 asks for a free name and creates the file, which is why the second call with
    // the same arguments gets another one. Only three characters of the prefix are used: qsPro
    // becomes qsP.
    const UINT na = GetTempFileName(temp, "qsPro", 0, a);
    const UINT nb = GetTempFileName(temp, "qsPro", 0, b);
    ASSERT_NE(na, 0u);
    ASSERT_NE(nb, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("C:\\windows\\temp\\qsP", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    EXPECT_TRUE(PathFileExists(a));
    EXPECT_TRUE(PathFileExists(b));

    std::string formed;
    // A number other than 0 is used as given, in hexadecimal, and no file is created. The folder
    // needs no trailing backslash.
    EXPECT_EQ(GetTempFileName("C:\\windows\\temp", "x", 0x1AB, formed), 0x1ABu);
    EXPECT_EQ(formed, "C:\\windows\\temp\\x1AB.tmp");
    EXPECT_FALSE(PathFileExists(formed));

    SetTempFolder("C:\\PROGRAM FILES");
    GetTempPath(temp);
    // The folder is returned with its spelling on disk and a trailing backslash.
    EXPECT_EQ(temp, "C:\\Program Files\\");
}

TEST_F(FileApiTest, DrivesAndVolumes) {
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    // A bare letter or a letter with a colon will do as a root, but a folder below the root is
    // none.
    EXPECT_EQ(GetDriveType("c"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("E:"), DRIVE_REMOTE);
    EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("C:\\windows"), DRIVE_NO_ROOT_DIR);
    // Bit 0 stands for A, so C, E and Z are bits 2, 4 and 25.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4) | (1u << 25));
    std::string strings;
    EXPECT_EQ(GetLogicalDriveStrings(strings), 12u);
    // Each entry has three characters and a null, which makes the returned 12; one more null ends
    // the list. The length 13 is passed because the text would otherwise end at the first null.
    EXPECT_EQ(strings, std::string("C:\\\0E:\\\0Z:\\\0\0", 13));

    std::string label, fsName;
    DWORD serial = 0, maxLen = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformation("C:\\", &label, &serial, &maxLen, &flags, &fsName));
    EXPECT_EQ(label, "SYSTEM");
    EXPECT_EQ(serial, 0x1234abcdu);
    EXPECT_EQ(maxLen, 255u);
    EXPECT_EQ(fsName, "NTFS");
    struct VolumeCase {
        const char* root;
        DWORD error;
    } notRoots[] = {
        {"Q:\\", ERROR_PATH_NOT_FOUND},
        {"C:\\windows", ERROR_INVALID_NAME},
        {"C:\\windows\\", ERROR_DIR_NOT_ROOT},
        {"C:\\nowhere\\", ERROR_DIR_NOT_ROOT},
    };
    for (const auto& k : notRoots) {
        SCOPED_TRACE(k.root);
        EXPECT_FALSE(GetVolumeInformation(k.root, &label, &serial, nullptr, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), k.error);
    }

    std::uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    // Unlike GetVolumeInformation, this accepts any existing folder on the drive.
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\windows", &freeToCaller, &total, &totalFree));
    EXPECT_GT(total, 0u);
    // The host may keep some free blocks back from ordinary users, so the caller's share can be
    // smaller than the total that is free.
    EXPECT_LE(freeToCaller, totalFree);
    EXPECT_LE(totalFree, total);
    struct Case {
        const char* path;
        DWORD error;
    } bad[] = {
        {"C:\\nowhere", ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\deeper", ERROR_PATH_NOT_FOUND},
        {"C:\\ReadOnly.txt", ERROR_DIRECTORY},
        {"Q:\\", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& k : bad) {
        SCOPED_TRACE(k.path);
        EXPECT_FALSE(GetDiskFreeSpaceEx(k.path, &freeToCaller, &total, &totalFree));
        EXPECT_EQ(GetLastError(), k.error);
    }
}

TEST_F(FileApiTest, LongAndShortNameForms) {
    struct Case {
        const char* given;
        const char* longForm;
        const char* shortForm;
    } cases[] = {
        {"c:\\PROGRA~1\\app\\APP.exe", "c:\\Program Files\\App\\App.EXE",
         "c:\\PROGRA~1\\App\\App.EXE"},
        {"C:\\program files (x86)\\", "C:\\Program Files (x86)\\", "C:\\PROGRA~2\\"},
        {"C:\\", "C:\\", "C:\\"},
        {"\\??\\C:\\progra~1\\", "\\??\\C:\\Program Files\\", "\\??\\C:\\PROGRA~1\\"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.given);
        std::string out;
        EXPECT_EQ(GetLongPathName(k.given, out), std::string(k.longForm).size());
        EXPECT_EQ(out, k.longForm);
        EXPECT_EQ(GetShortPathName(k.given, out), std::string(k.shortForm).size());
        EXPECT_EQ(out, k.shortForm);
    }
    std::string out;
    // Both rows give ERROR_FILE_NOT_FOUND, even where the folder is missing, for which
    // GetFileAttributes reports ERROR_PATH_NOT_FOUND.
    for (const char* missing : {"C:\\windows\\missing.txt", "C:\\missing\\x.txt"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(GetLongPathName(missing, out), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(GetShortPathName(missing, out), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(FileApiTest, LastErrorIsPerThread) {
    SetLastError(5);
    DWORD other = 0;
    // The thread is joined before its result is read, so other needs no lock. The 5 set by this
    // thread must survive the failure in the other one.
    std::thread([&] {
        GetFileAttributes("C:\\missing");
        other = GetLastError();
    }).join();
    EXPECT_EQ(other, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), 5u);
}

// Runs without the fixture and clears the current map itself. Without a map the calls report that
// nothing is there, each in its usual way for a missing drive.
TEST(FileApiNoSystem, CallsFailWithoutDrives) {
    SetCurrentDriveMap(nullptr);
    EXPECT_EQ(GetFileAttributes("C:\\windows"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetLogicalDrives(), 0u);
}

} // namespace
