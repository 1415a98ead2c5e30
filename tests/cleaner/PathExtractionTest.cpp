/*
 * Tests how file paths are picked out of free text such as command lines and registry data. It
 * covers the tables of extensions and separator characters, the scores for how much a text looks
 * like a name, the cut at stop characters, the list of candidates and the final choice of one
 * path. The functions work on text alone; whether a file exists is answered by a function the test
 * passes in. The last test checks the length bound for very long texts.
 */
#include "PathExtraction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const TStringList& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// Compares exactly, case included, since candidates must keep the spelling of the text.
bool Holds(const TStringList& list, const std::string& line) {
    for (const std::string& l : list)
        if (l == line) return true;
    return false;
}

TEST(PathExtractionTest, TablesHoldEveryEntryVerbatim) {
    // A set drops duplicates, so its size counts the different entries and a repeated one would
    // not hide a lost one.
    const std::set<std::string_view> distinct(kKnownExtensions.begin(), kKnownExtensions.end());
    EXPECT_EQ(distinct.size(), 598u);
    for (const char* odd : {"_", "x updater - eng", "dll%252f", "exe~", "wab~", "cfg-demo",
                            "zh_tw_ms950_hkscs", "recordnowsendtoext", "0", "7z"})
        EXPECT_TRUE(distinct.count(odd)) << odd;
    for (std::string_view e : kKnownExtensions)
        EXPECT_TRUE(IsKnownExtension(e)) << e;

    EXPECT_EQ(kPathSeparatorChars.size(), 40u);
    // Together with the line above this shows that no separator is listed twice.
    EXPECT_EQ(std::set<char>(kPathSeparatorChars.begin(), kPathSeparatorChars.end()).size(), 40u);
    for (const char c : {'\xA8', '\xB4', '`', '\xBD', '\xA7', '\xA4', '\xA3', '\x80', '"', '\\'})
        EXPECT_NE(kPathSeparatorChars.find(c), std::string_view::npos) << int(c);
}

// One leading dot is ignored, a second one is not: ".DLL" is known, "..dll" is not. The rest must
// match a whole entry, so "dllx" fails.
TEST(PathExtractionTest, KnownExtensions) {
    struct Case {
        const char* text;
        bool known;
    } cases[] = {{".DLL", true},           {"dll", true}, {"Dll", true},
                 {"dllx", false},          {"_", true},   {"wav", true},
                 {"..dll", false},         {"", false},   {"EXE~", true},
                 {"X Updater - Eng", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsKnownExtension(c.text), c.known) << c.text;
}

TEST(PathExtractionTest, Scores) {
    // The scores are fixed numbers, so a change in the weighting shows here first. A single
    // character scores 0, and mixed case costs points: "ab" has 92 for its characters, "aB" has
    // 55.
    struct Case {
        const char* text;
        int charScore, nameScore;
    } cases[] = {
        {"a", 0, 0},    {"ab", 92, 84},
        {"AB", 92, 84}, // all capitals read as lower case for the character score
        {"aB", 55, 56}, {"a.exe", 69, 67},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathCharScore(c.text), c.charScore) << c.text;
        EXPECT_EQ(PathNameScore(c.text), c.nameScore) << c.text;
    }
}

TEST(PathExtractionTest, CutAtStopChars) {
    // Doubled backslashes become single ones. The colon of the drive passes but a second colon
    // ends the path, which leaves the letter D of the next drive in "C:\a.exe D". The blank before
    // "/s" stays. A quote at the very start leaves nothing.
    struct Case {
        const char *text, *cut;
    } cases[] = {
        {"C:\\\\a\\\\b.exe|x", "C:\\a\\b.exe"},
        {"C:\\a.exe D:\\b.exe", "C:\\a.exe D"},
        {"C:\\a\\b.exe /s", "C:\\a\\b.exe "},
        {"\"C:\\a\\b.exe\"", ""},
        {"C:\\a:b", "C:\\a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutPathAtStopChars(c.text), c.cut) << c.text;
}

TEST(PathExtractionTest, CandidatesOfCommandLines) {
    struct Case {
        const char* text;
        std::vector<std::string> held;
    } cases[] = {
        {"C:\\Program Files\\App\\app.exe /background", {"C:\\Program Files\\App\\app.exe"}},
        {"\"C:\\Program Files\\x\\y.exe\" /arg", {"C:\\Program Files\\x\\y.exe"}},
        {"rundll32.exe C:\\Windows\\x.dll,Run", {"C:\\Windows\\x.dll"}},
        {"C:\\Windows\\system32\\shell32.dll,4", {"C:\\Windows\\system32\\shell32.dll"}},
        {"C:\\a\\one.exe D:\\b\\two.dll", {"C:\\a\\one.exe", "D:\\b\\two.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto list = ExtractPathCandidates(c.text);
        // The list may hold further candidates; the test asks only that the right ones are among
        // them.
        for (const std::string& held : c.held)
            EXPECT_TRUE(Holds(*list, held)) << ::testing::PrintToString(Lines(*list));
    }
    // A candidate needs a drive letter: neither a bare name nor a colon without a letter before it
    // gives one.
    EXPECT_TRUE(ExtractPathCandidates("no drive here.exe")->IsEmpty());
    EXPECT_TRUE(ExtractPathCandidates(":\\x.exe")->IsEmpty());
}

TEST(PathExtractionTest, ReferencedPath) {
    const std::set<std::string> files = {"C:\\Tools\\run me.exe"};
    // Stands in for the disk: only one path exists, and its name has a blank. The bare name
    // notepad.exe is returned although this function denies it, while "hello" gives nothing.
    const TFileExistsTest exists = [&](std::string_view p) {
        return files.count(std::string(p)) > 0;
    };
    struct Case {
        const char *text, *path;
    } cases[] = {
        {"C:\\Tools\\run me.exe", "C:\\Tools\\run me.exe"}, // existing: as it stands
        {"notepad.exe", "notepad.exe"},
        {"hello", ""},
        {"", ""},
        {"\"C:\\Program Files\\x\\y.exe\" /arg", "C:\\Program Files\\x\\y.exe"},
        {"rundll32.exe C:\\Windows\\x.dll,Run", "C:\\Windows\\x.dll"},
        {"C:\\Windows\\system32\\shell32.dll,4", "C:\\Windows\\system32\\shell32.dll"},
        {"P:\\ebhgr\\nccyvpngvba.rkr HRZR_", "C:\\route\\application.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractReferencedPath(c.text, exists), c.path) << c.text;
}

TEST(PathExtractionTest, LongTextsAreReadWithinABound) {
    // A path that starts near the end of the window could run past it.
    std::string text = "C:\\a\\b.exe ";
    // The first path takes 11 characters and the filler brings the text to 20 below the bound. The
    // second path then starts 19 below the bound and, being 28 long, ends 9 past it.
    text.append(kMaxReferenceTextLength - text.size() - 20, 'x');
    text += " D:\\Tools\\long-named-file.exe";
    text.append(1 << 20, 'y');
    const std::string_view read = BoundReferenceText(text);
    // Strictly less: the text is cut back before the second path, not through the middle of it.
    EXPECT_LT(read.size(), kMaxReferenceTextLength);
    EXPECT_EQ(read.find("D:\\"), std::string_view::npos);
    EXPECT_EQ(read.substr(0, 10), "C:\\a\\b.exe");
    EXPECT_EQ(BoundReferenceText("C:\\short.exe"), "C:\\short.exe");

    const auto list = ExtractPathCandidates(text);
    EXPECT_TRUE(Holds(*list, "C:\\a\\b.exe")) << ::testing::PrintToString(Lines(*list));
    for (const std::string& candidate : *list)
        EXPECT_EQ(candidate.find("D:\\"), std::string::npos) << candidate;
}

} // namespace
