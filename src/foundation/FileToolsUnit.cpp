/*
 * Checks Windows-style paths and runs file, folder, listing, INI and size-text helpers on them,
 * through the win calls and, for reading and creating files, host file descriptors. Many
 * operations first pass IsValidPath or IsWritablePath, so a malformed path ends in false, an empty
 * result or no action. Folder walks share ForEachEntry and never descend into a link; emptying and
 * wiping a tree depend on that and remove links in a step of their own. Long loops pump messages,
 * so message handlers can run in the middle of a call. The state kept between calls is two hooks,
 * a per-thread pump time and the INI file cached in a TFileTools object.
 */
#include "FileToolsUnit.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "AppVerInfo.h"
#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "FileMask.h"
#include "HostFileIo.h"
#include "MessagePump.h"
#include "Registry.h"
#include "SecureWipeUnit.h"
#include "StringToolsUnit.h"
#include "SystemFacts.h"
#include "UserMessageHook.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

using namespace win;

namespace {

// Null until set. Callers load the pointer once into a local, so the test and the call see the
// same hook even if it is replaced in between.
std::atomic<TFileDropHook> fileDropHook{nullptr};
std::atomic<TShowPropertiesHook> showPropertiesHook{nullptr};

// Long loops over files keep the windows alive without pumping themselves:
// messages at most every 700 ms, a zero sleep beyond a second.
void KeepAlivePump() {
    // One clock per thread; the first call on a thread only starts it, since the time passed is
    // then about zero.
    thread_local DWORD lastPump = GetTickCount();
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 0x200, that is 512 ms.
    const DWORD passed = now - lastPump;
    if (passed <= 700) return;
    ProcessMessages();
    if (passed > 1000) std::this_thread::yield();
    // Takes the time read before pumping, so the time spent in message handlers counts towards the
    // next 700 ms.
    lastPump = now;
}

// INVALID_FILE_ATTRIBUTES has every bit set; without the first test a missing file would seem to
// have whatever attribute is asked for.
bool HasAttr(DWORD attributes, DWORD bit) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & bit);
}

// The folder part with its "\" ("C:\a\" of "C:\a\b.txt"); empty when none.
std::string FolderPartOf(std::string_view path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// Keeps the low 32 bits, so the text is always 8 digits long: 255 gives "000000FF", -1 gives
// "FFFFFFFF".
std::string Hex8(std::int64_t value) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08llX",
                  static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
    return buf;
}

// The tick count is read as a signed 32-bit number and widened before the sign is dropped, so the
// lowest value, -2147483648, has a positive counterpart. In the upper half of the range the result
// runs backwards: 0xFFFFFFFF gives 1.
std::int64_t AbsTickCount() {
    return std::llabs(static_cast<std::int64_t>(static_cast<std::int32_t>(GetTickCount())));
}

TDateTime FileTimeToDateTime(FILETIME utc) {
    // An unset time stays 0 instead of becoming a date in 1601.
    if (utc == 0) return 0;
    // A FILETIME counts steps of 100 ns, 864000000000 to the day. A local time of 109206.5 days
    // gives 1.5, noon on 1899-12-31.
    FILETIME local = 0;
    if (!FileTimeToLocalFileTime(utc, &local)) return 0;
    // 109205 days lie between 1601-01-01 and 1899-12-30.
    return static_cast<double>(local) / 864000000000.0 - 109205.0;
}

// The visible entries of one folder, "." and ".." left out.
template <typename Visit> void ForEachEntry(const std::string& folderWithSlash, Visit visit) {
    // The folder must end in "\", as the pattern is appended directly. The visitor returns false
    // to stop early. The find handle stays open while the visitor runs, so a recursive walk holds
    // one handle per level.
    WIN32_FIND_DATA fd;
    HFIND h = FindFirstFile(folderWithSlash + "*.*", &fd);
    if (h == INVALID_FIND_HANDLE) return;
    do {
        if (fd.cFileName == "." || fd.cFileName == "..") continue;
        if (!visit(fd)) break;
    } while (FindNextFile(h, &fd));
    FindClose(h);
}

bool IsFolderEntry(const WIN32_FIND_DATA& fd) {
    return fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}
// A link to a folder can carry the directory bit as well, so code that descends has to test for
// both.
bool IsLinkEntry(const WIN32_FIND_DATA& fd) {
    return fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

bool TakesFile(const std::string& name, std::string_view masks) {
    if (masks.empty()) return true;
    // Without a wildcard the masks are compared as one whole name: "a.txt;b.txt" is then not split
    // into two names.
    if (masks.find_first_of("*?") == std::string_view::npos) return TextEquals(name, masks);
    return MatchesFileMasks(name, masks, nullptr);
}

// Adds files in the order the folders report them, a subfolder's files at the point where it is
// met. Links to files are listed like files. Without full paths, equal names from different
// folders are not told apart.
void CollectFiles(const std::string& folder, bool recursive, std::string_view masks, bool full,
                  TStringList& out) {
    ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd) {
        if (IsFolderEntry(fd)) {
            if (recursive && !IsLinkEntry(fd))
                CollectFiles(folder + fd.cFileName + "\\", recursive, masks, full, out);
        } else if (TakesFile(fd.cFileName, masks)) {
            out.Add(full ? folder + fd.cFileName : fd.cFileName);
        }
        return true;
    });
    ProcessMessages();
}

struct TFolderCollector {
    bool full;
    int depthLeft; // < 0: no limit
    TStringList out;
    std::unordered_set<std::string> seen; // upper-cased texts of out
    int entries = 0;

    // A folder is added before anything below it. CopyFolderTree relies on this to create parents
    // first, and the deleting functions walk the list backwards to reach children first.
    void Collect(const std::string& folder, int depth) {
        ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd) {
            // Counts files too and runs on through all levels, so a folder with many files and no
            // subfolders still lets messages through.
            if (++entries % 12 == 0) ProcessMessages();
            if (!IsFolderEntry(fd) || IsLinkEntry(fd)) return true;
            const std::string path = folder + fd.cFileName + "\\";
            std::string item = full ? path : fd.cFileName;
            // With bare names, "a\sub" and "b\sub" share one entry "sub"; both are still descended
            // into, as the walk below does not depend on the insertion.
            if (seen.insert(::AnsiUpperCase(item)).second) out.Add(std::move(item));
            // Depth 1 lists without descending. Depth 2 enters each subfolder with depth 1, so two
            // levels are listed. A negative depth is handed on unchanged and never runs out.
            if (depth > 1 || depth < 0) {
                Collect(path, depth < 0 ? depth : depth - 1);
                ProcessMessages();
            }
            return true;
        });
    }
};

// A depth of 0 or a folder that does not exist gives an empty list; a negative depth means no
// limit.
TStringList CollectSubFolders(std::string_view folder, int depth, bool full) {
    KeepAlivePump();
    TFolderCollector c{full, depth, {}, {}};
    if (depth != 0 && SafeDirExists(folder)) c.Collect(WithTrailingBackslash(folder), depth);
    ProcessMessages();
    // A member of a local is not moved on return by itself; without std::move the list would be
    // copied.
    return std::move(c.out);
}

// The links below a folder (to files or folders), never entering one.
void CollectLinks(const std::string& folder, TStringList& out) {
    // The link test must come first: a link to a folder may also look like a folder, and the other
    // order would walk into its target. Entries are stored without a trailing "\", ready for
    // SafeDeleteFile.
    ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd) {
        if (IsLinkEntry(fd))
            out.Add(folder + fd.cFileName);
        else if (IsFolderEntry(fd))
            CollectLinks(folder + fd.cFileName + "\\", out);
        return true;
    });
}

} // namespace

// --- Hooks ----------------------------------------------------------------

void SetFileDropHook(TFileDropHook hook) {
    fileDropHook = hook;
}
void SetShowPropertiesHook(TShowPropertiesHook hook) {
    showPropertiesHook = hook;
}

// --- Path checks and existence ---------------------------------------------

bool IsValidPath(std::string_view path, bool noControlChars) {
    // Accepts only full paths on a drive letter. "C:\" is the shortest valid one; "C:" is too
    // short and "\\server\share" fails on the doubled backslash. Line breaks and NUL are refused
    // in either mode, other control characters only with noControlChars.
    KeepAlivePump();
    if (path.size() < 3) return false;
    for (char ch : path) {
        switch (ch) {
        case '*':
        case '?':
        case '<':
        case '>':
        case '|':
        case '/':
        case '"':
        case '\n':
        case '\r':
        case '\0':
            return false;
        default:
            // Without the cast, letters above 127 would be negative where char is signed and would
            // be refused as control characters.
            if (noControlChars && static_cast<unsigned char>(ch) < 32) return false;
        }
    }
    if (path.find("\\\\") != std::string_view::npos) return false;
    const char drive = AsciiUpperChar(path[0]);
    if (drive < 'A' || drive > 'Z') return false;
    if (path[1] != ':' || path[2] != '\\') return false;
    // The search starts behind the drive's own colon, so a second one, as in "C:\a:b", makes the
    // path invalid.
    return path.find(':', 2) == std::string_view::npos;
}

// Without the test flag this judges only the form of the path and the type of its drive; nothing
// is written and the file itself is not looked at. With it, a small file is created in the folder
// and deleted again.
bool IsWritablePath(std::string_view path, bool test) {
    if (!IsValidPath(path, false)) return false;
    const UINT type = GetDriveType(std::string(1, path[0]));
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR || type == DRIVE_CDROM) return false;
    const std::string folder = FolderPartOf(path);
    if (!test || folder.empty()) return true;
    const std::string probe = folder + "xxx_temp.tmp";
    // A probe file that is already there counts as proof and is left alone, since this call did
    // not create it.
    if (SafeFileExists(probe)) return true;
    // CreateEmptyFile and TryDeleteFile call back into IsWritablePath with the test switched off,
    // which keeps the probing from recursing.
    if (!CreateEmptyFile(probe)) return false;
    const bool existed = SafeFileExists(probe);
    TryDeleteFile(probe);
    return existed;
}

bool SafeFileExists(std::string_view path) {
    KeepAlivePump();
    if (!IsValidPath(path)) return false;
    const DWORD a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool SafeDirExists(std::string_view path) {
    return IsValidPath(path) && HasAttr(GetFileAttributes(path), FILE_ATTRIBUTE_DIRECTORY);
}

// Unlike SafeDirExists, this does not check the form of the path first. If several bits are given,
// one of them being set is enough.
bool HasFileAttr(std::string_view path, std::uint32_t attr) {
    return HasAttr(GetFileAttributes(path), attr);
}

// True only for an existing file that cannot be opened for reading; every failure of the open
// counts, missing permission included. A missing file is not locked.
bool IsFileLockedForRead(std::string_view path) {
    KeepAlivePump();
    if (!SafeFileExists(path)) return false;
    const int fd = OpenHostFile(path, O_RDONLY);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

void WaitForFileAccess(std::string_view path, std::uint32_t timeoutMs) {
    if (!SafeFileExists(path)) return;
    const DWORD start = GetTickCount();
    // Ends when the file opens, when the timeout has passed or after 1000 rounds of at least 10
    // ms, about 10 seconds, even if timeoutMs is larger. Nothing is returned, so the caller still
    // has to handle a file that stayed locked.
    for (int round = 0; round < 1000 && IsFileLockedForRead(path); ++round) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (GetTickCount() - start > timeoutMs) break;
    }
}

std::int64_t FileSizeOf(std::string_view path) {
    KeepAlivePump();
    WIN32_FILE_ATTRIBUTE_DATA data;
    // -1 marks a failure and keeps it apart from an empty file, which gives 0. FormatSizeText
    // turns -1 into an empty text.
    if (!GetFileAttributesEx(path, &data)) return -1;
    return static_cast<std::int64_t>(data.nFileSize);
}

TDateTime GetFileDateTime(int kind, std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // 0 stands for a missing file, an unset time and an unknown kind alike.
    if (!GetFileAttributesEx(path, &data)) return 0;
    switch (kind) {
    case 0:
        return FileTimeToDateTime(data.ftCreationTime);
    case 1:
        return FileTimeToDateTime(data.ftLastAccessTime);
    case 2:
        return FileTimeToDateTime(data.ftLastWriteTime);
    default:
        return 0;
    }
}

TDateTime FileAgeAsDateTime(std::string_view path) {
    return GetFileDateTime(2, path);
}

std::string GetFileVersionText(std::string_view path) {
    TAppVerInfo info; // its current file is the program's own
    info.LoadFromFile(path.empty() ? std::string_view(info.FileName()) : path);
    return info.FileVersion();
}

// --- Files -------------------------------------------------------------------

bool CreateEmptyFile(std::string_view path) {
    if (!IsWritablePath(path, false))
        ShowUserMessage("Internal error cf-1 \"" + std::string(path) + "\"");
    // O_TRUNC empties a file that already exists, and that counts as success too.
    const int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void CreateEmptyFileWithPath(std::string_view path) {
    const std::string folder = FolderPartOf(path);
    if (folder.empty() || !IsWritablePath(path, false)) return;
    // Opening with O_CREAT makes the file but not its folders, so they come first.
    // CreateFolderPath reports no failure; it shows only when the open below fails.
    CreateFolderPath(folder);
    const int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0) ::close(fd);
}

void TryDeleteFile(std::string_view path) {
    // SafeFileExists is false for folders, so a folder is never passed on from here.
    if (IsWritablePath(path, false) && SafeFileExists(path)) SafeDeleteFile(path);
}

void SafeDeleteFile(std::string_view path) {
    const DWORD a = GetFileAttributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Only the link goes; changing attributes would change its target.
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectory(path);
        else
            DeleteFile(path);
        return;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return;
    // When this succeeds the work is done, and the attributes below are not touched.
    if (DeleteLinkOnly(path)) return;
    // Win32 refuses to delete a read-only file, so the bits go before DeleteFile. Each
    // ClearFileAttr call reads the attributes anew and so keeps what the one before it changed.
    for (DWORD bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN,
                      FILE_ATTRIBUTE_ARCHIVE})
        ClearFileAttr(path, bit);
    DeleteFile(path);
}

void TryCopyFile(std::string_view source, std::string_view target) {
    // The last argument 0 lets an existing target be overwritten. The outcome is not reported; a
    // caller that depends on the copy has to look at the target.
    if (IsWritablePath(target, false) && SafeFileExists(source)) CopyFile(source, target, 0);
}

void TryMoveFile(std::string_view source, std::string_view target) {
    if (IsWritablePath(target, false) && SafeFileExists(source)) MoveFile(source, target);
}

void ClearFileAttr(std::string_view path, std::uint32_t attr) {
    const DWORD a = GetFileAttributes(path);
    // The mask removes bits that SetFileAttributes does not take, such as the directory bit.
    // Nothing is written when the attribute is already clear.
    if (HasAttr(a, attr)) SetFileAttributes(path, a & ~attr & FILE_ATTRIBUTE_VALID_SET_FLAGS);
}

void SetFileAttrBit(std::string_view path, std::uint32_t attr) {
    const DWORD a = GetFileAttributes(path);
    // Compares with the whole of attr: if hidden and system are wanted and only hidden is set, the
    // attributes are still written.
    if (a != INVALID_FILE_ATTRIBUTES && (a & attr) != attr)
        SetFileAttributes(path, (a | attr) & FILE_ATTRIBUTE_VALID_SET_FLAGS);
}

void HideFile(std::string_view path) {
    SetFileAttrBit(path, FILE_ATTRIBUTE_HIDDEN);
    SetFileAttrBit(path, FILE_ATTRIBUTE_SYSTEM);
}

void ShowFileProperties(std::string_view path) {
    if (!PathFileExists(path)) return;
    if (TShowPropertiesHook hook = showPropertiesHook.load()) hook(std::string(path));
}

bool SaveTextToFile(std::string_view path, std::string_view text) {
    // "C:\a.txt\" names a folder, never the file a.txt.
    if (!IsValidPath(path) || path.back() == '\\') return false;
    // Never empty here, because IsValidPath demands "X:\" at the start.
    const std::string folder = FolderPartOf(path);
    if (!SafeDirExists(folder)) CreateFolderPath(folder);
    // Also catches folders that could not be created, since CreateFolderPath returns nothing.
    if (!WriteWindowsFileAtomically(path, text)) return false;
    // The new file takes the old one's permissions, read-only included; a
    // saved text file is writable again.
    ClearFileAttr(path, FILE_ATTRIBUTE_READONLY);
    return true;
}

// A negative maxLength reads the whole file. An empty result can mean an empty file, a failed open
// or a read error; WriteIniValue uses the file size to tell them apart.
std::string LoadTextFromFile(std::string_view path, std::int64_t maxLength) {
    const int fd = OpenHostFile(path, O_RDONLY);
    if (fd < 0) return {};
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // What was read so far is dropped, so that a partial text is not taken for the whole
            // file.
            text.clear();
            break;
        }
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
        // Reading goes by blocks and may overshoot: with maxLength 5000 and full blocks, 8192
        // bytes are read and the text is cut to 5000 after the loop.
        if (maxLength >= 0 && static_cast<std::int64_t>(text.size()) >= maxLength) break;
    }
    ::close(fd);
    if (maxLength >= 0 && static_cast<std::int64_t>(text.size()) > maxLength)
        text.resize(static_cast<size_t>(maxLength));
    return text;
}

namespace {

// The default value of HKCR\<subKey>, REG_EXPAND_SZ values expanded; empty
// when missing.
std::string ReadClassesDefault(const std::string& subKey) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    std::string value;
    DWORD type = 0, size = 0;
    // The first query has no buffer and only fetches type and size; the second one fills the
    // string and corrects its length.
    if (RegQueryValueEx(key, "", &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        value.resize(size);
        if (RegQueryValueEx(key, "", &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
            ERROR_SUCCESS)
            value.resize(std::min<size_t>(size, value.size()));
        else
            value.clear();
    }
    RegCloseKey(key);
    // Registry strings usually include their closing NUL in the size; left in, it would spoil
    // comparisons and the paths built from the value.
    if (const size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    if (type == REG_EXPAND_SZ) {
        std::string expanded;
        if (ExpandEnvironmentStrings(value, expanded)) value = expanded;
    }
    return value;
}

// The program of a command line: the quoted part, else the shortest prefix
// that names an existing file, else the text up to the first blank.
std::string ProgramOfCommand(std::string command) {
    command = Trim(command);
    if (command.empty()) return {};
    if (command[0] == '"') {
        const size_t end = command.find('"', 1);
        // The closing quote of "C:\a b.exe" is at index 11, so 10 characters from index 1 are
        // taken. Without a closing quote the rest of the line is the program.
        return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    // For C:\Program Files\App\app.exe %1 the prefix C:\Program is no file, so the search goes on
    // to the next blank and finds the program there.
    for (size_t blank = command.find(' '); blank != std::string::npos;
         blank = command.find(' ', blank + 1))
        if (SafeFileExists(command.substr(0, blank))) return command.substr(0, blank);
    if (SafeFileExists(command)) return command;
    // Programs without a full path end here, as SafeFileExists refuses them: notepad.exe %1 gives
    // notepad.exe.
    return command.substr(0, command.find(' '));
}

} // namespace

// Follows the registry from extension to class, default verb and command: ".txt" may lead to
// "txtfile", then to txtfile\shell\open\command. The dot is optional in the argument, and a
// missing link in the chain gives an empty result.
std::string FindExecutableForExtension(std::string_view extension) {
    std::string ext = Trim(extension);
    if (ext.empty()) return {};
    if (ext[0] != '.') ext.insert(ext.begin(), '.');
    const std::string className = Trim(ReadClassesDefault(ext));
    if (className.empty()) return {};
    std::string verb = Trim(ReadClassesDefault(className + "\\shell"));
    if (verb.empty()) verb = "open";
    std::string command = ReadClassesDefault(className + "\\shell\\" + verb + "\\command");
    // A default verb without a command of its own falls back to "open"; if the verb was "open"
    // already, a second read would give nothing new.
    if (command.empty() && !TextEquals(verb, "open"))
        command = ReadClassesDefault(className + "\\shell\\open\\command");
    return Trim(ProgramOfCommand(command));
}

std::string MakeFileDropBlock(const TStringList& paths) {
    std::string block(20, '\0');
    block[0] = 20; // offset of the names; the rest of the header stays 0 (8-bit names)
    for (const std::string& path : paths) {
        block += path;
        block += '\0';
    }
    // Two more NULs close the list, so that even an empty list ends in a double NUL. One path
    // "C:\a" gives 20 + 5 + 2 = 27 bytes.
    block.append(2, '\0');
    return block;
}

void CopyFilesToClipboard(const TStringList& paths) {
    if (TFileDropHook hook = fileDropHook.load()) hook(paths, MakeFileDropBlock(paths));
}

// --- Folders ---------------------------------------------------------------

void CreateFolderPath(std::string_view path) {
    // Every part of the path is made a folder, the last one included, so callers with a file path
    // pass only its folder part.
    if (path.find(":\\") == std::string_view::npos ||
        path.find_first_of("*/\"?<>|") != std::string_view::npos || path.size() < 3)
        return;
    const std::string root = std::string(1, AsciiUpperChar(path[0])) + ":\\";
    // Folders are created on fixed drives only; on other drives the call does nothing and saving
    // needs a folder that already exists.
    if (GetDriveType(root) != DRIVE_FIXED || !PathIsDirectory(root)) return;
    std::string at = root;
    for (const std::string& part : SplitPathComponents(WithTrailingBackslash(path.substr(3)))) {
        if (part.empty()) continue;
        at += part + "\\";
        if (PathIsDirectory(at)) continue;
        // Without this folder the deeper ones have no parent. Those created so far stay.
        if (!CreateDirectory(at)) return;
    }
}

void TryRemoveDir(std::string_view path) {
    KeepAlivePump();
    // RemoveDirectory takes only empty folders, so one that still holds something stays in place.
    if (IsWritablePath(path, false) && SafeDirExists(path)) RemoveDirectory(path);
}

std::string CreateUniqueSubFolder(std::string_view base) {
    const std::string folder = WithTrailingBackslash(base);
    std::string path = folder + Hex8(AbsTickCount());
    // On a clash it waits for the tick count to move on and tries the next name.
    while (PathFileExists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        path = folder + Hex8(AbsTickCount());
    }
    path += "\\";
    // Creates a single level, so the base folder has to exist. The path is returned, with its
    // final "\", whether or not the creation worked.
    CreateDirectory(path);
    return path;
}

// Only finds a free name and creates nothing: prefix "tmp", tick 255 and suffix ".dat" give
// "tmp000000FF.dat". The same name can come back until the caller has created the file.
std::string MakeUniqueFileName(std::string_view folder, std::string_view prefix,
                               std::string_view suffix) {
    const std::string start = WithTrailingBackslash(folder) + std::string(prefix);
    std::string path = start + Hex8(AbsTickCount()) + std::string(suffix);
    while (PathFileExists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        path = start + Hex8(AbsTickCount()) + std::string(suffix);
    }
    return path;
}

void CopyFolderTree(std::string_view source, std::string_view target) {
    if (!SafeDirExists(source) || !SafeDirExists(target)) return;
    const std::string from = WithTrailingBackslash(source), to = WithTrailingBackslash(target);
    // Folders come before files so that every copy has a place to go. With the source "C:\a\", the
    // entry "C:\a\x\" leaves "x\", which is appended to the target.
    for (const std::string& sub : ListSubFolders(from, true, true))
        CreateDirectory(to + sub.substr(from.size()));
    for (const std::string& file : ListFiles(from, true, "", true))
        TryCopyFile(file, to + file.substr(from.size()));
}

namespace {

// Whether a destructive helper may empty the folder: never a drive root, and
// never a folder that is itself a link (Wine links Desktop and Documents
// into the host's home folder).
bool IsTreeSafeToEmpty(std::string_view folder) {
    if (!SafeDirExists(folder)) return false;
    DriveMap* drives = CurrentDriveMap();
    TResolvedPath r;
    // A missing drive map or a path that cannot be resolved counts as a refusal, so doubt never
    // leads to deletion.
    if (!drives || drives->Resolve(folder, r) != ERROR_SUCCESS || r.IsRoot) return false;
    return !HasFileAttr(WithoutTrailingBackslash(folder), FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

// Deletes files, then links, then folders, because a folder can go only when it is empty. Single
// failures are passed over; the return value tells whether the folder is empty in the end.
bool DeleteFolderContents(std::string_view folder) {
    if (!IsTreeSafeToEmpty(folder)) return false;
    const std::string base = WithTrailingBackslash(folder);
    int count = 0;
    for (const std::string& file : ListFiles(base, true, "", true)) {
        TryDeleteFile(file);
        if (++count % 10 == 0) ProcessMessages();
    }
    // Links to folders go as links; what they point to is not ours.
    TStringList links;
    CollectLinks(base, links);
    for (const std::string& link : links)
        SafeDeleteFile(link);
    // Folders that could not be removed are listed again and retried, at most 101 times, so a
    // folder that stays in use cannot keep the loop running.
    for (int round = 0; round < 101; ++round) {
        const TStringList subs = ListSubFolders(base, true, true);
        if (subs.IsEmpty()) break;
        // Deepest first, so that one round usually empties the tree.
        for (int i = subs.Count() - 1; i >= 0; --i) {
            if (SafeDirExists(subs[i])) TryRemoveDir(subs[i]);
            if ((subs.Count() - i) % 10 == 0) ProcessMessages();
        }
        if (round % 10 == 9) ProcessMessages();
    }
    bool empty = true;
    // The assignment also yields the visitor's result, false, so the walk stops at the first entry
    // found.
    ForEachEntry(base, [&](const WIN32_FIND_DATA&) { return empty = false; });
    return empty;
}

void WipeFolderTree(std::string_view folder, int zeroOnePasses, int randomPasses) {
    if (!IsTreeSafeToEmpty(folder)) return;
    const std::string base = WithTrailingBackslash(folder);
    try {
        // Links first: they are unlinked, never written through.
        TStringList links;
        CollectLinks(base, links);
        for (const std::string& link : links)
            SafeDeleteFile(link);
        // With the links gone, the listing holds only files that belong to this tree.
        for (const std::string& file : ListFiles(base, true, "", true)) {
            WipeFile(file, zeroOnePasses, randomPasses, nullptr, nullptr);
            ProcessMessages();
        }
        const TStringList subs = ListSubFolders(base, true, true);
        for (int i = subs.Count() - 1; i >= 0; --i) {
            WipeFolder(subs[i]);
            if ((subs.Count() - i) % 10 == 0) ProcessMessages();
        }
    } catch (...) {
    }
    // Runs after an exception too: what could not be wiped is still deleted, and the folder itself
    // goes only if that left it empty.
    DeleteFolderContents(base);
    TryRemoveDir(WithoutTrailingBackslash(base));
}

std::string ExtractParentFolder(std::string_view path) {
    if (path.size() < 2) return {};
    // One trailing "\" is ignored, so "C:\a\b\" and "C:\a\b" both give "C:\a\". For "C:\" only
    // "C:" is left, which has no parent, and the result is empty.
    if (path.back() == '\\') path.remove_suffix(1);
    const size_t cut = path.find_last_of('\\');
    if (cut == std::string_view::npos) return {};
    return std::string(path.substr(0, cut + 1));
}

std::string ExtractLastPathPart(std::string_view path) {
    // All trailing backslashes go: "C:\a\" gives "a" and "C:\" gives "C:".
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    const size_t cut = path.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void EnsureEndsWith(std::string& text, char suffix) {
    if (text.empty() || text.back() != suffix) text += suffix;
}

// Looks up each part and takes the name the folder reports, so "C:\PROGRA~1\x" can become
// "C:\Program Files\x". If a part is not found, the given path comes back unchanged.
std::string ExpandLongPathName(std::string_view path) {
    const std::string given(path);
    if (!IsValidPath(path)) return given;
    std::string resolved(path.substr(0, 3));
    std::string_view rest = path.substr(3);
    while (!rest.empty()) {
        const size_t cut = rest.find('\\');
        const bool slash = cut != std::string_view::npos;
        const std::string_view name = slash ? rest.substr(0, cut) : rest;
        rest = slash ? rest.substr(cut + 1) : std::string_view();
        if (name.empty()) return given;
        WIN32_FIND_DATA fd;
        // IsValidPath has ruled out "*" and "?", so the search can only mean this one name.
        HFIND h = FindFirstFile(resolved + std::string(name), &fd);
        if (h == INVALID_FIND_HANDLE) return given;
        FindClose(h);
        // The dots are kept as written, as a reported folder name in their place would change
        // where the path leads.
        if (name == "." || name == "..") fd.cFileName = std::string(name);
        resolved += fd.cFileName;
        if (slash) resolved += '\\';
    }
    // The result has to name the same kind of thing as the given path; otherwise the given one is
    // kept.
    if (SafeFileExists(given) && !SafeFileExists(resolved)) return given;
    if (SafeDirExists(given) && !SafeDirExists(resolved)) return given;
    return resolved;
}

// --- Listings ----------------------------------------------------------------

TStringList ListFiles(std::string_view folder, bool recursive, std::string_view masks, bool full) {
    KeepAlivePump();
    TStringList out;
    // A missing folder and one without matching files both give an empty list.
    if (SafeDirExists(folder))
        CollectFiles(WithTrailingBackslash(folder), recursive, masks, full, out);
    return out;
}

std::string ListFilesAsText(std::string_view folder, bool recursive, std::string_view masks,
                            bool full) {
    std::string text;
    for (const std::string& line : ListFiles(folder, recursive, masks, full)) {
        text += line;
        text += "\r\n";
    }
    return text;
}

TStringList ListSubFolders(std::string_view folder, bool recursive, bool full) {
    return CollectSubFolders(folder, recursive ? -1 : 1, full);
}

TStringList ListSubFoldersToDepth(std::string_view folder, int depth, bool full) {
    // Has to stop here, because a negative depth would mean no limit in CollectSubFolders.
    if (depth <= 0) return {};
    return CollectSubFolders(folder, depth, full);
}

TStringList ListFolderNames(std::string_view folder) {
    TStringList out;
    if (!SafeDirExists(folder)) return out;
    ForEachEntry(WithTrailingBackslash(folder), [&](const WIN32_FIND_DATA& fd) {
        if (IsFolderEntry(fd) && !IsLinkEntry(fd)) out.Add(fd.cFileName);
        return true;
    });
    return out;
}

// Masks are separated by ";" and a mask after " -" excludes. For "*.txt;*.doc -a*" the exclusion
// "a*" is cut out and "*.txt;*.doc;" remains: "b.txt" matches, while "abc.txt" is included and
// then excluded.
bool MatchesFileMasks(std::string_view fileName, std::string_view masks,
                      const TStringList* excludedTexts) {
    if (masks == "*" || masks == "*.*") return true;
    std::string_view name = fileName;
    // Only masks holding a "\" are matched against the whole path; otherwise the folder part is
    // dropped first.
    if (masks.find('\\') == std::string_view::npos) {
        const size_t cut = name.find_last_of('\\');
        if (cut != std::string_view::npos) name = name.substr(cut + 1);
    }
    // The added ";" closes the last mask, so the loop below needs no special case for it.
    std::string rest = std::string(masks) + ";";
    std::vector<std::string> exclusions;
    for (size_t at = rest.find(" -"); at != std::string::npos; at = rest.find(" -")) {
        size_t end = rest.find_first_of(" ;", at + 2);
        if (end == std::string::npos) end = rest.size();
        std::string mask = Trim(std::string_view(rest).substr(at + 2, end - at - 2));
        // Nothing was erased, so going on would find the same " -" again without end.
        if (mask.empty()) break;
        exclusions.push_back(std::move(mask));
        rest.erase(at, end - at);
    }
    auto matches = [&](const std::string& mask) {
        if (mask == "*" || mask == "*.*") return true;
        try {
            return MatchesMask(name, mask);
        } catch (const EMaskException&) {
            // A malformed mask matches nothing: it neither includes a name nor excludes one.
            return false;
        }
    };
    bool included = false;
    size_t start = 0;
    for (size_t semi = rest.find(';'); semi != std::string::npos; semi = rest.find(';', start)) {
        const std::string mask = Trim(std::string_view(rest).substr(start, semi - start));
        start = semi + 1;
        if (!mask.empty() && matches(mask)) {
            included = true;
            break;
        }
    }
    // Exclusions alone select nothing; "all but" is written with a mask in front, as in "*
    // -*.tmp".
    if (!included) return false;
    for (const std::string& mask : exclusions)
        if (matches(mask)) return false;
    if (excludedTexts)
        for (const std::string& text : *excludedTexts)
            if (!text.empty() && FindSubText(text, name, 1, 0) > 0) return false;
    return true;
}

TStringList FindFileInFolders(std::string_view fileName, const TStringList& folders) {
    TStringList out;
    // Folders given twice, or differing only in case, yield one hit; the order of the list is
    // kept.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < folders.Count(); ++i) {
        const std::string path = WithTrailingBackslash(folders[i]) + std::string(fileName);
        if (SafeFileExists(path) && seen.insert(::AnsiUpperCase(path)).second) out.Add(path);
        if (i % 10 == 9) ProcessMessages();
    }
    return out;
}

TStringList FindFolderInSearchDirs(std::string_view relativePath,
                                   const TStringList& searchFolders) {
    TStringList out;
    if (relativePath.empty()) return out;
    std::string_view rel = relativePath;
    if (rel.front() == '\\') rel.remove_prefix(1);
    // The first part with a "\" in front: "\a\b" and "a\b" both give "\a".
    const std::string first = "\\" + std::string(rel.substr(0, rel.find('\\')));
    std::unordered_set<std::string> seen;
    for (const std::string& s : searchFolders) {
        std::string candidate;
        if (FindSubText(relativePath, s, 1, 0) > 0) {
            candidate = s.substr(0, s.size() - relativePath.size());
        } else if (FindSubText(first, s, 1, 0) > 0) {
            // The search folder "C:\x\a" and the relative path "a\b" give the parent "C:\x\" and
            // the candidate "C:\x\a\b", which is kept only if it exists.
            const std::string parent = ExtractParentFolder(s);
            if (parent.empty()) continue;
            candidate = parent + std::string(rel);
            if (!SafeDirExists(candidate)) continue;
        } else {
            continue;
        }
        if (seen.insert(::AnsiUpperCase(candidate)).second) out.Add(candidate);
    }
    return out;
}

std::string FindFileByIniValue(std::string_view folder, bool recursive, std::string_view section,
                               std::string_view key, std::string_view value,
                               const TIniValueCleaner& cleaner) {
    TFileTools tools;
    int count = 0;
    // The first match in listing order wins. Without a cleaner, a file lacking the key reads as
    // empty, so an empty value finds the first such file.
    for (const std::string& file : ListFiles(folder, recursive, "", true)) {
        const std::string found = cleaner ? cleaner(tools.ReadString(file, section, key))
                                          : ReadIniValue(file, section, key);
        if (TextEquals(found, value)) return file;
        if (++count % 10 == 0) ProcessMessages();
    }
    return {};
}

// --- INI values ----------------------------------------------------------------

std::string ReadIniValue(std::string_view path, std::string_view section, std::string_view key) {
    // Reads and parses the file on each call, unlike TFileTools::ReadString, which keeps the last
    // one. A missing file, section or key gives an empty text.
    KeepAlivePump();
    TBigIniFile ini;
    ini.SetText(LoadTextFromFile(path));
    return ini.ReadString(section, key, "");
}

void WriteIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value) {
    KeepAlivePump();
    if (!IsValidPath(path)) return;
    CreateFolderPath(FolderPartOf(path));
    const std::string text = LoadTextFromFile(path);
    // A file that exists but could not be read would lose all its other values.
    if (text.empty() && SafeFileExists(path) && FileSizeOf(path) != 0) return;
    // Other programs' INI files keep the encoding they were saved in.
    const TDecodedFileText file = DecodeFileText(text);
    // Leaves before anything is written, so a file that cannot be decoded without loss keeps its
    // bytes.
    if (file.Lossy) return;
    ClearFileAttr(path, FILE_ATTRIBUTE_READONLY);
    TBigIniFile ini;
    ini.SetText(file.Text);
    ini.WriteString(section, key, value);
    // The whole file is written again, in the form it was decoded from.
    SaveTextToFile(path, EncodeFileText(ini.Text(), file.Form));
}

TFileTools::TFileTools() : Ini(std::make_unique<TBigIniFile>()) {}

void TFileTools::OpenFile(std::string_view path) {
    // The new object is filled before it replaces the old one, so an exception while loading
    // leaves the cached file, its name and its age as they were.
    auto ini = std::make_unique<TBigIniFile>();
    ini->SetText(LoadTextFromFile(path));
    Ini = std::move(ini);
    IniFileName = std::string(path);
    CachedAge = FileAgeAsDateTime(path);
}

// Keeps one file parsed and loads again when another path is asked for or the write time has
// changed. A missing file returns at once; exceptions are retried 20 times with 100 ms between, so
// a call can block for about 2 seconds before it gives up with an empty text.
std::string TFileTools::ReadString(std::string_view path, std::string_view section,
                                   std::string_view key) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            if (!SafeFileExists(path)) return {};
            if (!TextEquals(IniFileName, path) || FileAgeAsDateTime(path) != CachedAge)
                OpenFile(path);
            return Ini->ReadString(section, key, "");
        } catch (...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return {};
}

// --- Size text -------------------------------------------------------------------

namespace {

// FormatFloat for the plain "0", "0.0", "0.00" ... patterns: halves away
// from zero, the decimal separator of the Windows system's settings.
std::string FormatFixed(std::string_view format, double value) {
    const size_t dot = format.find('.');
    const int decimals =
        dot == std::string_view::npos ? 0 : static_cast<int>(format.size() - dot - 1);
    // Rounding is done before printing because printf alone takes the exact half 1.125 to 1.12;
    // here 112.5 rounds to 113 and gives 1.13 for "0.00".
    const double scale = std::pow(10.0, decimals);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::round(value * scale) / scale);
    std::string text = buf;
    if (const size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, GetLocaleSettings().DecimalSeparator);
    return text;
}

} // namespace

std::string FormatSizeText(std::string_view numberFormat, std::string_view bytesWord,
                           std::string_view kiloWord, int mode, std::string_view gigaWord,
                           std::string_view megaWord, std::int64_t size) {
    KeepAlivePump();
    if (size < 0) return {};
    constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    std::int64_t divisor = 1;
    std::string_view word;
    if (mode == 0) {
        if (size >= GB)
            divisor = GB, word = gigaWord;
        else if (size >= MB)
            divisor = MB, word = megaWord;
        else if (size >= KB)
            divisor = KB, word = kiloWord;
        else
            word = bytesWord;
    } else if (mode == 1) {
        // In this mode gigaWord is the word for kilobytes and megaWord the one for bytes; larger
        // units are not used, so 1 MB shows as 1024.
        if (size >= KB)
            divisor = KB, word = gigaWord;
        else
            word = megaWord;
    } else {
        return {};
    }
    std::string number;
    // Only a fraction uses the number format: with "0.0", 1536 bytes show as 1.5, while 2048 bytes
    // show as plain 2.
    if (size % divisor != 0)
        number =
            FormatFixed(numberFormat, static_cast<double>(size) / static_cast<double>(divisor));
    else
        number = std::to_string(size / divisor);
    return number + " " + Trim(word);
}
