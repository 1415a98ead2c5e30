#pragma once
// Shell links (".lnk"), read and written by our own code from the published
// binary format. Texts are UTF-16 as the file keeps them (8-bit fields are
// converted from the ANSI code page); callers convert with Utf16ToAnsi.
#include "WinTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win {

inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWMINNOACTIVE = 7;

// Modifier bits in the high byte of a hot key; the low byte is the key code.
inline constexpr WORD HOTKEYF_SHIFT = 0x01;
inline constexpr WORD HOTKEYF_CONTROL = 0x02;
inline constexpr WORD HOTKEYF_ALT = 0x04;

struct TShellLink {
    // Where the link points, as each part of the file says it. Writing uses
    // LocalPath ("C:\dir\file.exe") or, when that is empty, NetworkPath.
    std::u16string LocalPath;       // local base path and common suffix
    std::u16string NetworkPath;     // "\\server\share" and common suffix
    std::u16string IdListPath;      // from the item IDs (read only)
    std::u16string EnvironmentPath; // unexpanded, e.g. u"%windir%\notepad.exe" (read only)

    std::u16string Description;
    std::u16string RelativePath;
    std::u16string WorkingDirectory;
    std::u16string Arguments;
    std::u16string IconLocation; // empty: the target's own icon
    int IconIndex = 0;
    int ShowCommand = SW_SHOWNORMAL; // other values read as SW_SHOWNORMAL
    WORD HotKey = 0;

    // What the header records of the target; 0 when unknown.
    DWORD FileAttributes = 0;
    FILETIME CreationTime = 0;
    FILETIME AccessTime = 0;
    FILETIME WriteTime = 0;
    DWORD FileSize = 0;

    // Volume of the local path.
    UINT DriveType = DRIVE_FIXED;
    DWORD DriveSerialNumber = 0;
    std::u16string VolumeLabel;

    // The target as the shell reports it, the first form present: the item
    // IDs (their names are Unicode), the local path, the network path, the
    // environment form. `preferUnc` puts the network path first.
    std::u16string TargetPath(bool preferUnc = false) const;
};

// Nullopt for anything that is not a sound shell link; damaged extra data at
// the end only ends the reading of extra data.
std::optional<TShellLink> ReadShellLink(std::string_view bytes);
// A program information file (".pif") as the shell presents it: the
// program as LocalPath, its parameters and startup folder; nullopt for
// anything without the basic section and the heading that follows it.
std::optional<TShellLink> ReadProgramInformation(std::string_view bytes);
// Files larger than 4 MiB, and anything but a plain file, are no links. A
// file that is no shell link is read as a program information file.
std::optional<TShellLink> ReadShellLinkFile(const std::filesystem::path& hostFile);

// The bytes of a link with item IDs (local targets), link info and Unicode
// strings; nullopt when the target is neither "X:\..." nor "\\server\share..."
// or a text is too long for the format.
std::optional<std::string> WriteShellLink(const TShellLink& link);
// Writes through a temporary file, a sync and a rename. ERROR_SUCCESS, or
// ERROR_INVALID_PARAMETER for a link WriteShellLink refuses, or the error of
// the file system (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL).
LONG SaveShellLinkFile(const std::filesystem::path& hostFile, const TShellLink& link);

} // namespace win
