/*
 * Runs the actions behind a backup window against a copy of a demo system: listing, restoring,
 * removing, duplicating, describing, copying and uploading backup sets. The fixture makes the copy
 * and one action object for each test; sets come from a removal with backup, from a custom backup
 * or from index and data files written by hand. A typical test lists a tab, passes the rows to an
 * action and compares the outcome text, the files on the scratch drive or the registry. Two
 * further tests check the thinning of feedback lines and the menu flags.
 */
#include "BackupToolActions.h"

#include "BackupSupport.h"
#include "BackupWindowSupport.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <regex>

using namespace win;
namespace fs = std::filesystem;

namespace {

using qstest::WithoutKeyTimes;

// Holds one demo copy and one action object per test. Tabs count from 0: registry entries, saved
// files or folders, saved strings.
class BackupToolActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, which would use null pointers.
        if (!qstest::DemoCopy::Available())
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        demo = std::make_unique<qstest::DemoCopy>();
        actions = std::make_unique<TBackupToolActions>(demo->Places(), demo->Settings(), texts);
    }
    // A cleaner's Remove on the demo system: a key and a value, each backed
    // up and then deleted. Gives the set's folder.
    std::string RemoveWithBackup(const char* description = "Demo clean-up") {
        return qstest::RemoveWithBackup(demo->Places(), description);
    }
    std::vector<TBackupSetRow> List(int tab) {
        std::vector<TBackupSetRow> rows;
        EXPECT_TRUE(actions->ListSets(tab, nullptr, rows));
        return rows;
    }
    void Write(const std::string& windowsPath, const std::string& bytes) {
        demo->Write(windowsPath, bytes);
    }
    std::string Read(const std::string& windowsPath) { return demo->Read(windowsPath); }
    static std::string Texts(const TBackupOutcome& outcome) { return qstest::OutcomeText(outcome); }

    // Members are destroyed from the last to the first, so the action object goes before the demo
    // copy and the texts it was built with.
    TBackupWindowTexts texts;
    std::unique_ptr<qstest::DemoCopy> demo;
    std::unique_ptr<TBackupToolActions> actions;
};

TEST_F(BackupToolActionsTest, ARemoveOnTheDemoSystemIsListedAndItsRestoreGivesTheHivesBack) {
    const std::string before = demo->Hives();
    const std::string folder = RemoveWithBackup();
    // Without a change here the comparison at the end would prove nothing.
    ASSERT_NE(demo->Hives(), before);

    const std::vector<TBackupSetRow> rows = List(0);
    ASSERT_EQ(rows.size(), 1u);
    const TBackupSetRow& row = rows[0];
    EXPECT_EQ(row.Caption, "Demo clean-up");
    EXPECT_EQ(row.TypeText, EnglishBackupWindowSlot("Backup types", 13));
    std::int64_t size = 0;
    for (const auto& entry : fs::recursive_directory_iterator(demo->Host(folder)))
        if (entry.is_regular_file()) size += static_cast<std::int64_t>(entry.file_size());
    EXPECT_EQ(row.SizeText, texts.FormatSize(size));
    // The search starts before the closing backslash: in "C:\B\0001\" it starts at 8, finds the
    // one at 4, and the text from 5 on is "0001\".
    EXPECT_EQ(row.FolderName + "\\", folder.substr(folder.rfind('\\', folder.size() - 2) + 1));
    EXPECT_TRUE(std::regex_match(row.DateText, std::regex(R"(\d\d\.\d\d\.20\d\d, \d\d:\d\d)")))
        << row.DateText;
    EXPECT_TRUE(row.Check.Sound()) << row.StateText;
    EXPECT_TRUE(List(1).empty());
    EXPECT_TRUE(List(2).empty());

    qstest::RecordingProgress progress;
    const TBackupOutcome outcome = actions->Restore(rows, &progress);
    EXPECT_TRUE(outcome.Succeeded) << Texts(outcome);
    EXPECT_EQ(Texts(outcome), "\"Demo clean-up\" was restored.\n");
    // The position has to reach the maximum, and the maximum must be above zero, or an untouched
    // progress would pass as well.
    EXPECT_EQ(progress.Position(), progress.Max());
    EXPECT_GT(progress.Max(), 0);
    // Keys come back with the time of their restore, as Windows gives them.
    EXPECT_EQ(WithoutKeyTimes(demo->Hives()), WithoutKeyTimes(before));
}

// The data files lying beside Index.dat decide the tab, even when they hold nothing to restore
// (Count=0). A set with both entries and files stands on two tabs.
TEST_F(BackupToolActionsTest, EachSetGoesOnTheTabsItsFilesSelect) {
    struct Case {
        const char* name;
        std::vector<const char*> files; // besides Index.dat
        std::vector<int> tabs;
    } cases[] = {
        {"entries", {"Entries.reg"}, {0}}, {"files", {"Files.dat"}, {1}},
        {"folders", {"Dirs.dat"}, {1}},    {"both", {"Entries.reg", "Files.dat"}, {0, 1}},
        {"texts", {"Strings.dat"}, {2}},
    };
    const std::string root = demo->Places().BackupDir;
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = root + "00000" + std::to_string(++n) + "\\";
        // The first set gets a blank description, which is listed as "N/A".
        Write(folder + "Index.dat", std::string("[Header]\r\nText=") + (n == 1 ? " " : c.name) +
                                        "\r\nTypeCode=105\r\nID=ID" + c.name + "\r\n");
        for (const char* file : c.files)
            Write(folder + file,
                  std::string(file) == "Entries.reg"
                      ? "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"1\"\r\n"
                      : "[Header]\r\nCount=0\r\n");
    }
    for (int tab = 0; tab < 3; ++tab) {
        std::string listed;
        for (const TBackupSetRow& row : List(tab))
            listed += row.Caption + ";";
        std::string expected;
        for (const Case& c : cases)
            if (std::find(c.tabs.begin(), c.tabs.end(), tab) != c.tabs.end())
                expected += std::string(&c == &cases[0] ? "N/A" : c.name) + ";";
        // Worked out, the tabs 0, 1 and 2 give "N/A;both;", "files;folders;both;" and "texts;".
        EXPECT_EQ(listed, expected) << "tab " << tab;
    }
    EXPECT_EQ(List(0)[0].TypeText, EnglishBackupWindowSlot("Backup types", 24));
}

// A set is judged as a whole before anything is written: the last three cases have sound registry
// entries, and a fault in Files.dat alone must keep them out of the registry.
TEST_F(BackupToolActionsTest, ABrokenSetShowsItsStateAndIsNeverRestoredInPart) {
    // Every case holds a registry value that a restore would bring back; a
    // refused restore leaves it missing.
    const std::string root = demo->Places().BackupDir;
    const std::string entries = "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Halfway]\r\n\"a\"=\"1\"\r\n";
    struct Case {
        const char* name;
        std::string entries;
        // The three texts name a copy that is not in the folder, count two files but describe
        // none, and give a target whose ".." parts climb above the drive's root.
        std::string files; // Files.dat, empty for none
        TBackupSetState state;
    } cases[] = {
        {"broken line", entries + "\"b\"=\"unclosed\r\n", "", TBackupSetState::EntriesDamaged},
        {"not a reg file", "[HKEY_CURRENT_USER\\Software\\Halfway]\r\n\"a\"=\"1\"\r\n", "",
         TBackupSetState::EntriesDamaged},
        {"missing copy", entries,
         "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\gone.txt\r\nBackupFile=gone.txt\r\n",
         TBackupSetState::FilesMissing},
        {"fewer files than counted", entries, "[Header]\r\nFiles=2\r\n",
         TBackupSetState::FilesMissing},
        {"outside", entries,
         "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\a\\..\\..\\x\r\nBackupFile=x.txt\r\n",
         TBackupSetState::UnsafeNames},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "0000A" + std::to_string(++n) + "\\";
        Write(folder + "Index.dat",
              std::string("[Header]\r\nText=") + c.name + "\r\nID=B" + std::to_string(n) + "\r\n");
        Write(folder + "Entries.reg", c.entries);
        // The copy named by the last case exists, so its refusal comes from the target path and
        // not from a missing file.
        Write(folder + "x.txt", "copy");
        if (!c.files.empty()) Write(folder + "Files.dat", c.files);
        std::vector<TBackupSetRow> rows;
        for (const TBackupSetRow& row : List(0))
            if (row.Caption == c.name) rows.push_back(row);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Check.State, c.state);
        EXPECT_FALSE(rows[0].StateText.empty());
        const TBackupOutcome outcome = actions->Restore(rows, nullptr);
        EXPECT_FALSE(outcome.Succeeded);
        EXPECT_EQ(Texts(outcome), "\"" + std::string(c.name) +
                                      "\" cannot be restored: " + rows[0].StateText + "\n");
        // The dump is empty only when the key cannot be opened, so not even an empty key may have
        // been created.
        EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Halfway"), "");
        TBackupTool tool("B", "K", "M", "G", 0);
        // Clears the set away, since the listing after the loop expects exactly one row.
        tool.DeleteBackup(folder + "Index.dat");
    }
    // A set whose index lost its ID is shown as damaged all the same.
    Write(root + "0000B0\\Index.dat", "[Header]\r\nText=x\r\n");
    Write(root + "0000B0\\Entries.reg", entries);
    const std::vector<TBackupSetRow> rows = List(0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FolderName, "0000B0");
    EXPECT_EQ(rows[0].Check.State, TBackupSetState::IndexDamaged);
    // An index without an ID loses its caption too: Text=x is there, yet the message says "N/A".
    EXPECT_EQ(Texts(actions->Restore(rows, nullptr)),
              "\"N/A\" cannot be restored: " + rows[0].StateText + "\n");
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Halfway"), "");
}

// The further actions come from inside the first, through its progress callback, as a window's
// message loop could deliver them. Each inner call has to return with a refusal while the outer
// restore goes on to its end.
TEST_F(BackupToolActionsTest, NoSecondActionStartsWhileOneRuns) {
    RemoveWithBackup();
    const std::vector<TBackupSetRow> rows = List(0);
    ASSERT_EQ(rows.size(), 1u);
    qstest::RecordingProgress progress;
    std::vector<std::string> seen;
    // The list fills on the first move, so later moves of the same restore do nothing.
    progress.OnMove = [&] {
        // A click that the pump delivers while the restore runs.
        if (!seen.empty()) return;
        std::vector<TBackupSetRow> relisted;
        // ListSets tells its refusal by returning false; the three actions after it give a busy
        // message as their outcome.
        seen.push_back(actions->ListSets(0, nullptr, relisted) ? "listed" : "not listed");
        seen.push_back(Texts(actions->Restore(rows, nullptr)));
        seen.push_back(Texts(actions->Remove(rows, nullptr)));
        seen.push_back(Texts(actions->Duplicate(rows[0], "copy", nullptr)));
        EXPECT_FALSE(actions->CheckSelection(1).empty());
    };
    EXPECT_TRUE(actions->Restore(rows, &progress).Succeeded);
    const std::string busy = "input: " + texts.Slot("InsufficientInput", 5) + "\n";
    EXPECT_EQ(seen, (std::vector<std::string>{"not listed", busy, busy, busy}));
    EXPECT_FALSE(actions->Busy());
    // After the restore the state is free again, so one selected set is accepted and none selected
    // gives its own message.
    EXPECT_TRUE(actions->CheckSelection(1).empty());
    EXPECT_EQ(actions->CheckSelection(0),
              std::vector<std::string>{texts.Slot("InsufficientInput", 46)});
}

// Duplicating comes first, as the removal loop needs the two sets it leaves: one goes with each
// setting.
TEST_F(BackupToolActionsTest, RemoveDeletesOrWipesTheSetsAndDuplicateCopiesEveryFile) {
    RemoveWithBackup("first");
    std::vector<TBackupSetRow> rows = List(0);
    ASSERT_EQ(rows.size(), 1u);

    qstest::RecordingProgress progress;
    const TBackupOutcome copy = actions->Duplicate(rows[0], "the copy", &progress);
    EXPECT_TRUE(copy.Succeeded) << Texts(copy);
    EXPECT_EQ(progress.Max(), 2); // Index.dat and Entries.reg
    EXPECT_EQ(progress.Position(), progress.Max());
    rows = List(0);
    ASSERT_EQ(rows.size(), 2u);
    // The order of the two rows is not taken for granted, so the caption tells them apart. Both
    // references point into rows and must not be used after the new listing in the loop.
    const TBackupSetRow& original = rows[0].Caption == "first" ? rows[0] : rows[1];
    const TBackupSetRow& duplicate = rows[0].Caption == "first" ? rows[1] : rows[0];
    EXPECT_EQ(duplicate.Caption, "the copy");
    EXPECT_EQ(duplicate.FolderName.size(), 8u);
    EXPECT_NE(duplicate.Info.BackupId, original.Info.BackupId);
    EXPECT_EQ(Read(duplicate.Info.Folder + "Entries.reg"),
              Read(original.Info.Folder + "Entries.reg"));

    // The setting takes the values 0 and 1 in turn; with both the folder has to be gone, first
    // from two sets to one, then from one to none.
    for (int removal : {0, 1}) {
        SCOPED_TRACE(removal);
        demo->Settings().WriteInteger("Backups", "Settings", "Removal", removal);
        demo->Settings().WriteInteger("Wiping", "Settings", "Random", 1);
        rows = List(0);
        const std::string gone = rows.back().Info.Folder;
        const TBackupOutcome outcome = actions->Remove({rows.back()}, nullptr);
        EXPECT_TRUE(outcome.Succeeded) << Texts(outcome);
        EXPECT_TRUE(outcome.ListChanged);
        EXPECT_FALSE(fs::exists(demo->Host(gone)));
        EXPECT_EQ(List(0).size(), rows.size() - 1);
    }
}

TEST_F(BackupToolActionsTest, DescriptionsChangeInPlaceAndTheSetsFilesCanBeListedOrCopied) {
    const std::string folder = RemoveWithBackup("old");
    Write(folder + "saved.txt", "saved");
    Write(
        folder + "Files.dat",
        "[Header]\r\nFiles=1\r\n[File1]\r\nOrigFile=C:\\x\\saved.txt\r\nBackupFile=saved.txt\r\n");
    Write(folder + "sub\\saved.txt", "clash");
    std::vector<TBackupSetRow> rows = List(1);
    ASSERT_EQ(rows.size(), 1u);
    TBackupSetRow row = rows[0];

    EXPECT_TRUE(actions->ChangeDescription(row, "new").Succeeded);
    EXPECT_EQ(row.Caption, "new");
    EXPECT_EQ(List(1)[0].Caption, "new");
    EXPECT_FALSE(actions->ChangeDescription(row, "   ").Succeeded);
    EXPECT_EQ(List(1)[0].Caption, "new");

    const std::string list = actions->WriteFileList(row, nullptr);
    EXPECT_TRUE(std::regex_match(list, std::regex(R"(.*\\Temp\\kw38ht_[0-9A-F]{8}\.txt)"))) << list;
    // The list names where the saved file came from, OrigFile, not its place in the set.
    EXPECT_EQ(Read(list), "C:\\x\\saved.txt\r\n");
    EXPECT_EQ(actions->EntriesFileToShow(row), folder + "Entries.reg");

    std::string target;
    EXPECT_TRUE(actions->CopyToDesktop(row, target).Succeeded);
    EXPECT_EQ(target, "C:\\users\\demo\\Desktop\\" + row.FolderName + "\\");
    // The copy is flat: the file from the sub-folder would collide with the first saved.txt, so it
    // becomes saved_2.txt. Reading both in turn shows that neither was lost or swapped.
    EXPECT_EQ(Read(target + "saved.txt") + Read(target + "saved_2.txt"), "savedclash");
    EXPECT_TRUE(fs::exists(demo->Host(target + "Entries.reg")));
    std::string second;
    EXPECT_TRUE(actions->CopyToDesktop(row, second).Succeeded);
    EXPECT_NE(second, target);

    EXPECT_TRUE(actions->CopyToClipboard(row));
    EXPECT_FALSE(actions->CopyToClipboard(row)); // the hint is shown once
}

// The tag chooses what is saved: 9 the favorites folder, 4 the configuration folder, 3 registry
// entries. The paths are those of the demo system, not of the machine that runs the test.
TEST_F(BackupToolActionsTest, CustomBackupsSaveTheOpenedSystemsFoldersAndKeys) {
    EXPECT_EQ(actions->CustomBackupSource(9).Folders,
              std::vector<std::string>{"C:\\users\\demo\\Favorites\\"});
    EXPECT_EQ(actions->CustomBackupSource(4).Folders,
              std::vector<std::string>{demo->Places().ConfigDir});
    Write("C:\\users\\demo\\Favorites\\site.url", "[InternetShortcut]\r\n");
    Write(demo->Places().ConfigDir + "Main.dat", "[Settings]\r\n");
    struct Case {
        int tag;
        int typeCode;
        int tab;
    } cases[] = {{9, 105, 1}, {3, 104, 0}, {4, 105, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string description = "custom " + std::to_string(c.tag);
        const TBackupOutcome outcome = actions->CustomBackup(c.tag, description, nullptr);
        EXPECT_TRUE(outcome.Succeeded) << Texts(outcome);
        EXPECT_EQ(Texts(outcome), texts.Slot("InformationMessages", 6) + "\n");
        // Tags 9 and 4 both land on tab 1, so the description and not the position finds the set.
        bool found = false;
        for (const TBackupSetRow& row : List(c.tab))
            if (row.Caption == description) {
                found = true;
                EXPECT_EQ(row.Info.TypeCode, c.typeCode);
            }
        EXPECT_TRUE(found);
    }
    const std::string before = Texts(actions->CustomBackup(3, "", nullptr));
    EXPECT_EQ(before, ""); // no description, no backup
    // A folder the opened system lacks fails clearly and leaves no set.
    fs::remove_all(demo->Host("C:\\users\\demo\\Favorites"));
    // Counted after the folder is gone and before the attempt, so a half-made set would show as
    // one more.
    const std::size_t sets = List(1).size();
    EXPECT_EQ(Texts(actions->CustomBackup(9, "none", nullptr)),
              texts.Slot("Error Messages", 65) + "\n");
    EXPECT_EQ(List(1).size(), sets);
}

// Records each entry and can fail at a chosen one. Counting starts at 1 and includes the entry
// just recorded, so the default 0 matches no call, and failAt = 4 fails the fourth entry after
// storing it.
class FakeService : public TBackupFeedbackService {
  public:
    bool Configured() const override { return configured; }
    TAnswer SendEntry(std::string_view entry) override {
        sent.emplace_back(entry);
        if (static_cast<int>(sent.size()) == failAt) return {TStatus::Failed, {}};
        if (static_cast<int>(sent.size()) == errorAt) return {TStatus::ServerError, "Error: no"};
        return {TStatus::Ok, {}};
    }
    bool configured = true;
    int failAt = 0, errorAt = 0;
    std::vector<std::string> sent;
};

// An offer needs a service that is there and configured, and the feature switched on; each is
// taken away in turn before the plan with all of them is read.
TEST_F(BackupToolActionsTest, RestoredEntriesAreOfferedForUploadOnlyWhenAllowedAndMarkedOnceSent) {
    const std::string root = demo->Places().BackupDir;
    auto makeSet = [&](const std::string& name, const std::string& blocks) {
        const std::string folder = root + name + "\\";
        Write(folder + "Index.dat", "[Header]\r\nText=" + name + "\r\nID=" + name + "\r\n");
        Write(folder + "Entries.reg", "REGEDIT4\r\n\r\n" + blocks);
        return folder;
    };
    const std::string a = makeSet("00000A", "[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"abc file\"\r\n"
                                            "\"Count\"=dword:00000001\r\n");
    const std::string b =
        makeSet("00000B", "[HKEY_CURRENT_USER\\Software\\B]\r\n\"x\"=\"a&b c\"\r\n"
                          "\"y\"=\"2\"\r\n");
    const std::vector<TBackupSetRow> rows = List(0);
    ASSERT_EQ(rows.size(), 2u);
    FakeService service;

    service.configured = false;
    demo->Settings().WriteInteger("Network", "Settings", "Enabled", 1);
    demo->Settings().WriteBool("Network", "Features", "Backuptool", true);
    EXPECT_FALSE(actions->PlanFeedback(rows, &service).Offer());
    EXPECT_FALSE(actions->PlanFeedback(rows, nullptr).Offer());
    service.configured = true;
    demo->Settings().WriteBool("Network", "Features", "Backuptool", false);
    EXPECT_FALSE(actions->PlanFeedback(rows, &service).Offer());
    demo->Settings().WriteBool("Network", "Features", "Backuptool", true);

    const TFeedbackPlan plan = actions->PlanFeedback(rows, &service);
    ASSERT_TRUE(plan.Offer());
    std::vector<std::string> lines;
    // Each value line carries its key in front, so it can be understood alone when sent as a
    // single entry. The dword value "Count" of the first set is left out.
    for (const TFeedbackPlan::TLine& line : plan.Lines)
        lines.push_back(line.Text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[HKEY_CLASSES_ROOT\\.abc]",
                         "[HKEY_CLASSES_ROOT\\.abc]@=\"abc file\"",
                         "[HKEY_CURRENT_USER\\Software\\B]",
                         "[HKEY_CURRENT_USER\\Software\\B]\"x\"=\"a&b c\"",
                         "[HKEY_CURRENT_USER\\Software\\B]\"y\"=\"2\"",
                     }));

    // The upload stops at the failed line: the first set went whole and is
    // marked, the second is not and is offered again.
    service.failAt = 4;
    const TBackupOutcome outcome = actions->SendFeedback(plan, service);
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(Texts(outcome), texts.Slot("Error Messages", 59) + "\n");
    EXPECT_EQ(service.sent.size(), 4u);
    EXPECT_EQ(ReadIniValue(a + "Index.dat", "Advanced", "BackupFeedback"), "Done");
    EXPECT_EQ(ReadIniValue(b + "Index.dat", "Advanced", "BackupFeedback"), "");
    const TFeedbackPlan again = actions->PlanFeedback(rows, &service);
    ASSERT_EQ(again.Sets.size(), 1u);
    EXPECT_EQ(again.Sets[0], b + "Index.dat");

    service.failAt = 0;
    // Four entries are recorded by now, so 5 is the first line of the new upload; the server's own
    // error text becomes the message.
    service.errorAt = static_cast<int>(service.sent.size()) + 1;
    EXPECT_EQ(Texts(actions->SendFeedback(again, service)), "Error: no\n");
    EXPECT_EQ(ReadIniValue(b + "Index.dat", "Advanced", "BackupFeedback"), "");
    service.errorAt = 0;
    // With both switches at 0 the second set's three lines go through and it is marked; after that
    // nothing is left to offer.
    EXPECT_TRUE(actions->SendFeedback(actions->PlanFeedback(rows, &service), service).Succeeded);
    EXPECT_EQ(ReadIniValue(b + "Index.dat", "Advanced", "BackupFeedback"), "Done");
    EXPECT_FALSE(actions->PlanFeedback(rows, &service).Offer());
}

// A small number of lines passes whole, a large one is cut to those under HKEY_CLASSES_ROOT.
TEST(BackupFeedbackLines, ManyLinesAreThinnedToTheTellingOnes) {
    // Makes n lines in turns of three: a class key, a value with a braced text under it, a key
    // under HKEY_CURRENT_USER. The signature, blank and comment lines before them and the dword
    // and continuation lines after them have to be dropped.
    auto build = [](int n) {
        std::vector<std::string> lines = {"REGEDIT4", "", "; comment"};
        for (int i = 0; i < n; ++i) {
            switch (i % 3) {
            case 0:
                lines.push_back("[HKEY_CLASSES_ROOT\\.x" + std::to_string(i) + "]");
                break;
            case 1:
                lines.push_back("\"v\"=\"{0000-" + std::to_string(i) + "}\"");
                break;
            default:
                lines.push_back("[HKEY_CURRENT_USER\\Software\\Plain" + std::to_string(i) + "]");
            }
        }
        lines.push_back("\"skip\"=dword:00000001");
        lines.push_back("  01,02");
        return lines;
    };
    const std::vector<std::string> few = FilterFeedbackLines(build(50));
    EXPECT_EQ(few.size(), 50u);
    EXPECT_EQ(few[1], "[HKEY_CLASSES_ROOT\\.x0]\"v\"=\"{0000-1}\"");
    const std::vector<std::string> many = FilterFeedbackLines(build(150));
    // Of the 150 lines the 50 keys under HKEY_CURRENT_USER go, which leaves 50 class keys and 50
    // values.
    EXPECT_EQ(many.size(), 100u);
    for (const std::string& line : many)
        EXPECT_EQ(line.rfind("[HKEY_CLASSES_ROOT\\", 0), 0u) << line;
}

} // namespace

namespace {

// The menu depends on the tab and on exactly one selected set; none or two selected clear every
// flag.
TEST_F(BackupToolActionsTest, TheMenuAndStatusFollowTheTabAndTheSelection) {
    EXPECT_EQ(actions->SelectionText(2, 5), "2 of 5 selected");
    // Tab 2 keeps the common items alone; entries go with tab 0, files with tab 1, and the custom
    // restore with both of these.
    struct Case {
        int tab;
        std::size_t marked;
        bool common, entries, files, custom;
    } cases[] = {
        {0, 1, true, true, false, true},    {1, 1, true, false, true, true},
        {2, 1, true, false, false, false},  {0, 0, false, false, false, false},
        {1, 2, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "/" + std::to_string(c.marked));
        const TBackupToolActions::TMenuState state = TBackupToolActions::MenuState(c.tab, c.marked);
        for (bool shown : {state.ChangeDescription, state.Explore, state.Properties,
                           state.CopyStructure, state.Duplicate})
            EXPECT_EQ(shown, c.common);
        EXPECT_EQ(state.ShowEntries, c.entries);
        EXPECT_EQ(state.ShowFiles, c.files);
        EXPECT_EQ(state.CustomRestore, c.custom);
    }
}

} // namespace
