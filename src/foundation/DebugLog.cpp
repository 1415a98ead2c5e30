/*
 * Collects log lines in memory and rewrites the whole file from them at each save. The constructor
 * settles clock and folder; Add and AddAndSave append under lock_ and then call Save, unless
 * saving_ shows that a save is already running further up the same thread's stack. The destructor
 * adds a last line and saves once more, and exceptions raised there or in the desktop lookup are
 * swallowed.
 */
#include "DebugLog.h"

#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "StringToolsUnit.h"

#include <chrono>
#include <cstdio>

namespace {

std::string LocalStampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const int millisecond =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return DebugLogStamp(local, millisecond);
}

} // namespace

std::string DebugLogStamp(const std::tm& local, int millisecond) {
    char buffer[40];
    // tm_mon starts at 0 and tm_year counts from 1900: March 2024 arrives as 2 and 124 and prints
    // as 03 and 24.
    std::snprintf(buffer, sizeof buffer, "[%02d.%02d.%02d %02d:%02d:%02d:%03d] ", local.tm_mday,
                  local.tm_mon + 1, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec,
                  millisecond);
    return buffer;
}

TDebugLog::TDebugLog(std::string fileName, std::string_view programFolder, TDebugLogClock clock)
    : fileName_(std::move(fileName)), clock_(std::move(clock)) {
    if (!clock_.Tick) clock_.Tick = [] { return win::GetTickCount(); };
    if (!clock_.Stamp) clock_.Stamp = LocalStampNow;
    folder_ = GetDesktopFolderOfUser();
    if (folder_.empty() || !SafeDirExists(folder_)) folder_ = std::string(programFolder);
    if (!folder_.empty()) folder_ = WithTrailingBackslash(folder_);
}

TDebugLog::~TDebugLog() {
    try {
        const std::lock_guard<std::recursive_mutex> hold(lock_);
        lastSaveTick_ = 0;
        lines_.Add(clock_.Stamp() + "Self.Free");
        // Written whatever the tick count says: the last save of the run.
        if (!saving_) Save(true);
    } catch (...) {
    }
}

// ReadString throws when the value is not a string; that too ends as an empty result, and the
// constructor then falls back to the program folder.
std::string TDebugLog::GetDesktopFolderOfUser() {
    try {
        TFastRegistry registry;
        registry.SetRootKey(win::HKEY_CURRENT_USER);
        if (!registry.OpenKeyReadOnly(
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
            return {};
        if (!registry.ValueExists("Desktop")) return {};
        const std::string folder = registry.ReadString("Desktop");
        return folder.empty() ? std::string() : WithTrailingBackslash(folder);
    } catch (...) {
        return {};
    }
}

void TDebugLog::Add(std::string_view text) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    lines_.Add(clock_.Stamp() + std::string(text));
    // The first line is saved at once if the tick count is already above 1000, as lastSaveTick_
    // starts at 0.
    if (!saving_ && clock_.Tick() - lastSaveTick_ > 1000) Save(true);
}

void TDebugLog::AddAndSave(std::string_view text) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    lines_.Add(std::string(text));
    // An untimed save leaves lastSaveTick_ alone, so it does not delay the next timed one.
    if (!saving_) Save(false);
}

void TDebugLog::Save(bool timed) {
    // Resets the flag on exceptions too; left set, it would block the saves that follow.
    struct TSavingFlag {
        bool& Flag;
        explicit TSavingFlag(bool& flag) : Flag(flag) { Flag = true; }
        ~TSavingFlag() { Flag = false; }
    } saving(saving_);
    if (timed) lastSaveTick_ = clock_.Tick();
    // A failed write leaves the lines here; the next save writes them all.
    if (!folder_.empty()) SaveTextToFile(folder_ + fileName_, lines_.Text());
}
