// From the program's start to its main window on screen, on a copy of the
// demo system and of a fresh prefix (QS_BENCH_WINEPREFIX), offscreen: the
// start-up steps, the shipped data installed, the first window, the main
// window with its icon grid. Bar: under 1 s. The waits the program keeps on
// purpose come after the window is shown and are not in the figure: the first
// window closes 100 ms later, the access checks run 1 s later, the file-cache
// question 2 s later and the idle thread loads the file cache 1.5 s after.
#include "CoreUnit.h"
#include "GuardedApplication.h"
#include "GuiDispatcher.h"
#include "MessagePump.h"
#include "NillFormUnit.h"
#include "ProgramForms.h"
#include "ShellThreadsUnit.h"
#include "WindowsSystem.h"
#include "xForms2.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Start-up writes the program's folder and settings: each run gets its own
// copy, so the first start (the shipped data copied in) is what is timed.
// The files are hard links (what the program writes replaces a file by a
// rename), the hives real copies.
bool OpenCopy(const fs::path& source, const fs::path& copy) {
    std::error_code ec;
    fs::remove_all(copy, ec);
    fs::copy(source, copy,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::create_hard_links,
             ec);
    if (ec) return false;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"})
        if (fs::exists(source / hive)) {
            fs::remove(copy / hive, ec);
            fs::copy_file(source / hive, copy / hive, ec);
            if (ec) return false;
        }
    win::InstallSystem(win::TWindowsSystem::Open(copy, {}));
    return win::CurrentSystem() != nullptr;
}

void StartToMainWindow(benchmark::State& state, const fs::path& prefix) {
    // Beside the prefix, on its file system, for the hard links.
    const fs::path copy = fs::absolute(prefix).parent_path() / "qs-bench-start-prefix";
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenCopy(prefix, copy)) return state.SkipWithError("the prefix could not be copied");
        ResetCoreState();
        CoreHooks = {};
        InstallWindowFramework();
        RegisterProgramForms();
        InstallProgramHooks();
        CoreHooks.TerminateProcess = [](int) {};
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        StartTick = win::GetTickCount();
        InitApp();
        CoreHooks.CreateFirstWindow();
        while (!FormVisibleById(formid::MainForm) && !ApplicationTerminated() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
            QCoreApplication::processEvents();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(wall.count());

        state.PauseTiming();
        if (!FormVisibleById(formid::MainForm))
            state.SkipWithError("the main window was not shown");
        TerminateApplication(0);
        StopShellThreads();
        RemoveGuiDispatcher();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetCoreState();
        CoreHooks = {};
        ClearFormRegistry();
        win::InstallSystem(nullptr);
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(copy, ec);
}

void BM_StartDemoSystem(benchmark::State& state) {
    StartToMainWindow(state, win::DemoPrefix());
}
BENCHMARK(BM_StartDemoSystem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartFreshPrefix(benchmark::State& state) {
    const char* prefix = std::getenv("QS_BENCH_WINEPREFIX");
    if (!prefix || !*prefix) return state.SkipWithError("QS_BENCH_WINEPREFIX is not set");
    StartToMainWindow(state, prefix);
}
BENCHMARK(BM_StartFreshPrefix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TGuardedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
