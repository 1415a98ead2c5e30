/*
 * Tests the registry scanner from its options to the groups it hands over. The fixture plants
 * hives with references to missing files, and a small table of test categories takes the place of
 * the real scans. A test usually sets options, categories and events, starts the scanner, joins it
 * and then reads a record filled by the events. Covered are the merging of findings into groups,
 * the added twin keys, the bound on listed values, aborting, replaced scans, event threads and
 * scans side by side. Others call ConfirmItem or FindPathReferences on a scanner that is not
 * started.
 */
#include "RegCleaner5x.h"

#include "FastRegistry.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "RegCleanerRules.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using qstest::GroupBlocks;
using qstest::GroupLines;

// Gone consists of missing references only, Gone2 has a subkey besides, and Mixed has values of
// other kinds. The time line of Gone is the one the date test reads. Wide must stay the last
// block, because SetUp appends its values to the end of this text.
const char* const SystemBlocks = R"([Software\\Classes\\.qsx] 1700000000
@="qsxfile"

[Software\\Classes\\qsxfile\\shell\\open\\command] 1700000000
@="C:\\Missing\\qsx.exe \"%1\""

[Software\\Gone] 1700000000
#time=1d3f0a0b0c0d0e0
"Icon"="C:\\Missing\\gone.ico"
"Path"="C:\\Missing\\gone.exe"

[Software\\Gone2] 1700000000
"Path"="C:\\Missing\\gone2.exe"

[Software\\Gone2\\Sub] 1700000000
"Other"="text"

[Software\\Mixed] 1700000000
"Bin"=hex:43,3a,5c,4d,69,73,73,69,6e,67,5c,62,2e,65,78,65
"Number"=dword:00000001
"Path"="C:\\Missing\\mixed.exe"
"Backup"="C:\\Missing\\backup.exe"

[Software\\Present] 1700000000
"Path"="C:\\windows\\system32\\present.exe"

[Software\\Quillstone Pro] 1700000000
"Path"="C:\\Missing\\own.exe"

[Software\\Vendor] 1700000000
"Tool"="C:\\Program Files\\Quillstone Pro\\q.exe"
"Ref"="C:\\Missing\\vendor.exe"
"Empty"=""
"Words"="Some Secret words"
"Msg"="MSHelper"
"RecentFile1"="C:\\Missing\\recent.exe"

[Software\\Wide] 1700000000
)";

const char* const UserBlocks = R"([Software\\UserApp] 1700000000
"Path"="C:\\Missing\\user.exe"
)";

constexpr std::int32_t kMissingFiles = 1001;
constexpr std::int32_t kMissingFilesOfUser = 1002;
constexpr std::int32_t kUntilAborted = 1003;

// The first two categories run the same scan and differ only in UsesUserHive, so any difference in
// their results comes from that setting.
const TCategoryScan kTestCategories[] = {
    {.CategoryId = kMissingFiles, .Run = &qstest::ScanMissingFiles},
    {.CategoryId = kMissingFilesOfUser, .Run = &qstest::ScanMissingFiles, .UsesUserHive = true},
    {.CategoryId = kUntilAborted, .Run = &qstest::ScanUntilAborted},
};

class RegCleaner5xTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::MakeMiniPrefix(prefix.Path());
        qstest::AddDriveCFile(prefix.Path(), "windows/system32/present.exe", "MZ");
        std::string wide = SystemBlocks;
        // Fifty values more than the scanner lists for one key. Their data "x" is no path, so
        // other scans of Software find nothing in them.
        for (int i = 0; i < TRegCleaner::kMaxExpandedEntries + 50; ++i)
            wide += "\"v" + std::to_string(i) + "\"=\"x\"\n";
        qstest::WriteHives(prefix.Path(), wide, UserBlocks);
        qstest::WriteFileBytes(prefix.Path() / "userdef.reg",
                               "WINE REGISTRY Version 2\n;; All keys relative to "
                               "REGISTRY\\\\User\\\\.Default\n\n#arch=win64\n");
        // Opened last, when all hives and files are on disk.
        system.Open(prefix.Path());
    }

    // With IsNT5OrLater off the items show "N/A" as their date, which keeps the other tests free
    // of time zones. The date test turns it on.
    static TScanOptions Options(std::int32_t category, std::string startKey) {
        TScanOptions options;
        options.CategoryId = category;
        options.StartKey = std::move(startKey);
        options.IsNT5OrLater = false;
        return options;
    }

    qstest::TempDir prefix;
    qstest::OpenedSystem system;
};

TEST_F(RegCleaner5xTest, ScanDeliversMergedGroupsWithWholeKeysAndTwins) {
    const qstest::TScanRecord record =
        qstest::RunScan(Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software"), kTestCategories);
    const std::string classes = "HKEY_LOCAL_MACHINE\\Software\\Classes\\qsxfile\\shell\\open\\"
                                "command";
    // Just five groups come from the machine's Software key. Present refers to a file that exists,
    // and both the program's own key and Vendor's reference into the program's folder are left
    // out. Gone2 and Vendor keep other content, so there is no whole-key line for them.
    const std::vector<std::string> expected = {
        // The two values of Gone were two candidates: one group, and as they
        // are all of a key without subkeys, the key itself too.
        "HKEY_LOCAL_MACHINE\\Software\\Gone2|Path : C:\\Missing\\gone2.exe\n",
        "HKEY_LOCAL_MACHINE\\Software\\Gone|*\n"
        "HKEY_LOCAL_MACHINE\\Software\\Gone|Icon : C:\\Missing\\gone.ico\n"
        "HKEY_LOCAL_MACHINE\\Software\\Gone|Path : C:\\Missing\\gone.exe\n",
        // The binary and number values are passed over, the backup value is excluded.
        "HKEY_LOCAL_MACHINE\\Software\\Mixed|Path : C:\\Missing\\mixed.exe\n",
        "HKEY_LOCAL_MACHINE\\Software\\Vendor|RecentFile1 : C:\\Missing\\recent.exe\n"
        "HKEY_LOCAL_MACHINE\\Software\\Vendor|Ref : C:\\Missing\\vendor.exe\n",
        classes + "|*\n" + classes + "|@ : C:\\Missing\\qsx.exe \"%1\"\n",
    };
    // GroupBlocks gives the blocks in sorted order, so the expected ones are sorted too. The order
    // in which groups arrive is not tested.
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(GroupBlocks(record), sorted);
    EXPECT_EQ(record.DoneCount, 1);
    EXPECT_GE(record.ProgressEvents, 1);
    // The complete list is compared, so an additional debug text would fail here as well.
    EXPECT_EQ(record.DebugTexts, (std::vector<std::string>{"Start", "End", "OnTerminate"}));

    for (const TFoundGroup& found : record.Groups) {
        EXPECT_FALSE(found.ExpansionCut);
        for (int i = 0; i < found.Group->Count(); ++i) {
            TRegCleanerDataItem item;
            found.Group->Get(i, item);
            // Count and Get include items marked as deleted, which are not part of what the group
            // reports.
            if (item.Deleted) continue;
            SCOPED_TRACE(item.Key + "|" + item.ValueName);
            EXPECT_EQ(item.DisplayKey, item.Key);
            EXPECT_EQ(item.DateText, "N/A");
            // A most-recently-used list is never more than a low finding.
            EXPECT_EQ(item.Severity, item.ValueName == "RecentFile1" ? "Low" : "High");
            // Searching backwards from position 0 finds the text only at the very start, so this
            // is a test for the prefix.
            EXPECT_EQ(item.Description.rfind("Invalid file or folder reference: C:\\Missing\\", 0),
                      0u);
            if (item.KeyOnly) {
                EXPECT_EQ(item.ValueName, "<Key>");
            }
        }
    }
}

// The twin is made although this category does not read the user hive. Its path has "classes" in
// small letters, unlike the hive's own spelling, and both halves list the whole key before its
// value.
TEST_F(RegCleaner5xTest, ClassesRootItemsGetTheirMachineTwinInTheSameGroup) {
    const qstest::TScanRecord record =
        qstest::RunScan(Options(kMissingFiles, "HKEY_CLASSES_ROOT\\qsxfile"), kTestCategories);
    const std::string classes = "HKEY_LOCAL_MACHINE\\Software\\classes\\qsxfile\\shell\\open\\"
                                "command";
    const std::string root = "HKEY_CLASSES_ROOT\\qsxfile\\shell\\open\\command";
    ASSERT_EQ(record.Groups.size(), 1u);
    EXPECT_EQ(GroupLines(*record.Groups[0].Group),
              root + "|*\n" + root + "|@ : C:\\Missing\\qsx.exe \"%1\"\n" + classes + "|*\n" +
                  classes + "|@ : C:\\Missing\\qsx.exe \"%1\"\n");
}

// UserApp has one value and no subkeys, so the whole key is reported too. That makes two lines
// without the twin and four with it, still in one group.
TEST_F(RegCleaner5xTest, CurrentUserItemsGetTheirUserHiveTwinOnlyWhenTheCategoryReadsIt) {
    const std::string user = "HKEY_CURRENT_USER\\Software\\UserApp|";
    const std::string hive = "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\UserApp|";
    const std::string values = "Path : C:\\Missing\\user.exe\n";
    const qstest::TScanRecord plain = qstest::RunScan(
        Options(kMissingFiles, "HKEY_CURRENT_USER\\Software\\UserApp"), kTestCategories);
    ASSERT_EQ(plain.Groups.size(), 1u);
    EXPECT_EQ(GroupLines(*plain.Groups[0].Group), user + "*\n" + user + values);

    const qstest::TScanRecord twins = qstest::RunScan(
        Options(kMissingFilesOfUser, "HKEY_CURRENT_USER\\Software\\UserApp"), kTestCategories);
    ASSERT_EQ(twins.Groups.size(), 1u);
    EXPECT_EQ(GroupLines(*twins.Groups[0].Group),
              user + "*\n" + user + values + hive + "*\n" + hive + values);
}

TEST_F(RegCleaner5xTest, AScanNeverWritesTheRegistry) {
    // Writes out anything pending first, so that the files read next are a true starting point.
    win::CurrentSystem()->Flush();
    const std::string systemBefore = qstest::ReadFileBytes(prefix.Path() / "system.reg");
    const std::string userBefore = qstest::ReadFileBytes(prefix.Path() / "user.reg");
    qstest::RunScan(Options(kMissingFilesOfUser, "HKEY_CURRENT_USER\\Software"), kTestCategories);
    qstest::RunScan(Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software"), kTestCategories);
    // A change made only in memory would not show in the files, so they are flushed again before
    // the comparison.
    win::CurrentSystem()->Flush();
    EXPECT_EQ(qstest::ReadFileBytes(prefix.Path() / "system.reg"), systemBefore);
    EXPECT_EQ(qstest::ReadFileBytes(prefix.Path() / "user.reg"), userBefore);

    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("HKEY_CURRENT_USER\\Software"));
    TStringList names;
    reg.GetKeyNames(names);
    // A scan must not leave a key behind whose name starts with "Temp_" either.
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("Temp_", 0), std::string::npos);
}

TEST_F(RegCleaner5xTest, AnExpansionOfAWideKeyIsCutAndSaysSo) {
    qstest::TScanRecord record;
    // The start key stays empty, because the category below names its key itself.
    TRegCleaner scanner(Options(0, {}));
    scanner.SetEvents(qstest::RecordingEvents(record));
    // Whole keys are reported by a category as key-only candidates.
    struct TWholeKey {
        static void Run(TRegCleaner& s) {
            // The marker "<Key>" as both value name and data stands for the key as a whole rather
            // than for one value.
            s.AddProblemWithoutReference("HKEY_LOCAL_MACHINE\\Software\\Wide", "<Key>", 111,
                                         "<Key>");
        }
    };
    const TCategoryScan categories[] = {{.CategoryId = 0, .Run = &TWholeKey::Run}};
    scanner.SetCategoryScans(categories);
    scanner.Start();
    scanner.Join();
    ASSERT_EQ(record.Groups.size(), 1u);
    EXPECT_TRUE(record.Groups[0].ExpansionCut);
    // The key-only item stands for the whole key; the listing stops at the bound.
    EXPECT_EQ(record.Groups[0].Group->CountKeyOnly(), 1);
    // Wide has 50 values more than this number, so exactly the bound is listed and the rest is
    // missing from the group.
    EXPECT_EQ(record.Groups[0].Group->CountValues(), TRegCleaner::kMaxExpandedEntries);
}

// Local time as the zone's bias is now, daylight saving included while in force.
TEST_F(RegCleaner5xTest, DatesAreTheKeysLastWriteInLocalTime) {
    TScanOptions options = Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software\\Gone");
    options.IsNT5OrLater = true;
    // MM is the month and NN the minutes, and the quoted word is copied as it stands. The strftime
    // pattern below is the same layout.
    options.DateFormat = "YYYY-MM-DD 'at' HH:NN:SS";
    const qstest::TScanRecord record = qstest::RunScan(options, kTestCategories);
    ASSERT_EQ(record.Groups.size(), 1u);
    // Takes the time planted at Gone. The bias is in minutes and is what must be added to local
    // time to get UTC, so it is subtracted here: a bias of -60 moves the clock 3600 seconds ahead.
    // gmtime_r then only splits the result and applies no zone of its own.
    const std::time_t moment =
        static_cast<std::time_t>(win::FileTimeToUnixTime(0x1d3f0a0b0c0d0e0)) -
        static_cast<std::time_t>(win::GetTimeZoneInformation().Bias) * 60;
    std::tm t{};
    gmtime_r(&moment, &t);
    char expected[64];
    std::strftime(expected, sizeof expected, "%Y-%m-%d at %H:%M:%S", &t);
    TRegCleanerDataItem item;
    record.Groups[0].Group->Get(0, item);
    EXPECT_EQ(item.DateText, expected);
}

TEST_F(RegCleaner5xTest, ACategoryWithoutScanStillReportsItsEnd) {
    // Neither number is in the test table. An owner waiting for the end of the scan must get its
    // event all the same.
    for (std::int32_t id : {14, 4711}) {
        SCOPED_TRACE(id);
        qstest::TScanRecord record;
        TRegCleaner scanner(Options(id, {}));
        scanner.SetCategoryScans(kTestCategories);
        scanner.SetEvents(qstest::RecordingEvents(record));
        scanner.Start();
        scanner.Join();
        EXPECT_TRUE(record.Groups.empty());
        EXPECT_EQ(record.DoneCount, 1);
        EXPECT_GE(record.ProgressEvents, 1);
        EXPECT_EQ(record.DebugTexts, (std::vector<std::string>{"Start", "End", "OnTerminate"}));
    }
}

TEST_F(RegCleaner5xTest, AbortEndsAScannerThreadPromptlyAndKeepsWhatWasHandedOver) {
    qstest::TScanRecord record;
    {
        // This category goes on until it is aborted, so the thread can end in time only if Abort
        // reaches it.
        TRegCleaner scanner(Options(kUntilAborted, "HKEY_LOCAL_MACHINE\\Software\\Vendor"));
        scanner.SetCategoryScans(kTestCategories);
        scanner.SetEvents(qstest::RecordingEvents(record));
        scanner.Start();
        // Gives the thread time to get into its scan before it is aborted.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = std::chrono::steady_clock::now();
        scanner.Abort();
        scanner.Join();
        // The limit is generous: it is there to catch a scan that does not stop, not to measure
        // speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(record.Groups.empty()); // nothing was handed over yet: nothing is kept
        // The end is reported exactly once for an aborted scan too.
        EXPECT_EQ(record.DoneCount, 1);
    }

    // The owner aborts while groups are being handed over: what it received
    // stays whole, the rest is dropped.
    qstest::TScanRecord partial;
    TRegCleaner scanner(Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software"));
    scanner.SetCategoryScans(kTestCategories);
    TRegCleanerEvents events = qstest::RecordingEvents(partial);
    // Replaces the recording handler. The abort comes from inside the delivery of the first group,
    // so that group is kept and the other four of this key never arrive.
    events.OnItemsFound = [&](TRegCleaner& sender, TFoundGroup found) {
        partial.Groups.push_back(std::move(found));
        sender.Abort();
    };
    scanner.SetEvents(events);
    scanner.Start();
    scanner.Join();
    ASSERT_EQ(partial.Groups.size(), 1u);
    EXPECT_GT(partial.Groups[0].Group->CountLiveWithKey(), 0);
    EXPECT_EQ(partial.DoneCount, 1);
}

TEST_F(RegCleaner5xTest, EventsOfAReplacedScanAreDroppedThoughItsThreadRuns) {
    auto generation = std::make_shared<TScanGeneration>();
    qstest::TScanRecord old, current;
    TRegCleaner replaced(Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software"));
    replaced.SetCategoryScans(kTestCategories);
    replaced.SetEvents(qstest::RecordingEvents(old));
    // A ticket pairs the shared generation with the number that was current when it was drawn.
    // Drawing the second ticket below makes this one outdated, and both are drawn before either
    // thread starts, so the result does not depend on timing.
    replaced.SetTicket({generation, generation->Next()});
    TRegCleaner newer(Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software"));
    newer.SetCategoryScans(kTestCategories);
    newer.SetEvents(qstest::RecordingEvents(current));
    newer.SetTicket({generation, generation->Next()});
    replaced.Start();
    newer.Start();
    // Both threads are joined before the records are read. The replaced scan has then run to its
    // end, and its record must still be empty.
    replaced.Join();
    newer.Join();
    EXPECT_TRUE(old.Groups.empty());
    EXPECT_EQ(old.DoneCount, 0);
    EXPECT_EQ(old.ProgressEvents, 0);
    EXPECT_EQ(current.Groups.size(), 5u);
    EXPECT_EQ(current.DoneCount, 1);
    // Each group carries the id of the scan that found it, by which an owner can tell scans apart.
    for (const TFoundGroup& found : current.Groups)
        EXPECT_EQ(found.ScanId, newer.ScanId());
}

TEST_F(RegCleaner5xTest, EventsReachTheGuiThreadAndAGuiScanRunsThere) {
    // The first round runs the scan on its own thread, the second on the GUI thread. What the
    // handlers see must be the same.
    for (bool onThread : {true, false}) {
        SCOPED_TRACE(onThread);
        qstest::TFakeGuiLoop gui;
        const std::thread::id guiThread = std::this_thread::get_id();
        qstest::TScanRecord record;
        // Counts handler calls that arrive on any thread but the GUI one. It must stay 0.
        int foreign = 0;
        TScanOptions options = Options(kMissingFiles, "HKEY_LOCAL_MACHINE\\Software");
        options.RunAsThread = onThread;
        TRegCleaner scanner(options);
        scanner.SetCategoryScans(kTestCategories);
        TRegCleanerEvents events = qstest::RecordingEvents(record);
        events.OnHeartbeat = [&](TRegCleaner&) {
            foreign += guiThread != std::this_thread::get_id();
        };
        // The recording handler is copied first and captured by value, since the member it came
        // from is overwritten by the wrapper that calls it.
        auto found = events.OnItemsFound;
        events.OnItemsFound = [&, found](TRegCleaner& sender, TFoundGroup group) {
            foreign += guiThread != std::this_thread::get_id();
            found(sender, std::move(group));
        };
        scanner.SetEvents(events);
        scanner.Start();
        // The events are delivered on this thread, so the loop is pumped until the end has been
        // reported, and only then is the scanner joined.
        ASSERT_TRUE(gui.PumpUntil([&] { return record.DoneCount == 1; }, std::chrono::seconds(30)));
        scanner.Join();
        EXPECT_EQ(foreign, 0);
        EXPECT_EQ(record.Groups.size(), 5u);
    }
}

TEST_F(RegCleaner5xTest, PathReferencesPassOverValuesOfOtherKinds) {
    TRegCleaner scanner(Options(0, {}));
    // The key is given with a trailing backslash and comes back in the reference without it.
    // Backup is listed here although the scan above leaves it out: exclusion belongs to
    // ConfirmItem, not to this search.
    const std::vector<TFileReference> all =
        scanner.FindPathReferences("HKEY_LOCAL_MACHINE\\Software\\Mixed\\", false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Target, "C:\\Missing\\mixed.exe");
    EXPECT_EQ(all[0].ValueName, "Path");
    EXPECT_EQ(all[0].Key, "HKEY_LOCAL_MACHINE\\Software\\Mixed");
    // Location 2 means the path is in the value's data. The confirmation cases below use 1 for the
    // value's name and 3 for the key's name.
    EXPECT_EQ(all[0].Location, 2);
    EXPECT_EQ(all[1].ValueName, "Backup");
    EXPECT_EQ(scanner.FindPathReferences("HKEY_LOCAL_MACHINE\\Software\\Gone2", false).size(), 1u);
    // With `true` the search ends at the first hit. Software has many references below it and
    // still gives one.
    EXPECT_EQ(scanner.FindPathReferences("HKEY_LOCAL_MACHINE\\Software", true).size(), 1u);
}

TEST_F(RegCleaner5xTest, ConfirmationSteps) {
    const std::string vendor = "HKEY_LOCAL_MACHINE\\Software\\Vendor";
    const TFileReference none;
    // A complete reference that is confirmed in the first case. The two refusals at the end of the
    // test use it again, so it cannot be their cause.
    const TFileReference ref{"C:\\Missing\\vendor.exe", vendor, "Ref", 2};
    struct Case {
        const char* name;
        std::string key, valueName;
        TFileReference reference;
        std::int32_t kind;
        std::string data;
        bool confirmed;
        // Changes the options for one case; left empty, the fixture's options apply as they are.
        std::function<void(TScanOptions&)> setUp = nullptr;
    };
    // A target and its location must come together: either one without the other is refused. An
    // item without data needs only its key, but one with data needs its value as well. Ignore
    // words match part of the data in any case. A downloaded rule "[key]value=" leaves out the
    // root, ignores case and does not compare what follows the equals sign; one that starts with
    // "::" is a word to look for, as "secret W" in "Some Secret words".
    const Case cases[] = {
        {"a value that is there", vendor, "Ref", ref, 102, "C:\\Missing\\vendor.exe", true},
        {"the whole key", vendor, "<Key>", none, 111, "<Key>", true},
        {"a value without data needs only its key", vendor, "Gone", none, 111, "", true},
        {"a value that is gone", vendor, "Gone", none, 111, "C:\\x.exe", false},
        {"a key that is gone", vendor + "\\Gone", "<Key>", none, 111, "<Key>", false},
        {"a target without location",
         vendor,
         "Ref",
         {"C:\\a.exe", vendor, "Ref", 0},
         102,
         "d",
         false},
        {"a location without target", vendor, "Ref", {"", vendor, "Ref", 2}, 102, "d", false},
        {"a reference whose key is gone",
         vendor,
         "Ref",
         {"C:\\a", vendor + "\\X", "Ref", 2},
         102,
         "d",
         false},
        {"a reference to the key's name", vendor, "Ref", {"C:\\a", vendor, "", 3}, 102, "d", true},
        {"a reference to a value that is gone",
         vendor,
         "Ref",
         {"C:\\a", vendor, "No", 2},
         102,
         "d",
         false},
        {"a reference to an empty value",
         vendor,
         "Ref",
         {"C:\\a", vendor, "Empty", 2},
         102,
         "d",
         false},
        {"a name reference without name", vendor, "Ref", {"C:\\a", vendor, "", 1}, 102, "d", false},
        {"a protected key", "HKEY_LOCAL_MACHINE\\Software", "<Key>", none, 111, "<Key>", false},
        {"an excluded value", vendor, "Backup", none, 111, "", false},
        {"the program's own folder", vendor, "Tool", none, 111,
         "C:\\Program Files\\Quillstone Pro\\q.exe", false},
        {"the program's own key", "HKEY_LOCAL_MACHINE\\Software\\Quillstone Pro", "<Key>", none,
         111, "<Key>", false},
        {"an ignore word in the data", vendor, "Words", none, 111, "Some Secret words", false,
         [](TScanOptions& o) { o.IgnoreWords.Add("SECRET"); }},
        {"an ignore word with ignored items reported", vendor, "Words", none, 111,
         "Some Secret words", true,
         [](TScanOptions& o) {
             o.IgnoreWords.Add("secret");
             // The word still matches, but with this option a match no longer keeps the item out.
             o.ReportIgnored = true;
         }},
        {"an exact ignore entry", vendor, "Words", none, 111, "Some Secret words", false,
         [](TScanOptions& o) {
             o.IgnoreWords.Add("SQXEE:hkey_local_machine\\software\\vendor\\words");
         }},
        {"an exact ignore entry of another case", vendor, "Words", none, 111, "Some Secret words",
         true,
         [](TScanOptions& o) {
             // Differs from the entry above only in the case of the prefix and the root, and this
             // is enough for it not to match.
             o.IgnoreWords.Add("sqxee:HKEY_LOCAL_MACHINE\\software\\vendor\\words");
         }},
        {"a downloaded rule of key and value", vendor, "Words", none, 111, "Some Secret words",
         false,
         [](TScanOptions& o) { o.DynamicIgnoreList.Add("[Software\\VENDOR]words=whatever"); }},
        {"a downloaded rule of another value", vendor, "Words", none, 111, "Some Secret words",
         true, [](TScanOptions& o) { o.DynamicIgnoreList.Add("[Software\\Vendor]Ref="); }},
        {"a downloaded word", vendor, "Words", none, 111, "Some Secret words", false,
         [](TScanOptions& o) { o.DynamicIgnoreList.Add("::secret W"); }},
        {"a search word that matches", vendor, "Words", none, 111, "Some Secret words", true,
         [](TScanOptions& o) { o.SearchWords.Add("VENDOR"); }},
        {"a search word that does not", vendor, "Words", none, 111, "Some Secret words", false,
         [](TScanOptions& o) {
             // An empty search word must not count as a match. If it did, it would fit any text
             // and the item would be confirmed.
             o.SearchWords.Add("");
             o.SearchWords.Add("elsewhere");
         }},
        {"a COM entry of a system maker", vendor, "Msg", none, 106, "MSHelper", false},
        {"a most-recently-used list", vendor, "RecentFile1", none, 111, "C:\\Missing\\recent.exe",
         true},
        {"a most-recently-used list left out", vendor, "RecentFile1", none, 111,
         "C:\\Missing\\recent.exe", false, [](TScanOptions& o) { o.NoMru = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanOptions options = Options(0, {});
        if (c.setUp) c.setUp(options);
        // Each case gets a scanner of its own, so the lists of one case do not affect the next.
        TRegCleaner scanner(options);
        TRegCleanerEvents events;
        // The handler does nothing but has to be there: without one, every case would be refused.
        events.OnItemsFound = [](TRegCleaner&, TFoundGroup) {};
        scanner.SetEvents(events);
        EXPECT_EQ(scanner.ConfirmItem(c.key, c.valueName, c.reference, c.kind, c.data),
                  c.confirmed);
    }

    // Nothing is confirmed for a scan whose groups nobody takes, nor once aborted.
    TRegCleaner unbound(Options(0, {}));
    EXPECT_FALSE(unbound.ConfirmItem(vendor, "Ref", ref, 102, "C:\\Missing\\vendor.exe"));
    TRegCleaner aborted(Options(0, {}));
    TRegCleanerEvents events;
    events.OnItemsFound = [](TRegCleaner&, TFoundGroup) {};
    // With the handler set, the abort is the only reason left for the refusal.
    aborted.SetEvents(events);
    aborted.Abort();
    EXPECT_FALSE(aborted.ConfirmItem(vendor, "Ref", ref, 102, "C:\\Missing\\vendor.exe"));
}

TEST_F(RegCleaner5xTest, ConcurrentScannerThreadsFindWhatTheyFindOneByOne) {
    std::vector<TScanOptions> scans;
    // Makes eight scans, the four keys once with and once without the user hive, to be run side by
    // side and one after another.
    for (int round = 0; round < 2; ++round)
        for (const char* root :
             {"HKEY_LOCAL_MACHINE\\Software", "HKEY_CLASSES_ROOT\\qsxfile",
              "HKEY_CURRENT_USER\\Software", "HKEY_LOCAL_MACHINE\\Software\\Vendor"})
            scans.push_back(Options(round % 2 ? kMissingFiles : kMissingFilesOfUser, root));
    std::size_t groups = 0;
    EXPECT_TRUE(qstest::SameGroupsTogetherAsOneByOne(scans, kTestCategories, &groups));
    // Software gives 5 groups and the other three keys 1 each, so 8 per round and 16 in all. The
    // twins of the user hive join an existing group and do not change the count.
    EXPECT_EQ(groups, 2u * (5 + 1 + 1 + 1));
}

TEST(RegCleanerLanguageTest, TranslatedTextsReplaceTheEnglishOnes) {
    // Without a lookup function the built-in English texts are used.
    const TCleanerLanguage english = CleanerLanguageFrom(nullptr);
    EXPECT_EQ(english.KeyMarker, "<Key>");
    // An empty answer means that there is no translation, and the English text stays. The severity
    // text is one such slot.
    const TCleanerLanguage translated = CleanerLanguageFrom([](std::string_view slot) {
        if (slot == "Registry Data.1") return std::string("(Schlüssel)");
        if (slot == "Registry Cleaner Misc.24") return std::string("Verlauf");
        return std::string();
    });
    EXPECT_EQ(translated.KeyMarker, "(Schlüssel)");
    EXPECT_EQ(translated.HistoryText, "Verlauf");
    EXPECT_EQ(translated.SeverityHigh, english.SeverityHigh);
}

} // namespace
