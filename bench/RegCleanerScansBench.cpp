// The registry cleaner's category scans of the fixed areas, file types,
// COM registrations and whole hives, all started together as the options
// window starts them, on a fresh Wine prefix (QS_BENCH_WINEPREFIX, made by
// scripts/make-wine-prefix) and on the demo system of the build. Reports the
// wall time until the last scanner thread is done and the CPU time of the
// whole process (every thread); goals under 1 s and under 2 s.
#include "BenchSystem.h"
#include "RegCleaner5x.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::int32_t kCategories[] = {2, 3, 4, 5, 8, 9, 10, 11, 13, 100, 101, 102, 103};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ScanAllTogether(benchmark::State& state, const std::filesystem::path& prefix) {
    static TBenchPrefix system;
    if (!system.Open(prefix)) return state.SkipWithError("the prefix does not open");
    double cpu = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::size_t found = 0;
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = ProcessCpuSeconds();
        std::vector<std::unique_ptr<TRegCleaner>> scanners;
        for (const std::int32_t category : kCategories) {
            TScanOptions options;
            options.CategoryId = category;
            options.NormalMode = true;
            options.IsNT5OrLater = true;
            options.DateFormat = "DD.MM.YYYY";
            auto scanner = std::make_unique<TRegCleaner>(options);
            TRegCleanerEvents events;
            events.OnItemsFound = [&](TRegCleaner&, TFoundGroup) {
                const std::lock_guard held(lock);
                ++found;
            };
            scanner->SetEvents(std::move(events));
            scanners.push_back(std::move(scanner));
        }
        for (auto& scanner : scanners)
            scanner->Start();
        for (auto& scanner : scanners)
            scanner->Join();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(wall.count());
        cpu = ProcessCpuSeconds() - cpuStarted;
        groups = found;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["threads"] = static_cast<double>(std::size(kCategories));
}

void BM_ScanFreshPrefix(benchmark::State& state) {
    const char* prefix = std::getenv("QS_BENCH_WINEPREFIX");
    if (!prefix || !*prefix) return state.SkipWithError("QS_BENCH_WINEPREFIX is not set");
    ScanAllTogether(state, prefix);
}
BENCHMARK(BM_ScanFreshPrefix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScanDemoSystem(benchmark::State& state) {
    ScanAllTogether(state, win::DemoPrefix());
}
BENCHMARK(BM_ScanDemoSystem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
