/*
 * Treats a list of text lines as a two-level store and works on those lines directly, with no
 * index beside them. Each lookup scans for a header line and then walks to the next one, so a line
 * number is good only until something is inserted. Writing creates the missing archive and section
 * first and then finds the section again before placing the entry. Saving and loading turn the
 * whole list into bytes and back, with the cipher applied between text and bytes when a password
 * is given.
 */
#include "DataArchiveManagerUnit.h"

#include "AnsiText.h"
#include "ArchiveCipher.h"
#include "HostFileIo.h"
#include "MessagePump.h"
#include "UserMessageHook.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::string_view CrLf = "\r\n";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsArchiveHeader(std::string_view line) {
    return line.size() > 1 && StartsWith(line, "[[");
}

// Ends a section: any line of two or more characters beginning with "[".
bool EndsSection(std::string_view line) {
    // Archive headers begin with "[" as well, so the last section of an archive ends at the next
    // archive without a test of its own.
    return line.size() >= 2 && line[0] == '[';
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string ArchiveHeader(std::string_view archive) {
    return "[[" + std::string(archive) + "]]";
}

std::string SectionHeader(std::string_view section) {
    return "[" + std::string(section) + "]";
}

} // namespace

// Gives -1 when no header follows; from may be equal to the line count.
int TDataArchiveManager::NextArchiveHeader(int from) const {
    for (int i = from; i < Lines.Count(); ++i)
        if (IsArchiveHeader(Lines[i])) return i;
    return -1;
}

// Returns the index just past the section's last line, which is the line count for the final
// section. Blank lines before the next header belong to the range.
int TDataArchiveManager::SectionEnd(int header) const {
    int i = header + 1;
    while (i < Lines.Count() && !EndsSection(Lines[i]))
        ++i;
    return i;
}

std::unique_ptr<TStringList> TDataArchiveManager::GetArchiveNames() const {
    auto names = std::make_unique<TStringList>();
    // The name is what remains without two characters at either end: "[[Foo]]" has 7 characters,
    // so 3 are taken from index 2. Headers of four characters or fewer give an empty name, so the
    // list still has one item per header.
    for (const std::string& line : Lines)
        if (IsArchiveHeader(line))
            names->Add(line.size() > 4 ? line.substr(2, line.size() - 4) : std::string());
    return names;
}

std::unique_ptr<TStringList> TDataArchiveManager::GetSectionNames(std::string_view archive) const {
    auto names = std::make_unique<TStringList>();
    const int start = IndexOfArchive(archive);
    if (start < 0) return names;
    // The walk stops at the next archive header, which would otherwise pass the "[" test below and
    // be listed as a section.
    for (int i = start + 1; i < Lines.Count() && !IsArchiveHeader(Lines[i]); ++i) {
        const std::string& line = Lines[i];
        if (!line.empty() && line[0] == '[')
            names->Add(line.size() > 2 ? line.substr(1, line.size() - 2) : std::string());
    }
    return names;
}

// Compares the complete header line without regard to letter case, so text behind the closing
// brackets prevents a match. With duplicate headers the first one wins.
int TDataArchiveManager::IndexOfArchive(std::string_view archive) const {
    const std::string header = ArchiveHeader(archive);
    for (int i = 0; i < Lines.Count(); ++i)
        if (CompareText(Lines[i], header) == 0) return i;
    return -1;
}

int TDataArchiveManager::IndexOfSection(std::string_view archive, std::string_view section) const {
    const int start = IndexOfArchive(archive);
    if (start < 0) return -1;
    const std::string header = SectionHeader(section);
    // Staying inside the archive lets several archives use the same section name independently.
    for (int i = start + 1; i < Lines.Count() && !IsArchiveHeader(Lines[i]); ++i)
        if (CompareText(Lines[i], header) == 0) return i;
    return -1;
}

bool TDataArchiveManager::ArchiveExists(std::string_view archive) const {
    return Lines.Text().find(ArchiveHeader(archive) + std::string(CrLf)) != std::string::npos;
}

bool TDataArchiveManager::ContainsEntry(std::string_view name, std::string_view value) const {
    // The line break at the end pins the value: the entry "a=1" is not found in the line "a=12".
    const std::string entry = std::string(name) + "=" + std::string(value) + std::string(CrLf);
    return Lines.Text().find(entry) != std::string::npos;
}

bool TDataArchiveManager::ContainsValue(std::string_view value) const {
    const std::string entry = "=" + std::string(value) + std::string(CrLf);
    return Lines.Text().find(entry) != std::string::npos;
}

bool TDataArchiveManager::AddArchive(std::string_view archive) {
    if (HasLineBreak(archive)) return false;
    // An existing archive counts as success, so callers may ask for it again without creating a
    // duplicate.
    if (IndexOfArchive(archive) >= 0) return true;
    // Two blank lines separate archives; the first archive in an empty list starts at the top.
    if (!Lines.IsEmpty()) {
        Lines.Add("");
        Lines.Add("");
    }
    Lines.Add(ArchiveHeader(archive));
    return true;
}

bool TDataArchiveManager::AddSection(std::string_view archive, std::string_view section) {
    // "[[..." would read back as an archive header.
    if (HasLineBreak(section) || StartsWith(section, "[")) return false;
    if (IndexOfSection(archive, section) >= 0) return true;
    // Must come before the positions are computed, since it may append lines. A refused archive
    // name ends the call with nothing added.
    if (!AddArchive(archive)) return false;
    const int start = IndexOfArchive(archive);
    const int next = NextArchiveHeader(start + 1);
    int at = Lines.Count();
    // Before the blank line that keeps the next archive apart, but never
    // between the archive's last entries and their section.
    if (next >= 0) at = next - 1 > start && Lines[next - 1].empty() ? next - 1 : next;
    // With "[[A]]" at 0, blanks at 1 and 2 and "[[B]]" at 3, the insertion point is 2. The new
    // header lands at 3 and the old blank moves to 4, still in front of "[[B]]".
    Lines.Insert(at, "");
    Lines.Insert(at + 1, SectionHeader(section));
    return true;
}

int TDataArchiveManager::GetSectionEntryCount(std::string_view archive,
                                              std::string_view section) const {
    const int header = IndexOfSection(archive, section);
    // Counts every line up to the next header, blank ones included, and so agrees with the number
    // of items from GetSectionEntries.
    return header < 0 ? 0 : SectionEnd(header) - header - 1;
}

std::unique_ptr<TStringList>
TDataArchiveManager::GetSectionEntries(std::string_view archive, std::string_view section) const {
    auto entries = std::make_unique<TStringList>();
    const int header = IndexOfSection(archive, section);
    if (header < 0) return entries;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        entries->Add(Lines[i]);
    return entries;
}

// A missing archive, section or name gives the same empty string as an entry with an empty value;
// callers that must tell them apart need another lookup. Names are compared without regard to
// case, and the first match wins.
std::string TDataArchiveManager::ReadValue(std::string_view archive, std::string_view section,
                                           std::string_view name) const {
    const int header = IndexOfSection(archive, section);
    if (header < 0) return {};
    const std::string prefix = AnsiLowerCase(std::string(name) + "=");
    for (int i = header + 1; i < Lines.Count(); ++i) {
        const std::string& line = Lines[i];
        if (line.empty()) continue;
        // Any line beginning with "[" ends the search, even a single bracket, which is stricter
        // than EndsSection.
        if (line[0] == '[') break;
        if (line.size() >= prefix.size() && AnsiLowerCase(line.substr(0, prefix.size())) == prefix)
            return line.substr(line.find('=') + 1);
    }
    return {};
}

bool TDataArchiveManager::WriteValue(std::string_view archive, std::string_view section,
                                     std::string_view name, std::string_view value) {
    // Stays negative if any check below fails. The name and value are tested before AddSection
    // runs, so a refused entry does not leave a new, empty section behind.
    int header = -1;
    // A name beginning with "[" would make its line a section header; one
    // holding "=" would read back as another name.
    if (!HasLineBreak(name) && !HasLineBreak(value) && !StartsWith(name, "[") &&
        name.find('=') == std::string_view::npos && AddSection(archive, section))
        header = IndexOfSection(archive, section);
    if (header < 0) {
        ShowUserMessage(ArchiveWriteErrorText);
        return false;
    }
    const std::string prefix = std::string(name) + "=";
    std::string line = prefix + std::string(value);
    // Remains correct through the loop because Put replaces a line without changing the count.
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        // ReadValue stops at a lone "[": a line behind it would not read back.
        if (StartsWith(Lines[i], "[")) break;
        if (StartsWith(Lines[i], prefix)) {
            Lines.Put(i, std::move(line));
            return true;
        }
    }
    // Directly behind the header the entry comes before blank separator lines and before a lone
    // "[", so ReadValue reaches it.
    Lines.Insert(header + 1, std::move(line));
    return true;
}

std::string TDataArchiveManager::MakeKeyText(std::string_view password) {
    return MakeArchiveKeyText(password);
}

std::string TDataArchiveManager::SaveToBytes(std::string_view password) const {
    std::string bytes = Lines.Text();
    if (!password.empty()) {
        TArchiveCipher cipher(MakeKeyText(password));
        // The whole text is enciphered in place, headers and line breaks included, so nothing of
        // the structure is readable without deciphering first.
        cipher.Encipher(bytes);
    }
    return bytes;
}

void TDataArchiveManager::LoadFromBytes(std::string bytes, std::string_view password) {
    if (!password.empty()) {
        TArchiveCipher cipher(MakeKeyText(password));
        // Deciphering must come before the text is split, since line breaks exist only in the
        // plain form. The result is taken as it is, without the byte order mark conversion used
        // for plain files.
        cipher.Decipher(bytes);
        Lines.SetText(bytes);
        return;
    }
    // A plain text may come from an editor that saved it as UTF-8 or UTF-16.
    Lines.SetText(AnsiTextOfFileBytes(bytes));
}

bool TDataArchiveManager::SaveToFile(std::string_view path, std::string_view password) const {
    return WriteWindowsFileAtomically(path, SaveToBytes(password));
}

bool TDataArchiveManager::LoadFromFile(std::string_view path, std::string_view password) {
    // Cleared before the path is resolved, so a path without a host form also leaves the object
    // empty.
    Lines.Clear();
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(path);
    return host && LoadFromHostFile(*host, password);
}

bool TDataArchiveManager::IsFileLocked(std::string_view path) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(path);
    // A path that cannot be resolved counts as not locked.
    return host && IsHostFileLocked(*host);
}

bool TDataArchiveManager::SaveToHostFile(const std::filesystem::path& file,
                                         std::string_view password) const {
    return WriteHostFileAtomically(file, SaveToBytes(password));
}

bool TDataArchiveManager::LoadFromHostFile(const std::filesystem::path& file,
                                           std::string_view password) {
    Lines.Clear();
    std::error_code error;
    // The error code overload reports a failed query as false instead of throwing, so it is
    // handled like a missing file.
    if (!std::filesystem::exists(file, error)) return false;
    // Another writer may be finishing the file; wait a little, then read anyway.
    for (int round = 0; round < 400 && IsHostFileLocked(file); ++round) {
        // Up to 400 rounds of 10 ms make the wait about four seconds at least before the file is
        // read regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Lines is already empty at this point, so code run from here that looks at this object
        // finds no archives.
        win::ProcessMessages();
    }
    std::optional<std::string> bytes = ReadHostFile(file);
    if (!bytes) return false;
    LoadFromBytes(std::move(*bytes), password);
    return true;
}

bool TDataArchiveManager::IsHostFileLocked(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    // A file that cannot be opened is reported as unlocked, which ends the wait in
    // LoadFromHostFile at once and leaves the failure to the read.
    if (fd < 0) return false;
    struct flock lock {};
    // Asks whether a write lock could be placed, since that conflicts with both read and write
    // locks of others. The zeroed start and length cover the whole file.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_GETLK places no lock; it sets the type to F_UNLCK when nothing conflicts. Locks held by
    // the calling process itself are not reported.
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

std::string GetEntryValue(std::string_view name, std::string_view text, std::string_view fallback) {
    const std::string key = AnsiLowerCase(std::string(name) + "=");
    // The position is found in the lowered copy but used in the original text, which depends on
    // lowering keeping every character at its offset.
    const std::size_t at = AnsiLowerCase(text).find(key);
    if (at == std::string::npos) return std::string(fallback);
    std::string_view value = text.substr(at + key.size(), 2000);
    // Searched after the length limit, so a value without a line break in that range runs to the
    // limit or to the end of the text.
    const std::size_t end = value.find(CrLf);
    if (end != std::string_view::npos) value = value.substr(0, end);
    return std::string(value);
}
