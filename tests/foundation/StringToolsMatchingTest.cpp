/*
 * Checks text matching: patterns in several modes, wildcard masks, regular expressions, similar
 * words, edit distance, path containment and version numbers. Table rows hold the inputs with the
 * expected result, and a loop feeds each row to the routine, so a new rule can be pinned by adding
 * a row. MatchesPattern chooses the way of matching by mode, while the wildcard, regex and
 * similar-word routines are also called directly to pin their behaviour on bad or costly input.
 * The tests keep their data local. Several use very long texts, where a matcher of quadratic or
 * exponential cost would show as a stalled run.
 */
#include "StringToolsMatching.h"

#include "FileMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StringToolsMatchingTest, MatchesPattern) {
    struct Case {
        const char* Text;
        const char* Pattern;
        // A plain int, so rows can pass numbers outside the named modes: 7 and -1 must give false
        // even though "Hello" does occur in the text.
        int Mode;
        bool Expected;
    } cases[] = {
        {"Hello World", "WORLD", MatchSubstring, true},
        {"Hello World", "planet", MatchSubstring, false},
        {"Hello World", "h*d", MatchWildcard, true},
        {"Hello World", "lo w", MatchWildcard, true}, // no "*": anywhere in a line
        {"Hello World", "h*x", MatchWildcard, false},
        {"Hello World", "[a-", MatchWildcard, false}, // unreadable mask
        {"Hello World", "^hello", MatchRegex, true},
        {"Hello World", "(", MatchRegex, false}, // bad pattern
        {"Hello World", "o\\sw", MatchRegex, true},
        {"Hello Wrold", "world", MatchSimilarWords, true},
        {"Hello Wrold", "planet", MatchSimilarWords, false},
        {"Hello World", "Hello", 7, false},
        {"Hello World", "Hello", -1, false},
    };
    // The row goes into the failure message because a failure in any row reports the same source
    // line.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.Text, c.Pattern, c.Mode), c.Expected)
            << c.Text << " / " << c.Pattern << " / mode " << c.Mode;
}

TEST(StringToolsMatchingTest, MatchesWildcardLineByLine) {
    EXPECT_TRUE(MatchesWildcard("first line\r\nsecond line", "sec*"));
    EXPECT_TRUE(MatchesWildcard("first line\nsecond line", "?econd line"));
    // The star must not cross a line break. Matched against the whole text this mask would fit,
    // but neither line alone holds both words.
    EXPECT_FALSE(MatchesWildcard("first line\r\nsecond line", "first*second*"));
    EXPECT_TRUE(MatchesWildcard("Setup.EXE", "*.exe"));
    EXPECT_TRUE(MatchesWildcard("[a", "[a")); // equal texts match before the mask is read
    // Called directly, an unreadable mask throws. MatchesPattern answers false for such a mask, so
    // callers of this routine need their own handling.
    EXPECT_THROW(MatchesWildcard("abc", "[a"), EMaskException);
    // Many stars on a long text that almost matches still return.
    EXPECT_FALSE(MatchesWildcard(std::string(20000, 'a'), "*a*a*a*a*a*a*a*a*a*b"));
}

TEST(StringToolsMatchingTest, RegexMatchesGivesUpOnHostilePatterns) {
    // The final "b" keeps a run of "a" from reaching the end, so a backtracking engine would try
    // exponentially many ways to split the 10000 letters before failing.
    const std::string subject = std::string(10000, 'a') + "b";
    EXPECT_FALSE(RegexMatches(subject, "(a+)+$"));
    EXPECT_FALSE(RegexMatches(subject, "(a|aa)+$"));
    // This pattern could match the empty end of the subject, so false here means the search gave
    // up, not that no match exists. It comes back as a plain false, without an exception.
    EXPECT_FALSE(MatchesPattern(subject, "(a*)*$", MatchRegex));
    // The same subject with a pattern that needs little backtracking still matches, which shows
    // that length alone does not cause the false results above. Case is ignored here too.
    EXPECT_TRUE(RegexMatches(subject, "A+B$"));
}

TEST(StringToolsMatchingTest, CommonPrefixMaskAndIsPathUnder) {
    struct MaskCase {
        const char* A;
        const char* B;
        // The shared start is compared without case and spelled as in A: "Setup1.exe" and
        // "setup2.exe" share five letters, giving "Setup*". With nothing in common the result is
        // empty rather than "*", a mask that would fit any text.
        const char* Expected;
    } masks[] = {
        {"Setup1.exe", "setup2.exe", "Setup*"},
        {"abc", "abc", "abc*"},
        {"abc", "abcdef", "abc*"},
        {"xabc", "abc", ""},
        {"", "abc", ""},
    };
    for (const MaskCase& c : masks)
        EXPECT_EQ(CommonPrefixMask(c.A, c.B), c.Expected) << c.A << " / " << c.B;

    struct PathCase {
        const char* Folder;
        const char* Path;
        // A folder counts as being under itself, with or without its closing backslash. An empty
        // folder or path gives false.
        bool Expected;
    } paths[] = {
        {"C:\\Program Files", "c:\\program files\\App\\app.exe", true},
        {"C:\\Program Files\\", "C:\\Program Files", true},
        {"C:\\Program", "C:\\Program Files\\app.exe", false}, // not a part of a name
        {"C:\\Windows", "D:\\Windows\\x", false},
        {"", "C:\\x", false},
        {"C:\\x", "", false},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(IsPathUnder(c.Folder, c.Path), c.Expected) << c.Folder << " / " << c.Path;
}

TEST(StringToolsMatchingTest, SimilarWords) {
    struct Case {
        std::string A;
        std::string B;
        // Containment depends on the ratio of lengths: "shop" has 4 of the 9 letters of
        // "Photoshop" and passes, "hop" has 3 of 9 and fails.
        bool Expected;
    } cases[] = {
        {"Program", "progam", true},
        {"cat", "dog", false},
        {"internet", "explorer", false},
        {" WORD ", "word", true},    // trimmed, case folded
        {"Photoshop", "shop", true}, // contained, lengths close enough
        {"Photoshop", "hop", false}, // contained, but too short to count
        {"", "abc", false},
        {"", "", true},
        {"Nero", "Nera", true},
        {"Firefox", "Thunderbird", false},
        {"\xC9"
         "diteur",
         "\xE9"
         "diteur",
         true}, // accented capitals fold too
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimilarWords(c.A, c.B), c.Expected) << c.A << " / " << c.B;
}

TEST(StringToolsMatchingTest, SimilarWordsStaysPromptOnLongWords) {
    // Far beyond the edit-distance bound: decided by the linear scores alone.
    const std::string a(200000, 'a');
    // Half the letters agree in place, yet the words must not count as similar. A full
    // edit-distance table for this pair would need 200000 x 200000, or 40 billion, cells.
    const std::string b = std::string(100000, 'b') + std::string(100000, 'a');
    EXPECT_FALSE(SimilarWords(a, b));
    EXPECT_TRUE(SimilarWords(a, a + "x"));
    // Just below the bound the edit distance decides.
    const std::string c = std::string(199, 'x');
    // The loop changes places 0, 4, 8 and so on to 196, which is 50 of 199 letters. About a
    // quarter differs, and that is still similar.
    std::string d = c;
    for (int i = 0; i < 199; i += 4)
        d[i] = 'y';
    EXPECT_TRUE(SimilarWords(c, d));
}

TEST(StringToolsMatchingTest, LevenshteinDistance) {
    struct Case {
        std::string A;
        std::string B;
        // Counts single-letter insertions, deletions and replacements, and case matters. For
        // example, "flaw" becomes "lawn" by dropping "f" and adding "n", so 2.
        int Expected;
    } cases[] = {
        {"kitten", "sitting", 3},
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"abc", "abc", 0},
        {"abc", "ABC", 3},
        {"flaw", "lawn", 2},
        {"a", "b", 1},
        {"intention", "execution", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevenshteinDistance(c.A, c.B), c.Expected) << c.A << " / " << c.B;
        // The distance must not depend on argument order, even if the routine treats its shorter
        // and longer text differently inside.
        EXPECT_EQ(LevenshteinDistance(c.B, c.A), c.Expected) << c.B << " / " << c.A;
    }
    // Long texts need only a row of memory.
    EXPECT_EQ(LevenshteinDistance(std::string(5000, 'a'), std::string(5000, 'b')), 5000);
}

TEST(StringToolsMatchingTest, WordsOfTwoTexts) {
    EXPECT_TRUE(TextsShareWords("Adobe Reader 9", "Reader by Adobe"));
    EXPECT_FALSE(TextsShareWords("Adobe Reader", "Media Player"));
    EXPECT_FALSE(TextsShareWords("1.0 - 2", "Media Player")); // no words with letters
    EXPECT_FALSE(TextsShareWords("", ""));

    struct Case {
        const char* Text;
        const char* Pattern;
        // A position counted from 1, with 0 for no similar word. "Foo " takes four characters, so
        // "Programm" starts at 5.
        int Expected;
    } cases[] = {
        {"Foo Programm Bar", "program", 5},
        {"program x program", "PROGRAM", 11}, // the last similar word wins
        {"Foo Bar", "zzz", 0},
        {"", "foo", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSimilarWordPos(c.Text, c.Pattern), c.Expected) << c.Text;
}

TEST(StringToolsMatchingTest, AddWordPairs) {
    TStringList words;
    for (const char* w : {"The", "big", "a", "Cat"})
        words.Add(w);
    AddWordPairs(words);
    std::vector<std::string> got;
    for (const std::string& w : words)
        got.push_back(w);
    // Comparing whole vectors makes the order part of the rule. Neighbours are joined both ways
    // round, followed by the second word on its own unless it is a filler. "The" and "a" therefore
    // survive only inside pairs.
    EXPECT_EQ(got, (std::vector<std::string>{"Thebig", "bigThe", "big", "biga", "abig", "aCat",
                                             "Cata", "Cat"}));

    // The neighbouring pairs differ from each other only in case, so a single line left shows that
    // duplicates are dropped without regard to case.
    TStringList repeated;
    for (const char* w : {"cd1", "CD1", "cd1"})
        repeated.Add(w);
    AddWordPairs(repeated);
    EXPECT_EQ(repeated.Count(), 1); // "cd1cd1" once, fillers not on their own
}

TEST(StringToolsMatchingTest, TextSimilarity) {
    EXPECT_DOUBLE_EQ(TextSimilarity("Nero", "nero"), 100);
    EXPECT_DOUBLE_EQ(TextSimilarity("Adobe Reader", "Media Player"), 0);
    EXPECT_DOUBLE_EQ(TextSimilarity("", "Nero"), 0);
    // The two names share just "Adobe", so the score must lie strictly between 0 and 100. It then
    // serves as the yardstick for a closer pair, which avoids fixing exact scores.
    const double partial = TextSimilarity("Adobe Reader 9", "Adobe Flash Player");
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 100);
    EXPECT_GT(TextSimilarity("Mozilla Firefox", "Mozilla Firefox (3.6)"), partial);
    // The expected weight is 1.75 squared, or 3.0625.
    EXPECT_DOUBLE_EQ(WordPositionWeight(0, -1, 4), (3.0 / 4 + 1) * (3.0 / 4 + 1));
}

TEST(StringToolsMatchingTest, IsNewerVersion) {
    struct Case {
        const char* Offered;
        const char* Current;
        // Parts compare as numbers, so 1.10 is above 1.9, and a missing part equals 0. A part with
        // a letter ranks no higher than 0 and below 1. The eleven-digit number, too big for 32
        // bits, does not count as newer than 1.
        bool Expected;
    } cases[] = {
        {"1.5", "2.0", false},   {"2.0", "1.5", true},    {"1.5.1", "1.5", true},
        {"1.5", "1.5.1", false}, {"1.10", "1.9", true},   {"1.9", "1.10", false},
        {"1.5", "1.5", false},   {"1.5", "1.5.0", false}, {"3.0.0.1", "3.0", true},
        {"2.a", "2.0", false},   {"2.1", "2.a", true},    {"99999999999", "1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.Offered, c.Current), c.Expected)
            << c.Offered << " over " << c.Current;
}

TEST(StringToolsMatchingTest, VersionMatchesMask) {
    struct Case {
        const char* Mask;
        const char* Version;
        // An "x" accepts all remaining parts, so "1.x" takes 1.9.9.9. Extra parts on either side
        // must be zero. Unlike in IsNewerVersion, "05" and "5" differ.
        bool Expected;
    } cases[] = {
        {"1.5.x", "1.5.3", true}, {"1.5.x", "1.6.0", false}, {"1.5", "1.5", true},
        {"1.x", "1.9.9.9", true}, {"1.5.3", "1.5", false},   {"1.5.0", "1.5", true},
        {"1.5", "1.5.3", false},  {"1.5", "1.5.0", true},    {"x", "7.1", true},
        {"1.05", "1.5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionMatchesMask(c.Mask, c.Version), c.Expected)
            << c.Mask << " / " << c.Version;
}

TEST(StringToolsMatchingTest, RemoveVersionNumber) {
    struct Case {
        const char* Name;
        // A version needs a dot between digits, so "12" stays. Spaces around the removed run are
        // kept, which leaves two in a row. Brackets go only as a pair: "(1.0" keeps its "(".
        const char* Expected;
    } cases[] = {
        {"Foo 1.2 Bar", "Foo  Bar"},
        {"Foo (2.0.1) Bar", "Foo  Bar"},
        {"Foo 1.2-5", "Foo "},
        {"Foo 12 Bar", "Foo 12 Bar"},
        {"Foo 1.2. Bar", "Foo . Bar"},
        {"Foo 1.2- Bar", "Foo - Bar"},
        {"Win32 Tool 3.1 (1.0)", "Win32 Tool  (1.0)"}, // only the first run
        {"v2.0b", "vb"},
        {"(1.0", "("},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveVersionNumber(c.Name), c.Expected) << c.Name;
}
