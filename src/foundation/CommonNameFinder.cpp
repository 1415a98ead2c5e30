#include "CommonNameFinder.h"

#include "AnsiText.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

std::string LongestCommonPiece(std::string_view aText, std::string_view bText) {
    const std::string a = AnsiLowerCase(aText);
    const std::string b = AnsiLowerCase(bText);
    const std::string& s = a.size() <= b.size() ? a : b;
    const std::string& t = a.size() <= b.size() ? b : a;

    // A window over s that grows while its piece occurs in t and slides on
    // otherwise, so it only ever tries pieces longer than the best so far.
    std::size_t p = 0, n = 1;
    std::string_view best;
    for (std::size_t step = 0; step < s.size(); ++step) {
        std::string_view piece = std::string_view(s).substr(p, n);
        if (t.find(piece) != std::string::npos) {
            best = piece;
            ++n;
        } else {
            ++p;
        }
    }
    return std::string(best);
}

std::string FindGroupName(const TStringList& names) {
    const int count = names.Count();
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            std::string piece = LongestCommonPiece(names[i], names[j]);
            if (piece.size() >= 2 && seen.insert(piece).second) candidates.push_back(piece);
        }
    if (candidates.empty()) return {};

    // The candidates are lower case by the same rule, so each name is
    // lowered by it too: a piece is always found in the names it came from.
    std::vector<std::string> lowered;
    lowered.reserve(count);
    for (const std::string& name : names)
        lowered.push_back(AnsiLowerCase(name));

    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
    const int needed = count / 2;
    for (const std::string& candidate : candidates) {
        int hits = 0;
        for (const std::string& name : lowered)
            if (name.find(candidate) != std::string::npos) ++hits;
        if (hits >= needed) {
            std::string result = Trim(candidate);
            if (!result.empty() && result.back() == '-') result.pop_back();
            return result;
        }
    }
    return {};
}
