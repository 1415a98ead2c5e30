/*
 * Converts between 8-bit text, UTF-16 and UTF-8, with UTF-16 as the middle step between the other
 * two. One process-wide code page holds a 256-entry table for decoding and a reverse map built
 * from it for encoding. The conversions that read the page hold gLock shared and a change of page
 * holds it alone, so no conversion sees the table or map half replaced. The conversions between
 * UTF-16 and UTF-8 use no shared state and take no lock.
 */
#include "AnsiCodePage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace win {
namespace {

using Table = std::array<char16_t, 256>;

// Windows maps the five unassigned bytes of 1252 to the C1 controls of the
// same value, so every byte has a character and round trips.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Starts with every byte equal to its code point, then replaces 0x80..0x9F: 0xE9 stays U+00E9,
// while 0x80 becomes U+20AC.
Table MakeCp1252() {
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i)
        t[0x80 + i] = kCp1252High[i];
    return t;
}

// Decodes each byte on its own to fill the table. On false `t` may be partly filled, so it must
// not be the table in use.
bool MakeTableWithIconv(const std::string& name, Table& t) {
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool ok = true;
    for (int i = 0; i < 256 && ok; ++i) {
        char in = static_cast<char>(i);
        unsigned char out[8] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        // Returns the converter to its initial state, so that a failed or stateful byte cannot
        // affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
            if (errno == EINVAL) { // the lead byte of a longer sequence
                ok = false;
                break;
            }
            t[i] = static_cast<char16_t>(i); // unassigned byte: keep its value
            continue;
        }
        // An entry holds one UTF-16 unit, so a byte that gives a surrogate pair, or nothing, rules
        // the page out.
        if (sizeof out - ol != 2) ok = false; // not a single-byte page
        t[i] = static_cast<char16_t>(out[0] | (out[1] << 8));
    }
    iconv_close(cd);
    return ok;
}

struct CodePage {
    std::string name = "CP1252";
    Table toUnicode = MakeCp1252();
    std::unordered_map<char16_t, unsigned char> fromUnicode;

    // Must run after each change of toUnicode. Bytes below 0x80 are left out because Utf16ToAnsi
    // copies those characters without a lookup. emplace keeps an existing entry, so of two bytes
    // with the same character the lower one is used for encoding.
    void BuildReverse() {
        fromUnicode.clear();
        for (int i = 0x80; i < 256; ++i)
            fromUnicode.emplace(toUnicode[i], static_cast<unsigned char>(i));
    }
};

std::shared_mutex gLock;
// Built on first use, with the reverse map filled before a caller can see the page.
CodePage& Current() {
    static CodePage cp = [] {
        CodePage c;
        c.BuildReverse();
        return c;
    }();
    return cp;
}

// Picks the length by the size of the code point: U+20AC is below 0x10000 and gives the three
// bytes E2 82 AC. Surrogates are not checked here; Utf16ToUtf8 replaces them first.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

bool SetAnsiCodePage(const std::string& name) {
    Table t{};
    // The table is built in a local before the lock is taken: a rejected name changes nothing, and
    // conversions do not wait for iconv.
    if (!MakeTableWithIconv(name, t)) return false;
    std::unique_lock lock(gLock);
    CodePage& cp = Current();
    cp.name = name;
    cp.toUnicode = t;
    cp.BuildReverse();
    return true;
}

const std::string& AnsiCodePageName() {
    std::shared_lock lock(gLock);
    return Current().name;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::shared_lock lock(gLock);
    const Table& t = Current().toUnicode;
    std::u16string out;
    out.resize(ansi.size());
    for (size_t i = 0; i < ansi.size(); ++i)
        out[i] = t[static_cast<unsigned char>(ansi[i])];
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, bool* lossy) {
    std::shared_lock lock(gLock);
    const CodePage& cp = Current();
    std::string out;
    out.reserve(text.size());
    bool lost = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        auto it = cp.fromUnicode.find(c);
        if (it != cp.fromUnicode.end()) {
            out += static_cast<char>(it->second);
        } else {
            out += '?';
            lost = true;
            // A surrogate pair is one character, so one '?'.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000)
                ++i;
        }
    }
    if (lossy) *lossy = lost;
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// A rejected sequence uses up only its first byte and gives one U+FFFD, then decoding goes on at
// the next byte. A text ending in the cut sequence E2 82 therefore gives two U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s, bool* lossy) {
    std::u16string out;
    out.reserve(s.size());
    bool lost = false;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        int extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            lost = true;
            ++i;
            continue;
        }
        // The last continuation byte must lie inside the text, or the loop below would read past
        // its end.
        if (extra && i + extra >= s.size()) {
            out += u'\uFFFD';
            lost = true;
            ++i;
            continue;
        }
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        // The smallest code point for each number of extra bytes. Longer forms than needed are
        // refused: C0 80 decodes to 0, which is below 0x80.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (bad || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\uFFFD';
            lost = true;
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            // The reverse of the pair formula: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten, 0x200, give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    if (lossy) *lossy = lost;
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    return Utf16ToUtf8(AnsiToUtf16(ansi));
}

std::string Utf8ToAnsi(std::string_view utf8, bool* lossy) {
    bool lost1 = false, lost2 = false;
    // Either step can lose something: the first on malformed UTF-8, the second on characters that
    // the code page does not have.
    std::string out = Utf16ToAnsi(Utf8ToUtf16(utf8, &lost1), &lost2);
    if (lossy) *lossy = lost1 || lost2;
    return out;
}

} // namespace win
