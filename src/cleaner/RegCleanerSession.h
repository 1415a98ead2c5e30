#pragma once
// What the cleaner options window computes, without the window: the scan
// categories by position and the quick selection, presets, the start of one
// scanner thread per checked category, the routing of their events into the
// results, the end of a scan (automatic remove or fix, then the report) and
// the additional ignore list. The window holds one session and answers
// through a TScanSessionHost.
//
// Threads: GUI thread only. The scanner threads deliver their events through
// Synchronize, so every handler here runs on the GUI thread.
#include "CleanerResults.h"
#include "CleanerTexts.h"
#include "IgnoreListHandler.h"
#include "RegCleaner5x.h"
#include "ScanReport.h"
#include "StringList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TSettingsManager;

// The advanced options by position.
enum TAdvancedOption : int {
    aoAutoRemove = 0,
    aoAutoFix = 1,
    aoIdle = 2,
    aoNoMru = 3,
    aoNoPopUp = 4,
};
inline constexpr int kAdvancedOptionCount = 5;
inline constexpr int kThreadSlots = 21;

// The choices of the options window.
struct TCleanerOptions {
    // The category list's texts; the check states follow them by position.
    std::vector<std::string> CategoryTexts;
    std::vector<bool> Checked;
    std::array<bool, kAdvancedOptionCount> Advanced{};
    std::array<std::string, kAdvancedOptionCount> AdvancedTexts{};
    bool NormalMode = true;
    bool Structured = true;
    bool DisableOptimizations = false;
    std::string IgnoreWords; // memo texts, one word a line
    std::string SearchWords;
};

// The English category list: a header, the whole-hive crawl, then one
// category per id 2 to 13.
std::vector<std::string> DefaultCategoryTexts();
// Items 1 to 11 checked.
TCleanerOptions DefaultCleanerOptions();
// Position 0, and blank items or items that begin with "--".
bool IsHeaderItem(const TCleanerOptions& options, int position);
// Every category but the last two; every category.
void SelectNormal(TCleanerOptions& options);
void SelectDeep(TCleanerOptions& options);
enum class TQuickSelect { None, Normal, Deep };
TQuickSelect QuickSelectOf(const TCleanerOptions& options);

// Presets: settings files of sections Header, ScanMode, Results, Scans,
// Options, iWords and sWords. `created` is the date of saving (days since
// 30 December 1899).
void SavePreferences(const TCleanerOptions& options, const std::string& path,
                     const std::string& description, double created);
// Reads into `options` (whose CategoryTexts give the item count).
void LoadPreferences(TCleanerOptions& options, const std::string& path);

// The lines of a downloaded ignore list a scan may use: empty lines and rules
// without a pattern ("::" alone, "[]" and the like, which would match every
// entry) are dropped.
TStringList FilterIgnoreListLines(std::string_view text);

// Where the additional ignore list comes from: the shell's web service,
// which runs the request off the GUI thread.
class TIgnoreListSource {
  public:
    virtual ~TIgnoreListSource() = default;
    // The daily network gate and the settings that allow the download.
    virtual bool DownloadAllowed(bool force) = 0;
    // The reply's text; none when the request failed.
    virtual std::optional<std::string> Fetch() = 0;
};

// The waits of a start and the tick count; the window's pumps messages.
class TScanClock {
  public:
    virtual ~TScanClock() = default;
    virtual std::uint32_t Now();
    // Waits, processing messages.
    virtual void Wait(int milliseconds);
    // Days since 30 December 1899, local time.
    virtual double NowDate();
};

// The environment's run mode: 0 interactive, 1 closing, 2 during a confirmed
// automatic remove or fix scan.
class TRunModeHolder {
  public:
    virtual ~TRunModeHolder() = default;
    virtual int RunMode() const { return runMode_; }
    // Sets it and runs UpdateApplicationRunMode.
    virtual void SetRunMode(int mode) { runMode_ = mode; }

  private:
    int runMode_ = 0;
};

// The options window (and the results window it fills) as the session sees it.
class TScanSessionHost : public TResultsRunHost {
  public:
    // Each error with the control it names.
    struct TInputError {
        std::string Control;
        std::string Text;
    };
    virtual void ShowStartErrors(const std::vector<TInputError>& errors) {}
    // A warning question (Yes/No); true for Yes.
    virtual bool Confirm(const std::string& text) { return true; }
    // The results window or registry viewer is shown and not closed.
    virtual bool TargetVisible() { return true; }
    virtual void ScanStarted(int threads) {}
    virtual void CountersChanged(int keys, int values) {}
    virtual void ThreadFinished(int running) {}
    virtual void ShowNotice(const std::string& text) {}
    // Raw results: the groups go to the registry viewer's list.
    virtual void AddRawGroup(std::unique_ptr<TRegCleanerDataList> group) {}
    virtual void ScanEnded(bool aborted) {}
    virtual void ShowReport(const TScanReport& report) {}
};

class TRegCleanerSession {
  public:
    TRegCleanerSession(TCleanerResults& results, TScanSessionHost& host, TCleanerTexts texts = {});
    ~TRegCleanerSession();
    TRegCleanerSession(const TRegCleanerSession&) = delete;
    TRegCleanerSession& operator=(const TRegCleanerSession&) = delete;

    TCleanerOptions& Options() { return options_; }
    // --- Set up before a start (all optional).
    void SetClock(TScanClock* clock) { clock_ = clock ? clock : &defaultClock_; }
    void SetRunMode(TRunModeHolder* holder) { runMode_ = holder; }
    // The counters of the start warnings (store Misc) and the report switch
    // (store RegCleaner); without settings every warning is asked and the
    // report is shown.
    void SetSettings(TSettingsManager* settings) { settings_ = settings; }
    void SetIgnoreList(TIgnoreListHandler* list) { ignoreList_ = list; }
    void SetCategoryScans(std::span<const TCategoryScan> scans) { categories_ = scans; }
    void SetSearchFolders(const TStringList& folders) { searchFolders_ = folders; }
    // The options every thread starts from (date format, display mode,
    // settings folder, Windows version); the session fills in the rest.
    void SetBaseScanOptions(const TScanOptions& options) { baseOptions_ = options; }

    // --- The scan.
    // False when refused (input check, a warning answered No, threads of the
    // last scan still running).
    bool Start();
    // True while a thread of the current or an earlier scan has not ended.
    bool ThreadsAlive() const;
    int RunningThreads() const { return runningThreads_; }
    bool Finished() const { return finished_; }
    int KeysAnalysed() const { return keysAnalysed_; }
    int ValuesAnalysed() const { return valuesAnalysed_; }
    // Stops every thread at its next test (the results window's abort).
    void AbortThreads();
    // The figures the report was or would be made of.
    const std::optional<TScanReport>& LastReport() const { return lastReport_; }
    // Every checked item is a category from position 1 on, or a quick
    // selection, and no search words.
    bool IsFullScan() const;

    // --- The additional ignore list "dyn_ilst.dat" of the cache folder.
    const TStringList& DynamicIgnoreList() const { return dynamicIgnoreList_; }
    // Uses the file when it is at most a day old (or dated in the future),
    // else downloads it when the source allows; a failed download falls
    // back to the file. `error` gets what to show.
    void LoadDynamicIgnoreList(const std::string& cacheDir, bool force, TIgnoreListSource* source,
                               std::string& error);

  private:
    struct TSlot {
        std::unique_ptr<TRegCleaner> Thread;
    };
    std::vector<TScanSessionHost::TInputError> CheckInput() const;
    bool AskWarnings();
    void CreateScanThread(std::int32_t categoryId, int slot, const TScanOptions& options,
                          const TCleanerLanguage& language);
    void OnItemsFound(TRegCleaner& sender, TFoundGroup found);
    void OnDone(TRegCleaner& sender);
    void EndOfScan(bool aborted);
    void RestoreRunMode();
    void LoadIgnoreFile(const std::string& file);

    TCleanerResults& results_;
    TScanSessionHost& host_;
    TCleanerTexts texts_;
    TCleanerOptions options_;
    TScanClock defaultClock_;
    TScanClock* clock_ = &defaultClock_;
    TRunModeHolder* runMode_ = nullptr;
    TSettingsManager* settings_ = nullptr;
    TIgnoreListHandler* ignoreList_ = nullptr;
    std::span<const TCategoryScan> categories_ = CategoryScans();
    TStringList searchFolders_;
    TScanOptions baseOptions_;

    std::shared_ptr<TScanGeneration> generation_ = std::make_shared<TScanGeneration>();
    std::uint32_t scanId_ = 0;
    std::array<TSlot, kThreadSlots> slots_;
    int runningThreads_ = 0;
    int crawlThreadsLeft_ = 0;
    int keysAnalysed_ = 0;
    int valuesAnalysed_ = 0;
    std::uint32_t startTick_ = 0;
    bool finished_ = true;
    bool structured_ = true;
    std::optional<int> savedRunMode_; // set while the session changed the run mode
    std::optional<TScanReport> lastReport_;
    TStringList dynamicIgnoreList_;
    TRegCleanerDataList rawItems_{500}; // what the raw list got, for the report
};
