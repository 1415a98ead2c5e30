// Registry names match without case as Wine matches them.
#include "RegistryNames.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace win;

TEST(RegistryNames, EveryLatin1CapitalFoldsAsWineFoldsIt) {
    for (size_t i = 0; i < qstest::kLatin1Capitals.size(); ++i) {
        const char16_t capital = qstest::kLatin1Capitals[i], small = qstest::kLatin1Smalls[i];
        SCOPED_TRACE(static_cast<int>(capital));
        EXPECT_EQ(capital, 0xC0 + i);
        EXPECT_EQ(RegFoldCase(capital), small);
        EXPECT_EQ(RegFoldCase(small), small);
        EXPECT_TRUE(
            RegSameName(std::u16string(1, capital) + u"x", std::u16string(1, small) + u"X"));
    }
    // The signs stay apart, and so does the sharp s, which has no capital here.
    EXPECT_FALSE(RegSameName(u"\u00D7", u"\u00F7"));
    EXPECT_FALSE(RegSameName(u"\u00DF", u"ss"));
    EXPECT_EQ(RegFoldCase(u'\u00DF'), u'\u00DF');
}

// Names that Wine's server takes for one key, and names it keeps apart.
TEST(RegistryNames, NamesMatchWithoutCaseAsWineMatchesThem) {
    struct Case {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"\u0490x", u"\u0491X", true}, // Cyrillic Ghe with upturn (code page 1251)
        {u"\u0386", u"\u03AC", true},   // Greek alpha with tonos (1253)
        {u"\u01A0", u"\u01A1", true},   // O with horn (1258)
        {u"\u1EA0", u"\u1EA1", true},   // A with dot below
        {u"\u0531", u"\u0561", true},   // Armenian
        {u"\uFF21", u"\uFF41", true},   // fullwidth A
        {u"\u1F88", u"\u1F80", true},   // Greek title case with iota
        {u"\u0130", u"i", false},       // dotted capital I
        {u"\u212A", u"k", false},       // Kelvin sign
        {u"\u1E9E", u"\u00DF", false},  // capital sharp s
        {u"\u01C5", u"\u01C6", false},  // title-case digraph
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qstest::Utf16Bytes(c.a));
        EXPECT_EQ(RegSameName(c.a, c.b), c.same);
    }
    // Wine writes the dotted capital I after y with diaeresis; Windows lists
    // it before, by their capitals.
    EXPECT_LT(RegCompareNamesAsWine(u"\u00FF", u"\u0130"), 0);
    EXPECT_GT(RegCompareNames(u"\u00FF", u"\u0130"), 0);
}
