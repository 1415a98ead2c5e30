// Many readers while one thread writes and deletes: no crash, no torn value.
// `make tsan` runs this suite under ThreadSanitizer.
#include "Registry.h"
#include "RegistryStore.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace win;

namespace {

// A value whose bytes all equal its length's low byte: any mix of two
// writes shows.
std::vector<BYTE> Pattern(size_t length) {
    return std::vector<BYTE>(length, static_cast<BYTE>(length));
}

bool Whole(const std::vector<BYTE>& v) {
    for (BYTE b : v)
        if (b != static_cast<BYTE>(v.size())) return false;
    return true;
}

// Walks a key and everything below it, checking every binary value.
void Walk(HKEY key, std::atomic<long>& torn, std::atomic<long>& seen, int depth, bool check) {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (DWORD i = 0; RegEnumValue(key, i, name, &type, &data) == ERROR_SUCCESS; ++i) {
        ++seen;
        if (check && type == REG_BINARY && !Whole(data)) ++torn;
    }
    if (depth > 6) return;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i) {
        HKEY sub = 0;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue; // deleted
        Walk(sub, torn, seen, depth + 1, check);
        RegCloseKey(sub);
    }
}

} // namespace

TEST(RegistryConcurrency, ReadersSeeWholeValuesWhileOneThreadWritesAndDeletes) {
    qstest::TempDir dir;
    std::filesystem::copy_file(qstest::FixtureDir() / "registry" / "every-form.reg",
                               dir.Path() / "system.reg");
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    HKEY base = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Conc", 0, KEY_ALL_ACCESS, &base), 0);
    ASSERT_EQ(RegSetValueRaw(base, "shared", REG_BINARY, Pattern(8)), 0);

    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 12; ++t) {
        readers.emplace_back([&, t] {
            while (!done) {
                if (t % 3 == 0) {
                    Walk(base, torn, seen, 0, true);
                    Walk(HKEY_LOCAL_MACHINE, torn, seen, 3, false);
                } else if (t % 3 == 1) {
                    DWORD type = 0;
                    std::vector<BYTE> data;
                    if (RegQueryValueRaw(base, "shared", &type, &data) == 0 && !Whole(data)) ++torn;
                    RegKeyInfo info;
                    RegQueryInfoKey(base, info);
                } else {
                    HKEY h = 0;
                    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &h) == 0) {
                        Walk(h, torn, seen, 4, false);
                        RegCloseKey(h);
                    }
                }
            }
        });
    }
    // The writer: values grow and shrink, keys come and go, flushes run.
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(RegSetValueRaw(base, "shared", REG_BINARY, Pattern(1 + (i * 37) % 200)), 0);
        std::string key = "K" + std::to_string(i % 17);
        HKEY k = 0;
        if (i % 5 == 4) {
            RegDeleteKey(base, key);
        } else if (RegCreateKeyEx(base, key, 0, KEY_ALL_ACCESS, &k) == 0) {
            RegSetValueRaw(k, "v" + std::to_string(i % 3), REG_BINARY, Pattern(i % 64));
            if (i % 7 == 0) RegDeleteValue(k, "v0");
            RegCloseKey(k);
        }
        if (i % 500 == 0) RegFlushKey(base);
    }
    done = true;
    for (auto& t : readers)
        t.join();
    RegCloseKey(base);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
    InstallSystem(nullptr);
    // What was written last is in the file and parses.
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
    DWORD size = 0;
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Conc", 0, KEY_READ, &h), 0);
    EXPECT_EQ(RegQueryValueEx(h, "shared", nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 1u + (2999u * 37u) % 200u);
    RegCloseKey(h);
    InstallSystem(nullptr);
}
