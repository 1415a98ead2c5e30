/*
 * Walks small registries built from hive text and checks which keys and values the crawler
 * reports, in what order and with how much kept in memory. Walk hooks a recorder to a crawler and
 * returns what came in, so most tests compare plain lists. The last two tests go one level up and
 * look at the findings of the hive scans on missing files.
 */
#include "RegCrawler.h"

#include "CategoryScanSupport.h"
#include "FixturePrefix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Finished is a count and not a flag, so that a walk which ends twice is noticed.
struct TWalkRecord {
    Lines Keys;
    Lines Values;
    int Finished = 0;
};

// Uses its own crawler unless one is passed in, which lets the caller read the peak figures
// afterwards. The handlers refer to the record of this call, so a passed crawler needs new
// handlers before it walks again.
TWalkRecord Walk(const std::string& start, TCrawlOptions options, TRegCrawler* use = nullptr) {
    TWalkRecord record;
    TRegCrawler own(7);
    TRegCrawler& crawler = use ? *use : own;
    crawler.SetOptions(options);
    crawler.OnKey = [&](std::int32_t, const std::string& key) { record.Keys.push_back(key); };
    crawler.OnValue = [&](std::int32_t, const std::string& key, const std::string& name,
                          const std::string& data) {
        // The key arrives with its trailing backslash, so key and name can simply be joined.
        record.Values.push_back(key + name + "=" + data);
    };
    crawler.OnFinished = [&](TRegCrawler&) { ++record.Finished; };
    crawler.Walk(start);
    return record;
}

// A has no block of its own and exists only as the parent of A1. CurVer and Bags are there for the
// two skip options.
const std::string kTree = R"x([Software\\T] 0
"top"="1"

[Software\\T\\A\\A1] 0
"deep"="2"

[Software\\T\\B] 0

[Software\\T\\C\\CurVer] 0

[Software\\T\\C\\Bags] 0
)x";

TEST(RegCrawlerTest, WalksTheFirstSubkeyFirstAndTheOthersAsPoppedFromTheStack) {
    const qstest::TCategorySystem system(kTree, "", {});
    const std::string t = "HKEY_LOCAL_MACHINE\\Software\\T\\";
    TCrawlOptions options;
    options.ReadValues = options.ReadData = true;
    const TWalkRecord record = Walk("HKEY_LOCAL_MACHINE\\Software\\T", options);
    // From T the crawler enters A at once and puts B and C on the stack; after A\A1 it pops C, the
    // last one pushed, and B comes at the end. Inside C the same rule gives Bags before CurVer.
    EXPECT_EQ(record.Keys, (Lines{t, t + "A\\", t + "A\\A1\\", t + "C\\", t + "C\\Bags\\",
                                  t + "C\\CurVer\\", t + "B\\"}));
    // The start key's own values are read like any other key's.
    EXPECT_EQ(record.Values, (Lines{t + "top=1", t + "A\\A1\\deep=2"}));
    EXPECT_EQ(record.Finished, 1);

    // The skipped keys vanish from the list, but their parent C is still visited.
    options.SkipClassKeys = options.SkipShellBags = true;
    EXPECT_EQ(Walk("HKEY_LOCAL_MACHINE\\Software\\T", options).Keys,
              (Lines{t, t + "A\\", t + "A\\A1\\", t + "C\\", t + "B\\"}));
}

// The end is reported even when there is nothing to walk, so code that waits for OnFinished is not
// left hanging.
TEST(RegCrawlerTest, AMissingStartKeyOnlyFinishes) {
    const qstest::TCategorySystem system(kTree, "", {});
    const TWalkRecord record = Walk("HKEY_LOCAL_MACHINE\\Software\\Nothing", {});
    EXPECT_TRUE(record.Keys.empty());
    EXPECT_EQ(record.Finished, 1);
}

// Mouse counts as a fixed path and Desktop does not, so only the first may disappear when the
// option is on.
TEST(RegCrawlerTest, FixedPathsAreSkippedOnlyWhenAsked) {
    const qstest::TCategorySystem system(
        "", "[Control Panel\\\\Mouse] 0\n\"Speed\"=\"1\"\n\n[Control Panel\\\\Desktop] 0\n", {});
    TCrawlOptions options;
    const Lines all = Walk("HKEY_CURRENT_USER\\Control Panel", options).Keys;
    EXPECT_NE(std::find(all.begin(), all.end(), "HKEY_CURRENT_USER\\Control Panel\\Mouse\\"),
              all.end());
    options.SkipFixedPaths = true;
    EXPECT_EQ(Walk("HKEY_CURRENT_USER\\Control Panel", options).Keys,
              (Lines{"HKEY_CURRENT_USER\\Control Panel\\",
                     "HKEY_CURRENT_USER\\Control Panel\\Desktop\\"}));
}

TEST(RegCrawlerTest, TheStackHoldsOnlyUnvisitedSiblingsAndTheRecentListStaysSmall) {
    // 300 keys side by side, each with three below, then a chain 2000 deep.
    std::string blocks;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 3; ++j)
            blocks += "[Software\\\\Wide\\\\K" + std::to_string(1000 + i) + "\\\\S" +
                      std::to_string(j) + "] 0\n\n";
    std::string chain = "Software\\\\Deep";
    for (int i = 0; i < 2000; ++i)
        chain += "\\\\L";
    blocks += "[" + chain + "] 0\n\"end\"=\"1\"\n";
    const qstest::TCategorySystem system(blocks, "", {});

    TCrawlOptions options;
    TRegCrawler wide(0);
    // The start key, 300 children and 900 grandchildren make 1201.
    EXPECT_EQ(Walk("HKEY_LOCAL_MACHINE\\Software\\Wide", options, &wide).Keys.size(), 1201u);
    // While the first child is open, 299 siblings wait, and below it two of its three subkeys: 301
    // at most.
    EXPECT_LE(wide.PeakStackCount(), 299 + 2);
    // The walk is long enough to fill the recent list to its limit, and the limit must hold.
    EXPECT_EQ(wide.PeakRecentCount(), TRegCrawler::kMaxRecentPaths);

    options.ReadValues = options.ReadData = true;
    TRegCrawler deep(0);
    const TWalkRecord record = Walk("HKEY_LOCAL_MACHINE\\Software\\Deep", options, &deep);
    EXPECT_EQ(record.Keys.size(), 2001u);
    EXPECT_EQ(record.Values.size(), 1u);
    // A chain has no siblings, so even 2000 levels put nothing on the stack.
    EXPECT_EQ(deep.PeakStackCount(), 0);
}

TEST(RegCrawlerTest, AnAbortedWalkStopsAndFinishes) {
    const qstest::TCategorySystem system(kTree, "", {});
    std::atomic<bool> abort{false};
    TRegCrawler crawler(0);
    crawler.SetAbortFlag(&abort);
    int keys = 0, finished = 0;
    // The flag is raised from inside the second key's handler; no third key may follow, yet the
    // end is still reported once.
    crawler.OnKey = [&](std::int32_t, const std::string&) {
        if (++keys == 2) abort = true;
    };
    crawler.OnFinished = [&](TRegCrawler&) { ++finished; };
    crawler.Walk("HKEY_LOCAL_MACHINE\\Software\\T");
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(finished, 1);
}

// Only Tool and the value whose name is a path are to be found. The others must stay silent: a
// file that exists in other letter case, a folder, a path with a variable, a path on drive Z and a
// number.
const std::string kUserBlocks = R"x([Software\\Vendor] 0
"Tool"="C:\\Program Files\\Vendor\\gone.exe"
"Here"="C:\\PROGRAM FILES\\APP\\app.exe"
"Folder"="C:\\Program Files\\App"
"Env"="%ProgramFiles%\\App\\App.exe"
"Net"="Z:\\no\\such.exe"
"C:\\Program Files\\Vendor\\byname.exe"="@"
"Count"=dword:00000005
)x";

TEST(RegCrawlerTest, HiveScansReportMissingFilesByDataOrName) {
    const qstest::TCategorySystem system(
        "[Software\\\\Vendor] 0\n\"Tool\"=\"C:\\\\Program Files\\\\Vendor\\\\gone.exe\"\n",
        kUserBlocks, {"Program Files/App/App.exe"});
    const std::string vendor = "HKEY_CURRENT_USER\\Software\\Vendor|";
    const std::string twin = "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Vendor|";
    // The current user's hive is also visible under HKEY_USERS by its SID, so two findings become
    // four lines.
    EXPECT_EQ(qstest::CategoryFindings(101),
              (Lines{vendor + "C:\\Program Files\\Vendor\\byname.exe", vendor + "Tool",
                     twin + "C:\\Program Files\\Vendor\\byname.exe", twin + "Tool"}));
    // The missing file is the key's only value here, and the finding is the key itself, written as
    // "|*".
    EXPECT_EQ(qstest::CategoryFindings(100), (Lines{"HKEY_LOCAL_MACHINE\\Software\\Vendor|*"}));
    TScanOptions start = qstest::CategoryOptions(-1);
    start.StartKey = "HKEY_CURRENT_USER\\Software\\Vendor";
    EXPECT_EQ(qstest::CategoryFindings(start),
              (Lines{vendor + "C:\\Program Files\\Vendor\\byname.exe", vendor + "Tool"}));
}

TEST(RegCrawlerTest, TheUsersHiveScanLeavesOutTheCurrentUsersOwnHive) {
    const qstest::TCategorySystem system("", kUserBlocks, {"Program Files/App/App.exe"});
    qstest::WriteFileBytes(system.Prefix() / "userdef.reg",
                           "WINE REGISTRY Version 2\n;; All keys relative to "
                           "REGISTRY\\\\User\\\\.Default\n\n#arch=win64\n\n"
                           "[Software\\\\Other] 0\n\"Tool\"=\"C:\\\\Gone\\\\other.exe\"\n"
                           "\"Keep\"=\"1\"\n");
    // The default user's hive was written after the first open, so the prefix is opened again to
    // take it in.
    qstest::OpenedSystem reopened;
    reopened.Open(system.Prefix());
    // The current user's hive holds missing files as well, and none of them may appear. With Keep
    // as a second value, the finding names Tool and not the whole key.
    EXPECT_EQ(qstest::CategoryFindings(103), (Lines{"HKEY_USERS\\.Default\\Software\\Other|Tool"}));
}

} // namespace
