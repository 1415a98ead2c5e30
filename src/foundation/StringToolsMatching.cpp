/*
 * Decides whether texts, words, paths and version numbers match, and how closely. MatchesPattern
 * picks one of four kinds of search by mode and turns exceptions into "no match". SimilarWords is
 * the core of the fuzzy comparisons: FindSimilarWordPos, TextsShareWords and TextSimilarity split
 * their texts into words and ask it about pairs. The version functions split at dots and fill
 * missing components with "0". No state is kept between calls.
 */
#include "StringToolsMatching.h"

#include "AnsiText.h"
#include "FileMask.h"
#include "Perlre.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Words this long or longer are compared without the edit distance, whose
// cost grows with the product of the lengths.
constexpr std::size_t kEditDistanceBound = 200;

// Whether the edit distance of a and b is below limit. Same answer as
// LevenshteinDistance(a, b) < limit, but stops as soon as no path can stay
// below the limit.
bool EditDistanceBelow(std::string_view a, std::string_view b, int limit) {
    if (limit <= 0) return false;
    const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    // Each edit changes the length by at most one, so the distance is never smaller than the
    // difference in length.
    if (std::abs(la - lb) >= limit) return false;
    std::vector<int> row(lb + 1), next(lb + 1);
    // Row 0: building the first j characters of b from nothing takes j insertions.
    for (int j = 0; j <= lb; ++j)
        row[j] = j;
    for (int i = 1; i <= la; ++i) {
        next[0] = i;
        int best = next[0];
        for (int j = 1; j <= lb; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + cost});
            best = std::min(best, next[j]);
        }
        // Each cell derives from the row above or from its left neighbour and never gets smaller
        // on the way, so once a whole row has reached the limit the final cell must too.
        if (best >= limit) return false;
        row.swap(next);
    }
    return row[lb] < limit;
}

// Never returns an empty list: an empty text gives one empty part, and "1..2" gives "1", "" and
// "2". The parts are views, so the text must outlive them.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// A version component as a number; 0 when it is not one.
std::int32_t ComponentValue(std::string_view text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign but no plus sign, so the plus is skipped here.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // The whole component must be a number in range: "12b", an empty part and a value beyond 32
    // bits all count as 0.
    if (ec != std::errc() || end != last || first == last) return 0;
    return value;
}

// The key under which TextEquals sees two texts as the same.
std::string UpperKey(std::string_view text) {
    std::string key(text);
    for (char& c : key)
        c = static_cast<char>(UpperOf(c));
    return key;
}

} // namespace

bool MatchesPattern(std::string_view text, std::string_view pattern, int mode) {
    try {
        switch (mode) {
        case MatchSubstring:
            // FindSubText takes the pattern first, while the other matchers take the text first.
            return FindSubText(pattern, text, 1, 0) > 0;
        case MatchWildcard:
            return MatchesWildcard(text, pattern);
        case MatchRegex:
            return RegexMatches(text, pattern);
        case MatchSimilarWords:
            return FindSimilarWordPos(text, pattern) > 0;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

bool MatchesWildcard(std::string_view text, std::string_view mask) {
    // Tested before the mask is compiled, so a text equal to the mask matches whatever mask
    // characters it holds.
    if (TextEquals(text, mask)) return true;
    std::string fullMask(mask);
    // A mask without "*" may match anywhere in a line: "a?c" becomes "*a?c*", since "?" alone does
    // not prevent the wrapping.
    if (fullMask.find('*') == std::string::npos) fullMask = "*" + fullMask + "*";
    const TFileMask compiled(fullMask);
    TStringList lines;
    lines.SetText(text);
    for (const std::string& line : lines)
        if (compiled.Matches(line)) return true;
    return false;
}

bool RegexMatches(std::string_view text, std::string_view pattern) {
    try {
        TPerlre re(true, PerlreCaseless);
        return re.Match(pattern, text);
    } catch (...) {
        // A pattern that makes the engine raise counts as no match, also for direct callers that
        // do not come through MatchesPattern.
        return false;
    }
}

std::string CommonPrefixMask(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && TextEquals(a.substr(n, 1), b.substr(n, 1)))
        ++n;
    if (n == 0) return {};
    // The letters keep the case they have in a: "Setup1" and "setup2" give "Setup*". Equal texts
    // give the whole text and a "*".
    return std::string(a.substr(0, n)) + "*";
}

bool IsPathUnder(std::string_view folder, std::string_view path) {
    if (folder.empty() || path.empty()) return false;
    // The closing "\" on both sides makes the comparison end at a component: "C:\Prog" does not
    // contain "C:\Program Files", while a folder does count as under itself.
    const std::string f = WithTrailingBackslash(folder);
    const std::string p = WithTrailingBackslash(path);
    return p.size() >= f.size() && TextEquals(std::string_view(p).substr(0, f.size()), f);
}

// Runs its tests from cheap to costly and returns at the first that succeeds: equality,
// containment, agreement by position, average shift of the letters and finally the edit distance.
bool SimilarWords(std::string_view aText, std::string_view bText) {
    const std::string a = Trim(AnsiLowerCase(aText));
    const std::string b = Trim(AnsiLowerCase(bText));
    if (a == b) return true;
    const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    // Looks for b inside a only, so the order of the arguments can matter. The length condition
    // keeps a short word from matching a much longer one: for "photoshop" and "shop", 5 < 6 holds.
    if (la > 3 && lb > 3 && std::abs(la - lb) < (la + lb) / 2 && a.find(b) != std::string::npos)
        return true;
    if (la == 0 || lb == 0) return false;

    const int count = std::max(la, lb);
    double score = 0;
    int offsetSum = 0;
    for (int i = 0; i < count; ++i) {
        if (i < la && i < lb && b[i] == a[i])
            score += 1;
        else
            score -= 0.5;
        // One more than the widest shift searched, charged when the letter is not found nearby or
        // b has already ended.
        int offset = 6;
        if (i < lb) {
            // The scan runs from left to right and stops at the first hit, which need not be the
            // nearest: for "color" and "colon", the second "o" finds the first one and costs 2,
            // not 0.
            for (int k = -5; k <= 5; ++k) {
                int j = i + k;
                if (j >= 0 && j < la && b[i] == a[j]) {
                    offset = std::abs(k);
                    break;
                }
            }
        }
        offsetSum += offset;
    }

    const int d = std::abs(la - lb);
    // The more the lengths differ, the lower the share of agreement asked for, because every
    // surplus position already costs half a point.
    double threshold = d == 0    ? 0.9
                       : d <= 10 ? 0.85
                       : d <= 20 ? 0.8
                       : d <= 30 ? 0.78
                       : d <= 50 ? 0.75
                                 : 0.7;
    // The second test catches swapped letters: "form" and "from" score only 1 / 4 = 0.25 by
    // position, but their average shift is 2 / 4 = 0.5.
    if (score / count >= threshold || static_cast<double>(offsetSum) / count <= 1.0) return true;

    if (a.size() < kEditDistanceBound && b.size() < kEditDistanceBound) {
        // The distance must stay below about 38 percent of the longer word. "color" and "colon"
        // have 5 / 2.6, rounded to 2, and a distance of 1, so they are similar.
        const int limit = static_cast<int>(std::nearbyint(count / 2.6));
        return EditDistanceBelow(a, b, limit);
    }
    return false;
}

int LevenshteinDistance(std::string_view a, std::string_view b) {
    // The distance is the same in both directions, so swapping only saves memory. "kitten" and
    // "sitting" give 3.
    if (a.size() < b.size()) std::swap(a, b); // the row runs over the shorter text
    std::vector<int> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + cost});
        }
        row.swap(next);
    }
    return row[b.size()];
}

bool TextsShareWords(std::string_view a, std::string_view b) {
    const TStringList wordsA = SplitWords(a, true, true);
    const TStringList wordsB = SplitWords(b, true, true);
    if (wordsA.Count() == 0 || wordsB.Count() == 0) return false;
    int similar = 0;
    for (const std::string& wa : wordsA)
        for (const std::string& wb : wordsB)
            if (SimilarWords(wa, wb)) ++similar;
    // Similar pairs are counted, not distinct words, and measured against the words of a alone: up
    // to ten words need one pair, thirty need three.
    return static_cast<double>(similar) / wordsA.Count() >= 0.1;
}

int FindSimilarWordPos(std::string_view text, std::string_view pattern) {
    const TStringList textWords = SplitWords(text, true, false);
    const TStringList patternWords = SplitWords(pattern, true, false);
    if (textWords.Count() == 0 || patternWords.Count() == 0) return 0;
    int result = 0;
    int start = 0;
    for (const std::string& word : textWords) {
        for (const std::string& p : patternWords) {
            if (SimilarWords(word, p)) {
                // A later similar word overwrites the result, so the last one in the text decides.
                // The word of the text is searched, not that of the pattern, as the two may be
                // spelled differently.
                result = FindSubText(word, text, start, 0);
                break;
            }
        }
        // Moves past the word and one separator, so that a repeated word is not found again at its
        // earlier place.
        start += static_cast<int>(word.size()) + 1;
    }
    return result;
}

// Replaces the list by its words and the joins of neighbours in both orders, so that "Foo Bar" can
// meet "FooBar": {"Foo", "Bar"} becomes "Foo", "FooBar", "BarFoo", "Bar". A repeated join is
// dropped, a repeated word is kept.
void AddWordPairs(TStringList& words) {
    static constexpr std::string_view kFillers[] = {"the", "cd1", "cd2", "cd3", "cd4"};
    TStringList result;
    std::unordered_set<std::string> joins; // keys of every text in result
    auto addJoin = [&](const std::string& join) {
        if (joins.insert(UpperKey(join)).second) result.Add(join);
    };
    const int last = words.Count() - 1;
    for (int i = 0; i <= last; ++i) {
        const std::string& word = words[i];
        bool filler = std::any_of(std::begin(kFillers), std::end(kFillers),
                                  [&](std::string_view f) { return TextEquals(word, f); });
        // Fillers and one-letter words do not stand alone but still take part in the joins below.
        if (word.size() > 1 && !filler) {
            result.Add(word);
            joins.insert(UpperKey(word));
        }
        if (i > 0) {
            addJoin(words[i - 1] + word);
            addJoin(word + words[i - 1]);
        }
        if (i < last) {
            addJoin(word + words[i + 1]);
            addJoin(words[i + 1] + word);
        }
    }
    words = std::move(result);
}

double WordPositionWeight(double p1, double p2, int n) {
    if (n <= 0) return 1.0;
    // A p2 of -1 means a single position; otherwise the middle of both counts. Positions start at
    // 0, and earlier ones weigh more: with n = 4 the first gives 1.75 squared = 3.0625 and the
    // last gives 1.
    const double p = p2 == -1 ? p1 + 1 : (p1 + p2) / 2 + 1;
    const double w = (n - p) / n + 1;
    return w * w;
}

double TextSimilarity(std::string_view a, std::string_view b) {
    TStringList words1 = SplitWords(a, true, false);
    TStringList words2 = SplitWords(b, true, false);
    if (words1.Count() == 0 || words2.Count() == 0) return 0;
    AddWordPairs(words1);
    AddWordPairs(words2);
    const int count1 = words1.Count(), count2 = words2.Count();

    // r and s are what the matches are measured against: r sums weights plus the number of pairs,
    // s sums weighted word lengths. Below, t and q collect the same two measures for the matching
    // pairs.
    double r = static_cast<double>(count1) * count2;
    double s = 0;
    for (int i = 0; i < count1; ++i) {
        double w = WordPositionWeight(i, -1, count1);
        r += w;
        s += words1[i].size() * w;
    }
    for (int i = 0; i < count2; ++i) {
        double w = WordPositionWeight(i, -1, count2);
        r += w;
        s += words2[i].size() * w;
    }

    double q = 0, t = 0;
    for (int i = 0; i < count1; ++i) {
        for (int j = 0; j < count2; ++j) {
            if (!TextEquals(words2[j], words1[i]) && !SimilarWords(words2[j], words1[i])) continue;
            double w = WordPositionWeight(i, j, count1 + count2);
            q += (words1[i].size() + words2[j].size()) / 2.0 * w;
            t += w;
        }
    }
    // AddWordPairs can empty both lists, as when each text is just "the"; the divisors must then
    // not be zero.
    if (r == 0) r = 0.1;
    if (s == 0) s = 0.1;

    // Short texts have a small r, and their length share q is raised by up to 2.8; from 20 upwards
    // it is left alone.
    if (r < 5)
        q *= 2.8;
    else if (r >= 6 && r < 10)
        q *= 2.2;
    else if (r >= 11 && r < 15)
        q *= 1.8;
    else if (r >= 16 && r < 20)
        q *= 1.2;

    // "Foo" against "Foo" has r = 3, s = 6, t = 2.25 and q = 6.75 * 2.8 = 18.9, which makes 390
    // and is cut to 100.
    double score = (t / r + q / s) * 100;
    return std::clamp(score, 0.0, 100.0);
}

bool IsNewerVersion(std::string_view offered, std::string_view current) {
    if (TextEquals(offered, current)) return false;
    const std::vector<std::string_view> off = SplitAtDots(offered);
    std::vector<std::string_view> cur = SplitAtDots(current);
    // With the padding, "1.2.1" is newer than "1.2". Components compare as numbers, so "1.10" is
    // newer than "1.9".
    if (cur.size() < off.size()) cur.resize(off.size(), "0");
    for (std::size_t i = 0; i < off.size(); ++i) {
        std::int32_t o = ComponentValue(off[i]), c = ComponentValue(cur[i]);
        if (o != c) return o > c;
    }
    return false;
}

bool VersionMatchesMask(std::string_view mask, std::string_view version) {
    std::vector<std::string_view> m = SplitAtDots(mask);
    std::vector<std::string_view> v = SplitAtDots(version);
    const std::size_t n = std::max(m.size(), v.size());
    m.resize(n, "0");
    v.resize(n, "0");
    for (std::size_t i = 0; i < n; ++i) {
        // A lower-case "x" accepts everything from there on: "2.x" fits "2.5.1". Other components
        // compare as text, so "01" differs from "1", and "2" fits "2.0" but not "2.1".
        if (m[i] == "x") return true;
        if (m[i] != v[i]) return false;
    }
    return true;
}

std::string RemoveVersionNumber(std::string_view name) {
    const std::size_t n = name.size();
    auto skipDigits = [&](std::size_t j) {
        while (j < n && IsDigit(name[j]))
            ++j;
        return j;
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Starts only at the first digit of a run, so that a number is never cut in its middle.
        if (!IsDigit(name[i]) || (i > 0 && IsDigit(name[i - 1]))) continue;
        std::size_t j = skipDigits(i);
        int groups = 0;
        while (j + 1 < n && name[j] == '.' && IsDigit(name[j + 1])) {
            j = skipDigits(j + 1);
            ++groups;
        }
        // A plain number without a dot belongs to the name: "Foo 7" stays whole, and the search
        // goes on behind the number.
        if (groups == 0) continue;
        if (j + 1 < n && name[j] == '-' && IsDigit(name[j + 1])) j = skipDigits(j + 1);
        std::size_t from = i, to = j;
        // Brackets go only as a pair that encloses the number directly: "App (2.10)" becomes "App
        // ". Spaces around the number stay, and only the first version is removed.
        if (from > 0 && name[from - 1] == '(' && to < n && name[to] == ')') {
            --from;
            ++to;
        }
        return std::string(name.substr(0, from)) + std::string(name.substr(to));
    }
    return std::string(name);
}
