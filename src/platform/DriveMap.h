#pragma once
// The drive letters of a Wine prefix and the mapping between Windows paths
// ("C:\Program Files\x.exe", 8-bit ANSI texts) and host paths (UTF-8).
//
// Windows names are matched case-insensitively one component at a time,
// with a per-folder cache of names; a path never resolves above the root of
// the drive it names. Host names that Windows cannot hold are invisible.
#include "AnsiCase.h"
#include "WinTypes.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win {

struct TDrive {
    char Letter = 0;                  // 'A'..'Z'
    std::filesystem::path Folder;     // the host folder, as the drive's link names it
    std::filesystem::path RealFolder; // the same with every link resolved
    UINT Type = DRIVE_FIXED;
    std::string Label; // ANSI
    DWORD Serial = 0;
    std::string FileSystem; // "NTFS", "CDFS" ...
};

// A Windows path resolved to the host. `Host` is set also when the path does
// not exist: the folders that exist are matched, a missing tail keeps the
// spelling it was given, so that new files get the name the caller chose.
struct TResolvedPath {
    const TDrive* Drive = nullptr;
    std::filesystem::path Host;
    bool Exists = false; // every component was found
    bool IsRoot = false; // the path names the drive's root folder
};

// Safe from many threads at once: the name cache has a lock of its own.
class DriveMap {
  public:
    // Reads the drive links of the prefix's dosdevices/ folder. Links whose
    // folder is missing are no drives. A prefix without drives gives an
    // empty map.
    static std::unique_ptr<DriveMap> Load(const std::filesystem::path& prefix);
    ~DriveMap();
    DriveMap(const DriveMap&) = delete;
    DriveMap& operator=(const DriveMap&) = delete;

    const std::filesystem::path& Prefix() const;
    const std::vector<TDrive>& Drives() const;  // in letter order
    const TDrive* FindDrive(char letter) const; // either case; null when not mapped
    void SetDriveType(char letter, UINT type);

    // Windows path -> host path. Gives a Win32 code: ERROR_INVALID_NAME for a
    // bad path, ERROR_BAD_NETPATH for a UNC path, ERROR_PATH_NOT_FOUND for a
    // drive that is not mapped. "\" and "/" both separate; ".." stops at the
    // drive root; trailing dots and spaces of the last component are dropped,
    // of a folder on the way one trailing dot.
    LONG Resolve(std::string_view winPath, TResolvedPath& result) const;
    std::optional<std::filesystem::path> ToHostPath(std::string_view winPath) const;

    // Host path -> Windows path through the drive that holds it (the drive
    // with the longest folder wins, so Z: -> "/" is the last resort); none
    // when no drive holds it or a name on the way cannot be shown.
    std::optional<std::string> ToWindowsPath(const std::filesystem::path& hostPath) const;

    // The 8.3 name that the layer gives `hostName` in `hostFolder` (the name
    // itself, upper-cased or not, when it already is a valid 8.3 name).
    std::string ShortName(const std::filesystem::path& hostFolder,
                          const std::string& hostName) const;

    // Whether `host` (following every link on the way) lies inside the
    // drive's folder. With `followLast` false the last component may be a
    // link that points anywhere: it is the link itself that is meant.
    bool IsInsideDrive(const TDrive& drive, const std::filesystem::path& host,
                       bool followLast) const;

    // Keeps the name cache true after a change made through the layer:
    // `removed` left the folder and `added` came (either may be empty).
    void NoteChange(const std::filesystem::path& hostFolder, const std::string& removed,
                    const std::string& added) const;
    // Drops what the cache knows of a folder (and, with `subtree`, of every
    // folder below it), so that its names are read again.
    void ForgetFolder(const std::filesystem::path& hostFolder, bool subtree = false) const;

    // Dot-files are hidden unless the prefix says to show them.
    bool ShowDotFiles() const;
    void SetShowDotFiles(bool show);

  private:
    DriveMap();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Applies what the registry of the opened system says of the drives: their
// types from HKLM\Software\Wine\Drives ("hd", "network", "cdrom", "floppy",
// "ramdisk" by "d:" value names) and HKCU\Software\Wine "ShowDotFiles".
// Called once the registry is open.
void ApplyRegistryDriveSettings(DriveMap& drives);

// The drive map the file functions act on; null when none is set. The owner
// keeps it alive while it is set.
DriveMap* CurrentDriveMap();
void SetCurrentDriveMap(DriveMap* drives);

// Host name -> 8.3 name for every name of one folder that Windows can hold.
std::unordered_map<std::string, std::string>
ShortNamesOf(const std::vector<std::string>& hostNames);

// The ANSI form of a host name (UTF-8), or none when Windows cannot hold it:
// bytes that are not UTF-8 or that the code page cannot show, control
// bytes, \ / : * ? " < > |, and a trailing dot or space.
std::optional<std::string> HostNameToAnsi(std::string_view utf8Name);

} // namespace win
