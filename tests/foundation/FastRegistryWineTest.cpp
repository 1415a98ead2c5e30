/*
 * Checks TFastRegistry against Wine itself: the same registry data is read once through the layer
 * and once through Wine's reg tool, and the two results must agree. Both sides are reduced to a
 * TListing, Wine's by parsing reg's text and ours by walking the items of DumpKeyTree, so plain
 * vector comparison does the rest. The fixture keeps two copies, one opened in this process and
 * one for Wine to run on. The last test asks Wine nothing; it writes and deletes a tree and
 * compares the hive file's text before and after. A system has to be installed before a
 * TFastRegistry is used.
 */
#include "FastRegistry.h"

#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace win;

namespace {

// Runs `wine reg query key` on `prefix` and waits for its server.
std::string WineRegQuery(const std::filesystem::path& prefix, const std::string& key) {
    // The empty override disables both DLLs, so Wine does not stop to offer an install of Mono or
    // Gecko.
    const std::string output = qstest::RunWine(
        prefix, {"env", "WINEDLLOVERRIDES=mscoree,mshtml=", "wine", "reg", "query", key});
    qstest::WaitForWineServer(prefix);
    return output;
}

// `found` tells an existing key without content from a missing one, as both leave the lists empty.
struct TListing {
    bool found = false;
    std::vector<std::string> values;  // "name = text form of the data"
    std::vector<std::string> subKeys; // full paths
};

// The value as TFastRegistry shows it, from reg's display of it.
std::string TextForm(const std::string& type, const std::string& shown) {
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") return shown;
    // reg prints the number in hex and the layer shows it signed: 0xffffffff becomes "-1".
    if (type == "REG_DWORD")
        return std::to_string(static_cast<std::int32_t>(std::stoul(shown, nullptr, 16)));
    if (type == "REG_MULTI_SZ") {
        // reg joins the strings with "\0"; the stored list ends in an empty one.
        std::string text;
        size_t start = 0;
        // The separator is two visible characters, a backslash and a zero, hence the step of 2.
        // For one\0two the loop adds "one\r\n" and the return adds "two\r\n\r\n".
        for (size_t at; (at = shown.find("\\0", start)) != std::string::npos; start = at + 2)
            text += shown.substr(start, at - start) + "\r\n";
        return text + shown.substr(start) + "\r\n\r\n";
    }
    // Values of other types, REG_BINARY for one, are compared by name, with empty data expected
    // from the layer.
    return "";
}

// Reads the output line by line: the line equal to `key` opens its value block, a blank line
// closes it, and lines below `key` are subkeys. The comparison is exact, so `key` needs the full
// root name and the spelling that reg prints.
TListing ParseRegQuery(const std::string& output, const std::string& key) {
    TListing listing;
    std::istringstream in(output);
    std::string line;
    bool inValues = false;
    while (std::getline(in, line)) {
        // getline cuts at "\n" only; with the "\r" left on, neither the key line nor a blank line
        // would be recognised.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == key) {
            listing.found = inValues = true;
        } else if (line.empty()) {
            inValues = false;
        } else if (inValues && line.starts_with("    ")) {
            // The search starts after the indent, or a name beginning with "REG_" would be taken
            // for the type. For "    Path    REG_SZ    abc", typeAt is 8 and dataAt 18, which
            // gives "Path", "REG_SZ" and "abc".
            const size_t typeAt = line.find("    REG_", 4);
            const size_t dataAt = line.find("    ", typeAt + 4);
            std::string name = line.substr(4, typeAt - 4);
            if (name == "(Default)") name.clear();
            const std::string type = line.substr(typeAt + 4, dataAt - typeAt - 4);
            // Without a data column dataAt is npos; the type then runs to the end of the line,
            // because substr clamps its length.
            const std::string shown = dataAt == std::string::npos ? "" : line.substr(dataAt + 4);
            listing.values.push_back(name + " = " + TextForm(type, shown));
        } else if (line.starts_with(key + "\\")) {
            listing.subKeys.push_back(line);
        }
    }
    return listing;
}

class FastRegistryWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        qstest::CopyHiveFiles(qstest::WinePrefix(), copy.Path());
        // Wine asks a prefix of its own, which it may rewrite.
        winePrefix = qstest::PrivateWinePrefix(wineCopy.Path());
    }
    // Runs before the members are destroyed, even after a failed ASSERT, so the system is gone
    // while its directory still exists.
    void TearDown() override { InstallSystem(nullptr); }

    qstest::TempDir copy;
    qstest::TempDir wineCopy;
    std::filesystem::path winePrefix;
};

TEST_F(FastRegistryWineTest, DumpShowsWhatWineShows) {
    InstallSystem(TWindowsSystem::Open(copy.Path()));
    ASSERT_NE(CurrentSystem(), nullptr);
    for (const std::string key :
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion",
          "HKEY_CLASSES_ROOT\\.txt", "HKEY_CLASSES_ROOT\\.ini",
          "HKEY_CURRENT_USER\\Control Panel\\Desktop"}) {
        SCOPED_TRACE(key);
        const TListing wine = ParseRegQuery(WineRegQuery(winePrefix, key), key);

        TListing ours;
        TFastRegistry reg;
        ours.found = reg.OpenKey(key, false);
        TRegDataList list;
        reg.DumpKeyTree(list, false, -1);
        for (int i = 0; i < list.Count(); ++i) {
            const TRegDataItem item = list.GetItem(i);
            if (item.KeyOnly)
                ours.subKeys.push_back(item.KeyPath);
            else
                ours.values.push_back(item.ValueName + " = " + item.Data);
            EXPECT_EQ(item.KeyOnly ? item.KeyPath.substr(0, key.size()) : item.KeyPath, key);
        }
        // Vector equality also checks the order of the values, not just their presence.
        EXPECT_EQ(ours.found, wine.found);
        EXPECT_EQ(ours.values, wine.values);
        // Wine also lists volatile keys that its server makes at start and
        // never saves (NetworkCards); every saved subkey shows, in order.
        auto next = wine.subKeys.begin();
        // Each search resumes at the last match, which checks the order: with A, B, C from Wine,
        // ours may be A, C but not C, A.
        for (const std::string& subKey : ours.subKeys) {
            next = std::find(next, wine.subKeys.end(), subKey);
            EXPECT_NE(next, wine.subKeys.end()) << subKey;
        }
        // Leaves room for two volatile keys. The 2 is added on the left because subtracting it
        // from an unsigned size below 2 would wrap.
        EXPECT_GE(ours.subKeys.size() + 2, wine.subKeys.size());
    }
}

TEST_F(FastRegistryWineTest, DumpReachesTheKeyOfEmojiAsWineDoes) {
    const std::string intl = "HKEY_CURRENT_USER\\Control Panel\\International";
    const std::string output = qstest::RunWine(
        winePrefix, {"env", "LC_ALL=C.UTF-8", "WINEDLLOVERRIDES=mscoree,mshtml=", "wine", "reg",
                     "query", intl, "/s"});
    qstest::WaitForWineServer(winePrefix);
    // Wine's reg shows each UTF-16 unit it cannot convert as '?', the layer
    // each character: three emoji.
    const TListing wine = ParseRegQuery(output, intl + "\\??????");
    // An emoji takes two UTF-16 units, hence six marks here and three in the layer's path. Both
    // asserts guard the comparison below, since two empty lists would agree as well.
    ASSERT_TRUE(wine.found) << output;
    ASSERT_FALSE(wine.values.empty());

    InstallSystem(TWindowsSystem::Open(copy.Path()));
    ASSERT_NE(CurrentSystem(), nullptr);
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey(intl, false));
    TRegDataList list;
    EXPECT_EQ(reg.DumpKeyTree(list, true, -1), 1);
    TListing ours;
    for (int i = 0; i < list.Count(); ++i) {
        const TRegDataItem item = list.GetItem(i);
        // The recursive dump also returns the other keys and values under `intl`; only those at
        // exactly this path count.
        if (item.KeyPath != intl + "\\???") continue;
        if (item.KeyOnly)
            ours.found = true;
        else
            ours.values.push_back(item.ValueName + " = " + item.Data);
    }
    EXPECT_TRUE(ours.found);
    EXPECT_EQ(ours.values, wine.values);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The key of a "[key] stamp" line, or empty.
std::string HeaderKey(const std::string& line) {
    if (!line.starts_with("[")) return {};
    // For "[Software] 17", `end` is 9 and the 8 characters after the bracket are the key.
    const size_t end = line.find("] ");
    return end == std::string::npos ? std::string() : line.substr(1, end - 1);
}

// Every line the same, except the time stamps of the `changed` keys.
void ExpectSameApartFromStamps(const std::string& before, const std::string& after,
                               const std::set<std::string>& changed) {
    const std::vector<std::string> a = Lines(before), b = Lines(after);
    // Must stop here on a mismatch, as the loop indexes `b` by the size of `a`.
    ASSERT_EQ(a.size(), b.size());
    std::string key;
    for (size_t i = 0; i < a.size(); ++i) {
        // Remembers the section, because a "#time=" line does not name its key. Before the first
        // header `key` is empty, so a difference there fails unless `changed` holds an empty name.
        if (!HeaderKey(a[i]).empty()) key = HeaderKey(a[i]);
        if (a[i] == b[i]) continue;
        const bool stamp = (HeaderKey(a[i]) == key && HeaderKey(b[i]) == key) ||
                           (a[i].starts_with("#time=") && b[i].starts_with("#time="));
        EXPECT_TRUE(stamp && changed.count(key)) << "line " << i + 1 << ":\n"
                                                 << a[i] << "\n"
                                                 << b[i];
    }
}

TEST_F(FastRegistryWineTest, TreeWrittenAndDeletedLeavesTheHiveAsItWas) {
    struct Case {
        const char* root;
        const char* file;
    } cases[] = {{"HKEY_LOCAL_MACHINE", "system.reg"}, {"HKEY_CURRENT_USER", "user.reg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const std::string before = qstest::ReadFileBytes(copy.Path() / c.file);
        InstallSystem(TWindowsSystem::Open(copy.Path()));
        ASSERT_NE(CurrentSystem(), nullptr);
        ASSERT_EQ(CurrentSystem()->RegistryStatus(), "");
        {
            // The block ends `reg` before the system it works on is removed.
            TFastRegistry reg;
            ASSERT_TRUE(
                reg.OpenKey(std::string(c.root) + "\\Software\\Quill Wine Test\\A\\B", true));
            EXPECT_EQ(reg.WriteString("@", "default"), ERROR_SUCCESS);
            EXPECT_EQ(reg.WriteMultiString("Lines", "one\r\ntwo"), ERROR_SUCCESS);
            EXPECT_TRUE(reg.CreateKey("C\\D"));
            ASSERT_TRUE(reg.OpenKey("\\Software\\Quill Wine Test", false));
            const DWORD number = 7;
            EXPECT_EQ(reg.PutData("Number", &number, TRegistryDataKind::rdInteger, 4), 0);
            // Proves that the tree reached the disk; otherwise the final comparison would also
            // pass if nothing had ever been written.
            CurrentSystem()->Flush();
            EXPECT_NE(qstest::ReadFileBytes(copy.Path() / c.file).find("Quill Wine Test"),
                      std::string::npos);

            reg.CloseKey();
            EXPECT_EQ(reg.DeleteKeyTreeEx("\\Software\\Quill Wine Test"), ERROR_SUCCESS);
            EXPECT_FALSE(reg.KeyExists("\\Software\\Quill Wine Test"));
        }
        InstallSystem(nullptr); // flushes
        // Only Software gains and loses a direct subkey, so only its stamps may differ.
        ExpectSameApartFromStamps(before, qstest::ReadFileBytes(copy.Path() / c.file),
                                  {"Software"});
    }
}

} // namespace
