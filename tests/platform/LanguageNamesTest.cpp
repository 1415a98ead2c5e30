// The system's default language from a small prefix, and language names.
#include "LanguageNames.h"

#include "MiniPrefixSupport.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

using namespace win;

// Each case writes its own system.reg, opens that prefix and asks for the default. With Default
// 0407 and locale 0000041d both present, Default wins; without it the locale gives 041D, and an
// unusable or absent setting ends at 0409.
TEST(LanguageNames, SystemDefaultAsThePrefixKeepsIt) {
    struct Case {
        const char* what;
        std::string system;
        WORD expected;
    } cases[] = {
        {"Nls\\Language",
         "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Language] 0\n"
         "\"Default\"=\"0407\"\n"
         "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Locale] 0\n"
         "@=\"0000041d\"\n",
         0x0407},
        {"the locale's language",
         "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Locale] 0\n"
         "@=\"0000041d\"\n",
         0x041D},
        {"a bad value is no setting",
         "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Language] 0\n"
         "\"Default\"=\"German\"\n",
         0x0409},
        {"nothing set", "", 0x0409},
    };
    for (const Case& c : cases) {
        qstest::TempDir dir;
        qstest::MakeMiniPrefix(dir.Path());
        qstest::WriteHives(dir.Path(), c.system, "");
        // The installed system is shared by the whole process, so it is removed again before the
        // next case and before its folder goes away.
        InstallSystem(TWindowsSystem::Open(dir.Path()));
        EXPECT_EQ(GetSystemDefaultLangID(), c.expected) << c.what;
        InstallSystem(nullptr);
    }
}

TEST(LanguageNames, NamesFallBackToThePrimaryLanguage) {
    EXPECT_EQ(VerLanguageName(0x0409), "English (United States)");
    EXPECT_EQ(VerLanguageName(0x041D), "Swedish (Sweden)");
    // The low ten bits hold the primary language: 0x1407 & 0x3FF is 0x07, German.
    EXPECT_EQ(VerLanguageName(0x1407), "German"); // Liechtenstein is not listed
    EXPECT_EQ(VerLanguageName(0x0000), "Language Neutral");
    // No name is known for primary language 0xFE either, so the result is empty.
    EXPECT_EQ(VerLanguageName(0x00FE), "");
}
