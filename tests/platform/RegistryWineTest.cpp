// The registry store against files that Wine itself wrote, and Wine reading
// what the store wrote. Needs the shared prefix of the test run.
#include "AnsiCodePage.h"
#include "Registry.h"
#include "RegistryStore.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineRegistryFile.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Paths are relative to the root of a Wine prefix; each of these must survive a parse and a
// rewrite byte for byte.
const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// Tests here read hive files straight from this prefix, but run Wine or open a store only on a
// copy or a private prefix, so one test's changes don't reach the next.
fs::path SharedPrefix() {
    return qstest::WinePrefix();
}

// Runs one Wine command on `prefix` in a UTF-8 locale (our arguments are
// UTF-8) and gives its exit code.
// A Wine program started while the previous one's wineserver is going down can fail
// once on a loaded machine; the commands here are repeatable, so one more try is safe.
int RunWineUtf8(const fs::path& prefix, std::vector<std::string> argv) {
    // The command runs through env, as in "env LC_ALL=C.UTF-8 wine reg ...". The vector is taken
    // by value, so the caller's list stays as it was.
    argv.insert(argv.begin(), {"env", "LC_ALL=C.UTF-8"});
    int code = qstest::RunWineForExitCode(prefix, argv);
    // Up to two further runs, three in all, ending at the first exit code of zero. Waiting for the
    // old server first keeps a retry from meeting the same shutdown; the code of the last run is
    // what the caller sees.
    for (int retry = 0; code != 0 && retry < 2; ++retry) {
        qstest::WaitForWineServer(prefix);
        code = qstest::RunWineForExitCode(prefix, argv);
    }
    return code;
}

// One value as its type and its raw bytes in registry layout, so that it can be compared directly
// with the data that was written through the store.
struct TExported {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Reads the values of a file written by "reg export" (UTF-16, version 5).
std::map<std::string, TExported> ReadExport(const fs::path& file) {
    std::string bytes = qstest::ReadFileBytes(file);
    std::u16string wide;
    // Starts at 2 to skip the byte order mark, then joins pairs with the low byte first. A lone
    // last byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) |
                                      (static_cast<BYTE>(bytes[i + 1]) << 8));
    std::string text = Utf16ToUtf8(wide);
    std::map<std::string, TExported> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only named values pass; the version line, key headers and blank lines are skipped. Keys
        // aren't recorded, so a name that occurs under two keys would keep its last value.
        if (line.empty() || line[0] != '"') continue;
        size_t p = 1;
        std::string name;
        // A backslash makes the next character literal, so an escaped quote in a name doesn't end
        // it.
        while (line[p] != '"') {
            if (line[p] == '\\') ++p;
            name += line[p++];
        }
        p += 2; // quote and '='
        TExported v;
        if (line[p] == '"') {
            std::string s;
            for (++p; line[p] != '"'; ++p) {
                if (line[p] == '\\') ++p;
                s += line[p];
            }
            v.type = REG_SZ;
            v.data = qstest::Utf16Data(Utf8ToUtf16(s), true);
        } else if (line.compare(p, 6, "dword:") == 0) {
            v.type = REG_DWORD;
            // The text has the highest digit first, the stored data the lowest byte first:
            // dword:12345678 becomes 78 56 34 12.
            unsigned long d = std::stoul(line.substr(p + 6), nullptr, 16);
            for (int i = 0; i < 4; ++i)
                v.data.push_back(static_cast<BYTE>(d >> (8 * i)));
        } else {
            v.type = REG_BINARY;
            // In "hex:" the fourth character is the colon and the type stays REG_BINARY. In
            // "hex(7):" it is a bracket, and the number after it is the type, itself in hex:
            // "hex(b)" gives 11, REG_QWORD.
            if (line[p + 3] == '(')
                v.type = static_cast<DWORD>(std::stoul(line.substr(p + 4), nullptr, 16));
            // The search starts at the value, so a colon inside the name can't be taken for the
            // one before the bytes.
            std::string list = line.substr(line.find(':', p) + 1);
            // Long data is wrapped, with a backslash at the end of each line that goes on. It is
            // dropped before the next line is joined; the indent of that line stays and is skipped
            // when the number is parsed.
            while (!list.empty() && list.back() == '\\' && std::getline(in, line)) {
                list.pop_back();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                list += line;
            }
            std::istringstream hex(list);
            // Blank pieces are passed over, and an empty list, as for a REG_NONE value without
            // data, gives no bytes at all.
            for (std::string b; std::getline(hex, b, ',');)
                if (b.find_first_not_of(' ') != std::string::npos)
                    v.data.push_back(static_cast<BYTE>(std::stoul(b, nullptr, 16)));
        }
        values[name] = v;
    }
    return values;
}

// One of every kind, with text outside ASCII.
struct TKind {
    // In the ANSI code page, as the registry calls take it; it has to go through AnsiToUtf8 before
    // a lookup in what ReadExport returns.
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};
// Serves both as the values to write and as the values expected back. The multi-string gives its
// length, 5, because the nulls inside would otherwise end the literal early. The 100 bytes of
// binary are enough to make an export wrap its lines.
std::vector<TKind> EveryKind() {
    return {
        {"Text", REG_SZ, qstest::Utf16Data(u"caf\u00e9 \u20ac \"q\" \\ \u0416", true)},
        {"Empty", REG_SZ, qstest::Utf16Data(u"", true)},
        {"Expand", REG_EXPAND_SZ, qstest::Utf16Data(u"%SystemRoot%\\x\u00e9", true)},
        {"Multi", REG_MULTI_SZ, qstest::Utf16Data(std::u16string(u"a\u00e9\0b\0", 5), true)},
        {"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Binary", REG_BINARY, std::vector<BYTE>(100, 0xAB)},
        {"None", REG_NONE, {}},
        {"BigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 5}},
        {"N\xE4me", REG_SZ, qstest::Utf16Data(u"\u00e4", true)},
    };
}

} // namespace

TEST(RegistryWine, EveryHiveFileWrittenAfreshIsIdenticalToWhatWineWrote) {
    QS_REQUIRE_WINE_PREFIX();
    for (const char* f : kHiveFiles) {
        SCOPED_TRACE(f);
        auto text = std::make_shared<const std::string>(qstest::ReadFileBytes(SharedPrefix() / f));
        TRegFileImage image;
        TRegFileError error;
        ASSERT_TRUE(ParseWineRegistry(text, image, error)) << error.line << ": " << error.message;
        // Both settings must give the same bytes, so a file can't pass merely because of what the
        // reuse setting does.
        for (bool reuse : {true, false}) {
            TRegFileOutput out;
            SerializeWineRegistry(*image.root, image.header, reuse, out);
            // The sizes are compared first because they make a short message. The texts are
            // compared inside EXPECT_TRUE so that a mismatch doesn't print two whole hives.
            ASSERT_EQ(out.text.size(), text->size()) << "reuse " << reuse;
            EXPECT_TRUE(out.text == *text) << "reuse " << reuse;
        }
    }
}

TEST(RegistryWine, TheStoreSavesEveryHiveOfWineAsItWas) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    qstest::CopyWinePrefix(SharedPrefix(), dir.Path());
    auto system = TWindowsSystem::Open(dir.Path());
    ASSERT_EQ(system->RegistryStatus(), "");
    // RegSaveKey works on the installed system, so each round installs one, saves one root to its
    // own file and compares that with the hive in the copied prefix.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        auto file = dir.Path() / ("saved-" + std::to_string(root));
        InstallSystem(std::move(system));
        ASSERT_EQ(RegSaveKey(root, file.string()), 0);
        system = nullptr;
        EXPECT_EQ(qstest::ReadFileBytes(file),
                  qstest::ReadFileBytes(dir.Path() /
                                        (root == HKEY_LOCAL_MACHINE ? "system.reg" : "user.reg")));
        // The installed system has to go before the same directory is opened again for the next
        // root, or for the walk after the loop.
        InstallSystem(nullptr);
        system = TWindowsSystem::Open(dir.Path());
    }
    // A whole walk visits every key that Wine wrote.
    InstallSystem(std::move(system));
    // A std::function, since a lambda needs a name to call itself. Each key counts itself plus its
    // subkeys, so a key with two leaves gives 3.
    std::function<size_t(HKEY)> count = [&](HKEY key) {
        size_t n = 1;
        std::string name;
        for (DWORD i = 0; RegEnumKeyEx(key, i, name) == 0; ++i) {
            HKEY sub = 0;
            // Opens a symbolic link as the link itself. Following it would count the target's keys
            // twice, or never end on a link that points back up.
            if (RegOpenKeyEx(key, name, REG_OPTION_OPEN_LINK, KEY_READ, &sub) == 0) {
                n += count(sub);
                RegCloseKey(sub);
            }
        }
        return n;
    };
    // A floor rather than an exact number; a walk that stopped early or lost whole branches would
    // fall below it.
    EXPECT_GT(count(HKEY_LOCAL_MACHINE), 8000u);
    InstallSystem(nullptr);
}

TEST(RegistryWine, WineReadsWhatTheStoreWroteAndTheStoreReadsWhatWineWrote) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    qstest::CopyWinePrefix(SharedPrefix(), dir.Path());
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    HKEY h = 0;
    // The same letter is one byte, E9, in the ANSI calls and two, C3 A9, in the UTF-8 arguments
    // given to Wine below.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\QsOurs\\Caf\xE9", 0, KEY_ALL_ACCESS, &h),
              0);
    for (const auto& k : EveryKind())
        ASSERT_EQ(RegSetValueRaw(h, k.name, k.type, k.data), 0);
    RegCloseKey(h);
    InstallSystem(nullptr); // flushed

    const auto exported = dir.Path() / "ours.reg";
    // Wine maps drive Z: to the root of the Unix file system, so the export lands in the temporary
    // directory.
    ASSERT_EQ(
        RunWineUtf8(dir.Path(), {"wine", "reg", "export", "HKCU\\Software\\QsOurs\\Caf\xC3\xA9",
                                 "Z:" + exported.string(), "/y"}),
        0);
    const std::string key = "HKCU\\Software\\QsWine\\\xC3\xA9t\xC3\xA9";
    // Each entry becomes one "reg add" of its own. The multi-string is passed as the four
    // characters a\0b, which reg splits at \0 into two strings.
    for (const std::vector<std::string>& add : std::vector<std::vector<std::string>>{
             {"/v", "n\xC3\xA2me", "/t", "REG_SZ", "/d", "d\xC3\xA0ta \xE2\x82\xAC"},
             {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"},
             {"/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%PATH%"},
             {"/v", "d", "/t", "REG_DWORD", "/d", "0xdeadbeef"},
             {"/v", "q", "/t", "REG_QWORD", "/d", "0x123456789"},
             {"/v", "b", "/t", "REG_BINARY", "/d", "00ff10"}}) {
        std::vector<std::string> argv = {"wine", "reg", "add", key};
        argv.insert(argv.end(), add.begin(), add.end());
        argv.push_back("/f");
        ASSERT_EQ(RunWineUtf8(dir.Path(), argv), 0) << add[1];
    }
    // The store can write only once the server has let go of the prefix, and what Wine added must
    // be in the hive file before it is opened.
    qstest::WaitForWineServer(dir.Path());
    auto values = ReadExport(exported);
    for (const auto& k : EveryKind()) {
        SCOPED_TRACE(k.name);
        std::string name = AnsiToUtf8(k.name);
        // Checked before the lookups, because indexing the map would quietly insert an empty value
        // for a missing name.
        ASSERT_TRUE(values.count(name));
        EXPECT_EQ(values[name].type, k.type);
        EXPECT_EQ(values[name].data, k.data);
    }

    InstallSystem(TWindowsSystem::Open(dir.Path()));
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\QsWine\\\xE9t\xE9", 0, KEY_READ, &h), 0);
    std::string keyName;
    // What the "reg add" commands must have stored. Numbers lie low byte first: 0x123456789
    // becomes 89 67 45 23 01 and three zero bytes.
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {"n\xE2me", REG_SZ, qstest::Utf16Data(u"d\u00e0ta \u20ac", true)},
        {"m", REG_MULTI_SZ, qstest::Utf16Data(std::u16string(u"a\0b\0", 4), true)},
        {"e", REG_EXPAND_SZ, qstest::Utf16Data(u"%PATH%", true)},
        {"d", REG_DWORD, {0xef, 0xbe, 0xad, 0xde}},
        {"q", REG_QWORD, {0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0}},
        {"b", REG_BINARY, {0x00, 0xff, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(RegQueryValueRaw(h, c.name, &type, &data), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    RegCloseKey(h);
    InstallSystem(nullptr);
}

TEST(RegistryWine, WhileWineRunsTheRegistryIsReadOnly) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    qstest::CopyWinePrefix(SharedPrefix(), dir.Path());
    // Ends by itself at the latest.
    ASSERT_EQ(qstest::RunWineForExitCode(dir.Path(), {"wineserver", "-p30"}), 0);
    // Wait until the server holds its lock.
    std::unique_ptr<TWindowsSystem> system;
    // Tries for about ten seconds, 100 times with 100 ms between. An empty status means the
    // server's lock wasn't seen yet; the last system opened is the one checked and installed
    // below.
    for (int i = 0; i < 100; ++i) {
        system = TWindowsSystem::Open(dir.Path());
        if (!system->RegistryStatus().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(system->RegistryStatus().find("Wine is running"), std::string::npos);
    InstallSystem(std::move(system));
    HKEY h = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Blocked", 0, KEY_ALL_ACCESS, &h),
              ERROR_ACCESS_DENIED);
    // The first command tells the server to end, the second returns once it has. Without the wait,
    // the check that follows could still find the lock held.
    ASSERT_EQ(qstest::RunWineForExitCode(dir.Path(), {"wineserver", "-k"}), 0);
    ASSERT_EQ(qstest::RunWineForExitCode(dir.Path(), {"wineserver", "-w"}), 0);
    // Looks again from within the system already installed; the status clears and writing works
    // without opening the prefix anew.
    CurrentSystem()->Registry().CheckOutside();
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Allowed", 0, KEY_ALL_ACCESS, &h), 0);
    RegCloseKey(h);
    InstallSystem(nullptr);
}

TEST(RegistryWine, AHiveCutShortAnywhereInsideALineIsRefusedAndNamed) {
    QS_REQUIRE_WINE_PREFIX();
    const std::string whole = qstest::ReadFileBytes(SharedPrefix() / "system.reg");
    ASSERT_GT(whole.size(), 1000u);
    // A fixed seed, so that a failing cut comes up again on the next run.
    std::mt19937 random(11);
    // From 1 to one less than the size: at least one byte is kept, which makes the look at cut - 1
    // valid, and at least one is lost.
    std::uniform_int_distribution<size_t> at(1, whole.size() - 1);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        size_t cut = at(random);
        if (whole[cut - 1] == '\n') continue; // a cut between lines reads as a shorter file
        SCOPED_TRACE("cut at " + std::to_string(cut));
        auto text = std::make_shared<const std::string>(whole.substr(0, cut));
        TRegFileImage image;
        TRegFileError error;
        ASSERT_FALSE(ParseWineRegistry(text, image, error));
        EXPECT_EQ(error.line,
                  static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) + 1);
        ++refused;
    }
    // Guards against a test that skips nearly everything: fewer than 100 of the 400 cuts may fall
    // between lines.
    EXPECT_GT(refused, 300);
    // The store opens read-only on such a file, names it, and leaves it whole.
    qstest::TempDir dir;
    qstest::CopyHiveFiles(SharedPrefix(), dir.Path());
    // Each tail stops inside a different kind of line: a number with four of its eight digits, a
    // key's time, binary data before its first byte, and the figure after a key's name.
    for (const char* tail : {"dword:0000", "#time=1d", "=hex:", "] 1"}) {
        SCOPED_TRACE(tail);
        // Starting a third of the way in leaves many good keys before the cut, so the refusal
        // can't depend on an almost empty file.
        size_t end = whole.find(tail, whole.size() / 3);
        ASSERT_NE(end, std::string::npos);
        const std::string cutText = whole.substr(0, end + std::strlen(tail));
        qstest::WriteFileBytes(dir.Path() / "system.reg", cutText);
        auto system = TWindowsSystem::Open(dir.Path());
        EXPECT_NE(system->RegistryStatus().find("system.reg, line"), std::string::npos)
            << system->RegistryStatus();
        InstallSystem(std::move(system));
        HKEY h = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\AfterCut", 0, KEY_ALL_ACCESS, &h),
                  ERROR_ACCESS_DENIED);
        InstallSystem(nullptr);
        // Compared after the system is gone, since closing it is when pending changes would be
        // written.
        EXPECT_EQ(qstest::ReadFileBytes(dir.Path() / "system.reg"), cutText);
    }
}

TEST(RegistryWine, Latin1LettersFoldAsWineFoldsThem) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    // Each capital and its small letter, plus the two signs, as two keys for Wine.
    std::u16string capitals, smalls;
    for (size_t i = 0; i < qstest::kLatin1Capitals.size(); ++i) {
        const char16_t capital = qstest::kLatin1Capitals[i], small = qstest::kLatin1Smalls[i];
        capitals += capital;
        // A table entry without a small form of its own is the multiplication sign, D7. It is
        // paired with the division sign, F7, which lies 20 hex above it just as é (E9) lies above
        // É (C9), so folding by that distance alone would wrongly join them.
        smalls += capital == small ? u'\u00F7' : small; // the signs
    }
    // Each pair writes one key with a value "upper" and one with a value "lower". If Wine folds
    // the two names, both values end up in a single key; if not, each key holds one.
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n";
    for (size_t i = 0; i < capitals.size(); ++i)
        for (auto [letter, value] : {std::pair{capitals[i], u"upper"}, {smalls[i], u"lower"}})
            text += u"[HKEY_CURRENT_USER\\Software\\QsFold\\x" + std::u16string(1, letter) +
                    u"]\r\n\"" + value + u"\"=dword:00000001\r\n\r\n";
    const fs::path file = dir.Path() / "fold.reg";
    qstest::WriteFileBytes(file, qstest::Utf16File(text));
    ASSERT_EQ(RunWineUtf8(prefix, {"wine", "reg", "import", qstest::WinePathOf(file)}), 0);
    qstest::WaitForWineServer(prefix);

    InstallSystem(TWindowsSystem::Open(prefix));
    for (size_t i = 0; i < capitals.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(capitals[i]));
        HKEY h = 0;
        // The letter's code is used directly as the ANSI byte of the name.
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER,
                               std::string("Software\\QsFold\\x") + static_cast<char>(capitals[i]),
                               0, KEY_READ, &h),
                  0);
        RegKeyInfo info;
        ASSERT_EQ(RegQueryInfoKey(h, info), 0);
        RegCloseKey(h);
        // For É and é the key holds both values, so the count is 2; for the two signs it is 1.
        // Wine's own result thus decides what RegSameName has to answer.
        const bool wineTakesThemForOne = info.values == 2;
        EXPECT_EQ(wineTakesThemForOne, capitals[i] != u'\u00D7');
        EXPECT_EQ(RegSameName(std::u16string(1, capitals[i]), std::u16string(1, smalls[i])),
                  wineTakesThemForOne);
    }
    InstallSystem(nullptr);
}

// Every key path of a hive file, as written (escaped, in Wine's order).
std::vector<std::string> KeyLines(const fs::path& file) {
    std::vector<std::string> keys;
    std::istringstream in(qstest::ReadFileBytes(file));
    // Keeps the text up to the first closing bracket and drops the time after it, which would
    // differ between two prefixes changed at different moments.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '[') keys.push_back(line.substr(0, line.find(']') + 1));
    return keys;
}

TEST(RegistryWine, ATreeDeleteRemovesWhatWinesOwnDeleteRemoves) {
    QS_REQUIRE_WINE_PREFIX();
    // Wine keeps a key of emoji in every prefix, which no ANSI code page holds.
    const std::string parent = "Control Panel\\International";
    qstest::TempDir ours, wines;
    // Two prefixes, so that the store and Wine each delete the same tree from their own.
    const fs::path ourPrefix = qstest::PrivateWinePrefix(ours.Path());
    const fs::path winePrefix = qstest::PrivateWinePrefix(wines.Path());
    // Makes sure the hard case is there. The key's name is written as the surrogate pair d83c
    // df0e, which is U+1F30E; a delete that found subkeys only by ANSI name could not reach it.
    ASSERT_NE(qstest::ReadFileBytes(ourPrefix / "user.reg")
                  .find("[Control Panel\\\\International\\\\\\xd83c\\xdf0e"),
              std::string::npos)
        << "no emoji key to delete";
    ASSERT_EQ(RunWineUtf8(winePrefix, {"wine", "reg", "delete", "HKCU\\" + parent, "/f"}), 0);
    qstest::WaitForWineServer(winePrefix);

    InstallSystem(TWindowsSystem::Open(ourPrefix));
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, parent), 0);
    // Ends the system, and so writes its changes, before the hive file is read.
    InstallSystem(nullptr);
    EXPECT_EQ(KeyLines(ourPrefix / "user.reg"), KeyLines(winePrefix / "user.reg"));
    // Equal lists alone would also pass if neither delete had done anything, so the tree must be
    // gone as well.
    for (const std::string& key : KeyLines(ourPrefix / "user.reg"))
        EXPECT_EQ(key.find("International"), std::string::npos) << key;
}
