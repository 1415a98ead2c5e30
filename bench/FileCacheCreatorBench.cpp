// The rebuild of "FileCache.dat" as the main window starts it: one walker
// thread over a drive C: of 100,000 files (half of them of a kept kind),
// its batches gathered on the calling thread, the new file written and
// swapped in.
#include "FileCacheCreatorUnit.h"
#include "SettingsManagerUnit.h"

#include "DriveMap.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// 50 top folders of 20 subfolders of 100 files.
struct TTree {
    fs::path Root;
    std::unique_ptr<win::DriveMap> Map;
    TTree() {
        Root = fs::temp_directory_path() / ("qsbench-fc-" + std::to_string(std::random_device()()));
        const fs::path c = Root / "drive_c";
        for (int a = 0; a < 50; ++a)
            for (int b = 0; b < 20; ++b) {
                const fs::path dir =
                    c / ("Folder " + std::to_string(a)) / ("Sub" + std::to_string(b));
                fs::create_directories(dir);
                for (int f = 0; f < 100; ++f)
                    std::ofstream(dir / ("File" + std::to_string(f) + (f % 2 ? ".DLL" : ".Txt")));
            }
        // The settings manager and the builder are given paths in these two folders, so both are
        // made before the benchmark starts.
        fs::create_directories(c / "Program Files" / "Quillstone Pro" / "Cache");
        fs::create_directories(c / "Program Files" / "Quillstone Pro" / "Settings");
        fs::create_directories(Root / "dosdevices");
        fs::create_directory_symlink("../drive_c", Root / "dosdevices/c:");
        Map = win::DriveMap::Load(Root);
        win::SetCurrentDriveMap(Map.get());
    }
    ~TTree() {
        // Cleared first, because Map is destroyed after this body and the global pointer would
        // outlive it.
        win::SetCurrentDriveMap(nullptr);
        fs::remove_all(Root);
    }
};

// Stands in for the main window: it agrees to the rebuild, gives a fixed time, ignores progress
// and records how the build ended.
class TQuietHost : public TFileCacheBuildHost {
  public:
    TDateTime Now() override { return 46000; }
    bool AskRebuild() override { return true; }
    void BuildStarted(int) override {}
    void DriveDone(int, int, const std::string&) override {}
    void BuildEnded(bool, bool saved) override {
        // Saved is a plain bool, so it is set before the atomic Ended; whoever sees Ended as true
        // also sees the final Saved.
        Saved = saved;
        Ended.store(true);
    }
    std::atomic<bool> Ended{false};
    bool Saved = false;
};

void BM_RebuildFileCache(benchmark::State& state) {
    // Declared first and so destroyed last: the drive outlives the settings and the builders that
    // use it.
    const TTree tree;
    TSettingsManager settings("C:\\Program Files\\Quillstone Pro\\Settings");
    int paths = 0;
    for (auto _ : state) {
        TFileSystemCache cache;
        TQuietHost host;
        TFileCacheBuilder builder(settings, cache,
                                  "C:\\Program Files\\Quillstone Pro\\Cache\\FileCache.dat", host);
        // Names the one drive that the tree provides.
        builder.DriveLetters = [] { return std::string("c"); };
        // Takes the creator's pause out of the figure, which would otherwise include time spent
        // waiting.
        builder.PrepareCreator = [](TFileCacheCreator& c) { c.LastBatchPauseMs = 0; };
        builder.ReCreateFileCaches(true);
        // The build may still be running when ReCreateFileCaches returns, so the loop polls for
        // its end; the 1 ms step adds about that much to the result at most.
        while (!host.Ended.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Joined before the result is read, and before the cache and the host, which the builder
        // was given, go out of scope.
        builder.StopAndJoin();
        if (!host.Saved) state.SkipWithError("the cache was not saved");
        paths = cache.PathCount();
    }
    state.counters["paths"] = paths;
}
BENCHMARK(BM_RebuildFileCache)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
