/*
 * Writes small registry hives as text, opens them as the Windows system, and checks the
 * environment variables that result. The flow is hives to TWindowsSystem, to InstallSystem, to
 * RefreshEnvironment, and from there to the expansion and lookup calls. The system hive supplies
 * defaults and the user hive overrides or extends them. Installed system and environment are
 * shared by the whole process, so the fixture uninstalls and refreshes again after each test.
 */
#include "Environment.h"

#include "FileApi.h"
#include "FixturePrefix.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using namespace win;

namespace {

// The raw string keeps the backslashes doubled, as the hive format escapes them itself. Entries
// marked str(2) are expandable and the others are plain text. D0 to D9 form a chain of nine
// references, Loop1 and Loop2 name each other, and Self names itself.
const char kSystem[] = R"HIVE([Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"SystemRoot"="C:\\windows"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList] 0
"ProgramData"=str(2):"C:\\ProgramData"
"Public"=str(2):"C:\\users\\Public"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-1000] 0
"ProfileImagePath"="C:\\users\\anna"

[Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"
"CommonFilesDir"="C:\\Program Files\\Common Files"

[System\\CurrentControlSet\\Control\\ComputerName\\ComputerName] 0
"ComputerName"="DESK"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 0
"ComSpec"=str(2):"%SystemRoot%\\system32\\cmd.exe"
"OS"="Windows_NT"
"PATH"=str(2):"%SystemRoot%\\system32;%SystemRoot%"
"TEMP"=str(2):"%SystemRoot%\\temp"
"Outer"=str(2):"%Inner%\\o"
"Inner"=str(2):"%SystemRoot%\\i"
"Loop1"=str(2):"<%Loop2%>"
"Loop2"=str(2):"<%Loop1%>"
"Self"=str(2):"%SystemRoot%<%Self%>"
"D0"=str(2):"%D1%" 
"D1"=str(2):"%D2%"
"D2"=str(2):"%D3%"
"D3"=str(2):"%D4%"
"D4"=str(2):"%D5%"
"D5"=str(2):"%D6%"
"D6"=str(2):"%D7%"
"D7"=str(2):"%D8%"
"D8"=str(2):"%D9%"
"D9"="end"
"Plain"="%SystemRoot%"
"Shared"="from system"
"Mine"=str(2):"%SystemDrive%\\sys"
)HIVE";

// Each entry meets the system hive in its own way: TEMP replaces, PATH is appended, the empty
// Shared is ignored, and Mine refers to the system's value of the same name.
const char kUser[] = R"HIVE([Environment] 0
"TEMP"="C:\\users\\anna\\Temp"
"PATH"="C:\\Tools"
"Shared"=""
"Mine"=str(2):"%Mine%;%Shared%"

[Volatile Environment] 0
"LOCALAPPDATA"="C:\\users\\anna\\Local Settings"
"HOMESHARE"=""
)HIVE";

class EnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::WriteHives(dir_.Path(), kSystem, kUser);
        InstallSystem(TWindowsSystem::Open(dir_.Path()));
        RefreshEnvironment();
    }
    void TearDown() override {
        InstallSystem(nullptr);
        RefreshEnvironment();
    }
    static std::string Expand(const char* text) {
        std::string out;
        DWORD size = ExpandEnvironmentStrings(text, out);
        // The returned size counts the terminating null, which the string's own size does not.
        EXPECT_EQ(size, out.size() + 1);
        return out;
    }
    qstest::TempDir dir_;
};

} // namespace

TEST_F(EnvironmentTest, ExpandsAsWindowsDoesInThisPrefix) {
    // USERNAME is expected from the host user and not from the hive, whose profile folder is named
    // anna.
    const std::string user = HostUserName();
    struct Case {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"%SystemRoot%\\notepad.exe", "C:\\windows\\notepad.exe"},
        {"%systemroot% %WINDIR% %SystemDrive%", "C:\\windows C:\\windows C:"},
        {"%ProgramFiles%|%ProgramFiles(x86)%|%CommonProgramFiles%|%ProgramW6432%",
         "C:\\Program Files|C:\\Program Files (x86)|C:\\Program Files\\Common Files|"
         "C:\\Program Files"},
        {"%ComSpec%", "C:\\windows\\system32\\cmd.exe"},
        {"%USERPROFILE%|%APPDATA%|%LOCALAPPDATA%",
         "C:\\users\\anna|C:\\users\\anna\\AppData\\Roaming|C:\\users\\anna\\Local Settings"},
        {"%HOMEDRIVE%%HOMEPATH%", "C:\\users\\anna"},
        {"%ALLUSERSPROFILE%|%ProgramData%|%PUBLIC%",
         "C:\\ProgramData|C:\\ProgramData|C:\\users\\Public"},
        {"%TEMP%|%TMP%", "C:\\users\\anna\\Temp|C:\\users\\anna\\Temp"},
        {"%PATH%", "C:\\windows\\system32;C:\\windows;C:\\Tools"},
        {"%COMPUTERNAME%", "DESK"},
        {"%Outer%", "C:\\windows\\i\\o"}, // one expandable value refers to another
        {"%Plain%", "%SystemRoot%"},      // a plain string is not expanded
        {"%Shared%|%HOMESHARE%", "from system|%HOMESHARE%"}, // empty values set nothing
        {"%Mine%", "C:\\sys;from system"},                   // the user's value names the system's
        {"%NOPE%", "%NOPE%"},
        {"%NOPE%OS%", "%NOPE%OS%"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"50%%OS%", "50%%OS%"},
        {"a%OS%b%OS", "aWindows_NTb%OS"},
        {"", ""},
    };
    // An unknown name keeps both its percent signs, and its closing one does not open the next
    // name: in %NOPE%OS% the OS part stays unexpanded. An empty pair is kept in the same way, so
    // 50%%OS% is unchanged, and a percent sign without a partner stays as text.
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
    EXPECT_EQ(Expand("%USERNAME%"), user);
}

TEST_F(EnvironmentTest, CyclesAndDeepChainsEndWithoutExpandingForever) {
    std::string loop = Expand("%Loop1%");
    // A cycle has no final value, so the result must still hold one of the two names unexpanded.
    EXPECT_NE(loop.find("%Loop"), std::string::npos) << loop;
    std::string deep = Expand("%D0%");
    EXPECT_NE(deep, "end");
    // A rfind from position 0 that returns 0 means that the text starts with %D. D0 needs nine
    // further steps to reach "end" and stops on the way, while D5 needs four (D6, D7, D8, D9) and
    // gets there. The exact limit between them is left open.
    EXPECT_EQ(deep.rfind("%D", 0), 0u) << deep;
    EXPECT_EQ(Expand("%D5%"), "end");
    // What the loop does not reach is expanded all the same.
    EXPECT_EQ(Expand("%Self%"), "C:\\windows<%Self%>");
}

TEST_F(EnvironmentTest, GetEnvironmentVariableAndRefresh) {
    std::string value;
    // Names are found whatever their case, and the length excludes the terminating null:
    // Windows_NT has 10 characters.
    EXPECT_EQ(GetEnvironmentVariable("os", value), 10u);
    EXPECT_EQ(value, "Windows_NT");
    EXPECT_EQ(GetEnvironmentVariable("NOPE", value), 0u);
    // A failed lookup empties the string, which still held Windows_NT from the call before.
    EXPECT_EQ(value, "");

    // Without Volatile Environment and ProfileList, the profile follows the host user.
    InstallSystem(nullptr);
    qstest::WriteHives(dir_.Path(), "", "");
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    RefreshEnvironment();
    const std::string profile = "C:\\users\\" + HostUserName();
    // With both hives empty, SystemRoot still comes out as C:\windows, so it has a default of its
    // own.
    EXPECT_EQ(Expand("%USERPROFILE%|%APPDATA%|%TEMP%|%SystemRoot%"),
              profile + "|" + profile + "\\AppData\\Roaming|" + profile + "\\Temp|C:\\windows");
}

TEST_F(EnvironmentTest, AUserPathThatNamesPathExtendsTheSystemsPath) {
    InstallSystem(nullptr);
    // These are ordinary literals, so four backslashes here give the two that the hive text needs.
    qstest::WriteHives(
        dir_.Path(),
        "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 0\n"
        "\"PATH\"=str(2):\"%SystemRoot%\\\\system32;%SystemRoot%\"\n",
        "[Environment] 0\n\"Path\"=str(2):\"%path%;C:\\\\Tools\"\n");
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    RefreshEnvironment();
    // The system's folders appear twice: once as the system value that the user's is appended to,
    // and once where %path% inside the user's value expands to that same system value.
    EXPECT_EQ(Expand("%PATH%"),
              "C:\\windows\\system32;C:\\windows;C:\\windows\\system32;C:\\windows;C:\\Tools");
}

TEST_F(EnvironmentTest, TempPathIsTmpBeforeTemp) {
    // Windows looks at TMP first; a user's TEMP does not hide the system's TMP.
    struct Case {
        const char* system;
        const char* user;
        const char* temp;
    } cases[] = {
        {"", "\"TMP\"=\"D:\\\\tmp\"\n\"TEMP\"=\"C:\\\\mine\"\n", "D:\\tmp\\"},
        {"\"TMP\"=\"C:\\\\windows\\\\temp\"\n", "\"TEMP\"=\"C:\\\\mine\"\n", "C:\\windows\\temp\\"},
    };
    for (const Case& c : cases) {
        InstallSystem(nullptr);
        qstest::WriteHives(
            dir_.Path(),
            std::string(
                "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 0\n") +
                c.system,
            std::string("[Environment] 0\n") + c.user);
        RefreshEnvironment();
        InstallSystem(TWindowsSystem::Open(dir_.Path()));
        std::string temp;
        EXPECT_EQ(GetTempPath(temp), std::string(c.temp).size());
        EXPECT_EQ(temp, c.temp) << c.user;
    }
}

TEST(HostUserName, IsUserWhenSetAsWineNamesTheUser) {
    const char* was = std::getenv("USER");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed USER. The null case is kept in was, so that an unset variable is unset again and not
    // left empty.
    const std::string saved = was ? was : "";
    const passwd* pw = ::getpwuid(::getuid());
    // This check comes before USER is changed, so a failure here returns with the variable
    // untouched.
    ASSERT_TRUE(pw);
    ::setenv("USER", "zed", 1);
    EXPECT_EQ(HostUserName(), "zed");
    ::setenv("USER", "", 1);
    // An empty USER counts as unset, and the name comes from the password database.
    EXPECT_EQ(HostUserName(), pw->pw_name);
    if (was)
        ::setenv("USER", saved.c_str(), 1);
    else
        ::unsetenv("USER");
}
