#include "ScanTestSupport.h"

#include "FastRegistry.h"
#include "MessagePump.h"
#include "StringList.h"

#include <algorithm>
#include <thread>

namespace qstest {
namespace {

// The installed hooks reach the loop through this pointer, so only one loop may exist at a time.
TFakeGuiLoop* activeLoop = nullptr;

// Returning false ends the walk, and the abort is tested at each value as well as after each key,
// so a key with many values does not delay it. Progress is reported once per key.
template <typename Report> void WalkKeys(TRegCleaner& scanner, const Report& report) {
    WalkScanKeys(scanner.Options().StartKey, [&](TFastRegistry& reg, const std::string& key) {
        TStringList names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            if (scanner.Aborted()) return false;
            // The unnamed default value is read as "@" but reported under its empty name.
            report(key, name, reg.ReadTextValue(name.empty() ? "@" : name));
        }
        scanner.ReportProgress();
        return !scanner.Aborted();
    });
}

void ScanPaths(TRegCleaner& scanner, bool missingOnly) {
    WalkKeys(scanner, [&](const std::string& key, const std::string& name,
                          const std::string& text) {
        const TAnalyzerResult result = scanner.AnalyzeText(text);
        // With missingOnly, just the paths with status 0 pass; without it, each text that is a
        // path is reported, whatever its status.
        if (result.NotAPath != 0 || (missingOnly && result.Status != 0)) return;
        scanner.AddProblemWithReference(key, name, TFileReference{text, key, name, 2}, 102, text);
    });
}

} // namespace

void ScanMissingFiles(TRegCleaner& scanner) {
    ScanPaths(scanner, true);
}

void ScanPathValues(TRegCleaner& scanner) {
    ScanPaths(scanner, false);
}

// Repeats the walk until the abort and so never ends by itself, which lets a test catch a scan
// while it is running. The pause keeps an empty start key from using up a processor.
void ScanUntilAborted(TRegCleaner& scanner) {
    while (!scanner.Aborted()) {
        WalkKeys(scanner,
                 [&](const std::string& key, const std::string& name, const std::string& text) {
                     scanner.AddProblemWithoutReference(key, name, 111, text);
                 });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The hooks are tied to the constructing thread, so the loop must be created on the thread that
// will pump it. The pointer is set first because the hooks use it.
TFakeGuiLoop::TFakeGuiLoop() {
    activeLoop = this;
    win::SetMessagePumpHook([] { activeLoop->Pump(); }, std::this_thread::get_id());
    win::SetGuiDispatcher([](const std::function<void()>& call) { activeLoop->Dispatch(call); },
                          std::this_thread::get_id());
}

// The hooks are removed before the pointer is cleared, so that no hook is left to follow a null
// pointer.
TFakeGuiLoop::~TFakeGuiLoop() {
    win::SetGuiDispatcher({}, {});
    win::SetMessagePumpHook(nullptr, {});
    activeLoop = nullptr;
}

// The queue holds a pointer to the caller's function and no copy, so the caller must wait here
// until it has run. Each call draws a ticket: the third one queued gets 3 and wakes once done_ has
// reached 3. Calling this on the pumping thread itself would wait for ever.
void TFakeGuiLoop::Dispatch(const std::function<void()>& call) {
    std::unique_lock lock(mutex_);
    queue_.push_back(&call);
    const std::uint64_t ticket = ++queued_;
    served_.wait(lock, [&] { return done_ >= ticket; });
}

void TFakeGuiLoop::Pump() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        const std::function<void()>* call = queue_.front();
        queue_.pop_front();
        // The lock is released during the call so that other threads can go on queueing meanwhile.
        lock.unlock();
        (*call)();
        lock.lock();
        ++done_;
        // All waiters are woken because each waits for a different ticket, and those whose turn
        // has not come go back to sleep.
        served_.notify_all();
    }
}

// The condition is tested before the clock, so one that came true during the last pump still
// counts as a success after the deadline.
bool TFakeGuiLoop::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The handlers keep references to the record and the lock, so both must outlive the scanner.
// Without a lock the guard is an empty unique_lock and nothing is locked.
TRegCleanerEvents RecordingEvents(TScanRecord& record, std::mutex* lock) {
    auto guard = [lock] {
        return lock ? std::unique_lock<std::mutex>(*lock) : std::unique_lock<std::mutex>();
    };
    TRegCleanerEvents events;
    events.OnItemsFound = [&record, guard](TRegCleaner&, TFoundGroup found) {
        auto held = guard();
        record.Groups.push_back(std::move(found));
    };
    events.OnDone = [&record, guard](TRegCleaner&) {
        auto held = guard();
        ++record.DoneCount;
    };
    events.OnProgress = [&record, guard](TRegCleaner&, int values, int) {
        auto held = guard();
        ++record.ProgressEvents;
        record.ValuesChecked += values;
    };
    events.OnDebug = [&record, guard](TRegCleaner&, int, const std::string& text) {
        auto held = guard();
        record.DebugTexts.push_back(text);
    };
    return events;
}

TScanRecord RunScan(const TScanOptions& options, std::span<const TCategoryScan> categories,
                    const TCleanerLanguage& language) {
    TScanRecord record;
    TRegCleaner scanner(options);
    scanner.SetLanguage(language);
    scanner.SetCategoryScans(categories);
    scanner.SetEvents(RecordingEvents(record));
    scanner.Start();
    // The record is read only after the thread has ended, which is why no lock is passed.
    scanner.Join();
    return record;
}

// Deleted items are left out and the lines sorted, so two groups are equal when they hold the same
// entries in whatever order.
std::string GroupLines(const TRegCleanerDataList& group) {
    std::vector<std::string> lines;
    for (int i = 0; i < group.Count(); ++i) {
        TRegCleanerDataItem item;
        group.Get(i, item);
        if (item.Deleted) continue;
        lines.push_back(item.KeyOnly ? item.Key + "|*"
                                     : item.Key + "|" + item.ValueName + " : " + item.Data);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Keeps the division into groups: {a, b} and {c} differ from {a} and {b, c}, though the entries
// are the same. Only the order of arrival is dropped.
std::vector<std::string> GroupBlocks(const TScanRecord& record) {
    std::vector<std::string> blocks;
    for (const TFoundGroup& found : record.Groups)
        blocks.push_back(GroupLines(*found.Group));
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

::testing::AssertionResult SameGroupsTogetherAsOneByOne(const std::vector<TScanOptions>& scans,
                                                        std::span<const TCategoryScan> categories,
                                                        std::size_t* groups) {
    // The single runs come first, before the fake loop exists and installs its hooks.
    std::vector<std::vector<std::string>> oneByOne;
    for (const TScanOptions& options : scans)
        oneByOne.push_back(GroupBlocks(RunScan(options, categories)));

    // Sized in advance, because the handlers hold references to the elements and a growing vector
    // would move them.
    std::vector<TScanRecord> records(scans.size());
    {
        TFakeGuiLoop gui;
        std::vector<std::unique_ptr<TRegCleaner>> scanners;
        for (std::size_t i = 0; i < scans.size(); ++i) {
            scanners.push_back(std::make_unique<TRegCleaner>(scans[i]));
            scanners.back()->SetCategoryScans(categories);
            scanners.back()->SetEvents(RecordingEvents(records[i]));
        }
        for (auto& scanner : scanners)
            scanner->Start();
        const bool ended = gui.PumpUntil(
            [&] {
                return std::all_of(records.begin(), records.end(),
                                   [](const TScanRecord& r) { return r.DoneCount > 0; });
            },
            std::chrono::minutes(5));
        scanners.clear(); // aborts and joins what is still running
        if (!ended) return ::testing::AssertionFailure() << "the scans did not end in time";
    }
    std::size_t found = 0;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        // The wait above is content with one or more ends, so a scan that reports its end twice is
        // caught here.
        if (records[i].DoneCount != 1)
            return ::testing::AssertionFailure()
                   << "scan " << i << " ended " << records[i].DoneCount << " times";
        const std::vector<std::string> together = GroupBlocks(records[i]);
        if (together != oneByOne[i])
            return ::testing::AssertionFailure()
                   << "scan " << i << " of " << scans[i].StartKey << ": " << together.size()
                   << " groups together, " << oneByOne[i].size() << " one by one";
        found += together.size();
    }
    // The count is handed over only on success; after a failure the caller's value is unchanged.
    if (groups) *groups = found;
    return ::testing::AssertionSuccess();
}

} // namespace qstest
