/*
 * Program and publisher names from small tables are run through functions that derive an
 * executable name, strip company and edition words, judge a name or look up a publisher. These
 * checks need no opened system. The last test does: it builds a prefix with a user hive, because
 * whether a folder can be a program's own depends on the user's shell folders. The input is
 * streamed into each table's failure message, so a broken row is named and the rows after it still
 * run.
 */
#include "SoftwareFunctionsUnit.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "StringToolsUnit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct TextCase {
    std::string In;
    std::string Out;
};

// In "Foo Bar 2 Version 3" the cut at "Version" takes the "2" before it too, which leaves "Foo
// Bar". "Notepad++ 7.5.9 (64-bit)" loses digits, dots and brackets but keeps "-bit" and both inner
// spaces. An empty name still gives ".exe", so a filled result does not prove there was a name.
TEST(SoftwareFunctionsTest, ExecutableFromAName) {
    const TextCase cases[] = {
        {"Foo Bar 2 Version 3", "Foo Bar.exe"}, // the word before "Version" goes with it
        {"Foo Version 2", "Foo Version.exe"},   // not when that word is the first
        {"Big Tool Pro Edition", "Big Tool.exe"},
        {"Big ToolVersion 2", "Big ToolVersion.exe"}, // not inside a word
        {"Tool  Deluxe   edition", "Tool.exe"},
        {"WinZip 8.1", "WinZip.exe"},
        {"Notepad++ 7.5.9 (64-bit)", "Notepad++  -bit.exe"},
        {"\xC4\xE4ni-Ty\xF6kalu 2.0", "\xC4\xE4ni-Ty\xF6kalu.exe"},
        {"K\xE9ll\xE9", "Kll.exe"}, // other accented letters go
        {"", ".exe"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ExeNameFromName(c.In), c.Out) << c.In;
}

// Where no rule fits, the name itself is used with its version cut, as with "Crimson Editor 3.70".
// A name that is blank after trimming gives empty text, not ".exe", even for the publisher
// "Mozilla", whose rule accepts "Anything at all". Moving a row in the rule table can change
// results, since a later match overrides an earlier one.
TEST(SoftwareFunctionsTest, ExecutableOfAKnownProgramTheLastMatchingRuleWins) {
    struct Case {
        std::string Publisher, Name, Exe;
    };
    const Case cases[] = {
        {"", "Nero - Burning Rom", "Nero.exe"},
        {"Mozilla", "Anything at all", "Mozilla.exe"},
        {" mozilla ", " Firefox ", "Mozilla.exe"}, // both trimmed, case ignored
        {"", "Crimson Editor", "cedt.exe"},        // the later row overrides "cedit.exe"
        {"", "plextools", "plextool.exe"},
        {"", "PlexTools", "plextool.exe"},
        {"", "ThePlaya", "DivX Player 2.0 Alpha.exe"},
        {"", "Teleport Pro", "Pro.exe"},
        {"", "Acrobat5", "Acrobat.exe"},
        {"", "Kazaa Media Desktop 2.0", "Kazaa.exe"},
        {"Microsoft", "IntelliPoint", "point32.exe"},
        {"Microsoft", "IntelliType Pro", "type32.exe"},
        {"Logitech", "IntelliPoint", "IntelliPoint.exe"}, // both must match
        {"HTTrack", "Win Website Copier", "WinHTTrack.exe"},
        {"", "WinHTTrack Website Copier", "WinHTTrack.exe"},
        {"", "Crimson Editor 3.70", "Crimson Editor.exe"}, // a whole-name rule
        {"Mozilla", "", ""},
        {"", "  ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramExeName(c.Publisher, c.Name), c.Exe) << c.Publisher << " / " << c.Name;
    // The size is pinned, so adding or removing a rule means changing this number as well.
    EXPECT_EQ(ExeNameRules().size(), 81u);
    for (const TExeNameRule& rule : ExeNameRules())
        EXPECT_TRUE(TextEquals(rule.Exe.substr(rule.Exe.size() - 4), ".exe")) << rule.Name;
}

// A company word is cut where text stands before it, together with the comma and spaces in front.
// "Foo Inc. Ltd" shows that the cut can fall in the middle and that one space is left between the
// remaining parts.
TEST(SoftwareFunctionsTest, PublisherLosesItsCompanyForm) {
    const TextCase cases[] = {
        {"Microsoft Corporation", "Microsoft"},
        {"Incorporated", "Incorporated"},                   // the whole text is the word
        {"Corporation of Makers", "Corporation of Makers"}, // at the very start
        {"Foo, Inc.", "Foo"},
        {"Foo,Inc", "Foo"},
        {"Acme, Incorporated", "Acme"},
        {"Foo Inc. Ltd", "Foo Ltd"},
        {"Nullsoft", "Nullsoft"},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(NormalizePublisher(c.In), c.Out) << c.In;
}

TEST(SoftwareFunctionsTest, NameLosesVersionAndEditionWords) {
    const TextCase cases[] = {
        {"Foo 2.0 Beta", "Foo"},
        {"Foo Dev", "Foo De"}, // a final "v" goes, also inside a word
        {"Super Tool Demonstration", "Super Tool nstration"},
        {"X Release candidate", "X candidate"}, // "Release" is cut first
        {"Beta", "Beta"},
        {"Betamax Player", "Betamax Player"}, // found only after the first character
        {"Tool (Remove only)", "Tool"},
        {"Thing v2", "Thing"},
        {"Program 5, Freeware", "Program"},
        {"Editor 1.2 RC", "Editor"},
        {"7-Zip 19.00 (x64)", "7-Zip  (x64)"}, // only brackets around the version go
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(StripEditionWords(c.In), c.Out) << c.In;

    const TextCase digits[] = {{"Civ 3 2", "Civ"}, {"123", ""}, {"", ""}, {"R2D2 x", "R2D2 x"}};
    for (const TextCase& c : digits) {
        // StripTrailingDigits changes its argument, so the row is copied first. Digits and the
        // spaces between them go from the end until another character stops it: "Civ 3 2" becomes
        // "Civ", while "R2D2 x" stays whole.
        std::string text = c.In;
        StripTrailingDigits(text);
        EXPECT_EQ(text, c.Out) << c.In;
    }
}

// The two verdicts are not opposites: "Gimp" and the empty name are neither. A generic word does
// not spoil a longer name, so "Viewer" is generic while "VNC Viewer" is distinctive.
TEST(SoftwareFunctionsTest, GenericAndDistinctiveNames) {
    struct Case {
        std::string Name;
        bool Generic, Distinctive;
    };
    const Case cases[] = {
        {"Settings", true, false}, // a generic word + "s"
        {"Viewer", true, false},
        {"Installer", true, false}, // "Install" + "er"
        {"Shared Tools", true, false},
        {"Common Tools\r\n", true, false},
        {"Mozilla Firefox", false, true},
        {"VideoLAN", false, true},
        {"Gimp", false, false}, // four letters
        {"Nero", false, true},  // always distinctive
        {"mirc", false, true},
        {"VNC Viewer", false, true},
        {"Paint Shop Pro Color Manager", false, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGenericWordsName(c.Name), c.Generic) << c.Name;
        EXPECT_EQ(IsDistinctiveName(c.Name), c.Distinctive) << c.Name;
    }
    EXPECT_EQ(GenericWordTable.front(), "Shared");
    EXPECT_EQ(GenericWordTable.back(), "Interface");
}

TEST(SoftwareFunctionsTest, ProductWordsAndPublishers) {
    struct WordCase {
        std::string Key, Name;
        bool Found;
    };
    // The key must stand as a whole word, case ignored, and the first place where its letters
    // occur decides. In "Neron Nero" that place is inside "Neron", so the real word after it does
    // not count.
    const WordCase words[] = {
        {"Nero", "Nero Burning ROM", true},
        {"Nero", "Ahead Nero", true},
        {"nero", "NERO Express", true},
        {"Nero", "Neron Nero", false}, // only the first
        {"Nero", "Nerolinux", false},
        {"", "Nero", false},
        {"Nero", "", false},
    };
    for (const WordCase& c : words)
        EXPECT_EQ(ContainsProductWord(c.Key, c.Name), c.Found) << c.Key << " in " << c.Name;

    // Some rules find the product inside a longer name, as with "BCWipe 5", while others want the
    // exact name. Empty text means that the publisher is unknown.
    const TextCase publishers[] = {
        {"Nero Burning ROM", "Nero AG"},
        {"Microsoft Windows Media Player 9", "Microsoft"},
        {"Windows Media Player", "Microsoft"},
        {"Opera", "Opera Software"},
        {"Opera 9.2", ""}, // an equality rule
        {"TweakUI", "Microsoft"},
        {"HydraVision", "ATI"},
        {"ATI Catalyst Control Center", "ATI Technologies"},
        {"BCWipe 5", "Jetico Software"},
        {"Panda Titanium Antivirus 2005", "Pand"},
        {"FreshUI", "Fresh Devices"},
        {"Sun ONE Studio 4", "Sun Microsystems"},
        {"Epson Scan", "Epson"},
        {"IrfanView (remove only)", "Irfan Skiljan"},
        {"Quillstone Pro", "Hollowtide"},
        {"Some Unknown Tool", ""},
        {"", ""},
    };
    for (const TextCase& c : publishers)
        EXPECT_EQ(PublisherOfProduct(c.In), c.Out) << c.In;
}

TEST(SoftwareFunctionsTest, InstallFolderIsNoneOfTheSystemsOwn) {
    qstest::TempDir dir;
    qstest::MakeMiniPrefix(dir.Path());
    // The hives have to be in place before the system is opened. Backslashes are escaped once for
    // C++ and once for the hive text, so four of them here are one in the registry value.
    qstest::WriteHives(
        dir.Path(), "",
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 0\n"
        "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n"
        "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n"
        "\"Start Menu\"=\"C:\\\\users\\\\me\\\\Start Menu\"\n");
    // Declared after the folder, so it is destroyed while the files it opened still exist.
    qstest::OpenedSystem system;
    system.Open(dir.Path());
    struct Case {
        std::string Path;
        bool Plausible;
    };
    // Case and a closing backslash do not matter. A refusal covers the folder itself, not what
    // lies below it: "Application Data" is refused, but "Mozilla" inside it is accepted.
    const Case cases[] = {
        {"C:\\Program Files\\VideoLAN\\VLC\\", true},
        {"C:\\Games", true},
        {"C:\\", false},
        {"C:", false},
        {"Program Files\\X", false}, // not a valid path
        {"C:\\users\\me\\Desktop\\", false},
        {"c:\\USERS\\me\\documents", false},
        {"C:\\users\\me\\Start Menu", false},
        {"C:\\windows", false},
        {"C:\\windows\\system32\\", false},
        {"C:\\users\\me\\Application Data\\", false},
        {"C:\\users\\me\\Application Data\\Mozilla", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleInstallFolder(c.Path), c.Plausible) << c.Path;
}

} // namespace
