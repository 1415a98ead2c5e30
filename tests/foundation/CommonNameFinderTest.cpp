#include "CommonNameFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommonNameFinderTest, LongestCommonPiece) {
    struct Case {
        const char* A;
        const char* B;
        const char* Expected;
    } cases[] = {
        {"Hello World", "yellow", "ello"},
        {"ABC", "xbcx", "bc"},    // lower case, whatever the input case
        {"abXcd", "cdYab", "ab"}, // equal lengths: the first piece in a
        {"cdYab", "abXcd", "cd"},
        {"abc", "xyz", ""},
        {"", "abc", ""},
        {"Foo-1", "Foo-12", "foo-1"},
        {"\xC9"
         "cole",
         "\xE9"
         "COLE",
         "\xE9"
         "cole"}, // accented capitals too
    };
    for (const Case& c : cases)
        EXPECT_EQ(LongestCommonPiece(c.A, c.B), c.Expected) << c.A << " / " << c.B;
}

TEST(CommonNameFinderTest, FindGroupName) {
    struct Case {
        std::vector<std::string> Names;
        const char* Expected;
    } cases[] = {
        {{"Alpha1"}, ""}, // no pair
        {{}, ""},
        {{"Foo-1", "Foo-2", "Foo-3"}, "foo"},    // trailing "-" dropped
        {{"FOO Bar 1", "foo bar 2"}, "foo bar"}, // trimmed, lower case
        {{"ab", "cb"}, ""},                      // one shared character is no name
        // Six names: a piece must be in three of them.
        {{"Alpha1", "Alpha2", "q", "r", "s", "t"}, ""},
        {{"Ab-1", "Ab-2", "Ab-3", "xyz", "uvw", "rst"}, "ab"},
        // Five names: two are enough.
        {{"Alpha1", "Alpha2", "q", "r", "s"}, "alpha"},
        // Accented capitals: the names that gave the piece contain it.
        {{"\xC9"
          "COLE-1",
          "\xC9"
          "COLE-2",
          "x", "y"},
         "\xE9"
         "cole"},
    };
    for (const Case& c : cases) {
        TStringList names;
        for (const std::string& n : c.Names)
            names.Add(n);
        EXPECT_EQ(FindGroupName(names), c.Expected) << names.Text();
    }
}

TEST(CommonNameFinderTest, PrefersTheLongestSharedPiece) {
    TStringList names;
    for (const char* n : {"MediaPlayer Recent 1", "MediaPlayer Recent 2", "Player", "Other"})
        names.Add(n);
    EXPECT_EQ(FindGroupName(names), "mediaplayer recent");
}
