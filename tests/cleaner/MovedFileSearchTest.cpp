/*
 * Tests the search for the new place of a file whose reference no longer leads to it. The fixture
 * makes a prefix with two drives and a few planted files, and its places say where to look: drive
 * letters, a cache of known files, search folders and a test for names that are too common. Most
 * tests pass a reference through Targets and compare the complete rewritten texts, including
 * quotes and arguments. The scoring, sibling folder and path joining functions are called
 * directly.
 */
#include "MovedFileSearch.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "StringToolsMatching.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Drives C: and D: (a second fixed drive); files below either.
class MovedFileSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::MakeMiniPrefix(dir_.Path());
        fs::create_directories(dir_.Path() / "drive_d");
        // The link target is relative to the dosdevices folder, so it leads to drive_d beside it.
        fs::create_directory_symlink("../drive_d", dir_.Path() / "dosdevices" / "d:");
        for (const char* file :
             {"drive_d/Program Files/App/app.exe", "drive_c/Apps/Tool/tool.exe",
              "drive_c/Program Files/Sketch Pad/sketchpad.exe",
              "drive_c/Program Files/Here/here.exe", "drive_c/Program Files/Setup/Setup.exe",
              "drive_d/Old/Data/x.txt", "drive_c/Backup/setup.exe"}) {
            fs::create_directories((dir_.Path() / file).parent_path());
            qstest::WriteFileBytes(dir_.Path() / file, "MZ");
        }
        qstest::WriteHives(dir_.Path(), "", "");
        system_.Open(dir_.Path());
        // The letters are in lower case and go into the result as given, hence "d:\" in the
        // expected paths.
        places_.DriveLetters = "cd";
    }

    // Copies the entries out while the returned list is still held.
    std::vector<std::string> Targets(const std::string& text) const {
        const auto list = FindMovedTargets(text, places_);
        return {list->begin(), list->end()};
    }

    qstest::TempDir dir_;
    qstest::OpenedSystem system_;
    TMovedTargetPlaces places_;
};

TEST_F(MovedFileSearch, ChooseBetterPathTakesTheTextThatLooksLikeAFile) {
    // `choice` tells which text won: 2 when the path is the second argument, 1 when it is the
    // first.
    int choice = 0;
    EXPECT_EQ(ChooseBetterPathEx("@", "C:\\Program Files\\App\\app.exe", "", choice),
              "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(ChooseBetterPathEx("C:\\Program Files\\App\\app.exe", "1", "", choice),
              "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(choice, 1);
    choice = 7;
    EXPECT_EQ(ChooseBetterPathEx("", "", "default", choice), "default");
    EXPECT_EQ(choice, 7); // both score 0: the choice is not set
}

TEST_F(MovedFileSearch, FindsTheFileOnAnotherDriveAndKeepsTheRestOfTheText) {
    EXPECT_EQ(Targets("\"C:\\Program Files\\App\\app.exe\" /tray"),
              std::vector<std::string>{"\"d:\\Program Files\\App\\app.exe\" /tray"});
    // A folder reference ending in "\" is looked for as a folder.
    EXPECT_EQ(Targets("C:\\Old\\Data\\"), std::vector<std::string>{"d:\\Old\\Data\\"});
}

TEST_F(MovedFileSearch, CommonAndShortNamesAreNotLookedFor) {
    TFileSystemCache cache;
    cache.Add("C:\\Backup\\setup.exe");
    cache.Add("C:\\Apps\\Tool\\a.b");
    // The places keep a bare pointer to this local cache, so no search may run after the test body
    // ends.
    places_.Cache = &cache;
    // Backup\setup.exe is cached and on disk, so it would be found if its name were not refused.
    for (const char* text :
         {"C:\\Gone\\Setup.exe", "C:\\Gone\\Help.dll", "C:\\Gone\\Net.exe", "C:\\Gone\\a.b"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Targets(text).empty());
    }
    // The test gets the name without its extension: "tool" for tool.exe. That file exists and is
    // cached, so the empty result is due to this test alone.
    places_.IsGenericName = [](std::string_view name) { return name == "tool"; };
    cache.Add("C:\\Apps\\Tool\\tool.exe");
    EXPECT_TRUE(Targets("C:\\Gone\\tool.exe").empty());
}

TEST_F(MovedFileSearch, CacheAndSearchFoldersFindAMovedFileOnceEach) {
    TFileSystemCache cache;
    cache.Add("C:\\Apps\\Tool\\tool.exe");
    cache.Add("D:\\Program Files\\App\\app.exe");
    cache.Add("C:\\Gone\\app.exe"); // no longer there: dropped
    places_.Cache = &cache;
    EXPECT_EQ(Targets("C:\\Program Files\\Tool\\tool.exe -run"),
              std::vector<std::string>{"C:\\Apps\\Tool\\tool.exe -run"});
    // Found on D: by the drive letter and by the cache: listed once.
    EXPECT_EQ(Targets("C:\\Program Files\\App\\app.exe").size(), 1u);

    // Without the cache, only the search folder can lead to the file: its name is looked for
    // directly in that folder.
    places_.Cache = nullptr;
    places_.SearchFolders.Add("C:\\Apps\\Tool");
    EXPECT_EQ(FindMovedTarget("C:\\Old\\tool.exe", places_), "C:\\Apps\\Tool\\tool.exe");
}

TEST_F(MovedFileSearch, AnExistingReferenceGivesNoCandidateEqualToItself) {
    EXPECT_TRUE(Targets("C:\\Program Files\\Here\\here.exe").empty());
}

TEST_F(MovedFileSearch, SiblingFolderOfNearlyTheSameNameIsFoundAboveTheThreshold) {
    const std::string text = "C:\\Program Files\\Sketch-Pad\\sketchpad.exe";
    const bool near = TextSimilarity("Sketch Pad", "Sketch-Pad") > 95;
    // The sibling search depends on this similarity. Checking it first shows whether a failure
    // below comes from the score or from the search.
    ASSERT_TRUE(near) << TextSimilarity("Sketch Pad", "Sketch-Pad");
    const auto siblings = FindSiblingFolderCandidates(text);
    ASSERT_EQ(siblings->Count(), 1);
    EXPECT_EQ((*siblings)[0], "C:\\Program Files\\Sketch Pad\\sketchpad.exe");
    const auto none = FindSiblingFolderCandidates("C:\\Program Files\\Quite Else\\sketchpad.exe");
    EXPECT_EQ(none->Count(), 0);
}

TEST_F(MovedFileSearch, DoubledBackslashesAreCollapsedInsideTheGivenText) {
    // The path is repaired where it stands: what follows it stays.
    EXPECT_EQ(Targets("C:\\\\Apps\\\\Tool\\\\tool.exe\" /x"),
              std::vector<std::string>{"C:\\Apps\\Tool\\tool.exe\" /x"});
}

TEST(MovedFileSearchParts, JoinPathParts) {
    TStringList parts;
    for (const char* part : {"C:", "a", "b"})
        parts.Add(part);
    // Both indexes are included and the result ends in a backslash. An end beyond the list, such
    // as 255, stops at the last part, and a start behind the end gives an empty text.
    EXPECT_EQ(JoinPathParts(parts, 0, 1), "C:\\a\\");
    EXPECT_EQ(JoinPathParts(parts, 1, 255), "a\\b\\");
    EXPECT_EQ(JoinPathParts(parts, 2, 1), "");
}

} // namespace
