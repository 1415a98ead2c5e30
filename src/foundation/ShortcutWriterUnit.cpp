/*
 * Builds a shell link in memory and saves it under a Windows path, raising EShellLinkError when a
 * step fails. The texts go in as UTF-16, then the target's attributes and volume are added as far
 * as they can be read. The link's own path is resolved through the drive map and checked before
 * the file is written, and a newly created name is reported back to the map.
 */
#include "ShortcutWriterUnit.h"

#include "AnsiCodePage.h"
#include "DriveMap.h"
#include "FileApi.h"
#include "ShellLink.h"
#include "StringToolsUnit.h"

using namespace win;

namespace {

[[noreturn]] void Raise(const std::string& what, std::string_view linkFile, LONG code) {
    throw EShellLinkError(
        what + " \"" + std::string(linkFile) + "\" (error " + std::to_string(code) + ")", code);
}

// What the link's header records of an existing target and its volume.
void DescribeTarget(std::string_view target, TShellLink& link) {
    // A target that cannot be queried is no error: these fields then keep their initial values and
    // the link is still written.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesEx(target, &data)) {
        link.FileAttributes = data.dwFileAttributes;
        link.CreationTime = data.ftCreationTime;
        link.AccessTime = data.ftLastAccessTime;
        link.WriteTime = data.ftLastWriteTime;
        link.FileSize = static_cast<DWORD>(data.nFileSize); // the format keeps 32 bits
    }
    // Only a drive-letter path has a root to ask about, so "C:\App\a.exe" asks for "C:\", while a
    // network path ends here.
    if (target.size() < 3 || target[1] != ':') return;
    const std::string root = std::string(target.substr(0, 2)) + "\\";
    link.DriveType = GetDriveType(root);
    std::string label;
    DWORD serial = 0;
    if (GetVolumeInformation(root, &label, &serial, nullptr, nullptr, nullptr)) {
        link.DriveSerialNumber = serial;
        link.VolumeLabel = AnsiToUtf16(label);
    }
}

} // namespace

void CreateShellLink(std::string_view description, std::string_view target,
                     std::string_view workingFolder, std::string_view arguments,
                     std::string_view iconPath, std::string_view linkFile, int iconIndex) {
    // Exactly 260 characters pass, 261 raise, before the drives are touched.
    if (AnsiToUtf16(linkFile).size() > 260)
        Raise("Link file name too long", linkFile, ERROR_FILENAME_EXCED_RANGE);
    TShellLink link;
    link.LocalPath = AnsiToUtf16(target);
    link.Description = AnsiToUtf16(description);
    link.WorkingDirectory = AnsiToUtf16(workingFolder);
    link.Arguments = AnsiToUtf16(arguments);
    link.IconLocation = AnsiToUtf16(iconPath);
    link.IconIndex = iconIndex;
    DescribeTarget(target, link);

    DriveMap* drives = CurrentDriveMap();
    TResolvedPath resolved;
    if (!drives) Raise("No drives to write the link on", linkFile, ERROR_PATH_NOT_FOUND);
    if (const LONG e = drives->Resolve(linkFile, resolved))
        Raise("Cannot write the link", linkFile, e);
    // The link replaces the name by a rename, so only the folder must stay
    // inside the drive.
    if (resolved.IsRoot || !drives->IsInsideDrive(*resolved.Drive, resolved.Host, false))
        Raise("Cannot write the link", linkFile, ERROR_ACCESS_DENIED);
    // Has to be asked before the save, because afterwards the name exists in either case.
    // Replacing an existing link adds no name to the folder, so no change is noted then.
    const bool existed = PathFileExists(linkFile);
    if (const LONG e = SaveShellLinkFile(resolved.Host, link))
        Raise("Cannot write the link", linkFile, e);
    if (!existed)
        drives->NoteChange(resolved.Host.parent_path(), {}, resolved.Host.filename().string());
}

void CreateShortcut(std::string_view name, std::string_view folder, std::string_view description,
                    std::string_view target, std::string_view arguments) {
    // Keeps the last backslash for now; a target without one gives an empty folder, since npos + 1
    // wraps to 0.
    std::string workingFolder(target.substr(0, target.find_last_of('\\') + 1));
    if (workingFolder.size() > 3) workingFolder.pop_back(); // "C:\dir", but "C:\"
    // The target also serves as the icon file, with index 0.
    CreateShellLink(description, target, workingFolder, arguments, target,
                    WithoutTrailingBackslash(folder) + "\\" + std::string(name) + ".lnk", 0);
}
