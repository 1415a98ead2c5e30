/*
 * Tests how lists of recently used names are recognised and how history rules are turned into
 * registry entries. The name tests call the filter functions directly. The fixture tests build a
 * prefix with planted hives and an archive of rules, open it, and then either run a whole scan
 * category or apply a single rule to a scanner that is never started. Expected results are texts
 * of the form "key|value : data", built by small helpers for both names of the user's hive. A last
 * test scans the demo system instead of the planted one.
 */
#include "HistoryScans.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "TraceScanSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TStringList ListOf(std::initializer_list<const char*> names) {
    TStringList list;
    for (const char* name : names)
        list.Add(name);
    return list;
}

// Copies the list into a vector so that gtest can compare it as a whole and print it on failure.
std::vector<std::string> LinesOf(const TStringList& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// Both ends are included: 1 to 6 gives six names. With `from` above `to` the list is empty.
TStringList Numbered(const std::string& stem, int from, int to) {
    TStringList list;
    for (int i = from; i <= to; ++i)
        list.Add(stem + std::to_string(i));
    return list;
}

// Four numbered names are too few to count as a list, five are enough. The kept names are expected
// in sorted order: Url3, Url1, Url5, Url2, Url4 come back as Url1 to Url5, without Options and
// Width between them. The order value MRUList is not kept beside its letters.
TEST(MruNames, OnlyNamesThatFormAListAreKept) {
    const struct Case {
        const char* What;
        TStringList Names;
        std::vector<std::string> Kept;
    } cases[] = {
        {"numbered files", Numbered("File", 1, 6), LinesOf(Numbered("File", 1, 6))},
        {"too short a list", Numbered("File", 1, 4), {}},
        {"a numbered group among settings",
         ListOf({"Url3", "Options", "Url1", "Url5", "Width", "Url2", "Url4"}),
         {"Url1", "Url2", "Url3", "Url4", "Url5"}},
        {"letters with their order value",
         ListOf({"e", "MRUList", "c", "a", "d", "b"}),
         {"a", "b", "c", "d", "e"}},
        {"settings that share nothing",
         ListOf({"Color", "Font", "Height", "Left", "Top", "Width"}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // FilterMruNames changes the list it is given, and the case is const, so it works on a
        // copy.
        TStringList names = c.Names;
        FilterMruNames(names);
        EXPECT_EQ(LinesOf(names), c.Kept);
    }
}

// Similarity needs more than a long common start: the two names of 21 characters differ in their
// last digit only and are still not similar, while "a" and "b" share nothing and are.
TEST(MruNames, SimilarNamesShareTheirStart) {
    const struct {
        const char* A;
        const char* B;
        bool Similar;
    } cases[] = {
        {"File1", "File2", true},
        {"a", "b", true},
        {"", "a", false},
        {"File1", "Folder", false},
        {"Recent File 1", "Recent File 10", true},
        {"ab", "abcdef", false},          // lengths too far apart
        {"XYabcdef", "ZWabcdef", false},  // the first two differ
        {"Document1", "document2", true}, // the shared start ignores case
        {"ThisIsAVeryLongName01", "ThisIsAVeryLongName02", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimilarNames(c.A, c.B), c.Similar) << c.A << " / " << c.B;
}

// A user with a word processor whose recent list names documents that
// exist, are missing, sit on a network drive or are no paths at all; lists
// that must stay (program files, a system folder, too short, too deep, an
// uninstall entry); and what the history rules below name.
const char* const UserBlocks = R"([Software\\DocVendor\\Writer\\Recent File List] 1700000000
"File1"="C:\\docs\\exists.txt"
"File2"="C:\\docs\\missing.txt"
"File3"="Z:\\share\\report.txt"
"File4"="a note, not a path"
"File5"="C:\\docs\\other.txt"
"File6"="C:\\docs\\budget.xls"

[Software\\DocVendor\\Writer\\Find MRU] 1700000000
"a"="alpha"
"b"="beta"
"c"="gamma"
"d"="delta"
"e"="epsilon"
"f"="zeta"
"MRUIndex"="fedcba"

[Software\\DocVendor\\Writer\\Settings] 1700000000
"LastFolder"="C:\\docs"
"Empty"=""

[Software\\DocVendor\\Writer\\Find] 1700000000
"MRUList"="ba"
"a"="first"
"b"="second"
"c"="not listed"

[Software\\DocVendor\\Writer\\Broken] 1700000000
"MRUList"=dword:00000001
"a"="first"

[Software\\DocVendor\\Writer\\Paths] 1700000000
"Path0"="C:\\docs"
"Path1"="C:\\docs\\more"
"Path-1"="C:\\old"
"PathX"="C:\\x"
"Pathology"="C:\\y"

[Software\\DocVendor\\Writer\\Only] 1700000000
"Kept"="1"

[Software\\DocVendor\\Small\\Recent] 1700000000
"File1"="C:\\docs\\a.txt"
"File2"="C:\\docs\\b.txt"
"File3"="C:\\docs\\c.txt"
"File4"="C:\\docs\\d.txt"

[Software\\DocVendor\\Launcher\\History] 1700000000
"Item1"="C:\\Program Files\\A\\a.exe"
"Item2"="C:\\Program Files\\B\\b.exe"
"Item3"="C:\\Program Files\\C\\c.exe"
"Item4"="C:\\docs\\d.txt"
"Item5"="C:\\docs\\e.txt"
"Item6"="C:\\docs\\f.txt"

[Software\\DocVendor\\Viewer\\Files] 1700000000
"File1"="C:\\docs\\a.txt"
"File2"="C:\\docs\\b.txt"
"File3"="C:\\windows\\readme.txt"
"File4"="C:\\docs\\d.txt"
"File5"="C:\\docs\\e.txt"
"File6"="C:\\docs\\f.txt"

[Software\\DocVendor\\Deep\\Deeper\\Recent] 1700000000
"File1"="C:\\docs\\a.txt"
"File2"="C:\\docs\\b.txt"
"File3"="C:\\docs\\c.txt"
"File4"="C:\\docs\\d.txt"
"File5"="C:\\docs\\e.txt"

[Software\\DocVendor\\Uninstall\\Recent] 1700000000
"File1"="C:\\docs\\a.txt"
"File2"="C:\\docs\\b.txt"
"File3"="C:\\docs\\c.txt"
"File4"="C:\\docs\\d.txt"
"File5"="C:\\docs\\e.txt"

[Software\\DocVendor\\Writer\\Sessions\\Session0] 1700000000

[Software\\DocVendor\\Writer\\Sessions\\Session1] 1700000000

[Software\\DocVendor\\Writer\\Sessions\\SessionX] 1700000000

[Software\\DocVendor\\Tree] 1700000000
"Top"="t"

[Software\\DocVendor\\Tree\\A] 1700000000
"x"="1"

[Software\\DocVendor\\Tree\\A\\B] 1700000000
"y"="2"
)";

// Puts the Settings key under the machine root as well, so that a rule key can be expanded to
// three places: machine, current user and the user's own hive.
const char* const SystemBlocks = R"([Software\\DocVendor\\Writer\\Settings] 1700000000
"LastFolder"="C:\\shared"
)";

// A line in double brackets starts a program, and its "Reg" sections are the rules. Reg4 names a
// listing value that is a number in the hive, Reg6 sets SubKeys only, and the Options section has
// a complete rule under a name without "Reg". The second program has no Software line. None of
// these may bring up the value Kept.
const char* const History =
    "[[Doc Writer]]\n"
    "[Header]\nAuthor=DocVendor\nSoftware=Doc Writer\n"
    "[Reg1]\nKey=Software\\DocVendor\\*\\Recent File List\nAllValues=True\n"
    "[Reg2]\nKey=Software\\DocVendor\\Writer\\Settings\nSingleValue=Empty\n"
    "[Reg3]\nKey=Software\\DocVendor\\Writer\\Find\nListingValue=MRUList\n"
    "[Reg4]\nKey=Software\\DocVendor\\Writer\\Broken\nListingValue=MRUList\n"
    "[Reg5]\nKey=Software\\DocVendor\\Writer\\Paths\nBaseValue=Path\n"
    "[Reg6]\nKey=Software\\DocVendor\\Writer\\Only\nSubKeys=True\n"
    "[Options]\nKey=Software\\DocVendor\\Writer\\Only\nAllValues=True\n"
    "[[No Name]]\n"
    "[Header]\nAuthor=Nobody\n"
    "[Reg1]\nKey=Software\\DocVendor\\Writer\\Only\nAllValues=True\n";

// Opens a fresh prefix for each test, with the planted hives, one existing document and the rule
// archive in its Settings folder.
class HistoryScansTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::MakeMiniPrefix(prefix.Path());
        qstest::AddDriveCFile(prefix.Path(), "docs/exists.txt", "x");
        qstest::WriteHives(prefix.Path(), SystemBlocks, UserBlocks);
        // The archive is locked with the default password of its kind, which the scan can open.
        // The test of a wrong password writes a second archive to another folder.
        qstest::WriteRuleArchive(
            prefix.Path() / "drive_c/qs/Settings", TRuleArchiveKind::HistoryCleaner, History,
            std::string(RuleArchiveInfo(TRuleArchiveKind::HistoryCleaner).Password.Default));
        // Comes after the hives are written, since the system is opened from what is on disk.
        system.Open(prefix.Path());
    }

    qstest::TempDir prefix;
    qstest::OpenedSystem system;
};

// One hive under two names: rules report a user's value under both, while the walk reports it
// under HKEY_CURRENT_USER only.
const std::string Writer = "HKEY_CURRENT_USER\\Software\\DocVendor\\Writer\\";
const std::string WriterOfUser = "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\DocVendor\\Writer\\";

// The group text expected for the recent list, under either name of the hive. It includes entries
// that exist, are missing or are no path, because the list is reported as a whole.
std::string RecentList(const std::string& writer) {
    const std::string list = writer + "Recent File List|";
    return list + "File1 : C:\\docs\\exists.txt\n" + list + "File2 : C:\\docs\\missing.txt\n" +
           list + "File3 : Z:\\share\\report.txt\n" + list + "File4 : a note, not a path\n" + list +
           "File5 : C:\\docs\\other.txt\n" + list + "File6 : C:\\docs\\budget.xls\n";
}

// MRUIndex stands before "a" because capitals sort before small letters. Here the order value
// belongs to the group.
std::string FindMru() {
    const std::string list = Writer + "Find MRU|";
    return list + "MRUIndex : fedcba\n" + list + "a : alpha\n" + list + "b : beta\n" + list +
           "c : gamma\n" + list + "d : delta\n" + list + "e : epsilon\n" + list + "f : zeta\n";
}

TEST_F(HistoryScansTest, TheWalkReportsRecentListsWhateverTheirEntriesName) {
    // No archive lies in this folder, so what is found comes from the walk alone. Of the planted
    // lists just two qualify. Small has four entries, for example, and three of Launcher's six
    // name program files.
    TScanOptions options = qstest::RuleScanOptions(12, "C:\\qs\\NoArchives\\");
    const qstest::TScanRecord record = qstest::RunCategory(options);
    EXPECT_EQ(qstest::GroupBlocks(record),
              (std::vector<std::string>{FindMru(), RecentList(Writer)}))
        << qstest::RecordText(record);
    // Kind 112 marks the groups that the walk makes.
    for (const TFoundGroup& found : record.Groups)
        EXPECT_EQ(found.Group->FirstKind(), 112);
}

// Category 15 sees the same hives, but the planted lists lie too far below the software roots for
// it. It finds nothing and still reports its end once.
TEST_F(HistoryScansTest, TheShallowWalkStaysAtTheSoftwareRoots) {
    const qstest::TScanRecord record = qstest::RunCategory(qstest::RuleScanOptions(15));
    EXPECT_TRUE(record.Groups.empty()) << qstest::RecordText(record);
    EXPECT_EQ(record.DoneCount, 1);
}

TEST_F(HistoryScansTest, EachProgramsHistoryRulesMakeOneGroupAndAWrongKindSkipsOnlyItsRule) {
    const qstest::TScanRecord record = qstest::RunCategory(qstest::RuleScanOptions(12));
    const std::vector<std::string> blocks = qstest::GroupBlocks(record);
    // Two groups come from the walk and one from the rules of Doc Writer. The program without a
    // Software line adds none, or there would be four.
    ASSERT_EQ(blocks.size(), 3u) << qstest::RecordText(record);
    std::string rules;
    // Only the block made by the rules holds the Paths key, so that text picks it out from the
    // walk's two.
    for (const std::string& block : blocks)
        if (block.find("Paths|") != std::string::npos) rules = block;
    // The "*" rule under both names of the user's hive; the listed values
    // and their listing value; numbered values; no empty single value, no
    // rule of a section without "Reg", nothing of a rule that names no mode.
    const auto ruled = [](const std::string& writer) {
        // MRUList is "ba", so a and b are expected and c, which it does not list, is left out. For
        // the base name Path the test expects Path0, Path1 and also PathX, but neither Path-1 nor
        // Pathology.
        const std::string find = writer + "Find|", paths = writer + "Paths|";
        return find + "MRUList : ba\n" + find + "a : first\n" + find + "b : second\n" + paths +
               "Path0 : C:\\docs\n" + paths + "Path1 : C:\\docs\\more\n" + paths +
               "PathX : C:\\x\n" + RecentList(writer);
    };
    EXPECT_EQ(rules, ruled(Writer) + ruled(WriterOfUser));
}

// Both folders must give the same outcome: the walk's two groups stay, and a debug text names the
// archive and says that no rules were loaded.
TEST_F(HistoryScansTest, AMissingHistoryArchiveOrAWrongPasswordLeavesTheWalksResults) {
    qstest::WriteRuleArchive(prefix.Path() / "drive_c/qs/Wrong", TRuleArchiveKind::HistoryCleaner,
                             History, "not the password");
    for (const char* folder : {"C:\\qs\\Wrong\\", "C:\\qs\\Nothing\\"}) {
        SCOPED_TRACE(folder);
        const qstest::TScanRecord record = qstest::RunCategory(qstest::RuleScanOptions(12, folder));
        EXPECT_EQ(record.Groups.size(), 2u);
        const bool said = std::any_of(
            record.DebugTexts.begin(), record.DebugTexts.end(), [](const std::string& text) {
                return text.find("HistoryCleaner.xdat") != std::string::npos &&
                       text.find("no rules loaded") != std::string::npos;
            });
        EXPECT_TRUE(said) << ::testing::PrintToString(record.DebugTexts);
    }
}

// Applies one rule directly, without running the scan, so the order of the entries can be seen
// before they are made into groups.
TEST_F(HistoryScansTest, AWholeTreeRuleListsTheDeepestKeysFirst) {
    TRegCleaner scanner(qstest::RuleScanOptions(0));
    TRegDataList entries;
    ApplyHistoryRule(scanner, "Key=Software\\DocVendor\\Tree\r\nAllData=True\r\n", entries);
    std::vector<std::string> lines;
    for (int i = 0; i < entries.Count(); ++i) {
        const TRegDataItem item = entries.GetItem(i);
        // Whole keys are written as "|*". Values are written with their data, which is empty for
        // these entries although the hive holds "1", "2" and "t".
        lines.push_back(item.KeyPath +
                        (item.KeyOnly ? "|*" : "|" + item.ValueName + "=" + item.Data));
    }
    // For each root the order is A\B, then A, then Tree, and within a key its values precede the
    // key itself. Taken in this order, a key is reached only after everything below it. Tree, the
    // key the rule names, gives its value Top but no whole-key entry.
    std::vector<std::string> expected;
    for (const std::string root : {"HKEY_CURRENT_USER\\Software\\DocVendor\\Tree",
                                   "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\DocVendor\\Tree"})
        for (const std::string& line : {root + "\\A\\B|y=", root + "\\A\\B|*",
                                        root + "\\A|x=", root + "\\A|*", root + "|Top="})
            expected.push_back(line);
    EXPECT_EQ(lines, expected);
}

TEST_F(HistoryScansTest, NumberedSubKeysAreWholeKeys) {
    TRegCleaner scanner(qstest::RuleScanOptions(0));
    TRegDataList entries;
    // The base name is in small letters and stands before the Key line. It still matches Session0
    // and Session1, but not SessionX, which has no number.
    ApplyHistoryRule(scanner, "SubKeyBase=session\r\nKey=Software\\DocVendor\\Writer\\Sessions\r\n",
                     entries);
    std::vector<std::string> keys;
    for (int i = 0; i < entries.Count(); ++i)
        if (entries.GetItem(i).KeyOnly) keys.push_back(entries.GetItem(i).KeyPath);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        Writer + "Sessions\\Session0", Writer + "Sessions\\Session1",
                        WriterOfUser + "Sessions\\Session0", WriterOfUser + "Sessions\\Session1"}));
}

// Roots where the key does not exist are left out: Settings is found in three places, a vendor
// that exists nowhere gives an empty list.
TEST_F(HistoryScansTest, ARuleKeyStandsForItsKeyUnderEveryRoot) {
    TRegCleaner scanner(qstest::RuleScanOptions(0));
    EXPECT_EQ(ExpandRuleKey(scanner, "Software\\DocVendor\\Writer\\Settings"),
              (std::vector<std::string>{
                  "HKEY_LOCAL_MACHINE\\Software\\DocVendor\\Writer\\Settings",
                  "HKEY_CURRENT_USER\\Software\\DocVendor\\Writer\\Settings",
                  WriterOfUser + "Settings",
              }));
    // A leading backslash is accepted. The "*" stands for one level and the rest must match whole
    // names, so Deep\Deeper\Recent and Writer\Recent File List are not in the result.
    EXPECT_EQ(ExpandRuleKey(scanner, "\\Software\\DocVendor\\*\\Recent"),
              (std::vector<std::string>{
                  "HKEY_CURRENT_USER\\Software\\DocVendor\\Small\\Recent",
                  "HKEY_CURRENT_USER\\Software\\DocVendor\\Uninstall\\Recent",
                  "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\DocVendor\\Small\\Recent",
                  "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\DocVendor\\Uninstall\\Recent",
              }));
    EXPECT_TRUE(ExpandRuleKey(scanner, "Software\\NoSuchVendor").empty());
}

TEST_F(HistoryScansTest, TheShareOfProgramFiles) {
    // An empty list has a share of 0, so no division by its count may take place.
    EXPECT_EQ(ExecutableShare(TStringList()), 0);
    // x.exe and z.DLL count, the latter despite quotes, capitals and an argument. The text that is
    // no path still counts in the total: 2 of 4 is 50.
    EXPECT_EQ(
        ExecutableShare(ListOf({"C:\\a\\x.exe", "C:\\a\\y.txt", "\"C:\\a\\z.DLL\" /s", "no path"})),
        50);
    TStringList eight = Numbered("C:\\docs\\file", 1, 7);
    eight.Add("C:\\a\\tool.exe");
    EXPECT_EQ(ExecutableShare(eight), 12); // 12.5, halves to even
}

using DemoSystemHistory = qstest::DemoSystemScan;

TEST_F(DemoSystemHistory, ThePlantedRecentListAndWinRarsHistoryAreFound) {
    const qstest::TScanRecord record = Scan(12);
    const std::string text = qstest::RecordText(record);
    ASSERT_EQ(record.Groups.size(), 2u) << text;
    const std::string writer =
        "HKEY_CURRENT_USER\\Software\\Demo Software\\Demo Writer\\Recent File List|File";
    // Checks that each of the five planted entries is present by name. Their data is not compared.
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(text.find(writer + std::to_string(i) + " : "), std::string::npos) << i;
    for (const char* planted : {
             "HKEY_CURRENT_USER\\Software\\WinRAR\\ArcHistory|0 : "
             "C:\\users\\demo\\Documents\\letters.zip\n",
             "HKEY_CURRENT_USER\\Software\\WinRAR\\ArcHistory|1 : "
             "C:\\users\\demo\\Documents\\photos.rar\n",
             "HKEY_CURRENT_USER\\Software\\WinRAR\\DialogEditHistory\\ExtrPath|0 : "
             "C:\\users\\demo\\Documents\\photos\n",
         })
        EXPECT_NE(text.find(planted), std::string::npos) << planted;
}

} // namespace
