// Path resolution and the file-cache walk (listing plus an existence test of
// every file by its lower-cased path) over a generated drive.
#include "DriveMap.h"
#include "FileApi.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using namespace win;

namespace {

struct BenchPrefix {
    fs::path root;
    std::unique_ptr<DriveMap> map;
    BenchPrefix() {
        // The random number keeps runs that share the temporary folder from building into each
        // other's tree.
        root = fs::temp_directory_path() / ("qsbench-" + std::to_string(std::random_device()()));
        const fs::path c = root / "drive_c";
        // 20 x 10 folders of 40 files, names in mixed case.
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 10; ++b) {
                const fs::path dir =
                    c / ("Folder " + std::to_string(a)) / ("Sub" + std::to_string(b));
                fs::create_directories(dir);
                // Odd numbers become .DLL, even ones .Txt: File17.DLL, File18.Txt. That is 20 of
                // each per folder, and 4,000 .DLL files among the 8,000 of the drive.
                for (int f = 0; f < 40; ++f)
                    std::ofstream(dir / ("File" + std::to_string(f) + (f % 2 ? ".DLL" : ".Txt")));
            }
        fs::create_directories(root / "dosdevices");
        fs::create_directory_symlink("../drive_c", root / "dosdevices/c:");
        map = DriveMap::Load(root);
        SetCurrentDriveMap(map.get());
    }
    ~BenchPrefix() {
        // The destructor body runs before the members are destroyed, so the global pointer is
        // cleared while the map it points to still exists.
        SetCurrentDriveMap(nullptr);
        fs::remove_all(root);
    }
};

std::string AnsiLowerForBench(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Built on the first call and shared by the benchmarks until the program exits. Each of them calls
// it ahead of its loop, so creating the files is not timed.
BenchPrefix& Prefix() {
    static BenchPrefix p;
    return p;
}

void BM_AttributesOfExistingFile(benchmark::State& state) {
    Prefix();
    // On disk this is "Folder 7/Sub3/File17.DLL": no part of the path matches byte for byte, so
    // the lookup has to resolve case at each level.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFileAttributes("c:\\folder 7\\sub3\\file17.dll"));
}
BENCHMARK(BM_AttributesOfExistingFile);

void BM_AttributesOfMissingFile(benchmark::State& state) {
    Prefix();
    // The folders exist and just the last name does not, so the search gets as far as the listing
    // of Sub3.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFileAttributes("c:\\folder 7\\sub3\\missing.dll"));
}
BENCHMARK(BM_AttributesOfMissingFile);

void BM_FileCacheWalk(benchmark::State& state) {
    Prefix();
    std::int64_t files = 0;
    for (auto _ : state) {
        // A std::function, because the lambda has to call itself by name. The folder passed in
        // must end in a backslash, since masks and names are appended directly.
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            WIN32_FIND_DATA fd;
            HFIND h = FindFirstFile(folder + "*.*", &fd);
            if (h == INVALID_FIND_HANDLE) return;
            do {
                if (fd.cFileName == "." || fd.cFileName == "..") continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // Links to folders are not entered, as one that points back up the tree would
                    // make the recursion endless.
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                        walk(folder + fd.cFileName + "\\");
                } else if (MatchesWildcard(fd.cFileName, "*.dll") &&
                           PathFileExists(AnsiLowerForBench(folder + fd.cFileName))) {
                    ++files;
                }
            } while (FindNextFile(h, &fd));
            FindClose(h);
        };
        walk("C:\\");
    }
    // The count runs on over all iterations, and kIsRate divides it by the elapsed time.
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileCacheWalk)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
