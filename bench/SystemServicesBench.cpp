// Environment expansion as the scans call it for every path they check, and
// the import of a backup's Entries.reg.
#include "Environment.h"
#include "RegFileImport.h"
#include "WindowsSystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// A throwaway Wine prefix for one benchmark: two small hive files in a temporary directory, opened
// and installed as the process-wide system. Only one may exist at a time, because its destructor
// uninstalls whatever system is then current.
struct TBenchSystem {
    fs::path dir;
    TBenchSystem() {
        // The random suffix keeps benchmark processes running side by side out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("qsbench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Open reads it.
        std::ofstream(dir / "system.reg")
            << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
               "#arch=win64\n\n"
               "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 0\n"
               "\"ComSpec\"=str(2):\"%SystemRoot%\\\\system32\\\\cmd.exe\"\n"
               "\"OS\"=\"Windows_NT\"\n";
        std::ofstream(dir / "user.reg")
            << "WINE REGISTRY Version 2\n;; All keys relative to "
               "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
        win::InstallSystem(win::TWindowsSystem::Open(dir));
        win::RefreshEnvironment();
    }
    ~TBenchSystem() {
        // Uninstalled first, so that no installed system still points at the directory when it is
        // removed.
        win::InstallSystem(nullptr);
        fs::remove_all(dir);
    }
};

void BM_ExpandWithReference(benchmark::State& state) {
    TBenchSystem system;
    std::string out;
    for (auto _ : state) {
        win::ExpandEnvironmentStrings("%SystemRoot%\\system32\\shell32.dll,-3", out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ExpandWithReference);

// No percent sign in the text, so this gives the cost of a path with nothing to replace.
void BM_ExpandPlainPath(benchmark::State& state) {
    TBenchSystem system;
    std::string out;
    for (auto _ : state) {
        win::ExpandEnvironmentStrings("C:\\Program Files\\Common Files\\System\\ado\\msado15.dll",
                                      out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ExpandPlainPath);

// A backup of `state.range(0)` keys with three values each.
void BM_ImportEntries(benchmark::State& state) {
    TBenchSystem system;
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int i = 0; i < state.range(0); ++i) {
        text += "[HKEY_CURRENT_USER\\Software\\Bench\\Key" + std::to_string(i) + "\\]\r\n";
        // Escaped twice: four backslashes here are two in the .reg text, which stand for one in
        // the value.
        text += "\"Path\"=\"C:\\\\Program Files\\\\App\\\\app" + std::to_string(i) + ".exe\"\r\n";
        text += "\"Count\"=dword:0000002a\r\n";
        text += "\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\r\n\r\n";
    }
    // The system is set up once, outside the loop, so passes after the first import over the keys
    // the earlier ones left.
    for (auto _ : state) {
        win::TRegImportResult r = win::ImportRegText(text);
        benchmark::DoNotOptimize(r.Applied);
    }
    // Four items for each key, its own line and three values: 4,000 per pass for an argument of
    // 1,000.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_ImportEntries)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
