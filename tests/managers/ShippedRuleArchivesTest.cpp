// The rule archives that ship in the settings folder ("MetaDB.xdat",
// "HistoryCleaner.xdat"), as the build enciphered them from data/archives:
// they open with the configured passwords, hold what their sources hold, and
// name only keys that belong to one program and that the cleaner may touch.
#include "AnsiText.h"
#include "DataArchiveManagerUnit.h"
#include "FastRegistry.h"
#include "OpenedSystem.h"
#include "RuleArchives.h"
#include "StringToolsUnit.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

// The cleaner's rules, once that layer holds them.
#if __has_include("RegCleanerRules.h")
#include "RegCleanerRules.h"
// Decided at compile time: with the header found, IsProtectedKey forwards to the cleaner's own
// rule; otherwise the copy written out below stands in. The tests call IsProtectedKey in both
// cases and need no change.
#define QS_CLEANER_RULES 1
#endif

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Both directories come from build macros: the enciphered archives are read from the first, the
// plain-text sources they are compared with from the second.
const std::string BuiltData = QS_BUILT_DATA;
const std::string Sources = QS_ARCHIVE_SOURCES;

std::string SourceName(TRuleArchiveKind kind) {
    return kind == TRuleArchiveKind::MetaDb ? "MetaDB.txt" : "HistoryCleaner.txt";
}

// A failed load is recorded with EXPECT, not ASSERT, so the archive is still returned and the
// caller goes on with whatever it holds. Later failures in the same test may only follow from this
// one.
TDataArchiveManager LoadBuilt(TRuleArchiveKind kind) {
    const TRuleArchiveInfo& info = RuleArchiveInfo(kind);
    TDataArchiveManager archive;
    EXPECT_TRUE(archive.LoadFromHostFile(BuiltData + "/" + std::string(info.FileName),
                                         info.Password.Default));
    return archive;
}

std::vector<std::string> Names(const TDataArchiveManager& archive) {
    // Held in a local so that begin and end come from one and the same list.
    const auto names = archive.GetArchiveNames();
    return {names->begin(), names->end()};
}

// Values "0", "1", ... of a section up to the first gap.
std::vector<std::string> Numbered(const TDataArchiveManager& m, const std::string& archive,
                                  const std::string& section) {
    // An empty value ends the walk, so a blank entry stops it just as a missing one does. With
    // entries "0", "1" and "3" the result has two values and "3" is never reached; the sources
    // test compares this size with the section's entry count to catch that.
    std::vector<std::string> values;
    for (int i = 0;; ++i) {
        std::string value = m.ReadValue(archive, section, std::to_string(i));
        if (value.empty()) return values;
        values.push_back(std::move(value));
    }
}

// One registry value named by a rule: Key is the path of the key that holds it, Name the value
// inside that key.
struct TValueRule {
    std::string Key, Name;
};
std::vector<TValueRule> ValueRules(const TDataArchiveManager& m, const std::string& archive) {
    std::vector<TValueRule> rules;
    // Value rules are sections of their own, "e0", "e1" and so on, each with the key path under
    // "k" and the value name under "e". As in Numbered, the first missing number ends the list.
    for (int i = 0; m.IndexOfSection(archive, "e" + std::to_string(i)) >= 0; ++i) {
        const std::string section = "e" + std::to_string(i);
        rules.push_back({m.ReadValue(archive, section, "k"), m.ReadValue(archive, section, "e")});
    }
    return rules;
}

// The history rules' keys, relative to the registry roots.
std::vector<std::string> HistoryKeys(const TDataArchiveManager& m, const std::string& archive) {
    // A section counts as a registry rule when its name contains "REG" in any letter case. One
    // without a "Key" entry still adds an empty string, so the size of the result is the number of
    // such sections.
    std::vector<std::string> keys;
    const auto sections = m.GetSectionNames(archive);
    for (const std::string& section : *sections)
        if (UpperCase(section).find("REG") != std::string::npos)
            keys.push_back(
                Trim(GetEntryValue("Key", m.GetSectionEntries(archive, section)->Text(), "")));
    return keys;
}

// Substring test that ignores letter case, as registry paths do.
bool Has(std::string_view text, std::string_view sub) {
    return UpperCase(text).find(UpperCase(sub)) != std::string::npos;
}

std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        // On the last part find returns npos, and the huge count passed to substr is cut to the
        // end of the text. "A\B" gives "A" and "B"; "A\" gives "A" and an empty part. Even empty
        // input yields one part, so callers may take [0] or back() without a check.
        const std::size_t slash = path.find('\\', start);
        parts.emplace_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The cleaner's rule for keys that are never reported nor removed. Until the
// cleaner layer holds it, it is written out here from its definition.
#if QS_CLEANER_RULES
bool IsProtectedKey(std::string_view key) {
    return IsProtectedRegKey(key);
}
#else
// Accepts only a full path from a long root name. Short forms such as "HKLM\Software\X" fail the
// "HKEY_" prefix, and a bare root fails for want of a backslash.
bool IsWellFormedKeyPathCopy(std::string_view text) {
    const std::string t = Trim(text);
    if (t.size() <= 2 || !SameText(t.substr(0, 5), "HKEY_") || t.find('\\') == std::string::npos)
        return false;
    // A second "HKEY_" further along means two paths run together or one nested in the other, so
    // exactly one is allowed.
    if (CountSubText("HKEY_", UpperCase(t), true) != 1) return false;
    if (t.find("\\\\") != std::string::npos || t.find("\\ \\") != std::string::npos) return false;
    // A single trailing backslash is dropped first; otherwise it would leave an empty last part
    // and the path would be refused below.
    const std::vector<std::string> parts = Components(WithoutTrailingBackslash(t));
    bool root = false;
    for (const char* name : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                             "HKEY_USERS", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"})
        root = root || SameText(parts[0], name);
    // The first part must be a whole root name. "HKEY_OTHER\X" gets past the prefix test above but
    // stops here.
    if (!root) return false;
    for (const std::string& part : parts)
        if (Trim(part).empty()) return false;
    return true;
}

bool IsProtectedRegKeyCopy(std::string_view key) {
    // Anything that cannot be read as a key path counts as protected, so a malformed rule is kept
    // away from the registry instead of being let through.
    if (!IsWellFormedKeyPathCopy(key)) return true;
    const std::string path = WithoutTrailingBackslash(Trim(key));
    const std::size_t slash = path.find('\\');
    // Reached by a root with a trailing backslash: "HKEY_CURRENT_USER\" is well formed because it
    // has a backslash, but none is left once that one is stripped.
    if (slash == std::string::npos) return true;
    // The checks below look at three different strings: the whole path, `rest` without the root,
    // and `second`, the first part under the root. Which one is used decides how far a word
    // reaches.
    const std::string rest = path.substr(slash + 1);
    const std::string second = Components(rest)[0];
    // Matched anywhere inside the first part under the root, so "exefile" protects
    // HKEY_CLASSES_ROOT\exefile\shell and everything else below that key.
    for (const char* word : {"exefile", "scrfile", "comfile", "batfile", "piffile", "htafile",
                             "htcfile", "regfile", ".scf", "device"})
        if (Has(second, word)) return true;
    if (Has(path, "classes\\HKEY_CLASSES_ROOT\\") || Has(path, "FileExts\\OpenWithList"))
        return true;
    // Compared with the whole remainder, so only the key itself is protected and not what lies
    // below it: Software\Microsoft is refused, Software\Microsoft\Office is not refused by this
    // list. The root plays no part, so an entry holds under each of them.
    for (const char* whole : {"software",
                              "software\\Microsoft",
                              "software\\Microsoft\\Windows",
                              "software\\Microsoft\\Windows\\CurrentVersion",
                              "software\\Microsoft\\WindowsNT",
                              "AppEvents",
                              "Console",
                              "Control Panel",
                              "Identities",
                              "Printers",
                              "Software\\Policies",
                              "Software\\ZIDidizov",
                              "Hardware",
                              "Sam",
                              "System",
                              "Applications",
                              "clsid",
                              "progid",
                              "appid",
                              "TypeLib",
                              "Interface",
                              "*",
                              "Component Categories",
                              "Folder",
                              "Applications\\.exe",
                              "Applications\\.dll",
                              "Applications\\.com",
                              "Applications\\.hta",
                              "Applications\\.htc",
                              "Applications\\unins000.exe"})
        if (SameText(rest, whole)) return true;
    // Here the first part must equal the word, and whatever follows it is protected too:
    // HKEY_CLASSES_ROOT\.exe\shell matches through its second part ".exe".
    for (const char* whole : {".exe", "exefile", "jtpfile", "comfile", "cmdfile", "htafile",
                              "htcfile", "regfile", ".jtp", "jtp", "curfile"})
        if (SameText(second, whole)) return true;
    // Directly below HKEY_USERS stands a whole user's hive. HKEY_USERS\S-1-5-21 has one backslash
    // and is protected; HKEY_USERS\S-1-5-21\Software has two and goes on to the next checks.
    if (SameText(path.substr(0, 10), "HKEY_USERS") && CountSubText("\\", path, true) < 2)
        return true;
    const std::string upper = UpperCase(path);
    for (const char* tail : {"\\.htc", "\\.hta", "\\.bat", "\\.cpl", "\\.cmd", "\\.dll", "\\.vxd",
                             "\\.exe", "\\.cur"}) {
        // The tail has to close the path. In HKEY_CURRENT_USER\Software\.exe it is found at 26,
        // and 26 + 5 is the length, 31. Applications\vlc.exe does not match, because the tail
        // starts with the backslash and the dot right after it.
        const std::size_t at = upper.find(UpperCase(tail));
        if (at != std::string::npos && at + std::string_view(tail).size() == upper.size())
            return true;
    }
    for (const char* word :
         {"exefile", "dllfile", "batfile", "cmdfile", "cplfile", "htafile", "htcfile", "vxdfile"})
        if (Has(path, word)) return true;
    // A path with spaces is judged again without them, which is how "Windows NT" meets the entry
    // "software\Microsoft\WindowsNT". The first pass must come before this, since entries such as
    // "Control Panel" match only with their space. The recursion ends because the shortened path
    // has no space left.
    if (path.find(' ') != std::string::npos) return IsProtectedRegKeyCopy(RemoveChar(path, ' '));
    return false;
}

bool IsProtectedKey(std::string_view key) {
    return IsProtectedRegKeyCopy(key);
}
#endif

TEST(ShippedRuleArchivesTest, TheProtectedKeyRuleDecidesAsItShould) {
    // Pairs of a key and whether it must be protected. They run against whichever rule was
    // compiled in, so the copy and the cleaner's own rule are held to the same answers.
    const std::pair<const char*, bool> cases[] = {
        {"HKEY_CURRENT_USER\\Software\\WinRAR", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT", true}, // without its space
        {"HKEY_CLASSES_ROOT\\Applications", true},
        {"HKEY_CLASSES_ROOT\\Applications\\vlc.exe", false},
        {"HKEY_CLASSES_ROOT\\.exe", true},
        {"HKEY_CLASSES_ROOT\\exefile\\shell", true},
        {"HKEY_USERS\\S-1-5-21", true},
        {"HKEY_USERS\\S-1-5-21\\Software", false},
        {"HKEY_CURRENT_USER\\Software\\\\X", true}, // not well formed
        {"HKLM\\Software\\X", true},
        {"HKEY_CURRENT_USER", true},
    };
    for (const auto& [key, protectedKey] : cases)
        EXPECT_EQ(IsProtectedKey(key), protectedKey) << key;
}

// ---

TEST(ShippedRuleArchivesTest, BothArchivesOpenWithTheirPasswordsAndHoldTheirSources) {
    for (TRuleArchiveKind kind : {TRuleArchiveKind::MetaDb, TRuleArchiveKind::HistoryCleaner}) {
        SCOPED_TRACE(SourceName(kind));
        const std::string source = qstest::ReadFileBytes(Sources + "/" + SourceName(kind));
        const TDataArchiveManager archive = LoadBuilt(kind);
        // Compared as text without any normalising here, so differing line ends or a lost last
        // line fail as well.
        EXPECT_EQ(archive.Lines.Text(), source);
        EXPECT_TRUE(CheckRuleArchive(archive, kind).empty());

        // Counted on the source text itself: one "[[name]]" per program.
        TStringList lines;
        lines.SetText(source);
        std::set<std::string> headers;
        int rules = 0;
        for (const std::string& line : lines) {
            // rfind with position 0 tests only the start of the line. "[[WinRAR]]" has 10
            // characters, and taking 6 from position 2 drops both pairs of brackets and leaves
            // "WinRAR".
            if (line.rfind("[[", 0) == 0) headers.insert(line.substr(2, line.size() - 4));
            // A program header such as "[[Regsomething]]" is not counted, because its second
            // character is another bracket.
            if (line.rfind("[Reg", 0) == 0) ++rules;
        }
        const std::vector<std::string> names = Names(archive);
        // The sets show that the names agree but hide repeats; the size check that follows brings
        // those out.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), headers);
        EXPECT_EQ(names.size(), headers.size()); // no program twice
        if (kind == TRuleArchiveKind::MetaDb) {
            // A lower bound, so that an archive with few or no programs cannot pass merely because
            // the loop has little to check.
            EXPECT_GE(names.size(), 100u);
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                // Both readers' layouts, for the same program and the same keys.
                EXPECT_EQ(archive.ReadValue(name, "H", "Software"), name);
                EXPECT_EQ(archive.ReadValue(name, "Header", "Software"), name);
                const std::vector<std::string> trace = Numbered(archive, name, "k");
                const std::vector<std::string> list = Numbered(archive, name, "Keys");
                // Compared as sets: the two lists may differ in order, but a key present in only
                // one of them fails.
                EXPECT_EQ(std::set<std::string>(trace.begin(), trace.end()),
                          std::set<std::string>(list.begin(), list.end()));
                int entries = 0; // every entry is one of the numbered keys: no gaps
                // Counts the section's non-empty lines. With "0", "1" and "3" there are 3 entries
                // but only 2 in `trace`, so the gap shows up as a mismatch.
                const auto section = archive.GetSectionEntries(name, "k");
                for (const std::string& line : *section)
                    entries += !line.empty();
                EXPECT_EQ(entries, int(trace.size()));
            }
        } else {
            EXPECT_GE(names.size(), 40u);
            int read = 0;
            for (const std::string& name : names) {
                EXPECT_EQ(archive.ReadValue(name, "Header", "Software"), name);
                read += int(HistoryKeys(archive, name).size());
            }
            // Ties HistoryKeys to the source text: as many rules must be read, over all programs,
            // as there are "[Reg" lines. A section it skipped or a rule lost in the archive makes
            // the sums differ.
            EXPECT_EQ(read, rules);
        }
    }
}

// The trace scan expands "HKLM", "HKCU", "HKUS", "HKCR" and "%...%" groups
// wherever they stand; the shipped keys hold none, so what is checked below
// is what the scan opens.
TEST(ShippedRuleArchivesTest, EveryKeyPassesTheProtectedKeyCheck) {
    // Looks for the short root names in any letter case, and for even a single percent sign.
    auto noMacros = [](const std::string& text) {
        for (const char* macro : {"HKLM", "HKCU", "HKUS", "HKCR", "%"})
            if (Has(text, macro)) return false;
        return true;
    };
    const TDataArchiveManager meta = LoadBuilt(TRuleArchiveKind::MetaDb);
    for (const std::string& name : Names(meta)) {
        SCOPED_TRACE(name);
        std::vector<std::string> keys = Numbered(meta, name, "k");
        for (const std::string& key : Numbered(meta, name, "Keys"))
            keys.push_back(key);
        // The keys of value rules join the list and get both checks. The value names get only the
        // macro check, since they are not paths.
        for (const TValueRule& value : ValueRules(meta, name)) {
            keys.push_back(value.Key);
            EXPECT_TRUE(noMacros(value.Name)) << value.Name;
        }
        for (const std::string& key : keys) {
            EXPECT_TRUE(noMacros(key)) << key;
            EXPECT_FALSE(IsProtectedKey(key)) << key;
        }
    }
    // A history key stands for itself under every root; one "*" for any subkey.
    const TDataArchiveManager history = LoadBuilt(TRuleArchiveKind::HistoryCleaner);
    for (const std::string& name : Names(history))
        for (std::string key : HistoryKeys(history, name)) {
            SCOPED_TRACE(name + ": " + key);
            EXPECT_LE(CountSubText("*", key, true), 1);
            // The wildcard becomes a sample subkey, so that the protection rule judges a concrete
            // path: A\*\B is tested as A\12.0\B.
            if (const std::size_t star = key.find('*'); star != std::string::npos)
                key.replace(star, 1, "12.0");
            // Each root ends in a backslash because the history keys are relative. HKEY_USERS
            // carries a user's SID, since a one-part key placed directly under that root would
            // count as protected for its depth alone.
            for (const char* root :
                 {"HKEY_LOCAL_MACHINE\\", "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",
                  "HKEY_CURRENT_CONFIG\\", "HKEY_USERS\\S-1-5-21-1-2-3-1000\\"})
                EXPECT_FALSE(IsProtectedKey(root + key)) << root;
        }
}

// Keys that hold the settings of many programs or of the system itself.
const char* const SharedKeys[] = {
    "HKEY_LOCAL_MACHINE\\Software\\Classes",
    "HKEY_LOCAL_MACHINE\\Software\\Clients\\StartMenuInternet",
    "HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail",
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\12.0\\Common",
    "HKEY_CURRENT_USER\\Software\\Classes",
    "HKEY_CURRENT_USER\\Control Panel",
    "HKEY_CLASSES_ROOT\\Applications",
    "HKEY_CLASSES_ROOT\\CLSID",
    "HKEY_CLASSES_ROOT\\*",
};

// `a` is `b` or one of the keys above it.
bool AtOrAbove(const std::string& a, const std::string& b) {
    // The added backslash makes the prefix end on a whole part: Software\Win is not above
    // Software\WinRAR, because "SOFTWARE\WIN\" does not start "SOFTWARE\WINRAR\". Equal keys
    // match, hence "at or above".
    const std::string upperA = UpperCase(a) + "\\";
    return (UpperCase(b) + "\\").rfind(upperA, 0) == 0;
}

TEST(ShippedRuleArchivesTest, NoRuleNamesAKeySharedByProgramsOrByTheSystem) {
    // Every key a rule removes or empties, by program.
    std::map<std::string, std::vector<std::string>> metaKeys, historyKeys;
    const TDataArchiveManager meta = LoadBuilt(TRuleArchiveKind::MetaDb);
    std::map<std::string, std::string> runValues; // "key : value name" -> program
    for (const std::string& name : Names(meta)) {
        // A reference into the map, so the keys gathered here are also the ones the comparison at
        // the end of the test goes through.
        std::vector<std::string>& keys = metaKeys[name];
        keys = Numbered(meta, name, "k");
        for (const std::string& key : Numbered(meta, name, "Keys"))
            keys.push_back(key);
        // A value lies in the program's own keys, or is the program's own
        // value in a Run key.
        for (const TValueRule& value : ValueRules(meta, name)) {
            // A value is the program's own if its key is one of the program's keys or lies below
            // one. Those values need no further check, as the keys are checked themselves.
            bool own = false;
            for (const std::string& key : keys)
                own = own || AtOrAbove(key, value.Key);
            if (own) continue;
            EXPECT_TRUE(SameText(Components(value.Key).back(), "Run")) << name << ": " << value.Key;
            // Stored in upper case, so two spellings of one Run value collide. When emplace finds
            // the entry taken, `added` is false and `at` points to the program that claimed it
            // first, which the message names.
            const auto [at, added] =
                runValues.emplace(UpperCase(value.Key + " : " + value.Name), name);
            EXPECT_TRUE(added) << value.Name << " of " << name << " and " << at->second;
        }
    }
    const TDataArchiveManager history = LoadBuilt(TRuleArchiveKind::HistoryCleaner);
    for (const std::string& name : Names(history))
        for (std::string key : HistoryKeys(history, name)) {
            // The sample version matches the one in SharedKeys: a rule for
            // Software\Microsoft\Office\*\Common turns into the very key listed there and is
            // caught.
            if (const std::size_t star = key.find('*'); star != std::string::npos)
                key.replace(star, 1, "12.0");
            // Put under a root so that the relative history keys can be compared with the full
            // paths in SharedKeys.
            historyKeys[name].push_back("HKEY_CURRENT_USER\\" + key);
        }

    // Each table is compared only with itself: a program's trace keys and its history keys may
    // overlap, and so may those of two programs across the tables.
    for (const auto* table : {&metaKeys, &historyKeys})
        for (const auto& [name, keys] : *table)
            for (const std::string& key : keys) {
                SCOPED_TRACE(name + ": " + key);
                // The direction matters. A rule may name a key below a shared one, such as
                // Uninstall\WinRAR, but not the shared key itself nor one above it, since removing
                // that would take the shared key along.
                for (const char* shared : SharedKeys)
                    EXPECT_FALSE(AtOrAbove(key, shared)) << shared;
                for (const auto& [other, otherKeys] : *table) {
                    // A program may list a key together with its own subkeys. For different
                    // programs both orders come up in these loops, so a key above another
                    // program's key is found whichever of the two is visited first.
                    if (other == name) continue;
                    for (const std::string& otherKey : otherKeys)
                        EXPECT_FALSE(AtOrAbove(key, otherKey)) << other;
                }
            }
}

bool Opens(const std::string& key) {
    // A new registry object for each key, so no open key carries over from one call to the next.
    // The demo test calls this only after it has opened the demo system.
    TFastRegistry registry;
    return registry.OpenKeyReadOnly(key);
}

// The demo system's programs that the rules know (data/demo-system/PLANTED.md):
// exactly the keys it planted for each are the ones the traces name.
TEST(ShippedRuleArchivesTest, TheDemoSystemsTracesAreKeysTheRulesName) {
    // Without the marker file there is nothing to compare with, so the test is skipped, not
    // failed.
    if (!std::filesystem::exists(win::DemoPrefix() / ".quillstone-demo"))
        GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
    win::OpenOptions options;
    // Must be set before Open receives the options; the test only looks keys up.
    options.readOnly = true;
    qstest::OpenedSystem system;
    system.Open(win::DemoPrefix(), options);
    // The prefixes end in a backslash so that a key name can be appended directly.
    const std::string lm = "HKEY_LOCAL_MACHINE\\Software\\";
    const std::string uninstall = lm + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string appPaths = lm + "Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    const std::string cu = "HKEY_CURRENT_USER\\Software\\";
    const std::string cr = "HKEY_CLASSES_ROOT\\";
    const std::map<std::string, std::set<std::string>> planted = {
        {"Notepad++",
         {lm + "Notepad++", uninstall + "Notepad++", appPaths + "notepad++.exe",
          cr + "Applications\\notepad++.exe"}},
        {"WinRAR",
         {lm + "WinRAR", cu + "WinRAR", uninstall + "WinRAR archiver", appPaths + "WinRAR.exe",
          cr + "WinRAR"}},
        {"Winamp",
         {cu + "Winamp", uninstall + "Winamp", cr + "Applications\\winamp.exe",
          cr + "Winamp.File"}},
    };
    const TDataArchiveManager meta = LoadBuilt(TRuleArchiveKind::MetaDb);
    for (const auto& [program, keys] : planted) {
        SCOPED_TRACE(program);
        std::set<std::string> opened;
        // The rules list more places than one installation uses; only the keys that open are kept,
        // in the rule's own spelling.
        for (const std::string& key : Numbered(meta, program, "k"))
            if (Opens(key)) opened.insert(key);
        // Equality works both ways: a planted key that no rule names fails, and so does a key that
        // opens but is not listed above. For WinRAR exactly five must open. The strings are
        // compared with letter case, so the rules must spell the paths as they stand here.
        EXPECT_EQ(opened, keys);
    }
    // WinRAR's history: both of its lists.
    const TDataArchiveManager history = LoadBuilt(TRuleArchiveKind::HistoryCleaner);
    // The keys are used as they stand, with no wildcard replaced, and looked up under the current
    // user.
    for (const std::string& key : HistoryKeys(history, "WinRAR"))
        EXPECT_TRUE(Opens("HKEY_CURRENT_USER\\" + key)) << key;
}

} // namespace
