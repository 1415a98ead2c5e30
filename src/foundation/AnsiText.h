#pragma once
// Case rules and comparisons of 8-bit texts that must never follow the host's
// locale: stored ids, sort orders and files depend on them. Four of the
// program's comparisons live here, each under its own name:
//   - ASCII folding (the run-time library's LowerCase, UpperCase, CompareText);
//   - the "system ANSI" case mapping, one fixed Windows-1252 rule
//     (AnsiLowerCase, AnsiUpperCase);
//   - the "locale" comparison of names and of string-list sorting, built on
//     that same rule (AnsiCompareText, AnsiCompareStr).
// The fifth, the fixed 1251 table of TextEquals, is in StringToolsUnit; file
// masks are in FileMask.
#include "AnsiCase.h"

#include <string>
#include <string_view>

// --- ASCII folding: only "a".."z" and "A".."Z" change.

inline char AsciiUpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char AsciiLowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Ordinal comparison with ASCII letters folded to upper case; a text that is
// a prefix of the other comes first. <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}

// --- The Windows-1252 case rule of the platform layer (AnsiCase.h).

using win::AnsiLowerCase;
using win::AnsiLowerChar;
using win::AnsiUpperCase;
using win::AnsiUpperChar;

// --- The "locale" comparison: the bytes compared after the Windows-1252
// lower-case mapping, shorter text first on a common prefix. AnsiCompareStr
// is its case-sensitive form: texts that differ only in case order with the
// lower-case letter first at the first difference ("a" < "A" < "b").
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
// AnsiCompareText(a, b) == 0.
using win::AnsiSameText;

// --- Trimming as the run-time library does it: every byte up to and
// including the space (control characters too) is removed at the ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
