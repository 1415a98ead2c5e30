// The file cache at the size of a whole drive: building it from sorted
// paths (as a drive walk delivers them), reading it back from its file
// text, looking names up, and a walk over a generated drive of 100,000
// files into the cache, as the cache builder does it.
#include "FileSystemCache.h"
#include "FileToolsUnit.h"

#include "DriveMap.h"
#include "FileApi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

std::vector<std::string> DrivePaths(int count) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    char path[64];
    for (int i = 0; i < count; ++i) {
        // Number 501 gives "C:\Program Files\Dir001\file0000501.dll": folders repeat every 500
        // files, while each file name occurs once. At 39 characters a path fits the buffer with
        // room to spare, as long as the number keeps to seven digits.
        std::snprintf(path, sizeof path, "C:\\Program Files\\Dir%03d\\file%07d.dll", i % 500, i);
        paths.emplace_back(path);
    }
    return paths;
}

void BM_AddSortedPaths(benchmark::State& state) {
    // Made ahead of the loop, so formatting the paths is not timed; filling the cache and
    // destroying it are.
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
    // The text comes from a cache filled with the same paths, so the format always matches what
    // LoadFromText expects, and just the reading is timed.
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
    // The names go in as "file0007919.dll" and are asked for as "FILE0007919.DLL", so a hit
    // depends on the cache ignoring case.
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

namespace fs = std::filesystem;

// Drive C: of 100,000 files, half of them of a kind the cache keeps: 50
// top folders of 20 subfolders of 100 files (layout 0), one folder of all
// (1), or 200 top folders of 100 subfolders of 5 files (2), more folders
// than the name cache of the drive map keeps.
struct TreePrefix {
    fs::path root;
    std::unique_ptr<win::DriveMap> map;
    explicit TreePrefix(int layout) {
        // Read by column: the layout is the index into all three arrays and must be 0, 1 or 2.
        // Each column multiplies to 100,000 files, in 1,000 folders, 1 folder or 20,000 folders,
        // so the layouts differ in shape and not in file count.
        const int tops[] = {50, 1, 200}, subs[] = {20, 1, 100}, files[] = {100, 100000, 5};
        root = fs::temp_directory_path() / ("qsbench-" + std::to_string(std::random_device()()));
        const fs::path c = root / "drive_c";
        for (int a = 0; a < tops[layout]; ++a)
            for (int b = 0; b < subs[layout]; ++b) {
                const fs::path dir =
                    c / ("Folder " + std::to_string(a)) / ("Sub" + std::to_string(b));
                fs::create_directories(dir);
                // Odd numbers become .DLL. With 100 files a folder that is half of them, but
                // layout 2 has numbers 0 to 4 and so two .DLL files in five: 40,000 on the drive
                // against 50,000 in the other layouts.
                for (int f = 0; f < files[layout]; ++f)
                    std::ofstream(dir / ("File" + std::to_string(f) + (f % 2 ? ".DLL" : ".Txt")));
            }
        fs::create_directories(root / "dosdevices");
        fs::create_directory_symlink("../drive_c", root / "dosdevices/c:");
        map = win::DriveMap::Load(root);
        win::SetCurrentDriveMap(map.get());
    }
    ~TreePrefix() {
        // The map is still alive here, as members are destroyed after this body; clearing the
        // global pointer first keeps it from dangling.
        win::SetCurrentDriveMap(nullptr);
        fs::remove_all(root);
    }
};

std::string LowerAscii(std::string s) {
    // Changes the bytes A to Z and leaves all others as they are, so the length stays the same and
    // accented letters keep their case.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

void BM_WalkDriveIntoCache(benchmark::State& state) {
    const TreePrefix prefix(static_cast<int>(state.range(0)));
    std::int64_t kept = 0;
    for (auto _ : state) {
        TFileSystemCache cache;
        // Each level keeps its find handle open while it walks its subfolders, so as many are open
        // at once as the tree is deep. The folder must end in a backslash.
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            win::WIN32_FIND_DATA fd;
            win::HFIND h = win::FindFirstFile(folder + "*.*", &fd);
            if (h == win::INVALID_FIND_HANDLE) return;
            do {
                // Entering "." or ".." would walk the same folders again without end.
                if (fd.cFileName == "." || fd.cFileName == "..") continue;
                if (fd.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
                    if (!(fd.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
                        walk(folder + fd.cFileName + "\\");
                } else if (MatchesFileMasks(fd.cFileName, "*.exe;*.dll;*.sys;*.ini", nullptr)) {
                    // The lower-cased path no longer matches the mixed-case names on disk, so the
                    // existence test that follows has to find the file regardless of case.
                    const std::string path = LowerAscii(folder + fd.cFileName);
                    if (SafeFileExists(path)) cache.Add(path);
                }
            } while (win::FindNextFile(h, &fd));
            win::FindClose(h);
        };
        walk("C:\\");
        kept = cache.PathCount();
        // Turning the cache into its file text is part of the timed work; writing it to disk is
        // not.
        benchmark::DoNotOptimize(cache.SaveToText());
    }
    // ru_maxrss is the peak of the whole process, in KiB on Linux, hence the division by 1024. It
    // never falls, so a layout's figure includes whatever ran before it; run one layout alone to
    // judge its memory.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// DenseRange includes both ends, which gives layouts 0, 1 and 2.
BENCHMARK(BM_WalkDriveIntoCache)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
