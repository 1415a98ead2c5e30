// The file cache at the size of a whole drive: building it from sorted
// paths (as a drive walk delivers them), reading it back from its file
// text, and looking names up.
#include "FileSystemCache.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DrivePaths(int count) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    char path[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(path, sizeof path, "C:\\Program Files\\Dir%03d\\file%07d.dll", i % 500, i);
        paths.emplace_back(path);
    }
    return paths;
}

void BM_AddSortedPaths(benchmark::State& state) {
    const auto paths = DrivePaths(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TFileSystemCache cache;
        for (const std::string& path : paths)
            cache.Add(path);
        benchmark::DoNotOptimize(cache.PathCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddSortedPaths)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_LoadFromText(benchmark::State& state) {
    TFileSystemCache source;
    for (const std::string& path : DrivePaths(static_cast<int>(state.range(0))))
        source.Add(path);
    const std::string text = source.SaveToText();
    for (auto _ : state) {
        TFileSystemCache cache;
        cache.LoadFromText(text);
        benchmark::DoNotOptimize(cache.NameCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadFromText)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_Find(benchmark::State& state) {
    TFileSystemCache cache;
    for (const std::string& path : DrivePaths(300000))
        cache.Add(path);
    int i = 0;
    char name[32];
    for (auto _ : state) {
        std::snprintf(name, sizeof name, "FILE%07d.DLL", (i++ * 7919) % 300000);
        benchmark::DoNotOptimize(cache.Find(name));
    }
}
BENCHMARK(BM_Find);

} // namespace

BENCHMARK_MAIN();
