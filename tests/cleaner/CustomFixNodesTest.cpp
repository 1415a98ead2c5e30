/*
 * Tests the walk behind the custom fix window without any window: nodes go in, a choice is made,
 * Apply carries it out, and the registry, tree and ignore list are compared with what they were.
 * The order of calls is AddNode, Start, Refresh, SetChoice, Apply. Results tree and walk share one
 * observer list, so a node that leaves the tree, or a Reset, also changes the walk. Host takes the
 * place of the user: it answers questions, records errors and can disturb the tree in the middle
 * of an Apply.
 */
#include "CustomFixNodes.h"

#include "FastRegistry.h"
#include "FixTestSupport.h"
#include "Registry.h"
#include "ScratchDrive.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles = "HKEY_CURRENT_USER\\Software\\Fixture\\Files";

// Location 1 puts the path in the value's name, 2 in its data, and 0 leaves the entry without a
// reference. Item("C:\\Old\\tool.exe", "3", 1) thus refers to the name, while Item("Path",
// "C:\\Old\\tool.exe -x", 2) refers to the data.
TRegCleanerDataItem Item(const std::string& valueName, const std::string& data,
                         std::uint8_t location) {
    TRegCleanerDataItem item;
    item.Key = item.DisplayKey = kFiles;
    item.ValueName = valueName;
    item.Data = data;
    item.Kind = 102;
    item.Severity = "High";
    item.Description = "Invalid file or folder reference";
    if (location != 0)
        item.Reference = {location == 1 ? valueName : data, kFiles, valueName, location};
    return item;
}

// Grants permission and answers each backup question with 0, so Apply runs through without a user.
// The counter shows whether the question came up at all.
class Host : public TResultsRunHost {
  public:
    bool PermissionGranted() override { return true; }
    int AskBackupMode() override {
        ++BackupQuestions;
        return 0;
    }
    void ShowError(const std::string& text) override {
        Errors.push_back(text);
        // Runs inside ShowError, while Apply is still waiting for it to return. The text is stored
        // first, so it is kept whatever the callback does.
        if (OnError) OnError();
    }
    std::vector<std::string> Errors;
    std::function<void()> OnError; // a message box runs the message loop
    int BackupQuestions = 0;
};

using TValues = qstest::TRawValues;

TValues Values() {
    return qstest::RawValues(kFiles);
}

// The fixture key holds a shared-DLL style value (path as name, a DWORD as
// data) and an expandable Path, both naming C:\Old\tool.exe, which moved to
// C:\Apps\Tool\tool.exe (in the file cache).
class CustomFixNodesTest : public ::testing::Test {
  protected:
    CustomFixNodesTest()
        : scratch_("WINE REGISTRY Version 2\n;; All keys relative to "
                   "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                   "[Software\\\\Fixture\\\\Files] 1797660387\n"
                   "\"C:\\\\Old\\\\tool.exe\"=dword:00000003\n"
                   "\"Path\"=str(2):\"C:\\\\Old\\\\tool.exe -x\"\n"
                   "\"Note\"=\"kept\"\n") {
        fs::create_directories(scratch_.Host("C:\\Apps\\Tool"));
        qstest::WriteFileBytes(scratch_.Host("C:\\Apps\\Tool\\tool.exe"), "MZ");
        fs::create_directories(scratch_.Host("C:\\Backups"));
        fs::create_directories(scratch_.Host("C:\\Settings"));
        cache_.Add("C:\\Apps\\Tool\\tool.exe");
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        context.Places.Cache = &cache_;
        results_.SetContext(context);
        results_.SetObserver(&observers_);
        results_.Reset();
        // Only counts the requests to close, so a test can tell one request from none or two.
        walk_.SetOnClose([this] { ++closed_; });
    }

    // The tree owns the group and its nodes. The returned pointer is good only while the node is
    // in the tree, so not beyond a Reset.
    TResultNode* Add(const TRegCleanerDataItem& item) {
        auto group = std::make_unique<TRegCleanerDataList>(10);
        group->Add(item);
        return results_.AddGroup(std::move(group), item.Kind, item.Key, item.ValueName);
    }

    // The order of these members matters: walk_ refers to the three before it, so it is built
    // after them and destroyed before them. The scratch drive comes first and outlives them all.
    qstest::ScratchDrive scratch_;
    TFileSystemCache cache_;
    TResultsObserverList observers_;
    TCleanerResults results_;
    TIgnoreListHandler ignoreList_{"C:\\Settings\\", ilkRegistry, "<Key>"};
    TCustomFixNodes walk_{results_, observers_, &ignoreList_};
    Host host_;
    int closed_ = 0;
};

// Runs five choices through one walk, one host and one ignore list. Each expected state is made
// from `before` by a small edit, so a side effect on another value fails the comparison.
TEST_F(CustomFixNodesTest, EachChoiceChangesOnlyItsEntryAndKeepsTheValuesKind) {
    const TValues before = Values();
    const std::string named = "C:\\Old\\tool.exe";
    struct Case {
        const char* Name;
        TRegCleanerDataItem Entry;
        int Choice;
        std::string ManualText;
        // What the key holds afterwards, from `before`.
        std::function<void(TValues&)> Expected;
        bool Ignored;
    } cases[] = {
        {"automatic, data", Item("Path", "C:\\Old\\tool.exe -x", 2), cfcAutomatic, "",
         [](TValues& v) { v["Path"].second = {}; }, // compared as text below
         false},
        {"automatic, name", Item(named, "3", 1), cfcAutomatic, "",
         [&](TValues& v) {
             // A fix in a value's name is a rename: kind and data, here the DWORD 3, move to the
             // new name and the old name disappears.
             v["C:\\Apps\\Tool\\tool.exe"] = v[named];
             v.erase(named);
         },
         false},
        {"manual", Item("Path", "C:\\Old\\tool.exe -x", 2), cfcManual, "D:\\Typed\\tool.exe -y",
         [](TValues& v) { v["Path"].second = {}; }, false},
        {"delete", Item("Note", "kept", 0), cfcDelete, "", [](TValues& v) { v.erase("Note"); },
         false},
        {"ignore", Item("Note", "kept", 0), cfcIgnore, "", [](TValues&) {}, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case on the key as it was.
        qstest::RestoreRawValues(kFiles, before);
        // Checks the restore itself; otherwise a leftover of the last case could pass for a result
        // of this one.
        ASSERT_EQ(Values(), before);
        results_.Reset();
        ASSERT_NE(walk_.AddNode(Add(c.Entry)), 0u);
        walk_.Start();
        walk_.Refresh();
        if (!c.ManualText.empty()) walk_.SetManualText(c.ManualText);
        walk_.SetChoice(c.Choice);
        ASSERT_TRUE(walk_.Apply(host_)) << ::testing::PrintToString(host_.Errors);
        EXPECT_EQ(walk_.Count(), 0);
        EXPECT_EQ(results_.NodeCount(), 3 + 14); // the node left the tree

        TValues after = Values(), expected = before;
        c.Expected(expected);
        // Path is compared as text here. Its raw data is then blanked, as the case's edit has done
        // in `expected`, so the map comparison still checks its kind and the other values.
        if (c.Entry.ValueName == "Path") {
            TFastRegistry reg;
            ASSERT_TRUE(reg.OpenKeyReadOnly(kFiles));
            // The automatic fix swaps the path and keeps "-x"; the manual text replaces the whole
            // data, arguments included.
            EXPECT_EQ(reg.ReadTextValue("Path"), c.Choice == cfcManual
                                                     ? c.ManualText
                                                     : std::string("C:\\Apps\\Tool\\tool.exe -x"));
            EXPECT_EQ(after["Path"].first, win::REG_EXPAND_SZ); // its old kind
            after["Path"].second = {};
        }
        EXPECT_EQ(after, expected);
        // True when the value is on the ignore list. The list is never emptied between cases, so
        // the ignore case must stay behind the delete case, which uses "Note" too.
        EXPECT_EQ(!ignoreList_.KeyPlusTextNotListed(kFiles, c.Entry.ValueName), c.Ignored);
    }
    EXPECT_EQ(host_.BackupQuestions, 4); // once per showing; never for ignoring
}

TEST_F(CustomFixNodesTest, AFailedWriteKeepsTheNodeAndSaysWhy) {
    TResultNode* node = Add(Item("Path", "C:\\Old\\tool.exe -x", 2));
    // The node is added while the system is still writable; only the system underneath changes
    // afterwards.
    walk_.AddNode(node);
    // The same system, opened read-only: every write is refused.
    win::InstallSystem(win::TWindowsSystem::Open(scratch_.DriveC().parent_path(),
                                                 win::OpenOptions{.readOnly = true}));
    // Read after the switch, so both snapshots come from the same read-only system.
    const TValues before = Values();
    walk_.Start();
    EXPECT_EQ(walk_.Refresh().Choice, cfcAutomatic);
    EXPECT_FALSE(walk_.Apply(host_));
    ASSERT_EQ(host_.Errors.size(), 1u);
    EXPECT_NE(host_.Errors[0].find("could not be changed"), std::string::npos) << host_.Errors[0];
    EXPECT_EQ(walk_.Count(), 1);
    // The very same node must still be current, so the user can try again or choose otherwise.
    EXPECT_EQ(walk_.CurrentNode(), node);
    EXPECT_EQ(walk_.FixedCount(), 0);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(closed_, 0);

    // A new scan started while the message is up: the walk closes safely.
    host_.OnError = [this] { results_.Reset(); };
    EXPECT_FALSE(walk_.Apply(host_));
    // Exactly one request: Apply must not ask to close again after the Reset has done so.
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(walk_.CurrentNode(), nullptr);
}

TEST_F(CustomFixNodesTest, NodesLeavingTheTreeLeaveTheWalkAndANewScanClosesIt) {
    // One problem with three entries: the walk holds the entry nodes.
    auto group = std::make_unique<TRegCleanerDataList>(10);
    for (const TRegCleanerDataItem& item :
         {Item("Path", "C:\\Old\\tool.exe -x", 2), Item("Note", "kept", 0),
          Item("C:\\Old\\tool.exe", "3", 1)})
        group->Add(item);
    // With several entries, AddGroup returns the problem's node and the entries are its children.
    // The walk is given the children.
    TResultNode* problem = results_.AddGroup(std::move(group), 102, kFiles, "Path");
    ASSERT_EQ(problem->Children.size(), 3u);
    TResultNode* first = problem->Children[0].get();
    TResultNode* second = problem->Children[1].get();
    TResultNode* third = problem->Children[2].get();
    for (TResultNode* node : {first, second, third})
        walk_.AddNode(node);
    walk_.Start();
    walk_.Next();
    ASSERT_EQ(walk_.CurrentNode(), second);
    // Remove from list in the results window.
    second->Selected = true;
    // The walk isn't told directly; it learns of the removal through the observers. `second` must
    // not be used from here on.
    results_.RemoveSelectedFromList();
    EXPECT_EQ(walk_.Count(), 2);
    // The position stays at 1 while the list shrinks from first, second, third to first, third.
    EXPECT_EQ(walk_.CurrentNode(), third); // the next one moved into its place
    EXPECT_TRUE(walk_.Refresh().Fixable);
    EXPECT_EQ(closed_, 0);

    // A new scan clears the tree: the walk forgets every node and asks to close.
    results_.Reset();
    EXPECT_EQ(closed_, 1);
    EXPECT_TRUE(walk_.SourceCleared());
    EXPECT_EQ(walk_.CurrentNode(), nullptr);
    // With no node left, Apply gives up before the backup question, hence the count of 0 below.
    EXPECT_FALSE(walk_.Apply(host_));
    EXPECT_EQ(host_.BackupQuestions, 0);
    // Refresh can still be called after the close and returns a view without a node.
    EXPECT_FALSE(walk_.Refresh().HasNode);
}

// Location 0 leaves no path to correct, so both ways of fixing drop out and delete becomes the
// preset choice.
TEST_F(CustomFixNodesTest, ANodeWithoutReferenceOffersDeleteAndTheLastOneClosesTheWalk) {
    walk_.AddNode(Add(Item("Note", "kept", 0)));
    walk_.Start();
    const TCustomFixNodesView view = walk_.Refresh();
    EXPECT_FALSE(view.Fixable);
    EXPECT_EQ(view.Choice, cfcDelete);
    EXPECT_EQ(view.ManualText, "N/A");
    EXPECT_EQ(view.StatusText, "0 fixed, 0 removed, 0 ignored, 1 left");
    // The refused choice must leave the old one in place, as the next Refresh shows.
    walk_.SetChoice(cfcAutomatic); // disabled: delete stays checked
    EXPECT_EQ(walk_.Refresh().Choice, cfcDelete);
    walk_.SetChoice(cfcIgnore);
    ASSERT_TRUE(walk_.Apply(host_));
    EXPECT_EQ(host_.BackupQuestions, 0);
    // Ignoring the only node empties the walk, and an empty walk asks to close.
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(walk_.IgnoredCount(), 1);
}

} // namespace
