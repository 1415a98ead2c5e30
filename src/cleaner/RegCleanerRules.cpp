/*
 * Decides by text alone which registry entries have to be left alone, and words the problems that
 * are shown. Tables of patterns are tested against the key, the value name, the data or a joined
 * line of all three. PassesExclusionRules answers for a single entry, IsProtectedRegKey for a
 * whole key, and IsOwnProgramEntry recognises what belongs to this program. IsWellFormedKeyPath
 * comes first in the key protection, so a path that cannot be parsed counts as protected. The
 * registry and the disk are not touched here, and the tables are constant.
 */
#include "RegCleanerRules.h"

#include "AnsiText.h"
#include "InfoToolsUnit.h"
#include "StringToolsUnit.h"

namespace {

// --- The exclusion rules: substring tests, case-insensitive unless said.

constexpr std::string_view kCombinedContains[] = {
    "{82D70786-7968-46EA-836D-203AEBCA4481}",
    "{E2489565-2CE5-4690-9111-76E79A9F6CCD}",
    "{093E1E71-478B-43A0-8A02-3E3074B081E0}",
    "{338CF912-683E-438E-9641-76AAD2D62E22}",
    "{5C66C161-9F39-42E2-A0E8-B0787560F058}",
    "{67FE52E0-3DD2-4BBF-9DA2-D795317F6531}",
    "{763FF858-421F-4E12-B5A5-C63B9285AF57}",
    "{8317C718-98AB-484A-A12F-EDEB48C8B39F}",
    "{F9765B3B-73D0-4A8F-B321-A66206A7780A}",
    "Synaptics.",
    "SynCom.",
    "SynCtrl.",
    "AutoRout.exe",
    "NhgbEbhg.rkr",
    "7C5123A9-30A8-4C44-89CA-A8C87A1FCC91",
    "\\IntelMediaServer",
    "IntelMediaServer.",
    "{80ee4902-33a8-11d1-a213-0080c88593a5}",
    "\\Microsoft\\Cryptography",
    ".p65\\ShellNew",
    ".pm6\\ShellNew",
    "PageMaker.pm6",
    "PageMaker.p65",
    "NewTech Infosystems\\NTI CD-Maker",
    "KernelFaultCheck",
    "{36979988-16E1-4FE7-B7D8-F51B09151AEE}",
    "{549B5CD8-4A86-11D7-A4DF-000874180BB3}",
    "{AB1D8565-40E9-4616-984D-98465687E82C}",
    "{B69003B3-C55E-4b48-836C-BC5946FC3B28}",
    "{FB7199AB-79BF-11d2-8D94-0000F875C541}",
    "{2E50547B-A8AA-4f60-B57E-1F414711007B}",
    "{7C95459B-C8E7-4605-B641-45EB06866659}",
    "{D50C3186-0F89-48f8-B204-3604629DEE10}",
    "{D6B0E4C8-FAD6-4885-B271-0DC5A584ADF8}",
    "{E1AF1028-B884-44cb-A535-1C3C11A3D1DB}",
    "{53CED51D-432B-45B2-A3E0-0CE2C24235D4}",
    "{E7479A0D-BB19-44a5-968F-6F41D93EE0BC}",
    "{E02AD29E-80F5-46C6-B416-9B3EBDDF057E}",
    "{DAD90BC7-5321-4048-939A-694B0A274C02}",
    "EEFONTS.DLL",
    "WordEEFonts",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Setup",
    "\\Software\\Microsoft\\Internet Explorer\\Styles",
    "DAEMON Tools",
    "\\Components\\90FD7B2728F476E46A8E44A51467E863",
    "\\Components\\42EA72A78B5FCBA43BADBA75CB3790BF",
    "Components\\03FE00DDEDB339A8CB88E99BDBE57BCD\\",
    "Components\\B4FF4BC3C03560EE170C4C3164C7B5A3\\",
    "\\Products\\42EA72A78B5FCBA43BADBA75CB3790BF",
    "{22DF8E49-FF69-40D3-AEFF-165FA6BB6A07}",
    "\\Intel\\Network_Services\\",
    "Symantec Shared",
    "BackupRestore\\FilesNotToBackup",
    "{C8DA3399-8196-4CB3-ADD9-30280DCC1A2F}",
    "{F2B8E361-D2E2-11D1-A41F-00609729B902}",
    "{88734684-FCB2-11D2-B9D2-00C04FAC114C}",
    "{88734683-FCB2-11D2-B9D2-00C04FAC114C}",
    "{60C70E11-2B08-4798-B366-C8450CDA7B1A}",
    "GCCollection",
    "{F3007E4D-A34C-4223-8091-744FC60FCDB5}",
    "{7426BFC-4C96-11D0-ABEF-0020AF6B0B7A}",
    "{74246bfc-4c96-11d0-abef-0020af6b0b7a}",
    "{74246BFC-11DO-ABEF-0020AF6BOB7A}",
    "{94ABAF2A-892A-11D1-BBC4-00A0C90640BF}",
    "{7478EF63-8C46-11d1-8D99-00A0C913CAD4}",
    "Software\\Symantec\\Speed Disk\\Local Settings\\Drive Results\\",
    "Software\\Data Fellows\\F-Secure\\Localization",
    "HKEY_LOCAL_MACHINE\\Software\\ThinkingMan Software\\",
    "microsoft\\speech\\recognizers",
    "{6BC096C4-0CE6-11D1-BAAE-00C04FC2E20D}",
    "{7478EF65-8C46-11D1-8D99-00A0913CAD4}",
    "{90087284-D6D6-11D0-8353-00A0C90640BF}",
    "{74246BFC-4C96-11D0-ABEF-0020AF6B0B74}",
    "{D8DA92F4-5F3A-11D1-8355-080009ACD8A8}",
    "{D8DA92E0-5F3A-11D1-8355-080009ACD8A8}",
    "\\services\\eventlog\\",
    "MailSafe",
    "Microsoft\\Speech\\Recognizers",
    "\\services\\npdriver\\imagepath",
    "\\jtpfile",
    "Software\\Microsoft\\WindowsNT\\CurrentVersion\\fonts",
    "Software\\Jasc\\Paint Shop Pro 8\\FileLocations\\",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office",
    "Software\\Microsoft\\Tracing",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches",
    "Services\\WinTrust",
    "Software\\Hewlett-Packard\\DigitalImaging",
    "\\Quarantine\\",
    "WINDOWS\\System32\\blank.htm",
    "Hewlett-Packard\\DigitalImaging",
    "Software\\Microsoft\\IMAPI\\StashInfo",
    "MsoHelp",
    "\\Control\\CrashControl",
    "\\BackupRestore\\FilesNotToBackup",
    "\\Services\\Eventlog",
    "Beyond TV",
    "BEYONDTV",
    "Software\\Microsoft\\FrontPage\\Editor\\Init Commands",
    "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\CrashControl",
    "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\BackupRestore\\FilesNotToBackup",
    "\\Control\\Session Manager\\Memory Management",
    "HKEY_CLASSES_ROOT\\Interface\\{D8DA92F4-5F3A-11D1-8355-080009ACD8A8}",
    "Genie-Soft\\OEBackup",
};

// Kept apart from the list above because upper and lower case count here; MatchesSingleRule tests
// it with ContainsExact.
constexpr std::string_view kCombinedContainsExact[] = {
    "applications\\radrun.exe",
    "HPdigitalimaging.exe",
};

// Searched in the key alone, after one trailing backslash was removed. A pattern that ends in a
// backslash, such as "\PackageInstallation\", therefore matches keys below that one but not the
// key itself. In the joined line a backslash follows the key, so there such a pattern matches the
// key too.
constexpr std::string_view kKeyContains[] = {
    "LookInFolders",
    "\\PackageInstallation\\",
    "CurrentVersion\\App Paths\\backappl.exe",
    "mapifvbx.object",
    "System.",
    "VsaVbRT.8.0",
    "outlspam.SmartScreenFactoryOutlook",
    "Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages",
    "Software\\Microsoft\\Windows Search\\Gather\\Windows\\SystemIndex",
    "{C0282E26-E060-44c9-B0FF-1AC71180D653}",
    "{4D0F7ECA-CDC8-407F-9111-E713A3694D48}",
    "Windows\\CurrentVersion\\SideBySide",
    "Software\\Resplendence Sp",
    "Software\\Le Robert",
    "Software\\Netropa",
    "Software\\ScanSoft",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Automap\\10.0",
    "Software\\781\\",
    "\\Software\\Symantec\\",
    "HKEY_LOCAL_MACHINE\\.dbd",
    "HKEY_LOCAL_MACHINE\\.dbx",
    "Scan\\ExcludedItems\\",
    "\\SynTPPlugIns\\",
    "Software\\Rwinvg",
    "MountPoints",
    "classes\\Win32_",
    "classes_root\\Win32_",
    "classes\\System.",
    "classes_root\\System.",
    "classes\\CERTMGR.",
    "classes_root\\CERTMGR.",
    "\\CurrentVersion\\IME\\",
    "\\Microsoft\\IMEJP\\",
    "OpenWithList\\PhotoshopElementsEditor.exe",
    "HKEY_CLASSES_ROOT\\Messenger",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\MessengerService",
    "\\F-Secure\\",
    "\\Free Download Manager\\Settings\\Groups",
    "Software\\Microsoft\\Shared Tools\\MSConfig\\startupfolder",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RenameFiles",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\",
    "Software\\Microsoft\\Windows\\CurrentVersion\\InternetSettings\\",
    "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
    "software\\microsoft\\devStudio\\6.0\\recent file list",
    "AntiVirus",
    "Anti-Virus",
    "Scanner",
    "Spyware",
    "Spam",
    "Firewall",
};

// The whole key has to be equal, so the keys below one of these are not covered by it.
constexpr std::string_view kKeyEquals[] = {
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Path\\ccApp.exe",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppPaths\\IntelliMover.exe",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppPaths\\YourApp.Exe",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IntelliMover.exe",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\YourApp.Exe",
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\BackupRestore\\FilesNotToBackup",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Setup\\VarLDID",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Setup",
    "HKEY_LOCAL_MACHINE\\Software\\Symantec\\Norton Ghost\\GhostShortcuts",
    "HKEY_LOCAL_MACHINE\\Software\\Symantec\\Norton Ghost",
    "HKEY_CLASSES_ROOT\\Applications\\radrun.exe",
    "HKEY_LOCAL_MACHINE\\Software\\classes\\Applications\\radrun.exe",
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\CrashControl",
    "HKEY_LOCAL_MACHINE\\Software\\Clients\\JavaVM\\MSJavaVM\\InstallInfo",
};

// Used by IsMruName alone; these words play no part in the exclusion rules.
constexpr std::string_view kMruWords[] = {
    "MRU",        "WinZip\\Filemenu", "history list",
    "RecentFile", "Recent File",      "Closed File",
    "Saved File", "MUICache",         "player classic\\favorites",
};

// Searched in "name : data", so a match can lie in either part or across the seam: a value "My
// log" with the data "x" gives "My log : x", which contains " log ".
constexpr std::string_view kValueDataContains[] = {
    "Log file", "Logfile", " log ", ".log", "\\logs",
};

// Matches inside longer words as well: "Temp" also excludes a value named "Attempts". Adding a
// short word here hides many values from the cleaner.
constexpr std::string_view kValueNameContains[] = {
    "Backup", "Target", "Default", "Template", "Temp",
};

// For names that would match too much as a part of others, the whole value name is compared.
constexpr std::string_view kValueNameEquals[] = {
    "UserDbPath", "DefaultLogFileFolder", "Log.Filename", "LogFilename", "LogFile",
};

// A file name from this list excludes nothing by itself; MatchesCombinedRule also asks for a key
// of an installer or of certain programs.
constexpr std::string_view kInstallerFiles[] = {
    "MOBB100.dll",  "mfc42.dll",    "GPrn100.dll", "AutoRout.aw",  "dw.exe",
    "EULARegn.dll", "leggimi.wri",  "msvcp60.dll", "2DMgr100.dll", "AutoRout.hlp",
    "wkernlng.dll", "BUGREP10.dll", "BR90.dll",    "MapExt10.dll", "AutoRout.chm",
};

// Searched only in the component right below the root, but anywhere in it, so a class with a
// prefix or suffix around "exefile" is protected too, with everything under it.
constexpr std::string_view kProtectedSecondContains[] = {
    "exefile", "scrfile", "comfile", "batfile", "piffile",
    "htafile", "htcfile", "regfile", ".scf",    "device",
};

// Searched in the whole path, at any depth.
constexpr std::string_view kProtectedPathContains[] = {
    "classes\\HKEY_CLASSES_ROOT\\",
    "FileExts\\OpenWithList",
};

constexpr std::string_view kProtectedRoots[] = {
    "HKEY_CURRENT_USER",   "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE",
    "HKEY_CURRENT_CONFIG", "HKEY_USERS",
};

// Compared with everything after the root, under whichever root it stands.
// "HKEY_LOCAL_MACHINE\Software\Microsoft" is protected by this list, while a key below it is not.
// "WindowsNT" is written without its space because IsProtectedPath repeats its tests on the path
// without spaces.
constexpr std::string_view kProtectedRests[] = {
    "software",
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
    "Applications\\unins000.exe",
};

// The component right below the root has to be equal to one of these; the keys under it are then
// protected as well.
constexpr std::string_view kProtectedSeconds[] = {
    ".exe",    "exefile", "jtpfile", "comfile", "cmdfile", "htafile",
    "htcfile", "regfile", ".jtp",    "jtp",     "curfile",
};

// The leading backslash makes each of these a complete last component: a path ending in "\.exe"
// matches, one ending in "setup.exe" does not.
constexpr std::string_view kProtectedEndings[] = {
    "\\.htc", "\\.hta", "\\.bat", "\\.cpl", "\\.cmd", "\\.dll", "\\.vxd", "\\.exe", "\\.cur",
};

// Searched anywhere in the path, so these classes are protected under every root and at every
// depth.
constexpr std::string_view kProtectedFileClasses[] = {
    "exefile", "dllfile", "batfile", "cmdfile", "cplfile", "htafile", "htcfile", "vxdfile",
};

bool Contains(std::string_view text, std::string_view sub) {
    return ContainsText(text, sub);
}

// The last argument is 1 here and 0 in ContainsText: it makes the search respect case.
bool ContainsExact(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 1) > 0;
}

// Taking the array by reference lets the compiler supply its length, so a table can grow without a
// count to maintain.
template <std::size_t N>
bool ContainsAny(std::string_view text, const std::string_view (&subs)[N]) {
    for (std::string_view sub : subs)
        if (Contains(text, sub)) return true;
    return false;
}

template <std::size_t N> bool EqualsAny(std::string_view text, const std::string_view (&texts)[N]) {
    for (std::string_view t : texts)
        if (TextEquals(text, t)) return true;
    return false;
}

// Returns a view into the argument, so the text behind it has to outlive the result. Of several
// trailing backslashes only one is removed.
std::string_view WithoutOneTrailingBackslash(std::string_view text) {
    if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    return text;
}

// One match is enough, so the order of the tests does not change the answer. The caller builds
// combined and vd, and the key has already lost its trailing backslash.
bool MatchesSingleRule(std::string_view key, std::string_view valueName, std::string_view data,
                       std::string_view combined, std::string_view vd) {
    if (ContainsAny(valueName, kValueNameContains)) return true;
    if (EqualsAny(valueName, kValueNameEquals)) return true;
    if (ContainsAny(vd, kValueDataContains)) return true;
    if (EqualsAny(key, kKeyEquals)) return true;
    if (ContainsAny(key, kKeyContains)) return true;
    if (ContainsAny(combined, kCombinedContains)) return true;
    for (std::string_view sub : kCombinedContainsExact)
        if (ContainsExact(combined, sub)) return true;
    return false;
}

// Holds the rules that need several conditions at once, because each condition alone would exclude
// too many entries. As with the single rules, the first rule that matches settles the answer.
bool MatchesCombinedRule(std::string_view key, std::string_view valueName, std::string_view data,
                         std::string_view combined) {
    if (StartsWithText(key, "HKEY_USERS") && Contains(combined, "User Shell Folders")) return true;
    // A runtime library such as "mfc42.dll" may be named in many places; it is left alone only
    // where the key also contains "\Installer\" or one of the other three texts.
    if ((Contains(key, "\\Installer\\") || Contains(key, "Microsoft.PocketStreets") ||
         Contains(key, "AutoRoute") || Contains(key, "Auto Route")) &&
        ContainsAny(combined, kInstallerFiles))
        return true;
    if (Contains(combined, "9167FE915CAC94A44BA46D02BD77E110") && Contains(combined, "AutoRout"))
        return true;
    if (Contains(key, "Software\\Autodesk\\AutoCAD") &&
        (Contains(combined, "ACCOV") || Contains(combined, "SSDCP")))
        return true;
    if (Contains(key, "CurrentVersion\\Installer\\Folders\\") && Contains(combined, "CardScan"))
        return true;
    // Either the exact value name or an ".ini" in the data is enough, but only for a key below a
    // Control key.
    if (Contains(key, "\\Control\\") &&
        (TextEquals(valueName, "OEMMapFile") || Contains(data, ".ini")))
        return true;
    if (Contains(key, "Software\\Microsoft\\Internet Explorer\\") &&
        Contains(key, "ElevationPolicy"))
        return true;
    if (Contains(key, "Software\\Microsoft\\MMC\\SnapIns") && Contains(data, ".chm")) return true;
    if (Contains(key, "HKEY_CLASSES_ROOT\\Installer\\") &&
        (TextEquals(valueName, "InstallSource") || TextEquals(valueName, "LastUsedSource")))
        return true;
    // Some programs use a file path as a key name; a drive's ":\" inside the key gives that away.
    if (Contains(key, "VB and VBA Program Settings") && Contains(key, ":\\")) return true;
    if (Contains(key, "Microsoft\\Internet Explorer\\") && Contains(combined, "blank.htm"))
        return true;
    // "@" stands for the default value of a key, so only default texts are judged by this rule.
    if (valueName == "@" && (TextEquals(data, "Device Manager") || Contains(data, "DevMgrSnapin")))
        return true;
    if (Contains(combined, "Mozilla") && Contains(combined, "Program Folder Path")) return true;
    if (Contains(combined, "Software\\EPSON\\") && TextEquals(valueName, "TempFile")) return true;
    return false;
}

// Accepted as the first component of a path by IsWellFormedKeyPath, which compares the whole
// component.
constexpr std::string_view kRootNames[] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",        "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

bool IsBlank(std::string_view text) {
    return TrimView(text).empty();
}

// Errs on the side of protection: every test can only add to what is protected, and false is
// returned after all of them have failed.
bool IsProtectedPath(std::string_view key) {
    const std::string trimmed = Trim(key);
    // A view into trimmed, which is a local copy and therefore has to stay alive and unchanged
    // through the rest of the function.
    const std::string_view path = WithoutOneTrailingBackslash(trimmed);
    const std::size_t firstSlash = path.find('\\');
    // "HKEY_USERS\" is well formed but has no backslash left once the trailing one is removed, so
    // a bare root is caught here. It also ensures that firstSlash is a real position for the next
    // step.
    if (!IsWellFormedKeyPath(key) || firstSlash == std::string_view::npos) return true;

    // For "HKEY_CLASSES_ROOT\exefile\shell" rest is "exefile\shell" and second is "exefile". With
    // a single component below the root both are the same.
    const std::string_view rest = path.substr(firstSlash + 1);
    const std::string_view second = rest.substr(0, rest.find('\\'));
    if (ContainsAny(second, kProtectedSecondContains)) return true;
    if (ContainsAny(path, kProtectedPathContains)) return true;
    if (EqualsAny(path, kProtectedRoots)) return true;
    if (EqualsAny(rest, kProtectedRests)) return true;
    if (EqualsAny(second, kProtectedSeconds)) return true;
    // Fewer than two backslashes means the key of one user, such as "HKEY_USERS\S-1-5-18". That
    // key holds the user's whole settings; the keys below it are not covered by this rule.
    if (StartsWithText(path, "HKEY_USERS") && CountSubText("\\", path, true) < 2) return true;
    for (std::string_view ending : kProtectedEndings) {
        const int pos = FindSubText(ending, path, 1, 0);
        // FindSubText counts from 1. In "HKEY_CLASSES_ROOT\.exe", 22 characters long, "\.exe" is
        // found at 18, and 17 + 5 = 22 shows that it ends the path. In
        // "HKEY_CLASSES_ROOT\.exe\shell" the sum falls short and nothing matches.
        if (pos > 0 && static_cast<std::size_t>(pos) - 1 + ending.size() == path.size())
            return true;
    }
    if (ContainsAny(path, kProtectedFileClasses)) return true;
    // Tests the path once more without spaces, so that "Windows NT" meets the table entry
    // "WindowsNT". The copy has no space left, which ends the recursion after one round.
    if (path.find(' ') != std::string_view::npos) return IsProtectedPath(RemoveChar(path, ' '));
    return false;
}

// "C:\Program Files\Quillstone Pro" as a whole folder name in the text.
bool MentionsOwnFolder(std::string_view text) {
    // Without the trailing backslash the folder is also found where the text ends right after it.
    const std::string_view folder = WithoutOneTrailingBackslash(OwnProgramFolder);
    for (int pos = FindSubText(folder, text, 1, 0); pos > 0;
         pos = FindSubText(folder, text, pos + 1, 0)) {
        // The found position counts from 1, so this is the index of the first character after the
        // folder. The text must end there or go on with a separator or a quote; otherwise it names
        // another folder whose name merely starts the same, and the search goes on one character
        // later.
        const std::size_t after = static_cast<std::size_t>(pos) - 1 + folder.size();
        if (after == text.size() || text[after] == '\\' || text[after] == '"' ||
            text[after] == ';' || text[after] == ',')
            return true;
    }
    return false;
}

} // namespace

// Built at program start, so initializers of static objects in other source files must not rely on
// it: the order between files is not defined. It ends in a backslash, which MentionsOwnFolder
// takes off.
const std::string OwnProgramFolder = "C:\\Program Files\\" + std::string(ApplicationTitle) + "\\";

bool ContainsText(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

bool StartsWithText(std::string_view text, std::string_view start) {
    // The length test comes first, so a text shorter than start is never equal by its own part.
    // The match need not end at a component border.
    return text.size() >= start.size() && TextEquals(text.substr(0, start.size()), start);
}

void DescribeProblemKind(std::int32_t kind, std::string_view referenceTarget,
                         const TCleanerLanguage& language, std::string& description,
                         std::string& severity) {
    using L = TCleanerLanguage;
    // Holds pointers to members instead of texts, because the texts depend on the language object
    // passed in with each call. A new problem kind needs a row here.
    static constexpr struct {
        std::int32_t Kind;
        std::string L::*Description;
        std::string L::*Severity;
    } kKinds[] = {
        {pkUninstall, &L::UninstallText, &L::SeverityMedium},
        {pkInvalidReference, &L::InvalidReferenceText, &L::SeverityHigh},
        {pkAppPath, &L::AppPathText, &L::SeverityMedium},
        {pkFileType, &L::FileTypeText, &L::SeverityMedium},
        {pkFont, &L::FontText, &L::SeverityMedium},
        {pkComObject, &L::ComObjectText, &L::SeverityMedium},
        {pkHelpFile, &L::HelpFileText, &L::SeverityMedium},
        {pkStartMenuOrder, &L::ProgramReferenceText, &L::SeverityLow},
        {pkOpenWith, &L::ProgramReferenceText, &L::SeverityMedium},
        {pkSharedComponent, &L::SharedComponentText, &L::SeverityLow},
        {pkObsoleteSoftware, &L::ObsoleteSoftwareText, &L::SeverityLow},
        {pkHistory, &L::HistoryText, &L::SeverityNone},
    };
    // These two stand when the kind is in no row, so an unknown kind still gets a description and
    // a severity.
    description = "Internal error 091";
    severity = language.SeverityNone;
    for (const auto& entry : kKinds) {
        if (entry.Kind != kind) continue;
        description = language.*entry.Description;
        severity = language.*entry.Severity;
    }
    // Has to follow the table lookup, since the description found there is the pattern into which
    // the reference is put.
    if (kind == pkInvalidReference) description = FormatNumbered(description, referenceTarget);
    // For this kind the caller may pass a finished description as the reference; it replaces the
    // table's text, while the severity stays.
    if (kind == pkComObject && !referenceTarget.empty()) description = referenceTarget;
}

bool IsWellFormedKeyPath(std::string_view text) {
    const std::string trimmed = Trim(text);
    if (trimmed.size() <= 2 || !StartsWithText(trimmed, "HKEY_")) return false;
    // A root name alone is refused; "HKEY_USERS\" passes, since its backslash is there and is
    // taken off only later.
    if (trimmed.find('\\') == std::string::npos) return false;
    // A second "HKEY_" in any case means two paths run together, or a root name used as a subkey,
    // as in "HKEY_LOCAL_MACHINE\Software\classes\HKEY_CLASSES_ROOT\x". IsProtectedPath then treats
    // such a path as protected.
    if (CountSubText("hkey_", trimmed, false) != 1) return false;
    if (trimmed.find("\\\\") != std::string::npos || trimmed.find("\\ \\") != std::string::npos)
        return false;
    const std::string_view path = WithoutOneTrailingBackslash(trimmed);
    bool first = true;
    std::size_t start = 0;
    // After the last component start becomes size + 1, which ends the loop. "HKEY_USERS\ab" has 13
    // characters: the first component ends at 10, the second starts at 11 and ends at 13, and
    // start is then 14.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (IsBlank(component)) return false;
        // Only the first component is held against the root names, so a path such as
        // "HKEY_OTHER\x" fails here although it begins with "HKEY_".
        if (first && !EqualsAny(component, kRootNames)) return false;
        first = false;
        start = end + 1;
    }
    return true;
}

bool IsProtectedRegKey(std::string_view key) {
    return IsProtectedPath(key);
}

// True means that no rule asks to leave the entry alone. The key "HKEY_CURRENT_USER\Software\Foo\"
// with the value "Path" and the data "C:\a" is tested as "HKEY_CURRENT_USER\Software\Foo\Path :
// C:\a". Patterns that join a key and a value name with a backslash rely on exactly this form.
bool PassesExclusionRules(std::string_view key, std::string_view valueName, std::string_view data) {
    // A trailing backslash would make the whole-key comparisons fail and put a double backslash
    // into the joined line.
    key = WithoutOneTrailingBackslash(key);
    const std::string vd = std::string(valueName) + " : " + std::string(data);
    const std::string combined = std::string(key) + "\\" + vd;
    return !MatchesSingleRule(key, valueName, data, combined, vd) &&
           !MatchesCombinedRule(key, valueName, data, combined);
}

bool IsMruName(std::string_view text) {
    // The words are found anywhere in the text, so "MRU" also matches "MRUList" and "OpenSaveMRU".
    return ContainsAny(text, kMruWords);
}

// The title has to be a complete key component, apart from spaces around it, so a key that merely
// contains the title does not count. The program folder is searched in all three texts.
bool IsOwnProgramEntry(std::string_view key, std::string_view valueName, std::string_view data) {
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view component = TrimView(key.substr(start, end - start));
        if (TextEquals(component, ApplicationTitle) || TextEquals(component, AccessTestKeyName))
            return true;
        start = end + 1;
    }
    return MentionsOwnFolder(key) || MentionsOwnFolder(valueName) || MentionsOwnFolder(data);
}

const TRuleTables& RuleTables() {
    // Created on the first call and shared by all later ones, so the returned reference stays good
    // while the program runs. The tables are assigned by position and have to keep the order of
    // the fields in TRuleTables; a new table needs its place in both.
    static const TRuleTables tables{
        kValueNameContains, kValueNameEquals,         kValueDataContains,     kKeyEquals,
        kKeyContains,       kCombinedContains,        kCombinedContainsExact, kInstallerFiles,
        kMruWords,          kProtectedSecondContains, kProtectedPathContains, kProtectedRoots,
        kProtectedRests,    kProtectedSeconds,        kProtectedEndings,      kProtectedFileClasses,
    };
    return tables;
}
