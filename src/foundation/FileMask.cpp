#include "FileMask.h"

#include "AnsiText.h"

#include <utility>

namespace {

unsigned char Up(char c) {
    return static_cast<unsigned char>(AnsiUpperChar(c));
}

[[noreturn]] void Invalid(std::string_view mask, std::size_t pos) {
    throw EMaskException("'" + std::string(mask) + "' is an invalid mask at (" +
                         std::to_string(pos + 1) + ")");
}

} // namespace

TFileMask::TFileMask(std::string_view mask) {
    std::size_t i = 0;
    while (i < mask.size()) {
        const char c = mask[i];
        if (c == '*') {
            // A run of stars is one star.
            if (elements_.empty() || elements_.back().Kind != TKind::AnyRun)
                elements_.push_back({TKind::AnyRun, false, 0, 0});
            ++i;
        } else if (c == '?') {
            elements_.push_back({TKind::AnyChar, false, 0, 0});
            ++i;
        } else if (c == '[') {
            const std::size_t open = i++;
            TElement set{TKind::Set, false, 0, static_cast<unsigned>(sets_.size() / 256)};
            if (i < mask.size() && mask[i] == '!') {
                set.Negated = true;
                ++i;
            }
            sets_.resize(sets_.size() + 256, false);
            bool any = false;
            while (i < mask.size() && mask[i] != ']') {
                unsigned char from = Up(mask[i]);
                unsigned char to = from;
                if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
                    to = Up(mask[i + 2]);
                    i += 3;
                } else {
                    ++i;
                }
                if (from > to) std::swap(from, to);
                for (unsigned b = from; b <= to; ++b)
                    sets_[set.SetIndex * 256 + b] = true;
                any = true;
            }
            if (i >= mask.size() || !any) Invalid(mask, open);
            ++i; // the "]"
            elements_.push_back(set);
        } else {
            elements_.push_back({TKind::Literal, false, static_cast<char>(Up(c)), 0});
            ++i;
        }
    }
}

bool TFileMask::ElementMatches(const TElement& e, char c) const {
    switch (e.Kind) {
    case TKind::Literal:
        return static_cast<char>(Up(c)) == e.Char;
    case TKind::AnyChar:
        return true;
    case TKind::Set:
        return sets_[e.SetIndex * 256 + Up(c)] != e.Negated;
    case TKind::AnyRun:
        break;
    }
    return false;
}

// Every element but "*" matches exactly one character, so on a mismatch only
// the latest "*" needs to take one character more: earlier stars can never
// help where the latest one cannot. That keeps the walk linear per star
// position instead of trying every split (which is exponential on masks like
// "*a*a*a*a*b" over long runs of "a").
bool TFileMask::Matches(std::string_view text) const {
    std::size_t t = 0, m = 0;
    std::size_t starMask = SIZE_MAX, starText = 0;
    const std::size_t n = elements_.size();
    while (t < text.size()) {
        if (m < n && elements_[m].Kind == TKind::AnyRun) {
            starMask = m++;
            starText = t;
        } else if (m < n && ElementMatches(elements_[m], text[t])) {
            ++m;
            ++t;
        } else if (starMask != SIZE_MAX) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < n && elements_[m].Kind == TKind::AnyRun)
        ++m;
    return m == n;
}

bool MatchesMask(std::string_view text, std::string_view mask) {
    return TFileMask(mask).Matches(text);
}
