/*
 * Tests mask matching through MatchesMask and TFileMask in four ways: a table of fixed cases,
 * malformed masks, a mask built to be costly, and random inputs checked against a simple recursive
 * matcher. A mask has to cover the whole text, and letter case is ignored.
 */
#include "FileMask.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

TEST(FileMask, Matches) {
    struct Case {
        std::string text, mask;
        bool matches;
    } cases[] = {
        {"Setup.exe", "*.exe", true},
        {"Setup.exe", "*.EXE", true},
        {"setup.exe.bak", "*.exe", false},
        {"abc", "*.*", false}, // the dot is literal
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"log1.txt", "log[0-9].txt", true},
        {"logx.txt", "log[0-9].txt", false},
        {"logx.txt", "log[!0-9].txt", true},
        {"LOGB", "log[abc]", true},
        {"log-", "log[a-]", true},     // "-" at the end is itself
        {"\xC9t\xE9", "\xE9T*", true}, // 1252 letters fold too
        {"aXbXc", "a*b*c", true},
        {"abcbd", "a*b?", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"a*b", "a[*]b", true},
        {"a", "[!A]", false}, // the complement folds case too
        {"Q", "[a-z]", true},
    };
    // In "abcbd" against "a*b?" the star has to take "bc"; stopping at the first "b" would leave
    // too much text for the "?".
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.matches) << c.text << " ~ " << c.mask;
}

TEST(FileMask, UnreadableMasksRaise) {
    // The constructor itself has to throw, before any text is matched. The braces matter:
    // TFileMask(mask) as a statement would declare a variable named `mask`.
    for (const char* mask : {"[abc", "a[", "[]", "[!]", "x[!"})
        EXPECT_THROW(TFileMask{mask}, EMaskException) << mask;
}

TEST(FileMask, HostileMaskEndsQuickly) {
    // A backtracking matcher tries every split of the text among the stars:
    // this pair would not end within the life of the machine.
    const std::string text(20000, 'a');
    std::string mask;
    for (int i = 0; i < 40; ++i)
        mask += "*a";
    const TFileMask fileMask(mask + "*b");
    // The text has no "b", so the mask's last letter cannot match; adding one lets the last star
    // take the rest.
    EXPECT_FALSE(fileMask.Matches(text));
    EXPECT_TRUE(fileMask.Matches(text + "b"));
}

TEST(FileMask, AgreesWithATryEverySplitMatcherOnSmallInputs) {
    // The plain recursive reading of the rules, slow but obviously right.
    std::function<bool(std::string_view, std::string_view)> reference =
        [&](std::string_view t, std::string_view m) -> bool {
        if (m.empty()) return t.empty();
        // A star either matches nothing and is dropped, or takes one character and stays.
        if (m[0] == '*')
            return reference(t, m.substr(1)) || (!t.empty() && reference(t.substr(1), m));
        if (t.empty()) return false;
        const char c = (t[0] >= 'a' && t[0] <= 'z') ? t[0] - 0x20 : t[0];
        if (m[0] == '[') { // only "[ab]" and "[!ab]" occur here
            const bool negated = m[1] == '!';
            const bool in = c == 'A' || c == 'B';
            // Skips the whole set, 4 characters for "[ab]" and 5 for "[!ab]".
            return in != negated && reference(t.substr(1), m.substr(negated ? 5 : 4));
        }
        const char k = (m[0] >= 'a' && m[0] <= 'z') ? m[0] - 0x20 : m[0];
        return (m[0] == '?' || c == k) && reference(t.substr(1), m.substr(1));
    };
    const char* pieces[] = {"a", "b", "B", "c", "*", "?", "[ab]", "[!ab]"};
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(20261218);
    for (int round = 0; round < 20000; ++round) {
        std::string mask, text;
        // At most 5 pieces and 7 characters keep the exponential reference quick; empty masks and
        // texts occur too.
        for (int i = random() % 6; i > 0; --i)
            mask += pieces[random() % 8];
        for (int i = random() % 8; i > 0; --i)
            text += "abAcC"[random() % 5];
        ASSERT_EQ(TFileMask(mask).Matches(text), reference(text, mask)) << text << " ~ " << mask;
    }
}
