/*
 * Checks an in-memory index that maps file names to the folders holding them, and the text form it
 * is stored in. Paths go in through Add or a load, come out through Find as full paths, and are
 * counted both as names and as name-folder pairs. Most tests push a cache through save and load
 * and compare the two sides, so the text form has to keep spelling, order and counts. Damaged
 * text, line breaks inside names and very large sorted input cover the edges.
 */
#include "FileSystemCache.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Dereferences the result of Find unchecked, so a name that is not held must still yield an empty
// list. The copy into a vector lets a test compare contents and order in one step.
std::vector<std::string> Found(const TFileSystemCache& cache, std::string_view name) {
    const auto list = cache.Find(name);
    return {list->begin(), list->end()};
}

TEST(FileSystemCacheTest, NamesFoldCaseAndFoldersAreKeptOnce) {
    TFileSystemCache cache;
    // Four adds leave two folders: the third repeats the first, and the fourth differs from it
    // only in the case of the folder.
    for (const char* path : {"C:\\a\\x.dll", "C:\\b\\X.DLL", "C:\\a\\x.dll", "C:\\A\\x.dll"})
        cache.Add(path);
    EXPECT_EQ(cache.NameCount(), 1);
    EXPECT_EQ(cache.PathCount(), 2);
    // The name keeps the spelling of its first add, so C:\b\X.DLL comes back as C:\b\x.dll.
    EXPECT_EQ(Found(cache, "X.dll"), (std::vector<std::string>{"C:\\a\\x.dll", "C:\\b\\x.dll"}));
    EXPECT_TRUE(Found(cache, "y.dll").empty());

    cache.Add("nofolder.txt");
    EXPECT_EQ(Found(cache, "NOFOLDER.TXT"), std::vector<std::string>{"nofolder.txt"});
    cache.Add("C:\\odd\\a<b>.txt"); // could not be written back
    EXPECT_TRUE(Found(cache, "a<b>.txt").empty());
    // The two names are x.dll and nofolder.txt; a refused path must not leave a name without
    // folders behind.
    EXPECT_EQ(cache.NameCount(), 2);
}

TEST(FileSystemCacheTest, SplitPath) {
    struct Case {
        std::string Path, Folder, Name;
    };
    const Case cases[] = {
        {"C:\\Windows\\notepad.exe", "C:\\Windows\\", "notepad.exe"},
        {"notepad.exe", "", "notepad.exe"},
        {"C:\\dir\\", "C:\\dir\\", ""},
    };
    // The last backslash belongs to the folder, so Folder followed by Name gives the input again.
    // A path ending in a backslash has an empty name.
    for (const Case& c : cases) {
        const auto split = TFileSystemCache::SplitPath(c.Path);
        EXPECT_EQ(split.Folder, c.Folder) << c.Path;
        EXPECT_EQ(split.Name, c.Name) << c.Path;
    }
}

TEST(FileSystemCacheTest, FileRoundTripKeepsLinesCountsAndOrder) {
    qstest::TempDir dir;
    TFileSystemCache cache;
    for (const char* path : {"C:\\Windows\\notepad.exe", "C:\\Windows\\System32\\notepad.exe",
                             "C:\\b\\zeta.dll", "C:\\a\\Alpha.ini", "D:\\x\\ZETA.DLL"})
        cache.Add(path);
    ASSERT_TRUE(cache.SaveToHostFile(dir / "FileCache.dat"));
    const std::string text = qstest::ReadFileBytes(dir.Path() / "FileCache.dat");
    // Names stand in the order of their first add, not sorted, and so do the folders within a
    // line. ZETA.DLL joins the zeta.dll line under the earlier spelling.
    EXPECT_EQ(text, "<notepad.exe>@<C:\\Windows\\><C:\\Windows\\System32\\>\r\n"
                    "<zeta.dll>@<C:\\b\\><D:\\x\\>\r\n"
                    "<Alpha.ini>@<C:\\a\\>\r\n");

    TFileSystemCache loaded;
    loaded.Add("C:\\old\\gone.txt"); // replaced by the file's contents
    ASSERT_TRUE(loaded.LoadFromHostFile(dir / "FileCache.dat"));
    EXPECT_EQ(loaded.NameCount(), 3);
    EXPECT_EQ(loaded.PathCount(), 5);
    EXPECT_EQ(Found(loaded, "Zeta.Dll"),
              (std::vector<std::string>{"C:\\b\\zeta.dll", "D:\\x\\zeta.dll"}));
    EXPECT_TRUE(Found(loaded, "gone.txt").empty());
    // A load keeps the order of the lines, so saving again gives the same bytes.
    EXPECT_EQ(loaded.SaveToText(), text);

    // A missing file changes nothing.
    EXPECT_FALSE(loaded.LoadFromHostFile(dir / "missing.dat"));
    EXPECT_EQ(loaded.NameCount(), 3);
}

TEST(FileSystemCacheTest, DamagedLinesAreSkippedAndTheFirstLineOfANameWins) {
    TFileSystemCache cache;
    cache.LoadFromText("<a.txt>@<C:\\x\\\r\n"         // unbalanced
                       "garbage\r\n"                  // no brackets
                       "<b.txt>@<C:\\y\\><C:\\Y\\>\n" // a folder twice
                       "<B.TXT>@<C:\\z\\>\r\n"        // the name again
                       "<c.txt>\r\n");
    EXPECT_EQ(cache.NameCount(), 2);
    EXPECT_EQ(cache.PathCount(), 1);
    EXPECT_TRUE(Found(cache, "a.txt").empty());
    EXPECT_EQ(Found(cache, "b.txt"), std::vector<std::string>{"C:\\y\\b.txt"});
    EXPECT_TRUE(Found(cache, "c.txt").empty());
}

// Whatever a damaged file holds, what loads from it saves and loads again
// unchanged.
TEST(FileSystemCacheTest, RandomTextLoadsToAStableCache) {
    // The fixed seed gives the same 500 texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // A list of characters, not a string literal, so there is no closing null and sizeof is
    // exactly the number of choices.
    const char alphabet[] = {'<', '>', '@', '\\', '\r', '\n', 'a', 'B', '.'};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % sizeof alphabet];
        TFileSystemCache first;
        first.LoadFromText(text);
        // The first load may drop much of the random text, so the comparison starts from what was
        // saved, not from the raw input.
        const std::string saved = first.SaveToText();
        TFileSystemCache second;
        second.LoadFromText(saved);
        ASSERT_EQ(second.SaveToText(), saved) << text;
        ASSERT_EQ(second.PathCount(), first.PathCount()) << text;
    }
}

TEST(FileSystemCacheTest, WhatWasAddedLoadsBackFromTheFile) {
    // A host file name may hold a line break; in the file it would split its
    // line into a lost entry and a nameless one.
    TFileSystemCache cache;
    for (const char* path :
         {"C:\\a\nb\\x.txt", "C:\\c\rd\\x.txt", "C:\\e\\x.txt", "C:\\f\\two\r\nlines.txt"})
        cache.Add(path);
    TFileSystemCache loaded;
    loaded.LoadFromText(cache.SaveToText());
    // Compared with the source cache and not with fixed numbers: the rule is that both sides
    // agree, whichever of these paths Add accepts.
    EXPECT_EQ(loaded.NameCount(), cache.NameCount());
    EXPECT_EQ(loaded.PathCount(), cache.PathCount());
    EXPECT_EQ(Found(loaded, "x.txt"), Found(cache, "x.txt"));
    EXPECT_TRUE(Found(loaded, "").empty());
}

// One name in many folders (desktop.ini on a whole drive): each folder is
// still kept once, whatever its case, when added and when loaded.
TEST(FileSystemCacheTest, ANameInManyFoldersKeepsEachFolderOnce) {
    TFileSystemCache cache;
    char path[48];
    // The second pass names the same 200 folders in another case, so it must add nothing.
    for (const char* form : {"C:\\Dir%03d\\desktop.ini", "c:\\DIR%03d\\Desktop.INI"})
        for (int i = 0; i < 200; ++i) {
            std::snprintf(path, sizeof path, form, i);
            cache.Add(path);
        }
    EXPECT_EQ(cache.NameCount(), 1);
    EXPECT_EQ(cache.PathCount(), 200);
    const auto found = Found(cache, "DESKTOP.INI");
    ASSERT_EQ(found.size(), 200u);
    EXPECT_EQ(found[0], "C:\\Dir000\\desktop.ini");
    EXPECT_EQ(found[199], "C:\\Dir199\\desktop.ini");

    std::string line = "<desktop.ini>@";
    // Forty entries name twenty folders: 20 to 39 repeat Dir0 to Dir19 in another case.
    for (int i = 0; i < 40; ++i)
        line += (i < 20 ? "<C:\\Dir" : "<c:\\dIR") + std::to_string(i % 20) + "\\>";
    TFileSystemCache loaded;
    loaded.LoadFromText(line + "\r\n");
    EXPECT_EQ(loaded.PathCount(), 20);
}

// Sorted input used to make a chain of the name tree: every insertion and
// lookup walked it, and freeing it recursed once per name.
TEST(FileSystemCacheTest, HundredsOfThousandsOfSortedNames) {
    const int count = 300000;
    auto cache = std::make_unique<TFileSystemCache>();
    char name[32];
    for (int i = 0; i < count; ++i) {
        // Padding to seven digits makes the order of the text equal to the order of the numbers,
        // so the names arrive sorted.
        std::snprintf(name, sizeof name, "C:\\d\\f%07d.dll", i);
        cache->Add(name);
    }
    EXPECT_EQ(cache->NameCount(), count);
    EXPECT_EQ(Found(*cache, "F0299999.DLL"), std::vector<std::string>{"C:\\d\\f0299999.dll"});
    // The saved text is sorted as well, so the load meets the same kind of input as the adds did.
    const std::string text = cache->SaveToText();
    TFileSystemCache loaded;
    loaded.LoadFromText(text);
    EXPECT_EQ(loaded.NameCount(), count);
    // Freed here explicitly, so that tearing down a cache of this size is a step of the test
    // itself.
    cache.reset();
}

} // namespace
