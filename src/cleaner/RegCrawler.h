#pragma once
// A depth-first walk of a whole registry tree without recursion: the keys
// still to visit wait on a text stack (only the unvisited siblings along the
// current path; the first subkey is entered directly), and every key and
// value is reported through events. Subtrees are skipped by name, by fixed
// paths and by a caller's list. The scanner's whole-hive categories crawl
// with it and report every key name, value name and value text that names
// a missing file.
//
// Threads: a crawler is made, used and freed by one thread; the abort flag
// may be set from any.
#include "FastRegistry.h"
#include "StringList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

class TRegCleaner;

struct TCrawlOptions {
    bool ReadValues = false; // taken as false when no value event is bound
    bool ReadData = false;
    bool Reserved = false; // not read by the walk
    bool SkipShellBags = false;
    bool SkipClassKeys = false;
    bool SkipFixedPaths = false;
    bool YieldPerKey = false;
};

class TRegCrawler {
  public:
    // The recent paths a walk remembers, at most.
    static constexpr int kMaxRecentPaths = 100;

    explicit TRegCrawler(std::int32_t tag) : tag_(tag) {}

    // Key paths are full paths ending in "\"; the default value is "@".
    std::function<void(TRegCrawler& sender)> OnFinished;
    std::function<void(std::int32_t tag, const std::string& key)> OnKey;
    std::function<void(std::int32_t tag, const std::string& key, std::int64_t totalSize,
                       int valueCount)>
        OnKeyDone;
    std::function<void(std::int32_t tag, const std::string& key, const std::string& name,
                       const std::string& data)>
        OnValue;
    std::function<void(std::int32_t tag, const std::string& key, const std::string& name,
                       const std::string& data, int size, TRegistryDataKind kind)>
        OnValueInfo;

    void SetAbortFlag(const std::atomic<bool>* flag) { abortFlag_ = flag; }
    void AddSkipPath(std::string_view text);
    void SetOptions(const TCrawlOptions& options) { options_ = options; }
    void Walk(std::string_view start);

    // The most texts the stack and the recent list held during the last walk.
    int PeakStackCount() const { return peakStack_; }
    int PeakRecentCount() const { return peakRecent_; }

  private:
    bool Aborted() const { return abortFlag_ && abortFlag_->load(std::memory_order_relaxed); }
    bool Passes(const std::string& path, std::string_view name);
    void ReadKeyValues(TFastRegistry& reg, const std::string& current);

    std::int32_t tag_;
    TCrawlOptions options_;
    const std::atomic<bool>* abortFlag_ = nullptr;
    TStringList skipPaths_;
    std::set<std::string> recent_; // upper-cased paths
    int peakStack_ = 0;
    int peakRecent_ = 0;
};

// The scanner's crawl of one tree for categories 100 to 103 and -1.
void CrawlHive(TRegCleaner& scanner, std::string_view key);

void ScanMachineHive(TRegCleaner& scanner);
void ScanCurrentUserHive(TRegCleaner& scanner);
void ScanCurrentConfigHive(TRegCleaner& scanner);
void ScanUsersHive(TRegCleaner& scanner);
void ScanStartKey(TRegCleaner& scanner);
