#pragma once
// The scanner thread of the registry cleaner: runs one scan category, which
// reports candidate problems through AddProblem*; confirms each against the
// protected keys, exclusion rules, ignore and search words and the registry
// as it is now; then re-confirms, sorts, merges and completes the groups and
// hands each to its owner on the GUI thread. A scan only reads: every key is
// opened read-only.
//
// Threads: the owner (GUI thread) creates it, binds the events, starts,
// aborts and destroys it; the destructor aborts and joins. Category scans
// and the problem routines run on the scanner's own thread. Every event is
// delivered on the GUI thread, and only while the scan's ticket is current.
// The owner never destroys a scanner from inside one of its events (a scan
// on the GUI thread pumps messages): it aborts it there and joins it later.
#include "CachedFileVerificatorUnit.h"
#include "FastCache2.h"
#include "FileReferenceAnalyzer.h"
#include "RegCleanerCategories.h"
#include "RegCleanerDataList.h"
#include "RegCleanerTypes.h"
#include "RegDataList.h"
#include "SystemFacts.h"
#include "Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TFastRegistry;

// Opens a key the way a scan does: read-only, the path trimmed and without
// a trailing "\".
bool OpenScanKey(TFastRegistry& reg, std::string_view key);
// Opens the key and every key below it in turn, depth first in key order,
// and hands each to `visit` (with its full path) until `visit` says false;
// keys that do not open are passed over.
void WalkScanKeys(std::string_view root,
                  const std::function<bool(TFastRegistry& reg, const std::string& path)>& visit);

// Tells a current scan from one that was replaced: the owner starts each
// scan with Next() and gives its threads the id; an event of an older id is
// dropped on delivery, a found group with it.
class TScanGeneration {
  public:
    std::uint32_t Next() { return current_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    std::uint32_t Current() const { return current_.load(std::memory_order_acquire); }

  private:
    std::atomic<std::uint32_t> current_{0};
};

struct TScanTicket {
    std::shared_ptr<const TScanGeneration> Generation; // none: always current
    std::uint32_t ScanId = 0;
    bool IsCurrent() const { return !Generation || Generation->Current() == ScanId; }
};

// One finished group as handed over; the receiver owns it from then on.
struct TFoundGroup {
    std::uint32_t ScanId = 0;
    std::unique_ptr<TRegCleanerDataList> Group;
    // A key-only item stands for more entries below its key than the group
    // lists: the listing was cut at kMaxExpandedEntries.
    bool ExpansionCut = false;
};

class TRegCleaner;

struct TRegCleanerEvents {
    std::function<void(TRegCleaner& sender, TFoundGroup found)> OnItemsFound;
    std::function<void(TRegCleaner& sender)> OnDone;
    std::function<void(TRegCleaner& sender, int valuesChecked, int keysChecked)> OnProgress;
    std::function<void(TRegCleaner& sender)> OnHeartbeat;
    std::function<void(TRegCleaner& sender, int categoryId, const std::string& text)> OnDebug;
    std::function<void(TRegCleaner& sender, int percent)> OnPercent;
};

class TRegCleaner : public win::TThread {
  public:
    // The entries a key-only item is expanded into, and the keys below a
    // key that are examined for whole-key promotion, at most.
    static constexpr int kMaxExpandedEntries = 5000;
    static constexpr int kMaxCoveredKeys = 1000;

    TRegCleaner(const TScanOptions& options, double cacheRatio = 0.8, int cacheSize = 500);
    ~TRegCleaner() override;

    // --- Set up by the owner before Start.
    void SetLanguage(const TCleanerLanguage& language) { language_ = language; }
    void SetDisableOptimizations(bool disable) { disableOptimizations_ = disable; }
    void SetSearchFolders(const TStringList& folders);
    void SetEvents(TRegCleanerEvents events) { events_ = std::move(events); }
    void SetTicket(TScanTicket ticket) { ticket_ = std::move(ticket); }
    // The table the driver looks the category up in; by default every
    // category of the program.
    void SetCategoryScans(std::span<const TCategoryScan> scans) { categories_ = scans; }

    // Any thread, any time: every loop ends at its next test.
    void Abort() { aborted_.store(true, std::memory_order_release); }
    bool Aborted() const { return aborted_.load(std::memory_order_acquire); }
    std::int32_t CategoryId() const { return options_.CategoryId; }
    std::uint32_t ScanId() const { return ticket_.ScanId; }

    // --- For the category scans (scanner thread).
    const TScanOptions& Options() const { return options_; }
    const TCleanerLanguage& Language() const { return language_; }
    const TStringList& SearchFolders() const { return searchFolders_; }
    const std::string& NonFixedDrives() const { return nonFixedDrives_; }
    const std::string& UserHivePath() const { return userHivePath_; }
    bool DisableOptimizations() const { return disableOptimizations_; }
    TFastCache2& WholeTextCache() { return *wholeTextCache_; }
    TFastCache2& CandidateCache() { return *candidateCache_; }
    TCachedFileVerificator& FileChecker() { return *fileChecker_; }
    void CountValues(int count) { valuesChecked_ += count; }
    // Counts one key step; progress at most every 100 ms, or 500 ms.
    void ReportProgress();
    void Heartbeat();
    void ReportPercent(int percent);
    void Debug(const std::string& text);
    // Processes the GUI's messages every 800 ms while the scan runs on the
    // GUI thread.
    void KeepAlive();
    // "HKEY_USERS\" + the current user's security identifier, when that key
    // opens; empty otherwise.
    std::string FindCurrentUserHive();

    void AddProblemWithoutReference(std::string_view key, std::string_view valueName,
                                    std::int32_t kind, std::string_view data);
    void AddProblemWithReference(std::string_view key, std::string_view valueName,
                                 const TFileReference& reference, std::int32_t kind,
                                 std::string_view data);
    void AddProblemWithEntries(std::string_view key, std::string_view valueName, std::int32_t kind,
                               const TRegDataList& entries, std::string_view data);

    // --- The confirmation (scanner thread).
    bool ConfirmItem(std::string_view key, std::string_view valueName,
                     const TFileReference& reference, std::int32_t kind, std::string_view data);
    // PassesExclusionRules of the rules; false once aborted.
    bool PassesExclusionRules(std::string_view key, std::string_view valueName,
                              std::string_view data) const;
    // The first ignore word in the text, tidied for display; empty when none.
    std::string MatchIgnoreWords(std::string_view text) const;
    std::string MatchDynamicIgnoreList(std::string_view key, std::string_view valueName,
                                       std::string_view data) const;
    std::string MatchExactIgnoreEntries(std::string_view key, std::string_view valueName) const;
    // A reference for every path-like value (data, else name) of the key and
    // the keys below it, in walk order; with stopAtFirst the first only.
    std::vector<TFileReference> FindPathReferences(std::string_view key, bool stopAtFirst);
    // Whether the text refers to a file and that file exists (AnalyzeReference
    // with the scan's caches, file checker, exclusions and ignore words).
    TAnalyzerResult AnalyzeText(std::string_view text);
    TFileReferenceAnalyzer& Analyzer();

  protected:
    void Execute() override;

  private:
    struct TGroup {
        std::unique_ptr<TRegCleanerDataList> List;
        bool ExpansionCut = false;
    };

    void AddProblem(std::string_view key, std::string_view valueName, TFileReference reference,
                    std::int32_t kind, const TRegDataList* entries, std::string_view data);
    void RunScan();
    void ConfirmResults();
    void FinishResults();
    void Reconfirm();
    void SortGroups();
    void MergeRelatedGroups();
    void PromoteWholeKeys();
    void ExpandKeyOnlyItems();
    void AddTwinKeys();
    void FillDisplayFields();
    void HandOver();

    bool KeyIsCovered(const std::string& key, TRegCleanerDataList& group);
    bool KeyTreeIsCovered(const std::string& key, TRegCleanerDataList& group);
    std::string KeyDateText(const std::string& key);
    bool IsTerminating() const { return Terminated() || Aborted(); }
    // Runs the call on the GUI thread while the ticket is current; what it
    // raises is swallowed.
    void Deliver(const std::function<void()>& call);

    TScanOptions options_;
    TCleanerLanguage language_;
    TStringList searchFolders_;
    TRegCleanerEvents events_;
    TScanTicket ticket_;
    std::span<const TCategoryScan> categories_;
    const TCategoryScan* category_ = nullptr;

    std::unique_ptr<TFastCache2> wholeTextCache_;
    std::unique_ptr<TFastCache2> candidateCache_;
    std::unique_ptr<TCachedFileVerificator> fileChecker_;
    std::unique_ptr<TFileReferenceAnalyzer> analyzer_; // made once the drives are known
    bool disableOptimizations_ = false;
    std::atomic<bool> aborted_{false};

    std::vector<TGroup> groups_;
    int valuesChecked_ = 0;
    int keysChecked_ = 0;
    std::uint32_t lastProgressTick_ = 0;
    std::uint32_t lastHeartbeatTick_ = 0;
    std::uint32_t lastPumpTick_ = 0;
    std::uint32_t lastPercentTick_ = 0;
    std::string nonFixedDrives_;
    std::string userHivePath_;
    win::TTimeZoneInfo timeZone_;
    bool debugOn_ = false;
    bool onGuiThread_ = false; // the scan runs inside one synchronized call
};
