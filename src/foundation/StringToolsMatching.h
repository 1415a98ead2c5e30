#pragma once
// Text matching modes of the string library: how a search text is matched
// (substring, wildcard mask, regular expression, similar words), fuzzy
// similarity of names, and dotted version numbers.
#include "StringList.h"

#include <string>
#include <string_view>

// The modes of MatchesPattern.
inline constexpr int MatchSubstring = 0;
inline constexpr int MatchWildcard = 1;
inline constexpr int MatchRegex = 2;
inline constexpr int MatchSimilarWords = 3;

// Never raises: a bad mask or pattern, or an unknown mode, gives false.
bool MatchesPattern(std::string_view text, std::string_view pattern, int mode);
// True when text equals mask, or when a line of text matches the mask (a
// mask without "*" matches anywhere in a line). Raises EMaskException for a
// mask that cannot be read.
bool MatchesWildcard(std::string_view text, std::string_view mask);
// Case-insensitive regular-expression search; false for a bad pattern and
// for one that hits the engine's limits.
bool RegexMatches(std::string_view text, std::string_view pattern);
// The common start of a and b followed by "*" ('Setup1.exe', 'setup2.exe'
// give 'Setup*'); empty when they do not start alike.
std::string CommonPrefixMask(std::string_view a, std::string_view b);
// path lies in folder (or is it); false when either is empty.
bool IsPathUnder(std::string_view folder, std::string_view path);

// --- Similarity.

bool SimilarWords(std::string_view a, std::string_view b);
// Edit distance over bytes (case-sensitive).
int LevenshteinDistance(std::string_view a, std::string_view b);
// At least a tenth of a's words have a similar word in b.
bool TextsShareWords(std::string_view a, std::string_view b);
// Position of the last word of text that is similar to a word of pattern;
// 0 when there is none.
int FindSimilarWordPos(std::string_view text, std::string_view pattern);
// Replaces the list by its words (without the filler words) and the joins of
// every word with its neighbours.
void AddWordPairs(TStringList& words);
double WordPositionWeight(double p1, double p2, int n);
// 0 (nothing alike) to 100 (the same words).
double TextSimilarity(std::string_view a, std::string_view b);

// --- Versions and names.

// offered is a later version than current ('1.10' after '1.9').
bool IsNewerVersion(std::string_view offered, std::string_view current);
// Each component of the mask equals the version's, up to a component "x",
// which accepts the rest. Missing components on either side count as "0".
bool VersionMatchesMask(std::string_view mask, std::string_view version);
// The name without its first dotted version number ('Foo (2.0.1) Bar' gives
// 'Foo  Bar').
std::string RemoveVersionNumber(std::string_view name);
