#include "AnsiText.h"

#include <algorithm>
#include <array>

namespace {

struct TCaseTables {
    std::array<unsigned char, 256> upper;
    std::array<unsigned char, 256> lower;
};

constexpr TCaseTables MakeCaseTables() {
    TCaseTables t{};
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    auto pair = [&t](int capital, int small) {
        t.upper[small] = static_cast<unsigned char>(capital);
        t.lower[capital] = static_cast<unsigned char>(small);
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) pair(c, c + 0x20);
    pair(0x8A, 0x9A);
    pair(0x8C, 0x9C);
    pair(0x8E, 0x9E);
    pair(0x9F, 0xFF);
    return t;
}

constexpr TCaseTables kCase = MakeCaseTables();

inline unsigned char Lower1252(unsigned char c) {
    return kCase.lower[c];
}

template <typename Map> std::string MapBytes(std::string_view text, Map map) {
    std::string result(text);
    for (char& c : result)
        c = map(c);
    return result;
}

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

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpperChar(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return CompareLengths(a.size(), b.size());
}

char AnsiUpperChar(char c) {
    return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
}
char AnsiLowerChar(char c) {
    return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
}
std::string AnsiUpperCase(std::string_view text) {
    return MapBytes(text, AnsiUpperChar);
}
std::string AnsiLowerCase(std::string_view text) {
    return MapBytes(text, AnsiLowerChar);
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
        if (a[i] == b[i]) continue;
        const bool aIsLower = AnsiUpperChar(a[i]) != a[i];
        return aIsLower ? -1 : 1;
    }
    return 0;
}

std::string_view TrimView(std::string_view text) {
    std::size_t first = 0, last = text.size();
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
