#include "HostFileIo.h"

#include "AtomicFile.h"
#include "DriveMap.h"

std::optional<std::string> ReadHostFile(const std::filesystem::path& file) {
    std::string bytes;
    if (!win::ReadWholeHostFile(file, bytes)) return std::nullopt;
    return bytes;
}

bool WriteHostFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    return win::ReplaceHostFileAtomically(file, bytes) == 0;
}

std::optional<std::filesystem::path> OwnedFileHostPath(std::string_view windowsPath) {
    const win::DriveMap* drives = win::CurrentDriveMap();
    win::TResolvedPath resolved;
    if (!drives || drives->Resolve(windowsPath, resolved) != win::ERROR_SUCCESS ||
        !resolved.Drive || resolved.IsRoot)
        return std::nullopt;
    // The file itself may be replaced; the folders on the way must stay on the drive.
    if (!drives->IsInsideDrive(*resolved.Drive, resolved.Host.parent_path(), true))
        return std::nullopt;
    return resolved.Host;
}

std::optional<std::string> ReadWindowsFile(std::string_view windowsPath) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(windowsPath);
    if (!host) return std::nullopt;
    return ReadHostFile(*host);
}

bool WriteWindowsFileAtomically(std::string_view windowsPath, std::string_view bytes) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(windowsPath);
    if (!host || !WriteHostFileAtomically(*host, bytes)) return false;
    win::CurrentDriveMap()->ForgetFolder(host->parent_path());
    return true;
}
