// The registry cleaner's file-reference analysis over every string value of
// HKEY_LOCAL_MACHINE: of a fresh Wine prefix (QS_BENCH_WINEPREFIX, made by
// scripts/make-wine-prefix) and of the demo system of the build. Each round
// starts with empty caches, as a scan does. Besides the time it counts what
// the file system was asked: folders listed and paths looked up as they are,
// against the distinct folders of the paths the analysis tested.
#include "FileNameParts.h"
#include "FileReferenceAnalyzer.h"
#include "FolderListingCache.h"
#include "PathExtraction.h"

#include "AnsiText.h"
#include "DriveMap.h"
#include "Environment.h"
#include "Registry.h"
#include "WindowsSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

void CollectStringValues(win::HKEY key, int depth, std::vector<std::string>& texts) {
    std::string name;
    win::DWORD type = 0;
    std::vector<win::BYTE> data;
    for (win::DWORD i = 0; win::RegEnumValue(key, i, name, &type, &data) == win::ERROR_SUCCESS;
         ++i) {
        if (type != win::REG_SZ && type != win::REG_EXPAND_SZ) continue;
        std::string text(data.begin(), data.end());
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        texts.push_back(std::move(text));
    }
    if (depth >= 32) return; // links could lead round in circles
    std::string sub;
    for (win::DWORD i = 0; win::RegEnumKeyEx(key, i, sub) == win::ERROR_SUCCESS; ++i) {
        win::HKEY child = 0;
        if (win::RegOpenKeyEx(key, sub, 0, win::KEY_READ, &child) != win::ERROR_SUCCESS) continue;
        CollectStringValues(child, depth + 1, texts);
        win::RegCloseKey(child);
    }
}

// Opens a prefix read-only as the current system, with its drives and
// environment, and reads the string values of its HKLM.
class TBenchSystem {
  public:
    bool Open(const std::filesystem::path& prefix) {
        if (prefix == prefix_) return true;
        win::SetCurrentDriveMap(nullptr);
        win::OpenOptions options;
        options.readOnly = true;
        win::InstallSystem(win::TWindowsSystem::Open(prefix, options));
        if (!win::CurrentSystem()) return false;
        drives_ = win::DriveMap::Load(prefix);
        if (!drives_) return false;
        win::ApplyRegistryDriveSettings(*drives_);
        win::SetCurrentDriveMap(drives_.get());
        win::RefreshEnvironment();
        prefix_ = prefix;
        texts_.clear();
        CollectStringValues(win::HKEY_LOCAL_MACHINE, 0, texts_);
        return true;
    }
    const std::vector<std::string>& Texts() const { return texts_; }

  private:
    std::filesystem::path prefix_;
    std::unique_ptr<win::DriveMap> drives_;
    std::vector<std::string> texts_;
};

TBenchSystem& BenchSystem() {
    static TBenchSystem system;
    return system;
}

void AnalyzeAll(benchmark::State& state, const std::vector<std::string>& texts) {
    int missing = 0, excluded = 0, paths = 0, listings = 0, direct = 0, folders = 0, probes = 0;
    for (auto _ : state) {
        TFolderListingCache listing;
        std::unordered_set<std::string> probedFolders;
        probes = 0;
        TCachedFileVerificator checker([&](std::string_view path) {
            ++probes;
            // Every folder on the way, as a listing walks them.
            const std::string folder = AnsiUpperCase(ExtractFilePath(path));
            for (std::size_t at = folder.find('\\'); at != std::string::npos;
                 at = folder.find('\\', at + 1))
                probedFolders.insert(folder.substr(0, at + 1));
            return listing.GetFileAttributes(path);
        });
        TFastCache2 wholeText(500, 0.8), candidates(500, 0.8);
        TFileReferenceAnalyzer analyzer(wholeText, candidates, checker, NonFixedDriveLetters());
        missing = excluded = paths = 0;
        TAnalyzerResult result;
        for (const std::string& text : texts) {
            analyzer.AnalyzeReference(text, result);
            paths += result.NotAPath == 0;
            missing += result.Status == 0;
            excluded += result.Status == 1;
        }
        listings = listing.FolderListings();
        direct = listing.DirectLookups();
        folders = static_cast<int>(probedFolders.size());
    }
    state.counters["values"] = static_cast<double>(texts.size());
    state.counters["paths"] = paths;
    state.counters["missing"] = missing;
    state.counters["excluded"] = excluded;
    state.counters["probes"] = probes;
    state.counters["listings"] = listings;
    state.counters["direct"] = direct;
    state.counters["folders"] = folders;
    state.counters["lookupsPerFolder"] =
        folders ? static_cast<double>(listings + direct) / folders : 0;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_AnalyzeFreshPrefixHklm(benchmark::State& state) {
    const char* prefix = std::getenv("QS_BENCH_WINEPREFIX");
    if (!prefix || !*prefix) return state.SkipWithError("QS_BENCH_WINEPREFIX is not set");
    if (!BenchSystem().Open(prefix)) return state.SkipWithError("the prefix does not open");
    AnalyzeAll(state, BenchSystem().Texts());
}
BENCHMARK(BM_AnalyzeFreshPrefixHklm)->Unit(benchmark::kMillisecond);

void BM_AnalyzeDemoSystemHklm(benchmark::State& state) {
    if (!BenchSystem().Open(win::DemoPrefix()))
        return state.SkipWithError("the demo system does not open (build it first)");
    AnalyzeAll(state, BenchSystem().Texts());
}
BENCHMARK(BM_AnalyzeDemoSystemHklm)->Unit(benchmark::kMillisecond);

// A megabyte of value costs what its first part costs.
void BM_AnalyzeHugeValue(benchmark::State& state) {
    if (!BenchSystem().Open(win::DemoPrefix()))
        return state.SkipWithError("the demo system does not open (build it first)");
    std::string text = "C:\\NoSuchFolder\\x.exe ";
    text.append(static_cast<std::size_t>(state.range(0)), 'y');
    for (auto _ : state) {
        TCachedFileVerificator checker;
        TFastCache2 wholeText(500, 0.8), candidates(500, 0.8);
        TFileReferenceAnalyzer analyzer(wholeText, candidates, checker, NonFixedDriveLetters());
        TAnalyzerResult result;
        analyzer.AnalyzeReference(text, result);
        benchmark::DoNotOptimize(result.Status);
    }
}
BENCHMARK(BM_AnalyzeHugeValue)
    ->Arg(100)
    ->Arg(kMaxReferenceTextLength)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
