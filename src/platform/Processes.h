#pragma once
// The running processes as the Windows system sees them, read from /proc:
// Wine processes of this prefix by their Windows program path, every other
// process by the Windows path of its host program (through the drive map,
// Z: for "/").
#include "WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win {

class DriveMap;

// Windows priority classes and the base priorities they give.
inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

struct TProcessEntry {
    DWORD ProcessId = 0;
    DWORD ParentProcessId = 0;
    DWORD ThreadCount = 0;
    DWORD PriorityClass = NORMAL_PRIORITY_CLASS;
    LONG BasePriority = 8;
    std::uint64_t WorkingSet = 0;     // bytes resident now
    std::uint64_t PeakWorkingSet = 0; // bytes, the most resident so far
    std::uint64_t PagefileUsage = 0;  // bytes of private data
    std::uint64_t PeakPagefileUsage = 0;
    std::string ExeName; // "notepad.exe"; the host name when no path is known
    std::string Path;    // "C:\windows\system32\notepad.exe"; empty when unknown
    bool IsWine = false; // a Wine process of this prefix
    std::uint32_t Uid = 0;
};

// What /proc tells about one process; the raw facts ProcessPathOf works on.
struct TProcFacts {
    int Pid = 0;
    std::filesystem::path Exe;     // the program file; empty when unreadable
    std::vector<std::string> Argv; // the command line's parts
    std::filesystem::path Cwd;     // its current folder; empty when unreadable
    std::string WinePrefix;        // WINEPREFIX of its environment; empty when unset
    std::string Home;              // HOME of its environment
    std::string Comm;              // the kernel's short name
};

bool ReadProcFacts(int pid, TProcFacts& facts);

// Whether `exe` is Wine's loader (wine, wine64 and their preloaders).
bool IsWineLoader(const std::filesystem::path& exe);

// Whether a Wine process with these facts belongs to `prefix`.
bool BelongsToPrefix(const TProcFacts& facts, const std::filesystem::path& prefix);

// Fills ExeName, Path and IsWine of `entry` from the facts. `drives` may be
// null: host programs then have no Windows path.
void DescribeProgram(const TProcFacts& facts, const std::filesystem::path& prefix,
                     const DriveMap* drives, TProcessEntry& entry);

// Every process that /proc shows, in process-id order. Facts that cannot be
// read (another user's process) stay empty.
std::vector<TProcessEntry> ListRunningProcesses(const std::filesystem::path& prefix,
                                                const DriveMap* drives);

// Ends a process of this user at once. ERROR_INVALID_PARAMETER when there is
// no such process, ERROR_ACCESS_DENIED for another user's process or for
// process 1.
LONG TerminateProcessById(DWORD pid);

} // namespace win
