/*
 * Pins down the rules that decide which registry entries may be reported and how a problem is
 * described. The functions under test take plain strings and give an answer directly, so no
 * registry or file system is set up. The tests run through tables of cases, and SCOPED_TRACE names
 * the failing row. Many rows come in near pairs, one on each side of a rule's limit, so a rule
 * made slightly wider or narrower shows up at once.
 */
#include "RegCleanerRules.h"

#include <gtest/gtest.h>

namespace {

// Size, first and last entry are fixed for each table. The size also catches a forgotten comma,
// because C++ silently joins two neighbouring string literals into one entry.
TEST(RegCleanerRulesTest, LiteralTablesAreCompleteFromFirstToLast) {
    // Holds views, not copies: entries points into the tables that RuleTables() returns by
    // reference, so those must stay alive while the rows are used.
    struct Table {
        const char* name;
        std::span<const std::string_view> entries;
        std::size_t count;
        std::string_view first, last;
    };
    const TRuleTables& t = RuleTables();
    const Table tables[] = {
        {"value name contains", t.ValueNameContains, 5, "Backup", "Temp"},
        {"value name equals", t.ValueNameEquals, 5, "UserDbPath", "LogFile"},
        {"value and data contain", t.ValueDataContains, 5, "Log file", "\\logs"},
        {"key equals", t.KeyEquals, 14,
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Path\\ccApp.exe",
         "HKEY_LOCAL_MACHINE\\Software\\Clients\\JavaVM\\MSJavaVM\\InstallInfo"},
        {"key contains", t.KeyContains, 50, "LookInFolders", "Firewall"},
        {"combined contains", t.CombinedContains, 103, "{82D70786-7968-46EA-836D-203AEBCA4481}",
         "Genie-Soft\\OEBackup"},
        {"combined contains exactly", t.CombinedContainsExact, 2, "applications\\radrun.exe",
         "HPdigitalimaging.exe"},
        {"installer files", t.InstallerFiles, 15, "MOBB100.dll", "AutoRout.chm"},
        {"MRU words", t.MruWords, 9, "MRU", "player classic\\favorites"},
        {"protected second contains", t.ProtectedSecondContains, 10, "exefile", "device"},
        {"protected path contains", t.ProtectedPathContains, 2, "classes\\HKEY_CLASSES_ROOT\\",
         "FileExts\\OpenWithList"},
        {"protected roots", t.ProtectedRoots, 5, "HKEY_CURRENT_USER", "HKEY_USERS"},
        {"protected rests", t.ProtectedRests, 30, "software", "Applications\\unins000.exe"},
        {"protected seconds", t.ProtectedSeconds, 11, ".exe", "curfile"},
        {"protected endings", t.ProtectedEndings, 9, "\\.htc", "\\.cur"},
        {"protected file classes", t.ProtectedFileClasses, 8, "exefile", "vxdfile"},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        // ASSERT, not EXPECT: front() and back() on an empty span are undefined, so a table with a
        // wrong size must end the test before they are reached.
        ASSERT_EQ(table.entries.size(), table.count);
        EXPECT_EQ(table.entries.front(), table.first);
        EXPECT_EQ(table.entries.back(), table.last);
        // An empty string is contained in every text, so one empty entry in a "contains" table
        // would make its rule match everything.
        for (std::string_view entry : table.entries)
            EXPECT_FALSE(entry.empty());
    }
    // Odd entries stay as they stand.
    const auto& combined = t.CombinedContains;
    // The whole entry is looked up, letter O included, so tidying up its spelling in the table
    // fails here.
    EXPECT_NE(std::find(combined.begin(), combined.end(), "{74246BFC-11DO-ABEF-0020AF6BOB7A}"),
              combined.end());
    EXPECT_NE(std::find(t.ProtectedRests.begin(), t.ProtectedRests.end(), "Software\\ZIDidizov"),
              t.ProtectedRests.end());
}

TEST(RegCleanerRulesTest, WellFormedKeyPaths) {
    // A path needs a full root name, in any case, followed by a backslash; nothing has to follow
    // it, and blanks around the whole path are ignored. A component may begin with a blank, but
    // one that is empty or consists of a space or tab alone is refused, and so is a root name that
    // turns up again further in.
    const struct {
        const char* path;
        bool wellFormed;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software", true},
        {"HKEY_LOCAL_MACHINE\\", true},
        {"  HKEY_USERS\\x  ", true},
        {"hkey_current_user\\Software\\ x", true},
        {"HKEY_LOCAL_MACHINE", false},
        {"HKLM\\Software", false},
        {"HKEY_WHATEVER\\x", false},
        {"HKEY_LOCAL_MACHINE\\a\\\\b", false},
        {"HKEY_USERS\\x\\ \\y", false},
        {"HKEY_USERS\\x\\HKEY_USERS", false},
        {"HKEY_USERS\\x\\\t\\y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsWellFormedKeyPath(c.path), c.wellFormed);
    }
}

TEST(RegCleanerRulesTest, ProtectedKeys) {
    // Where a name stands decides. ".exe" protects a key as the second component or at the end of
    // the path, but not in the middle, as Vendor\.exe\Data shows. Likewise a user hive, CLSID or
    // CurrentVersion is protected itself while keys below it need not be. A path that is not well
    // formed, the empty one included, counts as protected, so doubt leads to leaving a key alone.
    const struct {
        const char* key;
        bool isProtected;
    } cases[] = {
        {"HKEY_USERS\\S-1-5-21-0-0-0-1000", true}, // a user hive itself
        {"HKEY_USERS\\S-1-5-21-0-0-0-1000\\", true},
        {"HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Vendor", false},
        {"HKEY_CLASSES_ROOT\\.exe", true},
        {"HKEY_CLASSES_ROOT\\.EXE\\shell", true},                      // second component ".exe"
        {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor\\.exe", true}, // ends in "\.exe"
        {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\.exe\\Data", false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT", true}, // without its space
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Vendor", false},
        {"HKEY_LOCAL_MACHINE\\Software\\", true},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion", true},
        {"HKEY_LOCAL_MACHINE", true},
        {"HKEY_CURRENT_USER\\Software\\Vendor", false},
        {"HKEY_CLASSES_ROOT\\exefile\\shell\\open", true},
        {"HKEY_CLASSES_ROOT\\CLSID", true},
        {"HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000001}", false},
        {"HKEY_CURRENT_USER\\Software\\Vendor\\FileExts\\OpenWithList", true},
        {"HKEY_LOCAL_MACHINE\\Devices\\Vendor", true}, // second contains "device"
        {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\dllfile", true},
        {"HKEY_CLASSES_ROOT\\txtfile\\shell", false},
        {"HKEY_CLASSES_ROOT\\Applications\\unins000.exe", true},
        {"HKLM\\Software\\Vendor", true}, // not a full path
        {"HKEY_CURRENT_USER\\Software\\\\Vendor", true},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(IsProtectedRegKey(c.key), c.isProtected);
    }
}

TEST(RegCleanerRulesTest, ExclusionRules) {
    const char* const vendor = "HKEY_CURRENT_USER\\Software\\Vendor";
    // passes is true when no rule excludes the entry. A single hit in key, value name or data is
    // enough to exclude it: "BackupDir" contains "Backup", and "run.LOG" is caught by its data.
    // The two radrun.exe rows differ because that table is matched with case, so "applications"
    // hits and "Applications" does not. The User Shell Folders key is excluded under HKEY_USERS
    // but passes under HKEY_CURRENT_USER. Below Control\Vendor, data naming an .ini file is
    // excluded while an .exe passes.
    const struct {
        const char* key;
        const char* valueName;
        const char* data;
        bool passes;
    } cases[] = {
        {vendor, "Path", "C:\\App\\app.exe", true},
        {vendor, "BackupDir", "C:\\x", false},
        {vendor, "logfile", "", false},
        {vendor, "Out", "C:\\app\\run.LOG", false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\", "x", "y",
         false},
        {"HKEY_CURRENT_USER\\Software\\AcmeAntiVirus", "p", "C:\\a.exe", false},
        {"HKEY_CLASSES_ROOT\\CLSID\\{82d70786-7968-46ea-836d-203aebca4481}", "", "x", false},
        {"HKEY_LOCAL_MACHINE\\Software\\classes\\applications\\radrun.exe\\x", "a", "b", false},
        {"HKEY_CURRENT_USER\\Software\\Applications\\radrun.exe\\x", "a", "b", true},
        {"HKEY_USERS\\S-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
         "Folders",
         "Personal", "C:\\x", false},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
         "Folders",
         "Personal", "C:\\x", true},
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Vendor", "OEMMapFile", "x",
         false},
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Vendor", "Cfg", "C:\\a.ini",
         false},
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Vendor", "Cfg", "C:\\a.exe",
         true},
        {vendor, "@", "device manager", false},
        {vendor, "Name", "Device Manager", true},
        {"HKEY_CURRENT_USER\\Software\\Mozilla\\Firefox", "Program Folder Path", "C:\\x", false},
        {"HKEY_CURRENT_USER\\Software\\Mozilla\\Firefox", "Install Path", "C:\\x", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products\\x", "Icon",
         "C:\\Windows\\Installer\\mfc42.dll", false},
    };
    for (const auto& c : cases) {
        // Key, value name and data are all in the trace because several rows share a key and
        // differ just in the other two.
        SCOPED_TRACE(std::string(c.key) + " | " + c.valueName + " : " + c.data);
        EXPECT_EQ(PassesExclusionRules(c.key, c.valueName, c.data), c.passes);
    }
}

TEST(RegCleanerRulesTest, MostRecentlyUsedNames) {
    // The text tested can be a key alone or key, value name and data joined by colons. The words
    // are found anywhere and in any case: "OpenSavemru" contains "MRU", and "Media Player
    // Classic\Favorites" contains "player classic\favorites".
    EXPECT_TRUE(IsMruName("HKEY_CURRENT_USER\\Software\\App\\Recent File List:File1:C:\\a"));
    EXPECT_TRUE(IsMruName("HKEY_CURRENT_USER\\Software\\App\\OpenSavemru"));
    EXPECT_TRUE(IsMruName("x\\Media Player Classic\\Favorites"));
    EXPECT_FALSE(IsMruName("HKEY_CURRENT_USER\\Software\\App:Path:C:\\a.exe"));
}

TEST(RegCleanerRulesTest, KindsGiveTheirDescriptionAndSeverity) {
    // The default texts serve as expected values, so rewording one of them does not break the rows
    // that read it from here. The literal "Invalid file or folder reference: " is the exception
    // and has to be kept in step.
    TCleanerLanguage language;
    // The target is used in two ways: an invalid reference appends it to a fixed text, while a COM
    // problem shows it in place of the general text when it is not empty. Start menu order and
    // open-with share one description but differ in severity. An unknown kind such as 100 gives an
    // error text and no severity instead of failing.
    const struct {
        std::int32_t kind;
        const char* target;
        std::string description, severity;
    } cases[] = {
        {pkUninstall, "", language.UninstallText, language.SeverityMedium},
        {pkInvalidReference, "C:\\gone.exe", "Invalid file or folder reference: C:\\gone.exe",
         language.SeverityHigh},
        {pkComObject, "", language.ComObjectText, language.SeverityMedium},
        {pkComObject, "Missing server x.dll", "Missing server x.dll", language.SeverityMedium},
        {pkStartMenuOrder, "", language.ProgramReferenceText, language.SeverityLow},
        {pkOpenWith, "", language.ProgramReferenceText, language.SeverityMedium},
        {pkSharedComponent, "", language.SharedComponentText, language.SeverityLow},
        {pkObsoleteSoftware, "", language.ObsoleteSoftwareText, language.SeverityLow},
        {pkHistory, "", language.HistoryText, language.SeverityNone},
        {100, "", "Internal error 091", language.SeverityNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Declared inside the loop because both are output parameters: a kind that left one unset
        // would give an empty string here, not the result of the row before.
        std::string description, severity;
        DescribeProblemKind(c.kind, c.target, language, description, severity);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(severity, c.severity);
    }
}

TEST(RegCleanerRulesTest, TheProgramsOwnKeysAndFolderAreItsOwn) {
    // A name must match a whole path component, in any case: the key that merely begins with the
    // program's name and the folder with " 2" added are not its own. The folder is recognized in
    // the data even with quotes and arguments around the program, and also as a value name without
    // its closing backslash.
    const struct {
        const char* key;
        const char* valueName;
        const char* data;
        bool own;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Quillstone Pro\\Settings", "", "", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
         "quillstone pro",
         "", "", true},
        {"HKEY_LOCAL_MACHINE\\Software\\kw38 Hollowtide write_access_test", "", "", true},
        {"HKEY_CURRENT_USER\\Software\\Quillstone Professional", "", "", false},
        {"HKEY_CURRENT_USER\\Software\\Vendor", "Tool",
         "\"C:\\Program Files\\Quillstone Pro\\quillstone.exe\" -x", true},
        {"HKEY_CURRENT_USER\\Software\\Vendor", "c:\\program files\\quillstone pro", "", true},
        {"HKEY_CURRENT_USER\\Software\\Vendor", "Tool",
         "C:\\Program Files\\Quillstone Pro 2\\a.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " | " + c.valueName + " : " + c.data);
        EXPECT_EQ(IsOwnProgramEntry(c.key, c.valueName, c.data), c.own);
    }
    // The closing backslash is part of the constant; without it, a plain prefix comparison would
    // also accept the neighbouring folder that ends in " 2".
    EXPECT_EQ(OwnProgramFolder, "C:\\Program Files\\Quillstone Pro\\");
}

} // namespace
