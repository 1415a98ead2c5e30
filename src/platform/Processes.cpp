/*
 * Builds a Windows-style view of the host's processes from /proc and ends single processes by id.
 * For a listing, the ids are collected first; then each process has its text facts read into
 * TProcFacts and its numbers into TProcessEntry, and DescribeProgram turns the facts into a
 * Windows name and path through the drive map. Facts that cannot be read stay empty, and later
 * steps fall back on others, while a process that vanishes midway is left out. Ending a process
 * reuses the counter reader to learn whether it exists and who owns it.
 */
#include "Processes.h"

#include "AnsiCodePage.h"
#include "DriveMap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win {
namespace {

// Reads through the stream to its end instead of asking for the size, because /proc files report a
// size of zero. A file that cannot be opened gives the same empty string as an empty one.
std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An empty part between others is kept, so argument positions hold: "a\0\0b\0\0" gives "a", "",
// "b". The last part needs no closing zero.
std::vector<std::string> SplitZeros(const std::string& bytes) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // Wine pads the command line it rewrites with zeros.
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    return parts;
}

std::string LastComponent(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Needs the separator after the colon: "C:tool" depends on a current folder and is refused. The
// cast matters because isalpha is undefined for negative char values.
bool IsWindowsAbsolute(std::string_view p) {
    return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
           (p[2] == '\\' || p[2] == '/');
}

// equivalent compares the files themselves, so a symlinked prefix matches its target. It fails
// when a path does not exist; the normalized spellings decide then.
bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec).lexically_normal() ==
           fs::weakly_canonical(b, ec).lexically_normal();
}

// Windows base priority of a niceness, and its class.
void SetPriority(int nice, bool realtime, TProcessEntry& e) {
    struct Band {
        int minNice;
        DWORD cls;
        LONG base;
    };
    if (realtime) {
        e.PriorityClass = REALTIME_PRIORITY_CLASS;
        e.BasePriority = 24;
        return;
    }
    // Ordered from the highest niceness down, and the first band reached wins: 5 misses 15 but
    // reaches 1, giving below normal with base 6; -5 reaches -10, giving above normal with base
    // 10. Only -20 passes every band and ends as realtime below.
    static const Band bands[] = {{15, IDLE_PRIORITY_CLASS, 4},
                                 {1, BELOW_NORMAL_PRIORITY_CLASS, 6},
                                 {0, NORMAL_PRIORITY_CLASS, 8},
                                 {-10, ABOVE_NORMAL_PRIORITY_CLASS, 10},
                                 {-19, HIGH_PRIORITY_CLASS, 13}};
    for (const Band& b : bands)
        if (nice >= b.minNice) {
            e.PriorityClass = b.cls;
            e.BasePriority = b.base;
            return;
        }
    e.PriorityClass = REALTIME_PRIORITY_CLASS;
    e.BasePriority = 24;
}

// Reads the numbers of /proc/PID/status and the niceness of /proc/PID/stat.
bool ReadCounters(int pid, TProcessEntry& e) {
    const fs::path dir = fs::path("/proc") / std::to_string(pid);
    std::ifstream status(dir / "status");
    if (!status) return false;
    std::string line;
    // The kernel gives these sizes in kB: "VmRSS: 1234 kB" becomes 1234 * 1024 = 1263616 bytes.
    // Callers have already matched a prefix with the colon, so find succeeds.
    auto kb = [](const std::string& l) {
        return std::strtoull(l.c_str() + l.find(':') + 1, nullptr, 10) * 1024;
    };
    while (std::getline(status, line)) {
        // The colon is part of each prefix, so longer field names do not match. "Uid:" lists
        // several ids, and strtoul stops after the first, the real user id. Kernel threads have no
        // Vm lines and keep zeros.
        if (line.rfind("PPid:", 0) == 0)
            e.ParentProcessId = static_cast<DWORD>(std::strtoul(line.c_str() + 5, nullptr, 10));
        else if (line.rfind("Threads:", 0) == 0)
            e.ThreadCount = static_cast<DWORD>(std::strtoul(line.c_str() + 8, nullptr, 10));
        else if (line.rfind("Uid:", 0) == 0)
            e.Uid = static_cast<std::uint32_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
        else if (line.rfind("VmRSS:", 0) == 0)
            e.WorkingSet = kb(line);
        else if (line.rfind("VmHWM:", 0) == 0)
            e.PeakWorkingSet = kb(line);
        else if (line.rfind("VmData:", 0) == 0)
            e.PagefileUsage = kb(line);
    }
    // Keeps the peak from falling below the current value, for instance when there is no VmHWM
    // line.
    e.PeakWorkingSet = std::max(e.PeakWorkingSet, e.WorkingSet);
    e.PeakPagefileUsage = e.PagefileUsage;

    // The name in parentheses may hold blanks and parentheses: fields follow the last ")".
    std::string stat = ReadWhole(dir / "stat");
    // For "12 (a) b) S 1" the search from the end finds the second parenthesis, so the fields
    // start at "S".
    size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 1));
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        // f[0] is field 3 (state); niceness is field 19, policy field 41.
        int nice = f.size() > 16 ? std::atoi(f[16].c_str()) : 0;
        // Policies 1 and 2 are SCHED_FIFO and SCHED_RR, Linux's realtime policies; for them
        // SetPriority ignores the niceness.
        int policy = f.size() > 38 ? std::atoi(f[38].c_str()) : 0;
        SetPriority(nice, policy == 1 || policy == 2, e);
    }
    return true;
}

} // namespace

// Fails only when the process folder is not found. The facts are reset first, so a reused object
// carries nothing over from another process.
bool ReadProcFacts(int pid, TProcFacts& facts) {
    const fs::path dir = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    if (!fs::exists(dir, ec)) return false;
    facts = {};
    facts.Pid = pid;
    fs::path exe = fs::read_symlink(dir / "exe", ec);
    if (!ec) {
        std::string s = exe.string();
        // The kernel adds this suffix to the link once the program file is unlinked. Without
        // removing it, a running loader whose file was replaced would no longer match in
        // IsWineLoader.
        const std::string deleted = " (deleted)";
        if (s.size() > deleted.size() && s.compare(s.size() - deleted.size(), s.npos, deleted) == 0)
            s.resize(s.size() - deleted.size());
        facts.Exe = s;
    }
    facts.Argv = SplitZeros(ReadWhole(dir / "cmdline"));
    fs::path cwd = fs::read_symlink(dir / "cwd", ec);
    if (!ec) facts.Cwd = cwd;
    for (const std::string& var : SplitZeros(ReadWhole(dir / "environ"))) {
        if (var.rfind("WINEPREFIX=", 0) == 0)
            facts.WinePrefix = var.substr(11);
        else if (var.rfind("HOME=", 0) == 0)
            facts.Home = var.substr(5);
    }
    facts.Comm = ReadWhole(dir / "comm");
    while (!facts.Comm.empty() && facts.Comm.back() == '\n')
        facts.Comm.pop_back();
    return true;
}

bool IsWineLoader(const fs::path& exe) {
    const std::string name = exe.filename().string();
    return name == "wine" || name == "wine64" || name == "wine-preloader" ||
           name == "wine64-preloader";
}

// Without WINEPREFIX, Wine uses .wine in the home folder, so the process's own HOME is taken, not
// ours. With neither known, the process counts as foreign.
bool BelongsToPrefix(const TProcFacts& facts, const fs::path& prefix) {
    if (!IsWineLoader(facts.Exe) || prefix.empty()) return false;
    fs::path theirs = facts.WinePrefix;
    if (theirs.empty()) {
        if (facts.Home.empty()) return false;
        theirs = fs::path(facts.Home) / ".wine";
    }
    return SamePath(theirs, prefix);
}

// Path is always rebuilt, but an ExeName already in the entry survives when no path is found. A
// Wine process of another prefix takes the host branch and is shown by its loader's path.
void DescribeProgram(const TProcFacts& facts, const fs::path& prefix, const DriveMap* drives,
                     TProcessEntry& entry) {
    entry.IsWine = BelongsToPrefix(facts, prefix);
    entry.Path.clear();
    if (entry.IsWine && !facts.Argv.empty()) {
        // Wine puts the Windows program path, or the name as the program was
        // started by (bare or relative), where the loader's name stood.
        // The command line is UTF-8 on the host; Windows names are ANSI.
        const std::string argv0 =
            facts.Argv[0].rfind('/', 0) == 0 ? facts.Argv[0] : Utf8ToAnsi(facts.Argv[0]);
        if (IsWindowsAbsolute(argv0)) {
            entry.Path = argv0;
            // Started without its ".exe", which Windows tries first.
            TResolvedPath r;
            std::error_code ec;
            if (drives && LastComponent(argv0).find('.') == std::string::npos &&
                drives->Resolve(argv0 + ".exe", r) == ERROR_SUCCESS && r.Exists &&
                fs::is_regular_file(r.Host, ec))
                entry.Path += ".exe";
        } else if (!argv0.empty() && argv0[0] == '/' && drives) {
            // A host path was left unconverted above because the drive map expects the host's own
            // spelling here.
            entry.Path = drives->ToWindowsPath(argv0).value_or("");
        } else if (drives && !argv0.empty()) {
            std::string name = argv0;
            // Only the last component is checked for a dot, so "dir.d\tool" still becomes
            // "dir.d\tool.exe".
            if (LastComponent(name).find('.') == std::string::npos) name += ".exe";
            const bool bare = name.find_first_of("\\/") == std::string::npos;
            // A relative name was found from the folder it was started in,
            // which is where the process still runs (at least at its start).
            std::vector<std::string> dirs;
            if (auto cwd = facts.Cwd.empty() ? std::nullopt : drives->ToWindowsPath(facts.Cwd)) {
                if (cwd->back() != '\\') *cwd += '\\';
                dirs.push_back(*cwd);
            }
            // Only a bare name is also looked up in the system folders, after the current one.
            // "notepad" started in C:\games tries C:\games\notepad.exe, then
            // C:\windows\system32\notepad.exe, and the first hit ends the search.
            if (bare) dirs.insert(dirs.end(), {"C:\\windows\\system32\\", "C:\\windows\\"});
            for (const std::string& dir : dirs) {
                TResolvedPath r;
                std::error_code ec;
                if (drives->Resolve(dir + name, r) == ERROR_SUCCESS && r.Exists &&
                    !fs::is_directory(r.Host, ec)) {
                    // A relative name may hold ".." or forward slashes, so its path is derived
                    // from the host file that was found; for a bare name, joining the two is
                    // enough.
                    entry.Path = bare ? dir + name : drives->ToWindowsPath(r.Host).value_or("");
                    break;
                }
            }
            // Keeps the name the program was started by; otherwise the fallback below would show
            // the loader's name.
            if (entry.Path.empty()) entry.ExeName = LastComponent(name);
        }
    } else if (!facts.Exe.empty() && drives) {
        entry.Path = drives->ToWindowsPath(facts.Exe).value_or("");
    }
    if (!entry.Path.empty())
        entry.ExeName = LastComponent(entry.Path);
    else if (entry.ExeName.empty())
        entry.ExeName = Utf8ToAnsi(!facts.Exe.empty() ? facts.Exe.filename().string() : facts.Comm);
}

std::vector<TProcessEntry> ListRunningProcesses(const fs::path& prefix, const DriveMap* drives) {
    std::vector<int> pids;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long pid = std::strtol(e->d_name, &end, 10);
            // The whole name must be a number, which drops entries such as "self" and "meminfo".
            if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
        }
        closedir(d);
    }
    std::sort(pids.begin(), pids.end());
    std::vector<TProcessEntry> list;
    for (int pid : pids) {
        TProcFacts facts;
        TProcessEntry entry;
        entry.ProcessId = static_cast<DWORD>(pid);
        if (!ReadProcFacts(pid, facts) || !ReadCounters(pid, entry)) continue; // it has ended
        DescribeProgram(facts, prefix, drives, entry);
        list.push_back(std::move(entry));
    }
    return list;
}

// Id 0 is refused up front because kill would take it as the caller's whole process group. An id
// above 0x7FFFFFFF turns negative in the cast, and ReadCounters finds no folder for it, so it does
// not reach kill either.
LONG TerminateProcessById(DWORD pid) {
    TProcessEntry entry;
    if (pid == 0 || !ReadCounters(static_cast<int>(pid), entry)) return ERROR_INVALID_PARAMETER;
    if (pid == 1 || entry.Uid != getuid()) return ERROR_ACCESS_DENIED;
    // ESRCH means the process ended after the checks above, so it is reported like an id that
    // never existed.
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

} // namespace win
