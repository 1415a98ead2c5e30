#pragma once
// The case rule of 8-bit texts: one fixed Windows-1252 rule, never the host
// locale (stored ids, file names and sort orders depend on it). It changes
// the ASCII letters, the accented letters 0xC0..0xDE / 0xE0..0xFE (without the
// signs 0xD7 and 0xF7), and the pairs 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E,
// 0x9F/0xFF. 0xDF and 0xB5 have no capital of their own in the code page and
// stay.
#include <array>
#include <string>
#include <string_view>

namespace win {

struct TAnsiCaseTables {
    std::array<unsigned char, 256> upper;
    std::array<unsigned char, 256> lower;
};

constexpr TAnsiCaseTables MakeAnsiCaseTables() {
    TAnsiCaseTables t{};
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

inline constexpr TAnsiCaseTables kAnsiCase = MakeAnsiCaseTables();

inline char AnsiUpperChar(char c) {
    return static_cast<char>(kAnsiCase.upper[static_cast<unsigned char>(c)]);
}
inline char AnsiLowerChar(char c) {
    return static_cast<char>(kAnsiCase.lower[static_cast<unsigned char>(c)]);
}

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Equal after case folding (the same length, then byte by byte).
bool AnsiSameText(std::string_view a, std::string_view b);

} // namespace win
