/*
 * Finds the recently-used lists that programs leave in the registry and reports them to the
 * scanner as pkHistory, by two routes. The walk descends the two Software roots and hands keys
 * with more than four values to AnalyzeMruKey, which narrows the value names by their shape and
 * then by the paths they hold. The rule route turns each archive section into existing keys and
 * gathers a program's values in one TRegDataList, reported as a single problem. Long loops poll
 * the scanner's abort flag; a validator cut short leaves its list unfiltered, so the flag is
 * checked again before a value is reported.
 */
#include "HistoryScans.h"

#include "AnsiText.h"
#include "CommonNameFinder.h"
#include "FastRegistry.h"
#include "FileNameParts.h"
#include "FileToolsUnit.h"
#include "PathExtraction.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "ScanRuleArchive.h"
#include "StringToolsUnit.h"
#include "WindowsSystem.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";
// Highest number tried, itself included: AddNumberedSubKeys asks for 0 to 100, which is 101 names.
constexpr int kNumberedSubKeys = 100;

// The whole text has to be the number and fit 32 bits: "12a", " 12" and "+12" fail, "-5" passes.
// The value may have been written even when the result is false, so callers use it only after
// true.
bool ParseInteger(std::string_view text, long long& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= INT32_MIN &&
           value <= INT32_MAX;
}

bool IsNonNegativeInteger(std::string_view text, long long* value = nullptr) {
    long long parsed = 0;
    if (!ParseInteger(text, parsed) || parsed < 0) return false;
    if (value) *value = parsed;
    return true;
}

bool NamesSystemFolder(std::string_view path) {
    return ContainsText(path, "System") || ContainsText(path, "Windows");
}

// Gives 0 for "a" or "A" up to 25 for "z", and -1 for any name that is not exactly one letter.
int AlphabetPosition(std::string_view name) {
    if (name.size() != 1) return -1;
    const std::size_t pos = kAlphabet.find(static_cast<char>(AsciiLowerChar(name[0])));
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Neighbours of a sorted list that follow each other: "a" and "b", "7"
// and "8", or names alike.
bool NamesFollow(std::string_view a, std::string_view b) {
    const int x = AlphabetPosition(a), y = AlphabetPosition(b);
    if (x >= 0 && y >= 0 && std::abs(x - y) == 1) return true;
    long long m = 0, n = 0;
    // Names of up to three characters are compared as numbers, so "99" and "100" follow each other
    // although they differ in length and share no leading text.
    if (a.size() < 4 && b.size() < 4 && IsNonNegativeInteger(a, &m) &&
        IsNonNegativeInteger(b, &n) && std::llabs(m - n) == 1)
        return true;
    // SimilarNames accepts any two names of one character, so "a" and "x" pass here even though
    // they are not adjacent letters.
    return SimilarNames(a, b);
}

// With the stem "File", both "File7" and "FileA" count through the one-character rule and "File12"
// through the number. "File" alone has no rest and "File-1" is negative, so neither counts.
bool IsNumberedName(std::string_view name, std::string_view stem) {
    if (!StartsWithText(name, stem)) return false;
    const std::string_view rest = name.substr(stem.size());
    return rest.size() == 1 || IsNonNegativeInteger(rest);
}

// The group step: a stem most names share, followed by a number or one
// character. True when it decided the list.
bool KeepNumberedGroup(TStringList& names) {
    const int count = names.Count();
    std::string stem = FindGroupName(names);
    // A group name such as "File1" would exclude "File2", so trailing digits come off until "File"
    // is left. The loop stops at two characters, and stems that short are refused below as too
    // weak to mark a group.
    while (stem.size() >= 3 && stem.back() >= '0' && stem.back() <= '9')
        stem.pop_back();
    if (stem.size() <= 2) return false;
    const int sharing = CountMatchingLines(&names, stem, 1);
    // Both limits must be passed. With 11 names the divisor is 10: seven sharing names give
    // exactly 70 and fail, eight give 80 and pass.
    if (sharing <= 4 || sharing * 100.0 / (count - 1) <= 70) return false;
    int numbered = 0;
    for (const std::string& name : names)
        if (IsNumberedName(name, stem)) ++numbered;
    // The share of truly numbered names may be much lower than that of the stem. The count is
    // tested first, so the division is reached only with at least five names and never by zero.
    if (numbered <= 4 || numbered * 100.0 / (count - 1) <= 20) return false;
    // Running from the end keeps the indexes still to be visited valid while names are deleted.
    for (int i = names.Count() - 1; i >= 0; --i)
        if (!IsNumberedName(names[i], stem)) names.Delete(i);
    return true;
}

// A list stands when enough of its texts are paths and few name programs.
void KeepListOfDocuments(TStringList& names, int count, int paths, int minimumShare,
                         const TStringList& texts) {
    // The count is taken before filtering, and the test for zero comes first because it guards the
    // division. At a minimum of 50, five paths in ten names keep the list and four clear it.
    if (count == 0 || paths * 100.0 / count < minimumShare) names.Clear();
    // Exactly 20 percent is still accepted: two programs among ten texts pass, three do not.
    if (names.Count() > 0 && ExecutableShare(texts) > 20) names.Clear();
}

std::string ReadRule(std::string_view text, std::string_view keyword, std::string_view fallback) {
    return Trim(GetEntryValue(keyword, text, fallback));
}

// The keys a mode runs on: the rule's key and, with SubKeys, every key
// below it, each parent before its subkeys.
void CollectRuleTargets(TRegCleaner& scanner, const std::string& key, bool subKeys,
                        std::vector<std::string>& targets) {
    // The key goes in before it is opened, so a target may turn out to be unreadable; each mode
    // opens its target again and skips it when that fails.
    targets.push_back(key);
    if (!subKeys) return;
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return;
    TStringList names;
    reg.GetKeyNames(names);
    for (const std::string& name : names) {
        if (scanner.Aborted()) return;
        CollectRuleTargets(scanner, WithoutTrailingBackslash(key) + "\\" + name, true, targets);
    }
}

void AddValue(TFastRegistry& reg, const std::string& key, const std::string& name,
              TRegDataList& entries) {
    entries.Add(key, name, reg.ReadAsText(name));
}

void AddAllValues(TRegCleaner& scanner, const std::string& key, TRegDataList& entries) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return;
    TStringList names;
    reg.GetValueNames(names);
    for (const std::string& name : names)
        AddValue(reg, key, name, entries);
    scanner.CountValues(names.Count());
}

void AddBaseValues(TRegCleaner& scanner, const std::string& key, std::string_view base,
                   TRegDataList& entries) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return;
    TStringList names;
    reg.GetValueNames(names);
    for (const std::string& name : names) {
        if (scanner.Aborted()) return;
        if (!StartsWithText(name, base)) continue;
        const std::string rest = Trim(std::string_view(name).substr(base.size()));
        long long number = 0;
        // With the base "File", the names "File", "FileA", "File12" and "File 12" are taken, since
        // the rest is trimmed first. Longer rests must be whole numbers, and -1 is refused.
        if (rest.empty() || rest.size() == 1 || (ParseInteger(rest, number) && number != -1))
            AddValue(reg, key, name, entries);
    }
    scanner.CountValues(names.Count());
}

void AddListedValues(TRegCleaner& scanner, const std::string& key, const std::string& listing,
                     TRegDataList& entries) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key) || !reg.ValueExists(listing)) return;
    std::string order;
    try {
        order = reg.ReadString(listing);
    } catch (const ERegistryException&) {
        return; // a listing value of another kind names no list
    }
    // Each character of the listing is itself a value name: "cab" stands for the values "c", "a"
    // and "b", taken in that order. Characters without a value are passed over.
    bool added = false;
    for (char c : order) {
        if (scanner.Aborted()) return;
        const std::string name(1, c);
        if (!reg.ValueExists(name)) continue;
        AddValue(reg, key, name, entries);
        added = true;
    }
    // The listing goes in last and only together with at least one value it names, so a listing
    // whose values are all gone is not reported by itself.
    if (added) AddValue(reg, key, listing, entries);
    scanner.CountValues(static_cast<int>(order.size()));
}

void AddSingleValue(TRegCleaner& scanner, const std::string& key, const std::string& name,
                    TRegDataList& entries) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key) || !reg.ValueExists(name)) return;
    scanner.CountValues(1);
    const std::string data = reg.ReadAsText(name);
    // A value without data holds no history and is left out, though it has been counted as
    // scanned.
    if (!data.empty()) entries.Add(key, name, data);
}

// Numbered subkeys ("Recent0" .. "Recent100"), each as a whole key.
void AddNumberedSubKeys(TRegCleaner& scanner, const std::string& key, std::string_view base,
                        TRegDataList& entries) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return;
    TStringList names;
    reg.GetKeyNames(names);
    // Asking by number gives numeric order whatever order the registry returns. The whole name is
    // compared, so "Recent01" does not stand for "Recent1", and the key's own spelling goes into
    // the entry.
    for (int n = 0; n <= kNumberedSubKeys && !scanner.Aborted(); ++n) {
        const std::string wanted = std::string(base) + std::to_string(n);
        for (const std::string& name : names) {
            if (!TextEquals(name, wanted)) continue;
            const std::string sub = WithoutTrailingBackslash(key) + "\\" + name;
            TFastRegistry probe;
            if (OpenScanKey(probe, sub)) entries.AddKey(sub);
            break;
        }
    }
}

// Every key below the key after the keys and values beneath it, then the
// key's own values with empty data.
void AddWholeTree(TRegCleaner& scanner, const std::string& key, TRegDataList& entries) {
    TFastRegistry reg;
    if (scanner.Aborted() || !OpenScanKey(reg, key)) return;
    TStringList subKeys, names;
    reg.GetKeyNames(subKeys);
    reg.GetValueNames(names);
    // The recursion adds a subkey's contents before the subkey itself, so children always precede
    // their parent. The key the first call was given gets no key entry: only its values and the
    // keys below it are listed.
    for (const std::string& sub : subKeys) {
        if (scanner.Aborted()) return;
        const std::string path = WithoutTrailingBackslash(key) + "\\" + sub;
        AddWholeTree(scanner, path, entries);
        entries.AddKey(path);
    }
    for (const std::string& name : names)
        entries.Add(key, name, "");
    scanner.CountValues(names.Count());
    scanner.ReportProgress();
}

// State of one walk over both roots. Limit is the first depth not visited, and the percentage
// counters run on from the first root to the second.
struct TMruWalk {
    TRegCleaner& Scanner;
    int Limit;
    int PercentTotal = 0;
    int PercentCount = 0;

    void Walk(const std::string& key, int depth) {
        // The Software roots are depth 1. A limit of 5 therefore visits depths 1 to 4, while the
        // shallow limit of 2 turns back at every subkey and leaves just the roots' own values.
        if (Scanner.Aborted() || Scanner.Terminated() || depth >= Limit) return;
        // The full path is tested, not just the last name, and returning here also cuts off
        // everything below the key.
        if (ContainsText(key, "Uninstall") || ContainsText(key, "System")) return;
        if (IndexOfLineInText(&Scanner.Options().IgnoreWords, key, false) >= 0) return;
        TFastRegistry reg;
        if (!OpenScanKey(reg, key)) return;
        const std::string path = WithTrailingBackslash(key);
        TStringList subKeys, names;
        reg.GetKeyNames(subKeys);
        reg.GetValueNames(names);
        for (const std::string& sub : subKeys) {
            Scanner.ReportProgress();
            if (Scanner.Aborted()) return;
            Walk(path + sub, depth + 1);
        }
        // FilterMruNames clears anything under five names, so smaller keys are not worth the
        // analysis. The subkeys have already been walked by now, which makes deeper lists come out
        // first.
        if (names.Count() > 4) AnalyzeMruKey(Scanner, path);
        // Depth 2 holds the direct subkeys of the two roots, the same keys PercentTotal counts.
        // With 200 of them, finishing the 50th reports 25.
        if (depth == 2) {
            ++PercentCount;
            if (PercentTotal > 0)
                Scanner.ReportPercent(
                    static_cast<int>(std::nearbyint(PercentCount * 100.0 / PercentTotal)));
        }
        Scanner.Heartbeat();
    }
};

int SubKeyCountOf(std::string_view key) {
    TFastRegistry reg;
    return OpenScanKey(reg, key) ? reg.SubKeyCount() : 0;
}

} // namespace

// --- The two categories

void ScanMruAndHistory(TRegCleaner& scanner) {
    ScanMru(scanner, false);
    ScanHistoryRules(scanner);
}

void ScanMruShallow(TRegCleaner& scanner) {
    ScanMru(scanner, true);
}

// --- The walk

void ScanMru(TRegCleaner& scanner, bool shallow) {
    TMruWalk walk{scanner, shallow ? 2 : 5};
    // An exception ends the walk for both roots but goes no further, so ScanMruAndHistory still
    // continues with the history rules.
    try {
        // This has to be set before the first Walk call, because a total of zero suppresses the
        // percentage reports.
        walk.PercentTotal = SubKeyCountOf("HKEY_CURRENT_USER\\Software") +
                            SubKeyCountOf("HKEY_LOCAL_MACHINE\\Software");
        walk.Walk("HKEY_CURRENT_USER\\Software", 1);
        walk.Walk("HKEY_LOCAL_MACHINE\\Software", 1);
    } catch (...) {
    }
}

void AnalyzeMruKey(TRegCleaner& scanner, std::string_view key) {
    if (scanner.Aborted() || scanner.Terminated()) return;
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return;
    const std::string path = WithoutTrailingBackslash(key);
    TStringList names;
    reg.GetValueNames(names);
    FilterMruNames(names);
    if (names.Count() > 0) ValidateMruByData(scanner, names, path);
    if (names.Count() == 0) {
        // The list is empty here, either by shape or by content, and is refilled with every value
        // name for a second chance. Only a key whose last part hints at a list gets it; otherwise
        // the names must be cleared again, or the loop below would report all values of the key.
        reg.GetValueNames(names);
        const std::string last = ExtractLastPathPart(path);
        if (ContainsText(last, "MRU") || ContainsText(last, "Reopen") ||
            ContainsText(last, "Recent"))
            ValidateMruByOrder(scanner, names, path);
        else
            names.Clear();
    }
    for (const std::string& name : names) {
        if (scanner.Aborted()) return;
        const std::string data = reg.ReadAsText(name);
        // Some lists keep the path in the value's name and leave the data blank, so a blank value
        // is skipped only when its name holds no path either.
        if (TrimView(data).empty() && ExtractReferencedPath(name).empty()) continue;
        scanner.AddProblemWithoutReference(path, name, pkHistory, data);
    }
}

// Works in two ways: a clear numbered group settles the list at once, otherwise runs of neighbours
// are picked out. Sorting comes first because the second way compares only adjacent names. Fewer
// than five survivors end as an empty list.
void FilterMruNames(TStringList& names) {
    names.Sort();
    if (names.Count() < 50 && KeepNumberedGroup(names)) return;

    // Each pass steps on or deletes one name, so the loop ends. At a break the name before
    // decides: in "File1", "File2", "Size" the first two are alike, so "Size" goes; had "File2"
    // not matched its predecessor, it would go itself. At index 0 there is no predecessor and the
    // first name is dropped.
    for (int i = 0; i + 1 < names.Count();) {
        if (NamesFollow(names[i], names[i + 1])) {
            ++i;
        } else if (i == 0) {
            names.Delete(0);
        } else if (SimilarNames(names[i - 1], names[i])) {
            names.Delete(i + 1);
        } else {
            names.Delete(i);
        }
    }
    if (names.Count() <= 4) {
        names.Clear();
        return;
    }
    // Following each other is weaker than being alike: "99" and "100" are neighbours by number,
    // yet SimilarNames rejects them. Each name therefore removes those unlike it. After a deletion
    // j stays, because the next name has moved into its place.
    for (int i = 0; i < names.Count(); ++i)
        for (int j = 0; j < names.Count();) {
            if (j != i && !SimilarNames(names[i], names[j]))
                names.Delete(j);
            else
                ++j;
        }
    if (names.Count() < 5) names.Clear();
}

// Compares position by position and wants at least four equal characters, at most three different
// ones and a common beginning. "File9" and "File10" match with four equal and one different;
// "abc1" and "abc2" have only three equal and do not.
bool SimilarNames(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    if (a.size() == 1 && b.size() == 1) return true;
    const std::ptrdiff_t difference =
        static_cast<std::ptrdiff_t>(a.size()) - static_cast<std::ptrdiff_t>(b.size());
    // The sizes are subtracted as signed numbers because an unsigned difference would wrap when b
    // is the longer one.
    if (std::abs(difference) > 2 || a.size() > 20) return false;
    int equal = 0, differing = 0;
    const std::size_t positions = std::min<std::size_t>({a.size(), b.size(), 20});
    for (std::size_t p = 0; p < positions; ++p) {
        if (a[p] == b[p])
            ++equal;
        else
            ++differing;
        // When the first two characters both differ, the names have no common beginning and the
        // rest need not be read.
        if (p == 1 && differing == 2) return false;
    }
    if (equal < 4 || differing > 3) return false;
    // The number of equal characters is used as a prefix length, which demands that they stand at
    // the front. "xFile" and "yFile" have four equal characters, but "xFil" is not "yFil", so they
    // fail.
    const std::size_t k = static_cast<std::size_t>(equal);
    return TextEquals(a.substr(0, k), b.substr(0, k));
}

void ValidateMruByData(TRegCleaner& scanner, TStringList& names, std::string_view key) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) {
        names.Clear();
        return;
    }
    const int count = names.Count();
    TStringList texts;
    int paths = 0;
    for (const std::string& name : names) {
        // Stopping here leaves names that have not been judged; AnalyzeMruKey tests the flag again
        // before it reports any of them.
        if (scanner.Aborted()) return;
        scanner.CountValues(1);
        const std::string text = reg.ReadTextValue(name);
        const std::string path = ExtractReferencedPath(text);
        texts.Add(text);
        if (!path.empty() && IsValidPath(path)) ++paths;
        // One path in such a folder rejects the whole list. Clearing destroys the names this loop
        // is running over, so the return has to follow at once.
        if (NamesSystemFolder(path)) {
            names.Clear();
            return;
        }
    }
    KeepListOfDocuments(names, count, paths, 50, texts);
}

void ValidateMruByOrder(TRegCleaner& scanner, TStringList& names, std::string_view key) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) {
        names.Clear();
        return;
    }
    for (std::string_view orderName : {"Index", "MRUIndex"}) {
        if (scanner.Aborted()) return;
        const int at = IndexOfText(&names, orderName, -1);
        if (at < 0) continue;
        const std::string order = reg.ReadTextValue(names[at]);
        bool allListed = true;
        // The order value is trusted only when each of its characters is a value name of this key.
        // An empty order passes, as there is nothing to fail on.
        for (char c : order)
            if (IndexOfText(&names, std::string(1, c), -1) < 0) {
                allListed = false;
                break;
            }
        if (!allListed) continue;
        // A copy is needed: deletions below shift the positions, so the index found earlier no
        // longer points to this name. With the order "cab", the values "a", "b", "c" and the order
        // value stay while "d" and "Size" go.
        const std::string self = names[at];
        for (int i = names.Count() - 1; i >= 0; --i) {
            const std::string& name = names[i];
            const bool listed = name.size() == 1 && ContainsText(order, name);
            if (!listed && name != self) names.Delete(i);
        }
        return;
    }

    const int count = names.Count();
    TStringList texts;
    int paths = 0;
    for (const std::string& name : names) {
        if (scanner.Aborted()) return;
        scanner.CountValues(1);
        const std::string text = reg.ReadTextValue(name);
        const std::string inData = ExtractReferencedPath(text);
        const std::string inName = ExtractReferencedPath(name);
        // One value can add two paths, one from its data and one from its name, so the share
        // handed on may exceed 100 percent.
        if (IsValidPath(inData)) {
            texts.Add(text);
            ++paths;
        }
        if (IsValidPath(inName)) {
            texts.Add(name);
            ++paths;
        }
        if (NamesSystemFolder(inData) || NamesSystemFolder(inName)) {
            names.Clear();
            return;
        }
    }
    // The key's name is the only other evidence here, as the value names showed no list, hence the
    // far stricter 95 percent instead of 50.
    KeepListOfDocuments(names, count, paths, 95, texts);
}

// Texts without a path still count in the total, so they lower the share: one program among five
// texts gives 20.
int ExecutableShare(const TStringList& texts) {
    if (texts.Count() == 0) return 0;
    int programs = 0;
    for (const std::string& text : texts) {
        const std::string path = ExtractReferencedPath(text);
        const std::string_view ext = ExtractFileExt(path);
        for (std::string_view known : {".exe", ".dll", ".vxd", ".xll", ".xla", ".drv"})
            if (TextEquals(ext, known)) {
                ++programs;
                break;
            }
    }
    return static_cast<int>(std::nearbyint(programs * 100.0 / texts.Count()));
}

// --- The history rules

void ScanHistoryRules(TRegCleaner& scanner) {
    TDataArchiveManager archive;
    if (!LoadScanRuleArchive(scanner, TRuleArchiveKind::HistoryCleaner, archive)) return;
    const auto programs = archive.GetArchiveNames();
    for (const std::string& program : *programs) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        if (archive.ReadValue(program, "Header", "Software").empty()) continue;
        TRegDataList entries;
        const auto sections = archive.GetSectionNames(program);
        for (const std::string& section : *sections) {
            if (scanner.Aborted()) return;
            // Only sections with "Reg" in their name hold registry rules. All of a program's
            // sections fill the same entries list, which is what makes them one problem.
            if (section.empty() || TextEquals(section, "Header") || !ContainsText(section, "Reg"))
                continue;
            ApplyHistoryRule(scanner, archive.GetSectionEntries(program, section)->Text(), entries);
        }
        if (entries.Count() > 0) {
            // The first entry becomes the problem itself and the others are attached to it. It is
            // copied before the deletion because its fields are still needed afterwards; for a
            // whole key the marker replaces both value name and data.
            const TRegDataItem head = entries.GetItem(0);
            entries.Delete(0);
            const std::string& marker = scanner.Language().KeyMarker;
            scanner.AddProblemWithEntries(head.KeyPath, head.KeyOnly ? marker : head.ValueName,
                                          pkHistory, entries, head.KeyOnly ? marker : head.Data);
        }
        scanner.ReportProgress();
    }
}

void ApplyHistoryRule(TRegCleaner& scanner, std::string_view ruleText, TRegDataList& entries) {
    const std::string key = ReadRule(ruleText, "Key", "");
    if (key.empty()) return;
    const std::vector<std::string> keys = ExpandRuleKey(scanner, key);
    if (keys.empty()) return;
    const std::string single = ReadRule(ruleText, "SingleValue", "");
    // "-1" stands for a keyword the rule does not have; for SingleValue an empty text does.
    const std::string listing = ReadRule(ruleText, "ListingValue", "-1");
    const std::string base = ReadRule(ruleText, "BaseValue", "-1");
    // Keywords are found anywhere in the rule's text: this one holds no
    // other keyword followed by "=".
    const std::string baseKey = ReadRule(ruleText, "SubKeyBase", "-1");
    const bool allValues = TextEquals(ReadRule(ruleText, "AllValues", ""), "True");
    const bool subKeys = TextEquals(ReadRule(ruleText, "SubKeys", ""), "True");
    const bool allData = TextEquals(ReadRule(ruleText, "AllData", ""), "True");
    // A rule that names a key but no mode adds nothing. SubKeys is not a mode: it only widens the
    // targets of the others.
    if (single.empty() && listing == "-1" && base == "-1" && baseKey == "-1" && !allValues &&
        !allData)
        return;

    for (const std::string& k : keys) {
        if (scanner.Aborted()) return;
        // AddWholeTree descends by itself, so SubKeys and the other modes are not consulted for
        // this rule.
        if (allData) {
            AddWholeTree(scanner, k, entries);
            continue;
        }
        std::vector<std::string> targets;
        CollectRuleTargets(scanner, k, subKeys, targets);
        // The return leaves only this helper, not ApplyHistoryRule; later modes and the next key
        // test the flag themselves.
        const auto each = [&](const auto& mode) {
            for (const std::string& target : targets) {
                if (scanner.Aborted()) return;
                mode(target);
            }
        };
        // Every value is taken, so the value modes below have nothing to add; SubKeyBase is not
        // applied either. Without AllValues the remaining modes add up, each over all targets.
        if (allValues) {
            each([&](const std::string& t) { AddAllValues(scanner, t, entries); });
            continue;
        }
        if (base != "-1")
            each([&](const std::string& t) { AddBaseValues(scanner, t, base, entries); });
        if (listing != "-1")
            each([&](const std::string& t) { AddListedValues(scanner, t, listing, entries); });
        if (!single.empty())
            each([&](const std::string& t) { AddSingleValue(scanner, t, single, entries); });
        if (baseKey != "-1")
            each([&](const std::string& t) { AddNumberedSubKeys(scanner, t, baseKey, entries); });
    }
}

std::vector<std::string> ExpandRuleKey(TRegCleaner& scanner, std::string_view keyText) {
    std::string text(keyText);
    // The roots and hive names are joined directly to this text, so it must begin with exactly the
    // separator they need.
    if (!text.starts_with('\\')) text.insert(0, "\\");
    std::vector<std::string> candidates;
    for (std::string_view root :
         {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG"})
        candidates.push_back(std::string(root) + text);
    {
        TFastRegistry users;
        TStringList hives;
        if (users.OpenKeyReadOnly("HKEY_USERS")) users.GetKeyNames(hives);
        // HKEY_CURRENT_USER is a view of one of these hives, so the same key can come back under
        // two paths.
        for (const std::string& hive : hives)
            candidates.push_back("HKEY_USERS\\" + hive + text);
    }
    if (text.find('*') != std::string::npos) {
        std::vector<std::string> expanded;
        for (const std::string& candidate : candidates) {
            if (scanner.Aborted()) break;
            const std::size_t star = candidate.find('*');
            // The part before the star is opened as a key and its subkey names are put in without
            // a separator, so the star has to follow a backslash. "\Software\App\*\MRU" with the
            // subkeys "1.0" and "2.0" gives two paths per root. A second star stays in the tail as
            // plain text.
            const std::string head = candidate.substr(0, star);
            const std::string tail = candidate.substr(star + 1);
            TFastRegistry reg;
            if (!OpenScanKey(reg, head)) continue;
            TStringList subKeys;
            reg.GetKeyNames(subKeys);
            for (const std::string& sub : subKeys)
                expanded.push_back(head + sub + tail);
        }
        candidates = std::move(expanded);
    }
    std::vector<std::string> keys;
    // Most combinations of root and text do not exist; only keys that open now are returned, in
    // candidate order.
    for (const std::string& candidate : candidates) {
        TFastRegistry reg;
        if (OpenScanKey(reg, candidate)) keys.push_back(candidate);
    }
    return keys;
}
