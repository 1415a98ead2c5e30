#pragma once
// File-mask matching: "*" matches any run of characters (also none), "?"
// exactly one, "[...]" one character of a set ("[a-z]" ranges, "[!...]" the
// complement); every other character stands for itself. Letters compare
// without regard to case by the Windows-1252 rule (AnsiText.h). The whole
// text must match the whole mask.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised for a mask that cannot be read: an unclosed or empty "[" set.
class EMaskException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A mask read once and matched against many texts. Matching never allocates
// and takes at most length(text) x length(mask) steps, whatever the input.
// Matching only reads: many threads may match with one object once it is set up.
class TFileMask {
  public:
    explicit TFileMask(std::string_view mask); // raises EMaskException
    bool Matches(std::string_view text) const;

  private:
    enum class TKind : unsigned char { Literal, AnyChar, AnyRun, Set };
    struct TElement {
        TKind Kind;
        bool Negated;
        char Char;         // Literal: upper-cased character
        unsigned SetIndex; // Set: index into sets_ of its 256 flags
    };
    bool ElementMatches(const TElement& element, char c) const;
    std::vector<TElement> elements_;
    std::vector<bool> sets_; // 256 flags per set, by upper-cased byte
};

// One-off match; raises EMaskException for an invalid mask.
bool MatchesMask(std::string_view text, std::string_view mask);
