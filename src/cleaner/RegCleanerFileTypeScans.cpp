/*
 * Looks through registry areas that the Windows shell reads and reports entries that have lost
 * their file, folder or content. Each scan lists the subkeys or values of its area, passes over
 * names that have to stay, tests the rest against the registry or the disk and adds a problem for
 * what fails. The scanner passed in is the state they share: it carries the abort flag, the
 * progress, the key marker text and the problems. File types are decided by IsStaleClassKey, order
 * lists by WalkMenuOrder. An abort ends a scan between two items and takes back nothing already
 * reported.
 */
#include "RegCleanerFileTypeScans.h"

#include "SoftwareTraceScans.h"

#include "AnsiText.h"
#include "FileToolsUnit.h"
#include "InfoToolsUnit.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "RegCleanerScanTools.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Compared with the whole last component of a key, so ".exe" is exempt but ".exe1" is not.
constexpr std::array<std::string_view, 9> kExecutableExtensions = {
    ".hta", ".bat", ".cpl", ".cmd", ".dll", ".vxd", ".exe", ".cur", ".scf"};
// Compared with the default text of a key, which for an extension names its class: a key ".abc"
// whose default text is "exefile" is exempt although its own name is in no list.
constexpr std::array<std::string_view, 9> kExecutableClasses = {"exefile", "dllfile", "batfile",
                                                                "cmdfile", "cplfile", "htafile",
                                                                "htcfile", "vxdfile", "SHCmdFile"};
// Fonts that are installed without a file of their own name.
constexpr std::array<std::string_view, 4> kPreinstalledFonts = {"albr55w.ttf", "albr56w.ttf",
                                                                "albr65w.ttf", "albr85w.ttf"};
// Wine's own bitmap fonts ("coure.fon", "sserife.fon", their code-page
// variants): registered by bare name and served from Wine's data folder,
// never copied into the Fonts folder.
constexpr std::array<std::string_view, 9> kWineFontStems = {
    "cour", "coue", "sserif", "ssee", "serif", "sere", "small", "smae", "jsmall"};
// ScanOpenWith searches for these anywhere in the name, so "tool.dll.bak" is passed over as well
// as "tool.dll".
constexpr std::array<std::string_view, 4> kLibraryExtensions = {".dll", ".cpl", ".vxd", ".ocx"};

bool EqualsAny(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return TextEquals(text, word); });
}

// The text before the first "." at position 3 or later (1-based), trimmed;
// the whole text when there is none.
std::string CutAtLateDot(std::string_view text) {
    // Index 2 is the third character, so the leading dot of ".drw" and the early one of "a.b" do
    // not cut; "Draw.Page.2" becomes "Draw".
    const std::size_t dot = text.size() > 2 ? text.find('.', 2) : std::string_view::npos;
    return dot == std::string_view::npos ? std::string(text) : Trim(text.substr(0, dot));
}

// Guesses a program name for the obsolete-software test, first from the key and then from the
// default text. "HKEY_CLASSES_ROOT\Draw.Page.2" gives "Draw" at once. "HKEY_CLASSES_ROOT\.drw" has
// no late dot, so its default text "drawfile" is used and cut before "file", which gives "draw".
std::string SoftwareNameOfClass(std::string_view key, std::string_view defaultText) {
    const std::size_t slash = key.find('\\');
    const std::string rest =
        slash == std::string_view::npos ? std::string() : Trim(key.substr(slash + 1, 100));
    const std::size_t dot = rest.size() > 2 ? rest.find('.', 2) : std::string::npos;
    if (dot != std::string::npos) {
        std::string name = Trim(std::string_view(rest).substr(0, dot));
        if (!name.empty()) return name;
    }
    std::string name = Trim(defaultText);
    // FindSubText counts from 1 and returns 0 for no match. For "drawfile" it returns 5, so 4
    // characters are kept; a text that starts with "file" leaves an empty name.
    if (const int at = FindSubText("file", name, 1, 0); at > 0)
        name = Trim(std::string_view(name).substr(0, static_cast<std::size_t>(at - 1)));
    return CutAtLateDot(name);
}

// The comparisons respect case, so the caller has to pass the name in lower case. Stems are tested
// as prefixes, which lets "cour" cover "coure.fon". A name with a path or another extension is
// left to the disk tests.
bool IsWineBuiltinFont(std::string_view lowerFile) {
    if (lowerFile.find_first_of("\\:/") != std::string_view::npos || !lowerFile.ends_with(".fon"))
        return false;
    return std::any_of(kWineFontStems.begin(), kWineFontStems.end(),
                       [&](std::string_view stem) { return lowerFile.starts_with(stem); });
}

// A file on a network or removable drive is never looked for.
bool OnNonFixedDrive(TRegCleaner& scanner, std::string_view lowerFile) {
    // The letter is looked up in lower case, so NonFixedDrives has to hold lower-case letters. A
    // bare name such as "arial.ttf" has no colon at index 1 and is not taken for a drive path.
    return lowerFile.size() >= 2 && lowerFile[1] == ':' &&
           scanner.NonFixedDrives().find(lowerFile[0]) != std::string::npos;
}

// Takes the key without its root, as WalkMenuOrder carries it, and puts the root in front for the
// report.
void ReportMenuOrderKey(TRegCleaner& scanner, const std::string& key) {
    const std::string& marker = scanner.Language().KeyMarker;
    scanner.AddProblemWithoutReference("HKEY_CURRENT_USER\\" + key, marker, pkStartMenuOrder,
                                       marker);
}

// Opens, has no subkeys and no value besides the default value.
bool MenuOrderKeyIsEmpty(TRegCleaner& scanner, const std::string& key) {
    scanner.ReportProgress();
    TFastRegistry reg;
    // A key that cannot be opened is not called empty, since nothing is known about its content.
    if (!OpenScanKey(reg, "HKEY_CURRENT_USER\\" + key) || reg.HasSubKeys()) return false;
    TStringList values;
    reg.GetValueNames(values);
    // The default value has an empty name and is ignored even when it holds data. A key without
    // values passes too, because all_of is true for an empty list.
    return std::all_of(values.begin(), values.end(),
                       [](const std::string& name) { return name.empty(); });
}

// Lower case and sorted, because WalkMenuOrder looks its names up with a binary search on the
// lower-case key name.
std::vector<std::string> LowerFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : ListFolderNames(folder))
        names.push_back(AnsiLowerCase(name));
    std::sort(names.begin(), names.end());
    return names;
}

// Compares the key tree of an order list with two folder trees, level by level. A subkey is
// reported when it is empty or, with compare, when neither folder has a subfolder of its name; the
// walk does not go below a reported key, since the report stands for the whole key. The key is
// given relative to HKEY_CURRENT_USER. Without compare the disk is not read.
void WalkMenuOrder(TRegCleaner& scanner, std::string key, std::string folder1, std::string folder2,
                   bool compare) {
    // Iterative, so that a deep order tree costs no stack.
    struct TLevel {
        // All three end in a backslash, so a subkey or folder name can be appended directly; every
        // level pushed later has to keep this.
        std::string Key, Folder1, Folder2;
    };
    std::vector<TLevel> pending{{WithTrailingBackslash(key), WithTrailingBackslash(folder1),
                                 WithTrailingBackslash(folder2)}};
    while (!pending.empty()) {
        if (scanner.Aborted() || scanner.Terminated()) return;
        // Moved out before pop_back destroys the element; a reference would dangle from there on.
        const TLevel level = std::move(pending.back());
        pending.pop_back();
        const TStringList names = ScanSubKeyNames("HKEY_CURRENT_USER\\" + level.Key);
        std::vector<std::string> folders;
        if (compare) {
            folders = LowerFolderNames(level.Folder1);
            const std::vector<std::string> more = LowerFolderNames(level.Folder2);
            folders.insert(folders.end(), more.begin(), more.end());
            // Two sorted lists joined are not sorted: "games", "tools" followed by "draw" would
            // make the binary search below miss names.
            std::sort(folders.begin(), folders.end());
        }
        std::vector<TLevel> below;
        for (const std::string& name : names) {
            scanner.ReportProgress();
            if (scanner.Aborted()) return;
            const std::string sub = level.Key + name;
            const bool noFolder =
                compare && !std::binary_search(folders.begin(), folders.end(), AnsiLowerCase(name));
            // Being empty is enough by itself, so an empty key is reported even when its folder
            // exists.
            if (MenuOrderKeyIsEmpty(scanner, sub) || noFolder) {
                ReportMenuOrderKey(scanner, sub);
                continue;
            }
            // Only a key with subkeys needs another round; one that holds just values has been
            // judged already.
            TFastRegistry reg;
            if (OpenScanKey(reg, "HKEY_CURRENT_USER\\" + sub) && reg.HasSubKeys())
                below.push_back(
                    {sub + "\\", level.Folder1 + name + "\\", level.Folder2 + name + "\\"});
        }
        // The subkeys are walked in their order, each after its siblings.
        pending.insert(pending.end(), std::make_move_iterator(below.rbegin()),
                       std::make_move_iterator(below.rend()));
    }
}

std::string ShellFolderValue(const char* root, const char* name) {
    TFastRegistry reg;
    if (!OpenScanKey(reg, std::string(root) +
                              "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                              "Shell Folders"))
        return {};
    const std::string folder = ReadStringValue(reg, name);
    // An empty result stands for a missing key or folder text. It gets no backslash, so that
    // ScanMenuOrder can still recognise it with empty().
    return folder.empty() ? std::string() : WithTrailingBackslash(folder);
}

} // namespace

// The tests that keep a key run before those that condemn it, so an exempt file type stays even
// when its tree is empty. A protected or unreadable key is never stale. With a softwareName only
// the empty tree counts; without one the obsolete-software scoring has the last word.
bool IsStaleClassKey(TRegCleaner& scanner, std::string_view key, std::string_view softwareName) {
    scanner.ReportProgress();
    if (IsProtectedRegKey(key)) return false;
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return false;
    const std::string defaultText = ReadStringValue(reg, "");
    scanner.CountValues(1);
    const std::string last = Trim(LastKeyComponent(key).substr(0, 100));
    if (EqualsAny(last, kExecutableExtensions) || EqualsAny(defaultText, kExecutableClasses))
        return false;
    // The length includes the dot: ".html" has 5 characters and is looked up, a longer extension
    // is not and goes on to the next tests.
    if (last.size() <= 5 && last.starts_with('.') && !FindExecutableForExtension(last).empty())
        return false;
    if (KeyTreeIsEmpty(scanner, key)) return true;
    if (!softwareName.empty()) return false;
    return IsKeyObsolete(scanner, key, SoftwareNameOfClass(key, defaultText), omFileType);
}

void ScanFileExtensions(TRegCleaner& scanner) {
    const std::string& marker = scanner.Language().KeyMarker;
    for (const std::string& name : ScanSubKeyNames("HKEY_CLASSES_ROOT")) {
        if (scanner.Aborted()) return;
        const std::string key = "HKEY_CLASSES_ROOT\\" + name;
        if (!IsStaleClassKey(scanner, key, {})) continue;
        scanner.AddProblemWithoutReference(key, marker, pkFileType, marker);
        // HKEY_CLASSES_ROOT is a merged view in Windows, and its machine-wide part is stored under
        // this path, so the stale key is reported under both names.
        scanner.AddProblemWithoutReference("HKEY_LOCAL_MACHINE\\Software\\classes\\" + name, marker,
                                           pkFileType, marker);
    }
    const std::string exts =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
    for (const std::string& name : ScanSubKeyNames(exts)) {
        if (scanner.Aborted()) return;
        if (IsStaleClassKey(scanner, exts + name, {}))
            scanner.AddProblemWithoutReference(exts + name, marker, pkFileType, marker);
    }
}

void ScanFonts(TRegCleaner& scanner) {
    const std::string windows = GetWindowsFolder();
    if (windows.empty()) return;
    const std::string fonts = WithTrailingBackslash(windows) + "Fonts\\";
    // Without the Fonts folder every font registered by bare file name would look missing, so the
    // scan gives up instead of reporting them.
    if (!SafeDirExists(fonts)) return;
    for (const char* key : {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\"
                            "Fonts",
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                            "Fonts"}) {
        TFastRegistry reg;
        if (!OpenScanKey(reg, key)) continue;
        TStringList names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            if (scanner.Aborted()) return;
            scanner.ReportProgress();
            const std::string file = Trim(ReadStringValue(reg, name));
            // The default value has no font name, and empty data names no file that could be
            // missing.
            if (name.empty() || file.empty()) continue;
            const std::string lower = AnsiLowerCase(file);
            // The data is searched for in the known name, not the other way round, so "albr55w"
            // without its extension still matches "albr55w.ttf".
            if (std::any_of(
                    kPreinstalledFonts.begin(), kPreinstalledFonts.end(),
                    [&](std::string_view known) { return known.find(lower) != known.npos; }))
                continue;
            if (IsWineBuiltinFont(lower) || OnNonFixedDrive(scanner, lower)) continue;
            // The data may be a bare name, a full path or a name without extension. "arial" is
            // found as "arial.ttf" in the Fonts folder, a full path by the test without the folder
            // in front.
            const bool present =
                SafeFileExists(fonts + file) || SafeFileExists(file) ||
                SafeFileExists(fonts + file + ".fon") || SafeFileExists(file + ".fon") ||
                SafeFileExists(fonts + file + ".ttf") || SafeFileExists(file + ".ttf");
            if (present || SafeFileExists(fonts + name) || SafeFileExists(name)) continue;
            // Location 2 says that the file name stands in the value's data.
            scanner.AddProblemWithReference(key, name, TFileReference{file, key, name, 2}, pkFont,
                                            file);
        }
    }
}

void ScanMenuOrder(TRegCleaner& scanner) {
    const std::string programs = ShellFolderValue("HKEY_CURRENT_USER", "Programs");
    const std::string common = ShellFolderValue("HKEY_LOCAL_MACHINE", "Common Programs");
    // One existing folder is enough to go on. With neither, the comparing walk would find no
    // folder for any subkey and report them all.
    if (!(!programs.empty() && SafeDirExists(programs)) &&
        !(!common.empty() && SafeDirExists(common)))
        return;
    const std::string order = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\";
    // Only the first list is compared with the Programs folders; the other two are judged by empty
    // keys alone.
    const struct {
        const char* Key;
        bool Compare;
    } walks[] = {{"Start Menu\\Programs\\", true},
                 {"Start Menu2\\Programs\\", false},
                 {"Favorites\\", false}};
    for (const auto& walk : walks) {
        if (scanner.Aborted()) return;
        scanner.ReportProgress();
        WalkMenuOrder(scanner, order + walk.Key, programs, common, walk.Compare);
    }
}

void ScanOpenWith(TRegCleaner& scanner) {
    static constexpr std::array<std::string_view, 21> kSystemPrograms = {
        "drwatson.exe", "fontview.exe", "clipbrd.exe",  "accwiz.exe",   "cmmgr32.exe",
        "hypertrm.exe", "mmc.exe",      "msimn.exe",    "regedit.exe",  "winhlp32.exe",
        "osa.exe",      "outlook.exe",  "wab.exe",      "themes.exe",   "wb32.exe",
        "rasphone.exe", "msiexec.exe",  "ntbackup.exe", "explorer.exe", "msinfo32.exe",
        "wscript.exe"};
    const std::string& marker = scanner.Language().KeyMarker;
    const std::string area = "HKEY_CLASSES_ROOT\\Applications";
    for (const std::string& name : ScanSubKeyNames(area)) {
        if (scanner.Aborted()) return;
        scanner.ReportProgress();
        const std::string lower = AnsiLowerCase(name);
        if (std::any_of(kLibraryExtensions.begin(), kLibraryExtensions.end(),
                        [&](std::string_view ext) { return lower.find(ext) != lower.npos; }) ||
            EqualsAny(lower, kSystemPrograms))
            continue;
        TFastRegistry reg;
        // A key with subkeys is kept, because an application's open commands are stored below its
        // key.
        if (!OpenScanKey(reg, area + "\\" + name) || reg.HasSubKeys()) continue;
        TStringList values;
        reg.GetValueNames(values);
        // No values, or "NoOpenWith" alone, leaves nothing that tells how to open a file, and the
        // key is reported. A single other value, or "NoOpenWith" beside a second one, keeps it.
        if (values.Count() > 1 || (values.Count() == 1 && !TextEquals(values[0], "NoOpenWith")))
            continue;
        scanner.AddProblemWithoutReference(area + "\\" + name, marker, pkOpenWith, marker);
    }
}
