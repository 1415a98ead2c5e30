/*
 * Checks how processes are described, first from hand-made facts and then on live ones. The first
 * test fills in the facts itself, so DescribeProgram can be taken through Wine processes, host
 * programs and a kernel thread without starting any of them. The second test starts a real child,
 * looks up both that child and the test program in a single listing, then ends the child and reaps
 * it before asking to end it again.
 */
#include "Processes.h"

#include "DriveMap.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace win;
namespace fs = std::filesystem;

namespace {

// The pointer returned leads into the caller's list, so it holds only while that list lives
// unchanged. Null means the pid is not listed, which is why the callers assert before using it.
const TProcessEntry* FindPid(const std::vector<TProcessEntry>& list, DWORD pid) {
    for (const auto& e : list)
        if (e.ProcessId == pid) return &e;
    return nullptr;
}

// Makes the facts of a process without a working folder; StartedIn adds one for the cases with
// relative names.
TProcFacts Facts(std::string exe, std::vector<std::string> argv, std::string winePrefix,
                 std::string home = "", std::string comm = "") {
    TProcFacts f;
    f.Pid = 1;
    f.Exe = exe;
    f.Argv = std::move(argv);
    f.WinePrefix = std::move(winePrefix);
    f.Home = std::move(home);
    f.Comm = std::move(comm);
    return f;
}

TProcFacts StartedIn(TProcFacts f, const fs::path& cwd) {
    f.Cwd = cwd;
    return f;
}

// The child is left running and has to be reaped by the caller. If a test stops early, the sleep
// still ends by itself after 30 seconds.
pid_t SpawnSleep() {
    pid_t pid = 0;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

} // namespace

TEST(Processes, WineProcessesByWindowsPathOthersByTheirHostProgram) {
    qstest::TempDir dir;
    const fs::path prefix = dir.Path() / "prefix";
    qstest::MakeMiniPrefix(prefix);
    qstest::AddDriveCFile(prefix, "windows/system32/ping.exe");
    qstest::AddDriveCFile(prefix, "Program Files/x y/p i.exe");
    qstest::AddDriveCFile(prefix, "Program Files/App/app.exe");
    qstest::AddDriveCFile(prefix, "Program Files/App/\xC3\x84pp.exe");
    auto drives = DriveMap::Load(prefix);
    ASSERT_TRUE(drives);
    const fs::path app = prefix / "drive_c" / "Program Files" / "App";

    // Each row pairs the facts of one process with the description expected. Where a program file
    // is found, exeName is the last part of the path: "ping" becomes C:\windows\system32\ping.exe
    // and then ping.exe. Where none is found the path stays empty and the name comes from the
    // command line, so "sub\gone.exe" gives gone.exe. The kernel thread has neither program nor
    // arguments and falls back to its Comm.
    struct Case {
        const char* what;
        TProcFacts facts;
        bool isWine;
        std::string path;
        std::string exeName;
    } cases[] = {
        {"full Windows path",
         Facts("/usr/lib/wine/wine64", {"C:\\windows\\system32\\cmd.exe", "/c"}, prefix.string()),
         true, "C:\\windows\\system32\\cmd.exe", "cmd.exe"},
        {"bare name of a program in system32",
         Facts("/usr/lib/wine/wine64", {"ping", "-n", "3"}, prefix.string() + "/"), true,
         "C:\\windows\\system32\\ping.exe", "ping.exe"},
        {"bare name that is nowhere",
         Facts("/usr/lib/wine/wine64-preloader", {"start.exe", "/exec"}, prefix.string()), true, "",
         "start.exe"},
        {"full path without its extension",
         Facts("/usr/lib/wine/wine64", {"C:\\Program Files\\x y\\p i", "-n"}, prefix.string()),
         true, "C:\\Program Files\\x y\\p i.exe", "p i.exe"},
        // Started by a relative name: found from the folder it runs in.
        {"relative path",
         StartedIn(Facts("/usr/lib/wine/wine64", {"..\\x y\\p i.exe", "-n"}, prefix.string()), app),
         true, "C:\\Program Files\\x y\\p i.exe", "p i.exe"},
        {"bare name in its folder",
         StartedIn(Facts("/usr/lib/wine/wine64", {"app"}, prefix.string()), app), true,
         "C:\\Program Files\\App\\app.exe", "app.exe"},
        {"relative path that is nowhere",
         StartedIn(Facts("/usr/lib/wine/wine64", {"sub\\gone.exe"}, prefix.string()), app), true,
         "", "gone.exe"},
        // Wine's command line is UTF-8; the names given back are ANSI.
        {"Windows path with accents",
         Facts("/usr/lib/wine/wine64", {"C:\\\xC3\x84\xC3\x96 \xC3\xBC.exe"}, prefix.string()),
         true, "C:\\\xC4\xD6 \xFC.exe", "\xC4\xD6 \xFC.exe"},
        {"bare name with accents in its folder",
         StartedIn(Facts("/usr/lib/wine/wine64", {"\xC3\x84pp"}, prefix.string()), app), true,
         "C:\\Program Files\\App\\\xC4pp.exe", "\xC4pp.exe"},
        {"default prefix of its HOME",
         Facts("/usr/bin/wine", {"C:\\x.exe"}, "", (dir.Path()).string()), false,
         "Z:\\usr\\bin\\wine", "wine"},
        {"another prefix is a host program",
         Facts("/usr/lib/wine/wine64", {"C:\\x.exe"}, "/tmp/elsewhere"), false,
         "Z:\\usr\\lib\\wine\\wine64", "wine64"},
        {"host program", Facts("/usr/bin/bash", {"bash"}, ""), false, "Z:\\usr\\bin\\bash", "bash"},
        {"kernel thread", Facts("", {}, "", "", "kworker/0:1"), false, "", "kworker/0:1"},
    };
    for (const Case& c : cases) {
        TProcessEntry e;
        DescribeProgram(c.facts, prefix, drives.get(), e);
        EXPECT_EQ(e.IsWine, c.isWine) << c.what;
        EXPECT_EQ(e.Path, c.path) << c.what;
        EXPECT_EQ(e.ExeName, c.exeName) << c.what;
    }

    // HOME/.wine is the prefix when WINEPREFIX is unset.
    TProcessEntry e;
    TProcFacts home = Facts("/usr/lib/wine/wine64", {"C:\\a.exe"}, "", dir.Path().string());
    // The prefix is reached through a link here, so HOME/.wine and the prefix passed in are
    // different texts for one folder. Comparing the texts alone would miss the match.
    fs::create_directory_symlink(prefix, dir.Path() / ".wine");
    DescribeProgram(home, prefix, drives.get(), e);
    EXPECT_TRUE(e.IsWine);
    EXPECT_EQ(e.Path, "C:\\a.exe");
}

TEST(Processes, ListsAChildWithItsParentAndEndsIt) {
    qstest::TempDir dir;
    qstest::MakeMiniPrefix(dir.Path());
    auto drives = DriveMap::Load(dir.Path());
    pid_t child = SpawnSleep();
    ASSERT_GT(child, 0);

    // One listing serves both lookups. It must stay unchanged until the last use of me and kid,
    // which point into it.
    auto list = ListRunningProcesses(dir.Path(), drives.get());
    const TProcessEntry* me = FindPid(list, static_cast<DWORD>(getpid()));
    ASSERT_NE(me, nullptr);
    EXPECT_GE(me->ThreadCount, 1u);
    EXPECT_GT(me->WorkingSet, 0u);
    EXPECT_EQ(me->Path.rfind("Z:\\", 0), 0u) << me->Path;
    // This is the file name of the test program itself, so the check depends on the name it is
    // built under.
    EXPECT_EQ(me->ExeName, "platform_tests");
    const TProcessEntry* kid = FindPid(list, static_cast<DWORD>(child));
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->ParentProcessId, static_cast<DWORD>(getpid()));
    EXPECT_EQ(kid->ExeName, "sleep");
    // The child inherits our niceness, which is not 0 under a niced CI run.
    EXPECT_EQ(kid->PriorityClass, me->PriorityClass);
    EXPECT_EQ(kid->BasePriority, me->BasePriority);
    // Only at niceness 0 are the values known beforehand: normal class with base priority 8. At
    // another niceness the test can only compare child and parent.
    if (getpriority(PRIO_PROCESS, 0) == 0) {
        EXPECT_EQ(kid->PriorityClass, NORMAL_PRIORITY_CLASS);
        EXPECT_EQ(kid->BasePriority, 8);
    }

    EXPECT_EQ(TerminateProcessById(static_cast<DWORD>(child)), ERROR_SUCCESS);
    int status = 0;
    // An ended child keeps its pid until it is reaped, so this wait must come before the second
    // call, which expects the pid to be unknown.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by a signal shows that the call ended the child; a sleep that had run out would have
    // exited normally.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(TerminateProcessById(static_cast<DWORD>(child)), ERROR_INVALID_PARAMETER);
    // Pid 1 exists but must be refused, which gives a different error from a pid that is gone.
    EXPECT_EQ(TerminateProcessById(1), ERROR_ACCESS_DENIED);
}
