// Programs run under real Wine, and Wine processes seen in the process list.
#include "DriveMap.h"
#include "Environment.h"
#include "OpenedSystem.h"
#include "Processes.h"
#include "Programs.h"
#include "RegFileImport.h"
#include "RegistryValues.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Windows paths may differ in case and still name the same file, so the tests compare them this
// way.
bool SameText(const std::string& a, const std::string& b) {
    return AnsiSameText(a, b);
}

// Each test runs in a prefix of its own below a temporary folder, opened as the current system.
// Programs started by a test may outlive it, so TearDown has to end the prefix's whole Wine
// session.
class ProgramsWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        prefix_ = qstest::PrivateWinePrefix(dir_.Path());
        system_.Open(prefix_);
    }
    void TearDown() override {
        // The prefix is still empty if SetUp left early because no Wine prefix was available, and
        // then there is no server to end.
        if (!prefix_.empty()) {
            qstest::RunWine(prefix_, {"wineserver", "-k"});
            // The folder is deleted with dir_ after this, so the server must be gone first and no
            // longer writing there.
            qstest::WaitForWineServer(prefix_);
        }
        system_.Close();
    }
    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
};

} // namespace

TEST_F(ProgramsWineTest, AProgramRunsAndGivesItsExitCode) {
    TRunResult r = RunAndWait("cmd /c exit 3");
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.ExitCode, 3u);
    r = RunAndWait("C:\\windows\\system32\\cmd.exe /c exit 0");
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.ExitCode, 0u);
}

TEST_F(ProgramsWineTest, WhatWineWritesIsReadBackAndWhatWeWroteReachesWine) {
    // Ours first: Wine must see it, so the registry is flushed before Wine starts.
    TRegImportResult imported =
        ImportRegText("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QsOurs]"
                      "\r\n\"mine\"=\"from us\"\r\n");
    ASSERT_TRUE(imported.Ok());
    // The answer is in the exit code: reg query gives 0 only if Wine finds the value.
    TRunResult r = RunAndWait("reg query HKCU\\Software\\QsOurs /v mine");
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.ExitCode, 0u) << "Wine did not see the value written here";

    // The /f makes reg overwrite without asking, so it cannot stop to wait for an answer.
    r = RunAndWait("reg add \"HKCU\\Software\\Qs Test\" /v fromWine /d \"hello there\" /f");
    ASSERT_TRUE(r.Ok()) << r.Message;
    ASSERT_EQ(r.ExitCode, 0u);
    std::string text;
    // Nothing is reopened in between, so the registry here has to take up by itself what Wine
    // wrote to the hive.
    EXPECT_TRUE(RegReadText(HKEY_CURRENT_USER, "Software\\Qs Test", "fromWine", text));
    EXPECT_EQ(text, "hello there");
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
}

TEST_F(ProgramsWineTest, AWineProcessIsListedByItsWindowsPathAndCanBeEnded) {
    // This returns while ping is still running; 60 echoes last about a minute, well beyond the 10
    // seconds of polling below.
    TRunResult r = RunWindowsCommand("C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
    ASSERT_TRUE(r.Ok()) << r.Message;

    const TProcessEntry* found = nullptr;
    // Declared outside the loop because found points into it. The loop stops once found is set, so
    // the list is not replaced under that pointer.
    std::vector<TProcessEntry> list;
    for (int i = 0; i < 100 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        list = ListRunningProcesses(prefix_, &system_.Drives());
        for (const auto& e : list)
            if (e.IsWine && SameText(e.Path, "C:\\windows\\system32\\ping.exe")) found = &e;
    }
    ASSERT_NE(found, nullptr) << "ping.exe did not show up";
    EXPECT_TRUE(SameText(found->ExeName, "ping.exe"));
    EXPECT_GE(found->ThreadCount, 1u);
    EXPECT_GT(found->WorkingSet, 0u);

    // Wine's own services of this prefix are listed by their Windows paths too,
    // and a host program through Z:.
    bool service = false, host = false;
    for (const auto& e : list) {
        service = service ||
                  (e.IsWine && e.Path.rfind("C:\\", 0) == 0 && e.ProcessId != found->ProcessId);
        host = host || (!e.IsWine && e.Path.rfind("Z:\\", 0) == 0);
    }
    EXPECT_TRUE(service);
    EXPECT_TRUE(host);

    EXPECT_EQ(TerminateProcessById(found->ProcessId), ERROR_SUCCESS);
    int status = 0;
    // The process found need not be the child started here. It is waited for only if the pids
    // match, as waiting for another child could block.
    if (static_cast<int>(found->ProcessId) == r.ProcessId) waitpid(r.ProcessId, &status, 0);
    bool gone = false;
    // Wine processes may take a moment to disappear, so the listing is repeated for up to 5
    // seconds.
    for (int i = 0; i < 50 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = true;
        for (const auto& e : ListRunningProcesses(prefix_, &system_.Drives()))
            if (e.IsWine && SameText(e.Path, "C:\\windows\\system32\\ping.exe")) gone = false;
    }
    EXPECT_TRUE(gone);
}

TEST_F(ProgramsWineTest, AForcedShutdownEndsTheWindowsProgramsOfThePrefixOnly) {
    TRunResult started = RunWindowsCommand("C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
    ASSERT_TRUE(started.Ok()) << started.Message;
    // Takes a new listing at each call, so the same check serves before and after the shutdown.
    auto pingRuns = [&] {
        for (const auto& e : ListRunningProcesses(prefix_, &system_.Drives()))
            if (e.IsWine && SameText(e.ExeName, "ping.exe")) return true;
        return false;
    };
    for (int i = 0; i < 100 && !pingRuns(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(pingRuns());

    TRunResult r = ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE);
    EXPECT_TRUE(r.Ok()) << r.Message;
    int status = 0;
    // Reaps the child before the next check, so that an ended process does not linger under its
    // pid.
    waitpid(started.ProcessId, &status, 0);
    EXPECT_FALSE(pingRuns());
    EXPECT_EQ(kill(getpid(), 0), 0); // and we are still here
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
}

TEST_F(ProgramsWineTest, ABatchFileInAFolderWithBlanksRunsWithItsQuotedParameters) {
    const fs::path folder = dir_.Path() / "b d";
    fs::create_directories(folder);
    // %~dp0 is the batch file's own folder with a closing backslash, quoted because that folder
    // has a blank in its name. The > follows the bracket directly, as a blank before it would be
    // echoed too.
    qstest::WriteFileBytes(folder / "t x.bat", "@echo [%1][%2]> \"%~dp0out.txt\"\r\n");
    const std::string batch = qstest::WinePathOf(folder / "t x.bat");
    TRunResult r = ShellExecute("open", batch, "a \"b c\"");
    ASSERT_TRUE(r.Ok()) << r.Message;
    int status = 0;
    waitpid(r.ProcessId, &status, 0);
    // cmd keeps the quotes in %2, so seeing them here shows that "b c" arrived as one quoted
    // parameter.
    EXPECT_EQ(qstest::ReadFileBytes(folder / "out.txt"), "[a][\"b c\"]\r\n");
}
