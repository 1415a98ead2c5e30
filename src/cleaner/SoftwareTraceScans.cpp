/*
 * Searches the registry for leftovers of programs that are no longer installed. One scan judges
 * each vendor key under the two Software roots, the other checks the programs of a rule archive
 * against their known keys and values. Both rely on IsKeyObsolete, which collects the texts of a
 * key tree, weighs the file paths in them and compares missing files with present ones. The
 * archive scan adds such verdicts to a score per program and reports the program only when the
 * score ends below zero. Keys are only read here; findings go to the scanner as problems.
 */
#include "SoftwareTraceScans.h"

#include "AnsiText.h"
#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "PathExtraction.h"
#include "RegCleaner5x.h"
#include "RegCleanerFileTypeScans.h"
#include "RegCleanerRules.h"
#include "RegCleanerScanTools.h"
#include "ScanRuleArchive.h"
#include "SoftwareFunctionsUnit.h"
#include "SpecialFolders.h"
#include "StringToolsUnit.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Serves both as the limit for collecting and as the mark of a tree too large to judge, so at most
// 50 keys get a verdict.
constexpr int kMaxObsoleteTreeKeys = 51;

bool ScanKeyOpens(std::string_view key) {
    TFastRegistry reg;
    return OpenScanKey(reg, key);
}

int Round(double value) {
    return static_cast<int>(std::nearbyint(value)); // halves to even
}

// A known program's class key counts against it only when the key is stale
// (empty); the file-type scan's own test decides.
void ScoreClassKey(TRegCleaner& scanner, const std::string& key, std::string_view name,
                   int& score) {
    // A stale class key takes 5 from the score and a live one adds 1; other keys leave it as it
    // is.
    if (IsClassRootSubKey(key)) score += IsStaleClassKey(scanner, key, name) ? -5 : 1;
}

void CountKeyVerdict(TRegCleaner& scanner, const std::string& key, std::string_view name,
                     int& obsolete, int& inUse) {
    if (IsKeyObsolete(scanner, key, name, omKnownProgram))
        ++obsolete;
    else
        ++inUse;
}

// One program of the trace archive; reported as one group when its traces
// outweigh the signs that it is installed.
void ScanProgramTraces(TRegCleaner& scanner, const TDataArchiveManager& archive,
                       const std::string& archiveName) {
    const std::string name = Trim(archive.ReadValue(archiveName, "H", "Software"));
    if (name.empty()) return;
    const std::string exe = ProgramExeName("", name);
    const std::string_view kApplications = "hkey_classes_root\\applications\\";
    const std::string_view kAppPaths =
        "hkey_local_machine\\software\\microsoft\\windows\\currentversion\\app paths\\";
    const std::string_view kUninstall =
        "hkey_local_machine\\software\\microsoft\\windows\\currentversion\\uninstall\\";

    std::vector<std::string> existingKeys;
    TRegDataList foundValues;
    // The first pair counts verdicts on keys, the second counts files that values point to. Both
    // feed the score, where a high value speaks for an installed program.
    int obsolete = 0, inUse = 0, ok = 0, gone = 0, score = 0;
    bool listsApplication = false, listsAppPath = false, listsUninstall = false;

    // The keys are numbered from 0 and the first empty one ends the list, so a gap hides whatever
    // follows it.
    for (int n = 0; !scanner.Aborted(); ++n) {
        const std::string key =
            ExpandTraceMacros(archive.ReadValue(archiveName, "k", std::to_string(n)));
        if (key.empty()) break;
        scanner.ReportProgress();
        if (!ScanKeyOpens(key)) continue;
        existingKeys.push_back(key);
        if (IsSoftwareVendorKey(key) || IsAppRegistrationKey(key)) {
            CountKeyVerdict(scanner, key, name, obsolete, inUse);
            // Remembers which kinds of registration the archive has covered, so that the guessed
            // keys below do not count the same kind twice.
            listsApplication = listsApplication || ContainsText(key, kApplications);
            listsAppPath = listsAppPath || ContainsText(key, kAppPaths);
            listsUninstall = listsUninstall || ContainsText(key, kUninstall);
        }
        ScoreClassKey(scanner, key, name, score);
    }
    // Registrations the archive does not list speak for the program too.
    const std::pair<bool, std::string> unlisted[] = {
        {listsApplication, std::string(kApplications) + exe},
        {listsAppPath, std::string(kAppPaths) + exe},
        {listsUninstall, std::string(kUninstall) + name},
    };
    for (const auto& [listed, key] : unlisted)
        if (!listed && !scanner.Aborted() && ScanKeyOpens(key))
            CountKeyVerdict(scanner, key, name, obsolete, inUse);

    // One obsolete key against three in use gives 75 percent and -20; against four it gives 80
    // percent and +20. With no obsolete key at all the score also rises by 20.
    if (obsolete >= 1)
        score += Round(inUse * 100.0 / (obsolete + inUse)) < 80 ? -20 : 20;
    else
        score += 20;
    // Exactly 20 is not enough to stop: at least one net point from live class keys is needed as
    // well, otherwise the values are examined too.
    if (score > 20) return; // installed

    for (int n = 0; !scanner.Aborted(); ++n) {
        const std::string section = "e" + std::to_string(n);
        const std::string key = ExpandTraceMacros(archive.ReadValue(archiveName, section, "k"));
        const std::string value = ExpandTraceMacros(archive.ReadValue(archiveName, section, "e"));
        if (key.empty() || value.empty()) break;
        TFastRegistry reg;
        if (!OpenScanKey(reg, key)) continue;
        // Runs for each listed value, even one that is not there, so a class key with several
        // listed values counts several times.
        ScoreClassKey(scanner, key, name, score);
        if (!reg.ValueExists(value)) continue;
        scanner.CountValues(1);
        const std::string data = reg.ReadAsText(value);
        foundValues.Add(key, value, data);
        const TAnalyzerResult result = scanner.AnalyzeText(data);
        // A value that is no path stays in the list for the report but has no say in the score.
        if (result.NotAPath == 1) continue;
        // A file that carries the program's name weighs more than one that does not, in both
        // directions.
        const bool named = NameMatchesText(value, data, name) || NameMatchesText(value, data, exe);
        if (result.Status > 0) {
            ++ok;
            score += named ? 10 : 2;
        } else {
            ++gone;
            score -= named ? 5 : 1;
        }
    }
    // The majority shifts the score once more. From 20, four missing named files give 20 - 20 - 5
    // = -5 and a report; from -20, one present named file gives -20 + 10 + 10 = 0 and none.
    if (gone > ok) score -= 5;
    if (ok > gone) score += 10;
    // After an abort the evidence is incomplete, so nothing is reported even when the score is
    // negative.
    if (score >= 0 || scanner.Aborted()) return;

    // The group's own item is the first key of the program that is there,
    // else its first value found.
    const std::string& marker = scanner.Language().KeyMarker;
    TRegDataList entries;
    for (std::size_t i = 1; i < existingKeys.size(); ++i)
        entries.AddKey(existingKeys[i]);
    if (!existingKeys.empty()) {
        entries.Assign(foundValues);
        scanner.AddProblemWithEntries(existingKeys.front(), marker, pkObsoleteSoftware, entries,
                                      marker);
    } else if (foundValues.UsedCount() > 0) {
        // Copied before the deletion, since the first value becomes the group's own item and must
        // not appear again among its entries.
        const TRegDataItem head = foundValues.GetItem(0);
        foundValues.Delete(0);
        scanner.AddProblemWithEntries(head.KeyPath, head.ValueName, pkObsoleteSoftware, foundValues,
                                      head.Data);
    }
}

// The folder of the opened system a folder macro stands for; the text of
// a classic installation when the system does not know it.
std::string MacroFolder(int csidl, std::string_view fallback) {
    std::string path;
    win::SHGetSpecialFolderPath(path, csidl);
    // Dropped so that the result joins with what follows in the same way as the fallback texts,
    // which end without a backslash.
    return path.empty() ? std::string(fallback) : WithoutTrailingBackslash(path);
}

struct TTraceMacro {
    std::string_view Macro;
    std::string_view Text;
    int Csidl = -1; // a folder of the opened system; Text is the fallback
};

// ExpandTraceMacros goes through the rows in this order. The size has to match the number of rows:
// a larger one would compile and leave rows with an empty macro at the end.
constexpr std::array<TTraceMacro, 25> kTraceMacros{{
    {"HKLM", "Hkey_local_machine"},
    {"HKCU", "Hkey_current_user"},
    {"HKUS", "Hkey_users"},
    {"HKCR", "Hkey_classes_root"},
    {"%bk01%", "software\\microsoft\\windows\\shellnoroam\\muicache"},
    {"%bk02%", "software\\microsoft\\windows\\currentversion\\explorer\\autoplayhandlers"},
    {"%bk03%", "software\\microsoft\\windows\\currentversion\\explorer"},
    {"%bk04%", "software\\microsoft\\windows\\currentversion\\installer\\folders"},
    {"%bk05%", "software\\microsoft\\windows\\currentversion\\installer\\userdata"},
    {"%bk06%", "software\\microsoft\\windows\\currentversion\\installer"},
    {"%bk07%", "software\\microsoft\\windows\\currentversion\\app paths"},
    {"%bk08%", "software\\microsoft\\windows\\currentversion\\shareddlls"},
    {"%bk09%", "software\\microsoft\\windows\\currentversion\\explorer\\fileexts"},
    {"%bk10%", "software\\microsoft\\windows\\currentversion\\Uninstall"},
    {"%bk11%", "software\\microsoft\\windows\\currentversion"},
    {"%bk12%", "software\\microsoft\\windows"},
    {"%bk13%", "shellex\\contextmenuhandlers"},
    {"%bk14%", "shellex\\dragdrophandlers"},
    {"%bk15%", "shell\\open\\command"},
    {"%bk16%", "mime\\database\\content type"},
    {"%bk17%", "software\\microsoft\\internet explorer\\media\\mimetypes"},
    {"%CommonProgramFiles%", "C:\\Program Files\\Common Files", win::CSIDL_PROGRAM_FILES_COMMON},
    {"%ProgramFiles%", "C:\\Program Files", win::CSIDL_PROGRAM_FILES},
    {"%WinDir%", "C:\\WINDOWS", win::CSIDL_WINDOWS},
    {"%USERPROFILE%", "C:\\Documents and Settings\\testi", win::CSIDL_PROFILE},
}};

} // namespace

// --- The two categories

void ScanObsoleteSoftware(TRegCleaner& scanner) {
    const std::string& marker = scanner.Language().KeyMarker;
    for (std::string_view root :
         {"HKEY_LOCAL_MACHINE\\Software\\", "HKEY_CURRENT_USER\\Software\\"}) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        TFastRegistry reg;
        // A root that does not open is skipped, and the other one is still scanned.
        if (!OpenScanKey(reg, root)) continue;
        TStringList names;
        reg.GetKeyNames(names);
        for (const std::string& name : names) {
            if (scanner.Aborted() || scanner.Terminated()) return;
            // These hold settings of Windows, file classes and policies rather than the data of a
            // single program, so a verdict on them as a vendor key would mean nothing.
            if (TextEquals(name, "Windows 3.1 Migration Status") || TextEquals(name, "Microsoft") ||
                TextEquals(name, "Classes") || TextEquals(name, "Policies"))
                continue;
            const std::string key = std::string(root) + name;
            // The key's own name stands in for the program name, so paths that contain it weigh
            // more.
            if (IsKeyObsolete(scanner, key, name, omSoftwareKey))
                scanner.AddProblemWithoutReference(key, marker, pkObsoleteSoftware, marker);
        }
    }
}

void ScanSoftwareTraces(TRegCleaner& scanner) {
    TDataArchiveManager archive;
    if (!LoadScanRuleArchive(scanner, TRuleArchiveKind::MetaDb, archive)) return;
    const auto names = archive.GetArchiveNames();
    for (int i = 0; i < names->Count(); ++i) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        if (i % 10 == 0) scanner.Heartbeat();
        ScanProgramTraces(scanner, archive, (*names)[i]);
    }
}

// --- Scoring a key tree

bool IsKeyObsolete(TRegCleaner& scanner, std::string_view key, std::string_view softwareName,
                   TObsoleteMode mode) {
    TStringList datas, names;
    int keyCount = 0;
    CollectKeyTexts(scanner, key, datas, names, keyCount, kMaxObsoleteTreeKeys);
    // Zero means the key did not open, and the limit means that part of the tree was not seen.
    // Neither allows a verdict, so the key counts as in use.
    if (keyCount == 0 || keyCount >= kMaxObsoleteTreeKeys) return false;

    TObsoleteEvidence e;
    ScoreKeyTexts(scanner, datas, softwareName, e);
    // Value names are weighed like the data, since a name can itself be a path; both add to the
    // same evidence.
    ScoreKeyTexts(scanner, names, softwareName, e);
    // Divides by the sum of both sides, so it may only be called once Present < Missing has held,
    // which the order of the conditions below ensures.
    const auto missingShare = [&e] { return Round(e.Missing * 100.0 / (e.Missing + e.Present)); };

    bool result = false;
    switch (mode) {
    case omSoftwareKey:
        // A key without any text or file evidence is an empty shell and counts as obsolete.
        if (e.Missing + e.Present == 0 && e.Texts == 0)
            result = true;
        else
            result = e.Present < e.Missing &&
                     (e.Texts < 20 ||
                      (missingShare() > 59 && static_cast<double>(e.Missing) / e.Texts > 1));
        break;
    case omKnownProgram:
        if (e.Missing == 0 && e.Present == 0 && e.Texts == 0)
            result = true;
        else
            result = (e.Missing > 10 && e.Present < e.Missing) ||
                     (e.Present < e.Missing && missingShare() > 49);
        break;
    case omFileType:
        // One missing file is enough for a file type, but a single present one clears it.
        result = e.Missing >= 1 && e.Present == 0;
        break;
    }
    // Large keys need more proof in these two modes: 120 texts with 4 points missing and none
    // present are passed over, while 6 points would stand.
    if (mode != omSoftwareKey && ((e.Texts > 100 && e.Missing < 6) || e.Missing < e.Present ||
                                  (e.Missing == 0 && e.Present > 0)))
        result = false;
    scanner.Heartbeat();
    return result;
}

void CollectKeyTexts(TRegCleaner& scanner, std::string_view key, TStringList& datas,
                     TStringList& names, int& keyCount, int keyLimit) {
    // The closing backslash lets a subkey's name be appended directly below; OpenScanKey takes it
    // off again before opening.
    const std::string path = WithTrailingBackslash(key);
    scanner.ReportProgress();
    // The count is shared by reference through the whole recursion, so the limit holds for the
    // tree and not for each branch.
    if (keyCount >= keyLimit) return;
    TFastRegistry reg;
    if (!OpenScanKey(reg, path)) return;
    // Counted only after the key has opened, so that a count of zero tells the caller that there
    // was nothing to read.
    ++keyCount;
    TStringList valueNames;
    reg.GetValueNames(valueNames);
    for (const std::string& name : valueNames) {
        if (scanner.Aborted()) break;
        names.Add(name);
        datas.Add(reg.ReadAsText(name));
    }
    scanner.CountValues(valueNames.Count());
    TStringList subKeys;
    reg.GetKeyNames(subKeys);
    for (const std::string& sub : subKeys) {
        if (scanner.Aborted() || keyCount >= keyLimit) break;
        CollectKeyTexts(scanner, path + sub, datas, names, keyCount, keyLimit);
    }
}

void ScoreKeyTexts(TRegCleaner& scanner, const TStringList& texts, std::string_view softwareName,
                   TObsoleteEvidence& evidence) {
    for (const std::string& text : texts) {
        // Counts texts that are no paths too, which lets the caller see how small a part the
        // missing files are of a large key.
        if (!TrimView(text).empty()) ++evidence.Texts;
        const TAnalyzerResult result = scanner.AnalyzeText(text);
        // Checked after the analysis, so that a result which an abort may have cut short is not
        // scored.
        if (scanner.Aborted()) break;
        if (result.NotAPath == 1) continue;
        std::string path = ExtractReferencedPath(text);
        if (path.empty()) path = text;
        scanner.ReportProgress();
        // Such paths exist or vanish regardless of the program, so they count for neither side.
        if (IsSystemOrTempPath(path, scanner.SearchFolders())) continue;
        const bool named = NameMatchesText(path, text, softwareName);
        const bool program = HasExecutableExtension(path);
        // Name and program extension together weigh 10, one of them 4, neither 1. A present file
        // counts one and a half times that: 15, 6 or 2, the last being 1.5 rounded to even.
        const int weight = named && program ? 10 : named || program ? 4 : 1;
        if (result.Status != 0)
            evidence.Present += Round(weight * 1.5);
        else
            evidence.Missing += weight;
    }
    scanner.CountValues(texts.Count());
}

// --- Plain text work

bool IsSystemOrTempPath(std::string_view path, const TStringList& searchFolders) {
    if (path.size() < 4) return true;
    const std::string withSlash = std::string(path) + "\\";
    // Paths close to the root say too little: "C:\Tools" has two backslashes with the added one
    // and is skipped, "C:\Tools\App" has three and goes on.
    if (CountSubText("\\", withSlash, true) < 3) return true;
    if (ContainsText(path, "Temporary Internet Files")) return true;
    // Looked up in both spellings, so a folder matches whether or not the list writes it with a
    // closing backslash.
    return IndexOfLineInText(&searchFolders, path, false) >= 0 ||
           IndexOfLineInText(&searchFolders, withSlash, false) >= 0;
}

bool NameMatchesText(std::string_view a, std::string_view b, std::string_view softwareName) {
    if (softwareName.empty()) return false;
    if (ContainsText(b, softwareName) || ContainsText(a, softwareName)) return true;
    // The looser search for similar words runs only after the exact name was found in neither
    // text.
    return FindSimilarWordPos(b, softwareName) > 0 || FindSimilarWordPos(a, softwareName) > 0;
}

bool HasExecutableExtension(std::string_view text) {
    // The extension may stand anywhere, so a command line such as "app.exe /s" counts, and so does
    // "app.exe.bak".
    for (std::string_view ext : {".exe", ".dll", ".vxd", ".cpl", ".drv", ".cmd", ".bat"})
        if (ContainsText(text, ext)) return true;
    return false;
}

bool IsSoftwareVendorKey(std::string_view key) {
    const std::string path = WithTrailingBackslash(key);
    if (!ContainsText(path, "\\software\\")) return false;
    const int slashes = CountSubText("\\", path, true);
    // With the closing backslash, three stand for a key directly below Software and four for one
    // level deeper, such as "HKEY_LOCAL_MACHINE\Software\Vendor\Product\". Software itself and
    // deeper keys are left out.
    if (slashes != 3 && slashes != 4) return false;
    const std::string_view root = std::string_view(path).substr(0, path.find('\\'));
    return TextEquals(root, "Hkey_Current_user") || TextEquals(root, "Hkey_local_machine");
}

bool IsAppRegistrationKey(std::string_view key) {
    const std::string path = WithTrailingBackslash(key);
    // The closing backslash added above makes the tests match whole key names: "\Applications2"
    // does not pass as "\Applications\".
    return ContainsText(path, "\\Applications\\") ||
           ContainsText(path, "\\windows\\currentversion\\app paths\\") ||
           ContainsText(path, "\\windows\\currentversion\\uninstall\\");
}

bool IsClassRootSubKey(std::string_view key) {
    const std::string path = WithTrailingBackslash(key);
    // Two backslashes mean a direct child: "Hkey_classes_root\.abc\" passes,
    // "Hkey_classes_root\.abc\shell\" has three and does not.
    return StartsWithText(path, "Hkey_classes_root\\") && CountSubText("\\", path, true) == 2;
}

// Replaces the first occurrence of each macro, one macro after the other, so "HKLM\%bk12%" becomes
// "Hkey_local_machine\software\microsoft\windows". Text without a macro comes back unchanged.
std::string ExpandTraceMacros(std::string_view text) {
    std::string result(text);
    for (const TTraceMacro& macro : kTraceMacros) {
        const int pos = FindSubText(macro.Macro, result, 1, 0);
        if (pos <= 0) continue;
        const std::string replacement =
            macro.Csidl < 0 ? std::string(macro.Text) : MacroFolder(macro.Csidl, macro.Text);
        // The position found counts from 1, with 0 for no match, while replace counts from 0.
        result.replace(static_cast<std::size_t>(pos - 1), macro.Macro.size(), replacement);
    }
    return result;
}
