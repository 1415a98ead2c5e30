/*
 * Runs one category of the registry scan and turns its raw finds into confirmed groups for the
 * owner. Execute runs the scan, directly or on the GUI thread, and then sends the last counts and
 * the done event. Once the category has filled the groups, their entries are tested again, groups
 * are sorted and merged, whole keys are recognised and expanded, twin keys are added, and display
 * texts are filled in before the hand-over. These steps share one group list and depend on their
 * order. Events pass through Deliver, which checks that the scan is still current, and long loops
 * poll the abort flag.
 */
#include "RegCleaner5x.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "FastRegistry.h"
#include "FileApi.h"
#include "MessagePump.h"
#include "RegCleanerRules.h"
#include "RegistryStore.h"
#include "StringToolsUnit.h"
#include "WindowsSystem.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A single trailing "\" is ignored, so "A\B\" and "A\B" both give "B"; a root without a backslash
// gives itself.
std::string_view LastComponent(std::string_view key) {
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    const std::size_t slash = key.rfind('\\');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The path up to and including the "\" before the last component; empty for a root.
std::string ParentKey(std::string_view key) {
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    const std::size_t slash = key.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash + 1));
}

std::string_view AfterFirstBackslash(std::string_view key) {
    const std::size_t slash = key.find('\\');
    return slash == std::string_view::npos ? std::string_view() : key.substr(slash + 1);
}

std::vector<TRegCleanerDataItem> LiveItems(const TRegCleanerDataList& list) {
    // These are copies, so a caller can mark, merge or erase entries of the list while it walks
    // the result.
    std::vector<TRegCleanerDataItem> items;
    items.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        TRegCleanerDataItem item;
        list.Get(i, item);
        if (!item.Deleted) items.push_back(std::move(item));
    }
    return items;
}

bool SameValueName(std::string_view a, std::string_view b) {
    // An empty name and "@" both stand for the default value of a key, and blanks around a name do
    // not count.
    a = TrimView(a);
    b = TrimView(b);
    return TextEquals(a.empty() ? "@" : a, b.empty() ? "@" : b);
}

bool IsBlankField(std::string_view text) {
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\t' && c != '\0' && static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

bool GroupsAreRelated(const std::vector<TRegCleanerDataItem>& g,
                      const std::vector<TRegCleanerDataItem>& h) {
    for (const TRegCleanerDataItem& b : h)
        for (const TRegCleanerDataItem& a : g) {
            // Each pair from the two groups has to match in kind and key; one odd pair keeps the
            // groups apart. "HKEY_CLASSES_ROOT\.abc" and
            // "HKEY_LOCAL_MACHINE\Software\Classes\.abc" match through their equal last part,
            // because "classes" occurs in them. An empty group would be related to anything, so
            // such groups have to be gone before the merge.
            if (a.Kind != b.Kind) return false;
            const bool classes =
                FindSubText("classes", a.Key, 1, 0) > 0 || FindSubText("classes", b.Key, 1, 0) > 0;
            if (classes && TextEquals(LastComponent(a.Key), LastComponent(b.Key))) continue;
            if (!TextEquals(a.Key, b.Key)) return false;
        }
    return true;
}

// "DD.MM.YYYY, HH:NN" and the like; letters of either case, quoted text as it is.
std::string FormatScanDate(std::string_view pattern, const std::tm& t) {
    std::string out;
    auto number = [&out](int value, int digits) {
        std::string text = std::to_string(value);
        if (static_cast<int>(text.size()) < digits)
            text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
        out += text;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = AsciiUpperChar(pattern[i]);
        // The length of a run of one letter sets the width: for 5 March 2009, "DD.MM.YYYY" gives
        // "05.03.2009" and "D.M.YY" gives "5.3.09". M is the month and N the minute, wherever they
        // stand.
        std::size_t run = 1;
        while (i + run < pattern.size() && AsciiUpperChar(pattern[i + run]) == c)
            ++run;
        if (c == '"' || c == '\'') {
            // Without a closing quote the rest of the pattern is taken as text.
            const std::size_t close = pattern.find(pattern[i], i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out += pattern.substr(i + 1, end - i - 1);
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        const int two = run >= 2 ? 2 : 1;
        switch (c) {
        case 'Y':
            if (run >= 3)
                number(t.tm_year + 1900, 4);
            else
                number((t.tm_year + 1900) % 100, 2);
            break;
        case 'M':
            number(t.tm_mon + 1, two);
            break;
        case 'D':
            number(t.tm_mday, two);
            break;
        case 'H':
            number(t.tm_hour, two);
            break;
        case 'N':
            number(t.tm_min, two);
            break;
        case 'S':
            number(t.tm_sec, two);
            break;
        default:
            out.append(pattern.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

// The keys below `key`; false when there are more than `limit`.
bool ListKeysBelow(const std::string& key, int limit, std::vector<std::string>& keys,
                   const std::atomic<bool>& aborted) {
    bool complete = true, first = true;
    WalkScanKeys(key, [&](TFastRegistry&, const std::string& path) {
        // The assignment inside the return both marks the list as incomplete and stops the walk.
        // An abort counts as incomplete too, so KeyTreeIsCovered does not call a key covered on
        // the strength of half a list.
        if (aborted.load(std::memory_order_relaxed)) return complete = false;
        if (std::exchange(first, false)) return true; // the key itself
        if (static_cast<int>(keys.size()) >= limit) return complete = false;
        keys.push_back(path);
        return true;
    });
    return complete;
}

// The values and keys below `key` (each subkey as a key-only entry), all
// levels; false when there were more than `limit`.
bool DumpKeyBounded(const std::string& key, int limit, std::vector<TRegDataItem>& entries,
                    const std::atomic<bool>& aborted) {
    bool complete = true;
    WalkScanKeys(key, [&](TFastRegistry& reg, const std::string&) {
        if (aborted.load(std::memory_order_relaxed)) return false;
        TRegDataList level;
        reg.DumpKeyTree(level, false, 1);
        for (int i = 0; i < level.Count(); ++i) {
            TRegDataItem entry = level.GetItem(i);
            if (entry.Deleted) continue;
            // Exactly `limit` entries still count as complete; one more clears the flag. An abort
            // ends the walk without clearing it.
            if (static_cast<int>(entries.size()) >= limit) return complete = false;
            entries.push_back(std::move(entry));
        }
        return true;
    });
    return complete;
}

} // namespace

bool OpenScanKey(TFastRegistry& reg, std::string_view key) {
    std::string_view path = TrimView(key);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return !path.empty() && reg.OpenKeyReadOnly(path);
}

void WalkScanKeys(std::string_view root,
                  const std::function<bool(TFastRegistry& reg, const std::string& path)>& visit) {
    std::string start(TrimView(root));
    if (!start.empty() && start.back() == '\\') start.pop_back();
    // An explicit stack replaces recursion, so a deep key tree costs no call stack. A key that
    // cannot be opened is passed over with everything below it, without a call to `visit`; a false
    // from `visit` ends the whole walk, not just that branch.
    std::vector<std::string> pending{start};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        TFastRegistry reg;
        if (!OpenScanKey(reg, path)) continue;
        TStringList names;
        reg.GetKeyNames(names);
        if (!visit(reg, path)) return;
        // Reversed onto the stack, so that the keys are visited in their order.
        for (int i = names.Count() - 1; i >= 0; --i)
            pending.push_back(path + "\\" + names[i]);
    }
}

TCleanerLanguage CleanerLanguageFrom(const TTextLookup& lookup) {
    TCleanerLanguage language;
    if (!lookup) return language;
    // The order must match CleanerLanguageSlots entry by entry. The assertion below compares only
    // the counts, so two swapped lines would still compile and exchange their texts. An empty
    // answer from the lookup leaves the default in place.
    std::string* fields[] = {
        &language.NotAvailable,
        &language.KeyMarker,
        &language.SeverityNone,
        &language.SeverityLow,
        &language.SeverityMedium,
        &language.SeverityHigh,
        &language.IgnoredNote,
        &language.InvalidReferenceText,
        &language.MissingServerText,
        &language.ComObjectText,
        &language.TypeLibraryText,
        &language.ProgIdText,
        &language.AppIdText,
        &language.FileTypeText,
        &language.FontText,
        &language.HelpFileText,
        &language.AppPathText,
        &language.UninstallText,
        &language.ObsoleteSoftwareText,
        &language.SharedComponentText,
        &language.ProgramReferenceText,
        &language.HistoryText,
    };
    static_assert(std::size(fields) == CleanerLanguageSlots.size());
    for (std::size_t i = 0; i < CleanerLanguageSlots.size(); ++i) {
        std::string text = lookup(CleanerLanguageSlots[i]);
        if (!text.empty()) *fields[i] = std::move(text);
    }
    return language;
}

TRegCleaner::TRegCleaner(const TScanOptions& options, double cacheRatio, int cacheSize)
    : options_(options), categories_(CategoryScans()),
      wholeTextCache_(std::make_unique<TFastCache2>(cacheSize, cacheRatio)),
      candidateCache_(std::make_unique<TFastCache2>(cacheSize, cacheRatio)),
      fileChecker_(std::make_unique<TCachedFileVerificator>()) {
    RemoveEmptyLines(options_.SearchWords);
    // Read on the owner's thread: the host's time-zone calls are not safe
    // while other threads make the same calls.
    timeZone_ = win::GetTimeZoneInformation();
}

TRegCleaner::~TRegCleaner() {
    // The scan works on the members of this object, so it has to end before they are destroyed.
    // Aborting first keeps the wait short, as the loops and the pause in RunScan poll the flag.
    Abort();
    Join();
}

void TRegCleaner::SetSearchFolders(const TStringList& folders) {
    searchFolders_.Clear();
    if (folders.Count() > 0) searchFolders_.AddStrings(folders);
}

// --- Events

void TRegCleaner::Deliver(const std::function<void()>& call) {
    // The lambda holds the caller's locals by reference, so Synchronize must not return before the
    // call is done. The ticket is tested inside, right before the handler runs, so that a scan
    // whose ticket ran out while it waited its turn delivers nothing.
    win::Synchronize([&] {
        if (!ticket_.IsCurrent()) return;
        try {
            call();
        } catch (...) {
            // A handler's failure must not end the scan.
        }
    });
}

void TRegCleaner::ReportProgress() {
    try {
        // Each call counts one key, also those from the loops over groups after the scan. The
        // event carries the counts since the last report, not totals, so the receiver has to add
        // them up.
        ++keysChecked_;
        const std::uint32_t now = win::GetTickCount();
        // Unsigned subtraction stays right when the tick counter wraps after about 49.7 days: from
        // 0xFFFFFFF0 to 0x10 it gives 32 ms. More than 100 values are reported at once; otherwise
        // it takes over 100 ms together with over 100 keys, or over 500 ms alone.
        const std::uint32_t elapsed = now - lastProgressTick_;
        if ((elapsed > 100 && keysChecked_ > 100) || valuesChecked_ > 100 || elapsed > 500) {
            const int values = valuesChecked_, keys = keysChecked_;
            if (events_.OnProgress) Deliver([&] { events_.OnProgress(*this, values, keys); });
            lastProgressTick_ = now;
            valuesChecked_ = 0;
            keysChecked_ = 0;
            Heartbeat();
        }
        if (options_.Idle) SleepMs(1);
    } catch (...) {
    }
}

void TRegCleaner::Heartbeat() {
    if (IsTerminating()) return;
    const std::uint32_t now = win::GetTickCount();
    if (now - lastHeartbeatTick_ < 500) return;
    lastHeartbeatTick_ = now;
    if (events_.OnHeartbeat) Deliver([&] { events_.OnHeartbeat(*this); });
}

void TRegCleaner::ReportPercent(int percent) {
    const std::uint32_t now = win::GetTickCount();
    // A value that comes within a second of the last one is dropped, not sent later, so the final
    // percentage may not arrive.
    if (now - lastPercentTick_ < 1000) return;
    lastPercentTick_ = now;
    if (events_.OnPercent) Deliver([&] { events_.OnPercent(*this, percent); });
}

void TRegCleaner::Debug(const std::string& text) {
    if (debugOn_ && events_.OnDebug)
        Deliver([&] { events_.OnDebug(*this, options_.CategoryId, text); });
}

void TRegCleaner::KeepAlive() {
    // Pumping is needed only while RunScan occupies the GUI thread, which cannot handle its
    // messages otherwise. On the scan's own thread this does nothing.
    if (!onGuiThread_) return;
    const std::uint32_t now = win::GetTickCount();
    if (now - lastPumpTick_ <= 800) return;
    win::ProcessMessages();
    win::ProcessMessages();
    lastPumpTick_ = now;
}

// --- The thread and the driver

void TRegCleaner::Execute() {
    debugOn_ = static_cast<bool>(events_.OnDebug);
    Heartbeat();
    if (options_.Idle) win::SetIdlePriority();
    lastHeartbeatTick_ = win::GetTickCount();
    userHivePath_.clear();
    try {
        // Without RunAsThread the scan runs inside Synchronize, and onGuiThread_ is true for just
        // that time, which switches on the pumping in KeepAlive. The inner catch makes sure that
        // the flag is reset after a failure.
        if (options_.RunAsThread) {
            RunScan();
        } else {
            win::Synchronize([this] {
                onGuiThread_ = true;
                try {
                    RunScan();
                } catch (...) {
                }
                onGuiThread_ = false;
            });
        }
    } catch (...) {
        SleepMs(10);
    }
    try {
        // Counts below the reporting thresholds are still open here; sending them completes the
        // receiver's sums.
        const int values = valuesChecked_, keys = keysChecked_;
        valuesChecked_ = keysChecked_ = 0;
        if (events_.OnProgress) Deliver([&] { events_.OnProgress(*this, values, keys); });
    } catch (...) {
    }
    try {
        Deliver([&] {
            if (debugOn_ && events_.OnDebug)
                events_.OnDebug(*this, options_.CategoryId, "OnTerminate");
            if (events_.OnDone) events_.OnDone(*this);
        });
    } catch (...) {
    }
    analyzer_.reset(); // it holds the caches
    wholeTextCache_.reset();
    candidateCache_.reset();
}

void TRegCleaner::RunScan() {
    Debug("Start");
    nonFixedDrives_ = NonFixedDriveLetters();
    analyzer_.reset();
    category_ = FindCategoryScan(categories_, options_.CategoryId);

    bool failed = false;
    try {
        // An unknown category id gives null: nothing is scanned, but the progress and done events
        // still come.
        if (category_) {
            if (category_->UsesUserHive) userHivePath_ = FindCurrentUserHive();
            category_->Run(*this);
        }
    } catch (...) {
        failed = true; // the groups found so far are still completed below
    }
    // A pause before the confirmation, cut short by an abort.
    for (int waited = 0; waited < 500 && !Aborted(); waited += 20)
        SleepMs(20);
    ReportProgress();
    Heartbeat();
    // Whatever was found is confirmed, even after a failed scan. After an abort the steps are
    // still entered, but their loops stop and HandOver discards the groups.
    if (!groups_.empty()) {
        ConfirmResults();
        FinishResults();
    }
    if (!failed) Debug("End");
}

std::string TRegCleaner::FindCurrentUserHive() {
    win::TWindowsSystem* system = win::CurrentSystem();
    if (!system || Aborted()) return {};
    const std::string sid = win::Utf16ToAnsi(system->Registry().UserSid());
    if (sid.empty()) return {};
    const std::string path = "HKEY_USERS\\" + sid;
    // The path counts only if the hive can be opened. An empty result makes AddTwinKeys leave out
    // the twins of HKEY_CURRENT_USER.
    TFastRegistry reg;
    return reg.OpenKeyReadOnly(path) ? path : std::string();
}

// --- After the scan

void TRegCleaner::ConfirmResults() {
    {
        const int values = valuesChecked_, keys = keysChecked_;
        valuesChecked_ = keysChecked_ = 0;
        if (events_.OnProgress) Deliver([&] { events_.OnProgress(*this, values, keys); });
    }
    if (groups_.empty()) return;
    // Reconfirm comes first so that no empty group reaches the merge. Sorting brings equal and
    // similar keys close together, which the window of the merge needs. Merging precedes the
    // promotion because a key is judged by the entries of one group, and the expansion comes last
    // because it unfolds the whole keys found just before.
    Reconfirm();
    SortGroups();
    MergeRelatedGroups();
    PromoteWholeKeys();
    ExpandKeyOnlyItems();
}

void TRegCleaner::FinishResults() {
    // This second round tests the entries that promotion and expansion added and drops repeats.
    // The display fields must wait until the twins are confirmed, because they overwrite value
    // names and data that ConfirmItem is given.
    Reconfirm();
    AddTwinKeys();
    FillDisplayFields();
    HandOver();
}

void TRegCleaner::Reconfirm() {
    for (std::size_t i = 0; i < groups_.size() && !Aborted();) {
        TRegCleanerDataList& group = *groups_[i].List;
        group.RemoveDuplicates();
        int counted = 0;
        for (int j = 0; j < group.Count() && !Aborted(); ++j) {
            TRegCleanerDataItem item;
            group.Get(j, item);
            if (item.Deleted) continue;
            // Failed entries are only marked, so the indexes of this loop stay valid. A group
            // without a confirmed entry is erased below, and i then already points at the next
            // one.
            if (!IsProtectedRegKey(item.Key) &&
                ConfirmItem(item.Key, item.ValueName, item.Reference, item.Kind, item.Data))
                ++counted;
            else
                group.MarkDeleted(j);
            if (j % 10 == 9) KeepAlive();
        }
        if (counted == 0) {
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ReportProgress();
            ++i;
        }
        if (i % 10 == 9) KeepAlive();
        Heartbeat();
    }
}

void TRegCleaner::SortGroups() {
    std::vector<std::pair<std::string, TGroup>> keyed;
    keyed.reserve(groups_.size());
    for (TGroup& group : groups_)
        keyed.emplace_back(group.List->FirstKey(), std::move(group));
    int comparisons = 0;
    // Stable, so that groups of one first key keep the order they were found in.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (++comparisons > 100) {
            comparisons = 0;
            KeepAlive();
        }
        return AnsiCompareStr(a.first, b.first) < 0;
    });
    groups_.clear();
    for (auto& entry : keyed)
        groups_.push_back(std::move(entry.second));
}

void TRegCleaner::MergeRelatedGroups() {
    const bool allPairs = category_ && category_->MergesAllPairs;
    for (std::size_t p = 0; p < groups_.size() && !Aborted(); ++p) {
        // Read once per group: entries merged in later do not make further groups related to this
        // one.
        const std::vector<TRegCleanerDataItem> g = LiveItems(*groups_[p].List);
        TRegCleanerDataList collector(10);
        bool cut = false;
        std::size_t merged = 0;
        // Sorted groups are compared only with their neighbours, unless the category asks for all
        // pairs: p = 15 without a merge meets groups 5 to 35. Each merge takes a group out of the
        // list, and `merged` widens the end of the window by one in return.
        std::size_t pos = allPairs || p < 10 ? 0 : p - 10;
        while (pos < groups_.size() && !Aborted()) {
            if (pos == p) {
                ++pos;
                continue;
            }
            if (GroupsAreRelated(g, LiveItems(*groups_[pos].List))) {
                collector.Merge(*groups_[pos].List, true);
                cut = cut || groups_[pos].ExpansionCut;
                groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(pos));
                // Erasing in front of p shifts the current group down by one, and p has to follow
                // it.
                if (pos < p) --p;
                ++merged;
            } else {
                ++pos;
            }
            ReportProgress();
            if (!allPairs && pos > p + 20 + merged) break;
        }
        groups_[p].List->Merge(collector, false);
        groups_[p].ExpansionCut = groups_[p].ExpansionCut || cut;
    }
}

bool TRegCleaner::KeyIsCovered(const std::string& key, TRegCleanerDataList& group) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return false;
    TStringList names;
    reg.GetValueNames(names);
    // A cheap way out before the names are compared: a group with fewer values than the key has
    // cannot cover it.
    if (group.CountValues() < names.Count()) return false;
    const std::vector<TRegCleanerDataItem> items = LiveItems(group);
    for (const std::string& name : names) {
        const bool listed = std::any_of(items.begin(), items.end(), [&](const auto& item) {
            return !item.KeyOnly && SameKeyPath(item.Key, key) &&
                   SameValueName(item.ValueName, name);
        });
        if (!listed) return false;
    }
    const bool keyListed = std::any_of(items.begin(), items.end(), [&](const auto& item) {
        return item.KeyOnly && SameKeyPath(item.Key, key);
    });
    // With subkeys, the key itself must be in the group as a key-only entry; without them its
    // values are enough. A key with the values "a" and "b" and no subkeys is covered once both are
    // listed, and a key with neither values nor subkeys is covered at once.
    return keyListed || !reg.HasSubKeys();
}

bool TRegCleaner::KeyTreeIsCovered(const std::string& key, TRegCleanerDataList& group) {
    if (!KeyIsCovered(key, group) || IsProtectedRegKey(key)) return false;
    std::vector<std::string> below;
    // More than kMaxCoveredKeys keys below, or an abort, counts as not covered, so in doubt the
    // whole key is not offered.
    if (!ListKeysBelow(key, kMaxCoveredKeys, below, aborted_)) return false;
    for (const std::string& sub : below)
        if (!KeyIsCovered(sub, group)) return false;
    return true;
}

void TRegCleaner::PromoteWholeKeys() {
    int keysSeen = 0;
    for (TGroup& entry : groups_) {
        if (Aborted()) return;
        TRegCleanerDataList& group = *entry.List;
        if (group.FirstKind() == pkHistory) continue;
        const std::unique_ptr<TRegCleanerDataList> distinct = group.DistinctKeysExcept(pkHistory);
        TRegCleanerDataList collector(10);
        for (const TRegCleanerDataItem& item : LiveItems(*distinct)) {
            std::string key = item.Key;
            // Climbs from the entry's key towards the root while the tree at each level is
            // covered, for at most 21 levels. From "A\B\C" the next keys are "A\B\" and "A\";
            // FillDisplayFields later takes off the last "\". New entries wait in the collector
            // until the loop ends, so the tests see just what the group held before.
            for (int level = 0; level < 21 && !key.empty() && !Aborted(); ++level) {
                if (!KeyTreeIsCovered(key, group)) break;
                TRegCleanerDataItem whole = item;
                whole.Key = whole.DisplayKey = key;
                whole.ValueName = whole.Data = language_.KeyMarker;
                whole.KeyOnly = true;
                collector.Add(whole);
                Heartbeat();
                key = ParentKey(key);
            }
            if (++keysSeen % 50 == 0) Heartbeat();
        }
        group.Merge(collector, false);
    }
}

void TRegCleaner::ExpandKeyOnlyItems() {
    for (TGroup& entry : groups_) {
        if (Aborted()) return;
        TRegCleanerDataList& group = *entry.List;
        TRegCleanerDataList collector(10);
        // The key-only entries of one group share this budget. With 30 left, a key of 50 entries
        // adds 30 and sets ExpansionCut, and a later key that is not empty adds nothing more.
        int budget = kMaxExpandedEntries;
        for (const TRegCleanerDataItem& item : LiveItems(group)) {
            if (!item.KeyOnly || Aborted()) continue;
            std::vector<TRegDataItem> entries;
            if (!DumpKeyBounded(item.Key, budget, entries, aborted_)) entry.ExpansionCut = true;
            budget -= static_cast<int>(entries.size());
            for (const TRegDataItem& dumped : entries) {
                // The copy keeps the kind and reference of the whole key, so the new entry is
                // confirmed and described on the same grounds.
                TRegCleanerDataItem expanded = item;
                expanded.Key = expanded.DisplayKey = dumped.KeyPath;
                expanded.KeyOnly = dumped.KeyOnly;
                expanded.ValueName = dumped.KeyOnly ? language_.KeyMarker : dumped.ValueName;
                expanded.Data = dumped.KeyOnly ? language_.KeyMarker : dumped.Data;
                collector.Add(expanded);
            }
            Heartbeat();
        }
        group.Merge(collector, false);
    }
}

void TRegCleaner::AddTwinKeys() {
    for (TGroup& entry : groups_) {
        if (Aborted()) return;
        TRegCleanerDataList& group = *entry.List;
        TRegCleanerDataList collector(10);
        for (const TRegCleanerDataItem& item : LiveItems(group)) {
            if (Aborted()) break;
            const std::string_view rest = AfterFirstBackslash(item.Key);
            if (rest.empty()) continue;
            std::string twin;
            // Windows shows the same data under two paths: HKEY_CURRENT_USER is the user's branch
            // of HKEY_USERS, and HKEY_CLASSES_ROOT combines the classes of the machine and of the
            // user. "HKEY_CLASSES_ROOT\.abc" gets the twin
            // "HKEY_LOCAL_MACHINE\Software\classes\.abc". An entry may lie in the user's part
            // alone, so the twin is added only when ConfirmItem accepts it.
            if (!userHivePath_.empty() && StartsWithText(item.Key, "HKEY_CURRENT_USER"))
                twin = userHivePath_ + "\\" + std::string(rest);
            else if (StartsWithText(item.Key, "HKEY_CLASSES_ROOT"))
                twin = "HKEY_LOCAL_MACHINE\\Software\\classes\\" + std::string(rest);
            else
                continue;
            TRegCleanerDataItem copy = item;
            copy.Key = copy.DisplayKey = twin;
            if (ConfirmItem(copy.Key, copy.ValueName, copy.Reference, copy.Kind, copy.Data) &&
                !collector.Contains(copy))
                collector.Add(copy);
        }
        group.Merge(collector, false);
        group.RemoveDuplicates();
    }
}

std::string TRegCleaner::KeyDateText(const std::string& key) {
    if (!options_.IsNT5OrLater) return language_.NotAvailable;
    TFastRegistry reg;
    TRegistryKeyInfo info;
    if (!OpenScanKey(reg, key) || !reg.GetKeyInfo(info) || info.FileTime == 0)
        return language_.NotAvailable;
    // UTC = local time + bias (daylight saving included while it is in force).
    const std::int64_t shift = static_cast<std::int64_t>(timeZone_.Bias) * 60 * 10'000'000;
    // File times count steps of 100 ns, so a minute has 60 * 10,000,000 of them. At UTC+2 the bias
    // is -120 and the shift -72,000,000,000; subtracting it adds two hours.
    const win::FILETIME local =
        static_cast<win::FILETIME>(static_cast<std::int64_t>(info.FileTime) - shift);
    const std::time_t moment = static_cast<std::time_t>(win::FileTimeToUnixTime(local));
    std::tm parts{};
    // The moment is already local time, so it is split with the UTC function; localtime_r would
    // shift it a second time.
    if (!gmtime_r(&moment, &parts)) return language_.NotAvailable;
    return FormatScanDate(options_.DateFormat, parts);
}

void TRegCleaner::FillDisplayFields() {
    for (TGroup& entry : groups_) {
        TRegCleanerDataList& group = *entry.List;
        for (int j = 0; j < group.Count() && !Aborted(); ++j) {
            TRegCleanerDataItem item;
            group.Get(j, item);
            if (item.Deleted) continue;
            group.SetDateText(j, KeyDateText(item.Key));
            std::string key = Trim(item.Key);
            std::string valueName = Trim(item.ValueName);
            std::string data = Trim(item.Data);
            if (valueName.empty()) valueName = "@";
            if (data.empty()) data = language_.NotAvailable;
            if (!key.empty() && key.back() == '\\') key.pop_back();
            if (const std::size_t upper = key.find("SOFTWARE"); upper != std::string::npos)
                key.replace(upper, 8, "Software");
            const std::string display = options_.DisplayMode == 1   ? AbbreviateRegPath(key, true)
                                        : options_.DisplayMode == 2 ? AbbreviateRegPath(key, false)
                                                                    : key;
            std::string description, severity;
            DescribeProblemKind(item.Kind, item.Reference.Target, language_, description, severity);
            // This has to follow DescribeProblemKind, which sets the severity, and to precede the
            // next line, which replaces the name and data that are looked at here.
            if (IsMruName(key + ":" + valueName + ":" + data)) severity = language_.SeverityLow;
            if (item.KeyOnly) valueName = data = language_.KeyMarker;
            group.SetKey(j, key);
            group.SetDisplayKey(j, display);
            group.SetValueName(j, valueName);
            group.SetData(j, data);
            group.SetDescription(j, description);
            group.SetSeverity(j, severity);
            if (j % 10 == 9) KeepAlive();
        }
    }
}

void TRegCleaner::HandOver() {
    for (TGroup& entry : groups_) {
        if (Aborted()) break;
        TRegCleanerDataList& group = *entry.List;
        if (group.CountLiveWithKey() == 0) continue;
        for (int j = 0; j < group.Count() && !Aborted(); ++j) {
            TRegCleanerDataItem item;
            group.Get(j, item);
            if (item.Deleted) continue;
            // The twins came in after the last Reconfirm, so their keys have to be tested for
            // protection here. An entry with one of these display fields blank is dropped as well.
            if (IsProtectedRegKey(item.Key) || IsBlankField(item.DisplayKey) ||
                IsBlankField(item.DateText) || IsBlankField(item.Key) ||
                IsBlankField(item.Severity) || IsBlankField(item.Description))
                group.MarkDeleted(j);
        }
        if (Aborted()) break;
        if (group.CountLiveWithKey() > 0 && events_.OnItemsFound) {
            // Ownership of the list moves into `found`, so `group` must not be used after this
            // line. If Deliver finds the ticket out of date, the list is destroyed together with
            // `found`.
            TFoundGroup found{ticket_.ScanId, std::move(entry.List), entry.ExpansionCut};
            Deliver([&] { events_.OnItemsFound(*this, std::move(found)); });
        }
        ReportProgress();
    }
    groups_.clear();
}
