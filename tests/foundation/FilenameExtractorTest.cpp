#include "FilenameExtractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FilenameExtractorTest, PathsInFreeText) {
    struct Case {
        std::string Text;
        std::vector<std::string> Paths;
    };
    const Case cases[] = {
        {"C:\\Tools\\a.exe", {"C:\\Tools\\a.exe"}},
        // Stops at "/"; the space after "exe" goes with the long extension.
        {"run C:\\Tools\\a.exe /x", {"C:\\Tools\\a.exe"}},
        {"C:\\a.b", {}}, // one character after the dot is never noted
        {"C:\\x\\page.html", {"C:\\x\\page.html", "C:\\x\\page.htm"}},
        {"C:\\x\\FILE.EXE", {"C:\\x\\FILE.EXE"}},
        {"C:\\x\\File.Exe", {"C:\\x\\File.E"}}, // mixed case matches no long extension
        {"C:\\x\\setup123.exe", {"C:\\x\\setup123.exe"}},
        {"C:\\x\\a.tar.gz", {"C:\\x\\a.tar.gz", "C:\\x\\a.tar"}},
        // Extensions of up to eight characters are kept whole, in variants too.
        {"C:\\x\\app.manifest", {"C:\\x\\app.manifest", "C:\\x\\app.man"}},
        {"C:\\x\\app.manifest.bak",
         {"C:\\x\\app.manifest.bak", "C:\\x\\app.manifest", "C:\\x\\app.man"}},
        {"C:\\x\\app.manifests", {"C:\\x\\app.manifest", "C:\\x\\app.man"}},
        {"C:\\a.exe D:\\b.exe", {"C:\\a.exe", "D:\\b.exe"}},
        {"\"C:\\Program Files\\App\\app.exe\" -run,1", {"C:\\Program Files\\App\\app.exe"}},
        {"rundll32.exe C:\\WINDOWS\\system32\\shell32.dll,Control_RunDLL",
         {"C:\\WINDOWS\\system32\\shell32.dll"}},
        {"C:\\data\\archive.r01", {"C:\\data\\archive.r01"}},
        {"C:\\x\\name.abcd1", {"C:\\x\\name.abcd", "C:\\x\\name.abc"}},
        {"C:\\x\\a.js;", {"C:\\x\\a.js"}},
        {"C:\\x\\a.ex\xE9", {"C:\\x\\a.ex"}}, // only A..Z and a..z have a letter case
        {"C:\\PROGRA~1\\x.txt", {"C:\\PROGRA~1\\x.txt"}},
        {"no drive here, just a.exe", {}},
        {"1:\\x.exe", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto list = ExtractFileNames(c.Text);
        EXPECT_EQ(std::vector<std::string>(list->begin(), list->end()), c.Paths) << c.Text;
    }
}

// Long texts of noise end in finite time and give only paths that start
// with a drive mark.
TEST(FilenameExtractorTest, NoiseGivesOnlyDrivePaths) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 7 == 0) ? "C:\\" : (i % 5 == 0 ? "..x" : "a.b\\");
    const auto list = ExtractFileNames(text);
    for (const std::string& path : *list)
        EXPECT_EQ(path.substr(0, 3), "C:\\");
}

} // namespace
