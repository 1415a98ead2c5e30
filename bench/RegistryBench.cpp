// Loading and saving a real prefix's registry, and a walk over every key and
// value through the win:: functions. The prefix comes from
// QS_BENCH_WINEPREFIX, or one is made with scripts/make-wine-prefix.
//
// Measured 2026-12-19 07:20, best of 5-7 repetitions, load average 5-8,
// against the code before in turns (values loaded with one hash of the
// name, one allocation for a dword's data):
//   one key of 20,000 values, load and query each    9.6-12.2 ms (10.8-11.1)
//   one key of 100,000 values, load and query each  52.9-60.4 ms (62.9-106)
//                                    4.3x-6.0x (5.7x-9.7x before)
//   parse system.reg                 12.2-18.3 ms (11.9-15.4 ms: the same
//                                    within this machine's noise)
// What is left above 5x is the cache: the index and values of 100,000
// (2 MB of slots, 6.4 MB of values, their names) no longer fit in it.
//
// Measured 2026-12-19 on one core (taskset) under heavy other load (load
// average 10-16), RelWithDebInfo, a fresh Wine 8.0 prefix (8,733 keys):
//   parse system.reg                 18.5 ms (87 MB/s; before the value
//                                    index 23.5 ms, 68 MB/s in the same run)
//   plain pass (memcmp) over it       0.055 ms (29 GB/s): the parse runs at
//                                    about 1/340 of it
//   one key of 20,000 values, load and query each    18.2 ms
//   one key of 100,000 values, load and query each   80.7 ms (4.4x; 4.4x-6.8x
//                                    over runs, with the machine's load)
//   walk HKLM and HKU                15.6-17.5 ms (17.2-18.0 ms before)
//
// Measured 2026-12-18 on one core (taskset) of an AMD EPYC under other load,
// RelWithDebInfo, a fresh Wine 8.0 prefix (system.reg 1.68 MB, 8,755 keys):
//   parse system.reg                 11.5 ms (140 MB/s)   goal < 20 ms
//   open the prefix (3 hives, disk)  11.7 ms
//   write system.reg afresh           5.3 ms (every key re-serialized)
//   one change + flush (fsync)        5.7 ms wall, 3.0 ms CPU
//   walk HKLM and HKU, 25,177 keys and values with data, through win::
//                                     6.9 ms              goal < 10 ms
#include "Registry.h"
#include "RegistryStore.h"
#include "WindowsSystem.h"
#include "WineRegistryFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace win;

namespace {

struct TBenchPrefix {
    fs::path prefix, scratch;
    std::shared_ptr<const std::string> systemText;
    TBenchPrefix() {
        scratch =
            fs::temp_directory_path() / ("qsbench-reg-" + std::to_string(std::random_device()()));
        fs::create_directories(scratch);
        if (const char* p = std::getenv("QS_BENCH_WINEPREFIX"); p && *p) {
            prefix = p;
        } else {
            prefix = scratch / "prefix";
            std::string command = std::string(QS_SOURCE_DIR) + "/scripts/make-wine-prefix '" +
                                  prefix.string() + "' >/dev/null";
            if (std::system(command.c_str()) != 0) std::abort();
        }
        // The store writes into copies only.
        for (const char* f : {"system.reg", "user.reg", "userdef.reg"})
            fs::copy_file(prefix / f, scratch / f, fs::copy_options::overwrite_existing);
        std::ifstream in(prefix / "system.reg", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        systemText = std::make_shared<const std::string>(s.str());
    }
    ~TBenchPrefix() { fs::remove_all(scratch); }
};

TBenchPrefix& Bench() {
    static TBenchPrefix b;
    return b;
}

TRegistryOptions Quiet() {
    TRegistryOptions o;
    o.background = false;
    return o;
}

void BM_ParseSystemReg(benchmark::State& state) {
    auto text = Bench().systemText;
    size_t keys = 0;
    for (auto _ : state) {
        TRegFileImage image;
        TRegFileError error;
        if (!ParseWineRegistry(text, image, error)) state.SkipWithError("parse failed");
        keys = image.keyCount;
        benchmark::DoNotOptimize(image.root.get());
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}
BENCHMARK(BM_ParseSystemReg)->Unit(benchmark::kMillisecond);

// A plain pass over the same bytes, for the parse rate to be read against.
void BM_PlainPassOverSystemReg(benchmark::State& state) {
    const std::string& text = *Bench().systemText;
    const std::string copy = text;
    for (auto _ : state) {
        int r = std::memcmp(text.data(), copy.data(), text.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainPassOverSystemReg)->Unit(benchmark::kMillisecond);

// One key of state.range(0) values, as SharedDLLs or MUICache grow: the hive
// text parsed, then every value queried by its name in another letter case.
void BM_LoadAndQueryAKeyOfManyValues(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    auto text = std::make_shared<std::string>(
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] 1797621915\n"
        "#time=1dd8f25829d19ec\n");
    std::vector<std::u16string> asked;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "C:\\\\Program Files\\\\App" + std::to_string(i) + "\\\\lib.dll";
        *text += '"' + name + "\"=dword:00000001\n";
        std::u16string upper;
        for (char c : "C:\\PROGRAM FILES\\APP" + std::to_string(i) + "\\LIB.DLL")
            upper += static_cast<char16_t>(c);
        asked.push_back(std::move(upper));
    }
    std::shared_ptr<const std::string> source = text;
    for (auto _ : state) {
        TRegFileImage image;
        TRegFileError error;
        if (!ParseWineRegistry(source, image, error)) state.SkipWithError("parse failed");
        const TRegKeyNode* key = image.root.get();
        for (const char16_t* part :
             {u"Software", u"Microsoft", u"Windows", u"CurrentVersion", u"SharedDLLs"})
            key = key->SubKey(part);
        size_t found = 0;
        for (const std::u16string& name : asked)
            found += key->Value(name) != nullptr;
        if (found != count) state.SkipWithError("a value was not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_LoadAndQueryAKeyOfManyValues)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening the store: all three hive files read from disk and parsed.
void BM_OpenPrefix(benchmark::State& state) {
    for (auto _ : state) {
        auto store = RegistryStore::Open(Bench().scratch, Quiet());
        benchmark::DoNotOptimize(store.get());
    }
}
BENCHMARK(BM_OpenPrefix)->Unit(benchmark::kMillisecond);

void MarkAllChanged(TRegKeyNode& k) {
    k.rawText = {};
    for (auto& s : k.subKeys)
        MarkAllChanged(*s);
}

// Writing system.reg's text afresh, every key changed (the worst case).
void BM_SerializeSystemRegAfresh(benchmark::State& state) {
    TRegFileImage image;
    TRegFileError error;
    ParseWineRegistry(Bench().systemText, image, error);
    MarkAllChanged(*image.root);
    TRegFileOutput out;
    for (auto _ : state) {
        SerializeWineRegistry(*image.root, image.header, true, out);
        benchmark::DoNotOptimize(out.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.text.size()));
}
BENCHMARK(BM_SerializeSystemRegAfresh)->Unit(benchmark::kMillisecond);

// A change and the save of its hive file: text, temp file, fsync, rename.
void BM_ChangeAndFlushSystemReg(benchmark::State& state) {
    InstallSystem(TWindowsSystem::Open(Bench().scratch));
    HKEY h = 0;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QsBench", 0, KEY_ALL_ACCESS, &h);
    DWORD n = 0;
    for (auto _ : state) {
        ++n;
        RegSetValueEx(h, "n", REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
        RegFlushKey(h);
    }
    RegCloseKey(h);
    InstallSystem(nullptr);
}
BENCHMARK(BM_ChangeAndFlushSystemReg)->Unit(benchmark::kMillisecond);

size_t WalkKey(HKEY key, std::string& name, std::vector<BYTE>& data) {
    size_t n = 1;
    DWORD type = 0;
    for (DWORD i = 0; RegEnumValue(key, i, name, &type, &data) == ERROR_SUCCESS; ++i)
        ++n;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i) {
        HKEY sub = 0;
        // Links are not followed, so every key is visited once.
        if (RegOpenKeyEx(key, name, REG_OPTION_OPEN_LINK, KEY_READ, &sub) == ERROR_SUCCESS) {
            std::string subName;
            n += WalkKey(sub, subName, data);
            RegCloseKey(sub);
        }
    }
    return n;
}

// Every key and value of HKLM, HKU with data, as a whole-hive scan reads them.
void BM_WalkEveryKeyAndValue(benchmark::State& state) {
    InstallSystem(TWindowsSystem::Open(Bench().scratch, OpenOptions{.readOnly = true}));
    size_t items = 0;
    for (auto _ : state) {
        std::string name;
        std::vector<BYTE> data;
        items = WalkKey(HKEY_LOCAL_MACHINE, name, data) + WalkKey(HKEY_USERS, name, data);
    }
    state.counters["keys+values"] = static_cast<double>(items);
    InstallSystem(nullptr);
}
BENCHMARK(BM_WalkEveryKeyAndValue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
