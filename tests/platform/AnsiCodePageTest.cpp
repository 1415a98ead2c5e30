/*
 * Text is converted between Unicode and the current single-byte code page, and the flag that
 * reports lost characters is checked along the way. The code page is state shared by all the
 * conversions, so the test that switches it must put 1252 back for the others.
 */
#include "AnsiCodePage.h"

#include <gtest/gtest.h>

using namespace win;

TEST(AnsiCodePage, EveryByteOf1252RoundTripsThroughUnicode) {
    std::string all;
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    // Starts as true, so the call has to write false. The round trip also covers the five bytes
    // that 1252 leaves unassigned.
    bool lossy = true;
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all), &lossy), all);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all), &lossy), all);
    EXPECT_FALSE(lossy);
}

TEST(AnsiCodePage, KnownCharactersAndLoss) {
    struct Case {
        std::u16string unicode;
        std::string ansi;
        bool lossy;
    } cases[] = {
        {u"\u20AC", "\x80", false}, // euro sign
        {u"\u00E9t\u00E9", "\xE9t\xE9", false},
        {u"\u0416", "?", true},       // Cyrillic has no place in 1252
        {u"\U0001F600x", "?x", true}, // a surrogate pair is one character
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag alone
        // fails.
        bool lossy = !c.lossy;
        EXPECT_EQ(Utf16ToAnsi(c.unicode, &lossy), c.ansi);
        EXPECT_EQ(lossy, c.lossy);
    }
}

TEST(AnsiCodePage, BrokenUtf8IsLossyNotFatal) {
    bool lossy = false;
    EXPECT_EQ(Utf8ToAnsi("a\xC3", &lossy), "a?");
    EXPECT_TRUE(lossy);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(Utf8ToAnsi("\xFF"
                         "b",
                         &lossy),
              "?b");
    EXPECT_TRUE(lossy);
}

TEST(AnsiCodePage, OtherSingleByteCodePage) {
    ASSERT_TRUE(SetAnsiCodePage("CP1251"));
    EXPECT_EQ(AnsiToUtf16("\xC6"), u"\u0416");
    // A refused code page leaves the one set before in force.
    EXPECT_FALSE(SetAnsiCodePage("UTF-8")); // not single-byte
    EXPECT_EQ(AnsiCodePageName(), "CP1251");
    ASSERT_TRUE(SetAnsiCodePage("CP1252"));
    EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20AC");
}
