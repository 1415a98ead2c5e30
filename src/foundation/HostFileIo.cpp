/*
 * Reads and writes whole files by host path or Windows path, and converts between their bytes and
 * ANSI text. The Windows variants first go through OwnedFileHostPath, which decides whether the
 * path may be used, and then call the host variants. Decoding goes by the byte order mark alone,
 * and EncodeFileText accepts the form DecodeFileText reported, so a text can be saved back in the
 * form it was found in.
 */
#include "HostFileIo.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DriveMap.h"

std::optional<std::string> ReadHostFile(const std::filesystem::path& file) {
    std::string bytes;
    // An empty file gives an empty string, so nullopt means failure alone.
    if (!win::ReadWholeHostFile(file, bytes)) return std::nullopt;
    return bytes;
}

bool WriteHostFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    return win::ReplaceHostFileAtomically(file, bytes) == 0;
}

TDecodedFileText DecodeFileText(std::string_view bytes) {
    TDecodedFileText file;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        file.Form = TTextFileForm::Utf8;
        file.Text = win::Utf8ToAnsi(bytes.substr(3), &file.Lossy);
        return file;
    }
    const bool little = bytes.substr(0, 2) == "\xFF\xFE";
    if (!little && bytes.substr(0, 2) != "\xFE\xFF") {
        file.Text = std::string(bytes);
        return file;
    }
    file.Form = little ? TTextFileForm::Utf16Le : TTextFileForm::Utf16Be;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Starts behind the two-byte mark and joins byte pairs: FF FE 41 00 gives 0x0041. The unsigned
    // casts keep a byte such as 0xE9 from turning negative and filling the high bits.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        text += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
    }
    file.Text = win::Utf16ToAnsi(text, &file.Lossy);
    if (bytes.size() % 2) file.Lossy = true; // a stray last byte
    return file;
}

std::string EncodeFileText(std::string_view text, TTextFileForm form) {
    switch (form) {
    case TTextFileForm::Ansi:
        return std::string(text);
    case TTextFileForm::Utf8:
        return "\xEF\xBB\xBF" + win::AnsiToUtf8(text);
    case TTextFileForm::Utf16Le:
    case TTextFileForm::Utf16Be:
        break;
    }
    const bool little = form == TTextFileForm::Utf16Le;
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    // 0x20AC is written as AC 20 in little-endian order and as 20 AC in big-endian order.
    for (char16_t c : win::AnsiToUtf16(text)) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::string AnsiTextOfFileBytes(std::string_view bytes, bool* recoded) {
    TDecodedFileText file = DecodeFileText(bytes);
    // Loss of characters is not reported here; a caller that must know about it needs
    // DecodeFileText.
    if (recoded) *recoded = file.Form != TTextFileForm::Ansi;
    return std::move(file.Text);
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
    // Reached only after a successful write. The map is not null here, since OwnedFileHostPath
    // gives no path without one.
    win::CurrentDriveMap()->ForgetFolder(host->parent_path());
    return true;
}
