#pragma once
// The registry manager's lists, read ahead in the background. Eight lister
// threads fill the slots of RegManagerListSlots; a screen updater per window
// carries a finished slot into the window entry by entry. The slot's state
// byte is the only hand-over: a claim is one compare-and-set from 0 and the
// claimer alone touches the slot's lists until it sets the byte back to 0.
#include "FunctionCacherUnit.h"
#include "StringList.h"
#include "Thread.h"
#include "WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The lines of one value are joined by these three bytes.
inline constexpr std::string_view ValueLineSeparator = "\xFF\xFE\xFF";
inline constexpr int kRegManagerSlotCount = 11;
inline constexpr int kRegManagerListerCount = 8;
inline constexpr int kRegManagerListedSlots = 7; // slots 0..6 carry lists

std::string JoinValueLines(const TStringList& lines);
// At most maxLines lines; "" gives none, a trailing separator no empty line.
TStringList SplitValueLines(std::string_view value, int maxLines);

enum TListSlotState : std::uint8_t { lsIdle = 0, lsFilling = 1, lsShown = 2 };

struct TRegManagerListSlot {
    // Entry i is (Names[i], Values[i]); Keys[i] holds the raw registry names
    // the entry stands for (key and verb as stored), for the removal routines,
    // while the shown texts may be normalised.
    std::unique_ptr<TStringList> Names;
    std::unique_ptr<TStringList> Values;
    std::unique_ptr<TStringList> Keys;
    std::atomic<std::uint8_t> State{lsIdle};
    std::atomic<win::DWORD> FillTick{0}; // 0: never filled
    // Set while the lists exist; read without a claim, the lists only with one.
    std::atomic<bool> HasLists{false};

    bool Claim(TListSlotState as);
    void Release() { State.store(lsIdle, std::memory_order_release); }
    int Count() const { return Names ? Names->Count() : 0; }
};

class TRegManagerListSlots {
  public:
    TRegManagerListSlot& operator[](int listId) { return slots_[static_cast<std::size_t>(listId)]; }
    // Slots 0..6 get their lists (made where missing); 7..10 get none.
    void SetUp();
    bool IsSetUp() const { return slots_[0].HasLists.load(); }
    // Claims every slot (waiting out a claimer, at most waitMs each) and
    // frees its lists. The listers and updaters are stopped and joined first.
    void Free(int waitMs = 10000);

  private:
    std::array<TRegManagerListSlot, kRegManagerSlotCount> slots_;
};
extern TRegManagerListSlots RegManagerListSlots;

// The pace of the threads; tests shorten it.
struct TRegManagerPace {
    win::DWORD RefillGapMs = 3000;  // a lister fills at most this often
    win::DWORD ListerPollMs = 300;  // a lister looks for requests
    win::DWORD EntryPauseMs = 5;    // after each stored entry, every tenth key
    int WaitStepMs = 100;           // waiting for the other side of a slot
    int WaitSteps = 100;            // ... at most this many steps
    win::DWORD UpdaterPollMs = 170; // an updater looks for work
    win::DWORD RepushGapMs = 3000;  // the same list pushed at most this often
    bool BackOff = true;            // unchanged long lists wait 5 to 15 s
};

// One lister per list id. Set up (environment, labels) before Start; then
// RequestList and Stop from the idle or GUI thread.
class TRegManagerThread : public win::TThread {
  public:
    explicit TRegManagerThread(TRegManagerListSlots& slots = RegManagerListSlots,
                               TRegManagerPace pace = {});
    ~TRegManagerThread() override;

    void SetEnvironment(bool isWin2000, bool isWinXP);
    // An empty argument keeps its label.
    void SetLabels(std::string_view unknown, std::string_view directory, std::string_view allFiles,
                   std::string_view notAvailable);
    void RequestList(int listId);
    // Sets the stop and cancel flags; the owner joins.
    void Stop();
    int ListId() const { return listId_.load(); }
    // Fills finished since start (tests wait for them).
    int FillCount() const { return fillCount_.load(); }

  protected:
    void Execute() override;

  private:
    void FillList();
    bool Cancelled() const;
    bool AddEntry(std::string_view name, std::string_view value, std::string_view key);
    bool KeyPause(int& counter) const; // false when cancelled
    void Pause(win::DWORD ms) const;
    void FillInstalledSoftware();
    void FillUninstallEntries(win::HKEY root);
    void FillFileTypes();
    void FillNewFileTypes();
    void FillShellCommands();
    void FillClassVerbs(std::string_view className, const std::string& label);
    void FillIEMenuExtensions();
    void FillOpenWithApplications();
    void FillSearchExtensions();

    TRegManagerListSlots& slots_;
    const TRegManagerPace pace_;
    TRegManagerListSlot* slot_ = nullptr; // the slot of the running fill
    std::string unknownLabel_ = "[Unknown]";
    std::string directoryLabel_ = "[Directory]";
    std::string allFilesLabel_ = "[All files]";
    std::string notAvailableLabel_ = "N/A";
    bool isWin2000_ = false;
    bool isWinXP_ = false;
    std::atomic<int> listId_{-1};
    std::atomic<bool> request_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> fillCount_{0};
    win::DWORD lastFillEnd_ = 0;
    bool filledOnce_ = false;
    TFunctionCacher cacher_;
};

// The eight listers of the session, owned here; the idle thread creates
// them and asks for refills, shut-down stops and joins them before the slot
// lists go. Idle and GUI thread.
class TRegManagerListers {
  public:
    bool Exists() const;
    void Create(bool isWin2000, bool isWinXP, const std::array<std::string, 4>& labels,
                TRegManagerListSlots& slots = RegManagerListSlots, TRegManagerPace pace = {});
    void RequestAll();
    // Stops every lister and waits for it to end.
    void StopAndJoin();
    TRegManagerThread* Lister(int listId);

  private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TRegManagerThread>> threads_;
};
extern TRegManagerListers RegManagerListers;

// Shut-down: the listers are joined, then the lists freed.
void StopRegManagerListers();
void FreeRegManagerListSlots();

// One pushed entry. Lines and Keys are the updater's copies for this call.
struct TNewItem {
    std::string Name;
    TStringList Lines;
    TStringList Keys; // the raw registry names behind the entry
    int ListId = -1;
    std::uint32_t Generation = 0;
};

// Carries the selected slot into a registry manager window. Events run on
// the GUI thread through Synchronize; a push belongs to the selection it
// began under (its generation) and what arrives after the selection changed
// is dropped. Owned by its window, which sets the events before Start; the
// select and pause calls come from the GUI thread.
class TRegManagerScreenUpdaterThread : public win::TThread {
  public:
    using TEvent = std::function<void(TRegManagerScreenUpdaterThread&)>;
    using TNewItemEvent = std::function<void(TRegManagerScreenUpdaterThread&, const TNewItem&)>;
    // The working panel and the progress bar of the window.
    struct TProgress {
        std::function<void(bool visible)> ShowPanel;
        std::function<void(int position, int maximum)> SetBar;
    };

    explicit TRegManagerScreenUpdaterThread(TRegManagerListSlots& slots = RegManagerListSlots,
                                            TRegManagerPace pace = {});
    ~TRegManagerScreenUpdaterThread() override;

    TEvent OnListDone, OnBeginList, OnClearList, OnBeforeList;
    TNewItemEvent OnNewItem;

    void SetProgressControls(TProgress progress);
    void SelectList(int listId);
    void StartUpdates();
    void PauseUpdates();
    void Stop();
    int SelectedList() const { return selected_.load(); }
    // Changes with every selection; a push carries the one it began under.
    std::uint32_t Generation() const { return generation_.load(); }
    int PushCount() const { return pushCount_.load(); } // ShowList runs done

  protected:
    void Execute() override;

  private:
    void WaitAndShow();
    void ShowList(TRegManagerListSlot& slot, int listId, std::uint32_t generation);
    bool PushItem(TRegManagerListSlot& slot, int index, int listId, std::uint32_t generation);
    bool Current(std::uint32_t generation) const;
    void Fire(const TEvent& event, std::uint32_t generation, bool always = false);

    TRegManagerListSlots& slots_;
    const TRegManagerPace pace_;
    TProgress progress_;
    bool showProgress_ = false;
    std::atomic<int> selected_{-1};
    std::atomic<std::uint32_t> generation_{0};
    std::atomic<bool> updatesEnabled_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> pushCount_{0};
    int lastShownList_ = -1;
    int lastCount_ = -1;
    win::DWORD lastShowTick_ = 0;
};

// Removes repeated (name, value) pairs, compared case-insensitively; the
// first of each stays, in order. The three lists stay parallel.
void RemoveDuplicatePairs(TStringList& names, TStringList& values, TStringList* keys);
