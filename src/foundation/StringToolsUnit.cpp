/*
 * Compares, searches, edits and splits 8-bit texts, and runs the same operations over lists of
 * lines. TextEquals and FindSubText are the base: path comparison, counting, and the list lookups
 * and counts other than the mask count go through one of them, and so fold case through
 * UpperCaseTable. The case routines, RemoveTexts, FirstDifference and the duplicate removal use
 * the Ansi functions instead, so the two groups can disagree on bytes above 0x7F. The table is the
 * only shared data and is constant. Texts come back as new strings, while the list clean-up
 * routines change the caller's list in place.
 */
#include "StringToolsUnit.h"

#include "Environment.h"

#include "AnsiText.h"
#include "FileMask.h"

#include <cstdlib>
#include <cstring>

namespace {

// Starts from the identity, so a byte that none of the later steps touches maps to itself. The
// result is a plain byte-for-byte map: folding never changes the length of a text, which
// TextEquals relies on.
constexpr std::array<unsigned char, 256> MakeUpperCaseTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 0x20);
    // Code page 1251: the Cyrillic letters outside the main alphabet...
    constexpr unsigned char pairs[][2] = {
        {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
        {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5},
        {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF},
    };
    for (const auto& p : pairs)
        table[p[0]] = p[1];
    // ...and the main alphabet, whatever the code page of the system.
    for (int c = 0xE0; c <= 0xFF; ++c)
        table[c] = static_cast<unsigned char>(c - 0x20);
    return table;
}

// Shared by BreakLines, which may break a line at these characters, and SplitWords, which cuts at
// them. A change here alters both.
bool IsWordSeparator(char c) {
    switch (c) {
    case ' ':
    case '&':
    case ',':
    case '-':
    case '.':
    case '/':
    case '\\':
    case '_':
        return true;
    default:
        return false;
    }
}

// A letter is a character whose upper and lower case differ, so digits and punctuation do not
// count: "v2" has a letter, "2" has none.
bool HasLetter(std::string_view word) {
    for (char c : word)
        if (AnsiUpperChar(c) != AnsiLowerChar(c)) return true;
    return false;
}

// FindSubText takes exactly 1 as "compare exact bytes"; this keeps that convention in one place
// for the routines that take a bool.
std::uint8_t SearchFlag(bool caseSensitive) {
    return caseSensitive ? 1 : 0;
}

} // namespace

// Computed at compile time, so initializers of static objects elsewhere can already compare texts
// without depending on the order of start-up.
constinit const std::array<unsigned char, 256> UpperCaseTable = MakeUpperCaseTable();

// ---------------------------------------------------------------------------
// Core routines

namespace {

// Upper case of eight ASCII bytes at once (no byte may have its high bit
// set): "a".."z" lose the 0x20 bit, as UpperCaseTable does for them.
inline std::uint64_t AsciiUpper8(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    // With every byte at most 0x7F, adding 0x1F sets a byte's high bit from "a" on, and adding 5
    // sets it from "{" on. The largest sum is 0x9E, so no carry reaches the next byte; this is why
    // high-bit input is excluded.
    const std::uint64_t atLeastA = x + kOnes * (0x80 - 'a');
    const std::uint64_t aboveZ = x + kOnes * (0x80 - 'z' - 1);
    // Leaves 0x80 in just the bytes holding "a".."z"; shifted right by two that is 0x20, the bit
    // to flip. For "a": 0x61 + 0x1F = 0x80 and 0x61 + 5 = 0x66, so the mask is 0x80 and 0x61 ^
    // 0x20 = 0x41, "A".
    const std::uint64_t lower = atLeastA & ~aboveZ & (kOnes * 0x80);
    return x ^ (lower >> 2);
}

inline std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t v;
    // memcpy because p can have any alignment. The byte order of the machine does not matter, as
    // both sides are loaded alike and are only compared byte for byte.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight bytes that differ somewhere: equal through the table?
inline bool Equal8(const unsigned char* x, const unsigned char* y, std::uint64_t u,
                   std::uint64_t v) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    // One byte with its high bit set on either side sends the whole group to the table, since the
    // eight-byte arithmetic would carry into neighbouring bytes.
    if (((u | v) & kHighBits) == 0) return AsciiUpper8(u) == AsciiUpper8(v);
    for (int k = 7; k >= 0; --k)
        if (x[k] != y[k] && UpperCaseTable[x[k]] != UpperCaseTable[y[k]]) return false;
    return true;
}

} // namespace

bool TextEquals(std::string_view a, std::string_view b) {
    std::size_t i = a.size();
    // Case folding maps one byte to one byte, so texts of different length cannot be equal, and
    // from here on one index serves both.
    if (i != b.size()) return false;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.data());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.data());
    // From the last byte: registry paths that differ usually do so at the
    // end. Sixteen or eight bytes per step where they are equal or plain
    // ASCII; the table byte by byte elsewhere.
    while (i >= 16) {
        const std::uint64_t u1 = Load8(x + i - 8), v1 = Load8(y + i - 8);
        const std::uint64_t u0 = Load8(x + i - 16), v0 = Load8(y + i - 16);
        // Identical blocks skip the folding altogether; within a differing block only the half
        // that differs is folded.
        if (((u1 ^ v1) | (u0 ^ v0)) != 0) {
            if (u1 != v1 && !Equal8(x + i - 8, y + i - 8, u1, v1)) return false;
            if (u0 != v0 && !Equal8(x + i - 16, y + i - 16, u0, v0)) return false;
        }
        i -= 16;
    }
    if (i >= 8) {
        const std::uint64_t u = Load8(x + i - 8), v = Load8(y + i - 8);
        if (u != v && !Equal8(x + i - 8, y + i - 8, u, v)) return false;
        i -= 8;
    }
    // For 11 bytes, the step above compared bytes 3 to 10 and left i = 3; loading bytes 0 to 7
    // covers the rest. The length test keeps the load inside the text, so the byte loop below only
    // serves texts shorter than eight bytes.
    if (i > 0 && a.size() >= 8) {
        // The first bytes as one more step of eight, overlapping bytes that
        // were already found equal.
        const std::uint64_t u = Load8(x), v = Load8(y);
        return u == v || Equal8(x, y, u, v);
    }
    while (i-- > 0)
        if (x[i] != y[i] && UpperCaseTable[x[i]] != UpperCaseTable[y[i]]) return false;
    return true;
}

// Just one backslash goes from each side: 'C:\' equals 'C:', and a single "\" equals the empty
// text.
bool SamePath(std::string_view a, std::string_view b) {
    if (!a.empty() && a.back() == '\\') a.remove_suffix(1);
    if (!b.empty() && b.back() == '\\') b.remove_suffix(1);
    return TextEquals(a, b);
}

// Both modes try each start offset from left to right and return the first match. An empty sub is
// never found, so callers that loop over lists need no check of their own for empty lines.
int FindSubText(std::string_view sub, std::string_view text, int start,
                std::uint8_t caseSensitive) {
    if (start < 1) start = 1;
    const std::size_t m = sub.size();
    const std::size_t n = text.size();
    if (m == 0 || n == 0) return 0;
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    // Also keeps the unsigned arithmetic below from wrapping: after it, from is at most n - m.
    // With n = 10 and m = 3, start 8 leaves one candidate, offset 7, while start 9 leaves two
    // bytes and gives 0.
    if (from >= n || n - from < m) return 0;

    const unsigned char* s = reinterpret_cast<const unsigned char*>(sub.data());
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = n - m; // last candidate offset

    if (caseSensitive == 1) {
        // memchr finds the candidates for the first byte; memcmp checks the rest.
        std::size_t i = from;
        while (i <= last) {
            // The length covers only offsets where sub still fits, so the memcmp after a hit
            // cannot read past the end of text. For a one-byte sub, memcmp compares nothing and
            // the hit stands.
            const void* hit = std::memchr(t + i, s[0], last - i + 1);
            if (!hit) return 0;
            i = static_cast<const unsigned char*>(hit) - t;
            if (std::memcmp(t + i + 1, s + 1, m - 1) == 0) return static_cast<int>(i + 1);
            ++i;
        }
        return 0;
    }

    const unsigned char first = UpperCaseTable[s[0]];
    auto restMatches = [&](std::size_t i) {
        // Stops at k = 1 because the caller has already compared the first byte; k is unsigned and
        // must not run below 0.
        for (std::size_t k = m - 1; k >= 1; --k)
            if (UpperCaseTable[t[i + k]] != UpperCaseTable[s[k]]) return false;
        return true;
    };
    std::size_t i = from;
    // Four candidates per step for the first byte, then the rest from the end.
    for (; i + 3 <= last; i += 4) {
        if (UpperCaseTable[t[i]] == first && restMatches(i)) return static_cast<int>(i + 1);
        if (UpperCaseTable[t[i + 1]] == first && restMatches(i + 1)) return static_cast<int>(i + 2);
        if (UpperCaseTable[t[i + 2]] == first && restMatches(i + 2)) return static_cast<int>(i + 3);
        if (UpperCaseTable[t[i + 3]] == first && restMatches(i + 3)) return static_cast<int>(i + 4);
    }
    // The up to three candidates that the steps of four leave over, or all of them when there are
    // fewer than four.
    for (; i <= last; ++i)
        if (UpperCaseTable[t[i]] == first && restMatches(i)) return static_cast<int>(i + 1);
    return 0;
}

std::string FormatNumbered(std::string_view templ, std::string_view text1, std::string_view text2,
                           std::string_view text3, std::string_view text4, std::string_view text5,
                           std::string_view text6, std::string_view text7, std::string_view text8) {
    const std::string_view args[8] = {text1, text2, text3, text4, text5, text6, text7, text8};
    char placeholder[] = "{0}";
    // Every argument is checked against the untouched template before anything is replaced, so the
    // caller gets either the error text or a filled message, never a half-filled one with the
    // error.
    for (int k = 0; k < 8; ++k) {
        placeholder[1] = static_cast<char>('1' + k);
        if (!args[k].empty() && templ.find(placeholder) == std::string_view::npos)
            return "Internal Error STU-ID-1";
    }
    std::string result(templ);
    for (int k = 0; k < 8; ++k) {
        placeholder[1] = static_cast<char>('1' + k);
        const std::size_t pos = result.find(placeholder);
        // Numbers must be used without gaps. '{1} {3}' with an empty text2 passes the check above,
        // but filling ends at the missing "{2}" and "{3}" stays in the message.
        if (pos == std::string::npos) break;
        result.replace(pos, 3, args[k]);
    }
    return result;
}

// Existing CR LF pairs are dropped first, with nothing put in their place, then new breaks are
// inserted while walking the text. Lone CR or LF characters are kept.
std::string BreakLines(std::string_view text, int width) {
    std::string s;
    s.reserve(text.size() + text.size() / 4);
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
            ++k;
            continue;
        }
        s += text[k];
    }

    // 1-based positions, as the rule is stated: i walks, b is the latest
    // separator since the last break, c the last break.
    auto at = [&s](long p) { return s[static_cast<std::size_t>(p - 1)]; };
    auto length = [&s]() { return static_cast<long>(s.size()); };
    long n = 0, b = 0, c = 0;
    for (long i = 1; i <= length(); ++i) {
        if (IsWordSeparator(at(i))) b = i;
        // A break needs a line length within 4 of width, a separator at most 4 back and more than
        // 4 past the last break, and more than 3 characters to go. 'alpha beta gamma delta' with
        // width 10 first breaks at i = 7: n is 6, b is 6, c is 0 and 15 characters remain, so
        // "alpha" ends the first line.
        if (std::labs(n - width) < 5 && b > 0 && std::labs(b - i) < 5 && std::labs(b - c) > 4 &&
            std::labs(i - length()) > 3) {
            // Only a space is swallowed by the break; a separator such as "-" or "," stays at the
            // end of its line. The loop then moves past further separators so that the new line
            // does not begin with one.
            if (at(b) == ' ') s.erase(static_cast<std::size_t>(b - 1), 1);
            while (b <= length() && IsWordSeparator(at(b)))
                ++b;
            if (b >= length()) break;
            s.insert(static_cast<std::size_t>(b - 1), "\r\n");
            // The text has grown by the inserted CR LF, so i takes an extra step. Clearing b makes
            // the next break wait for a new separator.
            ++i;
            n = 0;
            c = b;
            b = 0;
        }
        ++n;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Searching and counting

int CharPos(char ch, std::string_view text) {
    if (text.empty()) return 0;
    const void* hit = std::memchr(text.data(), static_cast<unsigned char>(ch), text.size());
    return hit ? static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

int FindLastSubText(std::string_view sub, std::string_view text) {
    const std::size_t m = sub.size();
    if (m == 0 || text.size() < m) return 0;
    // Offsets run from size - m down to 0; the decrement sits in the condition because i is
    // unsigned. "aa" in "aaa" gives 2.
    for (std::size_t i = text.size() - m + 1; i-- > 0;) {
        if (TextEquals(sub, text.substr(i, m))) return static_cast<int>(i + 1);
    }
    return 0;
}

// Continues behind each hit, so hits do not overlap: "aa" occurs twice in "aaaa". A start past the
// end makes FindSubText return 0, which ends the loop.
int CountSubText(std::string_view sub, std::string_view text, bool caseSensitive) {
    if (sub.empty()) return 0;
    const std::uint8_t flag = SearchFlag(caseSensitive);
    int count = 0;
    for (int pos = FindSubText(sub, text, 1, flag); pos > 0;
         pos = FindSubText(sub, text, pos + static_cast<int>(sub.size()), flag))
        ++count;
    return count;
}

bool ContainsAnyText(const std::vector<std::string>& texts, std::string_view text) {
    for (const std::string& t : texts)
        if (FindSubText(t, text, 1, 0) > 0) return true;
    return false;
}

int FirstDifference(std::string_view a, std::string_view b, bool caseSensitive) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool same = caseSensitive ? a[i] == b[i] : AnsiLowerChar(a[i]) == AnsiLowerChar(b[i]);
        if (!same) return static_cast<int>(i + 1);
    }
    return a.size() == b.size() ? -1 : static_cast<int>(n + 1);
}

// ---------------------------------------------------------------------------
// Editing

std::string WithTrailingBackslash(std::string_view text) {
    std::string result(text);
    // An empty text stays empty, as a lone "\" would turn "no path" into a root path.
    if (!result.empty() && result.back() != '\\') result += '\\';
    return result;
}

std::string WithoutTrailingBackslash(std::string_view text) {
    if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    return std::string(text);
}

// An empty result means there was nothing to collapse, so the caller must then keep its own text.
// A leading pair collapses too: '\\srv\a' becomes '\srv\a'.
std::string CollapseDoubleBackslashes(std::string_view text) {
    if (text.find("\\\\") == std::string_view::npos) return {};
    // Replacing "\\" until none is left leaves one "\" of every run.
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (!(c == '\\' && !result.empty() && result.back() == '\\')) result += c;
    return result;
}

std::string CutAtDoubleSlash(std::string_view text) {
    return std::string(text.substr(0, text.find("//")));
}

std::string RemoveAmpersands(std::string_view text) {
    return RemoveChar(text, '&');
}

std::string RemoveChar(std::string_view text, char ch) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != ch) result += c;
    return result;
}

std::string RemoveTexts(std::string_view text, const std::vector<std::string>& texts) {
    std::string current(text);
    // Each text is removed from what the previous ones left, so their order can matter. Within one
    // pass the scan never goes back: removing "ab" from "aabb" leaves "ab".
    for (const std::string& pattern : texts) {
        const std::size_t m = pattern.size();
        if (m == 0 || current.size() < m) continue;
        std::string next;
        next.reserve(current.size());
        std::size_t i = 0;
        while (i < current.size()) {
            bool hit = i + m <= current.size();
            for (std::size_t k = 0; hit && k < m; ++k)
                hit = AnsiUpperChar(current[i + k]) == AnsiUpperChar(pattern[k]);
            if (hit) {
                i += m;
            } else {
                next += current[i++];
            }
        }
        current = std::move(next);
    }
    return current;
}

std::string StripControlChars(std::string_view text, bool nulOnly) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        const bool drop = c == '\0' || (!nulOnly && (c == '\n' || c == '\r' || c == '\t'));
        if (!drop) result += c;
    }
    return Trim(result);
}

std::string BoolToText(int b) {
    return b == 1 ? "True" : "False";
}

// ---------------------------------------------------------------------------
// Case

bool IsAllUpperCase(std::string_view text) {
    bool letter = false;
    for (char c : text) {
        if (AnsiUpperChar(c) != c) return false;
        if (AnsiLowerChar(c) != c) letter = true;
    }
    return letter;
}

bool IsAllLowerCase(std::string_view text) {
    bool letter = false;
    for (char c : text) {
        if (AnsiLowerChar(c) != c) return false;
        if (AnsiUpperChar(c) != c) letter = true;
    }
    return letter;
}

std::string CapitalizeText(std::string_view text) {
    std::string result = AnsiLowerCase(TrimView(text));
    if (!result.empty()) result[0] = AnsiUpperChar(result[0]);
    return result;
}

std::string NormalizeCaption(std::string_view text) {
    std::string result = Trim(text);
    if (!result.empty() && result[0] == '&') result.erase(0, 1);
    // Both tests run before the text is changed. Mixed case is left alone: '&OPEN FILE' gives
    // 'Open file', 'open' gives 'Open', and 'Open File' stays. Only an "&" at the very start is
    // removed.
    const bool upper = IsAllUpperCase(result);
    const bool lower = IsAllLowerCase(result);
    if (upper) result = AnsiLowerCase(result);
    if ((upper || lower) && !result.empty()) result[0] = AnsiUpperChar(result[0]);
    return result;
}

// ---------------------------------------------------------------------------
// Names and paths

std::string ExtractBareFileName(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name);
    // Cuts where the last extension first occurs, ignoring case: in 'b.txt.txt' the extension
    // ".txt" is found at position 2, leaving "b". The search succeeds at the last dot at the
    // latest, so pos is at least 1.
    const int pos = FindSubText(name.substr(dot), name, 1, 0);
    return std::string(name.substr(0, static_cast<std::size_t>(pos - 1)));
}

std::string ExpandEnvironmentText(std::string_view text, const TEnvironmentLookup& lookup) {
    constexpr std::size_t kBufferSize = 1024; // terminating zero included
    std::string expanded;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            expanded += text[i++];
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close != std::string_view::npos) {
            const std::string_view name = text.substr(i + 1, close - i - 1);
            std::optional<std::string> value;
            // "%%" has an empty name and is kept as it stands, as is every name when lookup is an
            // empty function. Inserted values are not scanned again for further names.
            if (!name.empty() && lookup) value = lookup(name);
            // A known name gives its value; an unknown one stands whole, its
            // closing "%" included, and the scan goes on after it.
            expanded += value ? std::string_view(*value) : text.substr(i, close - i + 1);
            i = close + 1;
            continue;
        }
        // A "%" without a closing one stays as it is.
        expanded += text[i++];
    }
    // The limit applies to the full expansion, before trimming and the cut at "#": 1023 bytes
    // still fit, 1024 give an empty result.
    if (expanded.size() + 1 > kBufferSize) return {};
    const std::string_view trimmed = TrimView(expanded);
    return std::string(trimmed.substr(0, trimmed.find('#')));
}

std::string ExpandEnvironmentText(std::string_view text) {
    // Fetched once and held until the expansion ends, so all names of the text are looked up in
    // the same environment object.
    const auto environment = win::CurrentEnvironment();
    return ExpandEnvironmentText(text, [&](std::string_view name) -> std::optional<std::string> {
        if (const std::string* value = environment->Find(name)) return *value;
        return std::nullopt;
    });
}

// Runs of separators give no empty words, but the piece after the last separator is kept even when
// empty unless lettersOnly is set: 'a b ' gives "a", "b" and "". With lettersOnly, a word needs at
// least one letter.
TStringList SplitWords(std::string_view text, bool trim, bool lettersOnly) {
    TStringList words;
    auto addWord = [&](std::string_view word, bool last) {
        if (trim) word = TrimView(word);
        if (lettersOnly && !HasLetter(word)) return;
        if (word.empty() && !(last && !lettersOnly)) return;
        words.Add(std::string(word));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsWordSeparator(text[i])) {
            addWord(text.substr(start, i - start), false);
            start = i + 1;
        }
    }
    addWord(text.substr(start), true);
    return words;
}

TStringList SplitPathComponents(std::string_view path) {
    constexpr int kMaxComponents = 1001;
    TStringList parts;
    std::string_view rest = path;
    const std::size_t drive = path.find(":\\");
    // What precedes ":\" becomes the first component, without the colon: 'C:\a\\b' gives "C", "a",
    // "b". It does not count towards kMaxComponents.
    if (drive != std::string_view::npos && drive > 0) {
        parts.Add(std::string(path.substr(0, drive)));
        rest = path.substr(drive + 2);
    }
    int taken = 0;
    std::size_t start = 0;
    while (start <= rest.size() && taken < kMaxComponents) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos) end = rest.size();
        // Leading, trailing and doubled backslashes produce empty pieces, which are skipped and
        // not counted.
        if (end > start) {
            parts.Add(std::string(rest.substr(start, end - start)));
            ++taken;
        }
        start = end + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------
// String lists

std::string JoinLines(const TStringList* list, std::string_view separator) {
    std::string result;
    if (!list) return result;
    for (int i = 0; i < list->Count(); ++i) {
        if (i > 0) result += separator;
        result += (*list)[i];
    }
    return result;
}

int IndexOfText(const TStringList* list, std::string_view text, int skipIndex) {
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (i != skipIndex && TextEquals((*list)[i], text)) return i;
    return -1;
}

// Here the lines are searched for in text; IndexOfLineContaining searches for text in the lines.
// An empty line never counts as found.
int IndexOfLineInText(const TStringList* list, std::string_view text, bool caseSensitive) {
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (FindSubText((*list)[i], text, 1, SearchFlag(caseSensitive)) > 0) return i;
    return -1;
}

int IndexOfLineContaining(const TStringList* list, std::string_view text, bool caseSensitive,
                          int skipIndex) {
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (i != skipIndex && FindSubText(text, (*list)[i], 1, SearchFlag(caseSensitive)) > 0)
            return i;
    return -1;
}

int CountMatchingLines(const TStringList* list, std::string_view text, int mode) {
    // Mode 0 counts lines equal to text, mode 1 lines containing it; another mode gives 0. An
    // empty text matches empty lines in mode 0 and nothing in mode 1.
    if (!list || (mode != 0 && mode != 1)) return 0;
    int count = 0;
    for (const std::string& line : *list) {
        const bool hit = mode == 1 ? FindSubText(text, line, 1, 0) > 0 : TextEquals(line, text);
        if (hit) ++count;
    }
    return count;
}

int CountMaskMatches(const TStringList* list, std::string_view mask) {
    if (!list) return 0;
    try {
        // Built once for all lines; a mask that cannot be read raises here and ends in the handler
        // below.
        const TFileMask fileMask(mask);
        int count = 0;
        for (const std::string& line : *list)
            if (fileMask.Matches(line)) ++count;
        return count;
    } catch (const EMaskException&) {
        return 0;
    }
}

int IndexOfShortestLine(const TStringList* list) {
    if (!list || list->Count() == 0) return -1;
    // Only a strictly shorter line replaces the best one, so the first of several equally short
    // lines wins.
    int best = 0;
    for (int i = 1; i < list->Count(); ++i)
        if ((*list)[i].size() < (*list)[best].size()) best = i;
    return best;
}

void RemoveEmptyLines(TStringList& list) {
    // Runs backwards so that a deletion does not shift the lines still to be visited.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i].empty()) list.Delete(i);
}

void SortAndRemoveDuplicates(TStringList& list) {
    if (list.Count() < 2) return;
    list.Sort();
    // Lines equal in lower case sort next to each other.
    for (int i = list.Count() - 1; i >= 1; --i)
        if (AnsiSameText(list[i], list[i - 1])) list.Delete(i);
}

// Keeps the first occurrence of each line and the order of the list. The sorted copy serves as an
// index and taken marks the entries already met: 'b', 'a', 'b' keeps "b" and "a", as the second
// "b" finds its entry taken.
void RemoveDuplicateLines(TStringList& list) {
    TStringList firsts;
    firsts.AddStrings(list);
    SortAndRemoveDuplicates(firsts);
    // Sized after the duplicates are gone, because the positions Find returns refer to the reduced
    // copy.
    std::vector<bool> taken(static_cast<std::size_t>(firsts.Count()), false);
    for (int i = 0; i < list.Count();) {
        int at = 0;
        if (firsts.Find(list[i], at) && !taken[static_cast<std::size_t>(at)]) {
            taken[static_cast<std::size_t>(at)] = true;
            ++i;
        } else {
            // i stays put, since the next line moves into the freed place.
            list.Delete(i);
        }
    }
}

std::string CleanMemo(std::string_view memoText) {
    TStringList lines;
    lines.SetText(memoText);
    for (int i = lines.Count() - 1; i >= 0; --i)
        if (TrimView(lines[i]).empty()) lines.Delete(i);
    // Lines are compared here with their outer blanks still on, as trimming comes afterwards.
    // RemoveDuplicateLines keeps the memo's line order, which SortAndRemoveDuplicates would not.
    RemoveDuplicateLines(lines);
    for (int i = 0; i < lines.Count(); ++i)
        lines.Put(i, Trim(lines[i]));
    return Trim(JoinLines(&lines, "\r\n"));
}
