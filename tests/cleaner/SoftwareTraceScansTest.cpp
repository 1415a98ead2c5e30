/*
 * Checks the scans for leftovers of removed software: category 6 judges vendor keys by the files
 * they name, category 7 follows the key lists of a rule archive. The fixture writes two program
 * files, both hives and an enciphered archive into a small prefix, then opens it as the system
 * under test. Some tests call the judging functions on a scanner that is never started; others run
 * a category to its end and compare the recorded groups. The key and path shape tests need no
 * system at all, and the last tests use the demo system.
 */
#include "SoftwareTraceScans.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "SettingsManagerUnit.h"
#include "TestSupport.h"
#include "TraceScanSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qstest::GroupBlocks;

// GoneSoft's tool was deleted with its folder; KeptSoft's is still there.
// OtherVendor has a key of the same name as the gone tool.
std::string SystemBlocks() {
    // The raw string keeps both backslashes of each pair, which is how the hive text escapes one
    // separator. The loop further down uses an ordinary literal and so needs four in the source
    // for the same two.
    std::string blocks = R"([Software\\GoneSoft\\Gone Tool] 1700000000
"Path"="C:\\Program Files\\Gone Tool\\gonetool.exe"

[Software\\KeptSoft\\Kept Tool] 1700000000
"Path"="C:\\Program Files\\Kept Tool\\kepttool.exe"
"Help"="C:\\Program Files\\Kept Tool\\gone.chm"

[Software\\EmptyVendor] 1700000000

[Software\\OnlyExisting] 1700000000
@="C:\\Program Files\\Kept Tool\\kepttool.exe"

[Software\\MissingDefault] 1700000000
@="C:\\Program Files\\Lost\\lost.dat"

[Software\\SysOnly] 1700000000
"Dll"="C:\\windows\\system32\\gone.dll"

[Software\\windows 3.1 MIGRATION status] 1700000000
"Path"="C:\\Program Files\\Old\\old.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone Tool] 1700000000
"DisplayName"="Gone Tool"
"UninstallString"="C:\\Program Files\\Gone Tool\\uninstall.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kept Tool] 1700000000
"DisplayName"="Kept Tool"
"UninstallString"="C:\\Program Files\\Kept Tool\\kepttool.exe /uninstall"

[Software\\Classes\\GoneTool.Document] 1700000000

[Software\\Classes\\KeptTool.Document] 1700000000
@="Kept Tool Document"
)";
    // A vendor tree of 51 keys, all of whose paths are missing.
    for (int i = 0; i < 50; ++i)
        blocks += "\n[Software\\\\BigVendor\\\\K" + std::to_string(i) +
                  "] 1700000000\n\"Path\"=\"C:\\\\Program Files\\\\Big\\\\big" + std::to_string(i) +
                  ".exe\"\n";
    // BigVendor has no block of its own; it exists as the parent of K0 to K49, which makes 50 + 1
    // = 51 keys.
    return blocks;
}

// OtherVendor's key must survive both scans. By the weights the scoring test below fixes, its
// missing other.exe and skin.dat count 4 + 1 = 5 as long as neither names the program, while the
// present kepttool.exe counts 6. Dropping the "Data" value would leave nothing but missing files.
const char* const UserBlocks = R"([Software\\GoneSoft\\Gone Tool] 1700000000
"LastFile"="C:\\Program Files\\Gone Tool\\gonetool.exe"

[Software\\OtherVendor\\Gone Tool] 1700000000
"Path"="C:\\Program Files\\Other\\other.exe"
"Skin"="C:\\Program Files\\Other\\skin.dat"
"Data"="C:\\Program Files\\Kept Tool\\kepttool.exe"
)";

// The gone tool's keys, one through a root abbreviation and one through a
// registry macro, and a key that is not there; the kept tool's class key
// speaks for it, whatever its values say.
const char* const MetaDb = "[[Gone Tool]]\n"
                           "[H]\nSoftware=Gone Tool\n"
                           "[k]\n"
                           "0=HKLM\\Software\\GoneSoft\\Gone Tool\n"
                           "1=HKEY_CURRENT_USER\\Software\\GoneSoft\\Gone Tool\n"
                           "2=HKLM\\%bk10%\\Gone Tool\n"
                           "3=HKEY_CLASSES_ROOT\\GoneTool.Document\n"
                           "4=HKEY_LOCAL_MACHINE\\Software\\GoneSoft\\Not There\n"
                           "[e0]\nk=HKEY_LOCAL_MACHINE\\Software\\GoneSoft\\Gone Tool\ne=Path\n"
                           "[e1]\nk=HKEY_CURRENT_USER\\Software\\GoneSoft\\Gone Tool\ne=LastFile\n"
                           "[[Kept Tool]]\n"
                           "[H]\nSoftware=Kept Tool\n"
                           "[k]\n"
                           "0=HKEY_LOCAL_MACHINE\\Software\\KeptSoft\\Kept Tool\n"
                           "1=HKEY_LOCAL_MACHINE\\%bk10%\\Kept Tool\n"
                           "2=HKEY_CLASSES_ROOT\\KeptTool.Document\n"
                           "[e0]\nk=HKEY_LOCAL_MACHINE\\Software\\KeptSoft\\Kept Tool\ne=Help\n";

class SoftwareTraceScansTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::MakeMiniPrefix(prefix.Path());
        // These two files decide what counts as present: kepttool.exe backs the kept entries of
        // the hives, acme.exe the scoring test. Their two-byte content is enough, since no test
        // here runs them.
        qstest::AddDriveCFile(prefix.Path(), "Program Files/Kept Tool/kepttool.exe", "MZ");
        qstest::AddDriveCFile(prefix.Path(), "Program Files/Acme/acme.exe", "MZ");
        qstest::WriteHives(prefix.Path(), SystemBlocks(), UserBlocks);
        // The default password is used so that a scan without any password setting can read the
        // archive.
        qstest::WriteRuleArchive(
            SettingsFolder(), TRuleArchiveKind::MetaDb, MetaDb,
            std::string(RuleArchiveInfo(TRuleArchiveKind::MetaDb).Password.Default));
        system.Open(prefix.Path());
    }

    // The host side of kFixtureSettingsDir, C:\qs\Settings\. Both have to name the same folder, or
    // RuleScanOptions would point a scan away from the archive written here.
    std::filesystem::path SettingsFolder() const { return prefix.Path() / "drive_c/qs/Settings"; }

    // The keys of the groups' own items, sorted.
    static std::vector<std::string> HeadKeys(const qstest::TScanRecord& record) {
        std::vector<std::string> keys;
        for (const TFoundGroup& found : record.Groups)
            keys.push_back(found.Group->FirstKey());
        // Sorted so that the expected lists do not depend on the order in which the scan delivers
        // its groups.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Declared before the system so that it is destroyed after it: the folder outlasts the system
    // opened on it.
    qstest::TempDir prefix;
    qstest::OpenedSystem system;
};

TEST_F(SoftwareTraceScansTest, KeyTreesAreJudgedByTheFilesTheirTextsName) {
    // This scanner is never started, so its category 0 does not matter; it only lends its options
    // and search folders to the judging calls. Those folders include the Windows folder, where the
    // file of the SysOnly case lies.
    TRegCleaner scanner(qstest::RuleScanOptions(0));
    scanner.SetSearchFolders(qstest::ShellSearchFolders());
    struct Case {
        const char* Key;
        bool Software, KnownProgram, FileType;
    };
    // EmptyVendor and SysOnly both lack usable evidence but differ in outcome: a key without texts
    // may go as a software key or known program, one whose text proves nothing stays.
    // MissingDefault shows that a single missing file of the lowest weight, 1 against 0, is enough
    // in all three modes. BigVendor names 50 missing programs, so its size is what keeps it, and
    // an absent key is not treated like an empty one.
    const Case cases[] = {
        // No texts at all: no evidence either way.
        {"HKEY_LOCAL_MACHINE\\Software\\EmptyVendor", true, true, false},
        // A file that exists proves the key in use.
        {"HKEY_LOCAL_MACHINE\\Software\\OnlyExisting", false, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\MissingDefault", true, true, true},
        // A file of the Windows folder says nothing about a program.
        {"HKEY_LOCAL_MACHINE\\Software\\SysOnly", false, false, false},
        // Too large a tree is never judged.
        {"HKEY_LOCAL_MACHINE\\Software\\BigVendor", false, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Not There", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(IsKeyObsolete(scanner, c.Key, "", omSoftwareKey), c.Software);
        EXPECT_EQ(IsKeyObsolete(scanner, c.Key, "", omKnownProgram), c.KnownProgram);
        EXPECT_EQ(IsKeyObsolete(scanner, c.Key, "", omFileType), c.FileType);
    }
}

TEST_F(SoftwareTraceScansTest, AMissingProgramFileThatNamesTheProgramWeighsMost) {
    // No search folders are set: none of the paths below lies in the Windows folder or a temporary
    // one, so the weights are seen by themselves.
    TRegCleaner scanner(qstest::RuleScanOptions(0));
    TStringList texts;
    texts.Add("C:\\Program Files\\Gone Tool\\gonetool.exe"); // named and a program: 10
    texts.Add("C:\\Program Files\\Lost\\lost.exe");          // a program: 4
    texts.Add("C:\\Program Files\\Lost\\lost.dat");          // neither: 1
    texts.Add("C:\\Program Files\\Acme\\acme.exe");          // present, a program: 6
    texts.Add("no path here");
    texts.Add("  ");
    TObsoleteEvidence evidence;
    ScoreKeyTexts(scanner, texts, "Gone Tool", evidence);
    // The sum 10 + 4 + 1. A present program weighs 6, so it outweighs one missing program that is
    // not named (4) but not one that is (10).
    EXPECT_EQ(evidence.Missing, 15);
    EXPECT_EQ(evidence.Present, 6);
    // Six texts go in and only the blank one is not counted. "no path here" is counted although it
    // adds weight to neither side.
    EXPECT_EQ(evidence.Texts, 5);
}

TEST_F(SoftwareTraceScansTest, ObsoleteVendorKeysAreReportedAndLookAlikesStay) {
    const qstest::TScanRecord record = qstest::RunCategory(qstest::RuleScanOptions(6));
    // GoneSoft is reported as a whole vendor key although its values sit one level deeper, in Gone
    // Tool. KeptSoft stays because its existing program outweighs the missing help file. The
    // "windows 3.1 MIGRATION status" key stays too, even though the one file it names is missing.
    EXPECT_EQ(HeadKeys(record), (std::vector<std::string>{
                                    "HKEY_CURRENT_USER\\Software\\GoneSoft",
                                    "HKEY_LOCAL_MACHINE\\Software\\EmptyVendor",
                                    "HKEY_LOCAL_MACHINE\\Software\\GoneSoft",
                                    "HKEY_LOCAL_MACHINE\\Software\\MissingDefault",
                                }));
    for (const TFoundGroup& found : record.Groups)
        EXPECT_EQ(found.Group->FirstKind(), 111);
}

TEST_F(SoftwareTraceScansTest, AGoneProgramsTracesAreOneGroupAndAnInstalledOnesStay) {
    const qstest::TScanRecord record = qstest::RunCategory(qstest::RuleScanOptions(7));
    // Keys named through a macro keep the macro's letter case.
    const std::string uninstall = "software\\microsoft\\windows\\currentversion\\Uninstall\\Gone "
                                  "Tool";
    const std::string gone = "C:\\Program Files\\Gone Tool\\";
    ASSERT_EQ(record.Groups.size(), 1u) << qstest::RecordText(record);
    // The lines are sorted by byte, so "HKEY_" comes before "Hkey_", the spelling that the HKLM
    // abbreviation expands to. Rules 0 and 2 give the "Hkey_" key lines, while the value lines
    // carry the capital root name. The class key appears twice, under HKEY_CLASSES_ROOT and under
    // Software\classes. Rule 4 names an absent key and adds no line, and OtherVendor's key of the
    // same name is in no rule.
    EXPECT_EQ(qstest::GroupLines(*record.Groups[0].Group),
              "HKEY_CLASSES_ROOT\\GoneTool.Document|*\n"
              "HKEY_CURRENT_USER\\Software\\GoneSoft\\Gone Tool|*\n"
              "HKEY_CURRENT_USER\\Software\\GoneSoft\\Gone Tool|LastFile : " +
                  gone + "gonetool.exe\n" +
                  "HKEY_LOCAL_MACHINE\\Software\\GoneSoft\\Gone Tool|Path : " + gone +
                  "gonetool.exe\n" +
                  "HKEY_LOCAL_MACHINE\\Software\\classes\\GoneTool.Document|*\n"
                  "HKEY_LOCAL_MACHINE\\" +
                  uninstall + "|DisplayName : Gone Tool\n" + "HKEY_LOCAL_MACHINE\\" + uninstall +
                  "|UninstallString : " + gone + "uninstall.exe\n" +
                  "Hkey_local_machine\\Software\\GoneSoft\\Gone Tool|*\n"
                  "Hkey_local_machine\\" +
                  uninstall + "|*\n");
    EXPECT_EQ(record.Groups[0].Group->FirstKind(), 111);
    // Reading the archive and its password setting wrote nothing beside it.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"MetaDB.xdat"});
}

TEST_F(SoftwareTraceScansTest, AMissingArchiveOrAWrongPasswordGivesNoRulesAndSaysWhy) {
    // The folder is made but left empty, so this case is about a missing archive and not about a
    // missing folder.
    std::filesystem::create_directories(prefix.Path() / "drive_c/qs/Empty");
    qstest::WriteRuleArchive(prefix.Path() / "drive_c/qs/Wrong", TRuleArchiveKind::MetaDb, MetaDb,
                             "not the password");
    struct Case {
        const char* Folder;
        const char* Says;
    };
    for (const Case& c : {Case{"C:\\qs\\Empty\\", "is missing"},
                          Case{"C:\\qs\\Wrong\\", "wrong password"}, Case{"", "is missing"}}) {
        SCOPED_TRACE(c.Folder);
        const qstest::TScanRecord record =
            qstest::RunCategory(qstest::RuleScanOptions(7, c.Folder));
        EXPECT_TRUE(record.Groups.empty());
        // Having no rules must not stop the scan from ending in the normal way: its end is still
        // reported, and exactly once.
        EXPECT_EQ(record.DoneCount, 1);
        // One and the same text has to hold both the file name and the reason; two texts with one
        // half each do not pass.
        const bool said = std::any_of(record.DebugTexts.begin(), record.DebugTexts.end(),
                                      [&](const std::string& text) {
                                          return text.find("MetaDB.xdat") != std::string::npos &&
                                                 text.find(c.Says) != std::string::npos;
                                      });
        EXPECT_TRUE(said) << ::testing::PrintToString(record.DebugTexts);
    }
}

TEST_F(SoftwareTraceScansTest, TheArchivePasswordIsASetting) {
    const TRuleArchiveSetting& setting = RuleArchiveInfo(TRuleArchiveKind::MetaDb).Password;
    // Replaces the archive that SetUp wrote, so the default password no longer fits and the scan
    // depends on the setting.
    qstest::WriteRuleArchive(SettingsFolder(), TRuleArchiveKind::MetaDb, MetaDb, "s3cond");
    {
        // The manager lives only inside this block and is not handed to the scan, which therefore
        // has to find the password in the stored settings. These lie in the same folder as the
        // archive.
        TSettingsManager settings("C:\\qs\\Settings\\");
        settings.WriteString(setting.SettingsName, setting.Section, setting.Key, "s3cond");
    }
    // One group, as with the default password. A password that does not fit would give none, as
    // the test above shows.
    EXPECT_EQ(qstest::RunCategory(qstest::RuleScanOptions(7)).Groups.size(), 1u);
}

TEST(TraceKeyShapes, VendorRegistrationAndClassKeys) {
    struct Case {
        const char* Key;
        bool Vendor, Registration, ClassRoot;
    };
    // A vendor key lies one or two levels below Software in the machine or user root;
    // Vendor\Tool\Deep is a third level and fails, as does Software itself. Letter case and a
    // trailing backslash make no difference. A class key is a direct child of HKEY_CLASSES_ROOT,
    // so neither Applications\tool.exe nor Tool.Document\shell is one.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Vendor", true, false, false},
        {"hkey_current_user\\software\\Vendor\\Tool\\", true, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool\\Deep", false, false, false},
        {"HKEY_LOCAL_MACHINE\\Software", false, false, false},
        {"HKEY_USERS\\Software\\Vendor", false, false, false},
        {"HKEY_CLASSES_ROOT\\Applications\\tool.exe", false, true, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\t.exe",
         false, true, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", false,
         true, false},
        {"HKEY_CLASSES_ROOT\\Tool.Document", false, false, true},
        {"Hkey_classes_root\\Tool.Document\\shell", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(IsSoftwareVendorKey(c.Key), c.Vendor);
        EXPECT_EQ(IsAppRegistrationKey(c.Key), c.Registration);
        EXPECT_EQ(IsClassRootSubKey(c.Key), c.ClassRoot);
    }
}

TEST(TraceKeyShapes, PathsThatProveNothing) {
    TStringList folders;
    // One folder is given without a trailing backslash and one with it, because the search folders
    // may come in either form.
    folders.Add("C:\\windows");
    folders.Add("C:\\users\\me\\Temp\\");
    // The Temporary Internet Files path lies below neither listed folder, so it has to be
    // recognised by its own name.
    const struct {
        const char* Path;
        bool Proves;
    } cases[] = {
        {"C:\\Program Files\\Tool\\tool.exe", true},
        {"C:\\", false},
        {"C:\\Tool", false}, // a first-level folder
        {"C:\\windows\\system32\\x.dll", false},
        {"C:\\users\\me\\Temp", false}, // the folder itself, without its "\"
        {"C:\\users\\me\\Local\\Temporary Internet Files\\x.htm", false},
        {"C:\\users\\me\\Documents\\a.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // The table states whether a path proves something, which is the opposite of what the
        // function returns, hence the negation.
        EXPECT_EQ(!IsSystemOrTempPath(c.Path, folders), c.Proves);
    }
}

using DemoSystemTraces = qstest::DemoSystemScan;

TEST_F(DemoSystemTraces, EachMacroIsExpandedOnceAndFoldersAreThoseOfTheSystem) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"HKCU\\Software\\HKCU", "Hkey_current_user\\Software\\HKCU"},
        {"hkcu\\x", "Hkey_current_user\\x"},
        {"HKLM\\%BK07%\\tool.exe",
         "Hkey_local_machine\\software\\microsoft\\windows\\currentversion\\app paths\\tool.exe"},
        {"HKCR\\.txt\\%bk15%", "Hkey_classes_root\\.txt\\shell\\open\\command"},
        {"%USERPROFILE%\\tool.ini", "C:\\users\\demo\\tool.ini"},
        {"%WinDir%\\tool.ini", "C:\\windows\\tool.ini"},
        {"%CommonProgramFiles%\\Tool", "C:\\Program Files\\Common Files\\Tool"},
        {"no macros", "no macros"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTraceMacros(c.In), c.Out) << c.In;
}

TEST_F(DemoSystemTraces, ThePlantedObsoleteSoftwareIsFound) {
    const qstest::TScanRecord record = Scan(6);
    std::vector<std::string> keys;
    for (const TFoundGroup& found : record.Groups)
        keys.push_back(found.Group->FirstKey());
    std::sort(keys.begin(), keys.end());
    // WinRAR's key under HKEY_CURRENT_USER is not among these, yet the category 7 test below
    // expects it: a rule can lead to a key that category 6 does not report.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "HKEY_CURRENT_USER\\Software\\Tidy Imaging",
                        "HKEY_CURRENT_USER\\Software\\Winamp",
                        "HKEY_LOCAL_MACHINE\\Software\\Tidy Imaging",
                        "HKEY_LOCAL_MACHINE\\Software\\WinRAR",
                    }));
}

TEST_F(DemoSystemTraces, ThePlantedTracesOfGoneProgramsAreFoundAndNotepadPlusPlusStays) {
    const qstest::TScanRecord record = Scan(7);
    const std::string text = qstest::RecordText(record);
    // One group for each gone program, WinRAR and Winamp, however many keys and values each one
    // left behind.
    ASSERT_EQ(record.Groups.size(), 2u) << text;
    const std::string uninstall =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // Each planted line is searched for by itself, so the groups may hold further lines. The line
    // break added to the search makes the match run to the end of a line.
    for (const std::string& planted : std::vector<std::string>{
             "HKEY_LOCAL_MACHINE\\Software\\WinRAR|*",
             "HKEY_CURRENT_USER\\Software\\WinRAR|*",
             uninstall + "WinRAR archiver|*",
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
             "Paths\\WinRAR.exe|*",
             "HKEY_CLASSES_ROOT\\WinRAR|*",
             "HKEY_LOCAL_MACHINE\\Software\\WinRAR|exe32 : C:\\Program Files\\WinRAR\\WinRAR.exe",
             uninstall +
                 "WinRAR archiver|UninstallString : C:\\Program Files\\WinRAR\\uninstall.exe",
             "HKEY_CURRENT_USER\\Software\\Winamp|*",
             uninstall + "Winamp|*",
             "HKEY_CLASSES_ROOT\\Applications\\winamp.exe|*",
             "HKEY_CLASSES_ROOT\\Winamp.File|*",
             uninstall + "Winamp|UninstallString : \"C:\\Program Files\\Winamp\\UninstWA.exe\"",
         })
        EXPECT_NE(text.find(planted + "\n"), std::string::npos) << planted;
    EXPECT_EQ(text.find("Notepad++"), std::string::npos);
}

} // namespace
