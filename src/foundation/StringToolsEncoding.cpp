/*
 * Turns registry paths, plain texts, files and moments into the forms that are shown, exported,
 * sent or compared. The functions keep no state between calls: they build new strings and share
 * only the constant tables at the top. Registry names go through FindRoot, and the escaping
 * functions ask an entity lookup about one byte at a time. The digests run through a Crypto++
 * filter chain that ends in a string. The entity and width tables assume one byte per character,
 * in code page 1252.
 */
#include "StringToolsEncoding.h"

#include "AnsiText.h"
#include "StringToolsUnit.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

namespace {

struct TRootName {
    win::HKEY Root;
    const char* Name;
    const char* Short;
};

constexpr TRootName kRoots[] = {
    {win::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {win::HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {win::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {win::HKEY_USERS, "HKEY_USERS", "HKUS"},
    {win::HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
    {win::HKEY_DYN_DATA, "HKEY_DYN_DATA", "HKDD"},
};

// Only the full names are compared, so "HKLM" gives nullptr. The result points into the constant
// table and is never freed.
const TRootName* FindRoot(std::string_view name) {
    for (const TRootName& r : kRoots)
        if (TextEquals(name, r.Name)) return &r;
    return nullptr;
}

struct TWordShort {
    const char* Word;
    const char* Short;
};

// These are compared with whole path components, so "Windows" is shortened but "Windows NT" is
// not, and the order of the rows does not matter.
constexpr TWordShort kWordShorts[] = {
    {"Software", "Soft"},         {"Hardware", "HWare"},
    {"Microsoft", "MSoft"},       {"Windows", "Win"},
    {"CurrentVersion", "CurVer"}, {"System", "Sys"},
    {".Default", ".Def"},         {"Default", "Def"},
    {"Environment", "Env"},       {"SessionInformation", "SesInfo"},
};

struct TGroupPrefix {
    const char* Prefix;
    // When false, the prefix counts only at the very start of the path, right behind the removed
    // root; when true, at any depth.
    bool Anywhere;
};

// The first match wins, so a longer prefix must stand before the shorter one it begins with. If
// "\Software\" came first, an uninstall key would be grouped under "Microsoft\Windows\..." instead
// of the program's own name.
constexpr TGroupPrefix kGroupPrefixes[] = {
    {"\\Applications\\", true},
    {"\\Apps\\", true},
    {"\\Fonts\\", true},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\", false},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\", false},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", false},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts", false},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\", false},
    {"\\Software\\Microsoft\\Shared Tools\\", false},
    {"\\Software\\Microsoft\\Windows\\CurrentVersion\\", false},
    {"\\Software\\Microsoft\\Windows NT\\CurrentVersion\\", false},
    {"\\Software\\", false},
};

// Entities of the HTML export, by byte of code page 1252.
const char* HtmlEntity(unsigned char c) {
    // A null result tells HtmlEscape to copy the byte unchanged. Since "&" is itself replaced,
    // escaping a text twice turns "&amp;" into "&amp;amp;".
    switch (c) {
    case '&':
        return "&amp;";
    case '\'':
        return "&#39;";
    case 0xB4:
    case '`':
        return "&acute;";
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    // Browsers collapse runs of plain spaces; non-breaking ones keep their number, but also
    // prevent a line break there.
    case ' ':
        return "&nbsp;";
    case 0x88:
        return "&circ;";
    case 0xA9:
        return "&copy;";
    case 0xAE:
        return "&reg;";
    case 0x92:
        return "&rsquo;";
    case 0x91:
        return "&lsquo;";
    case 0x93:
        return "&ldquo;";
    case 0x94:
        return "&rdquo;";
    case 0x80:
        return "&euro;";
    case 0xA2:
        return "&cent;";
    case 0xA3:
        return "&pound;";
    case 0xA5:
        return "&yen;";
    case 0xA7:
        return "&sect;";
    default:
        return nullptr;
    }
}

// The acute accent and the backtick share the apostrophe's entity, so the three cannot be told
// apart in the output. As in HtmlEntity, null means that the byte stays as it is.
const char* XmlEntity(unsigned char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '\'':
    case 0xB4:
    case '`':
        return "&apos;";
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// Pixel widths of the default font, by byte of code page 1252.
constexpr std::array<unsigned char, 256> MakeWidths() {
    std::array<unsigned char, 256> w{};
    // Bytes that none of the sets below names keep this width.
    for (auto& x : w)
        x = 3;
    auto set = [&w](const char* chars, unsigned char width) {
        // The terminating zero ends the walk, so byte 0 cannot be given a width here. A character
        // listed in two sets would take the width of the later one.
        for (const char* p = chars; *p; ++p)
            w[static_cast<unsigned char>(*p)] = width;
    };
    set("ijl|", 2);
    set("frI.,-[]!&();: `\xB4\xA8", 3);
    set("*{}", 4);
    set("syzJ/\\\"", 5);
    set("abcdeghknopquvFL0123456789=?^_<>$\xE5\xE4\xF6\xA4\xA3\x80\xA7", 6);
    set("ABCEKPSTVXYZ#~\xC5\xC4", 7);
    set("mwDGHNOQRU%\xD6\xBD", 8);
    set("M", 9);
    set("W@", 11);
    return w;
}

constexpr std::array<unsigned char, 256> kWidths = MakeWidths();

// Fixed English names, because mail dates must not follow the process locale. The order is that of
// tm_wday and tm_mon, which count from Sunday = 0 and January = 0.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// |v| of a 32-bit value read as signed, computed without signed overflow.
std::uint32_t AbsOfSigned(std::uint32_t v) {
    // Subtraction from unsigned zero wraps: 0xFFFFFFFF gives 1, and 0x80000000, which has no
    // positive counterpart, gives itself.
    return (v & 0x80000000u) ? 0u - v : v;
}

void AppendHex8(std::string& out, std::uint32_t v) {
    // Eight digits and the terminating zero; only the digits are appended.
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(v));
    out.append(buffer, 8);
}

} // namespace

std::string RootKeyToName(win::HKEY root) {
    for (const TRootName& r : kRoots)
        if (r.Root == root) return r.Name;
    return {};
}

win::HKEY RootKeyFromName(std::string_view name) {
    const TRootName* r = FindRoot(name);
    return r ? r->Root : win::HKEY_LOCAL_MACHINE;
}

bool IsRootKeyName(std::string_view name) {
    return FindRoot(name) != nullptr;
}

std::string AbbreviateRegPath(std::string_view path, bool keepWords) {
    TStringList parts = SplitPathComponents(path);
    std::string out;
    for (int i = 0; i < parts.Count(); ++i) {
        const std::string& part = parts[i];
        const char* shortForm = nullptr;
        // Only the first component can be a root name, and it is not looked up among the common
        // words. "HKEY_LOCAL_MACHINE\Software\Microsoft" becomes "HKLM\Soft\MSoft\", or
        // "HKLM\Software\Microsoft\" with keepWords.
        if (i == 0) {
            if (const TRootName* r = FindRoot(part)) shortForm = r->Short;
        } else if (!keepWords) {
            for (const TWordShort& w : kWordShorts)
                if (TextEquals(part, w.Word)) {
                    shortForm = w.Short;
                    break;
                }
        }
        out += shortForm ? std::string_view(shortForm) : std::string_view(part);
        out += '\\';
    }
    return out;
}

// For "HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Foo" the root is cut
// off, the Uninstall prefix matches at position 1 and "Foo" remains. A path that fits no prefix is
// returned whole, without its root.
std::string RegPathGroupName(std::string_view path, std::string_view valueName) {
    // Drop the root name, and under HKEY_USERS the user's id too, keeping the
    // "\" in front of the rest.
    std::size_t cut = path.find('\\');
    std::string_view rest = cut == std::string_view::npos ? std::string_view() : path.substr(cut);
    if (TextEquals(path.substr(0, cut == std::string_view::npos ? path.size() : cut),
                   "hkey_users") &&
        !rest.empty()) {
        // The search starts behind the leading "\", so that "\S-1-5-18\Software" is cut at the
        // second one and leaves "\Software".
        std::size_t next = rest.find('\\', 1);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    // The prefixes mostly end in "\"; with one added here, a path that stops at the prefix key
    // itself still matches and then falls back to valueName.
    std::string full = WithTrailingBackslash(rest);

    std::string group = full;
    for (const TGroupPrefix& g : kGroupPrefixes) {
        // Positions count from 1 and 0 means not found, hence the "pos - 1" when the text behind
        // the prefix is taken.
        int pos = FindSubText(g.Prefix, full, 1, 0);
        if (pos == 0 || (!g.Anywhere && pos != 1)) continue;
        group = Trim(std::string_view(full).substr(pos - 1 + std::string_view(g.Prefix).size()));
        if (group.empty()) group.assign(valueName);
        break;
    }
    return WithoutTrailingBackslash(group);
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (const char* e = HtmlEntity(static_cast<unsigned char>(c)))
            out += e;
        else
            out += c;
    }
    return out;
}

std::string XmlEscape(std::string_view text, bool drop) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (const char* e = XmlEntity(static_cast<unsigned char>(c))) {
            if (!drop) out += e;
        } else {
            out += c;
        }
    }
    return out;
}

std::string BrToLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The length test comes first and keeps the three look-aheads inside the text. Only the
        // bare four-character tag counts: "<br/>" and "<br >" are copied unchanged.
        if (i + 4 <= text.size() && text[i] == '<' && AsciiLowerChar(text[i + 1]) == 'b' &&
            AsciiLowerChar(text[i + 2]) == 'r' && text[i + 3] == '>') {
            out += "\r\n";
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string EncodeQueryText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte such as 0xE4 would be negative and index kHex out of range.
        // As unsigned it gives "%E4"; a space gives "%20", not "+".
        unsigned char c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string MailDate(std::time_t moment) {
    std::tm local{};
    // A moment that cannot be expressed as a calendar date gives an empty text.
    if (!localtime_r(&moment, &local)) return {};
    long offset = local.tm_gmtoff / 60; // minutes east of UTC
    char sign = offset < 0 ? '-' : '+';
    // The sign is written once, so hours and minutes are taken from the magnitude: -210 minutes
    // gives "-", 210 / 60 = 3 and 210 % 60 = 30, thus "-0330".
    long magnitude = std::labs(offset);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDayNames[local.tm_wday % 7], local.tm_mday, kMonthNames[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 60, magnitude % 60);
    return buffer;
}

std::string MailDateNow() {
    return MailDate(std::time(nullptr));
}

std::string Sha1OfText(std::string_view text) {
    std::string out;
    CryptoPP::SHA1 sha;
    // The source owns the chain of filters passed with new and deletes it, while sha and out are
    // only referenced and must outlive it, so they are declared first. With true for pumping, the
    // whole text has run through when the constructor returns, and out is complete.
    CryptoPP::StringSource source(
        reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
        new CryptoPP::HashFilter(sha,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), true)));
    return out;
}

std::string Sha1OfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string out;
    try {
        CryptoPP::SHA1 sha;
        CryptoPP::FileSource source(
            file, true,
            new CryptoPP::HashFilter(
                sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), true)));
    } catch (const CryptoPP::Exception&) {
        // A read error midway lands here, so a digest of part of the file is never returned.
        return {};
    }
    return out;
}

std::string KeyedTextDigest(std::string_view text, std::string_view key) {
    std::string all;
    all.reserve(2 * key.size() + text.size() + 12);
    // For the key "ab" and the text "x" the hashed bytes are "abxab2". Changing the order or the
    // length suffix changes every digest.
    all.append(key).append(text).append(key).append(std::to_string(key.size()));
    return Sha1OfText(all);
}

std::string Rot13(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Letters move half way round the alphabet, so a second call restores the text: "n" gives
        // (13 + 13) % 26 = 0, which is "a", and "a" gives "n". Other bytes stay.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return out;
}

std::string TextFingerprint(std::string_view text) {
    const std::string lower = AnsiLowerCase(text);
    // All arithmetic is on unsigned 32-bit values and relies on wrapping; a signed or wider type
    // would give other ids. An empty text skips the mixing and yields these starting values in
    // hexadecimal, "000001A200000213...".
    std::uint32_t h1 = 418, h2 = 531, h3 = 891, h4 = 616;
    for (int round = 0; round < 8; ++round) {
        for (char ch : lower) {
            const std::uint32_t c = static_cast<unsigned char>(ch);
            h1 = (h1 ^ c) << 2;
            h2 = (h2 + c) << 2;
            // The order of the steps matters: x takes the new h1 but the old h3, and h3 is
            // replaced only after h4 has used x.
            const std::uint32_t x = (h3 ^ c) + h1;
            h4 = (h4 ^ c) + x;
            h3 = (x + c) >> 1;
        }
    }
    std::string out;
    out.reserve(32);
    AppendHex8(out, h1);
    // The first word is written as it is, the other three as magnitudes of their signed reading;
    // this difference is part of the stored ids.
    AppendHex8(out, AbsOfSigned(h2));
    AppendHex8(out, AbsOfSigned(h3));
    AppendHex8(out, AbsOfSigned(h4));
    return out;
}

int EstimateTextWidth(std::string_view text) {
    int width = 0;
    // Spaces at the ends do not count. "Mill" gives 9 + 2 + 2 + 2 = 15.
    for (char c : TrimView(text))
        width += kWidths[static_cast<unsigned char>(c)];
    return width;
}

int TextWidthOf(TTextCanvas* canvas, std::string_view text) {
    if (!canvas) return 0;
    try {
        return canvas->TextWidth(text);
    } catch (...) {
        return EstimateTextWidth(text);
    }
}
