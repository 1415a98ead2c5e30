/*
 * Turns registry values and key blocks into registry import text and holds that text in memory
 * between writes. A caller makes a header with MakeKeyHeaderLine, adds values with
 * AppendValueLines and passes the list to TEntriesFile::Merge; Text then renders the whole file.
 * TSavedPairs remembers which values are already in. Both classes journal their changes, so a
 * caller has to end each round on both with Commit or Rollback to keep them in step.
 */
#include "BackupEntriesFile.h"

#include "AnsiCase.h"
#include "AnsiCodePage.h"

#include <cstdio>

using namespace win;

namespace {

constexpr std::string_view kBreak = "\\\r\n  ";

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void AppendHexByte(std::string& out, BYTE b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// "hex:" form: 26 bytes on the first line, 25 on each further one.
std::string BinaryHex(const std::vector<BYTE>& data) {
    std::string out;
    out.reserve(data.size() * 3 + data.size() / 25 * 5);
    for (std::size_t i = 0; i < data.size(); ++i) {
        AppendHexByte(out, data[i]);
        if (i + 1 == data.size()) break;
        out += ',';
        if (i % 25 == 0 && i > 0) out += kBreak;
    }
    return out;
}

// "hex(N):" form: 11 bytes on the first line, 10 on each further one; never
// a break after the last byte, which would leave a continuation to nothing.
std::string TypedHex(const std::vector<BYTE>& data) {
    std::string out;
    out.reserve(data.size() * 3 + data.size() / 10 * 5);
    int counter = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        AppendHexByte(out, data[i]);
        if (i + 1 == data.size()) break;
        out += ',';
        // The reset to 0 still gets the += 2 below, so a further line reaches 20 one byte sooner
        // than the first: breaks follow byte indexes 10, 20 and 30.
        if (counter >= 19) {
            out += kBreak;
            counter = 0;
        }
        counter += 2;
    }
    return out;
}

// The ANSI text of a string value when quoting it gives back exactly its
// bytes: one terminating zero at the end, no other zero, no line break, and
// every character in the code page.
bool PlainStringText(const std::vector<BYTE>& data, std::string& text) {
    // No bytes or an odd count can't be whole UTF-16 units with a terminator, so such a value goes
    // out as hex. Two zero bytes pass and give an empty text.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (units.back() != 0) return false;
    units.pop_back();
    if (units.find(u'\0') != std::u16string::npos) return false;
    bool lossy = false;
    text = Utf16ToAnsi(units, &lossy);
    return !lossy && !HoldsLineBreak(text) && AnsiToUtf16(text) == units;
}

// The string kinds keep the one-digit form every registry editor writes.
std::string TypeText(DWORD type) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        return std::to_string(type);
    char buf[16];
    // Two digits for the other types: 0 gives 00 and 11 gives 0B.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(type));
    return buf;
}

} // namespace

std::string EntriesFileHeader(const TEntriesHeader& header) {
    if (header.Regedit4Format) return "REGEDIT4\r\n\r\n";
    auto oneLine = [](std::string text) {
        // A line break here would end the comment and start lines of its own.
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    std::string out = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "; File created by TBackupTool\r\n"
                      "; Component version: 1.4.1\r\n";
    out += "; Component used by: " + oneLine(header.ProductName) + "\r\n";
    out += "; Program version: " + oneLine(header.ProgramVersion) + "\r\n";
    out += "; File Description: " + oneLine(header.Description) + "\r\n";
    out += "; Date: " + header.Date + "\r\n";
    out += "; Time: " + header.Time + "\r\n\r\n";
    return out;
}

std::string EscapeRegText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

bool AppendValueLines(std::vector<std::string>& lines, std::string_view name, DWORD type,
                      const std::vector<BYTE>& data) {
    // Checked before anything is appended, so a refused name leaves the list as it was.
    if (HoldsLineBreak(name)) return false;
    const std::string namePart = name.empty() ? "@" : "\"" + EscapeRegText(name) + "\"";
    std::string text;
    // A REG_SZ that fails this test falls through to the hex form as hex(1), and a REG_DWORD that
    // isn't four bytes long as hex(04).
    if (type == REG_SZ && PlainStringText(data, text)) {
        lines.push_back(namePart + "=\"" + EscapeRegText(text) + "\"");
        return true;
    }
    if (type == REG_DWORD && data.size() == 4) {
        char buf[16];
        // The stored bytes are little-endian: 78 56 34 12 comes out as 12345678. The last byte is
        // made unsigned before the shift because 80 hex or more would reach the sign bit of an
        // int.
        std::snprintf(buf, sizeof buf, "%08X",
                      static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 |
                                            static_cast<unsigned>(data[3]) << 24));
        lines.push_back(namePart + "=dword:" + buf);
        return true;
    }
    // Hex values get an empty line in front. Merge looks at the first character of an entry, so
    // neither this nor the breaks inside a long hex entry split a block.
    lines.emplace_back();
    if (type == REG_BINARY)
        lines.push_back(namePart + "=hex:" + BinaryHex(data));
    else
        lines.push_back(namePart + "=hex(" + TypeText(type) + "):" + TypedHex(data));
    return true;
}

bool MakeKeyHeaderLine(std::string_view fullKeyPath, std::string& line) {
    if (HoldsLineBreak(fullKeyPath)) return false;
    line = "[" + std::string(fullKeyPath) + "]";
    return true;
}

bool HasKeyHeaderLine(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Here the position is the start of a line, so a bracket inside a value or after leading
        // blanks doesn't count. Runs of CR and LF are skipped together, empty lines included.
        if (text[at] == '[') return true;
        at = text.find_first_of("\r\n", at);
        if (at == std::string_view::npos) break;
        at = text.find_first_not_of("\r\n", at);
        if (at == std::string_view::npos) break;
    }
    return false;
}

void TEntriesFile::Reset(std::string preamble) {
    preamble_ = std::move(preamble);
    blocks_.clear();
    index_.clear();
    journal_.clear();
}

// A header names its key up to the closing "]" of the line (key names may
// hold "]" themselves), without a trailing "\", in any letter case.
std::string TEntriesFile::KeyOfHeader(std::string_view header) {
    std::string_view key = header.substr(1);
    // One bracket goes, so a key whose own name ends in one keeps it: [HKEY_CURRENT_USER\A]] gives
    // HKEY_CURRENT_USER\A].
    if (!key.empty() && key.back() == ']') key.remove_suffix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return AnsiUpperCase(key);
}

void TEntriesFile::Merge(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    // Lines ahead of the first header belong to no key and are dropped.
    while (i < lines.size() && (lines[i].empty() || lines[i][0] != '['))
        ++i;
    while (i < lines.size()) {
        const std::string& header = lines[i];
        std::size_t end = i + 1;
        while (end < lines.size() && (lines[end].empty() || lines[end][0] != '['))
            ++end;
        std::vector<std::string> chunk(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       lines.begin() + static_cast<std::ptrdiff_t>(end));
        // The size before the push is the index the new block will get. For a known key the block
        // keeps the spelling of its first header.
        const auto [it, isNew] = index_.try_emplace(KeyOfHeader(header), blocks_.size());
        if (isNew) blocks_.push_back({header, {}});
        blocks_[it->second].Chunks.push_back(std::move(chunk));
        journal_.push_back({it->second, isNew});
        i = end;
    }
}

void TEntriesFile::Rollback() {
    // Newest first, because each step pops from the end: a chunk is the last of its block, and a
    // new block the last in the list, once everything merged after it is gone.
    for (auto change = journal_.rbegin(); change != journal_.rend(); ++change) {
        TBlock& block = blocks_[change->Block];
        block.Chunks.pop_back();
        if (change->NewBlock) {
            // Erased before the pop, which would destroy the header the key is computed from.
            index_.erase(KeyOfHeader(block.Header));
            blocks_.pop_back();
        }
    }
    journal_.clear();
}

std::string TEntriesFile::Text() const {
    std::size_t size = preamble_.size();
    for (const TBlock& block : blocks_) {
        size += block.Header.size() + 4;
        for (const auto& chunk : block.Chunks)
            for (const std::string& line : chunk)
                size += line.size() + 2;
    }
    std::string out;
    out.reserve(size);
    out += preamble_;
    for (const TBlock& block : blocks_) {
        out += "\r\n";
        out += block.Header;
        out += "\r\n";
        for (auto chunk = block.Chunks.rbegin(); chunk != block.Chunks.rend(); ++chunk)
            for (const std::string& line : *chunk) {
                out += line;
                out += "\r\n";
            }
    }
    return out;
}

// The returned reference and the journal's pointers stay valid while other keys are added, since
// an unordered_map doesn't move its elements when it grows; Clear ends them. A key asked for the
// first time gets an empty set.
TSavedPairs::TNames& TSavedPairs::Key(std::string_view rootName, std::string_view keyPath) {
    std::string key = std::string(rootName) + "\\" + std::string(keyPath);
    const auto first = key.find_first_not_of(" \t");
    key.erase(0, first == std::string::npos ? key.size() : first);
    while (!key.empty() && (key.back() == '\\' || key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    return keys_[AnsiUpperCase(key)];
}

std::string TSavedPairs::FoldName(std::string_view name) {
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "@";
    const auto last = name.find_last_not_of(" \t");
    return AnsiUpperCase(name.substr(first, last - first + 1));
}

void TSavedPairs::Add(TNames& names, std::string_view name) {
    std::string folded = FoldName(name);
    // Names already present stay out of the journal, or Rollback would take back pairs saved
    // earlier.
    if (names.insert(folded).second) journal_.emplace_back(&names, std::move(folded));
}

void TSavedPairs::Rollback() {
    for (auto& [names, name] : journal_)
        names->erase(name);
    journal_.clear();
}

void TSavedPairs::Clear() {
    keys_.clear();
    // The journal points into the sets just destroyed, so it has to go with them.
    journal_.clear();
}
