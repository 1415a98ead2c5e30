/*
 * Searches for the place a missing file or folder may have moved to and builds replacement texts
 * for it. FindMovedTargets first checks whether doubled backslashes were the only trouble, then
 * collects candidates from other drives, similarly named sibling folders and the search folders,
 * plus the name cache for files. What it finds is put back into the given text, so quotes and
 * arguments survive, and is returned sorted; FindMovedTarget takes the first. Separately,
 * ChooseBetterPathEx scores two texts and returns the one that looks more like a path.
 */
#include "MovedFileSearch.h"

#include "AnsiText.h"
#include "FileNameParts.h"
#include "FileToolsUnit.h"
#include "PathExtraction.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

int CandidateScore(std::string_view text) {
    const std::unique_ptr<TStringList> candidates = ExtractPathCandidates(text);
    return candidates && candidates->Count() > 0 ? 50 : 0;
}

// A drive root is worth 50, and dots only break ties: "C:\a.txt" scores 52, "C:\a.b.txt" 51 and
// "C:\a" 50.
int DriveScore(std::string_view text) {
    int score = text.find(":\\") != std::string_view::npos ? 50 : 0;
    const std::size_t dots = std::count(text.begin(), text.end(), '.');
    if (dots > 0) ++score;
    if (dots == 1) ++score;
    return score;
}

long double RoundHalfEven(long double value) {
    return std::nearbyintl(value); // the default rounding mode takes halves to even
}

bool ExistsAsFileOrFolder(std::string_view path) {
    return SafeFileExists(path) || SafeDirExists(path);
}

// Bare names of installers, helpers and the like: found in many folders, so a
// match elsewhere says nothing.
constexpr std::array<std::string_view, 9> kCommonBareNames = {
    "Setup", "Install", "Instal", "Autorun", "Uninstall", "Uninstal", "Uninst", "Help", "Net"};

// The given text with its doubled backslashes collapsed into the cut path and
// everything after the cut kept: quotes and arguments stay.
std::string SubstituteCollapsedPath(std::string_view given, std::string_view cleaned) {
    // Finds where the cut path ends in the given text, a run of backslashes counting as one. For
    // "C:\\App\\a.exe /s" and "C:\App\a.exe" it stops before " /s", which is then appended. Other
    // characters are not compared, so both texts must line up from the start.
    std::size_t i = 0;
    for (std::size_t j = 0; j < cleaned.size() && i < given.size(); ++j) {
        if (given[i] == '\\' && cleaned[j] == '\\')
            while (i < given.size() && given[i] == '\\')
                ++i;
        else
            ++i;
    }
    return std::string(cleaned) + std::string(given.substr(i));
}

void AddAll(TStringList& target, const TStringList& source) {
    for (int i = 0; i < source.Count(); ++i)
        target.Add(source[i]);
}

} // namespace

std::string ChooseBetterPathEx(std::string_view first, std::string_view second,
                               std::string_view defaultText, int& choice) {
    // When neither text has a name score the default is returned and choice keeps the caller's
    // value. Otherwise choice becomes 1 or 2 for the text taken, or -1 when neither looks like a
    // path.
    const int a = PathNameScore(first), b = PathNameScore(second);
    if (a == 0 && b == 0) return std::string(defaultText);
    const int c = PathCharScore(first), d = PathCharScore(second);
    const int candidateX = CandidateScore(first), candidateY = CandidateScore(second);
    const int driveX = DriveScore(first), driveY = DriveScore(second);
    if (candidateX == 0 && candidateY == 0 && driveX == 0 && driveY == 0) {
        choice = -1;
        return std::string(defaultText);
    }
    const long double scoreX =
        RoundHalfEven(0.1L * a + 0.1L * c + 0.4L * candidateX + 0.4L * driveX);
    const long double scoreY =
        RoundHalfEven(0.1L * b + 0.1L * d + 0.4L * candidateY + 0.4L * driveY);
    // The totals are rounded, so 40.8 and 41.2 are both 41, and a tie goes to the second text.
    if (scoreY < scoreX) {
        choice = 1;
        return std::string(first);
    }
    choice = 2;
    return std::string(second);
}

std::string ChooseBetterPath(std::string_view first, std::string_view second,
                             std::string_view defaultText) {
    int choice = 0;
    return ChooseBetterPathEx(first, second, defaultText, choice);
}

// Both ends are included and clamped to the list, and each part gets a backslash: 0 to 1 of "C:",
// "App", "Data" gives "C:\App\". An empty range gives an empty text.
std::string JoinPathParts(const TStringList& parts, int from, int to) {
    std::string out;
    for (int i = std::max(from, 0); i <= to && i < parts.Count(); ++i)
        out += parts[i] + "\\";
    return out;
}

void KeepExistingPaths(TStringList& list) {
    for (int i = list.Count() - 1; i >= 0; --i) {
        const std::string& path = list[i];
        if (path.empty() || !IsValidPath(path) || !ExistsAsFileOrFolder(path)) list.Delete(i);
    }
}

std::unique_ptr<TStringList> FindSiblingFolderCandidates(std::string_view path) {
    auto out = std::make_unique<TStringList>();
    const std::string_view folder = ExtractFilePath(path);
    const std::string_view name = ExtractFileName(path);
    TStringList parts;
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find('\\', start);
        if (end == std::string_view::npos) end = folder.size();
        if (end > start) parts.Add(std::string(folder.substr(start, end - start)));
        start = end + 1;
    }
    int missing = -1;
    // Finds the first folder on the way down that is not there; everything before it exists.
    for (int a = 0; a < parts.Count(); ++a)
        if (!SafeDirExists(JoinPathParts(parts, 0, a))) {
            missing = a;
            break;
        }
    if (missing < 1) return out; // all there, or the drive itself is missing
    // For "C:\Apps\Tool\bin\a.exe" with "Tool" missing, the parent is "C:\Apps\" and the rest
    // "bin\". The 255 simply means up to the end, where JoinPathParts stops by itself.
    const std::string parent = JoinPathParts(parts, 0, missing - 1);
    const std::string rest = JoinPathParts(parts, missing + 1, 255);
    const TStringList siblings = ListSubFolders(parent, false, false);
    // Only the one missing folder is replaced. The results are guesses that may not exist, so the
    // caller filters them with KeepExistingPaths.
    for (int i = 0; i < siblings.Count(); ++i)
        if (TextSimilarity(siblings[i], parts[missing]) > 95)
            out->Add(parent + siblings[i] + "\\" + rest + std::string(name));
    return out;
}

std::unique_ptr<TStringList> FindMovedTargets(std::string_view given,
                                              const TMovedTargetPlaces& places) {
    auto result = std::make_unique<TStringList>();
    // If collapsing the backslashes is enough to reach something that exists, that is the sole
    // answer and no search is made. This runs before the name checks, so it also works for names
    // like "Setup".
    if (given.find("\\\\") != std::string_view::npos) {
        const std::string cleaned = CutPathAtStopChars(given);
        if (!cleaned.empty() && ExistsAsFileOrFolder(cleaned)) {
            result->Add(SubstituteCollapsedPath(given, cleaned));
            return result;
        }
    }

    bool folderMode = false;
    std::string text = ExtractReferencedPath(given);
    if (text.empty()) {
        if (!IsValidPath(given)) return result;
        text = std::string(given);
        // No path could be extracted but the text is itself valid: without a dot anywhere it is
        // taken for a folder.
        folderMode = given.find('.') == std::string_view::npos;
    }
    const std::string name(ExtractFileName(text));
    if (!folderMode) {
        if (name.empty()) {
            folderMode = true;
            if (!IsValidPath(text)) return result;
        } else {
            const std::string bare = ExtractBareFileName(name);
            for (std::string_view common : kCommonBareNames)
                if (SameText(bare, common)) return result;
            // Names of three characters or fewer, extension included, would match too much by
            // chance.
            if (name.size() <= 3) return result;
            if (places.IsGenericName && places.IsGenericName(bare)) return result;
        }
    }

    TStringList candidates;
    for (const char letter : places.DriveLetters) {
        if (text.empty()) break;
        // Swaps just the first character, the drive letter, and keeps the rest of the path. Should
        // the list include the original drive, the unchanged path is dropped at the end.
        std::string moved = text;
        moved[0] = letter;
        if (folderMode ? SafeDirExists(moved) : SafeFileExists(moved)) candidates.Add(moved);
    }
    {
        const std::unique_ptr<TStringList> siblings = FindSiblingFolderCandidates(text);
        KeepExistingPaths(*siblings);
        AddAll(candidates, *siblings);
    }
    if (!folderMode) {
        TStringList found = FindFileInFolders(name, places.SearchFolders);
        KeepExistingPaths(found);
        AddAll(candidates, found);
        if (places.Cache && places.Cache->NameCount() > 0) {
            const std::unique_ptr<TStringList> cached = places.Cache->Find(name);
            if (cached) {
                KeepExistingPaths(*cached);
                AddAll(candidates, *cached);
            }
        }
    } else if (const std::size_t first = text.find('\\'); first != std::string::npos) {
        // Drops the drive and the first folder: "C:\Apps\Tool" is looked up as "\Tool\" in the
        // search folders. A folder directly under the drive leaves nothing to look up.
        if (const std::size_t second = text.find('\\', first + 1); second != std::string::npos)
            AddAll(candidates, FindFolderInSearchDirs(WithTrailingBackslash(text.substr(second)),
                                                      places.SearchFolders));
    }
    if (candidates.Count() == 0) return result;

    // Only the path portion is exchanged: with D: as the new drive, "C:\App\a.exe" /s keeps its
    // quotes and its /s. If the extracted path does not occur literally in the given text, the
    // candidate stands alone.
    const std::size_t at = given.find(text);
    const bool givenEndsInBackslash = !given.empty() && given.back() == '\\';
    for (int i = 0; i < candidates.Count(); ++i) {
        std::string candidate = candidates[i];
        if (at != std::string_view::npos)
            candidate = std::string(given.substr(0, at)) + candidate +
                        std::string(given.substr(at + text.size()));
        // A folder follows the given text in ending with a backslash or not, which also lets the
        // comparison below recognise an unchanged path.
        if (folderMode)
            candidate = givenEndsInBackslash ? WithTrailingBackslash(candidate)
                                             : WithoutTrailingBackslash(candidate);
        if (!SameText(candidate, text) && !SameText(candidate, given))
            result->Add(std::move(candidate));
    }
    SortAndRemoveDuplicates(*result);
    // FindMovedTarget returns the first entry, so this order decides its answer rather than the
    // place where a candidate was found.
    result->Sort();
    return result;
}

std::string FindMovedTarget(std::string_view text, const TMovedTargetPlaces& places) {
    const std::unique_ptr<TStringList> targets = FindMovedTargets(text, places);
    return targets->Count() > 0 ? (*targets)[0] : std::string();
}
