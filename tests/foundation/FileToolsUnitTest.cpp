#include "FileToolsUnit.h"

#include "DriveMap.h"
#include "FileApi.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A small prefix: dosdevices/c: -> ../drive_c with a few folders, and the
// host's "home" outside it.
class FileToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = tmp.Path() / "prefix";
        driveC = prefix / "drive_c";
        outside = tmp.Path() / "home";
        for (const auto& d : {prefix / "dosdevices", driveC / "windows" / "system32",
                              driveC / "Data" / "Sub" / "Deep", driveC / "Empty", outside})
            fs::create_directories(d);
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        Write("Data/a.txt", "alpha");
        Write("Data/b.tmp", "bravo");
        Write("Data/Sub/c.txt", "charlie");
        Write("Data/Sub/Deep/d.ini", "[s]\r\nk=v\r\n");
        qstest::WriteFileBytes(outside / "keep.txt", "keep");
        map = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(map.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    void Write(const std::string& rel, const std::string& bytes) {
        qstest::WriteFileBytes(driveC / rel, bytes);
    }
    std::string Read(const std::string& rel) { return qstest::ReadFileBytes(driveC / rel); }
    static std::vector<std::string> Items(const TStringList& list) {
        return {list.begin(), list.end()};
    }
    static std::vector<std::string> Sorted(const TStringList& list) {
        auto v = Items(list);
        std::sort(v.begin(), v.end());
        return v;
    }

    qstest::TempDir tmp;
    fs::path prefix, driveC, outside;
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(FileToolsTest, TextFilesRoundTripAndReplaceWhole) {
    const std::string big(10000, 'x');
    ASSERT_TRUE(SaveTextToFile("C:\\New\\Folder\\t.txt", big));
    EXPECT_EQ(Read("New/Folder/t.txt"), big);
    EXPECT_EQ(LoadTextFromFile("c:\\new\\folder\\T.TXT"), big);
    ASSERT_TRUE(SaveTextToFile("C:\\New\\Folder\\t.txt", "short"));
    EXPECT_EQ(Read("New/Folder/t.txt"), "short");
    // No temporary file is left beside it.
    EXPECT_EQ(Items(ListFiles("C:\\New\\Folder", false, "", false)),
              std::vector<std::string>{"t.txt"});

    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 3), "alp");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 0), "");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\a.txt", 100), "alpha");
    EXPECT_EQ(LoadTextFromFile("C:\\Data\\missing.txt"), "");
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
    EXPECT_FALSE(SaveTextToFile("C:\\Data\\a*.txt", "x"));
    EXPECT_EQ(Read("Data/a.txt"), "alpha");
}

TEST_F(FileToolsTest, ExistenceChecks) {
    struct Case {
        const char* path;
        bool file, dir;
    } cases[] = {
        {"C:\\Data\\a.txt", true, false},
        {"c:\\data\\A.TXT", true, false},
        {"C:\\Data", false, true},
        {"C:\\Data\\", false, true},
        {"C:\\", false, true},
        {"C:\\Data\\none", false, false},
        {"C:\\Data\\a*.txt", false, false},
        {"X:\\Data", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileExists(c.path), c.file) << c.path;
        EXPECT_EQ(SafeDirExists(c.path), c.dir) << c.path;
    }
    EXPECT_EQ(FileSizeOf("C:\\Data\\a.txt"), 5);
    EXPECT_EQ(FileSizeOf("C:\\Data\\missing"), -1);
}

TEST_F(FileToolsTest, CreateFolderPathMakesEveryLevelOnFixedDrivesOnly) {
    CreateFolderPath("C:\\One\\Two\\Three");
    EXPECT_TRUE(fs::is_directory(driveC / "One" / "Two" / "Three"));
    CreateFolderPath("c:\\one\\TWO\\Four\\");
    EXPECT_TRUE(fs::is_directory(driveC / "One" / "Two" / "Four"));
    CreateFolderPath("C:\\Bad?\\x");
    EXPECT_FALSE(fs::exists(driveC / "Bad?"));
    CreateFolderPath("Q:\\x"); // no such drive: nothing, no crash
}

TEST_F(FileToolsTest, IniValuesOneShot) {
    WriteIniValue("C:\\Conf\\New\\s.ini", "Main", "Key", "Value");
    EXPECT_EQ(Read("Conf/New/s.ini"), "[Main]\r\nKey=Value\r\n\r\n");
    WriteIniValue("C:\\Conf\\New\\s.ini", "main", "key", "Other");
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

} // namespace
