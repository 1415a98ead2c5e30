#pragma once
// The reference fixer's searches: which text of an entry holds its file
// reference, and where a missing file or folder may lie now (another fixed
// drive, a sibling folder of nearly the same name, a search folder, the
// file-system cache). The file system is only read; nothing here changes the
// registry. Any thread, as long as the cache is not changed meanwhile.
#include "FileSystemCache.h"
#include "StringList.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Whether a bare file name is made of generic words ("Update", "Tools"):
// such names are too common to be looked for elsewhere.
using TGenericNameTest = std::function<bool(std::string_view bareName)>;

// Where a moved target is looked for.
struct TMovedTargetPlaces {
    const TFileSystemCache* Cache = nullptr; // none: not searched
    TStringList SearchFolders;
    std::string DriveLetters;       // lower-case letters of the fixed drives
    TGenericNameTest IsGenericName; // none: no name counts as generic
};

// The text that better looks like a file reference, or `defaultText`.
// `choice` gets 1 for the first, 2 for the second, -1 when neither looks like
// a path; it is left as it is when both score 0 on the name score.
std::string ChooseBetterPathEx(std::string_view first, std::string_view second,
                               std::string_view defaultText, int& choice);
std::string ChooseBetterPath(std::string_view first, std::string_view second,
                             std::string_view defaultText = {});

// The given text with its referenced path replaced by each place where that
// path exists now; sorted, without duplicates (ignoring case), possibly empty.
std::unique_ptr<TStringList> FindMovedTargets(std::string_view text,
                                              const TMovedTargetPlaces& places);
// The first of FindMovedTargets; empty when there is none.
std::string FindMovedTarget(std::string_view text, const TMovedTargetPlaces& places);

// Paths in which the first missing folder level is replaced by an existing
// sibling folder whose name is nearly the same (similarity above 95).
std::unique_ptr<TStringList> FindSiblingFolderCandidates(std::string_view path);
// Drops every entry that is empty, fails IsValidPath, or names neither an
// existing file nor an existing folder.
void KeepExistingPaths(TStringList& list);
// parts[from..to], each followed by "\"; stops at the end of the list; empty
// when from is above to.
std::string JoinPathParts(const TStringList& parts, int from, int to);
