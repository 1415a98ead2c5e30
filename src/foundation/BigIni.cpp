/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of lines, so that text
 * parsed by SetText comes back from Text in the same order. Lookups are linear scans in which the
 * first match wins. Values stay in their stored form inside the lines: WriteString escapes on the
 * way in, ReadValue unescapes on the way out, and parsing and writing leave them alone. The typed
 * readers and writers go through these two, and the modified flag follows changes that Text would
 * show.
 */
#include "BigIni.h"

#include "AnsiText.h"
#include "HostFileIo.h"
#include "StringList.h"

#include <cstdint>
#include <limits>

namespace {

// Only a stored value that begins with this byte is decoded, so an ordinary value such as "100%25"
// in an existing file is read literally.
constexpr char kEscapeMark = '\x01';

// A value that already begins with the mark needs escaping too, or reading it back would strip its
// first byte and decode the rest.
bool NeedsEscape(std::string_view value) {
    return (!value.empty() && value.front() == kEscapeMark) ||
           value.find_first_of("\r\n") != std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The percent sign must be escaped along with the line breaks, or a literal "%0A" in the value
// would decode to a line feed. For example "5%", LF, "x" is stored as the mark followed by
// "5%25%0Ax".
std::string EscapeIniValue(std::string_view value) {
    if (!NeedsEscape(value)) return std::string(value);
    std::string stored(1, kEscapeMark);
    for (char c : value) {
        switch (c) {
        case '%':
            stored += "%25";
            break;
        case '\r':
            stored += "%0D";
            break;
        case '\n':
            stored += "%0A";
            break;
        default:
            stored += c;
        }
    }
    return stored;
}

// Reverses EscapeIniValue in one pass, so a decoded percent sign is never looked at again: "%250A"
// gives "%0A" and not a line feed.
std::string UnescapeIniValue(std::string_view stored) {
    if (stored.empty() || stored.front() != kEscapeMark) return std::string(stored);
    std::string value;
    for (std::size_t i = 1; i < stored.size(); ++i) {
        // Both digits must be present and valid; otherwise the percent sign is kept as an ordinary
        // character and the scan goes on behind it.
        if (stored[i] == '%' && i + 2 < stored.size() && HexDigit(stored[i + 1]) >= 0 &&
            HexDigit(stored[i + 2]) >= 0) {
            value += static_cast<char>(HexDigit(stored[i + 1]) * 16 + HexDigit(stored[i + 2]));
            i += 2;
        } else {
            value += stored[i];
        }
    }
    return value;
}

// Leaves value untouched when it returns false, so callers can keep a preset there.
bool TryParseIniInteger(std::string_view text, int& value) {
    text = TrimView(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" or "$" therefore stays decimal
    // and fails at its non-digit character.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // Reached by blank text and by a sign with nothing behind it.
    if (text.empty()) return false;
    std::int64_t number = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        // HexDigit accepts letters in either base, so the comparison with base is what rejects
        // "1A" as a decimal number.
        if (digit < 0 || digit >= base) return false;
        number = number * base + digit;
        // Stopping just above 32 bits keeps the 64-bit accumulator from overflowing on long digit
        // strings. The exact range test follows after the sign has been applied.
        if (number > std::int64_t{1} << 32) return false;
    }
    if (negative) number = -number;
    // Hexadecimal texts name the 32 bits themselves ("0xFFFFFFFF" is -1).
    if (base == 16 && !negative && number <= std::numeric_limits<std::uint32_t>::max())
        number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    // A signed hexadecimal text skips the 32-bit reinterpretation and is judged as a plain number:
    // "-0x10" gives -16, while "-0xFFFFFFFF" is out of range.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

void TBigIniFile::SetText(std::string_view bytes) {
    sections_.clear();
    modified_ = false;
    bool recoded = false;
    const std::string text = AnsiTextOfFileBytes(bytes, &recoded);
    // Starts from the encoding result rather than from false, since a converted file counts as
    // changed by a rewrite even if it has no stray lines.
    strayLines_ = recoded;
    TSection* current = nullptr;
    for (std::string_view line : SplitLines(text)) {
        const std::string_view trimmed = TrimView(line);
        if (trimmed.empty() || trimmed == "\x1A") continue;
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            const std::string_view name = TrimView(trimmed.substr(1, trimmed.size() - 2));
            // A repeated section header continues the section found first, which keeps the
            // spelling of its first header.
            current = FindSection(name);
            if (!current) {
                sections_.push_back(TSection{std::string(name), {}});
                // Adding to the vector may move the sections, so the pointer is taken anew after
                // each insertion.
                current = &sections_.back();
            }
            continue;
        }
        if (!current) {
            strayLines_ = true;
            continue;
        }
        TLine entry;
        // The untrimmed line is split at its first equals sign. "Name = a=b" gives the key "Name"
        // and the value " a=b", with the leading space kept as part of the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.Value = std::string(line);
        } else {
            entry.Key = std::string(TrimView(line.substr(0, equals)));
            entry.Value = std::string(line.substr(equals + 1));
            entry.HasEquals = true;
        }
        current->Lines.push_back(std::move(entry));
    }
}

std::string TBigIniFile::Text() const {
    std::string text;
    for (const TSection& section : sections_) {
        // A section without lines leaves no trace in the text, which agrees with SectionExists
        // reporting it as absent.
        if (section.Lines.empty()) continue;
        text += '[';
        text += section.Name;
        text += "]\r\n";
        for (const TLine& line : section.Lines) {
            if (line.HasEquals) {
                text += line.Key;
                text += '=';
            }
            text += line.Value;
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

// The pointer is good only until sections_ gains or loses an element.
TBigIniFile::TSection* TBigIniFile::FindSection(std::string_view name) {
    for (TSection& section : sections_)
        if (SameText(section.Name, name)) return &section;
    return nullptr;
}

const TBigIniFile::TSection* TBigIniFile::FindSection(std::string_view name) const {
    for (const TSection& section : sections_)
        if (SameText(section.Name, name)) return &section;
    return nullptr;
}

// The HasEquals test matters for an empty key: a line without an equals sign also has an empty Key
// and would match otherwise.
const TBigIniFile::TLine* TBigIniFile::FindLine(const TSection& section, std::string_view key) {
    for (const TLine& line : section.Lines)
        if (line.HasEquals && SameText(line.Key, key)) return &line;
    return nullptr;
}

// The output is assigned only on success. An entry with nothing behind its equals sign counts as
// found and gives an empty string, so ReadString does not use its default for it.
bool TBigIniFile::ReadValue(std::string_view section, std::string_view key,
                            std::string& value) const {
    const TSection* found = FindSection(section);
    if (!found) return false;
    const TLine* line = FindLine(*found, key);
    if (!line) return false;
    value = UnescapeIniValue(line->Value);
    return true;
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::string value;
    if (!ReadValue(section, key, value)) return std::string(defaultValue);
    return value;
}

int TBigIniFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
    std::string text;
    int value = 0;
    if (ReadValue(section, key, text) && TryParseIniInteger(text, value)) return value;
    return defaultValue;
}

bool TBigIniFile::SectionExists(std::string_view section) const {
    const TSection* found = FindSection(section);
    return found && !found->Lines.empty();
}

bool TBigIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const TSection* found = FindSection(section);
    return found && FindLine(*found, key);
}

void TBigIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    std::string stored = EscapeIniValue(value);
    TSection* target = FindSection(section);
    if (!target) {
        sections_.push_back(TSection{std::string(section), {}});
        // The new section is last, and the old pointer was null, so it must be set here before a
        // line can be added.
        target = &sections_.back();
    }
    TLine* line = const_cast<TLine*>(FindLine(*target, key));
    if (line) {
        // Both sides are in stored form, so an equal value leaves the modified flag alone and the
        // owner need not save.
        if (line->Value == stored) return;
        line->Value = std::move(stored);
    } else {
        target->Lines.push_back(TLine{std::string(key), std::move(stored), true});
    }
    modified_ = true;
}

void TBigIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TBigIniFile::DeleteKey(std::string_view section, std::string_view key) {
    TSection* target = FindSection(section);
    if (!target) return;
    for (auto it = target->Lines.begin(); it != target->Lines.end(); ++it) {
        if (it->HasEquals && SameText(it->Key, key)) {
            // Erasing invalidates the iterator, so the loop must end here. A section that loses
            // its last line stays in the list but is no longer written.
            target->Lines.erase(it);
            modified_ = true;
            return;
        }
    }
}

void TBigIniFile::EraseSection(std::string_view section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (SameText(it->Name, section)) {
            // Removing a section without lines does not change what Text returns, so it does not
            // count as a modification.
            if (!it->Lines.empty()) modified_ = true;
            sections_.erase(it);
            return;
        }
    }
}
