#include "FileMask.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.matches) << c.text << " ~ " << c.mask;
}

TEST(FileMask, UnreadableMasksRaise) {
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
    EXPECT_FALSE(fileMask.Matches(text));
    EXPECT_TRUE(fileMask.Matches(text + "b"));
}
