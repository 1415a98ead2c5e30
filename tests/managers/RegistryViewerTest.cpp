/*
 * Exercises the viewer's list and its custom fix walk without a window: a recording host stands
 * for the user interface, and a scratch drive holds a small user hive and a few files. Rows are
 * listed by hand, checked and passed by PrepareCustomFix to the walk, which takes them one by one
 * through Start, a choice and Ok. Results are checked in the registry, the list and the host's
 * messages. As the walk works on the viewer's rows, some tests clear the list or change a value in
 * the middle of it. A second fixture scans the demo system instead.
 */
#include "RegistryViewer.h"

#include "CleanerTestSupport.h"
#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "FixTestSupport.h"
#include "OpenedSystem.h"
#include "Registry.h"
#include "ScratchDrive.h"
#include "ViewerScanSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles = "HKEY_CURRENT_USER\\Software\\Fixture\\Files";

using TValues = qstest::TRawValues;

TValues Values() {
    return qstest::RawValues(kFiles);
}

std::string Text(const std::string& name) {
    TFastRegistry reg;
    return reg.OpenKeyReadOnly(kFiles) && reg.ValueExists(name) ? reg.ReadTextValue(name)
                                                                : "<none>";
}

TRegCleanerDataItem Item(const std::string& valueName, const std::string& data,
                         std::int32_t kind = 102) {
    TRegCleanerDataItem item;
    item.Key = item.DisplayKey = kFiles;
    item.ValueName = valueName;
    item.Data = data;
    item.Kind = kind;
    item.Severity = "High";
    item.DateText = "N/A";
    item.Description = "Invalid file or folder reference";
    // The name <Key> makes the row stand for the whole key; the ignore list below is built with
    // the same marker.
    item.KeyOnly = valueName == "<Key>";
    return item;
}

// Grants both permissions and records the texts it is given for the tests to check. The two hooks
// let a test change the list from inside an error or progress call, while the viewer or the walk
// is still at work.
class Host : public TViewerHost {
  public:
    bool PermissionGranted() override { return true; }
    bool CustomFixAllowed() override { return true; }
    void ShowError(const std::string& text) override {
        Errors.push_back(text);
        if (OnError) OnError();
    }
    void ShowInputErrors(const std::vector<std::string>& errors) override {
        InputErrors.insert(InputErrors.end(), errors.begin(), errors.end());
    }
    void ShowSummary(const std::string& text) override { Summaries.push_back(text); }
    void Progress(int position, int max) override {
        if (OnProgress) OnProgress();
    }
    std::vector<std::string> Errors, InputErrors, Summaries;
    std::function<void()> OnProgress;
    std::function<void()> OnError; // a message box runs the message loop
};

// The fixture key: an expandable Path and a shared-DLL style value (the path
// as its name, a DWORD as data), both naming C:\Old\tool.exe, which now lies
// in C:\Apps\Tool and C:\Other\Tool (both in the file cache); a Note; and a
// history entry.
class RegistryViewerTest : public ::testing::Test {
  protected:
    RegistryViewerTest()
        : scratch_("WINE REGISTRY Version 2\n;; All keys relative to "
                   "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                   "[Software\\\\Fixture\\\\Files] 1797660387\n"
                   "\"C:\\\\Old\\\\tool.exe\"=dword:00000003\n"
                   "\"Path\"=str(2):\"C:\\\\Old\\\\tool.exe -x\"\n"
                   "\"Note\"=\"kept\"\n"
                   "\"Recent\"=\"C:\\\\Old\\\\tool.exe\"\n") {
        for (const char* folder : {"C:\\Apps\\Tool", "C:\\Other\\Tool"}) {
            fs::create_directories(scratch_.Host(folder));
            qstest::WriteFileBytes(scratch_.Host(std::string(folder) + "\\tool.exe"), "MZ");
            // The tests count on C:\Apps\Tool as candidate 0, the automatic choice, and
            // C:\Other\Tool as candidate 1.
            cache_.Add(std::string(folder) + "\\tool.exe");
        }
        fs::create_directories(scratch_.Host("C:\\Backups"));
        fs::create_directories(scratch_.Host("C:\\Settings"));
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        context.Places.Cache = &cache_;
        viewer_.SetContext(context);
        walk_.SetOnClose([this] { ++closed_; });
    }

    void List(std::initializer_list<TRegCleanerDataItem> items) {
        TRegCleanerDataList group(10);
        for (const TRegCleanerDataItem& item : items)
            group.Add(item);
        viewer_.AddRawGroup(group);
    }
    void CheckAll() {
        for (int i = 0; i < viewer_.RowCount(); ++i)
            viewer_.SetChecked(i, true);
    }
    std::unique_ptr<TBackupTool> Tool() {
        auto tool = std::make_unique<TBackupTool>("B", "KB", "MB", "GB", 0);
        EXPECT_TRUE(tool->CreateBackup("C:\\Backups\\", "test", "Quillstone Pro", "3.0", 9));
        return tool;
    }

    qstest::ScratchDrive scratch_;
    TFileSystemCache cache_;
    TIgnoreListHandler ignoreList_{"C:\\Settings\\", ilkRegistry, "<Key>"};
    TRegistryViewer viewer_{ignoreList_};
    TCustomFixRows walk_{TMovedTargetPlaces{&cache_, {}, "c", {}}};
    Host host_;
    int closed_ = 0;
};

TEST_F(RegistryViewerTest, EachCustomFixChoiceChangesOnlyItsValueInItsOldKind) {
    const TValues before = Values();
    struct Case {
        const char* Name;
        TRegCleanerDataItem Row;
        int Choice;
        int Candidate;
        std::string Manual;
        // Edits a copy of the values before the fix into what must be there after it; an empty
        // body means that no value besides Path may change.
        std::function<void(TValues&)> Expected;
        std::string PathText; // for the Path rows
    } cases[] = {
        {"automatic: the first candidate", Item("Path", "C:\\Old\\tool.exe -x"), rfcAutomatic, -1,
         "", [](TValues&) {}, "C:\\Apps\\Tool\\tool.exe -x"},
        {"chosen candidate", Item("Path", "C:\\Old\\tool.exe -x"), rfcSelect, 1, "",
         [](TValues&) {}, "C:\\Other\\Tool\\tool.exe -x"},
        {"by hand", Item("Path", "C:\\Old\\tool.exe -x"), rfcManual, -1, "D:\\Typed\\tool.exe",
         [](TValues&) {}, "D:\\Typed\\tool.exe"},
        {"the name holds the reference", Item("C:\\Old\\tool.exe", "3"), rfcAutomatic, -1, "",
         [](TValues& v) {
             // This row's reference is the value's name, so the fix renames: the new name takes
             // over kind and data, and the old one goes.
             v["C:\\Apps\\Tool\\tool.exe"] = v["C:\\Old\\tool.exe"]; // DWORD 3 as it was
             v.erase("C:\\Old\\tool.exe");
         },
         ""},
        {"delete", Item("Note", "kept"), rfcDelete, -1, "", [](TValues& v) { v.erase("Note"); },
         ""},
        {"ignore", Item("Note", "kept"), rfcIgnore, -1, "", [](TValues&) {}, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same values and an empty list. The ignore list is not reset,
        // so the ignore case has to come last, or the check of Note at the end would fail for a
        // later case.
        qstest::RestoreRawValues(kFiles, before);
        ASSERT_TRUE(viewer_.Clear());
        List({c.Row});
        CheckAll();
        ASSERT_TRUE(viewer_.PrepareCustomFix(host_, walk_));
        walk_.Start();
        walk_.SetChoice(c.Choice);
        // Also called with -1, for no candidate, which must not disturb the other choices.
        walk_.SelectCandidate(c.Candidate);
        if (!c.Manual.empty()) walk_.SetManualText(c.Manual);
        ASSERT_TRUE(walk_.View().OkEnabled);
        ASSERT_TRUE(walk_.Ok(host_)) << ::testing::PrintToString(host_.Errors);
        EXPECT_EQ(viewer_.RowCount(), 0); // handled: off the list
        EXPECT_GE(closed_, 1);            // the last row closes the window

        TValues after = Values(), expected = before;
        c.Expected(expected);
        if (!c.PathText.empty()) {
            EXPECT_EQ(Text("Path"), c.PathText);
            EXPECT_EQ(after["Path"].first, win::REG_EXPAND_SZ);
            // Path was checked by text and kind above; with it evened out, the comparison shows
            // that no other value changed.
            after["Path"] = expected["Path"];
        }
        EXPECT_EQ(after, expected);
        // The function is true for an entry not on the list, so the negation means listed, which
        // must hold for the ignore case alone.
        EXPECT_EQ(!ignoreList_.KeyPlusTextNotListed(kFiles, "Note"), c.Choice == rfcIgnore);
        closed_ = 0;
    }
}

TEST_F(RegistryViewerTest, AFailedFixWriteKeepsTheRowAndSaysWhy) {
    List({Item("Path", "C:\\Old\\tool.exe -x"), Item("Note", "kept")});
    CheckAll();
    ASSERT_TRUE(viewer_.PrepareCustomFix(host_, walk_));
    // The same files are opened read-only after the rows were prepared, so reads still work and
    // the write of the fix fails.
    win::InstallSystem(win::TWindowsSystem::Open(scratch_.DriveC().parent_path(),
                                                 win::OpenOptions{.readOnly = true}));
    const TValues before = Values();
    walk_.Start();
    ASSERT_EQ(walk_.View().Choice, rfcAutomatic);
    EXPECT_FALSE(walk_.Ok(host_));
    ASSERT_EQ(host_.Errors.size(), 1u);
    EXPECT_NE(host_.Errors[0].find("could not be changed"), std::string::npos) << host_.Errors[0];
    EXPECT_EQ(viewer_.RowCount(), 2);
    EXPECT_EQ(viewer_.Row(0).Texts[3], "C:\\Old\\tool.exe -x");
    // The failed row stays current, so another choice can be tried on it.
    EXPECT_EQ(walk_.CurrentRow(), viewer_.Row(0).Id);
    EXPECT_EQ(Values(), before);

    // The list cleared while the message is up: the walk lets go safely.
    host_.OnError = [this] { viewer_.Clear(); };
    // The hook removes the rows while Ok is still waiting for the error to be shown, so Ok must
    // not use its row afterwards.
    EXPECT_FALSE(walk_.Ok(host_));
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(walk_.Open());
    EXPECT_EQ(viewer_.RowCount(), 0);
    // Off again, as AutoFix below also shows an error and the hook would empty the list.
    host_.OnError = nullptr;
    List({Item("Path", "C:\\Old\\tool.exe -x"), Item("Note", "kept")});
    CheckAll();

    // The viewer's own Fix says the same and keeps the row too.
    host_.Errors.clear();
    // Leaves Path as the one checked row: hence 1 error and 0 of 1 in the summary.
    viewer_.SetChecked(1, false);
    // True says that the run took place, not that an entry was fixed.
    EXPECT_TRUE(viewer_.AutoFix(host_));
    EXPECT_EQ(host_.Errors.size(), 1u);
    EXPECT_EQ(viewer_.RowCount(), 2);
    EXPECT_EQ(host_.Summaries.back(), "0 of 1 entries were fixed; 1 could not be fixed.");
}

TEST_F(RegistryViewerTest, RowsChangedMeanwhileAreDroppedWhenTheWalkMovesOn) {
    List({Item("Note", "kept"), Item("Path", "C:\\Old\\tool.exe -x"),
          Item("C:\\Old\\tool.exe", "3")});
    CheckAll();
    ASSERT_TRUE(viewer_.PrepareCustomFix(host_, walk_));
    walk_.Start();
    EXPECT_EQ(walk_.View().Choice, rfcDelete); // "kept" names no file
    walk_.SetChoice(rfcManual);
    EXPECT_FALSE(walk_.View().OkEnabled); // still the "Data now" text
    walk_.SetManualText("C:\\New\\note.txt");
    EXPECT_TRUE(walk_.View().OkEnabled);
    walk_.SetChoice(rfcDelete);
    // Someone changes Path meanwhile.
    {
        TFastRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kFiles, false));
        ASSERT_EQ(reg.WriteExpandString("Path", "C:\\Elsewhere\\tool.exe"), 0);
    }
    // Deleting Note moves the walk to Path, whose value no longer matches the listed data. That
    // row is dropped without an error and the walk goes on, so one of three rows is left.
    ASSERT_TRUE(walk_.Ok(host_)) << ::testing::PrintToString(host_.Errors);
    // Path left silently; the DWORD value, unchanged, is the current row.
    ASSERT_EQ(viewer_.RowCount(), 1);
    EXPECT_EQ(viewer_.Row(0).Texts[2], "C:\\Old\\tool.exe");
    EXPECT_EQ(walk_.CurrentRow(), viewer_.Row(0).Id);
    EXPECT_FALSE(walk_.DataChosen()); // the name holds the reference
    EXPECT_FALSE(walk_.View().PrevNextVisible);
    EXPECT_TRUE(host_.Errors.empty());
    EXPECT_EQ(closed_, 0);
}

TEST_F(RegistryViewerTest, ClearingTheListWhileAWalkIsOpenClosesTheWalk) {
    List({Item("Path", "C:\\Old\\tool.exe -x"), Item("Note", "kept")});
    CheckAll();
    ASSERT_TRUE(viewer_.PrepareCustomFix(host_, walk_));
    walk_.Start();
    ASSERT_NE(walk_.CurrentRow(), 0u);
    // A new raw scan starts.
    ASSERT_TRUE(viewer_.PrepareScan(true));
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(walk_.Open());
    EXPECT_EQ(walk_.CurrentRow(), 0u);
    EXPECT_FALSE(walk_.Ok(host_));
    const TValues before = Values();
    List({Item("Path", "C:\\Old\\tool.exe -x")});
    // On a closed walk these must do nothing, even though the list again holds a row equal to one
    // it had.
    walk_.Next();
    walk_.DropStaleItems();
    EXPECT_EQ(viewer_.RowCount(), 1);
    EXPECT_EQ(Values(), before);
}

TEST_F(RegistryViewerTest, NoClearOrHideWhileARunIsActive) {
    List({Item("Note", "kept"), Item("Recent", "C:\\Old\\tool.exe", 112)});
    CheckAll();
    bool refused = false;
    // Called from inside AutoFix, which is still working through the rows, so a removal now would
    // pull them from under it. Both calls must be without effect. refused keeps the answer of the
    // last progress call, so the two rows must still be listed then.
    host_.OnProgress = [&] {
        viewer_.RemoveFromList();
        viewer_.NeverShowAgain();
        refused = !viewer_.CanHide() && !viewer_.Clear() && viewer_.RowCount() == 2;
    };
    ASSERT_TRUE(viewer_.AutoFix(host_)) << ::testing::PrintToString(host_.Errors);
    EXPECT_TRUE(refused);
    // History entries are removed, never fixed.
    EXPECT_EQ(Text("Recent"), "<none>");
    EXPECT_EQ(Text("Note"), "<none>");
    EXPECT_EQ(viewer_.RowCount(), 0);
    EXPECT_TRUE(ignoreList_.Entries().empty());
}

TEST_F(RegistryViewerTest, RowsDetailsAndProgress) {
    List({Item("Path", "C:\\Old\\tool.exe -x"), Item("Path", "C:\\Old\\tool.exe -x"),
          Item("Multi", "a\r\nb")});
    ASSERT_EQ(viewer_.RowCount(), 2); // the equal line once
    // The line break is shown as one space, so the row stays on a single line.
    EXPECT_EQ(viewer_.Row(1).Texts[3], "a b");
    EXPECT_EQ(viewer_.DetailPanel()[2].second, "");
    viewer_.SetSelected(1, true);
    const auto details = viewer_.DetailPanel();
    ASSERT_EQ(details.size(), 6u);
    EXPECT_EQ(details[1], (std::pair<std::string, std::string>{"Key", kFiles}));
    EXPECT_EQ(details[2].second, "Multi");
    EXPECT_EQ(viewer_.SelectionCountText(), "0 checked, 1 selected, 2 in all");
    EXPECT_EQ(viewer_.CopyText(3), std::string(kFiles) + "\\Multi : a b");
    // Remove goes by check marks and not by the selection: with 0 checked it refuses and reports
    // an input error.
    EXPECT_FALSE(viewer_.Remove(host_));
    EXPECT_EQ(host_.InputErrors.size(), 1u);

    ASSERT_TRUE(viewer_.PrepareScan(true));
    viewer_.ScanStarted(3);
    viewer_.CountersChanged(120, 450);
    // The argument is the number of threads still running: of 3 started, 2 are left, so the
    // position is 3 - 2 = 1.
    viewer_.ThreadFinished(2);
    TViewerProgress& p = viewer_.Progress();
    EXPECT_EQ(p.Threads, "2");
    EXPECT_EQ(p.Keys, "120");
    EXPECT_EQ(p.Values, "450");
    EXPECT_EQ(p.Position, 1);
    EXPECT_EQ(p.Max, 3);
    EXPECT_TRUE(p.WorkingAbortPanel);
    EXPECT_TRUE(viewer_.HiderTick());
    viewer_.ScanEnded();
    EXPECT_FALSE(p.StatusPanel || p.WorkingAbortPanel);
    EXPECT_FALSE(viewer_.HiderTick());
}

TEST_F(RegistryViewerTest, ExportWritesTheHighlightedRowsAsARegistryFile) {
    List({Item("Path", "C:\\Old\\tool.exe -x"), Item("Note", "kept"), Item("<Key>", "N/A")});
    // Path in row 0 is not highlighted but must still be exported, since row 2 stands for the
    // whole key and brings its values along.
    viewer_.SetSelected(1, true);
    viewer_.SetSelected(2, true);
    fs::create_directories(scratch_.Host("C:\\Temp"));
    // The temporary files go into the target's own folder, so a leftover would make the entry
    // count below larger than 1.
    ASSERT_TRUE(viewer_.Export(host_, 1, "C:\\Temp\\out.reg", "C:\\Temp\\"))
        << ::testing::PrintToString(host_.Errors);
    const std::string text = qstest::ReadFileBytes(scratch_.Host("C:\\Temp\\out.reg"));
    EXPECT_NE(text.find("\"Note\"=\"kept\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Path\"="), std::string::npos) << text; // with its key
    EXPECT_EQ(
        std::distance(fs::directory_iterator(scratch_.Host("C:\\Temp")), fs::directory_iterator()),
        1); // the temporary set is gone
    EXPECT_EQ(host_.Summaries.back(), "The list was saved.");
    EXPECT_TRUE(host_.Errors.empty());
}

// The demo system: a raw scan of the Run keys fills the viewer; an entry
// excluded there is not reported by the next scan.
class ViewerScan : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix_ = dir_.Path() / "demo";
        if (!qstest::CopyDemoSystem(prefix_))
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        system_.Open(prefix_);
        CreateFolderPath("C:\\Settings\\");
        ignoreList_ = std::make_unique<TIgnoreListHandler>("C:\\Settings\\", ilkRegistry, "<Key>");
        viewer_ = std::make_unique<TRegistryViewer>(*ignoreList_);
        host_ = std::make_unique<qstest::TViewerScanHost>(loop_, *viewer_);
        session_ = std::make_unique<TRegCleanerSession>(results_, *host_);
        session_->SetClock(&clock_);
        session_->SetCategoryScans(qstest::FixtureCategories());
        session_->SetIgnoreList(ignoreList_.get());
        TCleanerOptions& options = session_->Options();
        options.Structured = false;
        options.Checked.assign(options.CategoryTexts.size(), false);
        options.Checked[2] = true;
    }

    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int i = 0; i < viewer_->RowCount(); ++i)
            names.push_back(viewer_->Row(i).Texts[2]);
        // Sorted, so that two scans compare equal whatever order their rows arrive in.
        std::sort(names.begin(), names.end());
        return names;
    }

    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
    qstest::TFakeGuiLoop loop_;
    qstest::TInstantClock clock_;
    TCleanerResults results_;
    // There is no TearDown, so destruction runs from the last member up: session, host, viewer,
    // ignore list, and then the system and its folder. Each of these four is given a reference or
    // pointer to something declared above it, so the order has to stay.
    std::unique_ptr<TIgnoreListHandler> ignoreList_;
    std::unique_ptr<TRegistryViewer> viewer_;
    std::unique_ptr<qstest::TViewerScanHost> host_;
    std::unique_ptr<TRegCleanerSession> session_;
};

TEST_F(ViewerScan, AnEntryExcludedInTheViewerIsLeftOutOfTheNextScan) {
    ASSERT_TRUE(viewer_->PrepareScan(true));
    ASSERT_TRUE(qstest::ScanToTheEnd(*session_, loop_));
    const std::vector<std::string> first = Listed();
    ASSERT_NE(std::find(first.begin(), first.end(), "TrayClock"), first.end());
    for (int i = 0; i < viewer_->RowCount(); ++i)
        if (viewer_->Row(i).Texts[2] == "TrayClock") viewer_->SetChecked(i, true);
    viewer_->NeverShowAgain();
    // One row less also shows that TrayClock was listed once, so std::erase below takes out a
    // single name.
    EXPECT_EQ(viewer_->RowCount(), static_cast<int>(first.size()) - 1);

    ASSERT_TRUE(viewer_->PrepareScan(true));
    ASSERT_TRUE(qstest::ScanToTheEnd(*session_, loop_));
    std::vector<std::string> expected = first;
    std::erase(expected, "TrayClock");
    EXPECT_EQ(Listed(), expected);
    // The list file holds it for the next start, too.
    TIgnoreListHandler reloaded("C:\\Settings\\", ilkRegistry, "<Key>");
    EXPECT_FALSE(reloaded.KeyPlusTextNotListed(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "TrayClock"));
}

} // namespace
