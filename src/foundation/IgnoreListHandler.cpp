/*
 * Keeps ignored entries in memory as a sorted vector without duplicates, backed by a text file.
 * The constructor loads the file and converts it where needed; additions go through AddEntry,
 * which inserts in place and calls Save, and Save first merges what the file holds by then.
 * Lookups are binary searches, so any change to the vector must keep the CompareText order. dirty_
 * marks a write still owed, which the destructor tries once more, while readOnly_ blocks Save for
 * the object's whole life.
 */
#include "IgnoreListHandler.h"

#include "AnsiText.h"
#include "FileCopyAside.h"
#include "FileToolsUnit.h"
#include "HostFileIo.h"
#include "MessagePump.h"
#include "StringList.h"
#include "StringToolsUnit.h"

#include <algorithm>

namespace {

bool IsSectionLine(std::string_view line) {
    line = TrimView(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// One trailing "\" removed, then trimmed.
std::string KeyEntry(std::string_view key) {
    // Only one backslash goes, so "HKLM\Soft\" becomes "HKLM\Soft". Key additions and key lookups
    // both pass through here, which is what makes them match.
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return Trim(key);
}

bool TextLess(const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
}

} // namespace

std::string IgnoreListFileName(int kind) {
    switch (kind) {
    case ilkFiles:
        return "SuperFileIgnoreList.dat";
    case ilkFolders:
        return "SuperDirIgnoreList.dat";
    case ilkRegistryManager:
        return "SuperRegManIgnoreList.dat";
    case ilkRegistry:
        return "SuperRegIgnoreList.dat";
    case ilkSoftware:
        return "SuperSoftwareIgnoreList.dat";
    case ilkHistoryCleaner:
        return "SuperHistoryCleanerIgnoreList.dat";
    default:
        return {};
    }
}

std::vector<std::string> ParseIgnoreListText(std::string_view text, bool& oldForm) {
    const std::vector<std::string_view> lines = SplitLines(text);
    // Only a section line at the top marks the old INI form; a current list
    // may well hold a blank line.
    oldForm = false;
    for (std::string_view line : lines) {
        if (TrimView(line).empty()) continue;
        oldForm = IsSectionLine(line);
        break;
    }
    std::vector<std::string> entries;
    for (std::string_view line : lines) {
        if (TrimView(line).empty()) continue;
        if (!oldForm) {
            entries.emplace_back(line);
            continue;
        }
        if (IsSectionLine(line)) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view value = line.substr(equals + 1);
        // In the old form the entry is the value: "1=HKLM\Soft\{KEY}" gives "HKLM\Soft". The
        // length is tested before the marker is cut, so a bare "{KEY}" gets past this line and is
        // dropped below as empty.
        if (value.size() <= 4) continue;
        const std::size_t marker = value.find("{KEY}");
        if (marker != std::string_view::npos) value = value.substr(0, marker);
        std::string entry = KeyEntry(value);
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

TIgnoreListHandler::TIgnoreListHandler(std::string_view folder, int kind,
                                       std::string defaultValueName)
    : defaultValueName_(std::move(defaultValueName)) {
    const std::string file = IgnoreListFileName(kind);
    // An unknown kind leaves fileName_ empty; the handler then works in memory only and Save gives
    // false.
    if (!file.empty()) fileName_ = WithTrailingBackslash(folder) + file;
    Load();
}

TIgnoreListHandler::~TIgnoreListHandler() {
    // An exception leaving a destructor would end the program, so a failure of this last try is
    // swallowed.
    try {
        if (dirty_) Save();
    } catch (...) {
    }
}

void TIgnoreListHandler::Load() {
    if (fileName_.empty() || !SafeFileExists(fileName_)) return;
    const std::string bytes = LoadTextFromFile(fileName_, -1);
    // LoadTextFromFile gives an empty text on an error as well as for an empty file; the size
    // tells them apart.
    if (bytes.empty() && FileSizeOf(fileName_) != 0) {
        // Unreadable: what it holds must not be replaced by what little we know.
        readOnly_ = true;
        return;
    }
    bool oldForm = false, recoded = false;
    entries_ = ParseIgnoreListText(AnsiTextOfFileBytes(bytes, &recoded), oldForm);
    // The stable sort keeps file order among entries that differ only in letter case, so the first
    // spelling survives the erase below.
    std::stable_sort(entries_.begin(), entries_.end(), TextLess);
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const std::string& a, const std::string& b) {
                                   return CompareText(a, b) == 0;
                               }),
                   entries_.end());
    // An editor's UTF-8 or UTF-16 file is written anew in the plain form too.
    if (!oldForm && !recoded) return;

    if (KeepCopyOfFile(fileName_).empty()) {
        // Without a copy the old file is left as it is.
        readOnly_ = true;
        return;
    }
    std::string converted;
    for (const std::string& entry : entries_)
        converted += entry + "\r\n";
    // Written directly, as Save would refuse an empty list. A failed write leaves dirty_ set, so
    // the next addition or the destructor tries again.
    dirty_ = !SaveTextToFile(fileName_, converted);
}

bool TIgnoreListHandler::Save() {
    if (fileName_.empty() || entries_.empty() || readOnly_) return false;
    // Must come before the text is built: the write replaces the whole file and would otherwise
    // lose entries another handler added.
    if (!MergeFileEntries()) return false;
    std::string text;
    for (const std::string& entry : entries_)
        text += entry + "\r\n";
    const bool saved = SaveTextToFile(fileName_, text);
    // Set before messages are pumped, so code run by a message sees the current state.
    dirty_ = !saved;
    win::ProcessMessages();
    return saved;
}

bool TIgnoreListHandler::MergeFileEntries() {
    // Another window may hold a handler of the same list and have added to the
    // file since this one read it; lists only grow, so its entries are kept.
    if (!SafeFileExists(fileName_)) return true;
    const std::string text = LoadTextFromFile(fileName_, -1);
    if (text.empty() && FileSizeOf(fileName_) != 0) return false; // unreadable for now
    bool oldForm = false;
    for (std::string& entry : ParseIgnoreListText(AnsiTextOfFileBytes(text), oldForm)) {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry, TextLess);
        if (at == entries_.end() || CompareText(*at, entry) != 0)
            entries_.insert(at, std::move(entry));
    }
    return true;
}

bool TIgnoreListHandler::NotListed(std::string_view text) const {
    int low = 0;
    // Signed, so an empty list gives -1 and the loop is skipped.
    int high = static_cast<int>(entries_.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = CompareText(entries_[middle], text);
        if (order == 0) return false;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return true;
}

bool TIgnoreListHandler::KeyNotListed(std::string_view key) const {
    return NotListed(KeyEntry(key));
}

bool TIgnoreListHandler::KeyPlusTextNotListed(std::string_view key, std::string_view text) const {
    const std::string k = KeyEntry(key);
    // No separator is put in between, so the text must bring its own: "HKLM\Soft\" with "\Run"
    // looks up "HKLM\Soft\Run".
    return NotListed(k + std::string(text)) && NotListed(k);
}

bool TIgnoreListHandler::AddText(std::string_view text) {
    return AddEntry(Trim(text));
}

bool TIgnoreListHandler::AddKey(std::string_view key) {
    return AddEntry(KeyEntry(key));
}

bool TIgnoreListHandler::AddKeyPlusText(std::string_view key, std::string_view text) {
    return AddEntry(KeyEntry(key) + std::string(text));
}

bool TIgnoreListHandler::AddKeyValue(std::string_view key, std::string_view valueName) {
    const std::string k = KeyEntry(key);
    const std::string name = Trim(valueName);
    // A key listed alone also covers its values, since KeyPlusTextNotListed checks the bare key
    // too.
    if (SameText(name, defaultValueName_) || SameText(name, "{KEY}")) return AddEntry(k);
    return AddEntry(k + "\\" + name);
}

bool TIgnoreListHandler::AddEntry(std::string entry) {
    // A blank line would be no entry when the file is read again, and a line
    // break would make two other entries of it.
    if (TrimView(entry).empty() || entry.find_first_of("\r\n") != std::string::npos) return false;
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry, TextLess);
    // An entry already listed may be one whose write failed, so with dirty_ set the save is tried
    // again.
    if (at != entries_.end() && CompareText(*at, entry) == 0) return !dirty_ || Save();
    entries_.insert(at, std::move(entry));
    dirty_ = true;
    return Save();
}
