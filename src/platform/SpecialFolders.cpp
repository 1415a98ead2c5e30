/*
 * Turns a folder id into a Windows path. A table gives each known id its registry value name, its
 * hive and a default with environment variables; SHGetSpecialFolderPath looks the id up there,
 * tries the two registry keys, falls back to the default, then checks, trims and if asked creates
 * the folder. The other public functions are thin uses of the same table. Nothing is cached, so a
 * changed registry or environment shows at the next call.
 */
#include "SpecialFolders.h"

#include "Environment.h"
#include "FileApi.h"
#include "RegistryValues.h"

namespace win {
namespace {

constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// One row per id; `fallback` is kept unexpanded and resolved at the moment of the call.
struct TFolder {
    int csidl;
    bool common;       // kept under HKLM
    const char* value; // Shell Folders value name; null when not kept there
    const char* fallback;
};

constexpr const char* kStartMenu = "%APPDATA%\\Microsoft\\Windows\\Start Menu";
constexpr const char* kCommonStartMenu = "%ProgramData%\\Microsoft\\Windows\\Start Menu";

// Searched from the top by id, so the order is free as long as no id appears twice. Two ids may
// share a value name, as the two desktop ids do.
const TFolder kFolders[] = {
    {CSIDL_DESKTOP, false, "Desktop", "%USERPROFILE%\\Desktop"},
    {CSIDL_DESKTOPDIRECTORY, false, "Desktop", "%USERPROFILE%\\Desktop"},
    {CSIDL_PROGRAMS, false, "Programs", "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_PERSONAL, false, "Personal", "%USERPROFILE%\\Documents"},
    {CSIDL_FAVORITES, false, "Favorites", "%USERPROFILE%\\Favorites"},
    {CSIDL_STARTUP, false, "StartUp",
     "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
    {CSIDL_RECENT, false, "Recent", "%APPDATA%\\Microsoft\\Windows\\Recent"},
    {CSIDL_SENDTO, false, "SendTo", "%APPDATA%\\Microsoft\\Windows\\SendTo"},
    {CSIDL_STARTMENU, false, "Start Menu", kStartMenu},
    {CSIDL_MYMUSIC, false, "My Music", "%USERPROFILE%\\Music"},
    {CSIDL_MYVIDEO, false, "My Videos", "%USERPROFILE%\\Videos"},
    {CSIDL_NETHOOD, false, "NetHood", "%APPDATA%\\Microsoft\\Windows\\Network Shortcuts"},
    {CSIDL_FONTS, false, "Fonts", "%windir%\\Fonts"},
    {CSIDL_TEMPLATES, false, "Templates", "%APPDATA%\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_STARTMENU, true, "Common Start Menu", kCommonStartMenu},
    {CSIDL_COMMON_PROGRAMS, true, "Common Programs",
     "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, true, "Common StartUp",
     "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, true, "Common Desktop", "%PUBLIC%\\Desktop"},
    {CSIDL_APPDATA, false, "AppData", "%APPDATA%"},
    {CSIDL_PRINTHOOD, false, "PrintHood", "%APPDATA%\\Microsoft\\Windows\\Printer Shortcuts"},
    {CSIDL_LOCAL_APPDATA, false, "Local AppData", "%LOCALAPPDATA%"},
    {CSIDL_COMMON_FAVORITES, true, "Common Favorites", "%USERPROFILE%\\Favorites"},
    {CSIDL_INTERNET_CACHE, false, "Cache", "%LOCALAPPDATA%\\Microsoft\\Windows\\INetCache"},
    {CSIDL_COOKIES, false, "Cookies", "%LOCALAPPDATA%\\Microsoft\\Windows\\INetCookies"},
    {CSIDL_HISTORY, false, "History", "%LOCALAPPDATA%\\Microsoft\\Windows\\History"},
    {CSIDL_COMMON_APPDATA, true, "Common AppData", "%ProgramData%"},
    {CSIDL_MYPICTURES, false, "My Pictures", "%USERPROFILE%\\Pictures"},
    {CSIDL_COMMON_TEMPLATES, true, "Common Templates",
     "%ProgramData%\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_DOCUMENTS, true, "Common Documents", "%PUBLIC%\\Documents"},
    {CSIDL_COMMON_ADMINTOOLS, true, "Common Administrative Tools",
     "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {CSIDL_ADMINTOOLS, false, "Administrative Tools",
     "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {CSIDL_WINDOWS, false, nullptr, "%SystemRoot%"},
    {CSIDL_SYSTEM, false, nullptr, "%SystemRoot%\\system32"},
    {CSIDL_PROGRAM_FILES, false, nullptr, "%ProgramFiles%"},
    {CSIDL_PROGRAM_FILESX86, false, nullptr, "%ProgramFiles(x86)%"},
    {CSIDL_PROGRAM_FILES_COMMON, false, nullptr, "%CommonProgramFiles%"},
    {CSIDL_PROFILE, false, nullptr, "%USERPROFILE%"},
};

const TFolder* FindFolder(int csidl) {
    for (const TFolder& f : kFolders)
        if (f.csidl == csidl) return &f;
    return nullptr;
}

// Keeps three characters so that a drive root stays a root: "C:\Fonts\\" becomes "C:\Fonts", but
// "C:\" is left alone, since "C:" would mean the current folder of that drive.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

std::string Expanded(std::string_view text) {
    std::string out;
    ExpandEnvironmentStrings(text, out);
    return out;
}

} // namespace

// `path` is cleared first, so an early return leaves it empty as promised.
bool SHGetSpecialFolderPath(std::string& path, int csidl, bool create) {
    path.clear();
    create = create || (csidl & CSIDL_FLAG_CREATE) != 0;
    // The low byte is the folder and the higher bits are flags: 0x801A is CSIDL_APPDATA (0x1A)
    // with CSIDL_FLAG_CREATE.
    const TFolder* f = FindFolder(csidl & 0xFF);
    if (!f) return false;
    std::string text;
    if (f->value) {
        const HKEY root = f->common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // An empty value counts as missing and moves on to the next source. Text from Shell
        // Folders is taken as it stands, without expansion.
        if (RegReadText(root, kUserShellFolders, f->value, text) && !text.empty())
            text = Expanded(text);
        else if (!RegReadText(root, kShellFolders, f->value, text) || text.empty())
            text = Expanded(f->fallback);
    } else {
        text = Expanded(f->fallback);
        // An unknown variable stays in the text as "%ProgramFiles(x86)%", so a remaining "%" shows
        // that the variable is not set.
        if ((csidl & 0xFF) == CSIDL_PROGRAM_FILESX86 && text.find('%') != std::string::npos)
            text = Expanded("%ProgramFiles%"); // a 32-bit system has one folder
    }
    // A "%" left here means a variable could not be resolved, and such text is no usable path.
    if (text.empty() || text.find('%') != std::string::npos) return false;
    path = WithoutTrailingSlash(text);
    // Without `create` the folder's existence is not checked, so a returned path may name a folder
    // that is not there.
    if (create && !PathIsDirectory(path) && SHCreateDirectoryEx(path) != ERROR_SUCCESS) {
        path.clear();
        return false;
    }
    return true;
}

// The result is not tested because a failed lookup leaves `path` empty; callers get an empty
// string then.
std::string GetWindowsDirectory() {
    std::string path;
    SHGetSpecialFolderPath(path, CSIDL_WINDOWS);
    return path;
}

std::string GetSystemDirectory() {
    std::string path;
    SHGetSpecialFolderPath(path, CSIDL_SYSTEM);
    return path;
}

// A row without a value name holds null, which must not reach the std::string constructor; it
// becomes "" like an unknown id.
std::string ShellFolderValueName(int csidl) {
    const TFolder* f = FindFolder(csidl & 0xFF);
    return f && f->value ? f->value : "";
}

} // namespace win
