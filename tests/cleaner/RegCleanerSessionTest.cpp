/*
 * Drives whole scan sessions against a writable copy of the demo system and checks what reaches
 * the result tree, the recording host and the hive files. The fixture ties one results object,
 * host, clock, run mode and fake GUI loop to the session; a test picks list positions with Check,
 * pumps the loop until the scan ends, then reads the tree with Problems or the registry with Text
 * and Hives. The tests after it that need no demo system cover refused starts, quick selection,
 * presets and the ignore list.
 */
#include "RegCleanerSession.h"

#include "CleanerTestSupport.h"
#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "OpenedSystem.h"
#include "RegCleanerRules.h"
#include "Registry.h"
#include "ScratchDrive.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRun = qstest::kDemoRun;
constexpr const char* kMachineRun = qstest::kDemoMachineRun;
constexpr const char* kUninstall = qstest::kDemoUninstall;

// The demo system copied to a scratch folder, opened writable, and a session
// over it with the fixture categories at positions 2 to 4.
class DemoSession : public ::testing::Test {
  protected:
    // The session gets its results context, clock, scans and run mode before a test can start it.
    // When the demo system is missing, the skip returns from here and the test body does not run.
    void SetUp() override {
        prefix_ = dir_.Path() / "demo";
        if (!qstest::CopyDemoSystem(prefix_))
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        system_.Open(prefix_);
        fs::create_directories(prefix_ / "drive_c" / "Backups");
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        results_.SetContext(context);
        session_.SetClock(&clock_);
        session_.SetCategoryScans(qstest::FixtureCategories());
        session_.SetRunMode(&runMode_);
        Check({2, 3});
    }

    // Replaces the whole selection, so a second call does not add to the first. The numbers are
    // positions in the option list, not category numbers: position 2 yields findings under
    // category 10, position 3 under category 11.
    void Check(std::initializer_list<int> positions) {
        TCleanerOptions& options = session_.Options();
        options.Checked.assign(options.CategoryTexts.size(), false);
        for (const int position : positions)
            options.Checked[static_cast<std::size_t>(position)] = true;
    }

    // The problem nodes below a category, by their first key and value name.
    std::vector<std::string> Problems(int category) {
        // One line per entry, so a problem with three entries gives three lines. Sorting makes the
        // result independent of the order in which the scanner threads delivered.
        std::vector<std::string> out;
        results_.ForEachNode([&](TResultNode& node) {
            // A problem sits at level 2, its category is the parent at level 1, and the entries
            // are its children at level 3.
            if (node.Level != 2 || node.Parent->Number != category) return;
            for (const auto& entry : node.Children)
                out.push_back(entry->Item.Key + " : " + entry->Item.ValueName + " | " +
                              entry->Item.Severity);
        });
        std::sort(out.begin(), out.end());
        return out;
    }

    // The two hive files are read from disk, so changes still in memory must be flushed first;
    // without that a comparison could pass on stale text.
    std::string Hives() {
        win::CurrentSystem()->Flush();
        return qstest::HiveWithoutTimes(prefix_ / "system.reg") +
               qstest::HiveWithoutTimes(prefix_ / "user.reg");
    }

    static std::string Text(const std::string& key, const std::string& value) {
        TFastRegistry reg;
        return reg.OpenKeyReadOnly(key) && reg.ValueExists(value) ? reg.ReadTextValue(value)
                                                                  : "<none>";
    }

    // The order of these members matters because they are destroyed from the bottom up: the
    // session goes before the results and host it refers to, the host before its loop, and the
    // opened system before the folder that holds its files.
    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
    qstest::TFakeGuiLoop loop_;
    qstest::TRecordingHost host_{loop_};
    qstest::TInstantClock clock_;
    TRunModeHolder runMode_;
    TCleanerResults results_;
    TRegCleanerSession session_{results_, host_};
};

TEST_F(DemoSession, AScanDeliversThePlantedProblemsUnderTheirCategoryAndSeverity) {
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    // The full list is compared here, so one false alarm in the two Run keys fails the test as
    // surely as a missed entry.
    EXPECT_EQ(Problems(10), (std::vector<std::string>{
                                std::string(kRun) + " : SketchPadTray | High",
                                std::string(kRun) + " : TrayClock | High",
                                std::string(kMachineRun) + " : PhotoTidyAgent | High",
                            }));
    const std::vector<std::string> uninstall = Problems(11);
    // These are looked up one by one, so further uninstall findings are allowed. "<Key>" stands
    // where a value name would, as the finding is about the subkey itself.
    for (const char* name : {"PhotoTidy", "WinRAR archiver", "Winamp"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(uninstall.begin(), uninstall.end(),
                            std::string(kUninstall) + "\\" + name + " : <Key> | Medium"),
                  uninstall.end());
    }
    for (const std::string& line : uninstall)
        EXPECT_EQ(line.find("Notepad++"), std::string::npos) << line; // installed and sound
    EXPECT_EQ(host_.Notices.size(), 2u);                              // one per finished category
    EXPECT_EQ(session_.RunningThreads(), 0);
}

TEST_F(DemoSession, TheReportsFiguresMatchTheResults) {
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    ASSERT_EQ(host_.Reports.size(), 1u);
    const TScanReport& report = host_.Reports[0];
    // The expected figures are counted again from the tree: the severity bars count entries at
    // level 3, while the problem figure counts their level 2 parents. One problem with two High
    // entries adds 1 to problems and 2 to high.
    int high = 0, medium = 0, problems = 0;
    results_.ForEachNode([&](TResultNode& node) {
        if (node.Level == 2 && node.Parent->Parent->Number == 1) ++problems;
        if (node.Level != 3) return;
        high += node.Item.Severity == "High";
        medium += node.Item.Severity == "Medium";
    });
    EXPECT_EQ(report.Bars[0].Count, high);
    EXPECT_EQ(report.Bars[1].Count, medium);
    // The other two severities must stay empty, so High and Medium together account for every
    // entry.
    EXPECT_EQ(report.Bars[2].Count + report.Bars[3].Count, 0);
    EXPECT_EQ(report.Values[4], std::to_string(problems));
    // The report shows one more than the session's own counters, for keys and for values alike:
    // 500 keys analysed would read 501.
    EXPECT_EQ(report.Values[2], std::to_string(session_.KeysAnalysed() + 1));
    EXPECT_EQ(report.Values[3], std::to_string(session_.ValuesAnalysed() + 1));
    const TResultCounts counts = results_.Count();
    EXPECT_EQ(report.Values[5],
              results_.Texts().Format("RegCleaner Results.32", std::to_string(counts.KeyOnly[0]),
                                      std::to_string(counts.Values[0])));
    // Two categories of thirteen: no health figure.
    EXPECT_FALSE(report.Health.has_value());
}

// Without structure nothing enters the tree, so the problem row has no figure and reads "N/A". The
// severity bars still work, as they count the raw entries themselves.
TEST_F(DemoSession, RawResultsGoToTheViewerListAndTheReportCountsThem) {
    session_.Options().Structured = false;
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    EXPECT_EQ(results_.Count().Problems[0], 0);
    EXPECT_GT(host_.RawEntries, 3);
    ASSERT_EQ(host_.Reports.size(), 1u);
    const TScanReport& report = host_.Reports[0];
    EXPECT_FALSE(report.Health.has_value());
    EXPECT_EQ(report.Values[4], "N/A");
    EXPECT_EQ(report.Bars[0].Count + report.Bars[1].Count, host_.RawEntries);
}

TEST_F(DemoSession, RemovingEveryResultMakesOneBackupSetThatGivesTheHivesBack) {
    // Taken before the scan, so the comparison at the end also proves that scanning changed
    // nothing.
    const std::string before = Hives();
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    results_.SelectAll();
    bool hideRefused = false;
    // Runs in the middle of Remove, when the tree must be neither hidden nor cleared. The flag
    // starts as false, so the test also fails if no progress is ever reported.
    host_.OnProgress = [&] { hideRefused = !results_.CanHide() && !results_.Clear(); };
    ASSERT_TRUE(results_.Remove(host_)) << ::testing::PrintToString(host_.Errors);
    EXPECT_TRUE(hideRefused);
    EXPECT_TRUE(results_.CanHide());
    EXPECT_TRUE(host_.Errors.empty()) << ::testing::PrintToString(host_.Errors);
    EXPECT_EQ(Text(kRun, "TrayClock"), "<none>");
    EXPECT_EQ(Text(kMachineRun, "PhotoTidyAgent"), "<none>");
    TFastRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(std::string(kUninstall) + "\\PhotoTidy"));
    // A neighbour in the same key that was not among the findings has to survive the removal.
    EXPECT_NE(Text(kRun, "NetRadioTray"), "<none>");
    EXPECT_EQ(results_.Count().Problems[0], 0);

    TBackupTool tool("B", "K", "M", "G", 0);
    const TStringList sets = tool.ListBackupIds("C:\\Backups\\");
    // The whole removal shares one backup set, so a single restore is enough to undo it.
    ASSERT_EQ(sets.Count(), 1);
    const TBackupInfo info = tool.ReadBackupInfo("C:\\Backups\\", sets[0]);
    EXPECT_EQ(info.TypeCode, 9);
    EXPECT_EQ(tool.RestoreBackup(info.IndexFile, nullptr).Text(), "");
    // Equality over both hives shows that the restore brought back each removed value and key and
    // left nothing extra behind.
    EXPECT_EQ(Hives(), before);
}

TEST_F(DemoSession, FixRepairsTheMovedProgramAndChangesNothingElse) {
    // Fix needs to know where the program went, so the cache is filled with the files found on
    // drive C and handed over as a place to look.
    TFileSystemCache cache;
    const TStringList files = ListFiles("C:\\", true, "*", true);
    for (const std::string& file : files)
        cache.Add(file);
    // The context is copied, changed and set again so that the backup folder from SetUp stays in
    // it.
    TResultsRunContext context = results_.Context();
    context.Places.Cache = &cache;
    context.Places.DriveLetters = "c";
    results_.SetContext(context);

    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    const std::string before = Hives();
    // The assignment runs for each node, so it also clears any selection made earlier and leaves
    // this one entry chosen.
    results_.ForEachNode([](TResultNode& node) {
        node.Selected = node.Level == 3 && node.Item.ValueName == "SketchPadTray";
    });
    ASSERT_TRUE(results_.Fix(host_))
        << ::testing::PrintToString(host_.Errors) << ::testing::PrintToString(host_.InputErrors);
    EXPECT_EQ(Text(kRun, "SketchPadTray"), "\"C:\\Tools\\Sketch Pad\\sketchpad.exe\" /tray");
    // The expected hive is the old text with one line exchanged, so any other change, even in
    // another key, shows up as a difference.
    std::string expected = before;
    // Written as the hive file stores it, with quotes and backslashes escaped, and then escaped
    // once more for C++. The argument /tray must survive the repair.
    const std::string oldLine =
        "\"SketchPadTray\"=\"\\\"C:\\\\Program Files\\\\Sketch Pad\\\\sketchpad.exe\\\" /tray\"";
    const std::string newLine =
        "\"SketchPadTray\"=\"\\\"C:\\\\Tools\\\\Sketch Pad\\\\sketchpad.exe\\\" /tray\"";
    // Needed before the replace below, which throws when it is given a position of npos.
    ASSERT_NE(expected.find(oldLine), std::string::npos);
    expected.replace(expected.find(oldLine), oldLine.size(), newLine);
    EXPECT_EQ(Hives(), expected);
    ASSERT_EQ(host_.Summaries.size(), 1u);
    EXPECT_EQ(host_.Summaries[0].rfind("Fixed 1 entries", 0), 0u) << host_.Summaries[0];
    EXPECT_EQ(Problems(10).size(), 2u); // the fixed problem left the tree
}

TEST_F(DemoSession, ASecondStartIsRefusedUntilEveryThreadHasEnded) {
    // The refusal can only be seen while the first scan is still running, which is why the scan at
    // position 4 is used; it is ended by the abort below.
    Check({4});
    ASSERT_TRUE(session_.Start());
    EXPECT_FALSE(session_.Start());
    ASSERT_EQ(host_.StartErrors.size(), 1u);
    EXPECT_EQ(host_.StartErrors[0], results_.Texts().Text("InsufficientInput.5"));
    // The window's abort: the threads end, and only then a start is taken.
    results_.Abort();
    // Asking the threads to end is not enough: a thread that hands a call to the GUI loop waits
    // until the loop runs it, so the test has to keep pumping until none is alive.
    session_.AbortThreads();
    ASSERT_TRUE(
        loop_.PumpUntil([&] { return !session_.ThreadsAlive(); }, std::chrono::seconds(30)));
    // PumpUntil tests its condition before it pumps, so calls that are still queued are run here
    // before the session is asked whether it has finished.
    loop_.Pump();
    EXPECT_TRUE(session_.Finished());
    Check({2});
    EXPECT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    // All three Run findings are back, so the earlier abort leaves no mark on the next scan.
    EXPECT_EQ(Problems(10).size(), 3u);
}

// Follows the mode through three courses: a confirmation that is declined leaves it at 0, a
// confirmed scan holds it at 2 through the automatic removal, and an abort brings it back to 0.
TEST_F(DemoSession, TheRunModeIsTwoOnlyDuringAConfirmedAutomaticScan) {
    session_.Options().Advanced[aoAutoRemove] = true;
    host_.Answer = false;
    EXPECT_FALSE(session_.Start());
    EXPECT_EQ(runMode_.RunMode(), 0);

    host_.Answer = true;
    // Starts at a value that is no result of the test, so a removal that never reports progress
    // cannot pass for mode 2.
    int modeDuringRemove = -1;
    host_.OnProgress = [&] { modeDuringRemove = runMode_.RunMode(); };
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    EXPECT_EQ(modeDuringRemove, 2);
    EXPECT_EQ(runMode_.RunMode(), 0);
    EXPECT_EQ(Text(kRun, "TrayClock"), "<none>"); // removed as soon as the scan ended
    // An automatic scan goes straight on to the removal and shows no report.
    EXPECT_TRUE(host_.Reports.empty());

    // Aborted: the mode comes back all the same.
    Check({4});
    ASSERT_TRUE(session_.Start());
    // The mode is already set when Start returns, before any finding has arrived.
    EXPECT_EQ(runMode_.RunMode(), 2);
    results_.Abort();
    session_.AbortThreads();
    ASSERT_TRUE(
        loop_.PumpUntil([&] { return !session_.ThreadsAlive(); }, std::chrono::seconds(30)));
    loop_.Pump();
    EXPECT_EQ(runMode_.RunMode(), 0);
}

TEST(RegCleanerOptions, CheckingBothAutomaticOptionsOrNoCategoryIsRefused) {
    qstest::TFakeGuiLoop loop;
    qstest::TRecordingHost host(loop);
    TCleanerResults results;
    TRegCleanerSession session(results, host);
    session.SetCategoryScans({});
    TCleanerOptions& options = session.Options();
    // With both automatic options on and no category checked there are two separate mistakes, and
    // one Start has to report both instead of stopping at the first.
    options.Checked.assign(options.CategoryTexts.size(), false);
    options.Advanced[aoAutoRemove] = options.Advanced[aoAutoFix] = true;
    EXPECT_FALSE(session.Start());
    EXPECT_EQ(host.StartErrors.size(), 2u);
    EXPECT_TRUE(session.Finished());
}

// The quick selection is worked out from the check marks: clearing position 5 after SelectDeep
// matches neither pattern and gives None, and SelectNormal then sets position 5 again and leaves
// 12 and 13 unchecked.
TEST(RegCleanerOptions, QuickSelectFollowsTheList) {
    TCleanerOptions options = DefaultCleanerOptions();
    EXPECT_EQ(QuickSelectOf(options), TQuickSelect::Normal); // the default: items 1 to 11
    SelectDeep(options);
    EXPECT_EQ(QuickSelectOf(options), TQuickSelect::Deep);
    EXPECT_FALSE(options.Checked[0]); // the header
    options.Checked[5] = false;
    EXPECT_EQ(QuickSelectOf(options), TQuickSelect::None);
    SelectNormal(options);
    EXPECT_EQ(QuickSelectOf(options), TQuickSelect::Normal);
    EXPECT_FALSE(options.Checked[12]);
    EXPECT_FALSE(options.Checked[13]);
}

TEST(RegCleanerOptions, APresetGivesBackWhatWasSaved) {
    qstest::ScratchDrive scratch;
    TCleanerOptions saved = DefaultCleanerOptions();
    // The saved options are moved away from the defaults, because the target of the load starts
    // from the defaults and would otherwise match without anything being read.
    SelectDeep(saved);
    saved.Checked[7] = false;
    saved.Advanced[aoIdle] = true;
    saved.NormalMode = false;
    // The line break is deliberate: an INI value takes up one line, so the text has to come back
    // with its break intact.
    saved.IgnoreWords = "alpha\r\nbeta";
    saved.SearchWords = "gamma";
    const std::string path = "C:\\Settings\\Preferences\\RegCleaner\\0000ABCD.dat";
    CreateFolderPath("C:\\Settings\\Preferences\\RegCleaner\\");
    SavePreferences(saved, path, "Mine", 46000.5);
    EXPECT_EQ(ReadIniValue(path, "Header", "Description"), "Mine");
    TCleanerOptions loaded = DefaultCleanerOptions();
    LoadPreferences(loaded, path);
    EXPECT_EQ(loaded.Checked, saved.Checked);
    EXPECT_EQ(loaded.Advanced, saved.Advanced);
    EXPECT_FALSE(loaded.NormalMode);
    EXPECT_TRUE(loaded.Structured);
    EXPECT_EQ(loaded.IgnoreWords, saved.IgnoreWords);
    EXPECT_EQ(loaded.SearchWords, saved.SearchWords);
}

// Of the seven lines, those with nothing after "::" or only blanks between the brackets go, as do
// the blank ones. "[ ]=x" goes too, since a value part does not make up for an empty key. The two
// left keep their order and text.
TEST(RegCleanerOptions, DownloadedIgnoreRulesWithoutPatternAreDropped) {
    const TStringList lines = FilterIgnoreListLines(
        "::\r\n[]\r\n[ ]=x\r\n\r\n  \r\n::Acme\r\n[HKEY_CURRENT_USER\\Software\\Acme]=v\r\n");
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "::Acme");
    EXPECT_EQ(lines[1], "[HKEY_CURRENT_USER\\Software\\Acme]=v");
}

} // namespace

namespace {

TEST_F(DemoSession, TheWholeHiveItemStartsFourThreadsAndIsAnnouncedOnce) {
    int threads = 0;
    // Overrides the one call that tells the number of threads. The pointer is written without a
    // test for null, so it must be set before a scan starts.
    struct Host : qstest::TRecordingHost {
        using TRecordingHost::TRecordingHost;
        void ScanStarted(int n) override { *Threads = n; }
        int* Threads = nullptr;
    } host(loop_);
    host.Threads = &threads;
    // A second session over the fixture's results and loop, because the fixture's own session is
    // bound to the other host.
    TRegCleanerSession session(results_, host);
    session.SetClock(&clock_);
    session.SetCategoryScans(qstest::FixtureCategories());
    session.Options().Checked.assign(session.Options().CategoryTexts.size(), false);
    session.Options().Checked[1] = true;
    ASSERT_TRUE(qstest::ScanToTheEnd(session, loop_));
    EXPECT_EQ(threads, 4);
    // The notice belongs to the list item and not to the thread, so four threads still give one.
    EXPECT_EQ(host.Notices, std::vector<std::string>{"Whole registry scan finished."});
}

TEST_F(DemoSession, EntriesOnTheUsersIgnoreListAreLeftOut) {
    CreateFolderPath("C:\\Settings\\");
    // The session is given a pointer to this list, so it has to live until the scan has ended.
    TIgnoreListHandler ignored("C:\\Settings\\", ilkRegistry, "<Key>");
    ASSERT_TRUE(ignored.AddKeyPlusText(kRun, "TrayClock"));
    session_.SetIgnoreList(&ignored);
    ASSERT_TRUE(qstest::ScanToTheEnd(session_, loop_));
    const std::vector<std::string> found = Problems(10);
    // Three findings become two: SketchPadTray lies in the same key as TrayClock and is still
    // reported, so the rule covers key and value together and not the whole key.
    EXPECT_EQ(found.size(), 2u);
    for (const std::string& line : found)
        EXPECT_EQ(line.find("TrayClock"), std::string::npos) << line;
}

// Answers in place of the download. Asked counts the questions for permission, not the fetches,
// and a Reply without a value stands for a download that failed.
class FakeSource : public TIgnoreListSource {
  public:
    bool DownloadAllowed(bool force) override {
        ++Asked;
        return Allowed;
    }
    std::optional<std::string> Fetch() override { return Reply; }
    bool Allowed = true;
    std::optional<std::string> Reply;
    int Asked = 0;
};

TEST(RegCleanerOptions, TheIgnoreListIsDownloadedOnlyWhenTheFileIsOlderThanADay) {
    qstest::ScratchDrive scratch;
    qstest::TFakeGuiLoop loop;
    qstest::TRecordingHost host(loop);
    TCleanerResults results;
    const std::string file = "C:\\Cache\\dyn_ilst.dat";
    CreateFolderPath("C:\\Cache\\");
    // Moves the file's write time back by the given days, or forward when they are negative: -3
    // places it 259200 seconds in the future.
    const auto age = [&](double days) {
        fs::last_write_time(scratch.Host(file),
                            fs::file_time_type::clock::now() -
                                std::chrono::seconds(static_cast<long>(days * 86400)));
    };
    // Lines is the list expected in the session afterwards. A fresh file, or one dated ahead, is
    // used without asking. A refusal keeps the old list silently, whereas an error reply or no
    // reply keeps it and sets the error text. A good reply is filtered before use, which leaves
    // "::new" of three lines.
    struct Case {
        double AgeDays;
        bool Allowed;
        std::optional<std::string> Reply;
        std::vector<std::string> Lines;
        int Asked;
        bool Error;
    } cases[] = {
        {0.2, true, "::new", {"::old"}, 0, false},
        {-3, true, "::new", {"::old"}, 0, false}, // dated in the future
        {1.6, true, "::\r\n::new\r\n[]", {"::new"}, 1, false},
        {1.6, false, "::new", {"::old"}, 1, false},
        {1.6, true, "Error: bad request", {"::old"}, 1, true},
        {1.6, true, std::nullopt, {"::old"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AgeDays);
        // Written again for each case, since an earlier one may have replaced the content. The age
        // has to be set afterwards because saving renews the write time.
        SaveTextToFile(file, "::old\r\n");
        age(c.AgeDays);
        TRegCleanerSession session(results, host);
        FakeSource source;
        source.Allowed = c.Allowed;
        source.Reply = c.Reply;
        std::string error;
        session.LoadDynamicIgnoreList("C:\\Cache\\", false, &source, error);
        const TStringList& list = session.DynamicIgnoreList();
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.Lines);
        EXPECT_EQ(source.Asked, c.Asked);
        EXPECT_EQ(!error.empty(), c.Error) << error;
    }
}

} // namespace
