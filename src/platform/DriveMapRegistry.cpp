// What the prefix's registry says of the drives. Kept apart from DriveMap.cpp
// so that the drive map stands without the registry store.
#include "DriveMap.h"

#include "Registry.h"

#include <string>
#include <vector>

namespace win {
namespace {

// Registry text may carry its terminating zeros in the data; they are cut and the rest
// upper-cased, so "cdrom\0" compares equal to "CDROM".
std::string DataText(const std::vector<BYTE>& data) {
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return AnsiUpperCase(text);
}

// The first character alone decides: "YES", "TRUE" and "1" turn the option on, and empty text
// leaves it off.
bool IsOptionTrue(const std::string& upperText) {
    return !upperText.empty() &&
           (upperText[0] == 'Y' || upperText[0] == 'T' || upperText[0] == '1');
}

} // namespace

// Works on drives that Load has already found, since SetDriveType ignores a letter that is not
// mapped. A missing key or value leaves the present settings as they are.
void ApplyRegistryDriveSettings(DriveMap& drives) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        std::string name;
        DWORD type = 0;
        std::vector<BYTE> data;
        for (DWORD i = 0; RegEnumValue(key, i, name, &type, &data) == ERROR_SUCCESS; ++i) {
            if (name.size() != 2 || name[1] != ':' || (type != REG_SZ && type != REG_EXPAND_SZ))
                continue;
            const std::string kind = DataText(data);
            // Doubles as the "no match" mark: an unrecognised kind keeps the type that Load chose.
            UINT driveType = DRIVE_UNKNOWN;
            if (kind == "HD")
                driveType = DRIVE_FIXED;
            else if (kind == "NETWORK")
                driveType = DRIVE_REMOTE;
            else if (kind == "CDROM")
                driveType = DRIVE_CDROM;
            else if (kind == "FLOPPY")
                driveType = DRIVE_REMOVABLE;
            else if (kind == "RAMDISK")
                driveType = DRIVE_RAMDISK;
            // This also renames the file system, so "d:" set to "cdrom" reports "CDFS".
            if (driveType != DRIVE_UNKNOWN) drives.SetDriveType(name[0], driveType);
        }
        RegCloseKey(key);
    }
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        std::vector<BYTE> data(16);
        // Goes in as the buffer's capacity and comes back as the data's length, to which the
        // buffer is then cut.
        size = static_cast<DWORD>(data.size());
        if (RegQueryValueEx(key, "ShowDotFiles", &type, data.data(), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            data.resize(size);
            drives.SetShowDotFiles(IsOptionTrue(DataText(data)));
        }
        RegCloseKey(key);
    }
}

} // namespace win
