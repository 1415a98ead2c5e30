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

namespace {

// A machine hive as another program writes it: "shared" holds `length`
// bytes of the pattern; key "Gone" is there only when `withGone`.
std::string OutsideHive(size_t length, bool withGone) {
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(static_cast<BYTE>(length)));
        hex += (i ? "," : "") + std::string(b);
    }
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
                       "#arch=win64\n\n[Software\\\\Conc] 1797621915\n#time=1dd8f25829d19ec\n"
                       "\"shared\"=hex:" +
                       hex + "\n";
    if (withGone)
        text += "\n[Software\\\\Conc\\\\Gone] "
                "1797621915\n#time=1dd8f25829d19ec\n\"v\"=dword:00000001\n";
    return text;
}

void ReplaceFromOutside(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temp = file.string() + ".outside";
    qstest::WriteFileBytes(temp, text);
    std::filesystem::rename(temp, file);
}

} // namespace

TEST(RegistryConcurrency, HiveReplacedOutsideWhileReadersReadAndAnotherHiveIsWritten) {
    qstest::TempDir dir;
    const auto system = dir.Path() / "system.reg";
    qstest::WriteFileBytes(system, OutsideHive(8, true));
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    RegistryStore& store = CurrentSystem()->Registry();
    HKEY conc = 0, gone = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Conc", 0, KEY_READ, &conc), 0);
    ASSERT_EQ(RegOpenKeyEx(conc, "Gone", 0, KEY_READ, &gone), 0);

    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, lost{0}, reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!done) {
                DWORD type = 0;
                std::vector<BYTE> data;
                // A handle held across reloads keeps naming the key.
                if (RegQueryValueRaw(conc, "shared", &type, &data) != 0)
                    ++lost;
                else if (data.empty() || !Whole(data))
                    ++torn;
                ++reads;
                if (t % 2) {
                    std::atomic<long> seen{0};
                    Walk(HKEY_LOCAL_MACHINE, torn, seen, 0, true);
                    HKEY h = 0;
                    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Conc\\Gone", 0, KEY_READ, &h) ==
                        0)
                        RegCloseKey(h);
                }
            }
        });
    // The writer works on the user's hive, whose flushes race the reloads.
    threads.emplace_back([&] {
        HKEY u = 0;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Writer", 0, KEY_ALL_ACCESS, &u) != 0) {
            ++lost;
            return;
        }
        for (int i = 0; !done; ++i) {
            if (RegSetValueRaw(u, "n", REG_BINARY, Pattern(1 + i % 100)) != 0) ++lost;
            if (i % 50 == 0) RegFlushKey(u);
        }
        RegCloseKey(u);
    });
    // Another program replaces the machine hive again and again.
    for (int i = 0; i < 60; ++i) {
        ReplaceFromOutside(system, OutsideHive(1 + i % 40, i % 2 == 0));
        store.CheckOutside();
        if (i % 7 == 0) store.Flush();
    }
    ReplaceFromOutside(system, OutsideHive(33, false));
    store.CheckOutside();
    done = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");

    // What the other program wrote last is what is read, through the old
    // handle too; the key it removed answers as deleted.
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(RegQueryValueRaw(conc, "shared", &type, &data), 0);
    EXPECT_EQ(data, Pattern(33));
    EXPECT_EQ(RegQueryValueRaw(gone, "v", &type, &data), ERROR_KEY_DELETED);
    std::string name;
    EXPECT_EQ(RegEnumKeyEx(gone, 0, name), ERROR_KEY_DELETED);
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyEx(conc, "Gone", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    RegCloseKey(gone);
    RegCloseKey(conc);
    // Our own writes reached the user's file; the machine's file is the other
    // program's, untouched.
    InstallSystem(nullptr);
    EXPECT_EQ(qstest::ReadFileBytes(system), OutsideHive(33, false));
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Writer", 0, KEY_READ, &h), 0);
    EXPECT_EQ(RegQueryValueRaw(h, "n", &type, &data), 0);
    RegCloseKey(h);
    InstallSystem(nullptr);
}
