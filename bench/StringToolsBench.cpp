// TextEquals and FindSubText over the key paths of a real Wine prefix, next
// to memcmp and memmem on the same inputs. Every run also counts the heap
// allocations made inside the timed loop: there must be none.
//
// The prefix is QS_BENCH_WINEPREFIX, else /tmp/x (made by
// scripts/make-wine-prefix /tmp/x).
#include "StringToolsUnit.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
}

// The counting allocator: every form of new and delete goes through malloc
// and free, so the pairing is sound.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// "[Software\\Classes\\.chm] 1797622363" -> "HKEY_LOCAL_MACHINE\Software\Classes\.chm"
std::vector<std::string> LoadKeyPaths() {
    const char* env = std::getenv("QS_BENCH_WINEPREFIX");
    const std::string prefix = env && *env ? env : "/tmp/x";
    std::vector<std::string> keys;
    std::ifstream in(prefix + "/system.reg", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '[') continue;
        const std::size_t close = line.find(']');
        if (close == std::string::npos) continue;
        std::string key = "HKEY_LOCAL_MACHINE\\";
        for (std::size_t i = 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close && line[i + 1] == '\\') ++i;
            key += line[i];
        }
        keys.push_back(std::move(key));
    }
    if (keys.empty()) {
        std::cerr << "No key lines in " << prefix << "/system.reg; run "
                  << "scripts/make-wine-prefix " << prefix << " or set QS_BENCH_WINEPREFIX\n";
        std::exit(1);
    }
    return keys;
}

const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        auto loaded = LoadKeyPaths();
        // Loading allocates: a zero here would mean the counter is not in use,
        // and every "allocs=0" below would prove nothing.
        if (gAllocations.load() == 0) {
            std::cerr << "The counting allocator is not in use\n";
            std::exit(1);
        }
        return loaded;
    }();
    return keys;
}

// Pairs as a scan meets them: each key against its neighbour in file order
// (mostly a different length, sometimes the same length with the difference
// near the end), against its own copy (equal bytes) and against a case
// variant of itself (equal through the table).
struct TPair {
    std::string a, b;
};

const std::vector<TPair>& AllPairs() {
    static const std::vector<TPair> pairs = [] {
        std::vector<TPair> result;
        const auto& keys = Keys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            result.push_back({key, keys[(i + 1) % keys.size()]});
            result.push_back({key, key});
            std::string variant = key;
            for (char& c : variant)
                if (c >= 'a' && c <= 'z' && (&c - variant.data()) % 3 == 0) c -= 0x20;
            result.push_back({key, variant});
        }
        return result;
    }();
    return pairs;
}

// The same pairs without the case variants: where memcmp and TextEquals
// give the same answer, so that their times compare directly.
const std::vector<TPair>& SameCasePairs() {
    static const std::vector<TPair> pairs = [] {
        std::vector<TPair> result;
        const auto& all = AllPairs();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (i % 3 != 2) result.push_back(all[i]);
        return result;
    }();
    return pairs;
}

const std::vector<TPair>& Pairs(const benchmark::State& state) {
    return state.range(0) == 0 ? AllPairs() : SameCasePairs();
}

// What the scans look for in key paths: common words, a piece of a class
// id, and a text found nowhere.
const char* const kNeedles[] = {"Microsoft", "CurrentVersion", "\\Run",     "Uninstall",
                                "{00000",    "shellex",        "Quillstone"};

void CheckNoAllocations(benchmark::State& state, long before) {
    const long made = gAllocations.load() - before;
    state.counters["allocs"] = static_cast<double>(made);
    if (made != 0) state.SkipWithError("allocated inside the timed loop");
}

void SetPairBytes(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const TPair& p : Pairs(state))
        bytes += p.a.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["pairs"] = static_cast<double>(Pairs(state).size());
}

void SetSearchBytes(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const std::string& k : Keys())
        bytes += k.size();
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * bytes * std::size(kNeedles)));
}

// Counts the equal pairs by `equal`, which must allocate nothing.
template <typename Equal> void RunPairs(benchmark::State& state, Equal equal) {
    const auto& pairs = Pairs(state);
    const long before = gAllocations.load();
    for (auto _ : state) {
        int count = 0;
        for (const TPair& p : pairs)
            count += equal(p);
        benchmark::DoNotOptimize(count);
    }
    CheckNoAllocations(state, before);
    SetPairBytes(state);
}

void BM_TextEquals(benchmark::State& state) {
    RunPairs(state, [](const TPair& p) { return TextEquals(p.a, p.b); });
}

void BM_MemcmpEquals(benchmark::State& state) {
    RunPairs(state, [](const TPair& p) {
        return p.a.size() == p.b.size() && std::memcmp(p.a.data(), p.b.data(), p.a.size()) == 0;
    });
}

void BM_SamePath(benchmark::State& state) {
    RunPairs(state, [](const TPair& p) { return SamePath(p.a, p.b); });
}

template <std::uint8_t Flag> void BM_FindSubText(benchmark::State& state) {
    const auto& keys = Keys();
    const long before = gAllocations.load();
    for (auto _ : state) {
        long found = 0;
        for (const char* needle : kNeedles) {
            const std::string_view sub(needle);
            for (const std::string& key : keys)
                found += FindSubText(sub, key, 1, Flag);
        }
        benchmark::DoNotOptimize(found);
    }
    CheckNoAllocations(state, before);
    SetSearchBytes(state);
}

void BM_Memmem(benchmark::State& state) {
    const auto& keys = Keys();
    const long before = gAllocations.load();
    for (auto _ : state) {
        long found = 0;
        for (const char* needle : kNeedles) {
            const std::size_t m = std::strlen(needle);
            for (const std::string& key : keys) {
                const void* hit = memmem(key.data(), key.size(), needle, m);
                found += hit ? static_cast<const char*>(hit) - key.data() + 1 : 0;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    CheckNoAllocations(state, before);
    SetSearchBytes(state);
}

} // namespace

// Argument 0: the whole mix; 1: without the case variants.
BENCHMARK(BM_TextEquals)->ArgName("sameCaseOnly")->Arg(0)->Arg(1);
BENCHMARK(BM_MemcmpEquals)->ArgName("sameCaseOnly")->Arg(0)->Arg(1);
BENCHMARK(BM_SamePath)->ArgName("sameCaseOnly")->Arg(0);
BENCHMARK(BM_FindSubText<1>)->Name("BM_FindSubText/exact");
BENCHMARK(BM_Memmem);
BENCHMARK(BM_FindSubText<0>)->Name("BM_FindSubText/caseInsensitive");

BENCHMARK_MAIN();
