/*
 * Walks a registry tree depth first with an explicit stack and tests the texts it meets for
 * missing files. Walk opens the start key, reports it, then repeatedly lists the subkeys of the
 * current key, stacks the siblings that Passes accepts and enters the first one directly, falling
 * back to the stack when a branch ends. ReadKeyValues feeds the value events of the key just
 * opened. CrawlHive connects those events to a scanner, which receives the problems, progress and
 * counts. The whole walk runs inside the call, and the abort flag is polled between steps.
 */
#include "RegCrawler.h"

#include "AnsiText.h"
#include "FileToolsUnit.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "RegCleanerScanTools.h"
#include "StringStack.h"
#include "StringToolsUnit.h"
#include "UserMessageHook.h"

#include <algorithm>
#include <array>
#include <thread>

namespace {

// Compared with the last component of a path as a whole name, at any depth, so a key called System
// is passed over wherever it stands.
constexpr std::array<std::string_view, 10> kClassKeyNames = {
    "CLSID",  "AppID",   "ProgID",   "SAM", "System", "Security", "PersistentHandler",
    "CurVer", "TypeLib", "Interface"};

// Full paths, each with a closing backslash, compared whole and without regard to case. Refusing
// such a key also cuts off its subtree, because its subkeys are then never listed.
constexpr std::array<std::string_view, 33> kFixedPaths = {
    "hkey_current_config\\",
    "hkey_current_user\\appevents\\",
    "hkey_current_user\\console\\",
    "hkey_current_user\\control panel\\appearance\\",
    "hkey_current_user\\control panel\\colors\\",
    "hkey_current_user\\control panel\\current\\",
    "hkey_current_user\\control panel\\cursors\\",
    "hkey_current_user\\control panel\\custom colors\\",
    "hkey_current_user\\control panel\\desktop\\windowmetrics\\",
    "hkey_current_user\\control panel\\don't load\\",
    "hkey_current_user\\control panel\\input method\\",
    "hkey_current_user\\control panel\\international\\",
    "hkey_current_user\\control panel\\ioprocs\\",
    "hkey_current_user\\control panel\\keyboard\\",
    "hkey_current_user\\control panel\\microsoft input devices\\",
    "hkey_current_user\\control panel\\mouse\\",
    "hkey_current_user\\control panel\\patterns\\",
    "hkey_current_user\\control panel\\powercfg\\",
    "hkey_current_user\\control panel\\screen saver.3dflyingobj\\",
    "hkey_current_user\\control panel\\screen saver.3dpipes\\",
    "hkey_current_user\\control panel\\screen saver.bezier\\",
    "hkey_current_user\\control panel\\screen saver.marquee\\",
    "hkey_current_user\\control panel\\screen saver.mystify\\",
    "hkey_current_user\\control panel\\screen saver.stars\\",
    "hkey_current_user\\control panel\\sound\\",
    "hkey_current_user\\environment\\",
    "hkey_current_user\\identities\\",
    "hkey_current_user\\keyboard layout\\",
    "hkey_current_user\\printers\\",
    "hkey_current_user\\sessioninformation\\",
    "hkey_current_user\\software\\policies\\microsoft\\",
    "hkey_local_machine\\hardware\\",
    "hkey_local_machine\\software\\policies\\microsoft\\",
};

bool IsBlank(std::string_view text) {
    return TrimView(text).empty();
}

// Registry names ignore case, so the remembered paths are brought to one spelling before they are
// compared.
std::string UpperKey(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(UpperOf(c));
    return upper;
}

} // namespace

void TRegCrawler::AddSkipPath(std::string_view text) {
    if (IndexOfText(&skipPaths_, text, -1) < 0) skipPaths_.Add(std::string(text));
}

// Decides whether a subkey may be entered, and remembers the path as a side effect, even when a
// later test refuses it. A path must therefore be tested once per visit: a second call is refused
// while the path is still remembered.
bool TRegCrawler::Passes(const std::string& path, std::string_view name) {
    // A path seen a moment ago (through a link, say) is not walked twice.
    std::string upper = UpperKey(path);
    if (recent_.contains(upper)) return false;
    recent_.insert(std::move(upper));
    while (static_cast<int>(recent_.size()) > kMaxRecentPaths)
        recent_.erase(recent_.begin());
    peakRecent_ = std::max(peakRecent_, static_cast<int>(recent_.size()));

    // These two tests hold whatever the options say. Being exact matches, they stop the walk at
    // the key itself, and so keep it out of everything below.
    if (path == "\\" || TextEquals(path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes")) return false;
    if (options_.SkipShellBags && (TextEquals(name, "Bags") || TextEquals(name, "BagMRU") ||
                                   TextEquals(path, "HKEY_LOCAL_MACHINE\\SYSTEM")))
        return false;
    if (options_.SkipClassKeys &&
        (std::any_of(kClassKeyNames.begin(), kClassKeyNames.end(),
                     [&](std::string_view skip) { return TextEquals(name, skip); }) ||
         ContainsText(path, "software\\microsoft\\windows\\currentversion\\uninstall")))
        return false;
    if (options_.SkipFixedPaths) {
        const std::string withSlash = path + "\\";
        if (std::any_of(kFixedPaths.begin(), kFixedPaths.end(),
                        [&](std::string_view fixed) { return TextEquals(withSlash, fixed); }))
            return false;
    }
    // Unlike the fixed paths, a caller's text matches anywhere in the path, so it also catches
    // longer names that merely begin with it.
    for (const std::string& skip : skipPaths_)
        if (ContainsText(path, skip)) return false;
    return true;
}

// Reports the values of the open key, which must be the one named by current. OnKeyDone runs even
// when no values were read or an abort cut the loop short; its count is the number of names
// listed, not of values reported.
void TRegCrawler::ReadKeyValues(TFastRegistry& reg, const std::string& current) {
    std::int64_t total = 0;
    TStringList names;
    const bool readValues = options_.ReadValues && (OnValue || OnValueInfo);
    if (readValues) reg.GetValueNames(names);
    for (const std::string& raw : names) {
        if (Aborted()) break;
        // The default value has an empty name; it is queried and reported as "@".
        const std::string name = raw.empty() ? "@" : raw;
        int size = 0;
        // Sizes are only fetched for OnValueInfo, so without that handler the total stays 0. A
        // negative size counts as 0 and cannot lower the total.
        if (OnValueInfo) size = std::max(0, reg.GetDataSize(name));
        total += size;
        std::string text;
        TRegistryDataKind kind = TRegistryDataKind::rdUnknown;
        if (options_.ReadData) {
            kind = reg.GetDataType(name);
            text = reg.ReadAsText(name);
        } else if (OnValueInfo) {
            kind = reg.GetDataType(name);
        }
        if (OnValue) OnValue(tag_, current, name, text);
        if (OnValueInfo) OnValueInfo(tag_, current, name, text, size, kind);
    }
    if (OnKeyDone) OnKeyDone(tag_, current, total, names.Count());
}

// The start key does not go through Passes, so no skip rule can refuse it. When it cannot be
// opened, OnFinished is still raised, without any key event.
void TRegCrawler::Walk(std::string_view start) {
    recent_.clear();
    peakStack_ = peakRecent_ = 0;
    TFastRegistry reg;
    if (!OpenScanKey(reg, start)) {
        if (OnFinished) OnFinished(*this);
        return;
    }
    // At least one of the two key events must be bound; value events alone are not enough to start
    // a walk.
    if (!OnKey && !OnKeyDone) {
        ShowUserMessage("Internal error : RC-01");
        return;
    }
    TStringStack stack(1000);
    std::string current = WithTrailingBackslash(TrimView(start));
    if (OnKey) OnKey(tag_, current);
    // The start key's own values count like any other key's.
    ReadKeyValues(reg, current);
    std::string last = current;

    // Pops until a key opens; false when none is left.
    auto popNext = [&] {
        // A stacked key that no longer opens is dropped and the next one tried. Passes is not
        // asked again here: the path was remembered when it was pushed and would be refused as
        // already seen.
        while (stack.Count() > 0 && !Aborted()) {
            std::string path = stack.Pop();
            reg.CloseKey(); // else the path would be taken below the open key
            if (OpenScanKey(reg, path)) {
                current = std::move(path);
                return true;
            }
        }
        return false;
    };

    while (!Aborted()) {
        TStringList names;
        reg.GetKeyNames(names);
        // The first name is entered directly below, outside the loop that skips blanks, so a blank
        // one has to go beforehand.
        if (names.Count() > 0 && IsBlank(names[0])) names.Delete(0);
        bool next = false;
        if (names.Count() == 0) {
            next = popNext();
        } else {
            // With subkeys A, B and C, B and C are pushed and A is entered directly. Once A's
            // subtree is done, C is popped, then B. The stack thus holds waiting siblings only,
            // not the whole tree.
            for (int i = 1; i < names.Count() && !Aborted(); ++i) {
                if (IsBlank(names[i])) continue;
                std::string path = current + names[i];
                if (Passes(path, names[i])) stack.Push(std::move(path));
            }
            peakStack_ = std::max(peakStack_, stack.Count());
            std::string first = current + names[0];
            reg.CloseKey();
            if (Passes(first, names[0]) && OpenScanKey(reg, first)) {
                current = std::move(first);
                next = true;
            } else {
                next = popNext();
            }
        }
        if (!next || Aborted()) break;
        // Both ways of moving on leave the path without a closing backslash, which the next round
        // needs in order to append subkey names.
        current = WithTrailingBackslash(current);
        if (current != last && !current.empty() && OnKey) OnKey(tag_, current);
        ReadKeyValues(reg, current);
        last = current;
        if (options_.YieldPerKey) std::this_thread::yield();
    }
    // Reached after an abort as well, so the event does not mean that the tree was walked
    // completely.
    if (OnFinished) OnFinished(*this);
}

// --- The scanner's whole-hive categories

namespace {

// The key's own name is the text under test, so the reference points to the parent key and has no
// value name. The last number tells where the text was found: 3 key name, 2 value data, 1 value
// name.
void OnCrawlKey(TRegCleaner& scanner, const std::string& key) {
    const std::string_view component = LastKeyComponent(key);
    const std::string name = std::string(component) + "\\";
    if (scanner.AnalyzeText(name).Status == 0) {
        const std::string& marker = scanner.Language().KeyMarker;
        scanner.AddProblemWithReference(WithoutTrailingBackslash(key), marker,
                                        TFileReference{name, ExtractParentFolder(key), "", 3},
                                        pkInvalidReference, marker);
    }
    scanner.ReportProgress();
    scanner.KeepAlive();
}

void OnCrawlValue(TRegCleaner& scanner, const std::string& key, const std::string& name,
                  const std::string& data) {
    const std::string path = WithoutTrailingBackslash(key);
    if (!data.empty() && data != "@" && scanner.AnalyzeText(data).Status == 0)
        scanner.AddProblemWithReference(path, name, TFileReference{data, path, name, 2},
                                        pkInvalidReference, data);
    else if (!name.empty() && name != "@" && scanner.AnalyzeText(name).Status == 0)
        scanner.AddProblemWithReference(path, name, TFileReference{name, path, name, 1},
                                        pkInvalidReference, data);
    scanner.CountValues(1);
}

} // namespace

void CrawlHive(TRegCleaner& scanner, std::string_view key) {
    try {
        TRegCrawler crawler(0);
        TCrawlOptions options;
        options.ReadValues = options.ReadData = true;
        options.SkipShellBags = options.SkipClassKeys = true;
        options.SkipFixedPaths = scanner.Options().NormalMode;
        options.YieldPerKey = scanner.Options().Idle;
        crawler.SetOptions(options);
        crawler.SetAbortFlag(&scanner.AbortFlag());
        crawler.OnKey = [&](std::int32_t, const std::string& path) { OnCrawlKey(scanner, path); };
        crawler.OnValue = [&](std::int32_t, const std::string& path, const std::string& name,
                              const std::string& data) { OnCrawlValue(scanner, path, name, data); };
        // HKEY_CURRENT_USER is a view of one hive under HKEY_USERS, so this category leaves that
        // hive and its classes hive out instead of crawling them a second time.
        if (scanner.CategoryId() == 103 && !scanner.UserHivePath().empty()) {
            crawler.AddSkipPath(scanner.UserHivePath());
            crawler.AddSkipPath(scanner.UserHivePath() + "_classes");
        }
        crawler.Walk(key);
    } catch (...) {
        // A failed walk ends the category; what it found is still confirmed.
    }
}

void ScanMachineHive(TRegCleaner& scanner) {
    CrawlHive(scanner, "HKEY_LOCAL_MACHINE");
}

void ScanCurrentUserHive(TRegCleaner& scanner) {
    CrawlHive(scanner, "HKEY_CURRENT_USER");
}

void ScanCurrentConfigHive(TRegCleaner& scanner) {
    CrawlHive(scanner, "HKEY_CURRENT_CONFIG");
}

void ScanUsersHive(TRegCleaner& scanner) {
    CrawlHive(scanner, "HKEY_USERS");
}

// A start at HKEY_CURRENT_USER\Environment is crawled even in normal mode, though a walk from
// higher up would pass it over.
void ScanStartKey(TRegCleaner& scanner) {
    CrawlHive(scanner, scanner.Options().StartKey);
}
