#pragma once
// The shell's background threads: the idle thread, which keeps the session
// tidy (settings flushed, windows and info boxes in step, the registry
// manager's lists refreshed, the program ended when no window is left), and
// the two threads that fill the main window's Drives and Language menus once.
// Each is owned and joined; what they do to windows, settings and the
// shut-down runs on the GUI thread through Synchronize.
#include "StringList.h"
#include "Thread.h"
#include "WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TGUIMenu;
class QWidget;

// What the main window provides to these threads. GUI thread only.
class TMainWindowLink {
  public:
    virtual ~TMainWindowLink() = default;
    virtual QWidget* MainWindow() = 0; // null until created
    virtual TGUIMenu* IconGrid() = 0;  // null until first shown
    virtual void ClearDrivesMenu() = 0;
    virtual void AddDrivesMenuItem(const std::string& caption) = 0;
    // Visible and emptied.
    virtual void ResetLanguageMenu() = 0;
    virtual int LanguageMenuCount() = 0;
    // The picture goes into the menu's image list at the index.
    virtual void AddLanguageMenuItem(const std::string& caption, const std::string& hint,
                                     bool checked, const std::string& iconFile, int imageIndex) = 0;
    virtual void HideLanguageMenu() = 0;
};
void SetMainWindowLink(TMainWindowLink* link);
TMainWindowLink* MainWindowLink();

// The registry manager's side of the idle thread, set by the program, since
// that subsystem lies above the shell. An empty hook is skipped. GUI thread.
struct TRegManagerIdleHooks {
    std::function<bool()> ListSlotsSetUp;
    std::function<void()> SetUpListSlots;
    std::function<bool()> ListersExist;
    // Windows 2000 and XP flags; labels Misc.3, Misc.4, Misc.5, Misc.1.
    std::function<void(bool, bool, const std::array<std::string, 4>&)> CreateListers;
    std::function<void()> RequestAllLists;
    // A screen updater for a registry manager window that has none.
    std::function<void()> EnsureScreenUpdater;
};
extern TRegManagerIdleHooks RegManagerIdleHooks;

// --- The idle thread -----------------------------------------------------------

// Where a window stands for the no-window rule.
enum class TWindowPresence { Skip, Visible, None };

// The steps of an idle cycle, carried out on the GUI thread.
class TIdleThreadHost {
  public:
    virtual ~TIdleThreadHost() = default;
    virtual bool MainWindowShown() = 0;
    virtual bool ApplicationEnding() = 0;
    virtual void LoadFileCache() = 0;
    virtual void SetUpListSlots() = 0;
    virtual void StartListers() = 0;
    virtual void EnsureScreenUpdater() = 0;
    virtual void RefreshLists() = 0;
    // False when there is no settings manager yet.
    virtual bool FlushSettings() = 0;
    virtual void KeepGridInStep() = 0;
    virtual void BringPendingFormToFront() = 0;
    virtual void FollowForms() = 0;
    virtual TWindowPresence WindowPresence() = 0;
    virtual int StartupPhase() = 0;
    virtual void Terminate(int callId) = 0;
    virtual void DetectSearchDirs() = 0;
    virtual void UpdateRunMode() = 0;
    virtual void Log(std::string_view text) = 0;
};

// The session's host over the shell's records, the main-window link and the
// registry manager hooks.
std::unique_ptr<TIdleThreadHost> MakeShellIdleHost();

struct TIdlePace {
    win::DWORD WaitMs = 1000; // for the main window to show
    win::DWORD FileCacheDelayMs = 1500;
    win::DWORD CycleMs = 800; // in steps of 100
    win::DWORD RefreshMs = 60000;
    win::DWORD FlushMs = 10000;
};

// Start, Stop and the destructor from the GUI thread.
class TIdleThread : public win::TThread {
  public:
    explicit TIdleThread(std::unique_ptr<TIdleThreadHost> host, TIdlePace pace = {});
    ~TIdleThread() override;
    // Sets the stop flag and, unless called from one of this thread's own
    // steps (shut-down started by the idle thread), waits for the end.
    void Stop();
    bool Stopping() const { return stop_.load(); }
    int Cycles() const { return cycles_.load(); }
    int StepFailures() const { return failures_.load(); }

  protected:
    void Execute() override;

  private:
    void Wait(win::DWORD ms) const;
    // Runs a step on the GUI thread; an exception is logged and the cycle
    // goes on.
    void Step(const char* name, const std::function<void()>& step);

    std::unique_ptr<TIdleThreadHost> host_;
    const TIdlePace pace_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inStep_{false};
    std::atomic<int> cycles_{0};
    std::atomic<int> failures_{0};
    // Thread-owned state of the cycle.
    win::DWORD lastRefresh_ = 0;
    win::DWORD lastFlush_ = 0;
    bool refreshed_ = false;
    bool flushed_ = false;
    int emptyCycles_ = 0;
};

// --- The menu threads ------------------------------------------------------------

// "C :\ - DATA"; the label only when there is one.
std::string DriveMenuCaption(char letter, std::string_view volumeLabel);

class TDrivesMenuUpdaterThread : public win::TThread {
  public:
    ~TDrivesMenuUpdaterThread() override;
    void Stop() { Terminate(); }

  protected:
    void Execute() override;
};

struct TLanguageMenuItem {
    std::string Caption;
    std::string Hint;
    bool Checked = false;
    std::string IconFile;
};
// The entries of the Language menu for the language files of the folder:
// valid files only, with an icon beside them, one per caption. GUI thread
// (it logs).
std::vector<TLanguageMenuItem> LanguageMenuItems(std::string_view langDir,
                                                 std::string_view currentLangFile);

class TLangMenuUpdaterThread : public win::TThread {
  public:
    explicit TLangMenuUpdaterThread(std::string currentLangFile);
    ~TLangMenuUpdaterThread() override;
    void Stop() { Terminate(); }

  protected:
    void Execute() override;

  private:
    const std::string langFile_;
};

// The session's threads, owned here. GUI thread.
bool StartIdleThread();
void StopIdleThread();
void StartDrivesMenuUpdater();
void StartLangMenuUpdater(const std::string& langFile);
const TIdleThread* CurrentIdleThread();
// Stops and joins every one of them (shut-down, tests).
void StopShellThreads();
// Installs the GUI dispatcher the threads rely on and puts the four start
// and stop routines into CoreHooks.
void InstallShellThreadHooks();
