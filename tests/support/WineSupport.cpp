/*
 * Gives tests a prefix of their own and runs Wine programs on it. The commands go through
 * SpawnWine, which builds the child's environment and redirects its standard input and output;
 * RunWine collects the output, RunWineForExitCode drops it. AskWine chains these: it runs two
 * commands, waits for the server to end and parses the first output with NameValueLines.
 */
#include "WineSupport.h"

#include "TestSupport.h"

#include <cctype>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace qstest {

void CopyHiveFiles(const fs::path& shared, const fs::path& copy) {
    for (const char* f : {"system.reg", "user.reg", "userdef.reg"})
        fs::copy_file(shared / f, copy / f, fs::copy_options::overwrite_existing);
}

void CopyWinePrefix(const fs::path& shared, const fs::path& copy) {
    fs::create_directories(copy / "dosdevices");
    CopyHiveFiles(shared, copy);
    fs::copy_file(shared / ".update-timestamp", copy / ".update-timestamp",
                  fs::copy_options::overwrite_existing);
    // The target is made absolute because a relative one would be resolved from the copy's folder.
    // Files on C: stay shared; only the registry is private.
    fs::create_directory_symlink(fs::canonical(shared / "drive_c"), copy / "drive_c");
    fs::create_directory_symlink("../drive_c", copy / "dosdevices" / "c:");
    fs::create_directory_symlink("/", copy / "dosdevices" / "z:");
}

fs::path PrivateWinePrefix(const fs::path& folder) {
    const fs::path prefix = folder / "prefix";
    // WinePrefix() must not be empty here, or the sources would be looked up in the working
    // folder.
    CopyWinePrefix(WinePrefix(), prefix);
    return prefix;
}

namespace {

// Spawns argv for the prefix; with `output`, gives what it writes to stdout,
// else stdout goes to /dev/null. Gives the exit code, -1 when it could not run.
int SpawnWine(const fs::path& prefix, const std::vector<std::string>& argv, std::string* output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Inherited settings are dropped, since with two entries of one name the inherited one
        // could win.
        if (v.rfind("WINEPREFIX=", 0) != 0 && v.rfind("WINEDEBUG=", 0) != 0) env.push_back(v);
    }
    env.push_back("WINEPREFIX=" + prefix.string());
    env.push_back("WINEDEBUG=-all");
    // These arrays point into the strings of argv and env, so env must not change once they are
    // filled.
    std::vector<char*> av, ev;
    for (auto& a : argv)
        av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (auto& e : env)
        ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (output && pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent's copy of the write end must go, or read would never see the end of the
        // output. Reading finishes before waitpid because a child facing a full pipe would block
        // and never exit.
        close(fds[1]);
        if (rc == 0) {
            char buf[4096];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof buf)) > 0)
                output->append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
    }
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    // A program ended by a signal also gives -1.
    return rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string RunWine(const fs::path& prefix, const std::vector<std::string>& argv, int* exitCode) {
    std::string out;
    const int code = SpawnWine(prefix, argv, &out);
    if (exitCode) *exitCode = code;
    return out;
}

int RunWineForExitCode(const fs::path& prefix, const std::vector<std::string>& argv) {
    return SpawnWine(prefix, argv, nullptr);
}

void WaitForWineServer(const fs::path& prefix) {
    RunWine(prefix, {"wineserver", "-w"});
}

// Makes "/tmp/a" into "Z:\tmp\a"; a relative path is first taken from the working folder.
std::string WinePathOf(const fs::path& hostPath) {
    std::string path = "Z:" + fs::absolute(hostPath).string();
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The first '=' splits, so "Path=C:\x=y" with upperNames stores "C:\x=y" under "PATH". A repeated
// name keeps its last value.
std::map<std::string, std::string> NameValueLines(const std::string& text, bool upperNames) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string name = line.substr(0, eq);
        if (upperNames)
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        values[name] = line.substr(eq + 1);
    }
    return values;
}

WineReport AskWine(const fs::path& prefix) {
    WineReport report;
    report.setText = RunWine(prefix, {"wine", "cmd", "/c", "set"}, &report.setExitCode);
    report.version = RunWine(prefix, {"wine", "cmd", "/c", "ver"});
    // Once the server has ended, callers can read the hives without it still writing them.
    WaitForWineServer(prefix);
    report.environment = NameValueLines(report.setText, true);
    return report;
}

} // namespace qstest
