#pragma once
// The Windows file functions over the drives of the opened Windows system
// (CurrentDriveMap()). Paths are 8-bit ANSI texts ("C:\Windows\x.ini").
//
// Behaviour is that of the Win32 "A" functions: BOOL results with the
// reason in GetLastError() (a per-thread Win32 code: 2 file not found, 3 path
// not found, 5 access denied, 32 sharing violation, 80 file exists, 183
// already exists ...). A path never reaches outside the drive it names;
// calls that change something refuse to act through a link that leads out
// of the drive. Listings never follow links: they show them with
// FILE_ATTRIBUTE_REPARSE_POINT.
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

inline constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
inline constexpr LONG ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr LONG ERROR_DIR_NOT_ROOT = 144;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr DWORD FILE_ATTRIBUTE_VALID_SET_FLAGS = 0x31A7;

inline constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x2;
inline constexpr DWORD FILE_UNICODE_ON_DISK = 0x4;
inline constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x1;

DWORD GetLastError();
void SetLastError(DWORD code);

// --- Attributes, sizes and times ---------------------------------------

// READONLY when no write bit is set (files only), HIDDEN for dot-files (and
// as stored by SetFileAttributes), DIRECTORY, ARCHIVE for files,
// REPARSE_POINT for a symbolic link (whose target gives the rest). NORMAL
// when nothing else applies. INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributes(std::string_view path);
// READONLY maps to the write bits of a file; HIDDEN and SYSTEM are kept in
// the "user.DOSATTRIB" extended attribute as Wine keeps them; ARCHIVE and
// NORMAL are accepted and not stored.
BOOL SetFileAttributes(std::string_view path, DWORD attributes);

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime = 0; // UTC
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    std::uint64_t nFileSize = 0; // 0 for folders
};
BOOL GetFileAttributesEx(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA* data);

// True when the file or folder exists / when it is a folder.
BOOL PathFileExists(std::string_view path);
BOOL PathIsDirectory(std::string_view path);

// FILETIME (UTC) <-> local file time, by the host's time zone at that moment.
BOOL FileTimeToLocalFileTime(FILETIME utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(FILETIME local, FILETIME* utc);
// Seconds and nanoseconds since 1970 <-> FILETIME.
FILETIME UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds = 0);
std::int64_t FileTimeToUnixTime(FILETIME time);
// Sets the times that are not 0 (creation time cannot be set on the host).
BOOL SetFileTime(std::string_view path, FILETIME creation, FILETIME lastAccess, FILETIME lastWrite);

// --- Listing ------------------------------------------------------------

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime = 0;
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    std::uint64_t nFileSize = 0;
    std::string cFileName;          // the long name, as stored
    std::string cAlternateFileName; // the 8.3 name when it differs, else empty
};

struct TFindState;
using HFIND = TFindState*;
inline constexpr HFIND INVALID_FIND_HANDLE = nullptr;

// `pattern` is a folder path and a last component that may hold "*" and "?"
// ("C:\Windows\*.ini", "C:\Windows\*.*"); matching is that of MatchesWildcard.
// Entries come in case-insensitive name order, "." and ".." first in every
// folder but a root. INVALID_FIND_HANDLE with ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing,
// ERROR_DIRECTORY when it is a file.
HFIND FindFirstFile(std::string_view pattern, WIN32_FIND_DATA* data);
// FALSE with ERROR_NO_MORE_FILES (18) after the last entry.
BOOL FindNextFile(HFIND find, WIN32_FIND_DATA* data);
BOOL FindClose(HFIND find);
inline constexpr LONG ERROR_NO_MORE_FILES = 18;

// Windows' wildcard rules, case-insensitive in the ANSI code page: "*" any
// run, "?" one character (or none before a "." or at the end), "*.*" all
// names, "*." names without an extension, a trailing ".*" or "." also
// matches a name without a dot.
bool MatchesWildcard(std::string_view name, std::string_view mask);

// --- Files and folders --------------------------------------------------

// Copies contents, write time, the read-only state and the stored hidden
// and system attributes; the target is replaced as a whole or not at all.
// ERROR_FILE_EXISTS when failIfExists and the target exists; ERROR_ACCESS_DENIED for a read-only
// target or a folder.
BOOL CopyFile(std::string_view existing, std::string_view target, BOOL failIfExists);
// Files and folders; ERROR_ALREADY_EXISTS when the target exists (a change of
// letter case only is allowed). Across host file systems only with
// MOVEFILE_COPY_ALLOWED (files only), which MoveFile implies. MOVEFILE_DELAY_UNTIL_REBOOT is not
// supported (ERROR_NOT_SUPPORTED).
BOOL MoveFile(std::string_view existing, std::string_view target);
BOOL MoveFileEx(std::string_view existing, std::string_view target, DWORD flags);
// A read-only file is refused (ERROR_ACCESS_DENIED), as is a folder or a
// link to one.
BOOL DeleteFile(std::string_view path);
BOOL CreateDirectory(std::string_view path);
// Creates every missing folder of the path. ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS when it existed, or the code of the failing step.
LONG SHCreateDirectoryEx(std::string_view path);
// The folder must be empty (ERROR_DIR_NOT_EMPTY); a link to a folder is
// removed itself.
BOOL RemoveDirectory(std::string_view path);

// Opens a file by its Windows path for the caller's own reads and writes:
// `flags` and `mode` as for open(2) (O_CLOEXEC is added). A descriptor, or
// -1 with the reason in GetLastError() (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS for O_EXCL, ERROR_ACCESS_DENIED
// for a folder, a read-only file opened for writing or a write through a
// link out of the drive). The caller closes it.
int OpenHostFile(std::string_view path, int flags, unsigned mode = 0666);

// --- Temporary files ------------------------------------------------------

// The temporary folder of the Windows system, with a trailing "\"; 0 when
// there is none.
DWORD GetTempPath(std::string& path);
// The folder GetTempPath gives; empty gives the default (the user's Temp,
// else AppData\Local\Temp, of drive C:, else C:\windows\temp).
void SetTempFolder(std::string_view windowsFolder);
// folder + up to 3 characters of prefix + hexadecimal number + ".tmp". With
// unique 0 a free number is chosen and the empty file created; otherwise
// the name is only formed. The number used; 0 on failure.
UINT GetTempFileName(std::string_view folder, std::string_view prefix, UINT unique,
                     std::string& tempFileName);

// --- Drives -------------------------------------------------------------

// "C:\", "C:", "c" all name drive C:. DRIVE_NO_ROOT_DIR for an unmapped one.
UINT GetDriveType(std::string_view rootPath);
DWORD GetLogicalDrives(); // bit 0 = A:
// "C:\" NUL "Z:\" NUL ... NUL; the length without the last NUL.
DWORD GetLogicalDriveStrings(std::string& buffer);
BOOL GetVolumeInformation(std::string_view rootPath, std::string* volumeName, DWORD* serialNumber,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags,
                          std::string* fileSystemName);
// Any folder of the drive may be given.
BOOL GetDiskFreeSpaceEx(std::string_view path, std::uint64_t* freeToCaller,
                        std::uint64_t* totalBytes, std::uint64_t* totalFree);

// --- Name forms ---------------------------------------------------------

// Every component in the spelling stored on disk (8.3 forms expanded); the
// drive as given. The length; 0 when the path does not exist.
DWORD GetLongPathName(std::string_view shortPath, std::string& longPath);
// Every component in its 8.3 form. The length; 0 when it does not exist.
DWORD GetShortPathName(std::string_view longPath, std::string& shortPath);

} // namespace win
