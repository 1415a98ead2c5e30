/*
 * Sets up a private Wine prefix and runs programs in it, catching their standard output through a
 * pipe. CopyWinePrefix comes first; RunWine then starts a child with its own environment and
 * blocks until its output ends and it exits. WaitForWineServer is one such run with its result
 * ignored.
 */
#include "WineCopySupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace qstest {

void CopyWinePrefix(const fs::path& shared, const fs::path& copy) {
    fs::create_directories(copy / "dosdevices");
    for (const char* f : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
        fs::copy_file(shared / f, copy / f, fs::copy_options::overwrite_existing);
    // Creating a link throws if the name exists, so unlike the files above, the links need a fresh
    // copy directory. The target is made absolute, since a relative one would be resolved from
    // inside the copy.
    fs::create_directory_symlink(fs::canonical(shared / "drive_c"), copy / "drive_c");
    fs::create_directory_symlink("../drive_c", copy / "dosdevices" / "c:");
    fs::create_directory_symlink("/", copy / "dosdevices" / "z:");
}

std::string RunWine(const fs::path& prefix, const std::vector<std::string>& argv, int* exitCode) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("WINEPREFIX=", 0) != 0 && v.rfind("WINEDEBUG=", 0) != 0) env.push_back(v);
    }
    env.push_back("WINEPREFIX=" + prefix.string());
    env.push_back("WINEDEBUG=-all");
    // These hold pointers into argv and env, so neither may change before the spawn.
    std::vector<char*> av, ev;
    for (auto& a : argv)
        av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (auto& e : env)
        ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the write end open, the read loop would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    if (exitCode) *exitCode = rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

void WaitForWineServer(const fs::path& prefix) {
    RunWine(prefix, {"wineserver", "-w"});
}

} // namespace qstest
