/*
 * Compares, folds and trims texts byte by byte, with fixed rules that ignore the host's locale.
 * The ASCII functions fold through the inline helpers of the header, the ANSI ones through a
 * 256-entry table. All comparisons work on unsigned bytes and fall back on length when one text is
 * a prefix of the other.
 */
#include "AnsiText.h"

#include <algorithm>

namespace {

inline unsigned char Lower1252(unsigned char c) {
    return win::kAnsiCase.lower[c];
}

template <typename Map> std::string MapBytes(std::string_view text, Map map) {
    std::string result(text);
    for (char& c : result)
        c = map(c);
    return result;
}

// Compares instead of subtracting, since an unsigned difference would wrap when a is the shorter.
int CompareLengths(std::size_t a, std::size_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

std::string UpperCase(std::string_view text) {
    return MapBytes(text, AsciiUpperChar);
}
std::string LowerCase(std::string_view text) {
    return MapBytes(text, AsciiLowerChar);
}

// Folding to upper case decides where the characters between "Z" and "a" sort: "_" (0x5F) comes
// after "B" (0x42) here, but before "b" (0x62) in AnsiCompareText.
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpperChar(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return CompareLengths(a.size(), b.size());
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Lower1252(static_cast<unsigned char>(a[i]));
        const unsigned char y = Lower1252(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return CompareLengths(a.size(), b.size());
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
    if (const int folded = AnsiCompareText(a, b); folded != 0) return folded;
    // Equal but for case: the first byte that differs decides, lower case first.
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Both texts have the same length here, as AnsiCompareText returned 0, so indexing b is in
        // range. For "aB" and "Ab" the first byte decides and the result is -1.
        if (a[i] == b[i]) continue;
        const bool aIsLower = AnsiUpperChar(a[i]) != a[i];
        return aIsLower ? -1 : 1;
    }
    return 0;
}

std::string_view TrimView(std::string_view text) {
    std::size_t first = 0, last = text.size();
    // The unsigned cast keeps bytes from 0x80 up: as signed chars they would be negative and be
    // trimmed as blanks. A text of blanks alone ends with first equal to last and gives an empty
    // view.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
    std::size_t last = text.size();
    while (last > 0 && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(0, last));
}
