/*
 * Checks the scans of categories 3, 4, 5 and 10 (file types, fonts, menu order and open-with
 * applications) on small made-up systems. A test builds a TCategorySystem from the machine's
 * registry text, the user's registry text and a list of existing files, then compares everything
 * CategoryFindings returns with a sorted list. Entries that must stay unreported are mixed in with
 * the bad ones, so a scan that reports too much fails just like one that misses something. The
 * system object has to be alive while the scan runs.
 */
#include "RegCleanerFileTypeScans.h"

#include "CategoryScanSupport.h"

#include <gtest/gtest.h>

namespace {

using Findings = std::vector<std::string>;

TEST(RegCleanerFileTypeScansTest, EmptyExtensionsAndFileTypeKeysWithoutAProgram) {
    const qstest::TCategorySystem system(
        R"x([Software\\Classes\\.qqz] 0
@=""

[Software\\Classes\\.hol] 0

[Software\\Classes\\.hol\\ShellNew] 0
@=""

[Software\\Classes\\.exe] 0
@=""

[Software\\Classes\\.dll] 0

[Software\\Classes\\plain] 0
@="exefile"

[Software\\Classes\\.full] 0
"Content Type"="text/x-full"

[Software\\Classes\\.num] 0
@=dword:00000000

[Software\\Classes\\.txt] 0
@="txtfile"

[Software\\Classes\\txtfile\\shell\\open\\command] 0
@="C:\\windows\\notepad.exe %1"
)x",
        R"x([Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zzq] 0

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.txt\\OpenWithList] 0
"a"="notepad.exe"
"MRUList"="a"
)x",
        {"windows/notepad.exe"});
    // ".qqz" has just an empty default value and ".hol" just a subkey with one, so both count as
    // empty and are reported, under both class roots. ".exe" and ".dll" are as empty but stay out.
    // A "Content Type" or a numeric default value is enough to keep ".full" and ".num".
    const Findings expected = {
        "HKEY_CLASSES_ROOT\\.hol|*",
        "HKEY_CLASSES_ROOT\\.qqz|*",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
        ".zzq|*",
        "HKEY_LOCAL_MACHINE\\Software\\classes\\.hol|*",
        "HKEY_LOCAL_MACHINE\\Software\\classes\\.qqz|*",
    };
    EXPECT_EQ(qstest::CategoryFindings(3), expected);
}

TEST(RegCleanerFileTypeScansTest, FontsWhoseFileIsInNoPlaceTheSystemLooks) {
    // The x in the raw string delimiter is needed: the names contain )" as in "Arial (TrueType)",
    // which would end a plain R"( literal.
    const std::string fonts = R"x(
"Arial (TrueType)"="ARIAL.TTF"
"Courier New (TrueType)"="cour"
"Full (TrueType)"="C:\\windows\\Fonts\\arial.ttf"
"Gone (TrueType)"="gone.ttf"
"Net (TrueType)"="Z:\\no\\such\\net.ttf"
"Albertus"="albr55w.ttf"
"Courier"="coure.fon"
"Small Fonts"="smalle.fon"
"arial.ttf"="elsewhere.ttf"
"Number"=dword:00000001
)x";
    // Of the first key just "gone.ttf" is a problem. "cour" is found as cour.ttf, "arial.ttf" is
    // accepted because its value name is a present font file, and the path on drive Z:, the number
    // and the three old font names are passed over. These ordinary literals need four backslashes
    // to give the two that the raw strings hold.
    const qstest::TCategorySystem system(
        "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts] 0" + fonts +
            "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Fonts] 0\n"
            "\"Gone Too\"=\"gone2.fon\"\n\"Arial\"=\"arial.ttf\"\n",
        "", {"windows/Fonts/arial.ttf", "windows/Fonts/cour.ttf"});
    EXPECT_EQ(qstest::CategoryFindings(4),
              (Findings{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\Fonts|Gone (TrueType)",
                        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts|"
                        "Gone Too"}));
}

TEST(RegCleanerFileTypeScansTest, MenuOrderKeysWithoutAFolderOrEmpty) {
    // A Start Menu key is matched against the user's Programs folder and the machine's Common
    // Programs folder, ignoring case: App and Tools exist in the first, Common in the second, Gone
    // in neither. Empty holds no value and has no folder. Under Favorites, a key with nothing but
    // a default value is reported too.
    const qstest::TCategorySystem system(
        R"x([Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Common Programs"="C:\\ProgramData\\Programs"
)x",
        R"x([Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Programs"="C:\\users\\u\\Start Menu\\Programs"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\App] 0
"Order"=hex:01

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\App\\Tools] 0
"Order"=hex:01

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\App\\Empty] 0

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\Common] 0
"Order"=hex:01

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\Gone] 0
"Order"=hex:01

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs\\Gone] 0
"Order"=hex:01

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites\\Links\\Sub] 0

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites\\Old] 0
@=hex:01
)x",
        {"users/u/Start Menu/Programs/app/tools/", "ProgramData/Programs/Common/"});
    const std::string order = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "Explorer\\MenuOrder\\";
    EXPECT_EQ(qstest::CategoryFindings(5),
              (Findings{order + "Favorites\\Links\\Sub|*", order + "Favorites\\Old|*",
                        order + "Start Menu\\Programs\\App\\Empty|*",
                        order + "Start Menu\\Programs\\Gone|*"}));
}

TEST(RegCleanerFileTypeScansTest, MenuOrderIsNotJudgedWithoutAProgramsFolder) {
    // The user's Programs value is there, but its folder is not on the disk and the machine names
    // no common one. Favorites\Old is empty and would be a finding in the test above; here the
    // whole category stays silent.
    const qstest::TCategorySystem system(
        "",
        R"x([Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Programs"="C:\\users\\u\\Start Menu\\Programs"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites\\Old] 0
)x",
        {});
    EXPECT_EQ(qstest::CategoryFindings(5), Findings{});
}

TEST(RegCleanerFileTypeScansTest, OpenWithApplicationsThatHoldNothing) {
    // A key whose sole content is an empty "NoOpenWith" counts as holding nothing, while a shell
    // command or a "FriendlyAppName" keeps it. REGEDIT.EXE, thing.dll and thing.ocx.exe are empty
    // too and must not be reported.
    const qstest::TCategorySystem system(
        R"x([Software\\Classes\\Applications\\oldviewer.exe] 0

[Software\\Classes\\Applications\\hidden.exe] 0
"NoOpenWith"=""

[Software\\Classes\\Applications\\viewer.exe\\shell\\open\\command] 0
@="C:\\windows\\notepad.exe %1"

[Software\\Classes\\Applications\\named.exe] 0
"FriendlyAppName"="Named"

[Software\\Classes\\Applications\\REGEDIT.EXE] 0

[Software\\Classes\\Applications\\thing.dll] 0

[Software\\Classes\\Applications\\thing.ocx.exe] 0
)x",
        "", {"windows/notepad.exe"});
    const std::string root = "HKEY_CLASSES_ROOT\\Applications\\";
    const std::string machine = "HKEY_LOCAL_MACHINE\\Software\\classes\\Applications\\";
    EXPECT_EQ(qstest::CategoryFindings(10),
              (Findings{root + "hidden.exe|*", root + "oldviewer.exe|*", machine + "hidden.exe|*",
                        machine + "oldviewer.exe|*"}));
}

} // namespace
