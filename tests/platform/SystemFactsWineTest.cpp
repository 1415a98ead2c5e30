// Environment, special folders and version of a real prefix, compared with
// what Wine itself reports for it.
#include "DriveMap.h"
#include "Environment.h"
#include "OpenedSystem.h"
#include "Registry.h"
#include "RegistryStore.h"
#include "RegistryValues.h"
#include "SpecialFolders.h"
#include "SystemFacts.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace win;
namespace fs = std::filesystem;

namespace {

// The names in wine_ are looked up in upper case. The cast matters because toupper is undefined
// for the negative values a plain char may have.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each test works on its own copy of a prefix. Wine is asked first and its answers are kept in
// wine_ and ver_; then our layer opens the same prefix, and the tests compare the two.
class SystemFactsWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        prefix_ = qstest::PrivateWinePrefix(dir_.Path());
        // What Wine gives its programs, before our layer opens the copy.
        const qstest::WineReport wine = qstest::AskWine(prefix_);
        // A fatal failure here keeps the test body from running, so nothing is compared with an
        // incomplete report. TearDown still runs, and then closes a system that was not opened.
        ASSERT_EQ(wine.setExitCode, 0) << wine.setText;
        wine_ = wine.environment;
        ver_ = wine.version;
        system_.Open(prefix_);
    }
    void TearDown() override { system_.Close(); }
    // Returns the expanded text alone; a variable that is not known shows up in it unchanged.
    std::string Ours(const std::string& text) {
        std::string out;
        ExpandEnvironmentStrings(text, out);
        return out;
    }

    // The system is declared last and so destroyed first, while the folder that holds its prefix
    // still exists.
    qstest::TempDir dir_;
    fs::path prefix_;
    std::map<std::string, std::string> wine_;
    std::string ver_;
    qstest::OpenedSystem system_;
};

} // namespace

TEST_F(SystemFactsWineTest, ExpansionEqualsWhatWinePrograms) {
    for (const char* name : {"APPDATA",
                             "LOCALAPPDATA",
                             "ProgramFiles",
                             "CommonProgramFiles",
                             "ProgramFiles(x86)",
                             "SystemRoot",
                             "windir",
                             "SystemDrive",
                             "TEMP",
                             "TMP",
                             "USERPROFILE",
                             "USERNAME",
                             "COMPUTERNAME",
                             "HOMEDRIVE",
                             "HOMEPATH",
                             "ALLUSERSPROFILE",
                             "ProgramData",
                             "PUBLIC",
                             "ComSpec",
                             "PATH",
                             "OS",
                             "PATHEXT"}) {
        // Needed before the lookup below: operator[] would add a missing name with an empty value,
        // and an empty expansion on our side would then pass as equal.
        ASSERT_TRUE(wine_.count(Upper(name))) << name << " is not set by Wine";
        EXPECT_EQ(Ours(std::string("%") + name + "%"), wine_[Upper(name)]) << name;
    }
    // An unknown name stays as written, with its percent signs, and does not stop the expansion of
    // what follows. The lower-case name shows that case does not matter.
    EXPECT_EQ(Ours("%NOPE%\\%appdata%"), "%NOPE%\\" + wine_["APPDATA"]);
}

TEST_F(SystemFactsWineTest, SpecialFoldersEqualWhatWineRecorded) {
    // Wine writes the folders it resolved into Shell Folders; ours come from
    // User Shell Folders, expanded.
    struct Case {
        int csidl;
        // Folders of the user are recorded under HKEY_CURRENT_USER, the common ones under
        // HKEY_LOCAL_MACHINE.
        HKEY root;
        const char* value;
    } cases[] = {
        {CSIDL_DESKTOPDIRECTORY, HKEY_CURRENT_USER, "Desktop"},
        {CSIDL_PERSONAL, HKEY_CURRENT_USER, "Personal"},
        {CSIDL_STARTMENU, HKEY_CURRENT_USER, "Start Menu"},
        {CSIDL_PROGRAMS, HKEY_CURRENT_USER, "Programs"},
        {CSIDL_STARTUP, HKEY_CURRENT_USER, "StartUp"},
        {CSIDL_APPDATA, HKEY_CURRENT_USER, "AppData"},
        {CSIDL_LOCAL_APPDATA, HKEY_CURRENT_USER, "Local AppData"},
        {CSIDL_FONTS, HKEY_CURRENT_USER, "Fonts"},
        {CSIDL_TEMPLATES, HKEY_CURRENT_USER, "Templates"},
        {CSIDL_RECENT, HKEY_CURRENT_USER, "Recent"},
        {CSIDL_SENDTO, HKEY_CURRENT_USER, "SendTo"},
        {CSIDL_FAVORITES, HKEY_CURRENT_USER, "Favorites"},
        {CSIDL_COOKIES, HKEY_CURRENT_USER, "Cookies"},
        {CSIDL_HISTORY, HKEY_CURRENT_USER, "History"},
        {CSIDL_COMMON_STARTUP, HKEY_LOCAL_MACHINE, "Common StartUp"},
        {CSIDL_COMMON_PROGRAMS, HKEY_LOCAL_MACHINE, "Common Programs"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, HKEY_LOCAL_MACHINE, "Common Desktop"},
        {CSIDL_COMMON_APPDATA, HKEY_LOCAL_MACHINE, "Common AppData"},
    };
    const char* shellFolders =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    for (const Case& c : cases) {
        std::string ours, wines;
        EXPECT_TRUE(SHGetSpecialFolderPath(ours, c.csidl)) << c.value;
        // ASSERT, because without Wine's value there is nothing to compare with. It ends the test,
        // including the checks after this loop.
        ASSERT_TRUE(RegReadText(c.root, shellFolders, c.value, wines)) << c.value;
        EXPECT_EQ(ours, wines) << c.value;
    }
    // A second, independent source: the same kind of folder as Wine's programs see it in their
    // environment. The names are in upper case to match the keys of wine_.
    struct EnvCase {
        int csidl;
        const char* variable;
    } envCases[] = {{CSIDL_APPDATA, "APPDATA"},
                    {CSIDL_PROFILE, "USERPROFILE"},
                    {CSIDL_WINDOWS, "SYSTEMROOT"},
                    {CSIDL_PROGRAM_FILES, "PROGRAMFILES"},
                    {CSIDL_PROGRAM_FILES_COMMON, "COMMONPROGRAMFILES"},
                    {CSIDL_LOCAL_APPDATA, "LOCALAPPDATA"}};
    for (const EnvCase& c : envCases) {
        std::string ours;
        EXPECT_TRUE(SHGetSpecialFolderPath(ours, c.csidl));
        EXPECT_EQ(ours, wine_[c.variable]) << c.variable;
    }
    std::string system;
    SHGetSpecialFolderPath(system, CSIDL_SYSTEM);
    // Equal text alone would not show that the path leads anywhere, so it is turned into a host
    // path and looked up on disk.
    EXPECT_TRUE(fs::is_directory(*system_.Drives().ToHostPath(system))) << system;
    EXPECT_EQ(GetSystemDirectory(), wine_["SYSTEMROOT"] + "\\system32");
}

TEST_F(SystemFactsWineTest, VersionAndNamesEqualWhatWineReports) {
    TOSVersionInfo v = GetVersionEx();
    // Gives a text such as "10.0.18362", which must appear after "Windows " in the version text
    // that Wine printed.
    const std::string text = std::to_string(v.MajorVersion) + "." + std::to_string(v.MinorVersion) +
                             "." + std::to_string(v.BuildNumber);
    EXPECT_NE(ver_.find("Windows " + text), std::string::npos) << ver_ << " vs " << text;
    EXPECT_TRUE(IsWindowsNT());
    EXPECT_EQ(GetComputerName(), wine_["COMPUTERNAME"]);
    EXPECT_EQ(GetUserName(), wine_["USERNAME"]);
    EXPECT_TRUE(IsAdministrator());
    // Wine is not asked for the separator here, so the check is limited to its being a single
    // character.
    EXPECT_EQ(GetLocaleSettings().DecimalSeparator.size(), 1u);
}

TEST_F(SystemFactsWineTest, WinesOwnVersionSettingReadsAsWineReportsIt) {
    // Set by hand (winecfg would rewrite the version keys too), so that only
    // Wine's own table of names decides; a name it does not know leaves the keys.
    for (const char* name : {"win10", "win11"}) {
        // The order inside the loop matters: set the value, flush it, let Wine run and end, take
        // up the prefix again, and only then ask for our version. The second pass overwrites the
        // value of the first.
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_ALL_ACCESS, &key), 0);
        const std::string value = name;
        // The size of a REG_SZ value counts the closing zero, so "win10" is stored as 6 bytes.
        ASSERT_EQ(RegSetValueEx(key, "Version", REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)),
                  0);
        RegCloseKey(key);
        // Wine runs as a separate process and reads the hives from disk, so the new value has to
        // be written out before it starts.
        CurrentSystem()->Flush();
        const std::string wine = qstest::RunWine(prefix_, {"wine", "cmd", "/c", "ver"});
        // The server can outlive the command and holds the registry while it runs, so our layer
        // may go on only after it has ended.
        qstest::WaitForWineServer(prefix_);
        CurrentSystem()->Registry().CheckOutside(); // writable again once Wine has ended
        const TOSVersionInfo v = GetVersionEx();
        const std::string ours = "Windows " + std::to_string(v.MajorVersion) + "." +
                                 std::to_string(v.MinorVersion) + "." +
                                 std::to_string(v.BuildNumber);
        // The "\r" ties the match to the end of the line; without it a shortened build number such
        // as 1836 would be found inside 18362.
        EXPECT_NE(wine.find(ours + "\r"), std::string::npos)
            << name << ": " << wine << " vs " << ours;
    }
}
