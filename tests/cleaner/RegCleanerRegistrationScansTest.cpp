/*
 * Checks the scans of categories 2, 9, 8 and 11: uninstall entries, application paths, help files
 * and shared components. A test writes registry text for machine and user, names the files that
 * exist, and expects an exact, sorted list of findings. Much of the text is there to be passed
 * over: paths on the absent drive Z:, values of the wrong type, and paths that differ from the
 * file just in case. Bad entries placed after such ones show that a scan goes on instead of
 * stopping at them.
 */
#include "RegCleanerRegistrationScans.h"

#include "CategoryScanSupport.h"

#include <gtest/gtest.h>

namespace {

using Findings = std::vector<std::string>;

// Findings are compared letter by letter, so these prefixes carry the spelling the scan puts out,
// with the closing backslash to which the tests append a key name.
const std::string kUninstall = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                               "Uninstall\\";
const std::string kUserUninstall = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                   "CurrentVersion\\Uninstall\\";
const std::string kArpCache = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "App Management\\ARPCache\\";

TEST(RegCleanerRegistrationScansTest, UninstallEntriesOfMissingProgramsEmptyKeysAndOrphanCaches) {
    // Hollow is empty all the way down, its Sub included, and is reported once at the top. Named
    // has no UninstallString and is left alone. For Case the quotes and the "/x" are dropped and
    // the path is matched ignoring case; for Env the variable is expanded first. exefile is as
    // empty as Hollow yet stays out. The cache NAMED belongs to the entry Named, while Orphan has
    // no entry in any spelling.
    const qstest::TCategorySystem system(
        R"([Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone] 0
"DisplayName"="Gone"
"UninstallString"="C:\\Program Files\\Gone\\unins000.exe /silent"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hollow] 0
@=""

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hollow\\Sub] 0
@=""

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Named] 0
"DisplayName"="Only a name"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Case] 0
"UninstallString"="\"C:\\PROGRAM FILES\\app\\APP.exe\" /x"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Env] 0
"UninstallString"="%ProgramFiles%\\App\\App.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Network] 0
"UninstallString"="Z:\\no\\such\\uninst.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Number] 0
"UninstallString"=dword:00000001

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zlast] 0
"UninstallString"="C:\\Program Files\\Zlast\\uninst.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\exefile] 0

[Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\Orphan] 0
"SlowInfoCache"=hex:00

[Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\NAMED] 0
"SlowInfoCache"=hex:00
)",
        R"([Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserGone] 0
"UninstallString"="C:\\Users\\Gone\\uninst.exe"
)",
        {"Program Files/App/app.exe"});
    // In sorted order: the user root comes before the machine root, and "App Management" before
    // "Uninstall".
    const Findings expected = {
        kUserUninstall + "UserGone|*", kArpCache + "Orphan|*", kUninstall + "Gone|*",
        kUninstall + "Hollow|*",       kUninstall + "Zlast|*",
    };
    EXPECT_EQ(qstest::CategoryFindings(2), expected);
}

TEST(RegCleanerRegistrationScansTest, AppPathsAreReportedOnlyWhenAllFourNamesAreMissing) {
    // gone.exe is the pattern: its default value, "Path" and "CmstpExtensionDll" all lead nowhere.
    // The other keys change one thing and drop out: twovalues.exe lacks the third value, app.exe
    // has a program that exists, folder.exe has a "Path" that exists, number.exe has a numeric
    // default value. WAB.EXE, Explorer.exe and plugin.dll have equally dead values and are kept
    // out by their names.
    const qstest::TCategorySystem system(
        R"([Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe] 0
@="C:\\Gone\\gone.exe"
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WAB.EXE] 0
@="C:\\Gone\\wab.exe"
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Explorer.exe] 0
@="C:\\Gone\\explorer.exe"
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\plugin.dll] 0
@="C:\\Gone\\plugin.dll"
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\twovalues.exe] 0
@="C:\\Gone\\twovalues.exe"
"Path"="C:\\Gone"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe] 0
@="C:\\PROGRAM FILES\\APP\\APP.EXE"
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\folder.exe] 0
@="C:\\Gone\\folder.exe"
"Path"="C:\\Program Files\\App"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\number.exe] 0
@=dword:00000001
"Path"="C:\\Gone;"
"CmstpExtensionDll"="C:\\Gone\\cmst.dll"
)",
        "", {"Program Files/App/App.exe"});
    EXPECT_EQ(qstest::CategoryFindings(9),
              (Findings{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                        "App Paths\\gone.exe|*"}));
}

TEST(RegCleanerRegistrationScansTest, HelpFilesMissingFromTheirFolder) {
    // The value name is the file and the data its folder, joined whether or not the folder ends in
    // a backslash: "App.HLP" with "C:\Program Files\app" finds app.hlp. %SystemRoot% is expanded
    // before the lookup, so here.chm is found in windows\help. An empty folder or a number is not
    // judged.
    const qstest::TCategorySystem system(
        R"([Software\\Microsoft\\Windows\\Help] 0
"gone.hlp"="C:\\Program Files\\App\\"
"App.HLP"="C:\\Program Files\\app"
"net.hlp"="Z:\\no\\such"
"empty.hlp"=""
"number.hlp"=dword:00000001
"later.hlp"="C:\\windows\\help"

[Software\\Microsoft\\Windows\\HTML Help] 0
"gone.chm"="C:\\windows\\help"
"here.chm"="%SystemRoot%\\help"
)",
        "", {"Program Files/App/app.hlp", "windows/help/HERE.chm"});
    const std::string help = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help|";
    // "HTML Help" sorts before "Help" because the comparison goes by character code, where "T"
    // precedes "e".
    EXPECT_EQ(qstest::CategoryFindings(8),
              (Findings{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help|gone.chm",
                        help + "gone.hlp", help + "later.hlp"}));
}

TEST(RegCleanerRegistrationScansTest, SharedToolsAndSharedDllCounts) {
    // Gone is reported once as a key, since the paths in it and in Sub are all missing; Half is
    // kept by its one existing file and Words by having no path at all. The counts are signed
    // 32-bit numbers: dword:fffffffb is -5 and dword:fffffff6 is -10.
    const qstest::TCategorySystem system(
        R"([Software\\Microsoft\\Shared Tools\\Gone] 0
"Path"="C:\\Program Files\\Common Files\\Gone\\gone.dll"

[Software\\Microsoft\\Shared Tools\\Gone\\Sub] 0
"Other"="C:\\Program Files\\Common Files\\Gone\\other.dll"

[Software\\Microsoft\\Shared Tools\\Half] 0
"Path"="C:\\Program Files\\Common Files\\Gone\\gone.dll"
"Here"="C:\\Program Files\\App\\APP.EXE"

[Software\\Microsoft\\Shared Tools\\Words] 0
"Version"="1.0"
"Flags"=dword:00000003

[Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls] 0
"C:\\Gone\\one.dll"=dword:00000001
"C:\\Program Files\\App\\zero.dll"=dword:00000000
"C:\\Program Files\\App\\minus5.dll"=dword:fffffffb
"C:\\Program Files\\App\\MINUS10.dll"=dword:fffffff6
"C:\\Gone\\minus10.dll"=dword:fffffff6
"C:\\Program Files\\App\\App.exe"=dword:00000003
"C:\\Gone\\text.dll"="1"
"Z:\\no\\such.dll"=dword:00000002
"C:\\Gone\\last.dll"=dword:00000002
)",
        "",
        {"Program Files/App/App.exe", "Program Files/App/zero.dll", "Program Files/App/minus5.dll",
         "Program Files/App/minus10.dll"});
    // Here the value name is itself the path of the file, so a finding carries a full path after
    // the bar.
    const std::string dlls = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                             "SharedDlls|";
    // Count 0 and -5 make a present file a problem; -10 is judged by its file.
    // A count that is no number is passed over by itself.
    EXPECT_EQ(qstest::CategoryFindings(11),
              (Findings{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\Gone|*",
                        dlls + "C:\\Gone\\last.dll", dlls + "C:\\Gone\\minus10.dll",
                        dlls + "C:\\Gone\\one.dll", dlls + "C:\\Program Files\\App\\minus5.dll",
                        dlls + "C:\\Program Files\\App\\zero.dll"}));
}

} // namespace
