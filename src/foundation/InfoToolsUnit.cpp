/*
 * Answers questions about the machine through the win:: layer and the registry wrapper, and makes
 * random texts. Failure shows in the result: registry exceptions are caught here, and a failed
 * drive query leaves its fields at their defaults. The process functions take a new process list
 * on each call, so two calls may disagree. The folder searches build on FixedDriveLetters, which
 * itself rests on GetDriveKind and GetDriveInfo. The one state kept between calls is the pair of
 * random generators behind a mutex; RandomLetters, RandomByteText and RandomHex all draw from it
 * through RandomNumber.
 */
#include "InfoToolsUnit.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "DriveMap.h"
#include "Environment.h"
#include "FastRegistry.h"
#include "FileApi.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "Processes.h"
#include "ProcessorClock.h"
#include "SpecialFolders.h"
#include "StringToolsUnit.h"
#include "SystemFacts.h"
#include "WindowsSystem.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// --- Access ----------------------------------------------------------------

bool RunWriteTest(TFastRegistry& reg, std::string_view basePath) {
    // The key name is simply appended, so basePath has to end in "\"; without it the test would
    // address a sibling key with a joined name.
    const std::string key = std::string(basePath) + std::string(AccessTestKeyName);
    if (!reg.OpenKey(key, true)) return false;
    if (reg.WriteString("test", ApplicationTitle) != win::ERROR_SUCCESS) return false;
    if (!TextEquals(reg.ReadString("test"), ApplicationTitle)) return false;
    if (!reg.DeleteValue("test") || reg.ValueExists("test")) return false;
    // The test key is closed before its removal. The base key is then opened in its place, because
    // DeleteKeyTree gets the bare key name, relative to the open key.
    reg.CloseKey();
    return reg.OpenKey(basePath, false) && reg.DeleteKeyTree(AccessTestKeyName);
}

// --- Processes -------------------------------------------------------------

std::vector<win::TProcessEntry> RunningProcesses() {
    // With no current system the prefix is an empty path, and the listing is still made.
    const win::TWindowsSystem* system = win::CurrentSystem();
    return win::ListRunningProcesses(system ? system->Prefix() : std::filesystem::path(),
                                     win::CurrentDriveMap());
}

// The part after the last "\"; the whole text when there is none.
std::string_view FileNamePart(std::string_view path) {
    // "C:\Tools\a.exe" gives "a.exe"; a path that ends in "\" gives an empty text. The result is a
    // view into the argument and must not outlive it.
    const size_t cut = path.find_last_of('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool HasFolderPart(std::string_view path) {
    return path.find('\\') != std::string_view::npos;
}

// Clamps instead of cutting off high bits, so an oversized id or counter becomes INT32_MAX and not
// some unrelated, possibly negative number.
std::int32_t ToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Caps at INT64_MAX, since a wrapped value would turn negative and could be mistaken for the -1
// that means "unknown" in the info structs.
std::int64_t ToInt64(std::uint64_t v) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX));
}

// --- Random texts ----------------------------------------------------------

// The two generators that RandomNumber mixes: one of 32-bit values and one
// for small ranges.
struct TRandomState {
    // Guards both generators and the seeded flag.
    std::mutex lock;
    std::mt19937 wide;
    std::mt19937 small;
    bool seeded = false;

    // Does not take the lock itself: the caller must hold it. The mutex is not recursive, so
    // locking here as well would deadlock.
    void Seed() {
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        std::random_device device;
        small.seed(static_cast<std::uint32_t>(now) ^ device());
        wide.seed(win::GetTickCount() ^ static_cast<std::uint32_t>(::getpid()) ^ device());
        seeded = true;
    }
};

TRandomState& Random() {
    // Built on the first call, which C++ makes thread-safe, so the generator also works when used
    // during the static initialization of another unit.
    static TRandomState state;
    return state;
}

// |v| of a 32-bit value, kept in 31 bits so that it can never be negative.
std::uint32_t Magnitude(std::int32_t v) {
    // Widened first because -INT32_MIN does not fit in 32 bits. That one value gives 2147483648,
    // which the mask turns into 0.
    const std::int64_t wide = v;
    return static_cast<std::uint32_t>(wide < 0 ? -wide : wide) & 0x7FFFFFFFu;
}

} // namespace

// Turns an exception from the registry wrapper into a plain "no", so callers such as
// CanWriteRegistry need no handler of their own.
bool RegistryWriteTest(std::string_view basePath) {
    try {
        TFastRegistry reg;
        return RunWriteTest(reg, basePath);
    } catch (const std::exception&) {
        return false;
    }
}

bool CanWriteRegistry() {
    for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"})
        for (const char* path :
             {"Software\\", "Software\\Microsoft\\", "Software\\Microsoft\\Windows\\",
              "Software\\Microsoft\\Windows\\CurrentVersion\\"})
            if (!RegistryWriteTest(std::string(root) + path)) return false;
    return true;
}

// The registry test runs only when the platform's answer is no, so for a recognized administrator
// no test keys are created.
bool IsAdministrator() {
    // The platform's answer stands for the token's Administrators group.
    return win::IsAdministrator() || CanWriteRegistry();
}

std::string GetOSVersionText() {
    const win::TOSVersionInfo v = win::GetVersionEx();
    return std::to_string(v.MajorVersion) + "." + std::to_string(v.MinorVersion) + "." +
           std::to_string(v.BuildNumber);
}

bool IsWindowsNT() {
    return win::IsWindowsNT();
}

std::string SystemLanguageName() {
    // The limit counts bytes of the text; a shorter name is returned whole.
    return win::LanguageDisplayName(win::GetSystemDefaultLangID()).substr(0, 50);
}

int GetCPUSpeedMHz() {
    return static_cast<int>(win::ProcessorClockMHz());
}

std::string GetComputerNameText() {
    return Trim(win::GetComputerName());
}

namespace {
// An empty path stays empty. Adding the backslash regardless would turn "unknown" into "\", which
// callers would take for a real folder.
std::string AsFolder(const std::string& path) {
    const std::string trimmed = Trim(path);
    return trimmed.empty() ? trimmed : WithTrailingBackslash(trimmed);
}
} // namespace

std::string GetWindowsFolder() {
    return AsFolder(win::GetWindowsDirectory());
}

std::string GetSystemFolder() {
    return AsFolder(win::GetSystemDirectory());
}

std::string GetShellFolder(std::string_view name) {
    for (const char* root : {"HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\"}) {
        // The handler sits inside the loop so that an exception under HKEY_CURRENT_USER still lets
        // HKEY_LOCAL_MACHINE be tried.
        try {
            TFastRegistry reg;
            if (!reg.OpenKeyReadOnly(
                    std::string(root) +
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
                continue;
            if (!reg.ValueExists(name)) continue;
            const std::string folder = reg.ReadTextValue(name);
            // An empty value does not end the search; the next root is asked.
            if (!folder.empty()) return WithTrailingBackslash(folder);
        } catch (const std::exception&) {
        }
    }
    return {};
}

std::string GetDesktopFolder() {
    return GetShellFolder("Desktop");
}

std::string GetStartMenuFolder() {
    return GetShellFolder("Start Menu");
}

std::string GetPersonalFolder() {
    return GetShellFolder("Personal");
}

// --- Drives ----------------------------------------------------------------

win::UINT GetDriveKind(std::string_view text) {
    if (text.empty()) return win::DRIVE_UNKNOWN;
    // Just the first character counts: "c", "c:" and "c:\Temp" all ask about "c:\".
    const std::string root{text[0], ':', '\\'};
    return win::GetDriveType(root);
}

void GetDriveInfo(std::string_view text, TDriveInfo& info) {
    // Cleared first, so a struct the caller uses again cannot keep values of the previous drive
    // when a query fails.
    info = TDriveInfo{};
    if (text.empty()) return;
    const std::string root{text[0], ':', '\\'};
    std::string label, fileSystem;
    win::DWORD serial = 0;
    if (win::GetVolumeInformation(root, &label, &serial, nullptr, nullptr, &fileSystem)) {
        info.VolumeLabel = label;
        info.SerialText = std::to_string(serial);
        info.FileSystem = fileSystem;
    }
    // Asked apart from the volume data: either query may fail and the other's fields are still
    // filled.
    std::uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    if (win::GetDiskFreeSpaceEx(root, &freeToCaller, &total, &totalFree)) {
        info.TotalBytes = ToInt64(total);
        info.FreeBytes = ToInt64(freeToCaller);
    }
}

bool DriveFitsFileCache(const TDriveInfo& info) {
    // The limits are 500 * 1024 * 1024 and 1024 * 1024 bytes, both exclusive. A drive whose
    // queries failed has -1 sizes or an empty serial and so does not pass.
    return info.TotalBytes > 524288000 && !info.SerialText.empty() && info.FreeBytes > 1048576;
}

std::string FixedDriveLetters(int mode) {
    std::string letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string letter(1, c);
        // The drive type is tested first, so the volume queries and the folder check are made for
        // fixed drives alone.
        if (GetDriveKind(letter) != win::DRIVE_FIXED) continue;
        if (mode == 1) {
            TDriveInfo info;
            GetDriveInfo(letter, info);
            if (!DriveFitsFileCache(info)) continue;
        }
        if (SafeDirExists(letter + ":\\")) letters += c;
    }
    return letters;
}

std::string OtherDriveLetters() {
    std::string letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        const win::UINT kind = GetDriveKind(std::string(1, c));
        if (kind != win::DRIVE_UNKNOWN && kind != win::DRIVE_NO_ROOT_DIR &&
            kind != win::DRIVE_FIXED)
            letters += c;
    }
    return letters;
}

// --- Processes -------------------------------------------------------------

TStringList ListProcessNames() {
    TStringList list;
    for (const win::TProcessEntry& p : RunningProcesses())
        list.Add(p.ExeName);
    return list;
}

TStringList ListProcessPaths() {
    TStringList list;
    for (const win::TProcessEntry& p : RunningProcesses()) {
        const size_t drive = p.Path.find(":\\");
        if (drive == std::string::npos || drive == 0) continue;
        list.Add(p.Path.substr(drive - 1));
    }
    return list;
}

TStringList ListProcesses(bool fullPaths) {
    return fullPaths ? ListProcessPaths() : ListProcessNames();
}

bool IsProcessRunning(bool fullPaths, std::string_view name) {
    // "a.exe" matches the entry "C:\Tools\a.exe" by file name, but "D:\a.exe" does not, since both
    // sides have a folder and the whole texts are compared.
    const bool nameHasFolder = HasFolderPart(name);
    for (const std::string& entry : ListProcesses(fullPaths)) {
        if (HasFolderPart(entry) != nameHasFolder) {
            if (TextEquals(FileNamePart(entry), FileNamePart(name))) return true;
        } else if (TextEquals(entry, name)) {
            return true;
        }
    }
    return false;
}

TProcessInfo GetProcessInfoByName(std::string_view name) {
    // A full path is accepted too, but its folder is ignored, so a program of the same name
    // elsewhere also matches.
    const std::string_view wanted = FileNamePart(name);
    for (const win::TProcessEntry& p : RunningProcesses()) {
        if (!TextEquals(p.ExeName, wanted)) continue;
        TProcessInfo info;
        info.ProcessId = ToInt32(p.ProcessId);
        info.ThreadCount = ToInt32(p.ThreadCount);
        info.BasePriority = p.BasePriority;
        return info;
    }
    return {};
}

TProcessMemoryInfo GetProcessMemoryByName(std::string_view path) {
    TProcessMemoryInfo info;
    for (const win::TProcessEntry& p : RunningProcesses()) {
        // Processes with an unknown path are passed over, so an empty argument finds nothing and
        // leaves WorkingSet at -1. There is no early exit: a later match overwrites an earlier
        // one.
        if (p.Path.empty() || !TextEquals(p.Path, path)) continue;
        info.WorkingSet = ToInt64(p.WorkingSet);
        info.PeakWorkingSet = ToInt64(p.PeakWorkingSet);
        info.PagefileUsage = ToInt64(p.PagefileUsage);
        info.PeakPagefileUsage = ToInt64(p.PeakPagefileUsage);
    }
    return info;
}

// --- Folders ---------------------------------------------------------------

TStringList FindProgramFolders() {
    TStringList list;
    for (char letter : FixedDriveLetters(0))
        for (const char* name : {"Programs", "Software", "Soft", "Program files"}) {
            const std::string folder = std::string(1, letter) + ":\\" + name;
            if (SafeDirExists(folder)) list.Add(folder);
        }
    return list;
}

TStringList FindTempFolders(bool allTempNamed, bool includeWUTemp) {
    TStringList found;
    // Collects without looking for duplicates; %TMP% and %TEMP% often name the same folder, and
    // the final step merges them.
    auto addWhenExists = [&](const std::string& folder) {
        if (!folder.empty() && SafeDirExists(folder)) found.Add(folder);
    };

    if (const std::string windows = GetWindowsFolder(); !windows.empty())
        addWhenExists(windows + "Temp");
    // Pending messages are handled between the disk steps, so message handlers can run before this
    // function returns.
    win::ProcessMessages();

    addWhenExists(ExpandEnvironmentText("%TMP%"));
    addWhenExists(ExpandEnvironmentText("%TEMP%"));
    win::ProcessMessages();

    // Determined once for both drive loops, as each call probes every letter from a to z.
    const std::string fixed = FixedDriveLetters(0);
    for (char letter : fixed) {
        const std::string root = std::string(1, letter) + ":\\";
        addWhenExists(root + "Temp");
        addWhenExists(root + "Tmp");
        if (includeWUTemp) addWhenExists(root + "WUTemp");
        win::ProcessMessages();
    }

    if (allTempNamed) {
        for (char letter : fixed) {
            const std::string root = std::string(1, letter) + ":\\";
            for (const std::string& folder : ListSubFoldersToDepth(root, 2, true)) {
                const std::string last = ExtractLastPathPart(WithoutTrailingBackslash(folder));
                // The whole last part must match: "c:\Work\TMP" is taken, "c:\Temporary" is not.
                if (TextEquals(last, "temp") || TextEquals(last, "tmp")) found.Add(folder);
            }
            win::ProcessMessages();
        }
    }

    TStringList result;
    for (int i = 0; i < found.Count(); ++i) {
        std::string folder = found[i];
        // No entry in found is empty, so the first character exists. Raising it brings "c:\Temp"
        // from the drive loop in line with "C:\Temp" from the environment.
        folder[0] = AnsiUpperChar(folder[0]);
        result.Add(ExpandLongPathName(WithTrailingBackslash(folder)));
        if (i % 3 == 2) win::ProcessMessages();
    }
    // Has to come after the spelling is unified, or the same folder in two spellings would stay in
    // the list twice.
    SortAndRemoveDuplicates(result);
    return result;
}

// --- Random texts ----------------------------------------------------------

void SeedRandomGenerator() {
    TRandomState& state = Random();
    std::lock_guard lock(state.lock);
    state.Seed();
}

int RandomNumber() {
    TRandomState& state = Random();
    std::lock_guard lock(state.lock);
    // Seeds on first use, so calling SeedRandomGenerator beforehand is optional.
    if (!state.seeded) state.Seed();
    const auto r1 = static_cast<std::int32_t>(state.wide());
    const auto r2 = static_cast<std::int32_t>(state.wide());
    const auto r3 = static_cast<std::int32_t>(state.wide());
    const std::uint32_t small1 = state.small() % 10000;
    const std::uint32_t small2 = state.small() % 1000;
    // Below 1000, so it changes at most the low ten bits of r3. With r3 = -5 and mixed = 3 the
    // exclusive or is -8, and the result is 8.
    const std::uint32_t mixed = (Magnitude(r1) ^ Magnitude(r2) ^ small1 ^ small2) % 1000;
    return static_cast<int>(Magnitude(r3 ^ static_cast<std::int32_t>(mixed)));
}

std::string RandomLetters(int n) {
    // In the code page of the moment, which a setting may change.
    const std::string letters = win::Utf8ToAnsi("abcdefghijklmnopqrstuvwxyz\u00e5\u00f6\u00e4"
                                                "ABCDEFGHIJKLMNOPQRTUVWXYZ\u00c5\u00c4\u00d6");
    std::string text;
    for (int i = 0; i < n; ++i)
        text += letters[static_cast<size_t>(RandomNumber()) % 56 % letters.size()];
    return text;
}

std::string RandomByteText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        // The remainder is 0 to 254 and 0 becomes 1, so the bytes lie in 1 to 254 and the text
        // holds no terminator.
        const int b = RandomNumber() % 255;
        text += static_cast<char>(b == 0 ? 1 : b);
    }
    return text;
}

std::string RandomHex(int n) {
    std::string text;
    // Each round adds eight digits: for n = 10 two rounds give 16, cut to 10 at the end.
    // RandomNumber has 31 bits, so the first digit of each group is 0 to 7.
    while (static_cast<int>(text.size()) < n) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(RandomNumber()));
        text += digits;
    }
    return text.substr(0, n < 0 ? 0 : static_cast<size_t>(n));
}
