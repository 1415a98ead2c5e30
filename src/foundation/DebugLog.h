#pragma once
// The debug log: every line logged during the run, kept in memory and written
// whole to "<desktop>\<file name>" (the program's folder when the desktop
// folder is missing), at most once a second.
#include "StringList.h"
#include "WinTypes.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// Where the log takes its time from; tests give their own clocks.
struct TDebugLogClock {
    std::function<win::DWORD()> Tick;   // the tick count; default the system's
    std::function<std::string()> Stamp; // the line stamp; default the local time now
};

class TDebugLog {
  public:
    TDebugLog(std::string fileName, std::string_view programFolder, TDebugLogClock clock = {});
    // Logs "Self.Free" and writes the whole log.
    ~TDebugLog();
    TDebugLog(const TDebugLog&) = delete;
    TDebugLog& operator=(const TDebugLog&) = delete;

    const std::string& Folder() const { return folder_; }
    const std::string& FileName() const { return fileName_; }
    // Not to be read while other threads log.
    const TStringList& Lines() const { return lines_; }

    // Both may be called from any thread. The time-stamped line; the file is rewritten when more
    // than 1000 ms have passed since the last timed save.
    void Add(std::string_view text);
    // The text as it is, written at once.
    void AddAndSave(std::string_view text);

    // "Desktop" of HKCU\...\Explorer\Shell Folders with a trailing "\";
    // empty when it is missing.
    static std::string GetDesktopFolderOfUser();

  private:
    void Save(bool timed);

    std::string folder_;
    TStringList lines_;
    bool saving_ = false;
    win::DWORD lastSaveTick_ = 0;
    std::string fileName_;
    TDebugLogClock clock_;
    // Threads that log directly share the lines; recursive, as a message
    // handled during a save may log on the same thread.
    std::recursive_mutex lock_;
};

// "[DD.MM.YY HH:MM:SS:ZZZ] " for the given local time and millisecond.
std::string DebugLogStamp(const std::tm& local, int millisecond);
