/*
 * Finds drive paths in running text where nothing marks a path's end. ExtractFileNames takes a
 * letter before ":\" as a start, and ReadPath reads on from there as far as name characters go,
 * often too far, since spaces count as such. AddDotVariants adds shorter readings that end at
 * earlier dots, CutAtExtensionEnd trims by the look of the extension, and PassesFinalFilter drops
 * entries with odd extensions. The dot variants must join the entries before the trimming, because
 * they too still carry surplus text.
 */
#include "FilenameExtractor.h"

#include "AnsiText.h"

#include <array>
#include <string>
#include <vector>

namespace {

// The first match wins, so a longer extension must stand before its own prefix: with "htm" ahead
// of "html", "a.html" would be cut to "a.htm". Entries must be lower case, as the upper-case form
// is derived from them.
constexpr std::array<std::string_view, 29> LongExtensions = {
    "class", "html", "java", "jpeg", "mpeg", "jude", "exe", "dll", "ocx", "vcx",
    "dat",   "inf",  "ini",  "reg",  "zip",  "rar",  "jar", "ace", "bmp", "ico",
    "tmp",   "jpg",  "gif",  "mp3",  "avi",  "txt",  "doc", "htm", "pdf"};

bool IsNameChar(char c) {
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return false;
    default:
        return true;
    }
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 1 upper-case letter, 2 lower-case letter, 0 anything else; the letters are
// the ASCII ones, so an accented character is case class 0.
int CaseClass(char c) {
    if (AsciiLowerChar(c) != c) return 1;
    if (AsciiUpperChar(c) != c) return 2;
    return 0;
}

// The path read from text[start] up to text[bound] inclusive; empty when no
// extension of two characters or more was reached.
std::string ReadPath(std::string_view text, std::size_t start, std::size_t bound) {
    // States: 0 drive letter, 1 colon, 2 backslash, 3 first character of a name, 4 rest of a name,
    // 5 after a dot, 6 inside an extension. Only state 6 sets noted, so a tail without an
    // extension is dropped: "C:\a.txt\b" gives "C:\a.txt".
    int state = 0;
    std::size_t noted = 0; // length of the candidate, 0 while none
    for (std::size_t i = start; i <= bound && i < text.size(); ++i) {
        const char c = text[i];
        bool stop = false;
        switch (state) {
        case 0:
            stop = !IsLetter(c);
            state = 1;
            break;
        case 1:
            stop = c != ':';
            state = 2;
            break;
        case 2:
            stop = c != '\\';
            state = 3;
            break;
        case 3:
            stop = !IsNameChar(c);
            state = 4;
            break;
        case 4:
            if (c == '\\')
                state = 3;
            else if (c == '.')
                state = 5;
            else
                stop = !IsNameChar(c);
            break;
        case 5:
            if (c != '.') {
                stop = !IsNameChar(c);
                state = 6;
            }
            break;
        case 6:
            if (c == '.')
                state = 5;
            else if (c == '\\')
                state = 3;
            else if (IsNameChar(c))
                noted = i - start + 1;
            else {
                // The forbidden character stays outside the path. Only here does a one-character
                // extension count: "C:\a.c" before a quote gives 6, but at the end of the text
                // noted stays 0.
                noted = i - start;
                stop = true;
            }
            break;
        }
        if (stop) break;
    }
    return std::string(text.substr(start, noted));
}

// Extensions longer than this (".manifest" has eight) are cut to it.
constexpr std::size_t MaxExtension = 8;

// Cuts the candidate after the longest extension kept and adds the variants
// that end at each earlier dot of its file name, cut the same way.
void AddDotVariants(std::string& candidate, std::vector<std::string>& variants) {
    const std::size_t slash = candidate.rfind('\\');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::vector<std::size_t> dots; // last to first
    for (std::size_t i = candidate.size(); i-- > nameStart;)
        if (candidate[i] == '.') dots.push_back(i);
    if (dots.empty()) return;
    if (candidate.size() > dots[0] + 1 + MaxExtension) candidate.resize(dots[0] + 1 + MaxExtension);
    std::vector<std::size_t> kept{dots[0]};
    // Of a run of dots only the last is kept, so the run yields a single variant.
    for (std::size_t i = 1; i < dots.size(); ++i)
        if (dots[i] + 1 >= candidate.size() || candidate[dots[i] + 1] != '.')
            kept.push_back(dots[i]);
    // Each variant ends before the dot kept[i - 1] and has its extension at kept[i]. In "C:\a.exe
    // b.txt" the dots are at 10 and 4, which gives "C:\a.exe b", later trimmed to "C:\a.exe".
    for (std::size_t i = 1; i < kept.size(); ++i) {
        std::string variant = candidate.substr(0, kept[i - 1]);
        if (variant.size() > kept[i] + 1 + MaxExtension) variant.resize(kept[i] + 1 + MaxExtension);
        while (!variant.empty() && variant.back() == '.')
            variant.pop_back();
        variants.push_back(std::move(variant));
    }
}

// Cuts the entry where its extension most plausibly ends; may add a variant
// with a three-character extension.
void CutAtExtensionEnd(std::string& entry, std::vector<std::string>& variants) {
    std::size_t p = entry.rfind('.');
    if (p == std::string::npos) return;
    if (p + 1 < entry.size() && entry[p + 1] == '~') ++p;
    const int caseClass = p + 1 < entry.size() ? CaseClass(entry[p + 1]) : 0;

    bool matched = false;
    if (caseClass != 0) {
        for (std::string_view extension : LongExtensions) {
            const std::string form = caseClass == 1 ? UpperCase(extension) : std::string(extension);
            if (entry.compare(p + 1, form.size(), form) == 0) {
                entry.resize(p + 1 + form.size());
                matched = true;
                break;
            }
        }
    }
    if (!matched) {
        bool digits = false;
        // A digit beyond the third place ends the extension unless two digits in a row came within
        // the first four; after such a pair, a non-digit ends it, as does a change of case class.
        // So ".abc1" becomes ".abc" and ".r00 x" becomes ".r00".
        for (std::size_t i = 1; p + i < entry.size(); ++i) {
            const char c = entry[p + i];
            if (IsDigit(c)) {
                if (i <= 4 && IsDigit(entry[p + i - 1])) digits = true;
                if (i > 3 && !digits) {
                    entry.resize(p + i);
                    break;
                }
            } else if (CaseClass(c) != caseClass || digits) {
                entry.resize(p + i);
                break;
            }
        }
    }
    // The cuts above keep the dot, so lastDot is always found. A longer extension gets a second
    // reading: "C:\a.html" also gives "C:\a.htm".
    const std::size_t lastDot = entry.rfind('.');
    if (entry.size() - lastDot - 1 > 3) variants.push_back(entry.substr(0, p + 4));
}

bool PassesFinalFilter(const std::string& entry) {
    if (!entry.empty() && entry.back() == '.') return false;
    const std::size_t dot = entry.rfind('.');
    if (dot == std::string::npos || (dot + 1 < entry.size() && entry[dot + 1] == '~')) return true;
    for (std::size_t i = dot + 1; i < entry.size(); ++i)
        if (!IsLetter(entry[i]) && !IsDigit(entry[i])) return false;
    return true;
}

} // namespace

std::unique_ptr<TStringList> ExtractFileNames(std::string_view text) {
    auto list = std::make_unique<TStringList>();
    if (text.empty()) return list;

    std::vector<std::size_t> starts;
    for (std::size_t at = text.find(":\\"); at != std::string_view::npos;
         at = text.find(":\\", at + 1))
        if (at > 0 && IsLetter(text[at - 1])) starts.push_back(at - 1);
    if (starts.empty()) return list;

    std::vector<std::string> entries;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The range includes the next path's drive letter. The text is not empty here, so size() -
        // 1 cannot wrap.
        const std::size_t bound = i + 1 < starts.size() ? starts[i + 1] : text.size() - 1;
        std::string candidate = ReadPath(text, starts[i], bound);
        if (!candidate.empty()) entries.push_back(std::move(candidate));
    }

    // Variants go to the end of the list; the entries are changed in place.
    std::vector<std::string> variants;
    // Variants gather in a vector of their own, since growing entries inside the loop would
    // invalidate the reference being edited.
    for (std::string& entry : entries)
        AddDotVariants(entry, variants);
    entries.insert(entries.end(), variants.begin(), variants.end());
    variants.clear();
    for (std::string& entry : entries)
        CutAtExtensionEnd(entry, variants);
    entries.insert(entries.end(), variants.begin(), variants.end());

    for (const std::string& entry : entries)
        if (PassesFinalFilter(entry)) list->Add(entry);
    return list;
}
