#include "AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, Windows1252CaseRule) {
    // Pairs that change, as the code page defines them.
    const int pairs[][2] = {{'A', 'a'},   {'Z', 'z'},   {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E},
                            {0x9F, 0xFF}, {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD8, 0xF8}, {0xDE, 0xFE}};
    for (const auto& p : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(p[0]))), p[1]);
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(p[1]))), p[0]);
    }
    // Bytes that stay in both directions: signs, sharp s, micro, the 1251 pairs.
    for (int c : {0xD7, 0xF7, 0xDF, 0xB5, 0x83, 0x90, int('['), int('@'), 0x00}) {
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c))), c) << c;
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c))), c) << c;
    }
    EXPECT_EQ(AnsiUpperCase("stra\xDF"
                            "e \xE9"),
              "STRA\xDF"
              "E \xC9");
    EXPECT_EQ(AnsiLowerCase("\x8A\xC0Z"), "\x9A\xE0z");
}

TEST(AnsiText, AsciiFoldingLeavesOtherBytes) {
    EXPECT_EQ(UpperCase("ab\xE9"), "AB\xE9");
    EXPECT_EQ(LowerCase("AB\xC9"), "ab\xC9");
}

TEST(AnsiText, Comparisons) {
    struct Case {
        std::string a, b;
        int compareText, ansiCompareText, ansiCompareStr;
    } cases[] = {
        {"abc", "ABC", 0, 0, -1},   {"ab", "abc", -1, -1, -1}, {"", "", 0, 0, 0},
        {"\xE9", "\xC9", 1, 0, -1}, // only the 1252 rule folds accented letters
        {"_", "a", 1, -1, -1},      // ASCII folds to upper case, the locale rule to lower
        {"B", "a", 1, 1, 1},        {"aB", "Ab", 0, 0, -1}, // first difference decides: a before A
    };
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(CompareText(c.a, c.b)), c.compareText) << c.a << "/" << c.b;
        EXPECT_EQ(sign(CompareText(c.b, c.a)), -c.compareText) << c.b << "/" << c.a;
        EXPECT_EQ(sign(AnsiCompareText(c.a, c.b)), c.ansiCompareText) << c.a << "/" << c.b;
        EXPECT_EQ(sign(AnsiCompareText(c.b, c.a)), -c.ansiCompareText) << c.b << "/" << c.a;
        EXPECT_EQ(sign(AnsiCompareStr(c.a, c.b)), c.ansiCompareStr) << c.a << "/" << c.b;
        EXPECT_EQ(sign(AnsiCompareStr(c.b, c.a)), -c.ansiCompareStr) << c.b << "/" << c.a;
    }
}

TEST(AnsiText, TrimRemovesControlBytesAndSpaces) {
    EXPECT_EQ(Trim("\t\r\n a b \x01"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("  "), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // no-break space is a character
}
