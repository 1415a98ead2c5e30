/*
 * Reduces a registry text to a path on a fixed disk, probes for it and sums the answers up in one
 * status. AnalyzeReference prepares the text and hands it, then its further drive marks, to
 * Locate; Absorb books the locate codes in TCounts, from which the status follows. Locate probes
 * through the shared file checker and asks the hooks about references it found missing. One cache
 * works under the prepared text, the other under the text given to Locate.
 */
#include "FileReferenceAnalyzer.h"

#include "AnsiText.h"
#include "FileApi.h"
#include "FileNameParts.h"
#include "FileToolsUnit.h"
#include "FilenameExtractor.h"
#include "PathExtraction.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ContainsText(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

// The "%" positions of the analysed text (0-based, npos when not there).
struct TPercents {
    std::array<std::size_t, 4> At{npos, npos, npos, npos};
    bool Many = false; // a fifth "%" occurs

    // Every recorded position behind `end` moves with a change of length.
    void Shift(std::size_t end, std::ptrdiff_t delta) {
        for (std::size_t& at : At)
            if (at != npos && at > end) at = static_cast<std::size_t>(at + delta);
    }
};

// Expands the group from one "%" to the other when it names 3 to 18
// characters; true when it did.
bool ExpandGroup(std::string& text, TPercents& percents, std::size_t first, std::size_t second) {
    // Measures the distance between the marks: "%TEMP%" at 0 and 5 passes, "%OS%" at 0 and 3 is
    // left alone. A missing mark also ends here, so callers need not test for it.
    if (first == npos || second == npos || second < first + 4 || second > first + 19) return false;
    const std::size_t length = second - first + 1;
    const std::string expanded =
        ExpandEnvironmentText(std::string_view(text).substr(first, length));
    text.replace(first, length, expanded);
    percents.Shift(second, static_cast<std::ptrdiff_t>(expanded.size()) -
                               static_cast<std::ptrdiff_t>(length));
    return true;
}

// The characters before which a candidate is cut, in the order tried.
constexpr std::string_view kCutChars = " %-;.,+&$\xA3@({[)}]='^\xA8";

} // namespace

// The caches and the checker are held by reference and must outlive the analyzer. The drive
// letters are stored in lower case because IsNonFixedDrive lowers only the letter it looks up.
TFileReferenceAnalyzer::TFileReferenceAnalyzer(TFastCache2& wholeTextCache,
                                               TFastCache2& candidateCache,
                                               TCachedFileVerificator& fileChecker,
                                               std::string nonFixedDrives, THooks hooks)
    : wholeTextCache_(wholeTextCache), candidateCache_(candidateCache), fileChecker_(fileChecker),
      nonFixedDrives_(LowerCase(nonFixedDrives)), hooks_(std::move(hooks)) {}

bool TFileReferenceAnalyzer::IsNonFixedDrive(char letter) const {
    return nonFixedDrives_.find(AsciiLowerChar(letter)) != npos;
}

bool TFileReferenceAnalyzer::OnNonFixedDrive(std::string_view path) const {
    return path.size() >= 2 && path[1] == ':' && IsNonFixedDrive(path[0]);
}

void TFileReferenceAnalyzer::AnalyzeReference(std::string_view given, TAnalyzerResult& result) {
    result = TAnalyzerResult{2, 1, {}, {}};
    ++valuesChecked_;
    if (given.size() < 3) return;
    std::string text(BoundReferenceText(given));
    // Has to come before the scan below, which reads drive letters that Rot13 would change.
    if (ContainsText(text, "HRZR_")) text = Rot13(text);

    TPercents percents;
    std::size_t drive = npos; // the ":" of the first fixed-disk drive mark
    int percentCount = 0;
    for (std::size_t i = 0; i < text.size() && !(percents.Many && drive != npos); ++i) {
        if (text[i] == '%') {
            if (percentCount < 4)
                percents.At[static_cast<std::size_t>(percentCount)] = i;
            else
                percents.Many = true;
            ++percentCount;
        } else if (drive == npos && text[i] == ':' && i >= 1 && i + 2 < text.size() &&
                   text[i + 1] == '\\' && IsAsciiLetter(text[i - 1]) &&
                   !IsNonFixedDrive(text[i - 1])) {
            drive = i;
        }
    }
    auto& [p1, p2, p3, p4] = percents.At;
    // Without a drive mark a path can only come out of a variable, and that takes two "%" marks.
    if (drive == npos && p2 == npos) return;

    const std::string uncut = text;
    // Cuts what stands before the drive letter: in "run C:\a.exe" the ":" is at 5, so 4 characters
    // go. With a "%" ahead of the drive mark the text stays whole, as a variable may begin there;
    // this also keeps the subtraction below from going under zero.
    if (drive != npos && drive > 1 && (p1 == npos || drive < p1)) {
        const std::size_t cut = drive - 1;
        text.erase(0, cut);
        for (std::size_t& at : percents.At)
            if (at != npos) at -= cut;
    }

    if (p1 != npos && p2 != npos) {
        // A "%" serves one group only. In "5%%TEMP%" the marks are at 1, 2 and 7: the first pair
        // is too close, the second is expanded, and the third is then not tried because its
        // opening mark is used up.
        const bool secondUsed = ExpandGroup(text, percents, p1, p2);
        const bool thirdUsed = !secondUsed && ExpandGroup(text, percents, p2, p3);
        if (!thirdUsed) ExpandGroup(text, percents, p3, p4);
        p1 = p2 = p3 = npos;
        if (!percents.Many) p4 = npos;
    }
    if (percents.Many) {
        std::size_t c = p4 != npos ? p4 : text.find('%');
        // Bounded: an expansion may itself hold "%" groups.
        for (int round = 0; c != npos && round < 100; ++round) {
            const std::size_t e = text.find('%', c + 1);
            if (e == npos) break;
            if (e - c > 3 && e - c < 20) {
                const std::string group = text.substr(c, e - c + 1);
                const std::string expanded = ExpandEnvironmentText(group);
                if (!expanded.empty() && expanded != group) {
                    text.replace(c, group.size(), expanded);
                    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(expanded.size()) -
                                                 static_cast<std::ptrdiff_t>(group.size());
                    // Resumes inside or before the inserted text, so no "%" behind it is passed
                    // over: 6 characters replaced by 10 at position 20 give a delta of 4 and a
                    // next search from 25.
                    c = delta < 0 && static_cast<std::size_t>(-delta) > c
                            ? 0
                            : static_cast<std::size_t>(c + delta);
                }
            }
            c = text.find('%', c + 1);
        }
    }
    text.resize(BoundReferenceText(text).size());

    if (text.size() < 3 || Aborted()) return;
    // A variable may have brought in the drive: if "@%SystemRoot%\a.dll" became
    // "@C:\Windows\a.dll", the ":\" is at 2 and one character goes. A ":\" at 0 is passed over,
    // having no letter before it.
    if (text.compare(1, 2, ":\\") != 0) {
        std::size_t hit = text.find(":\\");
        while (hit != npos && (hit == 0 || IsNonFixedDrive(text[hit - 1])))
            hit = text.find(":\\", hit + 1);
        if (hit == npos) return;
        text.erase(0, hit - 1);
    }
    if (text.compare(1, 5, ":\\\\?\\") == 0) return;

    // From here the text counts as analysed; this byte says only that, while in a result of Locate
    // it carries a locate code.
    result.NotAPath = 0;
    if (!disableOptimizations_) {
        TDataItem cached;
        if (wholeTextCache_.Find(text, cached)) {
            result = cached.Data;
            return;
        }
    }

    TCounts counts;
    std::vector<std::string> candidates;
    try {
        TAnalyzerResult located;
        Locate(text, located);
        if (!located.Path.empty()) candidates.push_back(located.Path);
        Absorb(located, result, counts);

        // Candidates of the whole text that exist as a file or folder.
        const auto tryList = [&](const TStringList& list) {
            // Candidates that do not exist are kept too, for the count of equal paths below; the
            // first that exists ends the list.
            for (const std::string& candidate : list) {
                if (Aborted()) break;
                candidates.push_back(candidate);
                if (!OnNonFixedDrive(candidate) && Exists(candidate)) {
                    ++counts.Found;
                    counts.LastCode = kLocateFound;
                    break;
                }
            }
        };
        if (counts.Found == 0 && counts.Ignored == 0) tryList(*ExtractPathCandidates(text));
        if (counts.Found == 0 && counts.Ignored == 0) tryList(*ExtractFileNames(text));

        // Each further drive mark on its own.
        std::size_t mark = text.size() > 2 ? text.find(":\\", 2) : npos;
        // Starts behind the first mark, as Locate has had the whole text: in "C:\a.exe D:\b.txt"
        // the mark at 10 gives "D:\b.txt".
        for (int n = 0; mark != npos && n < 100 && counts.Found == 0 && counts.Ignored == 0; ++n) {
            const std::string_view sub = std::string_view(text).substr(mark - 1);
            if (sub.size() > 3) {
                Locate(sub, located);
                if (!located.Path.empty()) candidates.push_back(located.Path);
                Absorb(located, result, counts);
            }
            // The nearest possible next mark has its letter right behind this "\", so its ":" is
            // at mark + 3.
            mark = text.find(":\\", mark + 3);
        }
    } catch (const std::exception&) {
        return;
    }

    // The path named most often among the candidates.
    if (candidates.size() > 1) {
        // Only a path named at least twice can win, and the first wins a tie: X, Y, Y count 0, 1,
        // 1 and the first Y is taken. Without a repeat the path set by Absorb stays.
        int bestCount = 0;
        const std::string* best = nullptr;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            int equal = 0;
            for (std::size_t j = 0; j < candidates.size(); ++j)
                if (j != i && TextEquals(candidates[i], candidates[j])) ++equal;
            if (equal > bestCount) {
                bestCount = equal;
                best = &candidates[i];
            }
        }
        if (best) result.Path = *best;
    }

    // Missing needs a considered reference and no find; an excluded one overrides that below. One
    // missing and one excluded give 0 first, then 1.
    result.Status = counts.Found > 0 || counts.Considered == 0 ? 2 : 0;
    if (result.Path.empty()) result.Path = uncut;
    if (counts.Ignored > 0) result.Status = 1;
    // Locate answers not-a-path after an exception as well, so a run that ended on that code is
    // not remembered.
    if (!disableOptimizations_ && counts.LastCode != kLocateNotAPath)
        wholeTextCache_.Add(TDataItem{text, result, 0, 0});
}

// Adds one locate answer to the tallies. A find leaves result.Path alone, and not-a-path touches
// only LastCode, so a text with no other answers ends with status 2.
void TFileReferenceAnalyzer::Absorb(const TAnalyzerResult& located, TAnalyzerResult& result,
                                    TCounts& counts) {
    counts.LastCode = located.NotAPath;
    switch (located.NotAPath) {
    case kLocateMissing: {
        ++counts.Considered;
        if (!located.Path.empty()) result.Path = located.Path;
        std::string referenced = ExtractReferencedPath(result.Path, [this](std::string_view path) {
            return IsValidPath(path) && Exists(path);
        });
        if (!referenced.empty()) result.Path = std::move(referenced);
        break;
    }
    case kLocateFound:
        ++counts.Found;
        break;
    case kLocateExcluded:
        if (!located.Path.empty()) result.Path = located.Path;
        result.MatchText = located.MatchText;
        ++counts.Ignored;
        break;
    default:
        break;
    }
}

void TFileReferenceAnalyzer::LocateReference(std::string_view text, TAnalyzerResult& result) {
    Locate(text, result);
}

void TFileReferenceAnalyzer::Locate(std::string_view given, TAnalyzerResult& result) {
    // Path stays the given text unless the reference is found missing or excluded, when the cut
    // text replaces it.
    result = TAnalyzerResult{2, kLocateNotAPath, std::string(given), {}};
    if (!disableOptimizations_) {
        TDataItem cached;
        if (candidateCache_.Find(given, cached)) {
            result = cached.Data;
            return;
        }
    }
    try {
        const auto decide = [&]() -> std::uint8_t {
            if (IsIgnoredBinPath(given)) return kLocateNotAPath;
            const std::string t = CutPathAtStopChars(given);
            if (t.size() <= 2 || OnNonFixedDrive(t)) return kLocateNotAPath;

            // The cuts at the dot and at kCutChars search from the last "\" on, so folder names
            // cause none: in "C:\a.b\c.exe" the dot used is at 8, not 4.
            const std::size_t slash = t.rfind('\\');
            const std::size_t from = slash == npos ? 0 : slash;
            if (Exists(t)) return kLocateFound;
            const std::string referenced = ExtractReferencedPath(
                t, [this](std::string_view p) { return IsValidPath(p) && Exists(p); });
            if (!referenced.empty() && Exists(referenced)) return kLocateFound;
            std::vector<std::string> tries;
            // A candidate that cannot be made takes the next one with it.
            bool skip = false;
            const auto add = [&](std::size_t at, std::size_t length) {
                if (skip) {
                    skip = false;
                } else if (at == npos) {
                    skip = true;
                } else {
                    tries.push_back(t.substr(0, length));
                }
            };
            const std::size_t dot = t.find('.', from);
            for (std::size_t more = 2; more <= 5; ++more)
                add(dot, dot == npos ? 0 : dot + 1 + more);
            if (skip)
                skip = false;
            else
                tries.push_back(Trim(ExtractFilePath(t)) + Trim(ExtractFileName(t)));
            const std::string_view extension = ExtractFileExt(t);
            const std::size_t extensionAt = extension.empty() ? npos : t.find(extension);
            add(extensionAt, extensionAt == npos ? 0 : extensionAt + extension.size());
            // A character that does not occur drops the next one too, so the order of kCutChars
            // decides which cuts are made. For "C:\a\b-c.txt" the blank is not there, "%" is
            // dropped with it, and "-" gives "C:\a\b".
            for (const char c : kCutChars) {
                const std::size_t at = t.find(c, from);
                add(at, at);
            }
            for (const std::string& candidate : tries)
                if (!candidate.empty() && Exists(candidate)) return kLocateFound;

            // The longest existing beginning of the text, from about its folder on.
            const int length = static_cast<int>(t.size());
            const int parent = static_cast<int>(ExtractParentFolder(t).size());
            const int firstDot = CharPos('.', t);
            // b is the length of the first beginning to try: for "C:\dir\name.txt" the folder
            // gives 7 + 2 = 9, and a first dot or a parent folder that ends further left lowers
            // it.
            int b = static_cast<int>(Trim(ExtractFilePath(t)).size()) + 2;
            if (firstDot > 0 && firstDot < b) b = firstDot;
            if (parent > 0 && parent < b) b = parent;
            if (b == length) {
                b = firstDot;
                if (b <= 0) b = parent + 2;
            }
            if (firstDot == 0) b = parent + 2;
            // t has at least 3 characters here, so these limits keep b between 1 and length - 1
            // and the index b - 1 valid.
            if (b >= length) b = length - 1;
            if (b <= 0) b = 1;
            // A beginning that ends in "\" names just the folder, which may exist when the file
            // does not.
            if (t[static_cast<std::size_t>(b - 1)] == '\\') ++b;
            if (b >= length) b = length - 1;
            // No longer path can name a file.
            const int longest = std::min(length, static_cast<int>(kMaxPathLength));
            for (int n = b; n <= longest && !Aborted(); ++n)
                if (Exists(std::string_view(t).substr(0, static_cast<std::size_t>(n))))
                    return kLocateFound;

            if (Exists(t) || Exists(given)) return kLocateFound;
            result.Path = t;
            std::uint8_t code = kLocateMissing;
            // The hooks are asked only now, so a reference found to exist is not reported as
            // excluded. They see the uncut text; when both match, the ignore word replaces the
            // rule's text in MatchText.
            if (hooks_.PassesExclusionRules && !hooks_.PassesExclusionRules(given)) {
                result.MatchText = std::string(given);
                code = kLocateExcluded;
            }
            if (hooks_.MatchIgnoreWords) {
                std::string word = hooks_.MatchIgnoreWords(given);
                if (!word.empty()) {
                    result.MatchText = std::move(word);
                    code = kLocateExcluded;
                }
            }
            return code;
        };
        result.NotAPath = decide();
    } catch (const std::exception&) {
        // Returning here skips the cache, so a failure is not remembered as an answer.
        result.NotAPath = kLocateNotAPath;
        return;
    }
    // Remembered under the text it located, so the same text later reads
    // the same answer.
    if (!disableOptimizations_) candidateCache_.Add(TDataItem{std::string(given), result, 0, 0});
}

bool IsIgnoredBinPath(std::string_view text) {
    static constexpr std::string_view kNames[] = {
        "Bin\\ImSpool.dll", "Bin\\ImFeat.dll",  "Bin\\ImFoldrs.dll", "Bin\\ImParser.dll",
        "Bin\\ImTools.dll", "Bin\\ImView.dll",  "Bin\\ImSupp.dll",   "Bin\\ImMangr.dll",
        "Bin\\ImImprt.dll", "Bin\\ImNotfy.dll", "Bin\\ImAnim.dll",   "Bin\\ImBook.dll",
        "Bin\\ImServ.dll",  "Bin\\ImShExt.dll", "Bin\\ImpCnt.exe",   "Bin\\IncMail.exe",
        "Bin\\ImPackr.exe"};
    // Turns a text away before the list is walked, so a name added to the list must begin this way
    // too.
    if (!ContainsText(text, "Bin\\i")) return false;
    for (const std::string_view name : kNames)
        if (ContainsText(text, name)) return true;
    return false;
}

std::string NonFixedDriveLetters() {
    std::string letters;
    // The letters are lower case, the form IsNonFixedDrive compares, and hold the state at this
    // call.
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (win::GetDriveType(std::string(1, letter) + ":\\") != win::DRIVE_FIXED)
            letters += letter;
    return letters;
}
