/*
 * Compares the file attributes a folder listing cache answers with those the system gives, and
 * counts the listings it needs. The test builds a small drive, opens it, asks both sides path by
 * path, then counts on a fresh cache.
 */
#include "FolderListingCache.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "TestSupport.h"

#include "FileApi.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderListingCacheTest, AnswersAsTheSystemDoesWithOneListingPerFolder) {
    qstest::TempDir dir;
    qstest::MakeMiniPrefix(dir.Path());
    for (const char* file : {"windows/notepad.exe", "windows/system32/shell32.dll",
                             "Program Files/Long Folder Name/tool.exe", ".hidden/x.txt"})
        qstest::AddDriveCFile(dir.Path(), file, "MZ");
    qstest::WriteHives(dir.Path(), "", "");
    qstest::OpenedSystem system;
    system.Open(dir.Path());

    TFolderListingCache cache;
    // The odd spellings (trailing dot or blank, short names, a doubled backslash, a file used as a
    // folder) are held against the live answer, not against fixed numbers.
    for (const char* path :
         {"C:\\windows\\notepad.exe", "c:\\WINDOWS\\Notepad.EXE", "C:\\windows\\system32",
          "C:\\windows\\gone.exe", "C:\\windows\\notepad.exe\\x", "C:\\windows\\notepad.exe.",
          "C:\\windows\\notepad.exe ", "C:\\PROGRA~1\\LONGFO~1\\tool.exe", "C:\\PROGRA~9\\x.exe",
          "C:\\.hidden\\x.txt", "C:\\windows\\\\notepad.exe", "C:\\", "C:\\windows\\",
          "C:\\NoSuch\\deeper\\x.exe", "Z:\\tmp", "notepad.exe"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(cache.GetFileAttributes(path), win::GetFileAttributes(path));
    }

    TFolderListingCache counted;
    // C:\NoSuch is missing from the listing of C:\, so neither path below it costs another
    // listing.
    for (const char* path : {"C:\\windows\\a", "C:\\windows\\b", "C:\\WINDOWS\\c",
                             "C:\\windows\\notepad.exe", "C:\\NoSuch\\a", "C:\\NoSuch\\b\\c"})
        counted.GetFileAttributes(path);
    EXPECT_EQ(counted.FolderListings(), 2); // C:\ and C:\windows
    EXPECT_EQ(counted.DirectLookups(), 0);
}

} // namespace
