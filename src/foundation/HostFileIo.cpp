#include "HostFileIo.h"

#include "AnsiCodePage.h"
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

std::string AnsiTextOfFileBytes(std::string_view bytes, bool* recoded) {
    if (recoded) *recoded = false;
    const bool utf8 = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const bool little = bytes.substr(0, 2) == "\xFF\xFE";
    const bool big = bytes.substr(0, 2) == "\xFE\xFF";
    if (!utf8 && !little && !big) return std::string(bytes);
    if (recoded) *recoded = true;
    if (utf8) return win::Utf8ToAnsi(bytes.substr(3));
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        text += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
    }
    return win::Utf16ToAnsi(text);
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
