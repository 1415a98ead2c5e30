#pragma once
// Rebuilding "FileCache.dat": one walker thread per cached fixed drive
// collects the paths of sixteen file kinds, the GUI thread gathers them into
// a new cache, and only a build that ran to its end replaces the old file
// (atomically) and is stamped as created. An abort leaves the old cache and
// its file as they were. No Qt: the main window plugs in through
// TFileCacheBuildHost.
#include "FileSystemCache.h"
#include "StringList.h"
#include "Thread.h"
#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TSettingsManager;
using TDateTime = double;

// The sixteen kinds of files the cache keeps ("*.exe" ... "*.log").
bool IsFileCacheKind(std::string_view fileName);
// System, temporary and backup folders, reparse points (links), "." and "..".
bool IsSkippedCacheFolder(std::string_view fullPath, std::string_view name, win::DWORD attributes);
// Whether a folder of the depth (the root is 1) is walked elapsedMs into
// the walk: deeper folders get a shorter share of the time.
bool CacheDepthWalked(int depth, win::DWORD elapsedMs);

// The walk of one drive. Events run on the GUI thread through Synchronize;
// the owner sets them before Start and joins the thread (the destructor
// aborts and joins). Abort from any thread.
class TFileCacheCreator : public win::TThread {
  public:
    using TEvent = std::function<void(TFileCacheCreator&)>;
    using TBatchEvent = std::function<void(TFileCacheCreator&, const TStringList&)>;

    explicit TFileCacheCreator(std::string rootFolder);
    ~TFileCacheCreator() override;

    TEvent OnDone;
    TEvent OnKeepAlive;
    TBatchEvent OnBatch;
    // The walk's clock; tests move it on.
    std::function<win::DWORD()> Clock;
    // Pause after the last batch, so the GUI catches up before the done.
    win::DWORD LastBatchPauseMs = 500;

    void Abort() { abortRequested_.store(true); }
    bool AbortRequested() const { return abortRequested_.load(); }
    const std::string& RootFolder() const { return rootFolder_; }

  protected:
    void Execute() override;

  private:
    win::DWORD Now() const;
    bool Stopping() const { return abortRequested_.load() || Terminated(); }
    void WalkFolder(std::string folder, int depth);
    void DeliverBatch();

    const std::string rootFolder_;
    TStringList batch_;
    win::DWORD startTick_ = 0;
    win::DWORD lastKeepAliveTick_ = 0;
    bool keepAliveFired_ = false;
    std::atomic<bool> abortRequested_{false};
};

// What the main window shows of a build. GUI thread.
class TFileCacheBuildHost {
  public:
    virtual ~TFileCacheBuildHost() = default;
    virtual TDateTime Now() = 0;
    // The rebuild question (Confirmations.30); true for Yes.
    virtual bool AskRebuild() = 0;
    // The grid busy, the working panel with progress 0 of `threads`.
    virtual void BuildStarted(int threads) = 0;
    // Notice AdvancedMessages.1, the progress one further.
    virtual void DriveDone(int done, int started, const std::string& rootFolder) = 0;
    // The cursors back, the panel hidden; `saved` when the new cache replaced
    // the old one (InformationMessages.13 is due then).
    virtual void BuildEnded(bool aborted, bool saved) = 0;
    // Lets messages be processed.
    virtual void KeepAlive() {}
};

// The main window's side of a build. GUI thread; the walker threads reach
// it only through their synchronised events.
class TFileCacheBuilder {
  public:
    static constexpr int kMaxDrives = 50;

    // `cache` is the program's file cache, replaced by a finished build;
    // `cacheFile` its file on the opened system.
    TFileCacheBuilder(TSettingsManager& settings, TFileSystemCache& cache, std::string cacheFile,
                      TFileCacheBuildHost& host);
    ~TFileCacheBuilder(); // aborts and joins the walkers

    // The drive letters that qualify (FixedDriveLetters in mode 1 by default).
    std::function<std::string()> DriveLetters;
    // Made for each drive before it starts; tests set its clock and pace.
    std::function<void(TFileCacheCreator&)> PrepareCreator;

    // Asks (unless forced) and starts the walkers; true when some started.
    bool ReCreateFileCaches(bool force);
    // The abort button: every walker stops at its next entry and reports done.
    void Abort();
    // Shut-down: abort and join every walker.
    void StopAndJoin();

    bool FileCacheAsked = false;
    bool Aborted() const { return aborted_; }
    bool Running() const { return threadsRunning_ > 0; }
    int ThreadsRunning() const { return threadsRunning_; }
    int ThreadsStarted() const { return threadsStarted_; }

  private:
    void OnBatch(const TStringList& batch);
    void OnDone(TFileCacheCreator& creator);
    void Finish();
    void JoinFinished();

    TSettingsManager& settings_;
    TFileSystemCache& cache_;
    const std::string cacheFile_;
    TFileCacheBuildHost& host_;
    // Walkers of the running build and of ended ones not joined yet (a
    // walker cannot be joined from inside its own done event).
    std::vector<std::unique_ptr<TFileCacheCreator>> creators_;
    std::unique_ptr<TFileSystemCache> building_;
    // Without a GUI dispatcher the events run on the walkers' threads.
    std::recursive_mutex eventMutex_;
    int threadsRunning_ = 0;
    int threadsStarted_ = 0;
    int threadsDone_ = 0;
    bool aborted_ = false;
};
