/*
 * Tests the cleaner's result tree and the runs that start from it on a scratch drive with one
 * small registry key. Item and Group build findings by hand, AddGroup files them under a category,
 * and a test selects nodes before it calls Fix, Remove or another action. RunHost collects what a
 * run would show the user, and ValueExists and Raw read the registry directly to see what really
 * changed. CheckingObserver follows the tree's own change notices and compares them with its row
 * counts.
 */
#include "CleanerResults.h"

#include "CleanerTestSupport.h"
#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "Registry.h"
#include "ScratchDrive.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles = "HKEY_CURRENT_USER\\Software\\Fixture\\Files";

// Puts the header of a Wine registry file before the given blocks. Backslashes are escaped twice,
// once for C++ and once for the hive format: four in the source are two in the file and one in the
// key path.
std::string UserHive(const std::string& blocks) {
    return "WINE REGISTRY Version 2\n;; All keys relative to "
           "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n" +
           blocks;
}

TRegCleanerDataItem Item(const std::string& key, const std::string& valueName,
                         const std::string& data, std::uint8_t location, std::int32_t kind = 102) {
    TRegCleanerDataItem item;
    item.Key = item.DisplayKey = key;
    item.ValueName = valueName;
    item.Data = data;
    item.Kind = kind;
    item.Severity = "High";
    item.Description = "Invalid file or folder reference";
    item.KeyOnly = valueName == "<Key>";
    if (location != 0)
        item.Reference = {location == 1 ? valueName : data, key, valueName, location};
    return item;
}

std::unique_ptr<TRegCleanerDataList> Group(std::initializer_list<TRegCleanerDataItem> items) {
    auto group = std::make_unique<TRegCleanerDataList>(10);
    for (const TRegCleanerDataItem& item : items)
        group->Add(item);
    return group;
}

// Errors and input errors add up over all the runs of a test, while the summary keeps only the
// last text.
class RunHost : public TResultsRunHost {
  public:
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowInputErrors(const std::vector<std::string>& errors) override {
        InputErrors.insert(InputErrors.end(), errors.begin(), errors.end());
    }
    void ShowSummary(const std::string& text) override { Summary = text; }
    std::vector<std::string> Errors, InputErrors;
    std::string Summary;
};

// A scratch system: the key HKCU\Software\Fixture\Files with a shared-DLL
// style value (the path is the name, a DWORD the data), the file moved to
// C:\Apps\Tool\tool.exe and known to the file cache.
class CleanerResultsTest : public ::testing::Test {
  protected:
    CleanerResultsTest()
        : scratch_(UserHive("[Software\\\\Fixture\\\\Files] 1797660387\n"
                            "\"C:\\\\Old\\\\tool.exe\"=dword:00000003\n"
                            "\"Path\"=str(2):\"C:\\\\Old\\\\tool.exe -x\"\n"
                            "\"Note\"=\"kept\"\n"
                            "\"Bad\\nName\"=\"C:\\\\Old\\\\gone.exe\"\n")) {
        fs::create_directories(scratch_.Host("C:\\Apps\\Tool"));
        qstest::WriteFileBytes(scratch_.Host("C:\\Apps\\Tool\\tool.exe"), "MZ");
        fs::create_directories(scratch_.Host("C:\\Backups"));
        // Of the files made here, this is the one the cache knows, so it is the new place a fix
        // can give for the missing C:\Old\tool.exe.
        cache_.Add("C:\\Apps\\Tool\\tool.exe");
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        context.Places.Cache = &cache_;
        results_.SetContext(context);
        results_.Reset();
    }

    static bool ValueExists(const std::string& name) {
        TFastRegistry reg;
        return reg.OpenKeyReadOnly(kFiles) && reg.ValueExists(name);
    }
    // Gives type and bytes together, so that one comparison shows whether a value was kept
    // exactly. If the key or the value cannot be read, the bytes stay empty.
    static std::pair<win::DWORD, std::vector<win::BYTE>> Raw(const std::string& name) {
        TFastRegistry reg;
        win::DWORD type = 0;
        std::vector<win::BYTE> bytes;
        if (reg.OpenKeyReadOnly(kFiles))
            win::RegQueryValueRaw(reg.CurrentKey(), name, &type, &bytes);
        return {type, bytes};
    }

    // The order of the members matters. The drive must exist before the constructor puts files on
    // it, and results_ keeps a pointer to cache_, so it stands after it and is destroyed before
    // it.
    qstest::ScratchDrive scratch_;
    TFileSystemCache cache_;
    TCleanerResults results_;
    RunHost host_;
};

TEST_F(CleanerResultsTest, GroupsLandUnderTheCategoryOfTheirKindAndMergeByProblem) {
    struct Case {
        std::int32_t Kind;
        int Category;
    } cases[] = {{101, 11}, {102, 10}, {103, 17}, {104, 12}, {105, 13}, {106, 21},
                 {107, 16}, {108, 14}, {109, 18}, {110, 19}, {111, 15}, {112, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Each kind gets a key of its own, so none of these groups can merge with another.
        const std::string key = std::string(kFiles) + "\\K" + std::to_string(c.Kind);
        TResultNode* node =
            results_.AddGroup(Group({Item(key, "v", "d", 0, c.Kind)}), c.Kind, key, "v");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Parent->Number, c.Category);
    }
    // Kind 99 belongs to no category, so the group is refused with a null node.
    EXPECT_EQ(results_.AddGroup(Group({Item(kFiles, "v", "d", 0, 99)}), 99, kFiles, "v"), nullptr);

    // Two groups of one problem make one node with the union of their entries.
    const std::string key = std::string(kFiles) + "\\Twice";
    results_.AddGroup(Group({Item(key, "a", "1", 0), Item(key, "b", "2", 0)}), 102, key, "a");
    // The second group has the same kind, key and value name as the first, so it joins that node.
    // Entries a, b and b, c give a, b, c: the double b counts once.
    TResultNode* node =
        results_.AddGroup(Group({Item(key, "b", "2", 0), Item(key, "c", "3", 0)}), 102, key, "a");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Children.size(), 3u);
    EXPECT_EQ(node->Group->CountValues(), 3);
    const TResultCounts counts = results_.Count();
    // The loop leaves seven problems of one value each in the first top group, and the merged one
    // makes eight. Its three values bring the total there to 7 + 3 = 10. Kind 112 falls under
    // neither of the two groups checked here.
    EXPECT_EQ(counts.Problems[0], 8); // kinds 101, 102, 104, 105, 106, 109, 110 and the merged one
    EXPECT_EQ(counts.Values[0], 7 + 3);
    EXPECT_EQ(counts.Values[1], 4); // 103, 107, 108, 111

    // Out of the list, not out of the registry: the counts stay.
    node->Children[0]->Selected = true;
    results_.RemoveSelectedFromList();
    EXPECT_EQ(results_.Count().Values[0], 10);
}

TEST_F(CleanerResultsTest, ARenamedValueKeepsItsKindAndBytes) {
    const auto before = Raw("C:\\Old\\tool.exe");
    // The name must be there as a DWORD from the start, or the last comparison could match two
    // failed reads.
    ASSERT_EQ(before.first, win::REG_DWORD);
    // With location 1 the path is the value's name, so the fix has to rename the value. The old
    // name must go, and the new one must carry the same type and the same four bytes.
    TResultNode* node = results_.AddGroup(Group({Item(kFiles, "C:\\Old\\tool.exe", "3", 1)}), 102,
                                          kFiles, "C:\\Old\\tool.exe");
    node->Selected = true;
    ASSERT_TRUE(results_.Fix(host_)) << ::testing::PrintToString(host_.Errors);
    EXPECT_FALSE(ValueExists("C:\\Old\\tool.exe"));
    EXPECT_EQ(Raw("C:\\Apps\\Tool\\tool.exe"), before);
}

TEST_F(CleanerResultsTest, AFixedProblemKeepsItsRelatedEntries) {
    // Path is fixable (its data names the moved file); Note is only related.
    const auto before = Raw("Path");
    TResultNode* node = results_.AddGroup(
        Group({Item(kFiles, "Path", "C:\\Old\\tool.exe -x", 2), Item(kFiles, "Note", "kept", 0)}),
        102, kFiles, "Path");
    node->Selected = true;
    ASSERT_TRUE(results_.Fix(host_)) << ::testing::PrintToString(host_.Errors);
    const auto after = Raw("Path");
    EXPECT_EQ(after.first, before.first); // still REG_EXPAND_SZ
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kFiles));
    // Only the path part is exchanged: "C:\Old\tool.exe -x" becomes "C:\Apps\Tool\tool.exe -x",
    // with the argument kept.
    EXPECT_EQ(reg.ReadTextValue("Path"), "C:\\Apps\\Tool\\tool.exe -x");
    EXPECT_TRUE(ValueExists("Note"));
    EXPECT_EQ(results_.Count().Problems[0], 0);
}

TEST_F(CleanerResultsTest, AFailedBackupStopsTheRunAndChangesNothing) {
    // A name with a line break cannot be stored in a backup set.
    TResultNode* bad =
        results_.AddGroup(Group({Item(kFiles, "Bad\nName", "x", 0)}), 102, kFiles, "Bad\nName");
    // Kind 111 puts this entry in another category than the first one. It could be removed without
    // trouble, so its survival shows that the run stopped and did not just skip the bad entry.
    TResultNode* note =
        results_.AddGroup(Group({Item(kFiles, "Note", "kept", 0)}), 111, kFiles, "Note");
    bad->Selected = note->Selected = true;
    EXPECT_FALSE(results_.Remove(host_));
    ASSERT_EQ(host_.Errors.size(), 1u);
    EXPECT_NE(host_.Errors[0].find("line break"), std::string::npos) << host_.Errors[0];
    EXPECT_TRUE(ValueExists("Bad\nName"));
    EXPECT_TRUE(ValueExists("Note")); // the run stopped before it
    // The failed problem is still counted. The entry of kind 111 is counted under the second top
    // group and does not show up here.
    EXPECT_EQ(results_.Count().Problems[0], 1);
}

TEST_F(CleanerResultsTest, NothingSelectedIsRefusedAndAnEntryGoneCountsAsRemoved) {
    EXPECT_FALSE(results_.Remove(host_));
    // The refusal is an input error, not a run error, which is why Errors can still be empty
    // further down.
    EXPECT_EQ(host_.InputErrors.size(), 1u);
    TResultNode* node =
        results_.AddGroup(Group({Item(kFiles, "NoSuchValue", "x", 0)}), 102, kFiles, "NoSuchValue");
    node->Selected = true;
    // The value was never in the registry. The run treats that as done: it succeeds without an
    // error and takes the problem and its entry out of the tree.
    EXPECT_TRUE(results_.Remove(host_));
    EXPECT_TRUE(host_.Errors.empty());
    EXPECT_EQ(results_.NodeCount(), 3 + 14); // the top groups and categories only
}

TEST_F(CleanerResultsTest, DetailsOfAnEntryNameItsFileReference) {
    TResultNode* node = results_.AddGroup(
        Group({Item(kFiles, "Path", "C:\\Old\\tool.exe -x", 2), Item(kFiles, "Note", "kept", 0)}),
        102, kFiles, "Path");
    // For a problem the panel sums up its entries and names no single one, so Entry is "N/A",
    // while the file reference is still given. For one entry it shows that entry's own data, and
    // Note has no reference.
    const TTopPanelData problem = results_.ShowNodeDetails(node);
    EXPECT_EQ(problem.Key, kFiles);
    EXPECT_EQ(problem.RegistryData, "0 keys, 2 values");
    EXPECT_EQ(problem.Entry, "N/A");
    EXPECT_EQ(problem.FileReference, "C:\\Old\\tool.exe -x");
    const TTopPanelData entry = results_.ShowNodeDetails(node->Children[1].get());
    EXPECT_EQ(entry.Entry, "Note");
    EXPECT_EQ(entry.FileReference, "N/A");
    EXPECT_EQ(results_.ShowNodeDetails(nullptr).Key, "N/A");
}

TEST_F(CleanerResultsTest, CustomFixCopyAndNeverShowAgain) {
    TResultNode* node = results_.AddGroup(
        Group({Item(kFiles, "Path", "C:\\Old\\tool.exe -x", 2), Item(kFiles, "<Key>", "<Key>", 0)}),
        102, kFiles, "Path");
    node->Selected = true;
    // One line per entry, joined by CR LF with none at the end. Mode 1 gives just the key with a
    // closing backslash, so two entries of one key give the same line twice. Mode 3 adds the name
    // and the data.
    EXPECT_EQ(results_.CopyText(1), std::string(kFiles) + "\\\r\n" + kFiles + "\\");
    EXPECT_EQ(results_.CopyText(3), std::string(kFiles) + "\\<Key> : <Key>\r\n" + kFiles +
                                        "\\Path : C:\\Old\\tool.exe -x");

    TBackupTool tool("B", "K", "M", "G", 0);
    // The single node is processed outside a full run, so the test has to open the backup set
    // itself before it passes the tool on.
    ASSERT_TRUE(tool.CreateBackup("C:\\Backups\\", "custom", "Quillstone Pro", "3.0", 9));
    // Picked by its name, as the whole-key entry may stand before or after it.
    TResultNode& path =
        node->Children[0]->Item.ValueName == "Path" ? *node->Children[0] : *node->Children[1];
    // The text is given by the caller and written as it is, arguments included, and not looked up
    // in the file cache.
    EXPECT_TRUE(results_.ProcessNodeByMode(path, tool, 1, "", "D:\\Elsewhere\\tool.exe -x", host_,
                                           nullptr));
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kFiles));
    EXPECT_EQ(reg.ReadTextValue("Path"), "D:\\Elsewhere\\tool.exe -x");

    CreateFolderPath("C:\\Settings\\");
    TIgnoreListHandler ignored("C:\\Settings\\", ilkRegistry, "<Key>");
    results_.NeverShowAgain(ignored, host_);
    // Both functions answer "not listed", so false means that the entry is now on the ignore list.
    // The "<Key>" entry puts the key itself there, the other one the key together with the name
    // Path.
    EXPECT_FALSE(ignored.KeyNotListed(kFiles));
    EXPECT_FALSE(ignored.KeyPlusTextNotListed(kFiles, "Path"));
    EXPECT_EQ(results_.Count().Problems[0], 0);
    EXPECT_TRUE(ValueExists("Path")); // only hidden, not removed
}

// Checks each change as a model would see it: bracketed, and the rows
// where the calls say.
class CheckingObserver : public TResultsObserver {
  public:
    explicit CheckingObserver(const TCleanerResults& results) : results_(results) {}
    // New rows must be added at the end, so first equals the present count. The count expected
    // afterwards is noted here and checked in EndInsert: with no rows yet, inserting 0 to 1 must
    // give 0 + 1 - 0 + 1 = 2. There is one pending note, so a change must end before the next
    // begins.
    void BeginInsert(const TResultNode* parent, int first, int last) override {
        EXPECT_EQ(RowCount(parent), first);
        pending_ = {parent, RowCount(parent) + last - first + 1};
        ++Changes;
    }
    void EndInsert() override { EXPECT_EQ(RowCount(pending_.first), pending_.second); }
    // The range must lie within the present rows. Removing 1 to 2 of three rows must leave 3 - (2
    // - 1 + 1) = 1.
    void BeginRemove(const TResultNode* parent, int first, int last) override {
        EXPECT_LE(0, first);
        EXPECT_LT(last, RowCount(parent));
        pending_ = {parent, RowCount(parent) - (last - first + 1)};
        ++Changes;
    }
    void EndRemove() override { EXPECT_EQ(RowCount(pending_.first), pending_.second); }
    int Changes = 0;

  private:
    // A null parent stands for the root, whose rows are the top groups.
    int RowCount(const TResultNode* parent) const {
        return static_cast<int>(parent ? parent->Children.size() : results_.TopGroups().size());
    }
    const TCleanerResults& results_;
    std::pair<const TResultNode*, int> pending_{nullptr, 0};
};

TEST_F(CleanerResultsTest, TheWindowsModelSeesEveryChangeInPlace) {
    CheckingObserver observer(results_);
    results_.SetObserver(&observer);
    for (int i = 0; i < 5; ++i) {
        const std::string key = std::string(kFiles) + "\\K" + std::to_string(i);
        results_.AddGroup(Group({Item(key, "a", "1", 0), Item(key, "b", "2", 0)}), 102, key, "a");
    }
    // Five groups with two changes each; the two entries of a group arrive as a single change.
    EXPECT_EQ(observer.Changes, 10); // a problem node, then its entries in one batch
    // The flag is assigned on every node, so each pass also clears what was selected before.
    // Entries (level 3) go first, then the problems (level 2), and only the fixed upper levels
    // remain: 3 + 14 = 17 nodes.
    results_.ForEachNode([](TResultNode& node) { node.Selected = node.Level == 3; });
    results_.RemoveSelectedFromList();
    results_.ForEachNode([](TResultNode& node) { node.Selected = node.Level == 2; });
    results_.RemoveSelectedFromList();
    EXPECT_EQ(results_.NodeCount(), 3 + 14);
    // The observer is local to this test and dies before results_, which belongs to the fixture,
    // so it must be taken off first.
    results_.SetObserver(nullptr);
}

} // namespace
