/*
 * Checks the fixed registry areas where programs register their files and reports entries whose
 * files are gone or which hold nothing. The scans read texts from the keys and let the scanner's
 * AnalyzeText judge them; its status 0 means a missing file. What fails is added to the scanner
 * together with the place where the file name was found, if there is one. The areas differ in how
 * much proof they ask for: an application path needs four missing files, a shared component needs
 * all its references missing. Aborting ends a scan at the next item.
 */
#include "RegCleanerRegistrationScans.h"

#include "AnsiText.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "RegCleanerScanTools.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Only an empty default value, in the key and every key below it.
bool UninstallKeyIsEmpty(TRegCleaner& scanner, const std::string& key) {
    return KeyTreeIsEmpty(scanner, key);
}

// Works in two passes over one list of names: first the uninstall entries are judged, then the
// cache keys that have no uninstall entry of the same name are reported.
void ScanUninstallArea(TRegCleaner& scanner, const std::string& area, const std::string& cache) {
    const std::string& marker = scanner.Language().KeyMarker;
    scanner.Debug("ADScan1");
    scanner.ReportProgress();
    TFastRegistry areaKey;
    // Leaving here skips the cache as well. Without the list of entries every cache key would look
    // like a leftover.
    if (!OpenScanKey(areaKey, area)) return;
    TStringList names;
    areaKey.GetKeyNames(names);
    std::vector<std::string> lowerNames;
    lowerNames.reserve(static_cast<std::size_t>(names.Count()));
    for (const std::string& name : names)
        lowerNames.push_back(AnsiLowerCase(name));
    // The second pass uses a binary search, which needs this order and the same lower-case form on
    // both sides.
    std::sort(lowerNames.begin(), lowerNames.end());
    scanner.Debug("ADScan2");

    for (const std::string& name : names) {
        if (scanner.Aborted()) return;
        const std::string entry = area + "\\" + name;
        TFastRegistry reg;
        if (!OpenScanKey(reg, entry)) continue;
        scanner.ReportProgress();
        const std::string command = ReadStringValue(reg, "UninstallString");
        // Stricter than IsMissing: every status except 2 reports the command, not just 0. An empty
        // command is not analysed and leaves the decision to the test for an empty key.
        if (!command.empty() && scanner.AnalyzeText(command).Status != 2) {
            scanner.AddProblemWithReference(entry, marker,
                                            TFileReference{command, entry, "UninstallString", 2},
                                            pkUninstall, marker);
        } else if (UninstallKeyIsEmpty(scanner, entry)) {
            // There is no file to point to, so the reference stays empty. An entry without a
            // command that holds other values does not get here and is kept.
            scanner.AddProblemWithReference(entry, marker, TFileReference{}, pkUninstall, marker);
        }
    }

    for (const std::string& name : ScanSubKeyNames(cache)) {
        if (scanner.Aborted()) return;
        scanner.ReportProgress();
        if (!std::binary_search(lowerNames.begin(), lowerNames.end(), AnsiLowerCase(name)))
            scanner.AddProblemWithoutReference(cache + "\\" + name, marker, pkUninstall, marker);
    }
    scanner.Debug("ADScan3");
}

// Whether the text names a file that is not there.
bool IsMissing(TRegCleaner& scanner, std::string_view text) {
    // Any status other than 0 counts as not missing, so a caller reports nothing on a doubtful
    // result.
    return scanner.AnalyzeText(text).Status == 0;
}

} // namespace

// Each root is scanned with its own cache, so a cache key of the current user is compared with
// that user's entries and not with those of the machine.
void ScanUninstallEntries(TRegCleaner& scanner) {
    const std::string sub = "\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
        if (scanner.Aborted()) return;
        ScanUninstallArea(scanner, root + sub + "Uninstall",
                          root + sub + "App Management\\ARPCache");
    }
}

void ScanAppPaths(TRegCleaner& scanner) {
    const std::string area = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                             "App Paths";
    const std::string& marker = scanner.Language().KeyMarker;
    for (const std::string& name : ScanSubKeyNames(area)) {
        if (scanner.Aborted()) return;
        TFastRegistry reg;
        if (!OpenScanKey(reg, area + "\\" + name)) continue;
        scanner.ReportProgress();
        const std::string extension = ReadStringValue(reg, "CmstpExtensionDll");
        std::string path;
        if (reg.ValueExists("Path")) {
            path = ReadStringValue(reg, "Path");
            // The value may be written like a search path with a closing semicolon: "C:\App;"
            // becomes "C:\App" and then "C:\App\", ready for the name to be appended.
            if (!path.empty() && path.back() == ';') path.pop_back();
            path = WithTrailingBackslash(path);
        }
        const std::string program = ReadStringValue(reg, "");

        // Reported only when every one of the four names a missing file: an
        // entry that lacks one of them proves nothing.
        int missing = 0, skipped = 0;
        // The last test joins the folder and the key's own name, which is the program's file name:
        // "C:\App\" and "app.exe" give "C:\App\app.exe".
        const std::string tests[] = {program, path, extension, name.empty() ? "" : path + name};
        for (int i = 0; i < 4; ++i) {
            // The first text that is empty or not missing ends the testing, because skipped is no
            // longer 0 and the later ones are only counted. With program and path missing but no
            // extension, the result is missing 2 and skipped 2, and nothing is reported; four
            // missing files give 4 and 0.
            const bool runs = skipped == 0 && (i < 3 || !name.empty());
            if (runs && !tests[i].empty() && IsMissing(scanner, tests[i]))
                ++missing;
            else
                ++skipped;
        }
        const std::string lower = AnsiLowerCase(name);
        // Names with ".dll" in them and two programs of Windows itself are kept whatever the tests
        // say.
        if (missing > 0 && skipped == 0 && lower.find(".dll") == std::string::npos &&
            !TextEquals(name, "explorer.exe") && !TextEquals(name, "wab.exe"))
            scanner.AddProblemWithReference(area + "\\" + name, marker, TFileReference{}, pkAppPath,
                                            marker);
    }
}

void ScanHelpFiles(TRegCleaner& scanner) {
    for (const char* key : {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help",
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\HTML Help"}) {
        scanner.ReportProgress();
        TFastRegistry reg;
        if (!OpenScanKey(reg, key)) return;
        TStringList names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            if (scanner.Aborted()) return;
            if (name.empty()) continue;
            const std::string folder = ReadStringValue(reg, name);
            if (folder.empty()) continue;
            const std::string withSlash = WithTrailingBackslash(folder);
            // In these keys the value's name is the file and its data the folder: "app.hlp" with
            // "C:\App" is tested as "C:\App\app.hlp". Location 1 records that the file stands in
            // the name.
            if (IsMissing(scanner, withSlash + name))
                scanner.AddProblemWithReference(key, name, TFileReference{name, key, name, 1},
                                                pkHelpFile, withSlash);
        }
    }
}

// Judges the subkeys of the shared tools by the paths found in them, then the shared library list
// by usage count and file.
void ScanSharedComponents(TRegCleaner& scanner) {
    const std::string& marker = scanner.Language().KeyMarker;
    const std::string tools = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools";
    int step = 0;
    for (const std::string& name : ScanSubKeyNames(tools)) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        scanner.ReportProgress();
        if (++step % 10 == 0) scanner.Heartbeat();
        const std::string key = tools + "\\" + name;
        const std::vector<TFileReference> refs = scanner.FindPathReferences(key, false);
        int present = 0, missing = 0;
        // Points into refs, which is constant and lives until the end of this round, so the
        // pointer is still good when the problem is added.
        const TFileReference* firstMissing = nullptr;
        for (const TFileReference& ref : refs) {
            if (scanner.Aborted()) return;
            if (!IsMissing(scanner, ref.Target)) {
                ++present;
                break; // one present file keeps the component
            }
            if (missing++ == 0) firstMissing = &ref;
            if (missing % 50 == 0) scanner.Heartbeat();
        }
        // A component without any path is kept, as there is nothing to prove it gone. The first
        // missing path stands for all of them in the report.
        if (!refs.empty() && present == 0 && firstMissing)
            scanner.AddProblemWithReference(key, marker, *firstMissing, pkSharedComponent, marker);
    }

    const std::string dlls = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                             "SharedDlls";
    TFastRegistry reg;
    if (!OpenScanKey(reg, dlls)) return;
    TStringList names;
    reg.GetValueNames(names);
    step = 0;
    for (const std::string& name : names) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        if (++step % 10 == 0) scanner.Heartbeat();
        // A count of another kind is passed over by itself; the others are
        // still judged.
        if (reg.GetDataType(name) != TRegistryDataKind::rdInteger) continue;
        std::int32_t count = 0;
        try {
            // The type was checked above, but the read can still fail; then this value alone is
            // passed over.
            count = reg.ReadInteger(name);
        } catch (const ERegistryException&) {
            continue;
        }
        scanner.CountValues(1);
        // The value's name is the path of the file and its data the usage count. A count of 0 or
        // from -9 to -1 is reported without looking at the disk. Any other count, such as 3 or
        // -10, is reported only when the file is missing.
        if (count == 0 || (count >= -9 && count <= -1) || IsMissing(scanner, name))
            scanner.AddProblemWithoutReference(dlls, name, pkSharedComponent,
                                               std::to_string(count));
    }
}
