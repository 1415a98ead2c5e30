#pragma once
// A text archive of archives: "[[archive]]" headers, "[section]" headers and
// name=value entries, one per line, kept whole in memory. Files are plain or
// enciphered as a whole (ArchiveCipher.h); the cipher hides shipped data
// from casual reading and is neither secrecy nor an integrity check.
#include "StringList.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Not synchronized: one thread at a time per object.
class TDataArchiveManager {
  public:
    TDataArchiveManager() = default;

    // The whole text; callers may read it directly.
    TStringList Lines;

    std::unique_ptr<TStringList> GetArchiveNames() const;
    std::unique_ptr<TStringList> GetSectionNames(std::string_view archive) const;
    int IndexOfArchive(std::string_view archive) const;
    int IndexOfSection(std::string_view archive, std::string_view section) const;

    // Case-sensitive searches of the whole text.
    bool ArchiveExists(std::string_view archive) const;
    bool ContainsEntry(std::string_view name, std::string_view value) const;
    bool ContainsValue(std::string_view value) const;

    // Both refuse names that would not read back as one header line (a line
    // break in a name, a section name beginning with "["); false then.
    bool AddArchive(std::string_view archive);
    bool AddSection(std::string_view archive, std::string_view section);

    int GetSectionEntryCount(std::string_view archive, std::string_view section) const;
    std::unique_ptr<TStringList> GetSectionEntries(std::string_view archive,
                                                   std::string_view section) const;

    std::string ReadValue(std::string_view archive, std::string_view section,
                          std::string_view name) const;
    // New names go first after the section header. A section that cannot be
    // made, or a name or value that would break the line format, shows
    // "Internal Error TDAM_AD:1", writes nothing and gives false.
    bool WriteValue(std::string_view archive, std::string_view section, std::string_view name,
                    std::string_view value);

    // The key text of the cipher for a password (salt + password, CRC-32,
    // base64).
    static std::string MakeKeyText(std::string_view password);

    // The file's bytes: every line followed by CR LF, enciphered when the
    // password is not empty (exactly as long as the plain text).
    std::string SaveToBytes(std::string_view password) const;
    // Replaces Lines by the text of the bytes (a plain text with a UTF-8 or
    // UTF-16 byte order mark converted). A wrong password is not detected: it
    // gives meaningless lines.
    void LoadFromBytes(std::string bytes, std::string_view password);

    // Files on Windows paths of the opened system. Saving replaces the file
    // through a temporary file and gives false (the old file kept) on
    // failure. Loading clears Lines first; a missing or unreadable file
    // leaves them empty and gives false.
    bool SaveToFile(std::string_view path, std::string_view password) const;
    bool LoadFromFile(std::string_view path, std::string_view password);
    // The same on host paths, for tools and tests.
    bool SaveToHostFile(const std::filesystem::path& file, std::string_view password) const;
    bool LoadFromHostFile(const std::filesystem::path& file, std::string_view password);

    // Another process holds a lock on the file (the host form of a file that
    // cannot be opened without sharing).
    static bool IsFileLocked(std::string_view path);
    static bool IsHostFileLocked(const std::filesystem::path& file);

  private:
    int NextArchiveHeader(int from) const;
    int SectionEnd(int header) const;
};

// The value after the first name + "=" anywhere in a multi-line text (case
// folded), at most 2000 characters, cut before the first CR LF; fallback when
// the name does not occur.
std::string GetEntryValue(std::string_view name, std::string_view text, std::string_view fallback);

// The message shown when WriteValue cannot place an entry.
inline constexpr std::string_view ArchiveWriteErrorText = "Internal Error TDAM_AD:1";
