#include "ShellThreadsUnit.h"

#include "CoreUnit.h"
#include "GuiDispatcher.h"
#include "ScratchDrive.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "TransHandlerUnit.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Cuts the waits to a few milliseconds, so that many rounds fit into a short test.
TIdlePace QuickPace() {
    TIdlePace pace;
    pace.WaitMs = 5;
    pace.FileCacheDelayMs = 0;
    pace.CycleMs = 5;
    pace.FlushMs = 0;
    return pace;
}

// A session seen through the idle thread's eyes. The thread's steps run on
// it one at a time (Synchronize runs them on the calling thread here).
class TFakeSession : public TIdleThreadHost {
  public:
    // Turns true on the third call, so the thread has to poll more than once before its cycles
    // begin.
    bool MainWindowShown() override { return ++shownChecks >= 3; }
    bool ApplicationEnding() override { return false; }
    void LoadFileCache() override { ++cacheLoads; }
    void SetUpListSlots() override {}
    void StartListers() override {}
    void EnsureScreenUpdater() override {}
    void RefreshLists() override { ++refreshes; }
    bool FlushSettings() override {
        ++flushes;
        return true;
    }
    void KeepGridInStep() override {}
    void BringPendingFormToFront() override {}
    void FollowForms() override {
        // Fails in the first round only, which lets the test check that one bad step is counted
        // and the later rounds still run.
        if (++follows == 1) throw std::runtime_error("a window went away under the step");
    }
    TWindowPresence WindowPresence() override {
        ++presenceChecks;
        // With visibleCycles at 2, checks 1 and 2 report a visible window and check 3 is the first
        // without one.
        return presenceChecks <= visibleCycles ? TWindowPresence::Visible : TWindowPresence::None;
    }
    int StartupPhase() override { return phase; }
    void Terminate(int callId) override {
        terminatedWith = callId;
        terminatedAtCheck = presenceChecks;
        flushesAtEnd = flushes;
        if (stop) stop(); // the shut-down stops the idle thread from inside its step
        // Set last on purpose: the atomic store makes the values written above visible to the test
        // thread that is waiting for the flag.
        ended.store(true);
    }
    void DetectSearchDirs() override { ++searchDirs; }
    void UpdateRunMode() override {}
    void Log(std::string_view) override {}

    // These are plain integers, written on the idle thread. A test reads them after that thread
    // has ended.
    int shownChecks = 0, cacheLoads = 0, refreshes = 0, flushes = 0, follows = 0;
    int presenceChecks = 0, visibleCycles = 2, phase = 0, searchDirs = 0;
    int terminatedWith = -1, terminatedAtCheck = -1, flushesAtEnd = -1;
    std::function<void()> stop;
    std::atomic<bool> ended{false};
};

// Waits at most 2000 times 5 ms, about 10 seconds plus overhead. A timeout gives false, so a
// hanging thread fails the test instead of blocking it.
bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
}

TEST(IdleThreadTest, TheProgramEndsThreeRoundsAfterTheLastWindowWithTheSettingsFlushed) {
    struct Case {
        int Phase;
        int CallId;
        int Rounds; // rounds without a window before the end
    };
    // The start-up phase decides the patience. With two visible rounds first, phase 0 ends at
    // check 2 + 3 = 5 with call id 8, and phase 1 at check 2 + 10 = 12 with call id 10.
    for (const Case c : {Case{0, 8, 3}, Case{1, 10, 10}}) {
        SCOPED_TRACE(c.Phase);
        // The thread object takes ownership below. This pointer stays usable until that object
        // leaves the scope at the end of the pass.
        auto* session = new TFakeSession;
        session->phase = c.Phase;
        TIdleThread thread(std::unique_ptr<TIdleThreadHost>(session), QuickPace());
        // Has to be set before Start, because the idle thread reads it.
        session->stop = [&thread] { thread.Stop(); };
        thread.Start();
        ASSERT_TRUE(WaitFor(session->ended));
        // Stop was called on the idle thread itself, which cannot wait for its own end, so the
        // waiting happens here before the counters are read.
        thread.Join();
        EXPECT_EQ(session->terminatedWith, c.CallId);
        EXPECT_EQ(session->terminatedAtCheck, session->visibleCycles + c.Rounds);
        EXPECT_EQ(session->shownChecks, 3) << "cycles begin once the main window shows";
        EXPECT_EQ(session->cacheLoads, 1);
        EXPECT_EQ(session->searchDirs, 1);
        EXPECT_GE(session->flushesAtEnd, 1);
        // One failing step does not end the thread: every round went on.
        EXPECT_EQ(thread.StepFailures(), 1);
        // FollowForms threw once, yet it ran as often as the window check, so no round was cut
        // short.
        EXPECT_EQ(session->follows, session->presenceChecks);
        EXPECT_TRUE(thread.Stopping());
    }
}

TEST(IdleThreadTest, AStoppedIdleThreadEndsWhileWaitingForTheMainWindow) {
    auto* session = new TFakeSession;
    // The counter would need about a million polls to reach 3, far more than fit into the 20 ms
    // below.
    session->shownChecks = -1000000; // the main window never shows
    TIdleThread thread(std::unique_ptr<TIdleThreadHost>(session), QuickPace());
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.Stop();
    // Stop comes from another thread here and returns after the idle thread has ended, so no Join
    // is needed.
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.Cycles(), 0);
    EXPECT_EQ(session->cacheLoads, 0);
}

TEST(DrivesMenuTest, TheCaptionCarriesTheVolumeLabel) {
    // The drive letter is put in upper case, and the dash appears only together with a label.
    EXPECT_EQ(DriveMenuCaption('c', "DATA"), "C :\\ - DATA");
    EXPECT_EQ(DriveMenuCaption('D', ""), "D :\\");
}

class LanguageMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ProductInfo is shared by the whole process, so the old version is kept for TearDown to
        // put back.
        savedVersion_ = ProductInfo.LangVersion;
        ProductInfo.LangVersion = "3.0";
        fs::create_directories(drive_.Host("C:\\Lang"));
        english_ = qstest::ReadFileBytes(qstest::EnglishLanguageFile());
    }
    void TearDown() override { ProductInfo.LangVersion = savedVersion_; }
    void AddLanguage(const std::string& name, const std::string& language,
                     const std::string& language2, bool icon) {
        std::string text = english_;
        // 16 and 17 are the lengths of the two searched texts. The first search cannot hit the
        // Language2 line, where a 2 stands before the equals sign. If a text were not found,
        // replace would throw and the test would fail.
        text.replace(text.find("Language=English"), 16, "Language=" + language);
        text.replace(text.find("Language2=English"), 17, "Language2=" + language2);
        qstest::WriteFileBytes(drive_.Host("C:\\Lang\\" + name + ".lng"), text);
        if (icon) qstest::WriteFileBytes(drive_.Host("C:\\Lang\\" + name + ".ico"), "icon");
    }
    qstest::ScratchDrive drive_;
    std::string english_;
    std::string savedVersion_;
};

TEST_F(LanguageMenuTest, ValidFilesWithAnIconGiveOneEntryPerCaption) {
    AddLanguage("English", "English", "English", true);
    // The current language is recognized by its file name alone and without regard to case: this
    // path has another folder and ENGLISH.LNG, yet English.lng is checked.
    auto only = LanguageMenuItems("C:\\Lang\\", "C:\\Program\\Languages\\ENGLISH.LNG");
    ASSERT_EQ(only.size(), 1u) << "English alone: the thread hides the menu";
    EXPECT_TRUE(only[0].Checked);
    EXPECT_EQ(only[0].Hint, "English (English.lng)");

    AddLanguage("Suomi", "Suomi", "Finnish", true);
    AddLanguage("Suomi2", "Suomi", "Finnish", true);    // the same caption again
    AddLanguage("Deutsch", "Deutsch", "German", false); // no icon beside it
    // This file has its icon but little more than a language name, so it is left out for its
    // content and not for a missing icon.
    qstest::WriteFileBytes(drive_.Host("C:\\Lang\\Short.lng"), "[Header]\r\nLanguage=X\r\n");
    qstest::WriteFileBytes(drive_.Host("C:\\Lang\\Short.ico"), "icon");
    const auto items = LanguageMenuItems("C:\\Lang\\", "C:\\Lang\\Suomi.lng");
    // Five language files are in the folder and two remain: Deutsch lacks an icon, Short is not
    // valid, and Suomi2 repeats a caption. The first file with a caption keeps it, hence Suomi.lng
    // in the hint below.
    ASSERT_EQ(items.size(), 2u);
    // Equal names in the file give a single word, different ones are joined as "Suomi - Finnish".
    EXPECT_EQ(items[0].Caption, "English");
    EXPECT_FALSE(items[0].Checked);
    EXPECT_EQ(items[1].Caption, "Suomi - Finnish");
    EXPECT_EQ(items[1].Hint, "Suomi - Finnish (Suomi.lng)");
    EXPECT_EQ(items[1].IconFile, "C:\\Lang\\Suomi.ico");
    EXPECT_TRUE(items[1].Checked);
}

// The main window as the menu threads see it.
class TWindowStandIn : public TMainWindowLink {
  public:
    // The window is a real widget, so showing and hiding it is what the idle thread reacts to.
    QWidget* MainWindow() override { return &Window; }
    TGUIMenu* IconGrid() override { return nullptr; }
    void ClearDrivesMenu() override { Drives.clear(); }
    void AddDrivesMenuItem(const std::string& caption) override { Drives.push_back(caption); }
    void ResetLanguageMenu() override { LanguageMenu = 0; }
    int LanguageMenuCount() override { return LanguageMenu; }
    void AddLanguageMenuItem(const std::string&, const std::string&, bool, const std::string&,
                             int) override {
        ++LanguageMenu;
    }
    void HideLanguageMenu() override { LanguageMenuHidden = true; }
    QWidget Window;
    std::vector<std::string> Drives;
    // Starts at -1, so an untouched menu can be told from one that was reset to 0.
    int LanguageMenu = -1;
    bool LanguageMenuHidden = false;
};

const char* const kUserHive = "WINE REGISTRY Version 2\n;; All keys relative to "
                              "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";

// Runs the real start-up and the real threads, from InitApp to the end of the program, and checks
// that a setting written shortly before the end reaches the disk.
TEST(ShellThreadsTest, TheProgramEndsByItselfThreeRoundsAfterItsLastWindowIsHidden) {
    qstest::ScratchDrive drive(kUserHive);
    qstest::TempDir shipped;
    qstest::BoxRecorder boxes;
    fs::create_directories(shipped.Path() / "Languages");
    // English is the single language shipped, which is why the language menu must be hidden at the
    // end.
    fs::copy_file(qstest::EnglishLanguageFile(), shipped.Path() / "Languages" / "English.lng");
    ResetCoreState();
    CoreHooks = {};
    // -1 means that the program has not ended yet, and the last loop waits on that.
    int endedWith = -1;
    CoreHooks.TerminateProcess = [&](int code) { endedWith = code; };
    SetProgramFolder("C:\\Program Files\\Quillstone Pro\\");
    SetShippedDataFolder(shipped.Path().string());
    TWindowStandIn main;
    // The link and the hooks must be in place before InitApp, since the idle thread already exists
    // when it returns.
    SetMainWindowLink(&main);
    InstallShellThreadHooks();

    InitApp();
    ASSERT_NE(CurrentIdleThread(), nullptr);
    main.Window.show();
    Environment.StartupPhase = 0; // as once a window was activated
    // Waits up to about 10 seconds. qWait keeps the event loop going, so work that the threads
    // hand to this thread can be done; a plain sleep would hold it up.
    for (int i = 0; i < 1000 && CurrentIdleThread()->Cycles() < 1; ++i)
        QTest::qWait(10);
    ASSERT_GE(CurrentIdleThread()->Cycles(), 1);
    AppObjects.Settings->WriteString("Interface", "Settings", "Probe", "flushed");
    main.Window.hide();
    // The window may be hidden in the middle of a round, and that round may or may not count. This
    // is why both 2 and 3 are accepted below.
    const int hiddenAt = CurrentIdleThread()->Cycles();
    for (int i = 0; i < 1000 && endedWith < 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(endedWith, 0);
    const int rounds = CurrentIdleThread()->Cycles() - hiddenAt;
    EXPECT_TRUE(rounds == 2 || rounds == 3) << rounds << " rounds"; // the third ends it
    EXPECT_NE(qstest::ReadFileBytes(
                  drive.Host("C:\\Program Files\\Quillstone Pro\\Settings\\Interface.dat"))
                  .find("Probe=flushed"),
              std::string::npos);
    EXPECT_TRUE(main.LanguageMenuHidden) << "English alone is not offered as a choice";

    // The threads stop first, because they use the dispatcher, the window link and the core state
    // removed after them. The link and the end hook also point at locals of this test, so neither
    // may outlive it.
    StopShellThreads();
    RemoveGuiDispatcher();
    SetMainWindowLink(nullptr);
    ResetCoreState();
    CoreHooks = {};
    // The temporary folder disappears with this test, so the shared setting goes back to the
    // regular data folder.
    SetShippedDataFolder(QS_SHIPPED_DATA_DIR);
}

} // namespace
