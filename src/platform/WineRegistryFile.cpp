/*
 * Reads the text form of a Wine registry hive into a tree of keys and writes such a tree back. The
 * parser walks the text line by line: a key line finds or creates its node, and the value and
 * option lines after it fill that node. Each key's stretch of source text can be kept as a view,
 * which lets the writer copy it instead of formatting the key again; the image shares ownership of
 * the text for that reason. Subkeys stay sorted for binary search, and long value lists get a hash
 * index.
 */
#include "WineRegistryFile.h"

#include "AnsiCodePage.h"
#include "FileTime.h"
#include "LittleEndian.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace win {

// Binary search, which needs subKeys sorted by RegCompareNames. When the name is missing, the
// result is the position where inserting it keeps that order, and this may equal subKeys.size().
size_t TRegKeyNode::FindSubKey(std::u16string_view key, bool& found) const {
    size_t lo = 0, hi = subKeys.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = RegCompareNames(subKeys[mid]->name, key);
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return lo;
}

TRegKeyNode* TRegKeyNode::SubKey(std::u16string_view key) const {
    bool found = false;
    size_t i = FindSubKey(key, found);
    return found ? subKeys[i].get() : nullptr;
}

const TRegValue* TRegKeyNode::Value(std::u16string_view valueName) const {
    return values.Find(valueName);
}

TRegValue* TRegKeyNode::Value(std::u16string_view valueName) {
    return values.Find(valueName);
}

namespace {

// Names that RegSameName treats as equal must give the same hash, because the indexed search
// compares names only after slot and tag agree.
std::uint64_t FoldedHash(std::u16string_view name) {
    std::uint64_t h = 1469598103934665603ull;
    for (char16_t c : name) {
        // The unsigned subtraction tests both ends of the range at once: 'Q' gives 16 and is
        // lowered, '[' gives 26 and stays, '0' wraps to a huge number and stays. Non-ASCII
        // characters take the slower RegFoldCase.
        h ^= c < 0x80 ? (static_cast<unsigned>(c - u'A') < 26u ? c + 32u : c) : RegFoldCase(c);
        h *= 1099511628211ull;
    }
    // FNV's low bits hear only the low bits of the letters: mix the high in.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

} // namespace

const TRegValue* TRegValueList::Find(std::u16string_view name) const {
    // A short list has no slots and is scanned; below this point the index is known to exist.
    if (slots_.empty()) {
        for (const auto& v : items_)
            if (RegSameName(v.name, name)) return &v;
        return nullptr;
    }
    return Find(name, FoldedHash(name));
}

// Open addressing with linear probing. The list must be indexed, since an empty slots_ would make
// the mask wrap. At most half of the slots are in use, so the probe meets an empty one and ends
// even for an absent name.
const TRegValue* TRegValueList::Find(std::u16string_view name, std::uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    // The low half of the hash picks the slot and the high half is the tag, so most unequal names
    // in a probe are rejected without reading items_.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (size_t i = hash & mask; slots_[i].position; i = (i + 1) & mask) {
        if (slots_[i].tag != tag) continue;
        // Stored positions are one higher than the item's index, which leaves 0 to mark an empty
        // slot.
        const TRegValue& v = items_[slots_[i].position - 1];
        if (RegSameName(v.name, name)) return &v;
    }
    return nullptr;
}

TRegValue* TRegValueList::Find(std::u16string_view name) {
    return const_cast<TRegValue*>(std::as_const(*this).Find(name));
}

// Appends without looking for an existing value of that name; Put is the call that replaces. The
// hash may be 0 while there is no index, because Append ignores it then.
void TRegValueList::Add(TRegValue value) {
    const std::uint64_t hash = slots_.empty() ? 0 : FoldedHash(value.name);
    Append(std::move(value), hash);
}

void TRegValueList::Put(TRegValue value) {
    // The name is hashed once for the search and the index both.
    const std::uint64_t hash = slots_.empty() ? 0 : FoldedHash(value.name);
    // While the list is short, the plain search is used, as the hashed one needs slots.
    const TRegValue* existing =
        slots_.empty() ? std::as_const(*this).Find(value.name) : Find(value.name, hash);
    if (existing)
        *const_cast<TRegValue*>(existing) = std::move(value);
    else
        Append(std::move(value), hash);
}

// `hash` is that of the name when the list is indexed.
void TRegValueList::Append(TRegValue value, std::uint64_t hash) {
    // Growing may move the items, so pointers obtained from Find do not outlive an addition.
    items_.push_back(std::move(value));
    if (slots_.empty()) {
        // Crossing the limit builds the first index, and Rebuild hashes the names gathered so far.
        if (items_.size() > kIndexFrom) Rebuild();
        return;
    }
    hashes_.push_back(hash);
    // Keeps the table at most half full. With 64 slots the 32nd item still fits, while the 33rd
    // gives 66 > 64 and Rebuild doubles the table to 128.
    if (items_.size() * 2 > slots_.size())
        Rebuild();
    else
        Index(items_.size() - 1);
}

// The pointer must refer to an element of this list, because its index is found by subtraction.
// Later items move down by one, which makes the stored positions stale, so the whole index is
// built again.
void TRegValueList::Erase(const TRegValue* value) {
    const auto at = value - items_.data();
    items_.erase(items_.begin() + at);
    // hashes_ runs parallel to items_ and must lose the same element. It is empty while the list
    // has no index.
    if (static_cast<size_t>(at) < hashes_.size()) hashes_.erase(hashes_.begin() + at);
    Rebuild();
}

void TRegValueList::Rebuild() {
    slots_.clear();
    if (items_.size() <= kIndexFrom) {
        hashes_.clear();
        return;
    }
    // The hashes are kept, so that growing reads no name again.
    for (size_t i = hashes_.size(); i < items_.size(); ++i)
        hashes_.push_back(FoldedHash(items_[i].name));
    // The capacity stays a power of two, so that size - 1 works as a bit mask in place of a
    // division.
    size_t capacity = 16;
    while (capacity < items_.size() * 2)
        capacity *= 2;
    slots_.assign(capacity, TSlot{});
    for (size_t i = 0; i < items_.size(); ++i)
        Index(i);
}

// Takes the first empty slot from the hash's home position on. The caller has made sure that there
// is room and that hashes_ already holds an entry for this position.
void TRegValueList::Index(size_t position) {
    const size_t mask = slots_.size() - 1;
    const std::uint64_t h = hashes_[position];
    size_t i = h & mask;
    while (slots_[i].position)
        i = (i + 1) & mask;
    slots_[i] = {static_cast<std::uint32_t>(position + 1), static_cast<std::uint32_t>(h >> 32)};
}

// ---------------------------------------------------------------------------
// Escapes

namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

// Digits come out lowest first and are then copied in reverse. Sixteen digits hold any 64-bit
// value, and zero still gives one digit. The value 5 with minDigits 8 becomes 00000005.
void AppendHex(std::string& out, std::uint64_t v, int minDigits) {
    char buf[17];
    int n = 0;
    do {
        buf[n++] = kHex[v & 15];
        v >>= 4;
    } while (v);
    while (n < minDigits)
        buf[n++] = '0';
    while (n)
        out += buf[--n];
}

// Twenty digits are enough for the largest 64-bit value, so the buffer cannot overflow.
void AppendDecimal(std::string& out, std::uint64_t v) {
    char buf[21];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        out += buf[--n];
}

} // namespace

// The counterpart of ReadEscaped: what is written here must read back as the same UTF-16 units.
// Units are handled one at a time, so a character outside the basic plane becomes two \x escapes,
// one for each surrogate.
void AppendWineEscaped(std::string& out, std::u16string_view text, std::string_view delimiters) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c > 127) {
            out += "\\x";
            // The reader takes up to four hex digits after \x. U+00E9 before 'z' can be \xe9z, but
            // before 'a' it must be \x00e9a, or the 'a' would be read as part of the number.
            AppendHex(out, c, IsHexDigit(next) ? 4 : 1);
        } else if (c < 32) {
            static const char letters[32] = {0,   0,   0,   0, 0, 0,   0, 'a', 'b', 't', 'n',
                                             'v', 'f', 'r', 0, 0, 0,   0, 0,   0,   0,   0,
                                             0,   0,   0,   0, 0, 'e', 0, 0,   0,   0};
            out += '\\';
            if (letters[c]) {
                out += letters[c];
            } else if (next >= u'0' && next <= u'7') {
                // An octal digit follows, so all three places are written: unit 1 before '2'
                // becomes \0012, where \12 would read back as a line feed.
                out += static_cast<char>('0' + ((c >> 6) & 7));
                out += static_cast<char>('0' + ((c >> 3) & 7));
                out += static_cast<char>('0' + (c & 7));
            } else {
                // With no octal digit behind it the short form is unambiguous: 1 gives \1 and 16
                // gives \20. Units here are below 32, so two digits suffice.
                if (c >= 8) out += static_cast<char>('0' + ((c >> 3) & 7));
                out += static_cast<char>('0' + (c & 7));
            }
        } else if (c == u'\\' || delimiters.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

namespace {

// Reads an escaped text up to the unescaped `end` character. `p` is left past
// it. Raw bytes above 127 are read as UTF-8. Returns false when `end` is
// missing.
template <class Sink> bool ReadEscaped(const char*& p, const char* lineEnd, char end, Sink&& sink) {
    // The sink receives UTF-16 units in order and may already hold part of the text when the
    // result is false.
    while (p < lineEnd) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == static_cast<unsigned char>(end)) {
            ++p;
            return true;
        }
        if (c == '\\') {
            ++p;
            // A backslash as the last character of the line has nothing to escape, so the text
            // counts as unterminated.
            if (p >= lineEnd) return false;
            char e = *p++;
            switch (e) {
            case 'a':
                sink(u'\a');
                break;
            case 'b':
                sink(u'\b');
                break;
            case 't':
                sink(u'\t');
                break;
            case 'n':
                sink(u'\n');
                break;
            case 'v':
                sink(u'\v');
                break;
            case 'f':
                sink(u'\f');
                break;
            case 'r':
                sink(u'\r');
                break;
            case 'e':
                sink(u'\x1b');
                break;
            case 'x': {
                unsigned v = 0;
                int n = 0;
                // Four digits at most, so the number fits one UTF-16 unit; a fifth hex digit is
                // ordinary text.
                while (n < 4 && p < lineEnd && HexValue(*p) >= 0) {
                    v = v * 16 + static_cast<unsigned>(HexValue(*p++));
                    ++n;
                }
                if (n == 0)
                    sink(u'x');
                else
                    sink(static_cast<char16_t>(v));
                break;
            }
            default:
                // Up to three octal digits, at most \777 or 511.
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    int n = 1;
                    while (n < 3 && p < lineEnd && *p >= '0' && *p <= '7') {
                        v = v * 8 + static_cast<unsigned>(*p++ - '0');
                        ++n;
                    }
                    sink(static_cast<char16_t>(v));
                } else {
                    // Any other escaped character stands for itself, which is how \\, \" and \]
                    // are resolved.
                    sink(static_cast<char16_t>(static_cast<unsigned char>(e)));
                }
            }
            continue;
        }
        if (c < 0x80) {
            // Chosen at compile time: a sink with a Run method takes a whole stretch of ASCII,
            // while a plain lambda gets single characters. The scan may start at p + 1 because *p
            // was already found to be neither the end character nor a backslash.
            if constexpr (requires { sink.Run(p, p); }) {
                const char* run = p + 1;
                while (run < lineEnd && static_cast<unsigned char>(*run) < 0x80 && *run != end &&
                       *run != '\\')
                    ++run;
                sink.Run(p, run);
                p = run;
            } else {
                sink(static_cast<char16_t>(c));
                ++p;
            }
            continue;
        }
        // UTF-8 sequence; a stray byte stands for itself.
        char32_t cp = 0;
        const int length = DecodeUtf8(p, lineEnd, cp);
        if (length == 0) {
            sink(static_cast<char16_t>(c));
            ++p;
            continue;
        }
        p += length;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600, whose upper part
            // 0x3D gives 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            sink(static_cast<char16_t>(0xD800 + (cp >> 10)));
            sink(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            sink(static_cast<char16_t>(cp));
        }
    }
    return false;
}

// Takes runs of plain ASCII, most of every file, in one step.
struct TStringSink {
    std::u16string& out;
    void operator()(char16_t c) { out += c; }
    void Run(const char* from, const char* to) {
        // Resizing once and filling in place avoids a capacity check for each character.
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(to - from));
        for (char16_t* d = out.data() + at; from < to;)
            *d++ = static_cast<unsigned char>(*from++);
    }
};

bool ReadEscapedString(const char*& p, const char* lineEnd, char end, std::u16string& out) {
    out.clear();
    return ReadEscaped(p, lineEnd, end, TStringSink{out});
}

bool StartsWith(const char* p, const char* end, std::string_view s) {
    // The length is compared first, so memcmp does not read past the end of the line.
    return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Stops after maxDigits and leaves further digits unread, so that the caller's check of what
// follows rejects them: "dword:123456789" stops before the 9 and fails. No caller asks for more
// than 16 digits, which keeps v from overflowing.
bool ReadHexNumber(const char*& p, const char* end, std::uint64_t& v, int maxDigits) {
    v = 0;
    int n = 0;
    while (p < end && n < maxDigits && HexValue(*p) >= 0) {
        v = v * 16 + static_cast<unsigned>(HexValue(*p++));
        ++n;
    }
    return n > 0;
}

void SkipSpaces(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
}

// State for one pass over one file. It holds references, and the raw texts it stores are views
// into the text, so the text must outlive both the parser and the resulting tree.
class TParser {
  public:
    TParser(const std::string& text, TRegFileImage& image, TRegFileError& error)
        : text_(text), image_(image), error_(error) {}

    bool Run();

  private:
    // Returns false in every case, so that a caller can report and leave in one statement.
    bool Fail(const std::string& message) {
        error_.line = line_;
        error_.message = message;
        return false;
    }
    // The next physical line [lineBegin_, lineEnd_) without its '\n' (and '\r').
    bool NextLine() {
        if (pos_ >= text_.size()) return false;
        const char* base = text_.data();
        lineBegin_ = base + pos_;
        const char* nl =
            static_cast<const char*>(std::memchr(lineBegin_, '\n', text_.size() - pos_));
        const char* stop = nl ? nl : base + text_.size();
        // Moves past the newline when there is one, while lineEnd_ stays before it. Offsets taken
        // from pos_ therefore refer to the untouched text, including any '\r'.
        pos_ = static_cast<size_t>(stop - base) + (nl ? 1 : 0);
        lineEnd_ = stop;
        if (lineEnd_ > lineBegin_ && lineEnd_[-1] == '\r') --lineEnd_;
        ++line_;
        return true;
    }
    bool ParseKeyLine();
    bool ParseValueLine();
    void FinishKey(size_t endOffset);
    static FILETIME GiveImpliedKeysATime(TRegKeyNode& key);
    TRegKeyNode* FindOrAddPath();

    const std::string& text_;
    TRegFileImage& image_;
    TRegFileError& error_;
    size_t pos_ = 0;
    size_t line_ = 0;
    const char* lineBegin_ = nullptr;
    const char* lineEnd_ = nullptr;

    // The key that value and option lines apply to; null before the first key line and after
    // FinishKey.
    TRegKeyNode* key_ = nullptr;
    // Offset where the current key's raw text begins, which is the newline just before its '['
    // line.
    size_t keyStart_ = 0;
    bool keyHasTime_ = false;
    bool duplicate_ = false;
    bool sawRoot_ = false;
    std::u16string pathText_;
    std::vector<std::u16string_view> components_;
    // The chain of nodes of the previous key's path: files list keys in tree
    // order, so most keys share a long prefix with the one before.
    std::vector<TRegKeyNode*> chain_;
    // Buffers reused from line to line, so that their capacity is kept.
    std::u16string scratch_, scratchData_;
};

bool TParser::Run() {
    // The root exists from the start, so a file with only a header yields an empty tree and not a
    // null one.
    image_.root = std::make_shared<TRegKeyNode>();
    if (!NextLine()) {
        line_ = 1;
        return Fail("the file is empty");
    }
    // Wine ends every file with a line break: a last line without one was cut
    // short, even where what is left of it still reads as a value.
    if (text_.back() != '\n') {
        line_ = 1 + static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n'));
        return Fail("the file ends inside a line (it was cut short)");
    }
    if (std::string_view(lineBegin_, static_cast<size_t>(lineEnd_ - lineBegin_)) !=
        "WINE REGISTRY Version 2")
        return Fail("not a Wine registry file (\"WINE REGISTRY Version 2\" expected)");
    size_t headerEnd = pos_;
    // Header lines up to the first key.
    while (true) {
        size_t before = pos_;
        if (!NextLine()) {
            // No key follows, so the whole text is the header.
            image_.header = text_.substr(0, text_.size());
            return true;
        }
        if (lineBegin_ < lineEnd_ && *lineBegin_ == '[') {
            // The blank line before the first key belongs to the key.
            headerEnd = before > 0 && text_[before - 1] == '\n' ? before - 1 : before;
            break;
        }
        std::string_view l(lineBegin_, static_cast<size_t>(lineEnd_ - lineBegin_));
        if (l.starts_with(";; All keys relative to ")) {
            // The prefix is 24 characters long. The path has no closing delimiter, so ReadEscaped
            // runs to the end of the line and its false result is expected.
            const char* p = lineBegin_ + 24;
            std::u16string rel;
            ReadEscaped(p, lineEnd_, '\0', [&](char16_t c) { rel += c; });
            image_.relativeTo = rel;
        } else if (!l.empty() && l[0] != ';' && l[0] != '#') {
            return Fail("unexpected text in the file header");
        }
    }
    // The header is kept as text, so lines that are not interpreted here, such as #arch, survive a
    // rewrite.
    image_.header = text_.substr(0, headerEnd);
    keyStart_ = headerEnd;
    if (!ParseKeyLine()) return false;
    while (true) {
        size_t before = pos_;
        if (!NextLine()) break;
        if (lineBegin_ == lineEnd_) continue;
        char c = *lineBegin_;
        if (c == '[') {
            // A key's text runs up to the newline before the next key line.
            size_t end = before > keyStart_ && text_[before - 1] == '\n' ? before - 1 : before;
            // The finished key needs the old keyStart_, and ParseKeyLine replaces key_, so this
            // has to come first.
            FinishKey(end);
            keyStart_ = end;
            if (!ParseKeyLine()) return false;
        } else if (c == '@' || c == '"') {
            if (!ParseValueLine()) return false;
        } else if (c == '#') {
            std::string_view l(lineBegin_, static_cast<size_t>(lineEnd_ - lineBegin_));
            if (l.starts_with("#time=")) {
                const char* p = lineBegin_ + 6;
                std::uint64_t t = 0;
                if (!ReadHexNumber(p, lineEnd_, t, 16) || p != lineEnd_)
                    return Fail("bad #time line");
                // Replaces the whole seconds from the key line with the time in full 100 ns steps.
                key_->lastWrite = t;
                keyHasTime_ = true;
            } else if (l.starts_with("#class=\"")) {
                const char* p = lineBegin_ + 8;
                if (!ReadEscapedString(p, lineEnd_, '"', key_->className))
                    return Fail("unterminated #class text");
                key_->hasClass = true;
            } else if (l == "#link") {
                key_->isLink = true;
            } else {
                return Fail("unknown option line \"" + std::string(l.substr(0, 40)) + "\"");
            }
        } else if (c == ';') {
            // Comment lines add nothing to the tree but remain part of the key's raw text.
            continue;
        } else {
            std::string_view l(lineBegin_, static_cast<size_t>(lineEnd_ - lineBegin_));
            if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
            return Fail("unexpected text \"" + std::string(l.substr(0, 40)) + "\"");
        }
    }
    FinishKey(text_.size());
    // Runs after the last key, when the whole tree is known.
    GiveImpliedKeysATime(*image_.root);
    return true;
}

// Keys the file implies but does not list (parents without values) take the
// latest time of what lies below them.
FILETIME TParser::GiveImpliedKeysATime(TRegKeyNode& key) {
    // Works from the leaves up. A key with time 0 whose subkeys have 5 and 9 gets 9. A key with
    // its own time 7 keeps it but still passes 9 upwards, so that an implied ancestor sees the
    // latest time.
    FILETIME latest = 0;
    for (auto& sub : key.subKeys)
        latest = std::max(latest, GiveImpliedKeysATime(*sub));
    if (key.lastWrite == 0) key.lastWrite = latest;
    return key.lastWrite > latest ? key.lastWrite : latest;
}

void TParser::FinishKey(size_t endOffset) {
    if (!key_) return;
    // A key listed twice is written afresh: one raw text cannot stand for both.
    if (!duplicate_)
        key_->rawText = std::string_view(text_).substr(keyStart_, endOffset - keyStart_);
    else
        key_->rawText = {};
    ++image_.keyCount;
    key_ = nullptr;
}

TRegKeyNode* TParser::FindOrAddPath() {
    // Starts with the part of the path shared with the previous key. After Software\A\B, the path
    // Software\A\C matches two nodes of chain_ and only C has to be looked up. An empty path
    // leaves the root as the result.
    TRegKeyNode* node = image_.root.get();
    size_t i = 0;
    for (; i < components_.size() && i < chain_.size(); ++i) {
        if (!RegSameName(chain_[i]->name, components_[i])) break;
        node = chain_[i];
    }
    // Drops the nodes that belong to the previous path alone; the loop below adds those of the new
    // one.
    chain_.resize(i);
    for (; i < components_.size(); ++i) {
        std::u16string_view name = components_[i];
        TRegKeyNode* child = nullptr;
        if (!node->subKeys.empty() && RegCompareNames(node->subKeys.back()->name, name) < 0) {
            // The name sorts after the last subkey, or the test above would have failed, so
            // appending keeps the order without a search.
            auto n = std::make_shared<TRegKeyNode>();
            n->name = name;
            n->parent = node;
            child = n.get();
            node->subKeys.push_back(std::move(n));
        } else {
            bool found = false;
            size_t at = node->FindSubKey(name, found);
            if (found) {
                child = node->subKeys[at].get();
            } else {
                auto n = std::make_shared<TRegKeyNode>();
                n->name = name;
                n->parent = node;
                child = n.get();
                // Inserts at the position the search returned, which keeps subKeys sorted. Nodes
                // are held by pointer, so those in chain_ stay where they are when the vector
                // shifts.
                node->subKeys.insert(node->subKeys.begin() + static_cast<long>(at), std::move(n));
            }
        }
        chain_.push_back(child);
        node = child;
    }
    return node;
}

} // namespace

namespace {

bool TParser::ParseKeyLine() {
    const char* p = lineBegin_ + 1;
    // Stops at the first unescaped ']', so a bracket inside a key name must be written as \].
    if (!ReadEscapedString(p, lineEnd_, ']', pathText_)) return Fail("key line without \"]\"");
    components_.clear();
    // components_ holds views into the decoded path, so pathText_ must not change until
    // FindOrAddPath is done.
    SplitKeyPath(pathText_, components_);
    SkipSpaces(p, lineEnd_);
    std::uint64_t seconds = 0;
    bool hasSeconds = false;
    while (p < lineEnd_ && *p >= '0' && *p <= '9') {
        seconds = seconds * 10 + static_cast<unsigned>(*p++ - '0');
        hasSeconds = true;
    }
    SkipSpaces(p, lineEnd_);
    if (p != lineEnd_) return Fail("unexpected text after the key name");
    key_ = FindOrAddPath();
    duplicate_ = !key_->rawText.empty() || (key_ == image_.root.get() && sawRoot_);
    if (key_ == image_.root.get()) sawRoot_ = true;
    // A key line without seconds leaves 0, which GiveImpliedKeysATime later takes as "no time
    // known".
    key_->lastWrite = hasSeconds ? UnixTimeToFileTime(static_cast<std::int64_t>(seconds)) : 0;
    keyHasTime_ = false;
    return true;
}

// Splits a line into name and data and stores the value in the current key. Hex data may continue
// over several lines, so this can advance the parser beyond the line it started on.
bool TParser::ParseValueLine() {
    const char* p = lineBegin_;
    std::u16string& name = scratch_;
    if (*p == '@') {
        // "@" stands for the key's default value, whose name is empty.
        name.clear();
        ++p;
    } else {
        ++p;
        if (!ReadEscapedString(p, lineEnd_, '"', name))
            return Fail("value name without closing quote");
    }
    if (p >= lineEnd_ || *p != '=') return Fail("\"=\" expected after the value name");
    ++p;
    TRegValue value;
    value.name = name;
    auto readString = [&](DWORD type) -> bool {
        ++p; // opening quote
        std::u16string& text = scratchData_;
        if (!ReadEscapedString(p, lineEnd_, '"', text)) return Fail("string without closing quote");
        // Two bytes for each UTF-16 unit and two for the terminating zero. The file leaves the
        // terminator out, so it is added here: "ab" becomes 61 00 62 00 00 00.
        value.data.reserve(text.size() * 2 + 2);
        le::AppendUtf16Bytes(value.data, text);
        value.data.push_back(0);
        value.data.push_back(0);
        value.type = type;
        SkipSpaces(p, lineEnd_);
        if (p != lineEnd_) return Fail("unexpected text after the string");
        return true;
    };
    if (p < lineEnd_ && *p == '"') {
        if (!readString(REG_SZ)) return false;
    } else if (StartsWith(p, lineEnd_, "str(")) {
        p += 4;
        std::uint64_t type = 0;
        if (!ReadHexNumber(p, lineEnd_, type, 8) || !StartsWith(p, lineEnd_, "):\""))
            return Fail("bad str() value");
        // Skips ")" and ":" but not the quote that was matched with them, because readString steps
        // over that itself.
        p += 2;
        if (!readString(static_cast<DWORD>(type))) return false;
    } else if (StartsWith(p, lineEnd_, "dword:")) {
        p += 6;
        std::uint64_t v = 0;
        if (!ReadHexNumber(p, lineEnd_, v, 8)) return Fail("bad dword value");
        SkipSpaces(p, lineEnd_);
        if (p != lineEnd_) return Fail("unexpected text after the dword value");
        value.type = REG_DWORD;
        // Stored with the lowest byte first: dword:00000102 becomes 02 01 00 00.
        value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                      static_cast<BYTE>(v >> 24)};
    } else if (StartsWith(p, lineEnd_, "hex")) {
        p += 3;
        // Plain "hex:" means REG_BINARY; a number in parentheses, itself hexadecimal, names
        // another type.
        std::uint64_t type = REG_BINARY;
        if (p < lineEnd_ && *p == '(') {
            ++p;
            if (!ReadHexNumber(p, lineEnd_, type, 8) || p >= lineEnd_ || *p != ')')
                return Fail("bad hex() type");
            ++p;
        }
        if (p >= lineEnd_ || *p != ':') return Fail("\":\" expected after hex");
        ++p;
        value.type = static_cast<DWORD>(type);
        // "xx," for each byte of the line: enough for most values at once.
        value.data.reserve(static_cast<size_t>(lineEnd_ - p) / 3 + 1);
        // Bytes separated by commas; a line ending in '\' goes on below.
        while (true) {
            SkipSpaces(p, lineEnd_);
            if (p >= lineEnd_) break;
            if (*p == '\\') {
                ++p;
                SkipSpaces(p, lineEnd_);
                if (p != lineEnd_) return Fail("unexpected text after \"\\\"");
                if (!NextLine()) return Fail("the file ends inside a hex value");
                // NextLine has moved both line bounds, so p must be set anew before anything
                // compares it with lineEnd_.
                p = lineBegin_;
                continue;
            }
            int hi = HexValue(*p);
            // A single digit at the end of the line gives -1 and is refused, not read as half a
            // byte.
            int lo = p + 1 < lineEnd_ ? HexValue(p[1]) : -1;
            if (hi < 0 || lo < 0) return Fail("bad byte in a hex value");
            value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
            p += 2;
            SkipSpaces(p, lineEnd_);
            // The comma may be absent at the end of the line or before a backslash. "hex:" with
            // nothing after it gives a value with empty data.
            if (p < lineEnd_ && *p == ',')
                ++p;
            else if (p < lineEnd_ && *p != '\\')
                return Fail("\",\" expected in a hex value");
        }
    } else {
        return Fail("unknown value form");
    }
    // A name that occurs twice in a key keeps the later data, in the place of the earlier value.
    key_->values.Put(std::move(value));
    return true;
}

} // namespace

bool ParseWineRegistry(std::shared_ptr<const std::string> text, TRegFileImage& image,
                       TRegFileError& error) {
    image = TRegFileImage{};
    // Shares ownership of the text, because the raw texts of the keys are views into it.
    image.source = text;
    TParser parser(*text, image, error);
    if (!parser.Run()) {
        // After a failure the root is null, so a half-read tree cannot be used; line and message
        // are in error.
        image.root.reset();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A parent that has only subkeys can be left out, since their paths imply it and
// GiveImpliedKeysATime gives it a time on the next load. An empty leaf must be written, or it
// would vanish.
bool IsWrittenKey(const TRegKeyNode& k) {
    return !k.values.empty() || k.subKeys.empty() || k.hasClass || k.isLink;
}

// Writes the most readable form that loses nothing. Text form needs an even byte count and a
// closing zero unit, because the parser adds that zero back; a REG_SZ without them falls through
// to "hex(1):".
void AppendValue(std::string& out, const TRegValue& v) {
    size_t lineStart = out.size();
    if (v.name.empty()) {
        out += '@';
    } else {
        out += '"';
        AppendWineEscaped(out, v.name, "\"");
        out += '"';
    }
    out += '=';
    const auto& d = v.data;
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) && d.size() >= 2 &&
        d.size() % 2 == 0 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0) {
        if (v.type != REG_SZ) {
            out += "str(";
            AppendHex(out, v.type, 1);
            out += "):";
        }
        out += '"';
        // Leaves off the last two bytes, the terminator. Earlier zeros, as between the strings of
        // a REG_MULTI_SZ, stay and are escaped.
        const std::u16string s = le::Utf16FromBytes(d.data(), d.size() - 2);
        AppendWineEscaped(out, s, "\"");
        out += "\"\n";
        return;
    }
    if (v.type == REG_DWORD && d.size() == 4) {
        out += "dword:";
        // Puts the little-endian bytes back together: 02 01 00 00 is written as 00000102.
        AppendHex(out,
                  static_cast<std::uint64_t>(d[0]) | (d[1] << 8) | (d[2] << 16) |
                      (static_cast<std::uint64_t>(d[3]) << 24),
                  8);
        out += '\n';
        return;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
    } else {
        out += "hex(";
        AppendHex(out, v.type, 1);
        out += "):";
    }
    // Counts the characters on the current line, the value name included. After "a"=hex: the count
    // is 8, and the 23rd byte with its comma brings it to 77, so the line breaks there. Continued
    // lines start at 2 for their indent and take 25 bytes.
    size_t count = out.size() - lineStart;
    for (size_t i = 0; i < d.size(); ++i) {
        out += kHex[d[i] >> 4];
        out += kHex[d[i] & 15];
        count += 2;
        // No comma and no line break follow the last byte, so a backslash is always followed by
        // more data.
        if (i + 1 < d.size()) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    out += '\n';
}

// Walks the tree depth first, appending each key to the output and recording where its text lies.
// root_ must be set before Key is called, as the root follows its own rule for being written.
class TWriter {
  public:
    TWriter(bool reuse, TRegFileOutput& out) : reuse_(reuse), out_(out) {}

    void Key(const TRegKeyNode& k) {
        // Leaves out the volatile key together with everything below it.
        if (k.isVolatile) return;
        bool isRoot = &k == root_;
        // Raw text is copied without a look at the node's values, so code that changes a key has
        // to empty its rawText for the change to be written.
        if (reuse_ && !k.rawText.empty()) {
            size_t at = out_.text.size();
            out_.text += k.rawText;
            out_.spans.push_back({const_cast<TRegKeyNode*>(&k), {at, k.rawText.size()}});
        } else if (isRoot ? (!k.values.empty() || k.hasClass) : IsWrittenKey(k)) {
            WriteKey(k); // a root with values is written as "[]"
        }
        // Wine writes subkeys in its own order, which puts "_" and a few
        // other characters elsewhere than Windows lists them.
        auto wineLess = [](const auto& a, const auto& b) {
            return RegCompareNamesAsWine(a->name, b->name) < 0;
        };
        if (std::is_sorted(k.subKeys.begin(), k.subKeys.end(), wineLess)) {
            for (const auto& sub : k.subKeys)
                SubKey(*sub);
        } else {
            // Sorts a list of pointers and leaves subKeys alone, whose own order FindSubKey
            // depends on.
            std::vector<const TRegKeyNode*> subs;
            for (const auto& sub : k.subKeys)
                subs.push_back(sub.get());
            std::sort(subs.begin(), subs.end(), wineLess);
            for (const TRegKeyNode* sub : subs)
                SubKey(*sub);
        }
    }

    const TRegKeyNode* root_ = nullptr;

  private:
    void SubKey(const TRegKeyNode& sub) {
        // path_ serves as a stack: the name is added, the subtree written, and the old length
        // restored for the next sibling.
        size_t before = path_.size();
        if (!path_.empty()) path_ += "\\\\";
        // Brackets are escaped because the parser ends a key name at the first bare ']'.
        AppendWineEscaped(path_, sub.name, "[]");
        Key(sub);
        path_.resize(before);
    }

    void WriteKey(const TRegKeyNode& k) {
        std::string& o = out_.text;
        size_t at = o.size();
        // The leading newline makes the blank line before the key and counts as part of its text,
        // just as the parser assigns it.
        o += "\n[";
        o += path_;
        o += "] ";
        // Times before 1970 are negative and would turn into huge numbers when made unsigned, so
        // they are written as 0. The #time line below carries the full value.
        AppendDecimal(o, static_cast<std::uint64_t>(
                             std::max<std::int64_t>(0, FileTimeToUnixTime(k.lastWrite))));
        o += "\n#time=";
        AppendHex(o, k.lastWrite, 1);
        o += '\n';
        if (k.hasClass) {
            o += "#class=\"";
            AppendWineEscaped(o, k.className, "\"");
            o += "\"\n";
        }
        if (k.isLink) o += "#link\n";
        for (const auto& v : k.values)
            AppendValue(o, v);
        // Offsets are relative to the whole output, header included.
        out_.spans.push_back({const_cast<TRegKeyNode*>(&k), {at, o.size() - at}});
    }

    bool reuse_;
    TRegFileOutput& out_;
    std::string path_;
};

} // namespace

// Replaces whatever out held. Each key brings its own leading newline, so the header goes in
// without a separator.
void SerializeWineRegistry(const TRegKeyNode& root, std::string_view header, bool reuseRawText,
                           TRegFileOutput& out) {
    out.text.clear();
    out.spans.clear();
    out.text.reserve(1 << 16);
    out.text += header;
    TWriter w(reuseRawText, out);
    w.root_ = &root;
    w.Key(root);
}

std::string MakeWineRegistryHeader(std::u16string_view relativeTo, std::string_view arch) {
    // Both lines must match what TParser::Run looks for, character by character, or the file will
    // not load again.
    std::string h = "WINE REGISTRY Version 2\n;; All keys relative to ";
    AppendWineEscaped(h, relativeTo, "");
    h += "\n";
    // The architecture line is optional and is set off from the lines above by a blank one.
    if (!arch.empty()) {
        h += "\n#arch=";
        h += arch;
        h += "\n";
    }
    return h;
}

} // namespace win
