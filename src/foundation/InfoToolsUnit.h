#pragma once
// Questions about the machine: rights, the Windows version and folders, the
// processor clock, drives, running processes, candidate program and
// temporary folders, and random texts. Free functions without state of
// their own (the random generator aside); none raises: failed queries give
// empty texts, -1 sizes, 0 counters or empty lists.
#include "StringList.h"
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view ApplicationTitle = "Quillstone Pro";

// The key that the registry write test creates below each base path, and
// the file that the access test of the system folder creates.
inline constexpr std::string_view AccessTestKeyName = "kw38 Hollowtide write_access_test";
inline constexpr std::string_view AccessTestFileName = "kw38 Hollowtide write_access_test.tmp";

struct TDriveInfo {
    std::string VolumeLabel;
    std::string SerialText; // the volume serial number, unsigned decimal
    std::string FileSystem; // "NTFS" ...
    std::int64_t TotalBytes = -1;
    std::int64_t FreeBytes = -1; // free to the calling user
};

struct TProcessInfo {
    std::int32_t ProcessId = 0;
    std::int32_t ThreadCount = 0;
    std::int32_t BasePriority = 0;
};

// Bytes. 64-bit, so that a process above 2 GiB does not show a negative
// size; WorkingSet -1 stands for "no such process".
struct TProcessMemoryInfo {
    std::int64_t WorkingSet = -1;
    std::int64_t PeakWorkingSet = 0;
    std::int64_t PagefileUsage = 0;
    std::int64_t PeakPagefileUsage = 0;
};

// --- Access ----------------------------------------------------------------

// Creates AccessTestKeyName below basePath ("HKEY_CURRENT_USER\Software\"),
// writes, reads back and deletes a value in it, then deletes the key. True
// when every step succeeded; a failing step skips the rest.
bool RegistryWriteTest(std::string_view basePath);
// The write test on Software, Software\Microsoft, ...\Windows and
// ...\Windows\CurrentVersion of HKLM, then of HKCU; stops at the first
// failure.
bool CanWriteRegistry();
// A member of the Administrators group, or else a user who can write all
// eight test keys.
bool IsAdministrator();

// --- System ----------------------------------------------------------------

std::string GetOSVersionText(); // "6.1.7601"
bool IsWindowsNT();
// The name of the system's default language ("English (United States)"),
// at most 50 characters.
std::string SystemLanguageName();
// The processor clock as the host reports it; 0 when unknown. Nothing is
// measured and the process's priority is left alone.
int GetCPUSpeedMHz();
std::string GetComputerNameText();
// With a trailing "\"; empty when unknown.
std::string GetWindowsFolder();
std::string GetSystemFolder();
// The value `name` of Explorer\Shell Folders under HKCU, else under HKLM,
// with a trailing "\"; empty when neither has it (or it is empty).
std::string GetShellFolder(std::string_view name);
std::string GetDesktopFolder();
std::string GetStartMenuFolder();
std::string GetPersonalFolder();

// --- Drives ----------------------------------------------------------------

// The drive type of the drive the first character names; DRIVE_UNKNOWN for
// an empty text.
win::UINT GetDriveKind(std::string_view text);
// Label, serial, file system and sizes of the drive the first character
// names; what cannot be read stays cleared (empty texts, -1 sizes).
void GetDriveInfo(std::string_view text, TDriveInfo& info);
// Whether the file-cache builder indexes a drive of this size: above
// 500 MiB in all, a serial number, and more than 1 MiB free.
bool DriveFitsFileCache(const TDriveInfo& info);
// Lower-case letters of the fixed drives whose root folder exists, in
// order ("ce"); mode 1 keeps only those that DriveFitsFileCache.
std::string FixedDriveLetters(int mode);
// Removable, network, CD-ROM and RAM drives.
std::string OtherDriveLetters();

// --- Processes -------------------------------------------------------------

// The program file names of the running processes.
TStringList ListProcessNames();
// The Windows paths of the processes whose program is known, from the
// drive letter on.
TStringList ListProcessPaths();
TStringList ListProcesses(bool fullPaths);
// Names compared without regard to case; when exactly one side has a folder
// part, only the file names are compared.
bool IsProcessRunning(bool fullPaths, std::string_view name);
// The first process whose program file name equals the file name part of
// `name`; all 0 when none.
TProcessInfo GetProcessInfoByName(std::string_view name);
// The last process whose program path equals `path`.
TProcessMemoryInfo GetProcessMemoryByName(std::string_view path);

// --- Folders ---------------------------------------------------------------

// "c:\Programs", "c:\Software", "c:\Soft", "c:\Program files" of every fixed
// drive, those that exist, in this order.
TStringList FindProgramFolders();
// The temporary folders of the system: the Windows folder's Temp, %TMP% and
// %TEMP%, X:\Temp and X:\Tmp of the fixed drives (and X:\WUTemp with
// includeWUTemp), with allTempNamed also every folder named Temp or Tmp up
// to two levels below a fixed drive's root. Each with a trailing "\", in
// its stored spelling, sorted, each once.
TStringList FindTempFolders(bool allTempNamed, bool includeWUTemp);

// --- Random texts ----------------------------------------------------------

// Reseeds the generator from the clock; called once at start-up (it is
// seeded on first use in any case).
void SeedRandomGenerator();
int RandomNumber(); // 0 or more
// n letters of a-z, A-Z and the Swedish letters; empty for n below 1.
std::string RandomLetters(int n);
// n bytes, none of them 0.
std::string RandomByteText(int n);
// n upper-case hexadecimal digits.
std::string RandomHex(int n);
