#include "Programs.h"

#include "CommandLine.h"
#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "RegFileImport.h"
#include "RegistryStore.h"
#include "RegistryValues.h"
#include "SpecialFolders.h"
#include "WindowsSystem.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace win {
namespace {

// Programs we did not wait for are reaped when we next start one, so that
// none stays behind as a zombie.
// Wine's server ends about 3 s after its last program; we wait up to 20 s.
constexpr int kServerWaitSteps = 400;

std::mutex gPendingLock;
std::vector<pid_t> gPending;

void ReapEnded() {
    std::lock_guard<std::mutex> lock(gPendingLock);
    std::erase_if(gPending, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void AddPending(pid_t pid) {
    std::lock_guard<std::mutex> lock(gPendingLock);
    gPending.push_back(pid);
}

TRunResult Failure(LONG code, std::string message) {
    TRunResult r;
    r.Error = code;
    r.Message = std::move(message);
    return r;
}

bool IsExecutable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::vector<std::string> WineEnvironment(const fs::path& prefix) {
    std::vector<std::string> env;
    bool debugSet = false;
    for (char** e = environ; e && *e; ++e) {
        std::string_view var(*e);
        if (var.rfind("WINEPREFIX=", 0) == 0) continue;
        if (var.rfind("WINEDEBUG=", 0) == 0) debugSet = true;
        env.emplace_back(var);
    }
    env.push_back("WINEPREFIX=" + prefix.string());
    if (!debugSet) env.push_back("WINEDEBUG=-all");
    return env;
}

struct TSpawn {
    LONG error = ERROR_SUCCESS;
    std::string message;
    pid_t pid = 0;
};

// posix_spawn of `argv` with `env`; stdin from /dev/null.
TSpawn Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const fs::path& workingDir) {
    TSpawn s;
    std::vector<char*> av, ev;
    for (const auto& a : argv)
        av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (const auto& e : env)
        ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // none of our files reach Wine
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    int rc = posix_spawn(&s.pid, av[0], &actions, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        s.error = rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        s.message = "\"" + argv[0] + "\" could not be started: " + std::strerror(rc);
        s.pid = 0;
    }
    return s;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits until the prefix's Wine server has ended (and so written the
// registry), then reads back what Wine changed. Another Wine program may keep
// the server alive: then we stop waiting, and the registry's own watch reads
// the hives once the server has gone.
void AfterWine(const fs::path& prefix, const std::vector<std::string>& env) {
    fs::path server = FindHostProgram("wineserver");
    if (!server.empty()) {
        TSpawn s = Spawn({server.string(), "-w"}, env, {});
        for (int i = 0; s.pid && i < kServerWaitSteps; ++i) {
            int status = 0;
            if (waitpid(s.pid, &status, WNOHANG) != 0)
                s.pid = 0;
            else
                ::usleep(50 * 1000);
        }
        if (s.pid) {
            kill(s.pid, SIGKILL); // our own waiter, not the server
            WaitFor(s.pid);
        }
    }
    if (TWindowsSystem* system = CurrentSystem(); system && system->Prefix() == prefix)
        system->Registry().CheckOutside();
    RefreshEnvironment();
    if (const DriveMap* drives = CurrentDriveMap())
        for (const TDrive& d : drives->Drives())
            drives->ForgetFolder(d.Folder, true);
}

struct TWine {
    TRunResult problem;
    fs::path wine;
    fs::path prefix;
};

TWine PrepareWine() {
    TWine w;
    TWindowsSystem* system = CurrentSystem();
    if (!system) {
        w.problem = Failure(ERROR_NOT_READY, "No Windows system is open.");
        return w;
    }
    w.prefix = system->Prefix();
    w.wine = FindHostProgram("wine");
    if (w.wine.empty()) {
        w.problem = Failure(ERROR_FILE_NOT_FOUND,
                            "Wine is not installed: there is no \"wine\" program on the PATH, so "
                            "Windows programs cannot be started.");
        return w;
    }
    system->Flush(); // Wine must see what was changed here
    return w;
}

bool IsRegistryEditor(std::string_view program) {
    size_t slash = program.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    return AnsiSameText(name, "regedit.exe") || AnsiSameText(name, "regedit");
}

// "regedit -s a.reg b.reg": the files, when the line is a silent import.
bool SilentImportFiles(const std::vector<std::string>& argv, std::vector<std::string>& files) {
    if (argv.empty() || !IsRegistryEditor(argv[0])) return false;
    bool silent = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (AnsiSameText(a, "-s") || AnsiSameText(a, "/s"))
            silent = true;
        else if (!a.empty() && (a[0] == '-' || a[0] == '/') && a.size() == 2)
            return false; // another action of the editor (export, delete ...)
        else
            files.push_back(a);
    }
    return silent && !files.empty();
}

TRunResult ImportSilently(const std::vector<std::string>& files) {
    TRunResult r;
    for (const std::string& file : files) {
        std::optional<fs::path> host;
        if (!file.empty() && file[0] == '/') {
            host = fs::path(file);
        } else if (const DriveMap* drives = CurrentDriveMap()) {
            host = drives->ToHostPath(file);
        }
        TRegImportResult imported;
        if (host) imported = ImportRegFile(*host);
        if (!host || !imported.FileRead) {
            r.Error = ERROR_FILE_NOT_FOUND;
            r.Message = "\"" + file + "\" could not be imported: " +
                        (imported.Problems.empty() ? std::string("it was not found")
                                                   : imported.Problems.front().Reason);
            continue;
        }
        r.ImportProblems.insert(r.ImportProblems.end(), imported.Problems.begin(),
                                imported.Problems.end());
    }
    RefreshEnvironment();
    return r;
}

TRunResult RunUnderWine(const std::vector<std::string>& windowsArgv, const TRunOptions& options) {
    ReapEnded();
    std::vector<std::string> importFiles;
    if (SilentImportFiles(windowsArgv, importFiles)) return ImportSilently(importFiles);
    // Wine would take a leading "-" as an option of its own (--help ...).
    if (windowsArgv.empty() || windowsArgv[0].empty() || windowsArgv[0][0] == '-')
        return Failure(ERROR_FILE_NOT_FOUND,
                       "The program \"" + (windowsArgv.empty() ? std::string() : windowsArgv[0]) +
                           "\" was not found.");
    TWine w = PrepareWine();
    if (!w.problem.Ok()) return w.problem;
    fs::path cwd;
    if (!options.WorkingDir.empty()) {
        const DriveMap* drives = CurrentDriveMap();
        auto host = drives ? drives->ToHostPath(options.WorkingDir) : std::nullopt;
        if (!host || !fs::is_directory(*host))
            return Failure(ERROR_DIRECTORY,
                           "The folder \"" + options.WorkingDir + "\" does not exist.");
        cwd = *host;
    }
    std::vector<std::string> argv = {w.wine.string()};
    argv.insert(argv.end(), windowsArgv.begin(), windowsArgv.end());
    const std::vector<std::string> env = WineEnvironment(w.prefix);
    TSpawn s = Spawn(argv, env, cwd);
    if (!s.pid) return Failure(s.error, s.message);
    TRunResult r;
    r.ProcessId = s.pid;
    if (!options.Wait) {
        AddPending(s.pid);
        return r;
    }
    int code = WaitFor(s.pid);
    AfterWine(w.prefix, env);
    r.ExitCode = static_cast<DWORD>(code);
    return r;
}

bool WindowsFileExists(const std::string& path) {
    return PathFileExists(path) && !PathIsDirectory(path);
}

std::string LowerExtension(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(path.substr(dot));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "Tools\x.exe": a folder, but not from a drive or its root.
bool IsRelativeWithFolder(std::string_view p) {
    return p.find_first_of("\\/") != std::string_view::npos &&
           p.find(':') == std::string_view::npos && p.front() != '\\' && p.front() != '/';
}

// A program named without a folder, or by a relative one, is looked for as
// Windows does: the working folder, the system folders and PATH, then (for
// a bare name) App Paths as the shell's run does. Wine would only print that
// it is missing. Gives the path found, empty when there is none.
std::string FindOnSearchPath(const std::string& name, const std::string& workingDir) {
    std::vector<std::string> names = {name};
    if (LowerExtension(name).empty()) names.push_back(name + ".exe");
    const std::string windows = GetWindowsDirectory();
    std::vector<std::string> dirs = {GetSystemDirectory(), windows + "\\system", windows};
    if (!workingDir.empty()) dirs.insert(dirs.begin(), workingDir);
    std::string path;
    GetEnvironmentVariable("PATH", path);
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find(';', start), path.size());
        std::string dir = path.substr(start, end - start);
        std::erase(dir, '"');
        if (!dir.empty()) dirs.push_back(dir);
        start = end + 1;
    }
    for (std::string dir : dirs) {
        if (dir.empty()) continue;
        if (dir.back() != '\\') dir += '\\';
        for (const std::string& n : names)
            if (WindowsFileExists(dir + n)) return dir + n;
    }
    if (IsRelativeWithFolder(name)) return {};
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const std::string& n : names) {
            std::string target, expanded;
            if (!RegReadText(root, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + n,
                             "", target))
                continue;
            ExpandEnvironmentStrings(target, expanded);
            std::erase(expanded, '"');
            if (!expanded.empty() && WindowsFileExists(expanded)) return expanded;
        }
    return {};
}

bool FoundOnSearchPath(const std::string& name, const std::string& workingDir) {
    return !FindOnSearchPath(name, workingDir).empty();
}

bool IsWebAddress(std::string_view s) {
    auto starts = [&](std::string_view p) {
        if (s.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Bytes that may not stand in an address (blanks, controls, quotes, "|",
// "`", non-ASCII ...) are percent-encoded, so that the address reaches the
// browser as one address, with no quote or control byte left in it.
std::string EncodeAddress(std::string_view address) {
    static const char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    for (unsigned char c : address) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c != 0 && std::strchr(kAllowed, c)) {
            out += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

fs::path FindHostProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        std::string_view dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            fs::path candidate = fs::path(dir) / name;
            if (IsExecutable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

TRunResult RunWindowsCommand(std::string_view commandLine, const TRunOptions& options) {
    auto exists = [&](const std::string& p) {
        return IsRelativeWithFolder(p) ? FoundOnSearchPath(p, options.WorkingDir)
                                       : WindowsFileExists(p);
    };
    TCommandLine cl = ParseCommandLine(commandLine, exists);
    if (cl.Program.empty()) return Failure(ERROR_INVALID_PARAMETER, "The command line is empty.");
    if (cl.Found && IsRelativeWithFolder(cl.Program))
        cl.Program = FindOnSearchPath(cl.Program, options.WorkingDir);
    const bool hasFolder = cl.Program.find_first_of("\\/:") != std::string::npos;
    if (hasFolder && !cl.Found && !IsRegistryEditor(cl.Program))
        return Failure(ERROR_FILE_NOT_FOUND, "The program \"" + cl.Program + "\" was not found.");
    // Without Wine, saying so matters more than where the program is.
    if (!hasFolder && !IsRegistryEditor(cl.Program) && !FindHostProgram("wine").empty() &&
        !FoundOnSearchPath(cl.Program, options.WorkingDir))
        return Failure(ERROR_FILE_NOT_FOUND, "The program \"" + cl.Program + "\" was not found.");
    std::vector<std::string> argv = {cl.Program};
    argv.insert(argv.end(), cl.Args.begin(), cl.Args.end());
    return RunUnderWine(argv, options);
}

TRunResult RunAndWait(std::string_view commandLine) {
    TRunOptions options;
    options.Wait = true;
    return RunWindowsCommand(commandLine, options);
}

TRunResult OpenOnHost(std::string_view target) {
    ReapEnded();
    std::string hostTarget;
    if (IsWebAddress(target)) {
        hostTarget = EncodeAddress(target);
    } else {
        const DriveMap* drives = CurrentDriveMap();
        TResolvedPath resolved;
        if (!drives || drives->Resolve(target, resolved) != ERROR_SUCCESS || !resolved.Exists)
            return Failure(ERROR_FILE_NOT_FOUND, "\"" + std::string(target) + "\" was not found.");
        hostTarget = resolved.Host.string();
    }
    fs::path opener = FindHostProgram("xdg-open");
    if (opener.empty())
        return Failure(ERROR_NO_ASSOCIATION,
                       "\"" + std::string(target) +
                           "\" cannot be opened: the host has no \"xdg-open\" program (package "
                           "xdg-utils).");
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    TSpawn s = Spawn({opener.string(), hostTarget}, env, {});
    if (!s.pid) return Failure(s.error, s.message);
    AddPending(s.pid);
    TRunResult r;
    r.ProcessId = s.pid;
    return r;
}

TRunResult ShellExecute(std::string_view verb, std::string_view file, std::string_view parameters,
                        std::string_view directory) {
    std::string v(verb);
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!v.empty() && v != "open" && v != "explore")
        return Failure(ERROR_NO_ASSOCIATION,
                       "The action \"" + std::string(verb) + "\" is not available here.");
    if (file.empty()) return Failure(ERROR_INVALID_PARAMETER, "Nothing to open was given.");
    if (IsWebAddress(file)) return OpenOnHost(file);

    // The shell expands variables in the file ("%SystemRoot%\x.exe"), not
    // in the parameters or the folder.
    std::string path(file);
    if (path.find('%') != std::string::npos) {
        std::string expanded;
        if (ExpandEnvironmentStrings(path, expanded) != 0) path = expanded;
    }
    // A relative path is found from the folder given, then the search folders,
    // and a name without extension also as a program (with its ".exe").
    const bool noFolder = path.find_first_of("\\/:") == std::string::npos;
    if (IsRelativeWithFolder(path) || (noFolder && LowerExtension(path).empty())) {
        std::string found = FindOnSearchPath(path, std::string(directory));
        if (!found.empty()) path = found;
    } else if (LowerExtension(path).empty() && !PathFileExists(path) &&
               WindowsFileExists(path + ".exe")) {
        path += ".exe";
    }
    // A folder opens as a folder whatever its name; only folders can be explored.
    if (PathIsDirectory(path)) return OpenOnHost(path);
    if (v == "explore")
        return Failure(ERROR_NO_ASSOCIATION, "\"" + path + "\" is not a folder to explore.");
    const std::string ext = LowerExtension(path);
    const bool bareName = path.find_first_of("\\/:") == std::string::npos;
    std::vector<std::string> argv;
    const bool program = ext == ".exe" || ext == ".com" || ext == ".scr" || ext == ".pif";
    const bool runnable =
        program || ext == ".bat" || ext == ".cmd" || ext == ".msi" || ext == ".lnk";
    const bool missing = bareName ? !IsRegistryEditor(path) && !FindHostProgram("wine").empty() &&
                                        !FoundOnSearchPath(path, std::string(directory))
                                  : !WindowsFileExists(path);
    if (runnable && missing)
        return Failure(ERROR_FILE_NOT_FOUND, std::string(program ? "The program" : "The file") +
                                                 " \"" + path + "\" was not found.");
    if (program || ext == ".bat" || ext == ".cmd") {
        // A batch file is started itself, as its "open" verb does: Wine then
        // hands cmd the whole line in one pair of quotes. "cmd /c" with a
        // quoted path and quoted parameters would lose the outer quotes.
        argv = {path};
    } else if (ext == ".msi") {
        argv = {"msiexec.exe", "/i", path};
    } else if (ext == ".lnk") {
        argv = {"start.exe", path};
    } else {
        return OpenOnHost(path);
    }
    for (std::string& a : SplitCommandLineArgs(parameters))
        argv.push_back(std::move(a));
    TRunOptions options;
    options.WorkingDir = std::string(directory);
    return RunUnderWine(argv, options);
}

std::vector<std::string> WinebootArgs(UINT flags) {
    std::vector<std::string> args = {"--end-session"};
    // Forced: programs that do not close when asked (console programs never
    // are asked) are ended.
    if (flags & EWX_FORCE)
        args.push_back("--kill");
    else if (flags & EWX_FORCEIFHUNG)
        args.push_back("--force");
    // Restart keeps Wine's session going after the end; the rest only end it.
    args.push_back((flags & EWX_REBOOT) ? "--restart" : "--shutdown");
    return args;
}

TRunResult ExitWindowsEx(UINT flags) {
    ReapEnded();
    TWine w = PrepareWine();
    if (!w.problem.Ok()) return w.problem;
    const std::vector<std::string> env = WineEnvironment(w.prefix);
    std::vector<std::string> argv;
    fs::path wineboot = FindHostProgram("wineboot");
    if (!wineboot.empty())
        argv = {wineboot.string()};
    else
        argv = {w.wine.string(), "wineboot.exe"};
    for (std::string& a : WinebootArgs(flags))
        argv.push_back(std::move(a));
    TSpawn s = Spawn(argv, env, {});
    if (!s.pid) return Failure(s.error, s.message);
    TRunResult r;
    r.ProcessId = s.pid;
    r.ExitCode = static_cast<DWORD>(WaitFor(s.pid));
    AfterWine(w.prefix, env);
    if (r.ExitCode != 0) {
        r.Error = ERROR_INVALID_FUNCTION;
        r.Message = "Wine did not end its session (wineboot gave " + std::to_string(r.ExitCode) +
                    "); a program may have refused to close.";
    }
    return r;
}

} // namespace win
