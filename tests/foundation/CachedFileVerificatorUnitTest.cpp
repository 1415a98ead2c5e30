/*
 * Tests how TCachedFileVerificator reduces a text to a path, decides whether it exists, and
 * remembers the answer. Most tests inject a probe in place of the file system, so they can check
 * which paths were asked for and how often, not just the result. The static methods CleanPath and
 * IsWellFormedPath are tested by themselves. The last test gives no probe and works through the
 * current drive map on a scratch folder.
 */
#include "CachedFileVerificatorUnit.h"
#include "DriveMap.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A file system of a few paths that logs every question asked of it.
struct FakeFiles {
    // Names are matched without regard to case, and a path not listed here is reported as invalid
    // attributes.
    std::map<std::string, win::DWORD> Entries{
        {"C:\\Windows", win::FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\Windows\\notepad.exe", win::FILE_ATTRIBUTE_ARCHIVE},
        {"C:\\Windows\\system.sys", win::FILE_ATTRIBUTE_DIRECTORY}, // a folder, not a file
        {"C:\\a", win::FILE_ATTRIBUTE_ARCHIVE},
        {"notepad.exe", win::FILE_ATTRIBUTE_ARCHIVE},
    };
    std::vector<std::string> Asked;
    // The returned function holds a pointer to this object, so the FakeFiles must outlive the
    // verificator that uses it. The path is logged before the search, so questions about missing
    // files count too.
    TCachedFileVerificator::TAttributeProbe Probe() {
        return [this](std::string_view path) {
            Asked.emplace_back(path);
            for (const auto& [name, attributes] : Entries)
                if (win::AnsiSameText(name, path)) return attributes;
            return win::INVALID_FILE_ATTRIBUTES;
        };
    }
};

TEST(CachedFileVerificatorTest, CleansThenAsksOncePerPath) {
    struct Case {
        std::string Text;
        bool Exists;
        std::vector<std::string> Asked; // empty: answered without the file system
    };
    const std::vector<std::string> notepadVariants = {"C:\\Windows\\notepad",
                                                      "C:\\Windows\\notepad.exe"};
    // The cases share one verificator and depend on their order. A name without extension is tried
    // bare, then with .exe, .dll, .ocx, .drv and .sys until one is found. A folder counts for the
    // bare name but not for an extended one, so "system" fails although "system.sys" is listed.
    // Case two asks for notepad.exe again although case one did, so extended names are not taken
    // from the stored answers.
    const Case cases[] = {
        {"C:\\Windows\\notepad.exe /p", true, {"C:\\Windows\\notepad.exe"}},
        {"C:\\Windows\\notepad", true, notepadVariants},
        {"C:\\a?b", true, {"C:\\a"}},
        {"c:\\windows", true, {"c:\\windows"}},
        {"C:\\WINDOWS", true, {}}, // the answer of "c:\windows"
        {"1:\\x", false, {}},
        {"C:\\\\Windows\\\\notepad.exe", true, {}}, // collapsed to a known path
        {"C:\\Windows\\system",
         false,
         {"C:\\Windows\\system", "C:\\Windows\\system.exe", "C:\\Windows\\system.dll",
          "C:\\Windows\\system.ocx", "C:\\Windows\\system.drv", "C:\\Windows\\system.sys"}},
        {"C:\\Windows\\gone.dll", false, {"C:\\Windows\\gone.dll"}},
        {"notepad.exe", true, {"notepad.exe"}},
        {"notepad.exe", true, {}},
        {"C:\\tab\there", false, {}},
    };
    FakeFiles files;
    TCachedFileVerificator verificator(files.Probe());
    for (const Case& c : cases) {
        // Leaves only this case's questions in the log; the verificator keeps its answers.
        files.Asked.clear();
        EXPECT_EQ(verificator.PathExists(c.Text), c.Exists) << c.Text;
        EXPECT_EQ(files.Asked, c.Asked) << c.Text;
    }
    // The answer first given stays for the object's lifetime.
    files.Entries.erase("C:\\a");
    EXPECT_TRUE(verificator.PathExists("C:\\A"));
}

TEST(CachedFileVerificatorTest, CleanPathAndWellFormedPaths) {
    struct CleanCase {
        std::string Text, Path;
    };
    // The text is cut at the first character a path cannot hold, so a leading quote leaves
    // nothing. A colon is kept only after the drive letter: "C:\x C:\y" ends before its second
    // colon, as "C:\x C".
    const CleanCase cleans[] = {
        {"\"C:\\Program Files\\x.exe\" -a", ""},
        {"C:\\Program Files\\x.exe\" -a", "C:\\Program Files\\x.exe"},
        {"C:\\a:b", "C:\\a"},
        {"C:\\x C:\\y", "C:\\x C"},
        {"C:\\\\\\\\a", "C:\\a"},
        {"C:", "C:"},
    };
    for (const CleanCase& c : cleans)
        EXPECT_EQ(TCachedFileVerificator::CleanPath(c.Text), c.Path) << c.Text;

    struct FormCase {
        std::string Text;
        bool Plain, Checked;
    };
    // The second argument adds a check for control characters, so only the path with a tab differs
    // between the two columns.
    const FormCase forms[] = {
        {"c:\\x", true, true},        {"C:", false, false},
        {"C:\\a*b", false, false},    {"\\\\server\\share", false, false},
        {"1:\\x", false, false},      {"C:\\a:b", false, false},
        {"C:/x", false, false},       {"C:\\a\tb", true, false},
        {"C:\\a\\\\b", false, false},
    };
    for (const FormCase& c : forms) {
        EXPECT_EQ(TCachedFileVerificator::IsWellFormedPath(c.Text, false), c.Plain) << c.Text;
        EXPECT_EQ(TCachedFileVerificator::IsWellFormedPath(c.Text, true), c.Checked) << c.Text;
    }
}

// Sorted paths used to make a chain of the answer tree, walked recursively.
TEST(CachedFileVerificatorTest, HundredsOfThousandsOfSortedPaths) {
    int asked = 0;
    TCachedFileVerificator verificator([&asked](std::string_view) {
        ++asked;
        return win::FILE_ATTRIBUTE_ARCHIVE;
    });
    char path[40];
    for (int i = 0; i < 300000; ++i) {
        // Zero padding to seven digits makes the text order equal to the number order, which gives
        // the sorted input this test needs.
        std::snprintf(path, sizeof path, "C:\\d\\f%07d.dll", i);
        ASSERT_TRUE(verificator.PathExists(path));
    }
    // Another spelling of a stored path must be answered from memory, so the count below stays at
    // 300000.
    EXPECT_TRUE(verificator.PathExists("c:\\D\\F0123456.DLL"));
    EXPECT_EQ(asked, 300000);
    EXPECT_EQ(verificator.CachedCount(), 300000);
}

TEST(CachedFileVerificatorTest, AsksTheOpenedSystemByDefault) {
    namespace fs = std::filesystem;
    qstest::TempDir dir;
    qstest::MakeDriveC(dir.Path());
    qstest::AddDriveCFile(dir.Path(), "windows/Notepad.exe", "MZ");
    auto drives = win::DriveMap::Load(dir.Path());
    // A verificator made without a probe resolves paths through this map, so it is set before the
    // first question and reset before drives is destroyed.
    win::SetCurrentDriveMap(drives.get());
    TCachedFileVerificator verificator;
    EXPECT_TRUE(verificator.PathExists("C:\\WINDOWS\\notepad"));
    EXPECT_TRUE(verificator.PathExists("c:\\windows"));
    EXPECT_FALSE(verificator.PathExists("C:\\windows\\write.exe"));
    win::SetCurrentDriveMap(nullptr);
}

} // namespace
