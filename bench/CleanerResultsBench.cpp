// The results of a large scan reaching the results window: 50,000 found
// groups of two entries each routed into the tree (the longest single
// hand-over is what the GUI thread stalls for), the sort after each
// category, the counts and the report figures. No registry is read.
#include "CleanerResults.h"
#include "ScanReport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

constexpr int kGroups = 50'000;

std::unique_ptr<TRegCleanerDataList> MakeGroup(int i, std::string& key) {
    key = "HKEY_CURRENT_USER\\Software\\Bench\\Program " + std::to_string(i);
    auto group = std::make_unique<TRegCleanerDataList>(2);
    for (const char* name : {"Path", "Icon"}) {
        TRegCleanerDataItem item;
        item.Key = item.DisplayKey = key;
        item.ValueName = name;
        item.Data = "C:\\Program Files\\Gone " + std::to_string(i) + "\\app.exe";
        item.Kind = 101 + i % 12;
        item.Severity = i % 3 == 0 ? "High" : "Medium";
        item.Description = "Invalid file or folder reference";
        item.Reference = {item.Data, key, name, 2};
        group->Add(item);
    }
    return group;
}

void BM_RouteGroupsIntoResults(benchmark::State& state) {
    double longestMs = 0;
    for (auto _ : state) {
        TCleanerResults results;
        results.Reset();
        std::string key;
        for (int i = 0; i < kGroups; ++i) {
            auto group = MakeGroup(i, key);
            const auto start = std::chrono::steady_clock::now();
            results.AddGroup(std::move(group), 101 + i % 12, key, "Path");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            longestMs = std::max(longestMs, ms);
        }
        benchmark::DoNotOptimize(results.NodeCount());
    }
    state.counters["longest_handover_ms"] = longestMs;
}
BENCHMARK(BM_RouteGroupsIntoResults)->Unit(benchmark::kMillisecond)->Iterations(3);

void FillResults(TCleanerResults& results) {
    results.Reset();
    std::string key;
    for (int i = 0; i < kGroups; ++i)
        results.AddGroup(MakeGroup(i, key), 101 + i % 12, key, "Path");
}

// After each finished category the tree is sorted once.
void BM_SortResults(benchmark::State& state) {
    TCleanerResults results;
    FillResults(results);
    for (auto _ : state)
        results.Sort();
}
BENCHMARK(BM_SortResults)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CountResults(benchmark::State& state) {
    TCleanerResults results;
    FillResults(results);
    for (auto _ : state)
        benchmark::DoNotOptimize(results.UpdateCounts());
}
BENCHMARK(BM_CountResults)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every entry out of the tree at once (what a finished Remove of all does).
void BM_RemoveEveryNodeFromTheList(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TCleanerResults results;
        FillResults(results);
        results.SelectAll();
        state.ResumeTiming();
        results.RemoveSelectedFromList();
        benchmark::DoNotOptimize(results.NodeCount());
    }
}
BENCHMARK(BM_RemoveEveryNodeFromTheList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportFigures(benchmark::State& state) {
    TCleanerResults results;
    FillResults(results);
    for (auto _ : state) {
        TScanReportInput input;
        input.GroupCounts = results.Count();
        input.FullScan = true;
        input.Seconds = 10;
        benchmark::DoNotOptimize(MakeScanReport(ReportItemsFromResults(results), input, {}));
    }
}
BENCHMARK(BM_ReportFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
