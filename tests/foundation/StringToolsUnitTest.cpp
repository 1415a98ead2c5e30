/*
 * Checks the basic text and list routines: case folding, comparison, searching, editing,
 * splitting, environment expansion and list clean-up. Two kinds of case folding appear and must
 * not be mixed up: TextEquals and FindSubText go through the fixed UpperCaseTable, while other
 * routines use the system's case rules, which know different letters. The fast comparison and
 * search are also checked against slow, obvious versions written in the tests. Positions in texts
 * count from 1 with 0 for not found, whereas list indexes count from 0 with -1 for not found. One
 * test opens a system from a temporary folder; the others work on local data.
 */
#include "StringToolsUnit.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Copies the list into a vector so that one comparison covers the number of lines, their order and
// their exact spelling.
std::vector<std::string> Lines(const TStringList& list) {
    return {list.begin(), list.end()};
}

// Keeps blank and repeated lines and their order, which the index and removal checks below rely
// on.
TStringList ListOf(std::initializer_list<const char*> lines) {
    TStringList list;
    for (const char* line : lines)
        list.Add(line);
    return list;
}

} // namespace

TEST(UpperCaseTable, FoldsAsciiAndCyrillicOnly) {
    // Every byte that changes, and nothing else: stored ids depend on it.
    std::map<int, int> changes;
    // Small ASCII letters lie 0x20 above their capitals, and so do the bytes 0xE0 to 0xFF above
    // 0xC0 to 0xDF.
    for (int c = 'a'; c <= 'z'; ++c)
        changes[c] = c - 0x20;
    for (int c = 0xE0; c <= 0xFF; ++c)
        changes[c] = c - 0x20;
    // These letters have no common distance from their capitals, so each is listed as small
    // letter, then capital: 0x83 folds to 0x81, but 0x90 to 0x80.
    const int pairs[][2] = {{0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
                            {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5},
                            {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}};
    for (const auto& p : pairs)
        changes[p[0]] = p[1];
    for (int c = 0; c < 256; ++c) {
        // A byte without an entry must map to itself. This catches a table that folds too much as
        // well as one that folds too little.
        const int expected = changes.count(c) ? changes[c] : c;
        EXPECT_EQ(UpperCaseTable[c], expected) << "byte " << c;
    }
}

TEST(TextEquals, ComparesThroughTheFixedTable) {
    struct Case {
        // Held as std::string so that a row can contain a zero byte. Those rows pass an explicit
        // length, since a bare literal would end at the zero.
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"", "a", false},
        {"abc", "ABC", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"\xE4", "\xC4", true}, // Cyrillic range, whatever the code page
        {"\x83", "\x81", true},
        {"\x83", "\x80", false}, // 0x80 is the capital of 0x90, not of 0x83
        {"\xB5", "\xA5", false}, // not a pair of the table
        {"[", "{", false},       // ASCII folding only moves letters
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {"HKEY_LOCAL_MACHINE\\Software\\Foo", "hkey_local_machine\\SOFTWARE\\foo", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Swapping the arguments must not change the answer, so each row is tested both ways.
        EXPECT_EQ(TextEquals(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(TextEquals, AgreesWithTheTableAtEveryLengthAndPosition) {
    // Long texts are compared several bytes at a time: a difference or a
    // case change at any place, in ASCII or not, must still be seen.
    const std::string base = "HKEY_LOCAL_MACHINE\\Software\\\xE4\x83z{1}-Run\\\xFF@[`]";
    // The plain definition of equality: same length, and each pair of bytes equal after folding.
    // It reads one byte at a time, so it cannot share a mistake made in a wider step.
    auto reference = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (UpperOf(a[i]) != UpperOf(b[i])) return false;
        return true;
    };
    // Growing the text a byte at a time gives every remainder that a block-wise loop can leave
    // over, including the empty text.
    for (std::size_t n = 0; n <= base.size(); ++n) {
        const std::string a = base.substr(0, n);
        for (std::size_t pos = 0; pos < n; ++pos) {
            // A step of 0x20 either way swaps the case of a letter but also turns "[" into "{",
            // which must still count as different. A step of 1 gives a neighbouring byte, and 0x80
            // flips the top bit.
            for (int delta : {0x20, -0x20, 1, 0x80}) {
                std::string b = a;
                // The sum is an int and may leave the range of char. The cast brings it back to
                // one byte.
                b[pos] = static_cast<char>(b[pos] + delta);
                // ASSERT rather than EXPECT stops at the first mismatch. The loops make 3960
                // comparisons, and one fault could otherwise flood the log.
                ASSERT_EQ(TextEquals(a, b), reference(a, b)) << n << " " << pos << " " << delta;
            }
        }
    }
}

TEST(SamePath, IgnoresOneTrailingBackslash) {
    EXPECT_TRUE(SamePath("C:\\Windows\\", "c:\\windows"));
    // Dropping the one backslash leaves an empty text, which equals the empty path.
    EXPECT_TRUE(SamePath("\\", ""));
    // One backslash is dropped from the first path and one remains, so the paths differ.
    EXPECT_FALSE(SamePath("C:\\Windows\\\\", "C:\\Windows"));
}

TEST(FindSubText, PositionsAndModes) {
    struct Case {
        std::string sub, text;
        // Counted from 1. Zero and negative values search from the beginning, and a start beyond
        // the text finds nothing.
        int start;
        std::uint8_t flag;
        // Always relative to the whole text, not to start: "c" in "abc" searched from 3 is
        // reported as 3. In the registry path, 42 bytes precede "Run", which gives 43.
        int position;
    } cases[] = {
        {"", "abc", 1, 0, 0},
        {"a", "", 1, 0, 0},
        {"b", "abc", 0, 0, 2},
        {"b", "abc", -7, 1, 2},
        {"B", "abc", 1, 1, 0},
        {"B", "abc", 1, 0, 2},
        {"B", "abc", 1, 2, 2}, // only 1 means exact
        {"c", "abc", 4, 0, 0},
        {"c", "abc", 3, 0, 3},
        {"abcd", "abc", 1, 0, 0},
        {"abc", "abc", 1, 1, 1},
        {"bc", "abc", 3, 0, 0}, // too few bytes left from start
        {"aab", "aaaab", 1, 0, 3},
        {"aab", "aaaab", 1, 1, 3},
        {"\xE4x", "\xC4X\xE4x", 1, 0, 1},
        {"\xE4x", "\xC4X\xE4x", 1, 1, 3},
        {"run", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 1, 0, 43},
        {"run", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 1, 1, 0},
        {"ab", "xxxxxxxab", 1, 0, 8}, // found in the tail after the four-way steps
        {"ab", "xxxxxxxab", 9, 0, 0},
        {std::string("\0b", 2), std::string("a\0b", 3), 1, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindSubText(c.sub, c.text, c.start, c.flag), c.position)
            << c.sub << " in " << c.text << " from " << c.start << " flag " << int(c.flag);
    }
}

TEST(FindSubText, AgreesWithANaiveSearchAtEveryStart) {
    const std::string text = "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements\\software";
    const std::string subs[] = {"software", "SOFTWARE", "e", "\\", "ts\\R", "xyz", "are"};
    for (const std::string& sub : subs) {
        // Runs to one past the last byte, where nothing is left to search and the result must be
        // 0.
        for (int start = 1; start <= static_cast<int>(text.size()) + 1; ++start) {
            int expectedExact = 0, expectedFolded = 0;
            // Adding the length to i, instead of subtracting it from the text size, avoids
            // unsigned wrap-around when the text is shorter than the word sought.
            for (std::size_t i = start - 1; i + sub.size() <= text.size(); ++i) {
                // Zero doubles as "nothing found yet", which works because a stored position is i
                // + 1 and so at least 1. The first hit is kept and later ones are ignored.
                if (!expectedExact && text.compare(i, sub.size(), sub) == 0) expectedExact = i + 1;
                // Folded search is measured by TextEquals, which ties both routines to the same
                // case table.
                if (!expectedFolded && TextEquals(text.substr(i, sub.size()), sub))
                    expectedFolded = i + 1;
            }
            EXPECT_EQ(FindSubText(sub, text, start, 1), expectedExact) << sub << " " << start;
            EXPECT_EQ(FindSubText(sub, text, start, 0), expectedFolded) << sub << " " << start;
        }
    }
}

TEST(FormatNumbered, FillsPlaceholdersInOrder) {
    struct Case {
        std::string templ;
        std::vector<std::string> args;
        // Placeholders are filled one number after another in the text built so far. With "{2}"
        // and "x" for "{1} {2}", the first step gives "{2} {2}" and the second fills the first of
        // these, giving "x {2}". A non-empty argument without a placeholder yields the internal
        // error text, unless an earlier gap has already stopped the work.
        std::string result;
    } cases[] = {
        {"{1} of {2}", {"3", "5"}, "3 of 5"},
        {"{1} of {2}", {"3", "5", "7"}, "Internal Error STU-ID-1"},
        {"{2} x", {"", "a"}, "{2} x"},      // a gap stops the substitution
        {"{1}{1}", {"a"}, "a{1}"},          // first occurrence only
        {"a{1}b", {""}, "ab"},              // an empty argument removes it
        {"{1} {2}", {"{2}", "x"}, "x {2}"}, // brought in by an argument, filled too
        {"{1}{2}{3}{4}{5}{6}{7}{8}", {"a", "b", "c", "d", "e", "f", "g", "h"}, "abcdefgh"},
        {"none", {}, "none"},
        {"{1} {3}", {"a", "", "c"}, "a {3}"},
    };
    for (const auto& c : cases) {
        // Arguments a row does not give stay empty views. The others point into the row's strings,
        // which outlive the call. A row may hold at most eight.
        std::string_view a[8];
        for (std::size_t i = 0; i < c.args.size(); ++i)
            a[i] = c.args[i];
        EXPECT_EQ(FormatNumbered(c.templ, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.result)
            << c.templ;
    }
}

TEST(BreakLines, BreaksAtSeparatorsNearTheWidth) {
    struct Case {
        std::string text;
        // A target, not a hard limit: a text with no separator comes back whole, however long it
        // is.
        int width;
        // A space at the break is replaced by it, while a backslash stays at the end of its line,
        // so "Files\\" keeps its last character.
        std::string result;
    } cases[] = {
        {"Registry cleaner options", 8, "Registry\r\ncleaner\r\noptions"},
        {"Startup manager", 7, "Startup\r\nmanager"},
        {"Start\r\nup manager", 7, "Startup\r\nmanager"}, // old breaks go first
        {"C:\\Program Files\\App\\tool.exe", 10, "C:\\Program\r\nFiles\\\r\nApp\\\r\ntool.exe"},
        {"short", 20, "short"},
        {"abcdefghijklmnopqrstuvwxyz", 5, "abcdefghijklmnopqrstuvwxyz"}, // nowhere to break
        {"Backup tool x", 11, "Backup\r\ntool x"}, // anywhere within 5 of the width
        {"Backupx tool", 12, "Backupx tool"},      // too close to the end
        {"Options .....", 8, "Options....."},      // only separators left: the space goes, no break
    };
    for (const auto& c : cases)
        EXPECT_EQ(BreakLines(c.text, c.width), c.result) << c.text;
}

TEST(SearchRoutines, CountsAndPositions) {
    EXPECT_EQ(CharPos('b', "abcb"), 2);
    EXPECT_EQ(CharPos('x', "abc"), 0);
    EXPECT_EQ(CharPos('a', ""), 0);

    // Case is ignored here: the last match starts at 3, although it shares a letter with the one
    // at 2.
    EXPECT_EQ(FindLastSubText("aa", "aAaa"), 3); // overlapping occurrences count
    EXPECT_EQ(FindLastSubText("x", "abc"), 0);
    EXPECT_EQ(FindLastSubText("", "abc"), 0);

    // Here matches may not overlap: after a hit the count goes on behind it, so "aaaa" holds 2 and
    // not 3. The last argument set to true asks for exact case.
    EXPECT_EQ(CountSubText("aa", "aaaa", true), 2);
    EXPECT_EQ(CountSubText("aa", "aaaaa", true), 2);
    EXPECT_EQ(CountSubText("A", "aAa", true), 1);
    EXPECT_EQ(CountSubText("A", "aAa", false), 3);
    EXPECT_EQ(CountSubText("", "aaa", false), 0);

    EXPECT_TRUE(ContainsAnyText({"zz", "WIN"}, "C:\\windows"));
    EXPECT_FALSE(ContainsAnyText({}, "C:\\windows"));
    // An empty entry never counts as contained. Otherwise one blank item in a list would match any
    // text.
    EXPECT_FALSE(ContainsAnyText({"", "zz"}, "C:\\windows"));

    struct Case {
        std::string a, b;
        bool caseSensitive;
        // Equal texts give -1 here, not 0. If one text is the start of the other, the position is
        // just past the shorter one: "ab" against "abc" gives 3.
        int position;
    } diffs[] = {
        {"abc", "abc", true, -1},
        {"abc", "abd", true, 3},
        {"ab", "abc", true, 3},
        {"abc", "ab", false, 3},
        {"ABC", "abc", false, -1},
        {"ABC", "abc", true, 1},
        {"", "", true, -1},
        {"", "a", true, 1},
        {"\xC9t\xE9", "\xE9T\xC9", false, -1}, // system case: the 1252 letters
        {"\x8A", "\x9A", false, -1},           // and its pairs outside 0xC0..0xFE
        {"\x83", "\x81", false, 1},            // the 1251 table is not used here
    };
    for (const auto& c : diffs)
        EXPECT_EQ(FirstDifference(c.a, c.b, c.caseSensitive), c.position) << c.a << "/" << c.b;
}

TEST(EditingRoutines, Results) {
    struct Case {
        // The routines run while the table is being built and the loop only compares, so a failure
        // shows the two texts but not which routine made them. RemoveTexts takes its entries in
        // turn: without "foo" the sample reads "Setup of  and ", and removing " and " then leaves
        // "Setup of ".
        std::string got, expected;
    } cases[] = {
        {WithTrailingBackslash("C:\\x"), "C:\\x\\"},
        {WithTrailingBackslash("C:\\x\\"), "C:\\x\\"},
        {WithTrailingBackslash(""), ""},
        {WithoutTrailingBackslash("C:\\x\\"), "C:\\x"},
        {WithoutTrailingBackslash("C:\\x\\\\"), "C:\\x\\"},
        {WithoutTrailingBackslash(""), ""},
        {CollapseDoubleBackslashes("C:\\\\x"), "C:\\x"},
        {CollapseDoubleBackslashes("a\\\\\\\\\\b\\\\c"), "a\\b\\c"},
        {CollapseDoubleBackslashes("C:\\x"), ""}, // callers rely on the empty result
        {CutAtDoubleSlash("http://host"), "http:"},
        {CutAtDoubleSlash("C:\\x"), "C:\\x"},
        {RemoveAmpersands("&File && &Edit"), "File  Edit"},
        {RemoveChar("a''b", '\''), "ab"},
        {RemoveChar("''", '\''), ""},
        {RemoveTexts("Setup of FOO and foo", {"foo", "", " and "}), "Setup of "},
        {RemoveTexts("\xC9t\xE9", {"\xE9"}), "t"}, // system case knows the 1252 letters
        {RemoveTexts("aaa", {"aa"}), "a"},
        {StripControlChars(" a\tb\r\nc\0 ", false), "abc"},
        {StripControlChars(std::string(" a\tb\0c \n", 9), true), "a\tbc"},
        {BoolToText(1), "True"},
        {BoolToText(0), "False"},
        {BoolToText(2), "False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(CaseRoutines, SystemCase) {
    struct Case {
        std::string text;
        // Both are false for mixed case and also for texts without letters, such as "123", so "not
        // upper" does not mean "lower".
        bool upper, lower;
    } cases[] = {
        {"ABC", true, false},       {"abc", false, true},       {"Abc", false, false},
        {"123", false, false},      {"", false, false},         {"A1-", true, false},
        {"\xC9T\xC9", true, false}, {"\xE9t\xE9", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllUpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(IsAllLowerCase(c.text), c.lower) << c.text;
    }

    // Outer spaces go first, so that the first letter is the one raised. The rest becomes small,
    // later words included.
    EXPECT_EQ(CapitalizeText("  hELLO wORLD "), "Hello world");
    EXPECT_EQ(CapitalizeText("\xE9T\xC9"), "\xC9t\xE9");
    EXPECT_EQ(CapitalizeText(" "), "");

    // The case changes only when the letters are all capitals or all small. Mixed case such as
    // "eXtra" is taken as intended and left alone. The "&" and outer spaces are removed in any
    // case.
    struct Caption {
        std::string text, result;
    } captions[] = {
        {" &FILE ", "File"},
        {"options", "Options"},
        {"Registry Viewer", "Registry Viewer"},
        {"eXtra", "eXtra"},
        {"&", ""},
        {"  ", ""},
        {"123", "123"},
        {"\xC9T\xC9", "\xC9t\xE9"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(NormalizeCaption(c.text), c.result) << c.text;
}

TEST(ExtractBareFileName, CutsAtItsOwnExtension) {
    struct Case {
        // The name ends where the text of its last extension first occurs, ignoring case:
        // "a.txt.txt" has ".txt", found right after "a", so both copies go. "archive.tar.gz" loses
        // just ".gz". A dot in a folder name is no extension.
        std::string path, name;
    } cases[] = {
        {"C:\\dir\\file.txt", "file"},     {"a.txt.txt", "a"},     {"C:\\dir\\a.TXT.txt", "a"},
        {"C:\\dir.d\\readme", "readme"},   {"C:file.exe", "file"}, {"C:\\dir\\", ""},
        {"archive.tar.gz", "archive.tar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractBareFileName(c.path), c.name) << c.path;
}

TEST(ExpandEnvironmentText, ExpandsTrimsAndCutsAtHash) {
    // The lookup has two ways to yield no text: an empty string means the variable exists and
    // vanishes from the result, while nullopt means it is unknown and "%NAME%" stays as written.
    const TEnvironmentLookup lookup = [](std::string_view name) -> std::optional<std::string> {
        if (TextEquals(name, "WINDIR")) return std::string("C:\\windows");
        if (TextEquals(name, "EMPTY")) return std::string();
        return std::nullopt;
    };
    struct Case {
        std::string text, result;
    } cases[] = {
        {"%WINDIR%\\x#1", "C:\\windows\\x"},
        {"%windir%", "C:\\windows"},
        {"  %UNKNOWN%\\y  ", "%UNKNOWN%\\y"},
        {"%UNKNOWN%%WINDIR%", "%UNKNOWN%C:\\windows"},
        {"a%EMPTY%b", "ab"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"#all", ""},
        // An unknown "%NAME%" stands whole: its closing "%" opens no name.
        {"%UNKNOWN%WINDIR%", "%UNKNOWN%WINDIR%"},
        {"50%%WINDIR%", "50%%WINDIR%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironmentText(c.text, lookup), c.result);

    // What does not fit the system's buffer fails as a whole.
    EXPECT_EQ(ExpandEnvironmentText(std::string(1023, 'x'), lookup), std::string(1023, 'x'));
    // 1023 characters still fit and 1024 do not. The result is then empty rather than cut short.
    EXPECT_EQ(ExpandEnvironmentText(std::string(1024, 'x'), lookup), "");
    // The 1020 letters and the ten of "C:\\windows" make 1030, past the limit, so even the part
    // that would fit is not returned.
    EXPECT_EQ(ExpandEnvironmentText(std::string(1020, 'x') + "%WINDIR%", lookup), "");
}

TEST(ExpandEnvironmentText, UsesTheOpenedSystemsEnvironment) {
    // Declared before the system, so it is destroyed after it, and the folder outlives the system
    // opened on it.
    qstest::TempDir dir;
    qstest::MakeDriveC(dir.Path());
    // The backslash is escaped twice, once for C++ and once for the hive text: four here become
    // two in the file and one in the value.
    qstest::WriteHives(dir.Path(), "", "[Environment] 0\n\"QSDATA\"=\"C:\\\\data\"\n");
    qstest::OpenedSystem system;
    system.Open(dir.Path());
    // Without a lookup argument, names come from the opened system. "QSData" finds "QSDATA", so
    // case is ignored, and the cut at "#" and the trimming apply as before.
    EXPECT_EQ(ExpandEnvironmentText(" %QSData%\\x#note"), "C:\\data\\x");
    EXPECT_EQ(ExpandEnvironmentText("%NOPE%"), "%NOPE%");
}

TEST(SplitWords, Separators) {
    struct Case {
        std::string text;
        // With trim, the tab after "z" goes, but a tab inside a word stays because it does not
        // separate words. With lettersOnly, words without a letter are dropped, such as "1", "42"
        // and the empty word after a final dot.
        bool trim, lettersOnly;
        // A run of separators splits once, so "a  b" gives two words. An empty text gives one
        // empty word, not an empty list.
        std::vector<std::string> words;
    } cases[] = {
        {"the-big cat", true, false, {"the", "big", "cat"}},
        {"a 1", true, true, {"a"}},
        {"a 1", true, false, {"a", "1"}},
        {"a&b,c.d/e\\f_g", false, false, {"a", "b", "c", "d", "e", "f", "g"}},
        {"a  b", false, false, {"a", "b"}},
        {"end.", false, false, {"end", ""}}, // an empty last word without lettersOnly
        {"end.", false, true, {"end"}},
        {"x\ty z\t", true, false, {"x\ty", "z"}},
        {"", false, false, {""}},
        {"\xE9t\xE9 42", true, true, {"\xE9t\xE9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(SplitWords(c.text, c.trim, c.lettersOnly)), c.words) << c.text;
}

TEST(SplitPathComponents, DriveThenComponents) {
    struct Case {
        std::string path;
        // The drive loses its colon, and empty components from doubled, leading or closing
        // backslashes are skipped. A registry path has no drive and is simply cut at its
        // backslashes.
        std::vector<std::string> parts;
    } cases[] = {
        {"C:\\Windows\\\\System32\\", {"C", "Windows", "System32"}},
        {"HKEY_LOCAL_MACHINE\\Software\\Run", {"HKEY_LOCAL_MACHINE", "Software", "Run"}},
        {":\\x", {":", "x"}}, // nothing before ":\": no drive
        {"\\\\server\\share", {"server", "share"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(SplitPathComponents(c.path)), c.parts) << c.path;

    // Asks for 1100 components under a drive, more than the routine returns: the drive and the
    // first 1001 come back, and the rest is dropped without an error.
    std::string deep = "C:";
    for (int i = 0; i < 1100; ++i)
        deep += "\\d";
    EXPECT_EQ(SplitPathComponents(deep).Count(), 1 + 1001);
}

TEST(ListRoutines, LookupsAndCounts) {
    const TStringList list = ListOf({"Run", "RunOnce", "", "Explorer", "run"});
    EXPECT_EQ(JoinLines(&list, ", "), "Run, RunOnce, , Explorer, run");
    EXPECT_EQ(JoinLines(nullptr, ", "), "");

    EXPECT_EQ(IndexOfText(&list, "RUN", -1), 0);
    // The last argument is the index after which the search begins, so passing the previous hit
    // finds the next one, and -1 starts at the top. Here the search skips "Run" at 0 and finds
    // "run" at 4.
    EXPECT_EQ(IndexOfText(&list, "RUN", 0), 4);
    EXPECT_EQ(IndexOfText(&list, "x", -1), -1);
    EXPECT_EQ(IndexOfText(nullptr, "x", -1), -1);

    // Looks for a list line inside the text, the reverse of IndexOfLineContaining below. The blank
    // line at 2 must not match, or it would win over "Explorer" at 3. Passing true demands exact
    // case.
    EXPECT_EQ(IndexOfLineInText(&list, "...\\EXPLORER\\x", false), 3);
    EXPECT_EQ(IndexOfLineInText(&list, "...\\EXPLORER\\x", true), -1);
    EXPECT_EQ(IndexOfLineInText(nullptr, "x", false), -1);

    EXPECT_EQ(IndexOfLineContaining(&list, "once", false, -1), 1);
    EXPECT_EQ(IndexOfLineContaining(&list, "un", true, 0), 1);
    EXPECT_EQ(IndexOfLineContaining(&list, "once", true, -1), -1);

    // Mode 1 counts lines that contain the text, so "RunOnce" joins "Run" and "run". Mode 0 wants
    // the whole line equal, and mode 2 matches nothing. Case is ignored in both working modes.
    EXPECT_EQ(CountMatchingLines(&list, "RUN", 1), 3);
    EXPECT_EQ(CountMatchingLines(&list, "RUN", 0), 2);
    EXPECT_EQ(CountMatchingLines(&list, "RUN", 2), 0);
    EXPECT_EQ(CountMatchingLines(nullptr, "RUN", 1), 0);

    EXPECT_EQ(CountMaskMatches(&list, "r*"), 3);
    // The bracket needs one character other than "n" at the end. "RunOnce" and "Explorer" qualify,
    // while the blank line has no character to offer.
    EXPECT_EQ(CountMaskMatches(&list, "*[!n]"), 2);
    EXPECT_EQ(CountMaskMatches(&list, "[r"), 0); // an unreadable mask matches nothing
    EXPECT_EQ(CountMaskMatches(nullptr, "*"), 0);

    EXPECT_EQ(IndexOfShortestLine(&list), 2);
    // On a tie the first line wins: "e" at 2 comes before "f" at 3.
    const TStringList same = ListOf({"ab", "cd", "e", "f"});
    EXPECT_EQ(IndexOfShortestLine(&same), 2);
    const TStringList none;
    EXPECT_EQ(IndexOfShortestLine(&none), -1);
    EXPECT_EQ(IndexOfShortestLine(nullptr), -1);
}

TEST(ListRoutines, RemovingLines) {
    // Empty means zero length: the line with a single space stays.
    TStringList list = ListOf({"", "a", "", " ", ""});
    RemoveEmptyLines(list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", " "}));

    // Sorting and comparing both ignore case, and the spelling that came first survives: "A" over
    // "a", "b" over "B". The accented word sorts after "c".
    list = ListOf({"b", "A", "\xC9t\xE9", "a", "B", "\xE9T\xC9", "c"});
    SortAndRemoveDuplicates(list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "b", "c", "\xC9t\xE9"}));

    list = ListOf({"b", "B"});
    SortAndRemoveDuplicates(list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b"}));

    // Unlike the sorting version above, this keeps the original order, and the first spelling of
    // each line stays in its place.
    list = ListOf({"Zeta", "alpha", "ZETA", "Beta", "ALPHA", "zeta", "gamma"});
    RemoveDuplicateLines(list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Zeta", "alpha", "Beta", "gamma"}));

    list = ListOf({"x"});
    RemoveDuplicateLines(list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"x"}));
}

TEST(CleanMemo, TrimsAndRemovesBlankAndDuplicateLines) {
    // Duplicates are judged before trimming: "  tmp " and "  TMP " are equal apart from case and
    // become one, but "cache" and " cache" still differ then, so both remain. Input lines may end
    // in either kind of break. The output joins them with "\\r\\n" and has none at the end.
    EXPECT_EQ(CleanMemo("  tmp \r\n\r\n   \r\ncache\r\n  TMP \r\n cache\n\ttemp\t\r\n"),
              "tmp\r\ncache\r\ncache\r\ntemp");
    EXPECT_EQ(CleanMemo(" \r\n \r\n"), "");
}
