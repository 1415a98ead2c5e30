/*
 * Runs each failing file operation as a cmd command under Wine and again through the Win32-style
 * functions, and expects the same error code from both. The two sides share one private prefix,
 * whose drive D: is a folder the test fills first. Wine reports its failure as text, so its first
 * output line is turned back into a code before the comparison. Where a case names a host call
 * too, its errno goes through Win32FromErrno and has to give that code as well.
 */
#include "FileApi.h"

#include "DriveMap.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace win;

namespace {

// The first line cmd prints for a failure: Wine's text of the Win32 code.
std::string FirstLine(const std::string& text) {
    // Without a newline find returns npos, and substr then keeps the whole text.
    std::string line = text.substr(0, text.find('\n'));
    // cmd ends its lines with CR LF; a CR left behind would defeat the exact comparison in
    // CodeOfWineText.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Wine's English texts of the codes the cases meet.
LONG CodeOfWineText(const std::string& text) {
    static const std::pair<const char*, LONG> kTexts[] = {
        {"File not found.", ERROR_FILE_NOT_FOUND},
        {"Path not found.", ERROR_PATH_NOT_FOUND},
        {"Access denied.", ERROR_ACCESS_DENIED},
        {"File already exists.", ERROR_ALREADY_EXISTS},
        {"Directory is not empty.", ERROR_DIR_NOT_EMPTY},
    };
    for (const auto& [shown, code] : kTexts)
        if (text == shown) return code;
    // None of the listed codes is -1, so the caller can tell an unknown text and print it.
    return -1;
}

int ErrnoOf(int result) {
    // A successful call leaves an old errno in place, so errno counts only after a negative
    // result.
    return result < 0 ? errno : 0;
}

TEST(FileApiWine, FailuresHaveTheCodesWineGives) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    // A drive of the test's own, the same for Wine and for the layer.
    const fs::path d = prefix / "drive_d";
    fs::create_directories(d / "full");
    qstest::WriteFileBytes(d / "full" / "in.txt", "x");
    qstest::WriteFileBytes(d / "file.txt", "x");
    qstest::WriteFileBytes(d / "ro.txt", "x");
    // On the host, deleting a file needs write permission on its folder, not on the file. unlink
    // would therefore succeed here, and the del case names no host call.
    fs::permissions(d / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    // A relative link target is resolved from the folder holding the link, so from dosdevices this
    // reaches drive_d of the same prefix.
    fs::create_directory_symlink("../drive_d", prefix / "dosdevices" / "d:");

    struct TCase {
        // Handed to sh as $0 and expanded inside quotes, so sh leaves backslashes and > alone and
        // cmd does the redirection itself.
        const char* command; // for cmd, on drive D:
        std::function<BOOL()> ours;
        // The host call behind it, when the code comes from its errno.
        std::function<int()> host;
        // ENOENT alone does not tell a missing file from a missing folder, which Win32 reports
        // with different codes. The case therefore says which name is absent: missing.txt keeps
        // the default, nofolder\y.txt names the folder.
        TMissingName missing = TMissingName::LastName;
    } cases[] = {
        {"type D:\\missing.txt",
         [] { return GetFileAttributes("D:\\missing.txt") != INVALID_FILE_ATTRIBUTES; },
         [&] { return ErrnoOf(::open((d / "missing.txt").c_str(), O_RDONLY)); }},
        {"type D:\\nofolder\\x.txt",
         [] { return OpenHostFile("D:\\nofolder\\x.txt", O_RDONLY) >= 0; }, nullptr},
        {"type D:\\file.txt\\x", [] { return OpenHostFile("D:\\file.txt\\x", O_RDONLY) >= 0; },
         [&] { return ErrnoOf(::open((d / "file.txt" / "x").c_str(), O_RDONLY)); }},
        {"echo x > D:\\nofolder\\y.txt",
         [] { return OpenHostFile("D:\\nofolder\\y.txt", O_WRONLY | O_CREAT) >= 0; },
         [&] {
             return ErrnoOf(::open((d / "nofolder" / "y.txt").c_str(), O_WRONLY | O_CREAT, 0666));
         },
         TMissingName::FolderOnTheWay},
        {"del D:\\ro.txt", [] { return DeleteFile("D:\\ro.txt"); }, nullptr},
        {"rmdir D:\\full", [] { return RemoveDirectory("D:\\full"); },
         [&] { return ErrnoOf(::rmdir((d / "full").c_str())); }},
        {"mkdir D:\\full", [] { return CreateDirectory("D:\\full"); },
         [&] { return ErrnoOf(::mkdir((d / "full").c_str(), 0777)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        // cmd tells of a failed redirection on its own standard error.
        const std::string shown = FirstLine(
            qstest::RunWine(prefix, {"sh", "-c", "exec wine cmd /c \"$0\" 2>&1", c.command}));
        // wineserver can outlive the command that started it, so wait before the layer works on
        // the same prefix.
        qstest::WaitForWineServer(prefix);
        const LONG wine = CodeOfWineText(shown);
        ASSERT_NE(wine, -1) << "Wine said: " << shown;

        auto map = DriveMap::Load(prefix);
        // Only a raw pointer is passed on while map keeps ownership until the iteration ends; that
        // is why the pointer is reset to null below.
        SetCurrentDriveMap(map.get());
        // Clears the code left by the previous case, which could otherwise pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(c.ours());
        EXPECT_EQ(static_cast<LONG>(GetLastError()), wine);
        SetCurrentDriveMap(nullptr);
        if (c.host) EXPECT_EQ(Win32FromErrno(c.host(), c.missing), wine);
    }
    // Nothing that failed changed anything.
    EXPECT_TRUE(fs::exists(d / "ro.txt"));
    EXPECT_TRUE(fs::exists(d / "full" / "in.txt"));
    // The failed redirection must not have made the folder on its way to y.txt.
    EXPECT_FALSE(fs::exists(d / "nofolder"));
}

} // namespace
