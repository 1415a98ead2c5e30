#pragma once
// Helpers of the scanner tests: categories that walk the key named by the
// options' StartKey, a stand-in for the GUI's event loop, and a scan run to
// its end with what it delivered.
#include "RegCleaner5x.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qstest {

// Kind 102 for every text value below StartKey that names a missing file.
void ScanMissingFiles(TRegCleaner& scanner);
// Kind 102 for every text value below StartKey that names a file at all.
void ScanPathValues(TRegCleaner& scanner);
// Reports every value below StartKey as a problem until it is aborted.
void ScanUntilAborted(TRegCleaner& scanner);

// The GUI thread of a test: Synchronize queues the call for the thread that
// made this object, which runs it while it pumps. Installed for its lifetime.
class TFakeGuiLoop {
  public:
    TFakeGuiLoop();
    ~TFakeGuiLoop();
    // Runs queued calls until done() holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void Pump();
    void Dispatch(const std::function<void()>& call);

  private:
    std::mutex mutex_;
    std::condition_variable served_;
    std::deque<const std::function<void()>*> queue_;
    std::uint64_t queued_ = 0, done_ = 0;
};

// What a scan delivered; filled on the delivering thread.
struct TScanRecord {
    std::vector<TFoundGroup> Groups;
    std::vector<std::string> DebugTexts;
    int DoneCount = 0;
    int ProgressEvents = 0;
    int ValuesChecked = 0;
};

// Events that record into `record` (under `lock` when given).
TRegCleanerEvents RecordingEvents(TScanRecord& record, std::mutex* lock = nullptr);

// Runs one scan on its thread, with delivery straight on that thread, and
// waits for its end.
TScanRecord RunScan(const TScanOptions& options, std::span<const TCategoryScan> categories,
                    const TCleanerLanguage& language = {});

// A group as sorted lines "Key|ValueName : Data" (key-only items "Key|*").
std::string GroupLines(const TRegCleanerDataList& group);
// Every group of a record, sorted, one block each.
std::vector<std::string> GroupBlocks(const TScanRecord& record);

// Runs the scans one after another, then all of them started together with
// their events on a stand-in GUI thread; each must deliver the same groups
// both times, none lost or doubled. `groups` gets the number found.
::testing::AssertionResult SameGroupsTogetherAsOneByOne(const std::vector<TScanOptions>& scans,
                                                        std::span<const TCategoryScan> categories,
                                                        std::size_t* groups = nullptr);

} // namespace qstest
