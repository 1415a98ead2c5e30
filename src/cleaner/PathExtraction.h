#pragma once
// The file paths inside registry texts, which mix paths with arguments,
// quotes, resource numbers and environment variables: every cut at a drive
// mark and a dot is proposed with extensions of several lengths, scored by
// how much it looks like a file name, and the best are kept. Free functions
// without state; any thread.
#include "StringList.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Known file extensions, lower case, without the ".".
extern const std::array<std::string_view, 598> kKnownExtensions;
// Characters that end an extension (bytes of the 8-bit code page).
extern const std::string_view kPathSeparatorChars;

// How much of a registry text is read for file references. A path cannot be
// longer than kMaxPathLength, so one that starts in the last kMaxPathLength
// characters of the window may run past it and is left out.
inline constexpr std::size_t kMaxReferenceTextLength = 2048;
inline constexpr std::size_t kMaxPathLength = 260;
std::string_view BoundReferenceText(std::string_view text);

// Whether a Windows path names an existing file (not a folder).
using TFileExistsTest = std::function<bool(std::string_view path)>;

// The one file path a text refers to (environment variables expanded), or
// empty. The second form asks `fileExists` instead of the file system.
std::string ExtractReferencedPath(std::string_view text);
std::string ExtractReferencedPath(std::string_view text, const TFileExistsTest& fileExists);
// Every plausible path of the text, the best of each drive mark first.
std::unique_ptr<TStringList> ExtractPathCandidates(std::string_view text);
// The kept candidates of a text that begins at a drive letter.
std::unique_ptr<TStringList> PathCandidatesAtDrive(std::string_view text);
// The extension texts to try after one dot: head is the text before it,
// tail the (up to 10) characters after it.
std::vector<std::string> ExtensionCuts(std::string_view head, std::string_view tail);
// How plausible the path's extension is; 0 for no valid path or extension.
int ExtensionScore(std::string_view path);
// Drops the candidates that score clearly worse than the others; three or
// more are left sorted by score, best first.
void KeepBestCandidates(TStringList& list);
// The candidate of highest PathCharScore above 0; the first when none is.
std::string PickMostNaturalCandidate(const TStringList& list);
// ".DLL", "dll" and "Dll" alike.
bool IsKnownExtension(std::string_view text);
// Share of path characters, minus spread of the codes and case imbalance.
int PathCharScore(std::string_view text);
// File-name likeness: printable characters, balanced case and brackets, no
// dot runs, an extension of two letters or so.
int PathNameScore(std::string_view text);
// Double backslashes collapsed, cut before "?", "*", the double quote, "/",
// "<", ">", "|" and before a ":\" or ":" from the third character on.
std::string CutPathAtStopChars(std::string_view text);
