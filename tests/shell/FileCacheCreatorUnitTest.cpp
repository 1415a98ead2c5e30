/*
 * Checks which files and folders go into the file cache and how a build on background threads
 * replaces it. The rules for names, folders and depth are plain functions, tested against tables.
 * The builder tests start ReCreateFileCaches on a scratch drive, wait until the recording host has
 * seen BuildEnded and then join the threads. Only after that do they read the cache, its file and
 * the settings, as the build may still be changing them before.
 */
#include "FileCacheCreatorUnit.h"

#include "ScratchDrive.h"
#include "SettingsManagerUnit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kCacheFile = "C:\\Cache\\FileCache.dat";

TEST(FileCacheRulesTest, KindsSkippedFoldersAndTheDepthBudget) {
    // Case does not matter for the extension, but there has to be one: "exe" alone has no dot and
    // is refused.
    EXPECT_TRUE(IsFileCacheKind("NOTEPAD.EXE"));
    EXPECT_TRUE(IsFileCacheKind("a.log"));
    EXPECT_FALSE(IsFileCacheKind("a.txt"));
    EXPECT_FALSE(IsFileCacheKind("exe"));
    struct Folder {
        const char* Path;
        const char* Name;
        win::DWORD Attributes;
        bool Skipped;
    };
    // Temporary folders are matched by their whole name, so "Temporal" is walked, while "backup"
    // counts anywhere in the path.
    const Folder folders[] = {
        {"C:\\Windows\\TEMP", "TEMP", 0, true},
        {"C:\\a\\b\\tmp", "tmp", 0, true},
        {"C:\\My Backups\\x", "x", 0, true}, // the path holds "backup"
        {"C:\\Data\\WebCache", "WebCache", 0, true},
        {"C:\\Windows\\$NtUninstallKB1$", "$NtUninstallKB1$", 0, true},
        {"C:\\link", "link", win::FILE_ATTRIBUTE_REPARSE_POINT, true},
        {"C:\\Temporal", "Temporal", 0, false},
        {"C:\\Program Files", "Program Files", 0, false},
    };
    for (const Folder& f : folders)
        EXPECT_EQ(IsSkippedCacheFolder(f.Path, f.Name, f.Attributes), f.Skipped) << f.Path;
    struct Budget {
        int Depth;
        win::DWORD ElapsedMs;
        bool Walked;
    };
    // The values lie 1 ms on either side of a limit: depth 2 is walked at 65999 and no longer at
    // 66000. Depths 4 and 5 turn at 36000, 6 and 7 at 24000, 8 and 9 at 18000. Depths 1 and 10 are
    // walked even after 600000.
    const Budget budgets[] = {
        {1, 600000, true}, {2, 65999, true},  {2, 66000, false},  {3, 66000, false},
        {4, 35999, true},  {5, 36000, false}, {6, 23999, true},   {7, 24000, false},
        {8, 17999, true},  {9, 18000, false}, {10, 600000, true},
    };
    for (const Budget& b : budgets)
        EXPECT_EQ(CacheDepthWalked(b.Depth, b.ElapsedMs), b.Walked)
            << b.Depth << " at " << b.ElapsedMs;
}

class TRecordingHost : public TFileCacheBuildHost {
  public:
    // A fixed time makes the stamp predictable; 46000.5 is noon of day 46000.
    TDateTime Now() override { return 46000.5; }
    bool AskRebuild() override {
        ++Asked;
        return Answer;
    }
    void BuildStarted(int threads) override { Started = threads; }
    void DriveDone(int, int, const std::string& root) override { Roots += root; }
    void BuildEnded(bool aborted, bool saved) override {
        WasAborted = aborted;
        Saved = saved;
        // This has to come last. The waiting thread reads the plain fields once it sees true, and
        // the atomic store makes the values written before it visible there.
        Ended.store(true);
    }
    void KeepAlive() override {
        if (OnKeepAlive) OnKeepAlive();
    }
    bool WaitEnded() {
        // Waits about five seconds at least before giving up, so a build that hangs fails the test
        // instead of blocking it.
        for (int i = 0; i < 1000 && !Ended.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Ended.load();
    }

    bool Answer = true;
    int Asked = 0;
    int Started = 0;
    std::string Roots;
    bool WasAborted = false;
    bool Saved = false;
    std::atomic<bool> Ended{false};
    std::function<void()> OnKeepAlive;
};

class FileCacheBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only a.EXE, Win.ini and top.sys belong in the cache. The others fail by their kind or by
        // a temporary or backup folder.
        for (const char* f : {"Tools/a.EXE", "Tools/readme.txt", "Tools/Temp/x.exe",
                              "Old Backup/y.dll", "Windows/system32/Win.ini", "top.sys"}) {
            fs::create_directories((drive_.DriveC() / f).parent_path());
            qstest::WriteFileBytes(drive_.DriveC() / f, "x");
        }
        fs::create_directories(drive_.Host("C:\\Settings"));
        fs::create_directories(drive_.Host("C:\\Cache"));
        fs::create_directories(outside_.Path() / "sub");
        qstest::WriteFileBytes(outside_.Path() / "sub" / "far.exe", "x");
        // far.exe can be reached only through this link, so its name in the cache would show that
        // a link was followed.
        fs::create_directory_symlink(outside_.Path(), drive_.DriveC() / "link");
        // The old entry is put both in the file and in memory, so a test can tell for each of them
        // whether it was replaced.
        qstest::WriteFileBytes(drive_.Host(kCacheFile), "<old.exe>@<C:\\Old\\>\r\n");
        cache_.Add("C:\\Old\\old.exe");
    }
    std::unique_ptr<TFileCacheBuilder> MakeBuilder() {
        auto builder = std::make_unique<TFileCacheBuilder>(settings_, cache_, kCacheFile, host_);
        // Names only the scratch drive, so no other drive is walked. The small letter comes back
        // in the cached paths.
        builder->DriveLetters = [] { return std::string("c"); };
        builder->PrepareCreator = [this](TFileCacheCreator& c) {
            c.LastBatchPauseMs = 0;
            // The clock is passed on when a creator is prepared, so a test has to set clock_
            // before it starts the build.
            if (clock_) c.Clock = clock_;
        };
        return builder;
    }
    std::string CacheFileBytes() { return qstest::ReadFileBytes(drive_.Host(kCacheFile)); }

    qstest::ScratchDrive drive_;
    qstest::TempDir outside_;
    TSettingsManager settings_{"C:\\Settings", "C:\\Program"};
    TFileSystemCache cache_;
    TRecordingHost host_;
    std::function<win::DWORD()> clock_;
};

TEST_F(FileCacheBuilderTest, AFinishedBuildReplacesTheCacheAndIsStampedNeverFollowingLinks) {
    auto builder = MakeBuilder();
    ASSERT_TRUE(builder->ReCreateFileCaches(true));
    ASSERT_TRUE(host_.WaitEnded());
    builder->StopAndJoin();
    EXPECT_TRUE(host_.Saved);
    EXPECT_EQ(host_.Started, 1);
    EXPECT_EQ(host_.Roots, "c:\\");
    const std::string text = CacheFileBytes();
    // File names are stored in small letters while folders keep their case: a.EXE in Tools becomes
    // a.exe in c:\Tools\.
    EXPECT_NE(text.find("<a.exe>@<c:\\Tools\\>"), std::string::npos) << text;
    EXPECT_NE(text.find("<win.ini>@<c:\\Windows\\system32\\>"), std::string::npos) << text;
    EXPECT_NE(text.find("<top.sys>@<c:\\>"), std::string::npos) << text;
    for (const char* absent : {"readme", "x.exe", "y.dll", "far.exe", "old.exe"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in " << text;
    EXPECT_EQ(cache_.NameCount(), 3);
    EXPECT_DOUBLE_EQ(settings_.ReadFloat("FileCache", "Settings", "Created", 0), 46000.5);
    EXPECT_TRUE(settings_.ReadBool("FileCache", "CachedDrives", "c", false));
}

TEST_F(FileCacheBuilderTest, AnAbortKeepsTheOldCacheWholeAndTheQuestionComesBack) {
    const std::string before = CacheFileBytes();
    auto builder = MakeBuilder();
    host_.OnKeepAlive = [&] { builder->Abort(); }; // the first file found
    ASSERT_TRUE(builder->ReCreateFileCaches(true));
    ASSERT_TRUE(host_.WaitEnded());
    builder->StopAndJoin();
    EXPECT_TRUE(host_.WasAborted);
    EXPECT_FALSE(host_.Saved);
    EXPECT_EQ(CacheFileBytes(), before);
    EXPECT_EQ(cache_.NameCount(), 1);
    // The default here is 1, so a 0 must have been stored. With both stamps cleared, the question
    // is due again.
    EXPECT_EQ(settings_.ReadFloat("FileCache", "Settings", "Created", 1), 0);
    EXPECT_EQ(settings_.ReadFloat("FileCache", "Settings", "LastAsked", 1), 0);
}

TEST_F(FileCacheBuilderTest, AnUncachedDriveIsNotWalkedAndNothingIsDeletedWithoutADrive) {
    settings_.WriteBool("FileCache", "CachedDrives", "c", false);
    const std::string before = CacheFileBytes();
    auto builder = MakeBuilder();
    EXPECT_FALSE(builder->ReCreateFileCaches(true));
    EXPECT_EQ(host_.Started, 0);
    EXPECT_EQ(CacheFileBytes(), before);
    EXPECT_FALSE(settings_.ReadBool("FileCache", "CachedDrives", "c", true));
    // Asked at most once a run and once a day.
    settings_.WriteFloat("FileCache", "Settings", "LastAsked", 46000.0);
    EXPECT_FALSE(builder->ReCreateFileCaches(false));
    EXPECT_EQ(host_.Asked, 0);
    settings_.WriteFloat("FileCache", "Settings", "LastAsked", 45999.0);
    builder->FileCacheAsked = false;
    host_.Answer = false;
    EXPECT_FALSE(builder->ReCreateFileCaches(false));
    // The second call follows in the same run and must not ask again, so Asked stays at 1.
    EXPECT_FALSE(builder->ReCreateFileCaches(false));
    EXPECT_EQ(host_.Asked, 1);
}

TEST_F(FileCacheBuilderTest, LateInTheWalkOnlyTheRootFolderIsListed) {
    std::atomic<int> calls{0};
    // The first call gives the starting time 0 and each later one 67000, which is past the limit
    // of 66000 for depth 2. The root at depth 1 has no such limit, so top.sys is found and Tools
    // is not entered.
    clock_ = [&calls]() -> win::DWORD { return calls++ == 0 ? 0 : 67000; };
    auto builder = MakeBuilder();
    ASSERT_TRUE(builder->ReCreateFileCaches(true));
    ASSERT_TRUE(host_.WaitEnded());
    builder->StopAndJoin();
    const std::string text = CacheFileBytes();
    EXPECT_NE(text.find("<top.sys>@<c:\\>"), std::string::npos) << text;
    EXPECT_EQ(text.find("a.exe"), std::string::npos) << text;
}

} // namespace
