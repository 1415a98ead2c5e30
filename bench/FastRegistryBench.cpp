// Whole-hive walks over a real Wine prefix: the listing and the recursive
// dump of all of HKEY_LOCAL_MACHINE. Set QS_BENCH_WINEPREFIX to a prefix
// (scripts/make-wine-prefix FOLDER makes a fresh one); it is opened read-only.
#include "FastRegistry.h"
#include "WindowsSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool OpenBenchPrefix() {
    if (win::CurrentSystem()) return true;
    const char* prefix = std::getenv("QS_BENCH_WINEPREFIX");
    if (!prefix || !*prefix) return false;
    win::OpenOptions options;
    options.readOnly = true;
    win::InstallSystem(win::TWindowsSystem::Open(prefix, options));
    return win::CurrentSystem() != nullptr;
}

void BM_ListKeyTree(benchmark::State& state) {
    if (!OpenBenchPrefix()) return state.SkipWithError("QS_BENCH_WINEPREFIX is not set");
    int keys = 0;
    for (auto _ : state) {
        TFastRegistry reg;
        TStringList list;
        reg.ListKeyTree(list, "HKEY_LOCAL_MACHINE", true);
        keys = list.Count();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = keys;
}
BENCHMARK(BM_ListKeyTree)->Unit(benchmark::kMillisecond);

void BM_DumpKeyTree(benchmark::State& state) {
    if (!OpenBenchPrefix()) return state.SkipWithError("QS_BENCH_WINEPREFIX is not set");
    int items = 0;
    for (auto _ : state) {
        TFastRegistry reg;
        reg.OpenKey("HKEY_LOCAL_MACHINE", false);
        TRegDataList list;
        reg.DumpKeyTree(list, true, -1);
        items = list.Count();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_DumpKeyTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
