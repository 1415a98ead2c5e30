// Backing up, deleting and restoring a key tree of 10,000 and 100,000
// values (100 per key) on a scratch prefix of its own: each step of 10,000
// within 1 s, and 100,000 at most 12 times that.
#include "BackupTool.h"
#include "Registry.h"
#include "WindowsSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace win;

namespace {

constexpr int kValuesPerKey = 100;
// PlantTree spells this same path out for itself instead of using the constant, so the two have to
// change together, or the steps would work on a tree that was not planted.
constexpr const char* kTree = "HKEY_CURRENT_USER\\Software\\Bench";
constexpr const char* kRoot = "C:\\Backups\\";

// A prefix with drive C: and empty hives, opened as the current system.
class ScratchPrefix {
  public:
    ScratchPrefix() {
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qs-backup-bench-XXXXXX";
        folder_ = mkdtemp(pattern);
        fs::create_directories(folder_ / "drive_c" / "Backups");
        fs::create_directories(folder_ / "dosdevices");
        // The target is relative to dosdevices, so the link leads to drive_c wherever the scratch
        // folder lies.
        fs::create_directory_symlink("../drive_c", folder_ / "dosdevices" / "c:");
        // Each stream is a temporary that closes at the end of its statement, so both hives are
        // written out before Open reads the folder.
        std::ofstream(folder_ / "system.reg")
            << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
        std::ofstream(folder_ / "user.reg") << "WINE REGISTRY Version 2\n;; All keys relative to "
                                               "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n";
        InstallSystem(TWindowsSystem::Open(folder_));
    }
    ~ScratchPrefix() {
        // The system is uninstalled while its folder still exists; the other order would leave the
        // current system without its files.
        InstallSystem(nullptr);
        fs::remove_all(folder_);
    }

  private:
    fs::path folder_;
};

void PlantTree(int values) {
    // Whole keys only: 10,000 values make 100 keys, while 250 would make 2 keys with 200 values
    // and drop the rest.
    for (int k = 0; k < values / kValuesPerKey; ++k) {
        HKEY key = 0;
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Bench\\Key" + std::to_string(k), 0,
                       KEY_ALL_ACCESS, &key);
        for (int v = 0; v < kValuesPerKey; ++v) {
            const std::string text = "C:\\Program Files\\Some Program\\file" + std::to_string(v);
            // The size counts the terminating zero, which belongs to the data of a REG_SZ value.
            RegSetValueEx(key, "Value" + std::to_string(v), REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
        }
        RegCloseKey(key);
    }
}

std::unique_ptr<TBackupTool> NewSet() {
    auto tool = std::make_unique<TBackupTool>("B", "K", "M", "G", 0);
    tool->CreateBackup(kRoot, "bench", "Quillstone Pro", "3.0", 9);
    return tool;
}

void BM_BackupKeyTree(benchmark::State& state) {
    ScratchPrefix prefix;
    // Planted once for all iterations, since each one backs up the same tree and throws away just
    // the set.
    PlantTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto tool = NewSet();
        state.ResumeTiming();
        if (!tool->BackupKey(kTree)) state.SkipWithError("the backup failed");
        state.PauseTiming();
        tool->DeleteBackup({});
        // Destroyed by hand while the clock is stopped; at the end of the loop body its destructor
        // would run after ResumeTiming and be counted.
        tool.reset();
        state.ResumeTiming();
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

void BM_DeleteKeyTree(benchmark::State& state) {
    ScratchPrefix prefix;
    for (auto _ : state) {
        state.PauseTiming();
        // The deletion uses the tree up, so each iteration plants it again off the clock.
        PlantTree(static_cast<int>(state.range(0)));
        TBackupTool tool("B", "K", "M", "G", 1);
        state.ResumeTiming();
        if (tool.DeleteKey(kTree) != 0) state.SkipWithError("the deletion failed");
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

void BM_RestoreKeyTree(benchmark::State& state) {
    ScratchPrefix prefix;
    for (auto _ : state) {
        state.PauseTiming();
        PlantTree(static_cast<int>(state.range(0)));
        auto tool = NewSet();
        tool->BackupKey(kTree);
        // With the tree gone, the restore has to create its keys and values again. The first tool
        // stays alive, as it supplies the index file and deletes the set afterwards.
        tool->DeleteKey(kTree);
        TBackupTool restorer("B", "K", "M", "G", 0);
        state.ResumeTiming();
        if (!restorer.RestoreBackup(tool->GetIndexFile(), nullptr).IsEmpty())
            state.SkipWithError("the restore failed");
        state.PauseTiming();
        restorer.DeleteKey(kTree);
        tool->DeleteBackup({});
        state.ResumeTiming();
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

// 100,000 values are 1,000 keys against 100, so a cost that grows in step with the size gives a
// ratio of 10, below the allowed 12.
BENCHMARK(BM_BackupKeyTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteKeyTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreKeyTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
