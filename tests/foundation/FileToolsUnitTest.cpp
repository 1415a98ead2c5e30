/*
 * Runs the file helpers against a throwaway Wine prefix: the test lays out files through host
 * paths, calls a helper with a Windows path, and then looks at the host side again. The fixture
 * publishes a drive map as process-wide state, which the helpers need before they can resolve a
 * drive letter, and withdraws it afterwards. Tests of pure path text, masks and sizes use no
 * fixture. A derived fixture adds links that lead out of the drive, to show that listing, copying
 * and deleting stay inside the tree. Tests that depend on registry data install a system object
 * for their own duration.
 */
#include "FileToolsUnit.h"

#include "DriveMap.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A small prefix: dosdevices/c: -> ../drive_c with a few folders, and the
// host's "home" outside it.
class FileToolsTest : public ::testing::Test {
  protected:
    // The folders and files are made before the map is loaded from the prefix, and the map is made
    // current last. From then on C: means drive_c of this temporary folder.
    void SetUp() override {
        prefix = tmp.Path() / "prefix";
        driveC = prefix / "drive_c";
        outside = tmp.Path() / "home";
        qstest::MakeDriveC(prefix);
        for (const auto& d : {driveC / "windows" / "system32", driveC / "Data" / "Sub" / "Deep",
                              driveC / "Empty", outside})
            fs::create_directories(d);
        Write("Data/a.txt", "alpha");
        Write("Data/b.tmp", "bravo");
        Write("Data/Sub/c.txt", "charlie");
        Write("Data/Sub/Deep/d.ini", "[s]\r\nk=v\r\n");
        qstest::WriteFileBytes(outside / "keep.txt", "keep");
        map = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(map.get());
    }
    // The current map is a raw pointer into a member, so it is cleared before the fixture is
    // destroyed and the map with it.
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    // Takes a host path relative to drive_c, with exact case, and goes around the helpers under
    // test.
    void Write(const std::string& rel, const std::string& bytes) {
        qstest::WriteFileBytes(driveC / rel, bytes);
    }
    // Returns the raw bytes, so the tests also see line ends and byte-order marks.
    std::string Read(const std::string& rel) { return qstest::ReadFileBytes(driveC / rel); }
    // Keeps the order of the list, so comparisons made with it check the order too.
    static std::vector<std::string> Items(const TStringList& list) {
        return {list.begin(), list.end()};
    }
    static std::vector<std::string> Sorted(const TStringList& list) {
        auto v = Items(list);
        std::sort(v.begin(), v.end());
        return v;
    }

    // Declared first and so destroyed last, after the map that was loaded from inside it.
    qstest::TempDir tmp;
    fs::path prefix, driveC, outside;
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(FileToolsTest, TextFilesRoundTripAndReplaceWhole) {
    const std::string big(10000, 'x');
    ASSERT_TRUE(SaveTextToFile("C:\\New\\Folder\\t.txt", big));
    EXPECT_EQ(Read("New/Folder/t.txt"), big);
    // The path differs in case from the one that was saved; lookup has to find the existing file
    // on a host that may tell case apart.
    EXPECT_EQ(LoadTextFromFile("c:\\new\\folder\\T.TXT"), big);
    // The new text is far shorter than the 10000 bytes before it, so a write over the old file
    // without cutting it would leave a tail of x.
    ASSERT_TRUE(SaveTextToFile("C:\\New\\Folder\\t.txt", "short"));
    EXPECT_EQ(Read("New/Folder/t.txt"), "short");
    // No temporary file is left beside it.
    EXPECT_EQ(Items(ListFiles("C:\\New\\Folder", false, "", false)),
              std::vector<std::string>{"t.txt"});

    // The second argument limits the bytes read: 3 gives the start of alpha, 0 gives nothing, and
    // a limit past the end gives the whole file.
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 3), "alp");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 0), "");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 100), "alpha");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\missing.txt"), "");
    // A folder reads as empty text, just like a missing file, so callers cannot tell the two from
    // an empty file.
    EXPECT_EQ(LoadTextFromFile("C:\\Data"), "");
}

TEST_F(FileToolsTest, SaveReplacesReadOnlyFileAndKeepsOldOnFailure) {
    Write("ro.txt", "old");
    ::chmod((driveC / "ro.txt").c_str(), 0444);
    EXPECT_TRUE(SaveTextToFile("C:\\ro.txt", "new"));
    EXPECT_EQ(Read("ro.txt"), "new");
    // A folder in the way: nothing is written, nothing is lost.
    EXPECT_FALSE(SaveTextToFile("C:\\Data", "x"));
    EXPECT_TRUE(fs::is_directory(driveC / "Data"));
    // A name with a wildcard is refused and not matched against a.txt, which the last check finds
    // unchanged.
    EXPECT_FALSE(SaveTextToFile("C:\\Data\\a*.txt", "x"));
    EXPECT_FALSE(SaveTextToFile("C:\\Data\\a.txt\\", "x")); // names a folder
    EXPECT_EQ(Read("Data/a.txt"), "alpha");
}

TEST_F(FileToolsTest, ExistenceChecks) {
    struct Case {
        const char* path;
        bool file, dir;
    } cases[] = {
        {"C:\\Data\\a.txt", true, false},
        {"c:\\data\\A.TXT", true, false},
        {"C:\\Data\\a.txt\\", false, false}, // a file is no folder
        {"C:\\Data", false, true},
        {"C:\\Data\\", false, true},
        {"C:\\", false, true},
        {"C:\\Data\\none", false, false},
        {"C:\\Data\\a*.txt", false, false},
        {"X:\\Data", false, false},
        {"", false, false},
    };
    // Each path goes through both checks. A file and a folder exclude each other, and a wildcard,
    // an unknown drive or an empty path is neither.
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileExists(c.path), c.file) << c.path;
        EXPECT_EQ(SafeDirExists(c.path), c.dir) << c.path;
    }
    EXPECT_EQ(FileSizeOf("C:\\Data\\a.txt"), 5);
    // Missing files give -1, which keeps them apart from an empty file of size 0. A trailing
    // backslash asks for a folder and so counts as missing too.
    EXPECT_EQ(FileSizeOf("C:\\Data\\missing"), -1);
    EXPECT_EQ(FileSizeOf("C:\\Data\\a.txt\\"), -1);
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt\\"), "");
}

TEST_F(FileToolsTest, CreateFolderPathMakesEveryLevelOnFixedDrivesOnly) {
    CreateFolderPath("C:\\One\\Two\\Three");
    EXPECT_TRUE(fs::is_directory(driveC / "One" / "Two" / "Three"));
    // One and Two exist in another case, so Four must land inside them; a second tree named
    // one/TWO beside the first would fail the next check.
    CreateFolderPath("c:\\one\\TWO\\Four\\");
    EXPECT_TRUE(fs::is_directory(driveC / "One" / "Two" / "Four"));
    CreateFolderPath("C:\\Bad?\\x");
    EXPECT_FALSE(fs::exists(driveC / "Bad?"));
    CreateFolderPath("Q:\\x"); // no such drive: nothing, no crash
}

TEST_F(FileToolsTest, IniValuesOneShot) {
    WriteIniValue("C:\\Conf\\New\\s.ini", "Main", "Key", "Value");
    // The missing folders are made along with the file, and the section is closed by an empty
    // line.
    EXPECT_EQ(Read("Conf/New/s.ini"), "[Main]\r\nKey=Value\r\n\r\n");
    // Section and key match without regard to case, so this replaces Value and adds no second
    // entry.
    WriteIniValue("C:\\Conf\\New\\s.ini", "main", "key", "Other");
    // Only the first equals sign on a line separates key and value; those inside the value must
    // survive.
    WriteIniValue("C:\\Conf\\New\\s.ini", "Second", "K", "=x=");
    EXPECT_EQ(ReadIniValue("C:\\Conf\\New\\s.ini", "MAIN", "KEY"), "Other");
    EXPECT_EQ(ReadIniValue("C:\\Conf\\New\\s.ini", "Second", "K"), "=x=");
    EXPECT_EQ(ReadIniValue("C:\\Conf\\New\\s.ini", "Second", "Missing"), "");
    EXPECT_EQ(ReadIniValue("C:\\Conf\\none.ini", "a", "b"), "");
    // A read-only file is still written.
    ::chmod((driveC / "Data/Sub/Deep/d.ini").c_str(), 0444);
    WriteIniValue("C:\\Data\\Sub\\Deep\\d.ini", "s", "k", "w");
    EXPECT_EQ(ReadIniValue("C:\\Data\\Sub\\Deep\\d.ini", "s", "k"), "w");
}

TEST_F(FileToolsTest, IniWriteLeavesAFileItCannotReadAsItIs) {
    // Root reads every file: the write runs as a plain user.
    ASSERT_TRUE(SaveTextToFile("C:\\Conf\\locked.ini", "[Keep]\r\nA=1\r\n"));
    ::chmod((driveC / "Conf/locked.ini").c_str(), 0);
    // Were a failed read taken for an empty file, the write would leave only the section New and
    // lose Keep.
    qstest::RunUnprivileged(prefix, [] { WriteIniValue("C:\\Conf\\locked.ini", "New", "B", "2"); });
    EXPECT_EQ(Read("Conf/locked.ini"), "[Keep]\r\nA=1\r\n");
}

TEST(FileToolsPathText, IsValidPath) {
    // The flag decides about a tab, which passes only when it is off, while a carriage return is
    // refused even then. A valid path needs a drive letter, a colon and a backslash, so a bare C:,
    // a server share and forward slashes all fail.
    struct Case {
        const char* path;
        bool noControlChars, valid;
    } cases[] = {
        {"c:\\x", false, true},
        {"Z:\\a b\\c.txt", true, true},
        {"C:", false, false},
        {"C:\\a*b", false, false},
        {"\\\\server\\share", false, false},
        {"1:\\x", false, false},
        {"C:\\a:b", false, false},
        {"C:/x", false, false},
        {"C:\\a\\\\b", false, false},
        {"C:\\a\"b", false, false},
        {"C:\\a|b", false, false},
        {"C:\\a<b", false, false},
        {"C:\\a?", false, false},
        {"C:\\a\tb", false, true},
        {"C:\\a\tb", true, false},
        {"C:\\a\rb", false, false},
        {"Cx\\a", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPath(c.path, c.noControlChars), c.valid) << c.path;
    // The length is given because the text holds a null: C, colon, backslash, a, null and b make
    // 6. Without it the string would end at the null and be the valid path C:\a.
    EXPECT_FALSE(IsValidPath(std::string("C:\\a\0b", 6)));
}

TEST(FileToolsPathText, PathParts) {
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    } cases[] = {
        {"C:\\a\\b\\", "C:\\a\\", "b"},
        {"C:\\a\\b", "C:\\a\\", "b"},
        {"C:\\", "", "C:"},
        {"C:\\a", "C:\\", "a"},
        {"x", "", "x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(ExtractLastPathPart(c.path), c.last) << c.path;
    }
    std::string text;
    // Empty text gets the character as well, and the second call shows that it is never doubled.
    EnsureEndsWith(text, '\\');
    EXPECT_EQ(text, "\\");
    EnsureEndsWith(text, '\\');
    EXPECT_EQ(text, "\\");
    text = "C:\\a";
    EnsureEndsWith(text, '\\');
    EXPECT_EQ(text, "C:\\a\\");
}

TEST(FileToolsPathText, MatchesFileMasks) {
    TStringList excluded;
    excluded.Add("backup");
    // Masks are split at semicolons and spaces, and a leading minus excludes. An exclusion wins
    // over any mask that matches, yet a mask after it still counts: a.log passes "*.txt
    // -*.tmp;*.log" through the last one. A mask holding a folder is compared with the full path,
    // others with the name alone.
    struct Case {
        const char* name;
        const char* masks;
        bool withExcluded, matches;
    } cases[] = {
        {"a.tmp", "*.* -*.tmp", false, false},
        {"a.txt", "*.* -*.tmp", false, true},
        {"a.tmp", "*.txt;*.tmp", false, true},
        {"a.tmp", " -*.tmp", false, false},
        {"a.doc", " -*.tmp", false, false}, // exclusions alone match nothing
        {"A.TXT", "*.txt", false, true},
        {"C:\\dir\\a.txt", "a.*", false, true}, // the name part only
        {"C:\\dir\\a.txt", "C:\\dir\\*", false, true},
        {"a.txt", " *.doc ; *.txt ", false, true},
        {"a1.txt", "a[0-9].txt", false, true},
        {"ab.txt", "a[0-9].txt", false, false},
        {"a.txt", "a[.txt", false, false}, // a broken mask matches nothing
        {"my backup.txt", "*.txt", true, false},
        {"my BACKUP.txt", "*.txt", true, false},
        {"notes.txt", "*.txt", true, true},
        {"anything", "*", true, true},
        {"a.log", "*.txt -*.tmp;*.log", false, true},
        {"a.log", "*.txt -*.log -*.tmp", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMasks(c.name, c.masks, c.withExcluded ? &excluded : nullptr),
                  c.matches)
            << c.name << " / " << c.masks;
}

TEST(FileToolsPathText, FormatSizeTextUses64BitSizes) {
    constexpr std::int64_t KB = 1024, MB = KB * KB, GB = MB * KB;
    // Mode 0 takes bytes and mode 1 takes megabytes, so 1536 is 1.50 KB in one and 1.50 GB in the
    // other. Exact multiples lose their decimals, while 4 GB plus one byte shows 4.00. GB is the
    // largest unit, hence 3072 GB. A negative size or another mode gives empty text.
    struct Case {
        const char* format;
        int mode;
        std::int64_t size;
        const char* text;
    } cases[] = {
        {"0.00", 0, 1536, "1.50 KB"},
        {"0.00", 0, 1024, "1 KB"},
        {"0.00", 0, 1023, "1023 B"},
        {"0.00", 0, 0, "0 B"},
        {"0.00", 0, -1, ""},
        {"0.0", 0, 1100, "1.1 KB"},
        {"0.00", 0, 3 * MB, "3 MB"},
        {"0.00", 0, 5 * GB + GB / 2, "5.50 GB"},
        {"0.00", 0, 3 * GB * KB, "3072 GB"},
        {"0.00", 0, 4 * GB + 1, "4.00 GB"},
        {"0.00", 1, 2048, "2 GB"},
        {"0.00", 1, 1536, "1.50 GB"},
        {"0.00", 1, 100, "100 MB"},
        {"0.00", 1, 6 * MB, "6144 GB"},
        {"0.00", 2, 100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSizeText(c.format, "B", " KB ", c.mode, "GB", "MB", c.size), c.text)
            << c.size << " mode " << c.mode;
}

TEST(FileToolsPathText, FileDropBlock) {
    TStringList paths;
    paths.Add("C:\\a.txt");
    paths.Add("C:\\b");
    const std::string block = MakeFileDropBlock(paths);
    // The first field is 0x14, which is 20: the header of 4 plus 16 bytes, and so the offset at
    // which the paths begin. The paths take 8 + 1 + 4 bytes, and three nulls bring them to 16: one
    // ends the second path and two close the list.
    EXPECT_EQ(block, std::string("\x14\0\0\0", 4) + std::string(16, '\0') +
                         std::string("C:\\a.txt\0C:\\b\0\0\0", 16));
}

TEST_F(FileToolsTest, WritablePathOnCdRomIsFalseWithoutTouchingIt) {
    fs::create_directories(prefix / "drive_d");
    fs::create_directory_symlink("../drive_d", prefix / "dosdevices" / "d:");
    // Drives are read when a map is loaded, so the new d: link needs a fresh map. The assignment
    // frees the map that is still current, so the new one has to be set before any helper runs.
    map = win::DriveMap::Load(prefix);
    win::SetCurrentDriveMap(map.get());
    // The type is set by hand because a plain folder in a prefix is no CD drive. The refusal has
    // to come from the type, and the folder must stay empty.
    map->SetDriveType('D', win::DRIVE_CDROM);
    EXPECT_FALSE(IsWritablePath("D:\\x.txt", true));
    EXPECT_TRUE(fs::is_empty(prefix / "drive_d"));
    EXPECT_FALSE(IsWritablePath("Q:\\x.txt", false)); // no such drive
    EXPECT_TRUE(IsWritablePath("C:\\Data\\x.txt", true));
    // No probe file may stay behind in the folder after the answer.
    EXPECT_FALSE(fs::exists(driveC / "Data" / "xxx_temp.tmp"));
    // The folder Nowhere does not exist. With the flag off that does not matter, and with it on
    // the path counts as not writable.
    EXPECT_TRUE(IsWritablePath("C:\\Nowhere\\x.txt", false));
    EXPECT_FALSE(IsWritablePath("C:\\Nowhere\\x.txt", true));
}

// Adds two links inside C:\Data, one to a folder and one to a file, both leading to the home
// folder outside drive_c. Anything that follows the folder link leaves the drive.
class FileToolsTreeTest : public FileToolsTest {
  protected:
    // The base has to run first, since it makes both the link targets and the Data folder.
    void SetUp() override {
        FileToolsTest::SetUp();
        // Wine links folders and files of the profile into the host's home.
        fs::create_directory_symlink(outside, driveC / "Data" / "Home");
        fs::create_symlink(outside / "keep.txt", driveC / "Data" / "linked.txt");
    }
    bool OutsideUntouched() { return qstest::ReadFileBytes(outside / "keep.txt") == "keep"; }
};

TEST_F(FileToolsTreeTest, ListingsNeverEnterLinks) {
    // The files of a folder come before those of its subfolders. The linked file is listed like
    // any other, but nothing below Home appears.
    EXPECT_EQ(
        Items(ListFiles("C:\\Data", true, "", true)),
        (std::vector<std::string>{"C:\\Data\\a.txt", "C:\\Data\\b.tmp", "C:\\Data\\linked.txt",
                                  "C:\\Data\\Sub\\c.txt", "C:\\Data\\Sub\\Deep\\d.ini"}));
    // With the last flag off the entries are bare names, even in a listing that goes into
    // subfolders.
    EXPECT_EQ(Items(ListFiles("c:\\data\\", false, "*.txt", false)),
              (std::vector<std::string>{"a.txt", "linked.txt"}));
    EXPECT_EQ(Items(ListFiles("C:\\Data", true, "*.* -*.tmp -linked*", false)),
              (std::vector<std::string>{"a.txt", "c.txt", "d.ini"}));
    EXPECT_EQ(Items(ListFiles("C:\\Data", true, "C.TXT", false)),
              std::vector<std::string>{"c.txt"});
    EXPECT_TRUE(ListFiles("C:\\Missing", true, "", true).IsEmpty());
    EXPECT_EQ(ListFilesAsText("C:\\Data\\Sub", false, "", false), "c.txt\r\n");

    // Full folder paths end in a backslash, while the bare names in the next check do not. Home is
    // missing from both kinds of listing.
    EXPECT_EQ(Items(ListSubFolders("C:\\Data", true, true)),
              (std::vector<std::string>{"C:\\Data\\Sub\\", "C:\\Data\\Sub\\Deep\\"}));
    EXPECT_EQ(Items(ListSubFolders("C:\\", false, false)),
              (std::vector<std::string>{"Data", "Empty", "windows"}));
    // Depth 2 stops at C:\Data\Sub\, so Deep on the third level is left out. Depth 0 gives
    // nothing.
    EXPECT_EQ(Items(ListSubFoldersToDepth("C:\\", 2, true)),
              (std::vector<std::string>{"C:\\Data\\", "C:\\Data\\Sub\\", "C:\\Empty\\",
                                        "C:\\windows\\", "C:\\windows\\system32\\"}));
    EXPECT_TRUE(ListSubFoldersToDepth("C:\\", 0, true).IsEmpty());
    EXPECT_EQ(Items(ListFolderNames("C:\\Data")), std::vector<std::string>{"Sub"});
}

TEST_F(FileToolsTreeTest, CopyFolderTreeCopiesFilesAndFolders) {
    fs::create_directories(driveC / "Copy");
    CopyFolderTree("C:\\Data", "C:\\Copy");
    EXPECT_EQ(Read("Copy/Sub/Deep/d.ini"), Read("Data/Sub/Deep/d.ini"));
    EXPECT_EQ(Read("Copy/a.txt"), "alpha");
    // The folder link is neither copied as a link nor turned into a copy of its target.
    EXPECT_FALSE(fs::exists(driveC / "Copy" / "Home"));
}

TEST_F(FileToolsTreeTest, DeleteFolderContentsRefusesRootsAndLinksAndStaysInTheTree) {
    EXPECT_FALSE(DeleteFolderContents("C:\\"));
    // This path leads back to the root of the drive, so it has to be resolved before the test for
    // a root; comparing the text alone would miss it.
    EXPECT_FALSE(DeleteFolderContents("c:\\data\\.."));
    EXPECT_TRUE(fs::exists(driveC / "Data" / "a.txt"));
    EXPECT_FALSE(DeleteFolderContents("C:\\Data\\Home"));
    // The trailing backslash matters: a host path that ends in a separator follows the link and no
    // longer looks like one.
    EXPECT_FALSE(DeleteFolderContents("C:\\Data\\Home\\"));
    EXPECT_TRUE(OutsideUntouched());

    ::chmod((driveC / "Data" / "a.txt").c_str(), 0444);
    // The read-only file goes too, and the links are removed as links: the folder ends up empty
    // while their targets stay. The folder itself is kept.
    EXPECT_TRUE(DeleteFolderContents("C:\\Data"));
    EXPECT_TRUE(fs::is_directory(driveC / "Data"));
    EXPECT_TRUE(fs::is_empty(driveC / "Data"));
    EXPECT_TRUE(OutsideUntouched());
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(FileToolsTest, ExpandLongPathName) {
    Write("Data/Long Name File.txt", "x");
    std::string shortForm;
    ASSERT_TRUE(win::GetShortPathName("C:\\Data\\Long Name File.txt", shortForm));
    // Makes sure the short form really differs, or the expansion below would pass by returning its
    // input.
    ASSERT_NE(shortForm, "C:\\Data\\Long Name File.txt");
    EXPECT_EQ(ExpandLongPathName(shortForm), "C:\\Data\\Long Name File.txt");
    // Each folder gets its case from the disk, while the drive letter and the trailing backslash
    // stay as given.
    EXPECT_EQ(ExpandLongPathName("c:\\DATA\\sub\\"), "c:\\Data\\Sub\\");
    // One missing part leaves the whole path as it was; not even data is corrected to Data.
    EXPECT_EQ(ExpandLongPathName("c:\\data\\nothing.txt"), "c:\\data\\nothing.txt");
    EXPECT_EQ(ExpandLongPathName("c:\\nope\\a.txt"), "c:\\nope\\a.txt");
}

TEST_F(FileToolsTest, CachedIniReaderReloadsOnlyWhenTheFileChanges) {
    fs::create_directories(driveC / "Lang");
    Write("Lang/en.lng", "[Main]\r\nTitle=One\r\n");
    Write("Lang/de.lng", "[Main]\r\nTitle=Eins\r\n");
    TFileTools tools;
    EXPECT_EQ(tools.ReadString("C:\\Lang\\en.lng", "main", "title"), "One");
    const auto stamp = fs::last_write_time(driveC / "Lang/en.lng");
    // Same time: the parsed copy answers.
    Write("Lang/en.lng", "[Main]\r\nTitle=Two\r\n");
    // Writing moved the time on, so it is put back. With path and time unchanged the reader must
    // answer One, although the file now says Two.
    fs::last_write_time(driveC / "Lang/en.lng", stamp);
    EXPECT_EQ(tools.ReadString("C:\\Lang\\en.lng", "Main", "Title"), "One");
    // Five seconds are well beyond the step of coarse file times, so the change is sure to be
    // seen.
    fs::last_write_time(driveC / "Lang/en.lng", stamp + std::chrono::seconds(5));
    EXPECT_EQ(tools.ReadString("C:\\Lang\\en.lng", "Main", "Title"), "Two");
    EXPECT_EQ(tools.ReadString("C:\\Lang\\de.lng", "Main", "Title"), "Eins");
    EXPECT_EQ(tools.ReadString("C:\\Lang\\none.lng", "Main", "Title"), "");

    // The value is compared without regard to case, so EINS finds Eins.
    EXPECT_EQ(FindFileByIniValue("C:\\Lang", false, "Main", "Title", "EINS"), "C:\\Lang\\de.lng");
    // The function changes each value before the comparison: Two becomes x and matches, while Eins
    // passes through unchanged and does not.
    EXPECT_EQ(FindFileByIniValue("C:\\", true, "Main", "Title", "x",
                                 [](const std::string& v) { return v == "Two" ? "x" : v; }),
              "C:\\Lang\\en.lng");
    EXPECT_EQ(FindFileByIniValue("C:\\", true, "Main", "Title", "None"), "");
}

TEST_F(FileToolsTest, SearchFolders) {
    TStringList folders;
    folders.Add("C:\\Data");
    folders.Add("C:\\Data\\Sub\\");
    // The same folder as the entry before it, in another case and without the backslash. The file
    // must still be reported once.
    folders.Add("C:\\data\\sub");
    folders.Add("C:\\Empty");
    EXPECT_EQ(Items(FindFileInFolders("c.txt", folders)),
              std::vector<std::string>{"C:\\Data\\Sub\\c.txt"});

    TStringList search;
    search.Add("C:\\Old\\Sub\\Deep");
    search.Add("C:\\Data\\Sub");
    search.Add("C:\\Data\\Other");
    // The first entry already ends in the wanted folder and comes back without that tail, though
    // C:\Old is not on the disk. The other two entries give one hit between them, the existing
    // C:\Data\Sub\Deep.
    EXPECT_EQ(Items(FindFolderInSearchDirs("\\Sub\\Deep", search)),
              (std::vector<std::string>{"C:\\Old", "C:\\Data\\Sub\\Deep"}));
}

TEST_F(FileToolsTest, UniqueNames) {
    const std::string folder = CreateUniqueSubFolder("C:\\Empty");
    // The 9 characters are a name of 8 and the closing backslash.
    ASSERT_EQ(folder.size(), std::string("C:\\Empty\\").size() + 9);
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(SafeDirExists(folder));
    // A second call must choose another name, and the parent folder may be given with or without
    // its backslash.
    EXPECT_NE(CreateUniqueSubFolder("C:\\Empty\\"), folder);
    const std::string file = MakeUniqueFileName("C:\\Empty", "bk", ".dat");
    EXPECT_EQ(file.substr(0, 11), "C:\\Empty\\bk");
    // 11 characters of folder and prefix, 8 generated ones and 4 for the extension.
    EXPECT_EQ(file.size(), 11u + 8 + 4);
    // Only a name is made up; no file is created, so another program could still take the name
    // first.
    EXPECT_FALSE(win::PathFileExists(file));
}

TEST_F(FileToolsTest, AttributesAndDeletes) {
    Write("Data/ro.txt", "x");
    SetFileAttrBit("C:\\Data\\ro.txt", win::FILE_ATTRIBUTE_READONLY);
    // Hiding sets both the hidden and the system bit and must keep the read-only bit that was set
    // before.
    HideFile("C:\\Data\\ro.txt");
    EXPECT_TRUE(HasFileAttr("C:\\Data\\ro.txt", win::FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(HasFileAttr("C:\\Data\\ro.txt", win::FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(HasFileAttr("C:\\Data\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
    // The file is still read-only, hidden and system at this point, and none of that may stop the
    // delete.
    TryDeleteFile("C:\\Data\\ro.txt");
    EXPECT_FALSE(fs::exists(driveC / "Data" / "ro.txt"));

    TryCopyFile("C:\\Data\\a.txt", "C:\\Empty\\a.txt");
    // Copying replaces an existing target, unlike the move below, which leaves both files as they
    // are.
    TryCopyFile("C:\\Data\\b.tmp", "C:\\Empty\\a.txt");
    EXPECT_EQ(Read("Empty/a.txt"), "bravo");
    TryMoveFile("C:\\Data\\a.txt", "C:\\Empty\\a.txt"); // never overwrites
    EXPECT_EQ(Read("Empty/a.txt"), "bravo");
    // Works only because the refused move left its source in place.
    TryMoveFile("C:\\Data\\a.txt", "C:\\Empty\\moved.txt");
    EXPECT_EQ(Read("Empty/moved.txt"), "alpha");
    TryRemoveDir("C:\\Data\\Sub"); // not empty: stays
    EXPECT_TRUE(fs::exists(driveC / "Data" / "Sub"));
    CreateEmptyFileWithPath("C:\\Made\\Here\\e.txt");
    EXPECT_EQ(Read("Made/Here/e.txt"), "");
    EXPECT_FALSE(IsFileLockedForRead("C:\\Made\\Here\\e.txt"));
    // A missing file is not reported as locked, so a false answer does not mean that the file
    // exists.
    EXPECT_FALSE(IsFileLockedForRead("C:\\Made\\Here\\none.txt"));
    WaitForFileAccess("C:\\Made\\Here\\e.txt", 1000);
    EXPECT_GT(GetFileDateTime(2, "C:\\Made\\Here\\e.txt"), 40000.0);
    // Zero stands for a missing file, which is why the check above asks for a value far from it.
    EXPECT_EQ(GetFileDateTime(2, "C:\\Made\\Here\\none.txt"), 0.0);
}

// Registry text with four kinds of association: .txt has an open command in quotes, .log names
// edit as its default verb and leaves the path unquoted, .ini has a class without any command, and
// .bat stores an expandable string. Backslashes are doubled in the registry file and again in the
// literal, so one separator appears as four.
const char kClasses[] = "WINE REGISTRY Version 2\n"
                        ";; All keys relative to REGISTRY\\\\Machine\n"
                        "\n"
                        "#arch=win64\n"
                        "\n"
                        "[Software\\\\Classes\\\\.txt] 1797621915\n"
                        "@=\"txtfile\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\txtfile\\\\shell\\\\open\\\\command] 1797621915\n"
                        "@=\"\\\"C:\\\\Program Files\\\\App\\\\App.exe\\\" \\\"%1\\\"\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\.log] 1797621915\n"
                        "@=\"logfile\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\logfile\\\\shell] 1797621915\n"
                        "@=\"edit\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\logfile\\\\shell\\\\edit\\\\command] 1797621915\n"
                        "@=\"C:\\\\Program Files\\\\App\\\\App.exe %1\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\.ini] 1797621915\n"
                        "@=\"inifile\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\inifile] 1797621915\n"
                        "@=\"Settings\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\.bat] 1797621915\n"
                        "@=\"batfile\"\n"
                        "\n"
                        "[Software\\\\Classes\\\\batfile\\\\shell\\\\open\\\\command] 1797621915\n"
                        "@=str(2):\"%SystemRoot%\\\\system32\\\\cmd.exe /c \\\"%1\\\"\"\n";

TEST_F(FileToolsTest, ExecutableForExtensionComesFromTheAssociationsAlone) {
    fs::create_directories(driveC / "Program Files" / "App");
    Write("Program Files/App/App.exe", "MZ");
    // A file that a lookup by way of a temporary file in the root could overwrite or delete. The
    // checks at the end want it unchanged and no temp.log beside it.
    Write("temp.txt", "the user's own file");
    qstest::WriteFileBytes(prefix / "system.reg", kClasses);
    // The registry file has to be in place before the system is opened from the prefix.
    win::InstallSystem(win::TWindowsSystem::Open(prefix));
    struct Case {
        const char* extension;
        // The log command has blanks in an unquoted path, so cutting at the first blank would give
        // C:\Program. For bat, %SystemRoot% must be expanded and the arguments after cmd.exe
        // dropped.
        const char* program;
    } cases[] = {
        {"txt", "C:\\Program Files\\App\\App.exe"},
        {".TXT", "C:\\Program Files\\App\\App.exe"},
        {"log", "C:\\Program Files\\App\\App.exe"},
        {"bat", "C:\\windows\\system32\\cmd.exe"},
        {"ini", ""},
        {"none", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindExecutableForExtension(c.extension), c.program) << c.extension;
    // The installed system is shared by the whole process, so it is taken out again before the
    // next test.
    win::InstallSystem(nullptr);
    EXPECT_EQ(Read("temp.txt"), "the user's own file");
    EXPECT_FALSE(fs::exists(driveC / "temp.log"));
}

TEST_F(FileToolsTest, SizeTextsUseTheSystemsDecimalSeparator) {
    qstest::WriteHives(prefix, "",
                       "[Control Panel\\\\International] 1797621915\n"
                       "\"sDecimal\"=\",\"\n");
    win::InstallSystem(win::TWindowsSystem::Open(prefix));
    EXPECT_EQ(FormatSizeText("0.00", "B", "KB", 0, "GB", "MB", 1536), "1,50 KB");
    // A whole number of units shows no separator at all, whatever the system's setting.
    EXPECT_EQ(FormatSizeText("0.00", "B", "KB", 0, "GB", "MB", 2048), "2 KB");
    win::InstallSystem(nullptr);
}

// INI files that programs or editors saved with a byte-order mark read like
// 8-bit ones, and writing a value keeps the file's form and its other values.
TEST_F(FileToolsTest, IniValuesOfFilesWithAByteOrderMark) {
    const std::u16string text = u"[Main]\r\nKey=V\u00e9\r\n[Two]\r\nK=2\r\n";
    // Built by hand, high byte first: the letter U+00E9 becomes 00 E9 behind the mark FE FF.
    std::string bigEndian = "\xFE\xFF";
    for (char16_t c : text) {
        bigEndian += static_cast<char>(c >> 8);
        bigEndian += static_cast<char>(c & 0xFF);
    }
    // The same two sections in four forms. The last has no mark, ends its lines with a lone
    // carriage return and has no line end after its final value.
    struct Case {
        const char* file;
        std::string bytes;
        const char* mark;
    } cases[] = {
        {"u16le.ini", qstest::Utf16File(text), "\xFF\xFE"},
        {"u16be.ini", bigEndian, "\xFE\xFF"},
        {"u8.ini", "\xEF\xBB\xBF[Main]\r\nKey=V\xC3\xA9\r\n[Two]\r\nK=2\r\n", "\xEF\xBB\xBF"},
        {"cr.ini", "[Main]\rKey=V\xE9\r[Two]\rK=2", ""},
    };
    for (const Case& c : cases) {
        Write(c.file, c.bytes);
        const std::string path = std::string("C:\\") + c.file;
        // Whatever the form of the file, the letter arrives as the single byte E9; in the UTF-8
        // file it is stored as the two bytes C3 A9.
        EXPECT_EQ(ReadIniValue(path, "Main", "Key"), "V\xE9") << c.file;
        TFileTools tools;
        EXPECT_EQ(tools.ReadString(path, "two", "k"), "2") << c.file;
        WriteIniValue(path, "Two", "New", "x\xE9");
        // Compares the first bytes with the mark the file began with. For cr.ini the mark is
        // empty, so this check says nothing there and the reads below carry the test.
        EXPECT_EQ(Read(c.file).substr(0, std::string(c.mark).size()), c.mark) << c.file;
        EXPECT_EQ(ReadIniValue(path, "Main", "Key"), "V\xE9") << c.file;
        EXPECT_EQ(ReadIniValue(path, "Two", "K"), "2") << c.file;
        EXPECT_EQ(ReadIniValue(path, "Two", "New"), "x\xE9") << c.file;
    }
    // A value the code page cannot hold would be lost by a rewrite.
    const std::string foreign = qstest::Utf16File(u"[Main]\r\nKey=\u4E2D\r\n");
    Write("foreign.ini", foreign);
    // The new key would fit the code page, but saving it means writing the whole file again, so
    // the write is given up and the bytes stay equal.
    WriteIniValue("C:\\foreign.ini", "Main", "Other", "1");
    EXPECT_EQ(Read("foreign.ini"), foreign);
}

} // namespace
