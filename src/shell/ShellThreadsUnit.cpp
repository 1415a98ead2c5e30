/*
 * Keeps one low-priority thread cycling through the session's chores and starts short-lived
 * threads that each fill one menu. TIdleThread decides when a chore is due and its host does the
 * work; Step carries the chore to the GUI thread through win::Synchronize, and the menu threads
 * reach the main window by the same route. The window is found through mainWindowLink, without
 * which the menus stay unfilled. The thread objects have file-level owners, are started through
 * CoreHooks and are joined when StopShellThreads destroys them.
 */
#include "ShellThreadsUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "FileSystemCache.h"
#include "FileToolsUnit.h"
#include "GUIMenuUnit.h"
#include "GeneralUseRoutines.h"
#include "GuiDispatcher.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "MessagingManagerUnit.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"
#include "TransHandlerUnit.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <chrono>
#include <thread>

using win::DWORD;

TRegManagerIdleHooks RegManagerIdleHooks;

namespace {

// Not owned. The threads look at it only inside Synchronize, so the GUI thread can set it without
// a lock.
TMainWindowLink* mainWindowLink = nullptr;

std::unique_ptr<TIdleThread> idleThread;
std::unique_ptr<TDrivesMenuUpdaterThread> drivesMenuUpdater;
std::vector<std::unique_ptr<TLangMenuUpdaterThread>> langMenuUpdaters;

// Unsigned subtraction stays right when the 32-bit tick counter wraps: from 0xFFFFFF00 to
// 0x00000100 it gives 0x200, which is 512 ms.
DWORD Since(DWORD tick) {
    return win::GetTickCount() - tick;
}

bool NameHas(const QWidget* w, std::string_view part) {
    return FindSubText(part, w->objectName().toStdString(), 1, 0) > 0;
}

// Cuts after the last backslash or colon: "C:\Lang\German.lng" and "C:German.lng" both give
// "German.lng"; a text with neither comes back whole.
std::string FileNameOf(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Sleeps in steps of 100 ms, each followed by a yield, until the time has
// passed or the thread is to end.
template <class Ending> void SleepSteps(DWORD ms, Ending ending) {
    // The step is min(100, ms), not the time left: 250 ms takes three sleeps, about 300 ms, and 0
    // returns at once. A request to end is noticed after the current sleep.
    const DWORD start = win::GetTickCount();
    while (!ending() && Since(start) < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(100, ms)));
        std::this_thread::yield();
    }
}

class TShellIdleHost : public TIdleThreadHost {
  public:
    bool MainWindowShown() override {
        QWidget* w = mainWindowLink ? mainWindowLink->MainWindow() : nullptr;
        return w && w->isVisible();
    }
    bool ApplicationEnding() override {
        return ApplicationTerminated() || Environment.RunMode.load() == 1;
    }
    void LoadFileCache() override {
        if (AppObjects.FileCache)
            AppObjects.FileCache->LoadFromFile(Environment.CacheDir + "FileCache.dat");
    }
    void SetUpListSlots() override {
        const TRegManagerIdleHooks& h = RegManagerIdleHooks;
        if (!h.ListSlotsSetUp || !h.SetUpListSlots || h.ListSlotsSetUp()) return;
        Log("Core:IdleThread 1");
        h.SetUpListSlots();
    }
    void StartListers() override {
        const TRegManagerIdleHooks& h = RegManagerIdleHooks;
        if (!h.ListersExist || !h.CreateListers || h.ListersExist() || !AppObjects.Settings) return;
        // With both texts empty the listers would be created with blank labels, so the start is
        // left to a later cycle.
        if (Translation(lng::Misc, 3).empty() && Translation(lng::Misc, 1).empty()) return;
        Log("Core:IdleThread 2");
        h.CreateListers(Environment.IsWin2000 != 0, Environment.IsWinXP != 0,
                        {Translation(lng::Misc, 3), Translation(lng::Misc, 4),
                         Translation(lng::Misc, 5), Translation(lng::Misc, 1)});
    }
    void EnsureScreenUpdater() override {
        if (RegManagerIdleHooks.EnsureScreenUpdater) RegManagerIdleHooks.EnsureScreenUpdater();
    }
    void RefreshLists() override {
        Log("Core:IdleThread 4");
        if (RegManagerIdleHooks.RequestAllLists) RegManagerIdleHooks.RequestAllLists();
    }
    bool FlushSettings() override {
        if (!AppObjects.Settings) return false;
        AppObjects.Settings->Flush();
        return true;
    }
    void KeepGridInStep() override {
        QWidget* w = mainWindowLink ? mainWindowLink->MainWindow() : nullptr;
        TGUIMenu* grid = mainWindowLink ? mainWindowLink->IconGrid() : nullptr;
        if (!w || !grid || !w->isVisible()) return;
        if (!w->isActiveWindow() || grid->Busy()) {
            Log("Core:IdleThread 5:1");
            grid->ClearHover();
        }
        const QPoint at = w->mapFromGlobal(QCursor::pos());
        if (at.x() < 0 || at.y() < 0 || at.x() > w->width() || at.y() > w->height()) {
            Log("Core:IdleThread 5:2");
            grid->ClearHover();
        }
    }
    // Acts only while the main window is the active one, so the form does not take the focus from
    // another program or another form. Until then the request stays pending; once served,
    // PendingFrontForm is cleared so that later cycles do not raise the form again.
    void BringPendingFormToFront() override {
        QWidget* pending = GlobalVars.PendingFrontForm;
        QWidget* main = mainWindowLink ? mainWindowLink->MainWindow() : nullptr;
        if (!pending || !pending->isVisible() || pending->isActiveWindow() || !main ||
            QApplication::activeWindow() != main)
            return;
        Log("Core:IdleThread 7 Form=" + pending->objectName().toStdString());
        pending->raise();
        pending->activateWindow();
        GlobalVars.PendingFrontForm = nullptr;
        if (AppObjects.Messaging) AppObjects.Messaging->FollowForms();
    }
    void FollowForms() override {
        if (Environment.RunMode.load() == 1 || !AppObjects.Messaging) return;
        Log("Core:IdleThread 8");
        AppObjects.Messaging->FollowForms();
    }
    // Skip leaves the caller's count of empty cycles as it is, Visible resets it and None raises
    // it. An active visible window gives Skip before anything else is looked at, the main window
    // included, unless its name contains TempForm.
    TWindowPresence WindowPresence() override {
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible() && !NameHas(active, "TempForm"))
            return TWindowPresence::Skip;
        if (MainWindowShown()) return TWindowPresence::Visible;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if (!w->isVisible() || (type != Qt::Window && type != Qt::Dialog)) continue;
            // The first window stays invisible; info boxes follow their owners.
            if (NameHas(w, "TempForm") || NameHas(w, "NillForm")) continue;
            return TWindowPresence::Visible;
        }
        return TWindowPresence::None;
    }
    int StartupPhase() override { return Environment.StartupPhase.load(); }
    void Terminate(int callId) override { TerminateApplication(callId); }
    void DetectSearchDirs() override { DoDetectSearchDirs(); }
    void UpdateRunMode() override { UpdateApplicationRunMode(); }
    void Log(std::string_view text) override { CoreLog(text); }
};

} // namespace

void SetMainWindowLink(TMainWindowLink* link) {
    mainWindowLink = link;
}

TMainWindowLink* MainWindowLink() {
    return mainWindowLink;
}

std::unique_ptr<TIdleThreadHost> MakeShellIdleHost() {
    return std::make_unique<TShellIdleHost>();
}

// --- The idle thread -------------------------------------------------------------

TIdleThread::TIdleThread(std::unique_ptr<TIdleThreadHost> host, TIdlePace pace)
    : host_(std::move(host)), pace_(pace) {}

// The join has to happen here and not later: Execute uses host_ and the other members, which are
// destroyed as soon as this body ends.
TIdleThread::~TIdleThread() {
    stop_.store(true);
    Terminate();
    Join();
}

// Both flags are set before any joining, so a pause in Wait ends within about one sleep step and a
// step still in the queue does nothing when its turn comes.
void TIdleThread::Stop() {
    stop_.store(true);
    Terminate();
    // Shut-down run by one of the idle thread's own steps: the thread ends
    // once that step returns; its owner joins it later.
    if (inStep_.load()) return;
    Join();
}

void TIdleThread::Wait(DWORD ms) const {
    SleepSteps(ms, [this] { return stop_.load() || Terminated(); });
}

// inStep_ is raised before the step is queued, so it covers the time in the queue as well as the
// run, and Stop returns without joining in both cases. Steps write into locals of Execute by
// reference, which relies on Synchronize returning only after the function has run. The outer
// catch covers a failure of Synchronize itself.
void TIdleThread::Step(const char* name, const std::function<void()>& step) {
    if (stop_.load()) return;
    inStep_.store(true);
    try {
        win::Synchronize([&] {
            // A step queued before the stop came does nothing: shut-down may
            // already have freed what it uses.
            if (stop_.load()) return;
            try {
                step();
            } catch (...) {
                failures_.fetch_add(1);
                try {
                    host_->Log(std::string("Core:IdleThread step failed: ") + name);
                } catch (...) {
                }
            }
        });
    } catch (...) {
        failures_.fetch_add(1);
    }
    inStep_.store(false);
}

void TIdleThread::Execute() {
    win::SetIdlePriority();
    Step("start", [this] { host_->Log("Core:IdleThread Start"); });
    for (bool shown = false; !stop_.load() && !Terminated();) {
        Step("wait", [&] { shown = host_->MainWindowShown(); });
        if (shown) break;
        Wait(pace_.WaitMs);
    }
    Wait(pace_.FileCacheDelayMs);
    Step("file cache", [this] {
        host_->LoadFileCache();
        host_->Log("Core:IdleThread FileCacheLoaded");
    });
    bool first = true;
    while (!stop_.load() && !Terminated()) {
        bool ending = false;
        Step("ending", [&] { ending = host_->ApplicationEnding(); });
        if (ending) break;
        Step("1", [this] { host_->SetUpListSlots(); });
        Step("2", [this] { host_->StartListers(); });
        Step("3", [this] { host_->EnsureScreenUpdater(); });
        Step("4", [this] {
            // refreshed_ lets the first refresh run at once instead of measuring from tick 0. The
            // time is stamped after RefreshLists, so a refresh that throws is tried again in the
            // next cycle. Step 5 works the same way and also stays unstamped while FlushSettings
            // returns false.
            if (refreshed_ && Since(lastRefresh_) < pace_.RefreshMs) return;
            host_->RefreshLists();
            refreshed_ = true;
            lastRefresh_ = win::GetTickCount();
        });
        Step("5", [this] {
            if (flushed_ && Since(lastFlush_) <= pace_.FlushMs) return;
            if (!host_->FlushSettings()) return;
            flushed_ = true;
            lastFlush_ = win::GetTickCount();
        });
        Step("6", [this] { host_->KeepGridInStep(); });
        Step("7", [this] { host_->BringPendingFormToFront(); });
        Step("8", [this] { host_->FollowForms(); });
        Step("9", [this] {
            const TWindowPresence presence = host_->WindowPresence();
            if (presence == TWindowPresence::Skip) return;
            // Only consecutive cycles without a window count. In phase 0 the count goes 1, 2, 3
            // and the third such cycle ends the program, about 2.4 s at 800 ms a cycle; in phase 1
            // it takes ten. Because of >= the call is repeated in later empty cycles while the
            // thread still runs. A Stop made from inside Terminate finds inStep_ set and does not
            // join.
            emptyCycles_ = presence == TWindowPresence::Visible ? 0 : emptyCycles_ + 1;
            const int phase = host_->StartupPhase();
            if (phase == 0 && emptyCycles_ >= 3)
                host_->Terminate(8);
            else if (phase == 1 && emptyCycles_ >= 10)
                host_->Terminate(10);
        });
        if (first) {
            Step("10", [this] {
                host_->Log("Core:IdleThread DoDetectSearchDirs begin");
                host_->DetectSearchDirs();
                host_->Log("Core:IdleThread DoDetectSearchDirs ended");
            });
            // Set outside the step, so the search runs once even when it throws.
            first = false;
        }
        Step("11", [this] { host_->UpdateRunMode(); });
        cycles_.fetch_add(1);
        Wait(pace_.CycleMs);
    }
    // Goes round Step, which does nothing once stop_ is set and would lose this last entry. The
    // catch keeps an exception from leaving the thread function.
    try {
        win::Synchronize([this] { host_->Log("Core:IdleThread End"); });
    } catch (...) {
    }
}

// --- The menu threads --------------------------------------------------------------

std::string DriveMenuCaption(char letter, std::string_view volumeLabel) {
    std::string caption(1, win::AnsiUpperChar(letter));
    caption += " :\\";
    if (!volumeLabel.empty()) caption += " - " + std::string(volumeLabel);
    return caption;
}

TDrivesMenuUpdaterThread::~TDrivesMenuUpdaterThread() {
    Terminate();
    Join();
}

void TDrivesMenuUpdaterThread::Execute() {
    const auto ending = [this] { return Terminated(); };
    const auto log = [](const char* text) { win::Synchronize([text] { CoreLog(text); }); };
    log("Core:DrivesMenuUpdaterThread1");
    for (bool exists = false; !ending();) {
        win::Synchronize([&] { exists = mainWindowLink && mainWindowLink->MainWindow(); });
        if (exists) break;
        SleepSteps(100, ending);
    }
    while (!ending() && Environment.FixedDrives.empty())
        SleepSteps(100, ending);
    if (ending()) return;
    // Clearing waits until the fixed drives are known, so the menu keeps its former entries up to
    // that point.
    win::Synchronize([] {
        if (mainWindowLink) mainWindowLink->ClearDrivesMenu();
    });
    log("Core:DrivesMenuUpdaterThread2");
    const auto add = [&](const std::string& caption) {
        if (ending() || caption.empty()) return;
        win::Synchronize([&] {
            if (mainWindowLink) mainWindowLink->AddDrivesMenuItem(caption);
        });
    };
    for (char letter : Environment.FixedDrives) {
        TDriveInfo info;
        // Runs on this thread, outside Synchronize, so a drive that is slow to answer does not
        // hold up the GUI thread.
        GetDriveInfo(std::string(1, letter), info);
        add(DriveMenuCaption(letter, info.VolumeLabel));
    }
    log("Core:DrivesMenuUpdaterThread3");
    for (char letter : Environment.CdRomDrives)
        add(DriveMenuCaption(letter, {}));
    log("Core:DrivesMenuUpdaterThread4");
}

std::vector<TLanguageMenuItem> LanguageMenuItems(std::string_view langDir,
                                                 std::string_view currentLangFile) {
    std::vector<TLanguageMenuItem> items;
    TStringList files = ListFiles(langDir, false, "*.lng", true);
    files.Sort();
    std::vector<std::string> captions;
    for (const std::string& path : files) {
        CoreLog("Core:LangMenuUpdaterThread5 File=" + path);
        if (!IsValTrans(path)) continue;
        CoreLog("Core:LangMenuUpdaterThread5 CurFile=" + path);
        const std::string language = CleanLanguageValue(ReadIniValue(path, "Header", "Language"));
        const std::string language2 = CleanLanguageValue(ReadIniValue(path, "Header", "Language2"));
        TLanguageMenuItem item;
        // Language "German" with Language2 "Deutsch" gives "German - Deutsch"; English stands
        // alone.
        item.Caption = TextEquals(language, "English") ? language : language + " - " + language2;
        const std::string name = FileNameOf(path);
        item.Hint = item.Caption + " (" + NormalizeCaption(name) + ")";
        // Only the bare names are compared, so the folder part of currentLangFile plays no role.
        item.Checked = TextEquals(name, FileNameOf(currentLangFile));
        // Taking the 10 characters of "German.lng" off the 18 of "C:\Lang\German.lng" leaves
        // "C:\Lang\", and the icon is looked for there under the bare name.
        item.IconFile =
            path.substr(0, path.size() - name.size()) + ExtractBareFileName(path) + ".ico";
        bool known = false;
        for (const std::string& caption : captions)
            known = known || caption == item.Caption;
        // A file without an icon is dropped before its caption is recorded, so a later file with
        // the same caption and an icon can still take the place. Among complete files the first in
        // sorted order wins.
        if (known || !SafeFileExists(item.IconFile)) continue;
        CoreLog("Core:LangMenuUpdaterThread7 Caption=" + item.Caption);
        captions.push_back(item.Caption);
        items.push_back(std::move(item));
    }
    return items;
}

TLangMenuUpdaterThread::TLangMenuUpdaterThread(std::string currentLangFile)
    : langFile_(std::move(currentLangFile)) {}

TLangMenuUpdaterThread::~TLangMenuUpdaterThread() {
    Terminate();
    Join();
}

void TLangMenuUpdaterThread::Execute() {
    win::Synchronize([] { CoreLog("Core:LangMenuUpdaterThread1"); });
    bool ready = false;
    // Gives up after 100 rounds of about 100 ms, roughly ten seconds, and then leaves the menu
    // untouched. The drives thread has no such limit.
    for (int step = 0; step < 100 && !Terminated(); ++step) {
        win::Synchronize([&] {
            ready = mainWindowLink && mainWindowLink->MainWindow() && !Environment.LangDir.empty();
        });
        if (ready) break;
        SleepSteps(100, [this] { return Terminated(); });
    }
    if (!ready || Terminated()) return;
    // The whole fill is one call on the GUI thread, from reset to last entry. The stop flag is
    // looked at again because it may have been set while this call waited in the queue.
    win::Synchronize([this] {
        try {
            CoreLog("Core:LangMenuUpdaterThread3 File=" + langFile_);
            if (!mainWindowLink || Terminated()) return;
            mainWindowLink->ResetLanguageMenu();
            if (!SafeDirExists(Environment.LangDir)) return;
            CoreLog("Core:LangMenuUpdaterThread4");
            const std::vector<TLanguageMenuItem> items =
                LanguageMenuItems(Environment.LangDir, langFile_);
            // LanguageMenuCount is read before each entry is added, so in a freshly emptied menu
            // the image indexes run 0, 1, 2 and so on.
            for (const TLanguageMenuItem& item : items)
                mainWindowLink->AddLanguageMenuItem(item.Caption, item.Hint, item.Checked,
                                                    item.IconFile,
                                                    mainWindowLink->LanguageMenuCount());
            // With one language or none there is nothing to choose.
            if (items.size() <= 1) mainWindowLink->HideLanguageMenu();
            CoreLog("Core:LangMenuUpdaterThread8 FAdded=" + std::to_string(items.size()));
        } catch (...) {
            // a menu that could not be filled stays as it is
        }
    });
}

// --- The session's threads -------------------------------------------------------

bool StartIdleThread() {
    // A stopped thread's object stays in idleThread, so a call after StopIdleThread starts nothing
    // and still returns true. A new thread is possible only after StopShellThreads has emptied the
    // pointer.
    if (!idleThread) {
        idleThread = std::make_unique<TIdleThread>(MakeShellIdleHost());
        idleThread->Start();
    }
    return idleThread != nullptr;
}

// Keeps the object, because this may be called from one of the thread's own steps. Destroying it
// there would make the GUI thread join a thread that is itself waiting for that step to return.
void StopIdleThread() {
    if (idleThread) idleThread->Stop();
}

void StartDrivesMenuUpdater() {
    if (drivesMenuUpdater) return;
    drivesMenuUpdater = std::make_unique<TDrivesMenuUpdaterThread>();
    drivesMenuUpdater->Start();
}

void StartLangMenuUpdater(const std::string& langFile) {
    // A finished one is joined and dropped; the clean-up of the language
    // folder starts a new one.
    std::erase_if(langMenuUpdaters, [](const auto& t) { return t->Finished(); });
    // An updater that is still running stays in the list. Each one resets the menu before filling
    // it, so the later fill replaces the earlier entries instead of adding to them.
    langMenuUpdaters.push_back(std::make_unique<TLangMenuUpdaterThread>(langFile));
    langMenuUpdaters.back()->Start();
}

const TIdleThread* CurrentIdleThread() {
    return idleThread.get();
}

// Must not be called from a step of the idle thread: Stop would return early, but the destructor
// joins in any case, while the thread waits for the step. The menu threads are terminated and
// joined by their destructors too.
void StopShellThreads() {
    if (idleThread) {
        idleThread->Stop();
        idleThread.reset();
    }
    drivesMenuUpdater.reset();
    langMenuUpdaters.clear();
}

void InstallShellThreadHooks() {
    // Comes before the hooks, since a thread started through them needs Synchronize from its first
    // lines on.
    InstallGuiDispatcher();
    CoreHooks.StartIdleThread = &StartIdleThread;
    CoreHooks.StopIdleThread = &StopIdleThread;
    CoreHooks.StartDrivesMenuUpdater = &StartDrivesMenuUpdater;
    CoreHooks.StartLangMenuUpdater = &StartLangMenuUpdater;
}
