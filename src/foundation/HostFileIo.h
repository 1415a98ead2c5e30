#pragma once
// Whole-file reads and writes of the files the program owns, on host paths
// and on Windows paths of the opened system (resolved through its drives).
// A write goes to a temporary file beside the target, is synced and then
// renamed over it, so a failed or interrupted write leaves the old file as
// it was and never a half-written one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The file's bytes; nothing when it cannot be read (missing, a folder, no
// access).
std::optional<std::string> ReadHostFile(const std::filesystem::path& file);

// Replaces the file with bytes. False (and the old file untouched) on any
// failure.
bool WriteHostFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// How a text file was saved: in the ANSI code page, or with a UTF-8 or
// UTF-16 byte order mark, as editors save them.
enum class TTextFileForm { Ansi, Utf8, Utf16Le, Utf16Be };

struct TDecodedFileText {
    std::string Text; // in the ANSI code page, without the mark
    TTextFileForm Form = TTextFileForm::Ansi;
    bool Lossy = false; // characters the code page lacks became '?'
};

TDecodedFileText DecodeFileText(std::string_view bytes);
// The bytes of `text` (ANSI) saved in `form`, its mark included.
std::string EncodeFileText(std::string_view text, TTextFileForm form);

// The text of a file's bytes in the ANSI code page. A file that an editor
// saved with a UTF-8 or UTF-16 byte order mark gives its text converted (the
// mark dropped, characters the code page lacks as '?'), and `recoded` is set;
// any other file is taken byte for byte.
std::string AnsiTextOfFileBytes(std::string_view bytes, bool* recoded = nullptr);

// The host path of a Windows path on the current drives; none when it names
// no mapped drive or its folder leads out of the drive.
std::optional<std::filesystem::path> OwnedFileHostPath(std::string_view windowsPath);

std::optional<std::string> ReadWindowsFile(std::string_view windowsPath);
bool WriteWindowsFileAtomically(std::string_view windowsPath, std::string_view bytes);
