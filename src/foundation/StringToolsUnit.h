#pragma once
// Text comparison, search and message formatting. Texts are 8-bit ANSI
// bytes; positions are 1-based and 0 means "not found" unless said otherwise.
// Case-insensitive here means through UpperCaseTable unless a routine says
// "system case", which is the fixed Windows-1252 rule of AnsiText.h.
#include "StringList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Upper case of every byte: "a".."z" and the lower-case letters of code page
// 1251 map to their capitals, every other byte to itself. Fixed data, never
// taken from the locale.
extern const std::array<unsigned char, 256> UpperCaseTable;

inline unsigned char UpperOf(char c) {
    return UpperCaseTable[static_cast<unsigned char>(c)];
}

// --- Core routines: no allocation, no locale, no copies.

bool TextEquals(std::string_view a, std::string_view b);
// TextEquals after one trailing "\" is removed from each side.
bool SamePath(std::string_view a, std::string_view b);
// Position of sub in text at or after start (below 1 counts as 1);
// caseSensitive 1 compares exact bytes, any other value through
// UpperCaseTable.
int FindSubText(std::string_view sub, std::string_view text, int start, std::uint8_t caseSensitive);

// Fills "{1}".."{8}" in order, each at its first occurrence; stops at the
// first number without a placeholder. A non-empty argument whose placeholder
// is missing gives "Internal Error STU-ID-1".
std::string FormatNumbered(std::string_view templ, std::string_view text1 = {},
                           std::string_view text2 = {}, std::string_view text3 = {},
                           std::string_view text4 = {}, std::string_view text5 = {},
                           std::string_view text6 = {}, std::string_view text7 = {},
                           std::string_view text8 = {});

// Inserts CR LF breaks at separators near every `width` characters.
std::string BreakLines(std::string_view text, int width);

// --- Searching and counting.

int CharPos(char ch, std::string_view text);
int FindLastSubText(std::string_view sub, std::string_view text); // overlapping
int CountSubText(std::string_view sub, std::string_view text, bool caseSensitive);
bool ContainsAnyText(const std::vector<std::string>& texts, std::string_view text);
// First differing position; length of the shorter + 1 for a prefix; -1 when
// equal. Without caseSensitive both are compared in system lower case.
int FirstDifference(std::string_view a, std::string_view b, bool caseSensitive);

// --- Editing.

std::string WithTrailingBackslash(std::string_view text);
std::string WithoutTrailingBackslash(std::string_view text);
// Replaces "\\" by "\" until none is left; a text without "\\" gives "".
std::string CollapseDoubleBackslashes(std::string_view text);
std::string CutAtDoubleSlash(std::string_view text);
std::string RemoveAmpersands(std::string_view text);
std::string RemoveChar(std::string_view text, char ch);
// Deletes every occurrence of each text in turn, system case-insensitively.
std::string RemoveTexts(std::string_view text, const std::vector<std::string>& texts);
std::string StripControlChars(std::string_view text, bool nulOnly);
std::string BoolToText(int b); // "True" for 1 only

// --- Case (system case).

bool IsAllUpperCase(std::string_view text);
bool IsAllLowerCase(std::string_view text);
std::string CapitalizeText(std::string_view text);
std::string NormalizeCaption(std::string_view text);

// --- Names and paths.

// 'C:\a\b.txt.txt' gives "b".
std::string ExtractBareFileName(std::string_view path);
// Expands "%NAME%" (names case-insensitive) through lookup, Windows fashion:
// an unknown "%NAME%" stays as it stands. Then trims and cuts before the first
// "#"; empty when the expansion does not fit 1024 bytes.
using TEnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::string ExpandEnvironmentText(std::string_view text, const TEnvironmentLookup& lookup);
// The same over the environment of the opened Windows system.
std::string ExpandEnvironmentText(std::string_view text);

TStringList SplitWords(std::string_view text, bool trim, bool lettersOnly);
TStringList SplitPathComponents(std::string_view path);

// --- String lists (a null list reads as no list).

std::string JoinLines(const TStringList* list, std::string_view separator);
int IndexOfText(const TStringList* list, std::string_view text, int skipIndex);
int IndexOfLineInText(const TStringList* list, std::string_view text, bool caseSensitive);
int IndexOfLineContaining(const TStringList* list, std::string_view text, bool caseSensitive,
                          int skipIndex);
int CountMatchingLines(const TStringList* list, std::string_view text, int mode);
// Lines matching the file mask (FileMask.h); 0 for a mask that cannot be read.
int CountMaskMatches(const TStringList* list, std::string_view mask);
int IndexOfShortestLine(const TStringList* list);
void RemoveEmptyLines(TStringList& list);
void SortAndRemoveDuplicates(TStringList& list);
void RemoveDuplicateLines(TStringList& list);
// The cleaned text of a memo: blank and duplicate lines removed, lines and
// the whole text trimmed. The caller writes it back to its memo.
std::string CleanMemo(std::string_view memoText);

// The matching modes and the path texts and encodings are part of the same
// unit; they live in files of their own to keep each file readable.
#include "StringToolsEncoding.h"
#include "StringToolsMatching.h"
