/*
 * Runs TBackupTool on a scratch prefix and compares the files it writes, and the registry and
 * files it leaves behind, with exact expected content. The usual path is to plant values or files,
 * open a set, back up, delete, and restore through a second tool that is given the path of the
 * set's Index.dat. That path is read from the first tool while it still exists. The lifetime of a
 * tool matters, because a set in which nothing was saved disappears together with it. Other tests
 * read hand-written sets or use the mode that writes no set at all.
 */
#include "BackupTool.h"

#include "BackupSupport.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>

using namespace win;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRoot = qstest::BackupScratch::kRoot;

// googletest builds a new fixture for each test, so registry, drive and backup folder start fresh.
// The tools are locals of the tests and are therefore gone before the scratch member is destroyed.
class BackupToolTest : public ::testing::Test {
  protected:
    // The four words are the size units that appear in summaries. Mode 0 writes real sets, while
    // mode 1 reports success without writing any. Returning a pointer lets a test end the tool
    // where it needs to.
    static std::unique_ptr<TBackupTool> NewTool(std::uint8_t mode = 0) {
        return std::make_unique<TBackupTool>("Bytes", "KB", "MB", "GB", mode);
    }
    // The check is an EXPECT because googletest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. The 9 is the type code that tests read back from the
    // index.
    static std::unique_ptr<TBackupTool> NewSet(const char* description = "test") {
        auto tool = NewTool();
        EXPECT_TRUE(tool->CreateBackup(kRoot, description, "Quillstone Pro", "3.0", 9));
        return tool;
    }
    std::string Read(const std::string& windowsPath) const {
        return qstest::ReadFileBytes(scratch.Host(windowsPath));
    }
    // The key blocks of Entries.reg: everything from the first key line on.
    std::string Blocks(const TBackupTool& tool) const {
        const std::string text = Read(tool.GetEntriesFile());
        // The match starts at the line break before the first key, so the result keeps that break.
        // A set that holds just its header gives an empty string, which is how tests see that
        // nothing was added.
        const std::size_t at = text.find("\r\n[");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // Values of every kind below HKCU\Software\Golden, with two sub keys.
    static void PlantGoldenTree() {
        const std::string key = "Software\\Golden";
        // 27 bytes are one more than the 26 that fit on the first line of a plain "hex:" value, so
        // the last one, 1A, has to go on a continuation line.
        std::vector<BYTE> bytes27(27);
        std::iota(bytes27.begin(), bytes27.end(), static_cast<BYTE>(0));
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "", REG_SZ, qstest::Utf16Data(u"plain"));
        // The line break inside the text rules out the quoted form, so this string is expected as
        // hex(1) although its type is REG_SZ.
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Lines", REG_SZ, qstest::Utf16Data(u"a\r\nb"));
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Expand", REG_EXPAND_SZ,
                            qstest::Utf16Data(u"%TEMP%\\\u0416"));
        // The length 5 is given because the text contains zero characters; without it the string
        // would end at the first one. Five characters and the terminator make 12 bytes, one more
        // than the 11 on the first line of the hex(7) value.
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Multi", REG_MULTI_SZ,
                            qstest::Utf16Data(std::u16string(u"\u0080\u009f\0\u20ac\0", 5)));
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Dword", REG_DWORD, {0x2A, 0, 0, 0});
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Binary", REG_BINARY, bytes27);
        // Types without a form of their own are written with their number as two hex digits: 11
        // becomes hex(0B), 8 becomes hex(08), and REG_NONE without data becomes an empty hex(00).
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8});
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "None", REG_NONE, {});
        qstest::SetRawValue(HKEY_CURRENT_USER, key, "Resources", 8, {0xAA});
        qstest::SetRawValue(HKEY_CURRENT_USER, key + "\\Sub", "x", REG_SZ, qstest::Utf16Data(u"1"));
        // A key without values has to be made through the registry call, since SetRawValue is used
        // with a value to write. It shows that an empty key gets a block too and comes back on
        // restore.
        HKEY empty = 0;
        RegCreateKeyEx(HKEY_CURRENT_USER, key + "\\Empty", 0, KEY_ALL_ACCESS, &empty);
        RegCloseKey(empty);
    }

    qstest::BackupScratch scratch;
};

// Sub keys come before their parent, so Empty and Sub precede Golden. BackupKey ends each key name
// with a backslash, unlike the blocks that BackupValue writes.
TEST_F(BackupToolTest, AKeyTreeIsWrittenDeepestFirstWithEveryValueKind) {
    PlantGoldenTree();
    auto tool = NewSet();
    ASSERT_TRUE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\Golden"));
    EXPECT_EQ(Blocks(*tool),
              "\r\n[HKEY_CURRENT_USER\\Software\\Golden\\Empty\\]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Golden\\Sub\\]\r\n"
              "\"x\"=\"1\"\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Golden\\]\r\n"
              "@=\"plain\"\r\n"
              "\r\n\"Lines\"=hex(1):61,00,0D,00,0A,00,62,00,00,00\r\n"
              "\r\n\"Expand\"=hex(2):25,00,54,00,45,00,4D,00,50,00,25,\\\r\n"
              "  00,5C,00,16,04,00,00\r\n"
              "\r\n\"Multi\"=hex(7):80,00,9F,00,00,00,AC,20,00,00,00,\\\r\n  00\r\n"
              "\"Dword\"=dword:0000002A\r\n"
              "\r\n\"Binary\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,"
              "14,15,16,17,18,19,\\\r\n  1A\r\n"
              "\r\n\"Qword\"=hex(0B):01,02,03,04,05,06,07,08\r\n"
              "\r\n\"None\"=hex(00):\r\n"
              "\r\n\"Resources\"=hex(08):AA\r\n");
    // A search backwards from position 0 can match just at the start of the text, so this tests
    // that the file begins with the header.
    const std::string text = Read(tool->GetEntriesFile());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n; File created by "
                         "TBackupTool\r\n",
                         0),
              0u);
}

TEST_F(BackupToolTest, BackUpDeleteAndRestoreGivesTheTreeBackByteForByte) {
    PlantGoldenTree();
    const std::string before = qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Golden");
    std::string index;
    {
        auto tool = NewSet();
        ASSERT_TRUE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\Golden"));
        EXPECT_EQ(tool->DeleteKey("HKEY_CURRENT_USER\\Software\\Golden"), 0);
        // The three keys are Golden, Sub and Empty. The seven values are the default one, "Lines",
        // "Expand", "Multi", "Dword" and "Binary", and "x" in Sub.
        EXPECT_EQ(tool->DeletedKeys, 3u);
        // "Qword", "None" and "Resources" go with their key, uncounted.
        EXPECT_EQ(tool->DeletedValues, 7u);
        index = tool->GetIndexFile();
    }
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Golden"), "");
    // A second tool does the restore after the first is gone, so everything it needs must come
    // from the files of the set.
    auto restorer = NewTool();
    const TStringList failures = restorer->RestoreBackup(index, nullptr);
    EXPECT_EQ(failures.Text(), "");
    // The dump contains types and raw bytes, so this also covers the values that the deletion did
    // not count.
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Golden"), before);
}

// Values of one key can arrive with another key in between, yet the file must hold one block per
// key. The default value of A is saved last and still lands right under the first key line, ahead
// of "one" and of the block for B.
TEST_F(BackupToolTest, ValuesMergeUnderTheirKeyAndAreWrittenOncePerSet) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\A", "one", REG_SZ, qstest::Utf16Data(u"1"));
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\A", "", REG_SZ, qstest::Utf16Data(u"d"));
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\B", "b", REG_DWORD, {1, 0, 0, 0});
    auto tool = NewSet();
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\A", "one"));
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\B", "b"));
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\software\\a\\", "@"));
    // Already saved: the same key in other letters, "@" and the empty name alike.
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\SOFTWARE\\A", ""));
    // Key and value names are matched without regard to case, and a trailing backslash on the key
    // makes no difference. A repeated request succeeds without adding a line.
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\A\\", "ONE"));
    EXPECT_TRUE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\A"));
    EXPECT_EQ(Blocks(*tool), "\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
                             "@=\"d\"\r\n"
                             "\"one\"=\"1\"\r\n"
                             "\r\n[HKEY_CURRENT_USER\\Software\\B]\r\n"
                             "\"b\"=dword:00000001\r\n");
}

// A failed attempt must not be remembered as done. Otherwise the second call would report success
// with nothing in the set, and a caller that deletes after a success would lose the value.
TEST_F(BackupToolTest, AValueMissingAtFirstIsSavedOnceItExists) {
    auto tool = NewSet();
    EXPECT_FALSE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\Later", "v"));
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Later", "v", REG_SZ,
                        qstest::Utf16Data(u"now"));
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\Later", "v"));
    EXPECT_NE(Blocks(*tool).find("\"v\"=\"now\""), std::string::npos);
}

TEST_F(BackupToolTest, AKeyThatCannotBeSavedWholeFailsAndLeavesNothingOfItInTheSet) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Odd\\Deep", "fine", REG_SZ,
                        qstest::Utf16Data(u"1"));
    // A line break in a value name cannot be stored on a single line of the file, so this one
    // value makes the whole key fail.
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Odd", "two\nlines", REG_SZ,
                        qstest::Utf16Data(u"x"));
    auto tool = NewSet();
    // Deep comes before its parent in the order of writing, so its good value has already been
    // dealt with when the bad name turns up. It must not stay in the file, nor count as saved, or
    // the later BackupValue would write nothing.
    EXPECT_FALSE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\Odd"));
    EXPECT_NE(tool->LastError().find("two\nlines"), std::string::npos);
    EXPECT_EQ(Blocks(*tool), "");
    // A later backup of a part that can be saved still writes it.
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\Odd\\Deep", "fine"));
    EXPECT_NE(Blocks(*tool).find("\"fine\"=\"1\""), std::string::npos);
    // An absent key or a bad root is no success either.
    EXPECT_FALSE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\Absent"));
    EXPECT_FALSE(tool->BackupKey("HKEY_NOWHERE\\Software"));
    // A bare root without a path below it is refused as well.
    EXPECT_FALSE(tool->BackupKey("HKEY_CURRENT_USER"));
}

TEST_F(BackupToolTest, ASetFolderHoldsTheIndexAndVanishesWhenNothingWasSaved) {
    std::string folder;
    {
        auto tool = NewSet("two\r\nlines [HKEY_CURRENT_USER\\X]");
        folder = tool->GetBackupFolder();
        // The folder name has six hex digits and a closing backslash, which makes 7. The numbers
        // tried stay below 10000, or 002710 in hex, so the first two digits are "00".
        ASSERT_EQ(folder.size(), std::string(kRoot).size() + 7);
        EXPECT_EQ(folder.substr(std::string(kRoot).size(), 2), "00");
        const std::string index = Read(tool->GetIndexFile());
        EXPECT_EQ(index.rfind("[Header]\r\nProgVersion=3.0\r\nSyntaxVersion=1.4\r\nDateTime=", 0),
                  0u);
        // The prefix's short date and long time (Wine's en-US defaults here);
        // the number with "." whatever the locale.
        EXPECT_TRUE(std::regex_search(
            index, std::regex("\r\nDateTime=[0-9]{1,2}/[0-9]{1,2}/20[0-9]{2} [0-9]{1,2}:[0-9]{2}:"
                              "[0-9]{2} [AP]M\r\nDateTimeEx=4[0-9]{4}\\.[0-9]+\r\n")))
            << index;
        // The carriage return and the line feed each become a space, hence the two spaces. This
        // keeps the description on its own line, where the bracketed part cannot be read as a new
        // section.
        EXPECT_NE(index.find("\r\nText=two  lines [HKEY_CURRENT_USER\\X]\r\nTypeCode=9\r\nID="),
                  std::string::npos);
        // The set is listed and read by another tool while its owner is still alive, so index and
        // entries file must already be on disk although nothing has been backed up.
        TBackupTool reader("B", "K", "M", "G", 0);
        const TStringList ids = reader.ListBackupIds(kRoot);
        ASSERT_EQ(ids.Count(), 1);
        EXPECT_EQ(ids[0].size(), 40u);
        const TBackupInfo info = reader.ReadBackupInfo(kRoot, ids[0]);
        EXPECT_EQ(info.Folder, folder);
        EXPECT_EQ(info.TypeCode, 9);
        EXPECT_GT(info.DateTimeValue, 46000);
        EXPECT_EQ(info.EntriesFile, folder + "Entries.reg");
        EXPECT_EQ(info.DirsFile, "");
    }
    // The folder goes when its tool does, which is why the check stands outside the inner scope.
    EXPECT_FALSE(fs::exists(scratch.Host(folder)));
}

// Callers delete after a successful backup, so this mode has to report success even for keys,
// values and files that do not exist. With mode 0 the same calls fail for an absent key or value.
TEST_F(BackupToolTest, InModeOneNothingIsWrittenAndEveryBackupSucceeds) {
    auto tool = NewTool(1);
    EXPECT_TRUE(tool->CreateBackup(kRoot, "x", "p", "v", 9));
    EXPECT_TRUE(tool->BackupKey("HKEY_CURRENT_USER\\Software\\Absent"));
    EXPECT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\Absent", "v"));
    EXPECT_TRUE(tool->BackupFile("C:\\absent.txt"));
    EXPECT_TRUE(tool->BackupText("t"));
    EXPECT_EQ(tool->GetBackupFolder(), "");
    EXPECT_TRUE(fs::is_empty(scratch.Host(kRoot)));
}

// The version is planted before the tool is made, so that the tool finds an old system. The file
// then starts with REGEDIT4 and lacks the line that names its creator.
TEST_F(BackupToolTest, AnOldSystemGetsTheShortHeader) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Wine", "Version", REG_SZ,
                        qstest::Utf16Data(u"win98"));
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, qstest::Utf16Data(u"1"));
    auto tool = NewSet();
    EXPECT_TRUE(tool->Regedit4Format());
    ASSERT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\A", "v"));
    EXPECT_EQ(Read(tool->GetEntriesFile()),
              "REGEDIT4\r\n\r\n\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"1\"\r\n");
}

TEST_F(BackupToolTest, FilesAndFoldersComeBackWhereTheyWere) {
    // The copies share one folder inside the set, so two files called boot.ini collide, and
    // Index.dat collides with the set's own index. Each must still find its way back to its own
    // path.
    qstest::AddDriveCFile(scratch.Drive().DriveC().parent_path(), "Data/boot.ini", "one");
    qstest::AddDriveCFile(scratch.Drive().DriveC().parent_path(), "Data/Sub/boot.ini", "two");
    qstest::AddDriveCFile(scratch.Drive().DriveC().parent_path(), "Data/Index.dat", "mine");
    // No file would bring this folder back on restore, so it has to be recorded for itself.
    fs::create_directories(scratch.Host("C:\\Data\\Empty"));
    std::string index;
    {
        auto tool = NewSet();
        ASSERT_TRUE(tool->BackupFolder("C:\\Data", true, nullptr));
        EXPECT_EQ(tool->DeleteFolder("C:\\Data"), 0);
        // The three files hold 3, 3 and 4 bytes, which gives the 10 freed bytes below. The three
        // folders are Data, Sub and Empty.
        EXPECT_EQ(tool->DeletedFiles, 3u);
        EXPECT_EQ(tool->DeletedFolders, 3u);
        EXPECT_EQ(tool->FreedBytes, 10);
        index = tool->GetIndexFile();
        const std::string files = Read(tool->GetBackupFolder() + "Files.dat");
        // A taken name, or one of the set's own, gets "_" and six digits.
        EXPECT_NE(files.find("BackupFile=boot.ini\r\n"), std::string::npos) << files;
        EXPECT_NE(files.find("BackupFile=boot.ini_00"), std::string::npos) << files;
        EXPECT_NE(files.find("BackupFile=Index.dat_00"), std::string::npos) << files;
    }
    EXPECT_FALSE(fs::exists(scratch.Host("C:\\Data")));
    // Records what the tool reports, so that the test can compare the final position with the
    // maximum. Absolute positions and steps act on the same number.
    struct TBar : TBackupProgress {
        int max = 0, position = 0;
        int Max() const override { return max; }
        void SetMax(int m) override { max = m; }
        void SetPosition(int p) override { position = p; }
        void StepBy(int d) override { position += d; }
    } bar;
    auto restorer = NewTool();
    restorer->AddRestoreProgress(index, &bar);
    EXPECT_EQ(restorer->RestoreBackup(index, &bar).Text(), "");
    EXPECT_EQ(bar.position, bar.max);
    // One step for each restored file and one for each folder.
    EXPECT_EQ(bar.max, 3 + 3);
    EXPECT_EQ(Read("C:\\Data\\boot.ini"), "one");
    EXPECT_EQ(Read("C:\\Data\\Sub\\boot.ini"), "two");
    EXPECT_EQ(Read("C:\\Data\\Index.dat"), "mine");
    EXPECT_TRUE(fs::is_directory(scratch.Host("C:\\Data\\Empty")));
}

// The restore puts the old state back and makes a set of the new state it replaces. Restoring that
// second set must then return to the new state.
TEST_F(BackupToolTest, ARestoreFirstBacksUpWhatItReplacesSoItCanBeUndone) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\R", "v", REG_SZ, qstest::Utf16Data(u"old"));
    qstest::AddDriveCFile(scratch.Drive().DriveC().parent_path(), "f.txt", "old file");
    std::string index;
    auto tool = NewSet();
    ASSERT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\R", "v"));
    ASSERT_TRUE(tool->BackupFile("C:\\f.txt"));
    index = tool->GetIndexFile();
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\R", "v", REG_SZ, qstest::Utf16Data(u"new"));
    qstest::AddDriveCFile(scratch.Drive().DriveC().parent_path(), "f.txt", "new file");

    auto restorer = NewTool();
    EXPECT_EQ(restorer->RestoreBackup(index, nullptr).Text(), "");
    // Type 1 is REG_SZ, and the bytes are "old" in UTF-16, low byte first, with a zero terminator.
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\R"),
              "[Software\\R]\n\"v\" 1: 6f 00 6c 00 64 00 00 00\n");
    EXPECT_EQ(Read("C:\\f.txt"), "old file");

    std::string undoIndex;
    // The restore does not return the path of the set it made, so the test looks through the sets
    // in the root for the type code of such backups.
    for (const std::string& id : restorer->ListBackupIds(kRoot)) {
        const TBackupInfo info = restorer->ReadBackupInfo(kRoot, id);
        if (info.TypeCode == kBackupTypeBeforeRestore) undoIndex = info.IndexFile;
    }
    ASSERT_NE(undoIndex, "");
    EXPECT_EQ(restorer->RestoreBackup(undoIndex, nullptr).Text(), "");
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\R"),
              "[Software\\R]\n\"v\" 1: 6e 00 65 00 77 00 00 00\n");
    EXPECT_EQ(Read("C:\\f.txt"), "new file");
}

// A set is checked completely before anything is changed, so one bad entry in any of its files
// stops the registry part and the file part alike.
TEST_F(BackupToolTest, ADamagedOrCraftedSetIsRefusedWholeWithAClearMessage) {
    struct Case {
        const char* what;
        const char* file;
        const char* content;
        const char* message; // a part of the failure lines
    } cases[] = {
        {"a copy name leading out", "Files.dat",
         "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\victim.txt\r\nBackupFile=..\\..\\x\r\n",
         "..\\..\\x"},
        {"a copy name with a folder", "Files.dat",
         "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\victim.txt\r\nBackupFile=sub\\x\r\n",
         "sub\\x"},
        {"a target with \"..\"", "Files.dat",
         "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\a\\..\\..\\victim.txt\r\n"
         "BackupFile=copy.txt\r\n",
         "C:\\a\\..\\..\\victim.txt"},
        {"a folder with \"..\"", "Dirs.dat", "[Header]\r\nDirs=1\r\n[Dirs]\r\n1=C:\\x\\..\\y\r\n",
         "C:\\x\\..\\y"},
        {"not a registry file", "Entries.reg", "garbage\r\n[HKEY_CURRENT_USER\\Software\\C]\r\n",
         "is not a registry file"},
        {"a broken line", "Entries.reg",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\C]\r\n\"a\"=\"1\r\n", "damaged in line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this folder, so it is emptied each time; otherwise a bad file of one
        // case would still be there in the next.
        const std::string set = std::string(kRoot) + "CRAFT\\";
        fs::remove_all(scratch.Host(set));
        fs::create_directories(scratch.Host(set));
        qstest::WriteFileBytes(scratch.Host(set + "Index.dat"), "[Header]\r\nID=X\r\n");
        // The copies exist, so a refusal cannot come merely from a missing source file.
        qstest::WriteFileBytes(scratch.Host(set + "copy.txt"), "evil");
        qstest::WriteFileBytes(scratch.Host(set + "x"), "evil");
        // When the fault is in another file, the registry part is valid and would create
        // Software\C. The check that this key stays absent thus shows that nothing was imported
        // before the refusal.
        if (std::string(c.file) != "Entries.reg")
            qstest::WriteFileBytes(
                scratch.Host(set + "Entries.reg"),
                "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\C]\r\n\"ok\"=\"1\"\r\n");
        qstest::WriteFileBytes(scratch.Host(set + c.file), c.content);

        auto restorer = NewTool();
        const std::string failures = restorer->RestoreBackup(set + "Index.dat", nullptr).Text();
        EXPECT_NE(failures.find(c.message), std::string::npos) << failures;
        EXPECT_NE(failures.find("Nothing was restored"), std::string::npos) << failures;
        EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\C"), "");
        EXPECT_FALSE(fs::exists(scratch.Host("C:\\victim.txt")));
        // C:\a\..\..\victim.txt climbs one level above the root of the drive, so the folder that
        // contains drive_c is checked too.
        EXPECT_FALSE(fs::exists(scratch.Drive().DriveC().parent_path() / "victim.txt"));
    }
}

// RestoreBackup also takes a plain .reg file. As it lies in no set, the first call is refused
// until a folder is named for the backup of what gets replaced.
TEST_F(BackupToolTest, ImportProblemsOfAGivenRegFileAreReportedPerLine) {
    const std::string file = "C:\\given.reg";
    // A key name longer than 255 characters cannot be made.
    qstest::WriteFileBytes(scratch.Host(file),
                           "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\G]\r\n\"a\"=\"1\"\r\n"
                           "[HKEY_CURRENT_USER\\Software\\" +
                               std::string(300, 'k') + "]\r\n\"b\"=\"2\"\r\n");
    auto restorer = NewTool();
    // Outside a set, the set of what the restore replaces goes where it is told.
    EXPECT_NE(restorer->RestoreBackup(file, nullptr).Text().find("Nothing was restored"),
              std::string::npos);
    restorer->SetRestoreBackupFolder(kRoot);
    const TStringList failures = restorer->RestoreBackup(file, nullptr);
    // The text is well formed, so the import goes ahead: the first key is written, and what cannot
    // be made is reported. A file with a broken line is refused as a whole instead.
    EXPECT_EQ(failures.Count(), 2);
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\G"),
              "[Software\\G]\n\"a\" 1: 31 00 00 00\n");
    for (const std::string& line : failures)
        EXPECT_NE(line.find("|Line "), std::string::npos) << line;
}

TEST_F(BackupToolTest, ListingSkipsUnderscoreFoldersAndReadsBothDecimalSeparators) {
    for (const char* name : {"_StartupManager", "000001", "000002"}) {
        fs::create_directories(scratch.Host(std::string(kRoot) + name));
    }
    // A complete index with an identifier, so the folder's name is the one reason for leaving it
    // out of the list.
    qstest::WriteFileBytes(scratch.Host(std::string(kRoot) + "_StartupManager\\Index.dat"),
                           "[Header]\r\nID=HIDDEN\r\n");
    // The comma must be read as a decimal separator, giving 46010.25. A type code that is not a
    // number becomes -1.
    qstest::WriteFileBytes(scratch.Host(std::string(kRoot) + "000001\\Index.dat"),
                           "[Header]\r\nID=ONE\r\nDateTimeEx=46010,25\r\nTypeCode=x\r\n");
    // The name of the index is spelled differently here, because it has to be found regardless of
    // case, also on a host file system that distinguishes it.
    qstest::WriteFileBytes(scratch.Host(std::string(kRoot) + "000002\\index.DAT"),
                           "[Header]\r\nID=TWO\r\nDateTimeEx=46010.5\r\nTypeCode=104\r\n");
    auto tool = NewTool();
    TStringList ids = tool->ListBackupIds(kRoot);
    EXPECT_EQ(ids.Text(), "ONE\r\nTWO\r\n");
    const TBackupInfo one = tool->ReadBackupInfo(kRoot, "ONE");
    EXPECT_DOUBLE_EQ(static_cast<double>(one.DateTimeValue), 46010.25);
    EXPECT_EQ(one.TypeCode, -1);
    EXPECT_EQ(one.FolderName, "000001");
    EXPECT_DOUBLE_EQ(static_cast<double>(tool->ReadBackupInfo(kRoot, "TWO").DateTimeValue),
                     46010.5);
    // Identifiers are compared exactly, so "one" does not find "ONE". The result for an unknown
    // identifier is type code -1 and an empty folder, not an exception.
    const TBackupInfo none = tool->ReadBackupInfo(kRoot, "one");
    EXPECT_EQ(none.TypeCode, -1);
    EXPECT_EQ(none.Folder, "");
}

TEST_F(BackupToolTest, DeletingOperationsGiveTheirCodesAndCountOnlySuccesses) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\D", "", REG_SZ, qstest::Utf16Data(u"dd"));
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\D", "n", REG_DWORD, {5, 0, 0, 0});
    // Mode 1 is enough, since the deleting calls need no open set.
    auto tool = NewTool(1);
    // The lambdas share one tool and run in table order. The counters checked afterwards are the
    // sum over all cases, so a new case that deletes something changes them.
    struct Case {
        const char* what;
        std::function<int()> run;
        int code;
    } cases[] = {
        {"default value as \"@\"",
         [&] { return tool->DeleteValue("HKEY_CURRENT_USER\\Software\\D", " @ "); }, 0},
        {"missing value", [&] { return tool->DeleteValue("HKEY_CURRENT_USER\\Software\\D", "x"); },
         kResultValueMissing},
        {"bare root", [&] { return tool->DeleteValue("HKEY_CURRENT_USER", "x"); },
         kResultNotOpened},
        {"missing key", [&] { return tool->DeleteKey("HKEY_CURRENT_USER\\Software\\None"); },
         kResultNotOpened},
        {"text into a dword",
         [&] { return tool->WriteTextValue("HKEY_CURRENT_USER\\Software\\D", "n", "1"); },
         kResultNotOpened},
        {"text into a new value",
         [&] { return tool->WriteTextValue("HKEY_CURRENT_USER\\Software\\New\\K", "s", "txt"); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.code);
    }
    // One deletion out of the table succeeded. The failed ones add neither to the counter nor to
    // the freed bytes.
    EXPECT_EQ(tool->DeletedValues, 1u);
    EXPECT_EQ(tool->FreedBytes, 8 * 2);
    EXPECT_TRUE(tool->ValueExists("HKEY_CURRENT_USER\\Software\\New\\K", "s"));
    // The refused text write has left the dword value in place.
    EXPECT_TRUE(tool->ValueExists("HKEY_CURRENT_USER\\Software\\D", "n"));
    std::string summary = "unchanged";
    // An unknown kind of summary, such as 7, leaves the caller's string as it was.
    tool->FormatSummary(7, "{1}", 0, summary);
    EXPECT_EQ(summary, "unchanged");
    TBackupTool fresh("Bytes", "KB", "MB", "GB", 1);
    fresh.FormatSummary(3, "{1} {2} {3} {4} {5}", 0, summary);
    EXPECT_EQ(summary, "0 Bytes 0 0 0 0");
    // What a placeholder stands for depends on the first argument. With 1, the number 4 passed in
    // fills {1} and the size is {4}; with 3 above, {1} is the size.
    tool->FormatSummary(1, "{1}: {2} keys, {3} values, {4}", 4, summary);
    EXPECT_EQ(summary, "4: 0 keys, 1 values, 16 Bytes");
}

// The copy is made while the original set is still open, so the original's entries must already be
// complete on disk.
TEST_F(BackupToolTest, ADuplicateIsACopyWithItsOwnTextAndIdentifier) {
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, qstest::Utf16Data(u"1"));
    auto tool = NewSet("original");
    ASSERT_TRUE(tool->BackupValue("HKEY_CURRENT_USER\\Software\\A", "v"));
    ASSERT_TRUE(tool->BackupText("free\r\ntext"));
    const std::string copy =
        tool->DuplicateBackup(kRoot, tool->GetBackupFolder(), "original", "the copy");
    // A copy's folder name is two characters longer than that of a new set: 9 with the backslash
    // instead of 7.
    ASSERT_EQ(copy.size(), std::string(kRoot).size() + 9);
    EXPECT_EQ(Read(copy + "Entries.reg"), Read(tool->GetEntriesFile()));
    EXPECT_TRUE(tool->SetBackupDescription(copy + "Index.dat", "renamed\nagain"));
    const TStringList ids = tool->ListBackupIds(kRoot);
    ASSERT_EQ(ids.Count(), 2);
    // Sets are looked up by identifier, so a copy that kept the original's could not be told apart
    // from it.
    EXPECT_NE(ids[0], ids[1]);
    for (const std::string& id : ids) {
        const TBackupInfo info = tool->ReadBackupInfo(kRoot, id);
        // The line feed in the new description becomes a space, and renaming the copy leaves the
        // original's text alone.
        EXPECT_EQ(info.Description, info.Folder == copy ? "renamed again" : "original");
        EXPECT_EQ(info.TypeCode, 9);
        EXPECT_NE(info.StringsFile, "");
    }
    EXPECT_NE(Read(copy + "Strings.dat").find("[Strings]\r\n1="), std::string::npos);
}

TEST_F(BackupToolTest, SizesBeyondFourGigabytesAreCountedWhole) {
    // Sparse files: no disk space is used.
    const std::uint64_t size = 5ull << 30;
    // The size is 5368709120 bytes. Cut to 32 bits it would be 1073741824, so a counter that is
    // too narrow gives a clearly different result. The empty stream creates the file, which must
    // exist before resize_file can extend it.
    auto sparse = [&](const std::string& windowsPath) {
        const fs::path host = scratch.Host(windowsPath);
        fs::create_directories(host.parent_path());
        std::ofstream{host};
        fs::resize_file(host, size);
    };
    sparse("C:\\Big\\sparse.bin");
    sparse(std::string(kRoot) + "000001\\sparse.bin");
    qstest::WriteFileBytes(scratch.Host(std::string(kRoot) + "000001\\Index.dat"),
                           "[Header]\r\nID=BIG\r\n");
    auto tool = NewTool(1);
    // The total also includes the bytes of the index, so it is greater than the sparse file alone.
    EXPECT_GT(tool->ReadBackupInfo(kRoot, "BIG").TotalSize, static_cast<std::int64_t>(size));
    EXPECT_EQ(tool->DeleteFile("C:\\Big\\sparse.bin"), 0);
    EXPECT_EQ(tool->FreedBytes, static_cast<std::int64_t>(size));
}

TEST_F(BackupToolTest, AFullBackupFolderFailsClearlyInsteadOfSearchingForever) {
    // Six digits and the terminator need 7 bytes.
    char name[8];
    // Takes every name the tool may try, from 000000 to 00270F.
    for (unsigned n = 0; n < 10000; ++n) {
        std::snprintf(name, sizeof name, "%06X", n);
        fs::create_directory(scratch.Host(kRoot) / name);
    }
    auto tool = NewTool();
    // Running out of names is reported by an exception, not by the false result of CreateBackup.
    try {
        tool->CreateBackup(kRoot, "x", "p", "v", 9);
        ADD_FAILURE() << "a set was made";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("No free name"), std::string::npos) << e.what();
    }
    // 001234 is 4660 in decimal and so lies within the range searched. The same tool must find
    // this single gap, which shows that the failed attempt has not left it unusable.
    fs::remove(scratch.Host(kRoot) / "001234");
    EXPECT_TRUE(tool->CreateBackup(kRoot, "x", "p", "v", 9));
    EXPECT_EQ(tool->GetBackupFolder(), std::string(kRoot) + "001234\\");
}

} // namespace
