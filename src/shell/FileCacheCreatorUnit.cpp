/*
 * Collects the paths of chosen file kinds from whole drives on background threads and turns them
 * into a new file cache. A builder starts one walker per cached drive; the walker recurses through
 * the folders, gathers paths in a batch of its own and hands it over through Synchronize, and the
 * builder adds them to a separate cache. The last walker to report done triggers the save and the
 * swap into the live cache. The event handlers guard the counters, the abort flag and the growing
 * cache with one recursive mutex.
 */
#include "FileCacheCreatorUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "FileApi.h"
#include "FileToolsUnit.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"

#include <chrono>
#include <thread>

using win::DWORD;

namespace {

constexpr std::string_view kKinds[] = {"*.exe", "*.dll", "*.ocx", "*.vcx", "*.msc", "*.sys",
                                       "*.cmd", "*.vbs", "*.bat", "*.drv", "*.inf", "*.ini",
                                       "*.hlp", "*.chm", "*.cpl", "*.log"};
constexpr std::string_view kSkippedNames[] = {"DLLCache",
                                              "Recycler",
                                              "Recycled",
                                              "System volume information",
                                              "WUTemp",
                                              "Temp",
                                              "Tmp",
                                              "installer",
                                              "$hf_mig$",
                                              "installshield installation information",
                                              "ServicepackFiles",
                                              "softwaredistribution",
                                              "RegisteredPackages"};
// Looked for anywhere in the full path, parents included, whereas kSkippedNames is compared with
// the folder's own name.
constexpr std::string_view kSkippedInPath[] = {"cache", "uninstall$", "backup", "archive"};
constexpr int kBatchLimit = 100; // delivered when it holds more
constexpr DWORD kBudgetSliceMs = 6000;

bool Contains(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

} // namespace

bool IsFileCacheKind(std::string_view fileName) {
    for (std::string_view mask : kKinds)
        if (win::MatchesWildcard(fileName, mask)) return true;
    return false;
}

bool IsSkippedCacheFolder(std::string_view fullPath, std::string_view name, DWORD attributes) {
    if (name == "." || name == ".." || name.empty()) return true;
    // Links are never followed: a walk stays on its drive and ends.
    if (attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) return true;
    for (std::string_view skipped : kSkippedNames)
        if (TextEquals(name, skipped)) return true;
    for (std::string_view part : kSkippedInPath)
        if (Contains(fullPath, part)) return true;
    return Contains(name, "$ntuninstall");
}

bool CacheDepthWalked(int depth, DWORD elapsedMs) {
    // Whole six-second slices spent so far. At depth 4 or 5 the limit of 5 lets a folder in at
    // 35999 ms (slice 5) and refuses it at 36000 ms (slice 6); depths 2 and 3 last until 66000 ms.
    const DWORD e = elapsedMs / kBudgetSliceMs;
    if (depth <= 1 || depth >= 10) return true;
    if (depth <= 3) return e <= 10;
    if (depth <= 5) return e <= 5;
    if (depth <= 7) return e <= 3;
    return e <= 2;
}

// --- The walk of one drive ----------------------------------------------------

TFileCacheCreator::TFileCacheCreator(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}

// The join has to happen here, while the members Execute uses still exist; aborting first spares
// the wait for the whole drive.
TFileCacheCreator::~TFileCacheCreator() {
    Abort();
    Join();
}

DWORD TFileCacheCreator::Now() const {
    return Clock ? Clock() : win::GetTickCount();
}

// Sends the unfinished batch before the done event, so the receiver has the last paths when it
// counts this walker as finished. Exceptions from the walk or the last batch are swallowed so that
// OnDone is still reached; without it the builder's running count would stay above zero.
void TFileCacheCreator::Execute() {
    win::SetIdlePriority();
    startTick_ = Now();
    try {
        WalkFolder(rootFolder_, 1);
    } catch (...) {
        // a failing walk still reports what it found and that it is done
    }
    try {
        if (!batch_.IsEmpty()) {
            DeliverBatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(LastBatchPauseMs));
        }
    } catch (...) {
    }
    if (OnDone) win::Synchronize([this] { OnDone(*this); });
}

// The handler gets batch_ by reference and must take what it needs before it returns, as the batch
// is emptied right after.
void TFileCacheCreator::DeliverBatch() {
    if (OnBatch) win::Synchronize([this] { OnBatch(*this, batch_); });
    batch_.Clear();
}

// Walks depth first and calls itself for subfolders, holding one open search handle per level. The
// time budget is tested on entering a folder, so a folder already begun is listed to its end.
// `folder` is a copy because the trailing backslash is added to it.
void TFileCacheCreator::WalkFolder(std::string folder, int depth) {
    try {
        if (!win::PathIsDirectory(folder)) return;
        EnsureEndsWith(folder, '\\');
        std::this_thread::yield();
        if (!CacheDepthWalked(depth, Now() - startTick_)) return;
        win::WIN32_FIND_DATA data;
        win::HFIND find = win::FindFirstFile(folder + "*.*", &data);
        if (find == win::INVALID_FIND_HANDLE) return;
        struct TCloser {
            win::HFIND Find;
            ~TCloser() { win::FindClose(Find); }
        } closer{find};
        do {
            if (Stopping()) return;
            const std::string& name = data.cFileName;
            if (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
                const std::string path = folder + name;
                if (!IsSkippedCacheFolder(path, name, data.dwFileAttributes))
                    WalkFolder(path, depth + 1);
                continue;
            }
            if (!IsFileCacheKind(name)) continue;
            const std::string path = folder + win::AnsiLowerCase(name);
            if (!win::PathFileExists(path)) continue;
            batch_.Add(path);
            if (batch_.Count() > kBatchLimit) DeliverBatch();
            if (Stopping()) return;
            const DWORD now = Now();
            // The first kept file fires the event at once. After that the whole seconds must
            // exceed 5: 5999 ms gives 5 and stays quiet, 6000 ms gives 6 and fires. Files of other
            // kinds don't get this far.
            if (!keepAliveFired_ || (now - lastKeepAliveTick_) / 1000 > 5) {
                keepAliveFired_ = true;
                if (OnKeepAlive) win::Synchronize([this] { OnKeepAlive(*this); });
                lastKeepAliveTick_ = now;
            }
        } while (win::FindNextFile(find, &data));
    } catch (...) {
        // the folder's walk ends; its parent goes on
    }
}

// --- The main window's side ------------------------------------------------------

TFileCacheBuilder::TFileCacheBuilder(TSettingsManager& settings, TFileSystemCache& cache,
                                     std::string cacheFile, TFileCacheBuildHost& host)
    : settings_(settings), cache_(cache), cacheFile_(std::move(cacheFile)), host_(host) {}

TFileCacheBuilder::~TFileCacheBuilder() {
    StopAndJoin();
}

bool TFileCacheBuilder::ReCreateFileCaches(bool force) {
    CoreLog("MainForm:ReCreateFileCaches1");
    if (Running()) return false; // one build at a time
    JoinFinished();
    aborted_ = false;
    if (!force) {
        if (FileCacheAsked) return false;
        FileCacheAsked = true;
        if (Environment.RunMode.load() != 0) return false;
        const TDateTime now = host_.Now();
        // Dates count in days, so a difference below 1 means less than 24 hours. The stamp is
        // stored before the question, so a No also holds for a day.
        if (now - settings_.ReadFloat("FileCache", "Settings", "LastAsked", 0) < 1) return false;
        settings_.WriteFloat("FileCache", "Settings", "LastAsked", now);
        settings_.Flush();
        CoreLog("MainForm:ReCreateFileCaches2");
        if (!host_.AskRebuild()) return false;
    }
    // The old cache stays whole until a finished build replaces it.
    CoreLog("MainForm:ReCreateFileCaches3 Filename=" + cacheFile_);
    const std::string candidates = DriveLetters ? DriveLetters() : FixedDriveLetters(1);
    std::string letters;
    for (char letter : candidates) {
        const std::string key(1, win::AnsiLowerChar(letter));
        if (!settings_.ReadBool("FileCache", "CachedDrives", key, true)) continue;
        settings_.WriteBool("FileCache", "CachedDrives", key, true);
        letters += key;
    }
    if (letters.empty()) return false;
    CoreLog("MainForm:ReCreateFileCaches4 Drives=" + letters);
    building_ = std::make_unique<TFileSystemCache>();
    threadsRunning_ = threadsStarted_ = threadsDone_ = 0;
    std::vector<TFileCacheCreator*> started;
    for (char letter : letters.substr(0, kMaxDrives)) {
        auto creator = std::make_unique<TFileCacheCreator>(std::string(1, letter) + ":\\");
        creator->OnBatch = [this](TFileCacheCreator&, const TStringList& batch) { OnBatch(batch); };
        creator->OnKeepAlive = [this](TFileCacheCreator&) { host_.KeepAlive(); };
        creator->OnDone = [this](TFileCacheCreator& c) { OnDone(c); };
        if (PrepareCreator) PrepareCreator(*creator);
        started.push_back(creator.get());
        creators_.push_back(std::move(creator));
    }
    {
        std::lock_guard lock(eventMutex_);
        // The full count is set before any walker starts. Counted one by one, a quick walker could
        // bring it to zero and finish the build while others had yet to start.
        threadsRunning_ = threadsStarted_ = static_cast<int>(started.size());
        host_.BuildStarted(threadsStarted_);
    }
    for (TFileCacheCreator* creator : started)
        creator->Start();
    CoreLog("MainForm:ReCreateFileCaches5");
    return true;
}

void TFileCacheBuilder::OnBatch(const TStringList& batch) {
    std::lock_guard lock(eventMutex_);
    if (!building_ || aborted_) return;
    for (const std::string& path : batch)
        building_->Add(path);
    // A full batch of 101 leaves a remainder of 1 and skips this; a last batch of 37 leaves 7 and
    // runs it. KeepAlive may process messages and re-enter this object, which the recursive mutex
    // allows, so it comes after the loop over building_.
    if (batch.Count() % 10 > 5) host_.KeepAlive();
}

void TFileCacheBuilder::OnDone(TFileCacheCreator& creator) {
    std::lock_guard lock(eventMutex_);
    if (threadsRunning_ <= 0) return;
    --threadsRunning_;
    ++threadsDone_;
    CoreLog("MainForm:Start CacheCreator_OnTerminate ThreadsRunning=" +
            std::to_string(threadsRunning_));
    host_.DriveDone(threadsDone_, threadsStarted_, creator.RootFolder());
    if (threadsRunning_ == 0) Finish();
}

// Runs with eventMutex_ held, inside the last walker's done event. That walker therefore stays in
// creators_ until the next build or StopAndJoin joins it.
void TFileCacheBuilder::Finish() {
    bool saved = false;
    if (!aborted_ && building_) {
        // Written beside the old file and renamed over it; on failure the
        // old file and the cache in memory stay.
        saved = building_->SaveToFile(cacheFile_);
        if (saved) {
            std::swap(cache_, *building_);
            settings_.WriteFloat("FileCache", "Settings", "Created", host_.Now());
        }
    }
    // An abort ends here as well as a failed save. The zero passes the one-day test, but
    // FileCacheAsked still bars a second unforced question meanwhile.
    if (!saved) {
        // Asked again at the next start.
        settings_.WriteFloat("FileCache", "Settings", "LastAsked", 0);
        settings_.WriteFloat("FileCache", "Settings", "Created", 0);
    }
    settings_.Flush();
    building_.reset();
    host_.BuildEnded(aborted_, saved);
}

// Sets flags and returns without waiting; the build ends when the last done event reaches Finish.
// Batches that arrive until then are dropped.
void TFileCacheBuilder::Abort() {
    std::lock_guard lock(eventMutex_);
    if (threadsRunning_ <= 0) return;
    aborted_ = true;
    for (auto& creator : creators_)
        creator->Abort();
}

void TFileCacheBuilder::JoinFinished() {
    for (auto& creator : creators_)
        creator->Join();
    creators_.clear();
}

// The join runs without eventMutex_: a walker on its way out needs that lock in OnDone, and
// holding it here would block both.
void TFileCacheBuilder::StopAndJoin() {
    Abort();
    JoinFinished();
}
