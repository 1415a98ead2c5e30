// Version, names, locale, special folders and rights of a small prefix.
#include "SystemFacts.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "MessagePump.h"
#include "OpenedSystem.h"
#include "SpecialFolders.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Each test gets its own small prefix in a temporary folder and calls Open with the registry text
// it needs.
class SystemFactsTest : public ::testing::Test {
  protected:
    // Tables call this once per case, so the previous system is closed first. The hives must be on
    // disk before the system opens, or it would start from the old ones.
    void Open(const std::string& system, const std::string& user) {
        Close();
        qstest::WriteHives(dir_.Path(), system, user);
        system_.Open(dir_.Path());
    }
    void Close() { system_.Close(); }
    void SetUp() override { qstest::MakeMiniPrefix(dir_.Path()); }
    void TearDown() override { Close(); }
    // Declared before system_ and thus destroyed after it, so the folder outlives the system
    // opened in it.
    qstest::TempDir dir_;
    qstest::OpenedSystem system_;
};

} // namespace

// The cases fix an order of sources: a version name that Wine knows in the user's hive, then the
// version keys, then the default. "winxp" thus gives 5.1.2600 although the key says 6.1, while
// "win11" is not known and leaves 5.1.2600 from the keys.
TEST_F(SystemFactsTest, VersionAsThePrefixKeepsIt) {
    struct Case {
        const char* what;
        // Hive texts, system first. Key names double their backslashes in a hive, and C++ doubles
        // them again, hence four. The Windows 10 case reads dword:0000000a as major version 10,
        // ahead of the 6.3 beside it; "4.10.2222" is split into its three numbers.
        std::string system;
        std::string user;
        DWORD major, minor, build, platform;
        WORD servicePack;
        const char* product;
    } cases[] = {
        {"Windows 7 keys",
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 0\n"
         "\"CSDVersion\"=\"Service Pack 1\"\n\"CurrentBuildNumber\"=\"7601\"\n"
         "\"CurrentVersion\"=\"6.1\"\n\"ProductName\"=\"Microsoft Windows 7\"\n",
         "", 6, 1, 7601, VER_PLATFORM_WIN32_NT, 1, "Microsoft Windows 7"},
        {"Windows 10 keys keep 6.3 in CurrentVersion",
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 0\n"
         "\"CurrentBuild\"=\"19043\"\n\"CurrentVersion\"=\"6.3\"\n"
         "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
         "\"CurrentMinorVersionNumber\"=dword:00000000\n\"ProductName\"=\"Microsoft Windows 10\"\n",
         "", 10, 0, 19043, VER_PLATFORM_WIN32_NT, 0, "Microsoft Windows 10"},
        {"Windows 98 key",
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 0\n"
         "\"VersionNumber\"=\"4.10.2222\"\n\"ProductName\"=\"Microsoft Windows 98\"\n",
         "", 4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, 0, "Microsoft Windows 98"},
        {"Wine's own setting wins",
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 0\n\"CurrentVersion\"=\"6.1\"\n",
         "[Software\\\\Wine] 0\n\"Version\"=\"winxp\"\n", 5, 1, 2600, VER_PLATFORM_WIN32_NT, 3,
         "Microsoft Windows XP"},
        {"Wine's win10 setting", "", "[Software\\\\Wine] 0\n\"Version\"=\"win10\"\n", 10, 0, 18362,
         VER_PLATFORM_WIN32_NT, 0, "Microsoft Windows 10"},
        {"a setting Wine does not know leaves the keys",
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 0\n\"CurrentVersion\"=\"5.1\"\n"
         "\"CurrentBuildNumber\"=\"2600\"\n",
         "[Software\\\\Wine] 0\n\"Version\"=\"win11\"\n", 5, 1, 2600, VER_PLATFORM_WIN32_NT, 0, ""},
        {"Wine reads its setting from the user's hive only",
         "[Software\\\\Wine] 0\n\"Version\"=\"win2k\"\n", "", 6, 1, 7601, VER_PLATFORM_WIN32_NT, 1,
         "Microsoft Windows 7"},
        {"nothing at all is Wine's default", "", "", 6, 1, 7601, VER_PLATFORM_WIN32_NT, 1,
         "Microsoft Windows 7"},
    };
    for (const Case& c : cases) {
        Open(c.system, c.user);
        TOSVersionInfo v = GetVersionEx();
        EXPECT_EQ(v.MajorVersion, c.major) << c.what;
        EXPECT_EQ(v.MinorVersion, c.minor) << c.what;
        EXPECT_EQ(v.BuildNumber, c.build) << c.what;
        EXPECT_EQ(v.PlatformId, c.platform) << c.what;
        EXPECT_EQ(v.ServicePackMajor, c.servicePack) << c.what;
        EXPECT_EQ(v.ProductName, c.product) << c.what;
        // False just for the Windows 98 case, whose platform is the other one.
        EXPECT_EQ(IsWindowsNT(), c.platform == VER_PLATFORM_WIN32_NT) << c.what;
    }
}

TEST_F(SystemFactsTest, NamesAndLocale) {
    // Some values are empty and some are missing, because the two are treated differently: an
    // empty s1159 is kept, while an empty sThousand gives way to the default.
    Open("[System\\\\CurrentControlSet\\\\Control\\\\ComputerName\\\\ComputerName] 0\n"
         "\"ComputerName\"=\"DESK-7\"\n",
         "[Control Panel\\\\International] 0\n\"sDecimal\"=\",\"\n\"sShortDate\"=\"dd.MM.yyyy\"\n"
         "\"sTimeFormat\"=\"HH:mm:ss\"\n\"s1159\"=\"\"\n\"sThousand\"=\"\"\n"
         "\"Locale\"=\"00000407\"\n");
    EXPECT_EQ(GetComputerName(), "DESK-7");
    // The registry text names no user; the name comes from the host.
    EXPECT_EQ(GetUserName(), HostUserName());
    EXPECT_FALSE(GetUserName().empty());
    TLocaleSettings s = GetLocaleSettings();
    EXPECT_EQ(s.DecimalSeparator, ",");
    EXPECT_EQ(s.ShortDate, "dd.MM.yyyy");
    EXPECT_EQ(s.TimeFormat, "HH:mm:ss");
    EXPECT_EQ(s.AmSymbol, "");           // 24-hour locales have none
    EXPECT_EQ(s.ThousandSeparator, ","); // an empty separator is no setting
    EXPECT_EQ(s.DateSeparator, "/");     // missing: Wine's default
    // The text "00000407" is read as hexadecimal; as a decimal number it would be 407, another
    // locale.
    EXPECT_EQ(s.LocaleId, 0x0407u);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
    EXPECT_EQ(LanguageDisplayName(GetUserDefaultLCID()), "German (Germany)");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409u); // not set: Wine's default
    // An unknown language gives an empty name and not a guess.
    EXPECT_EQ(LanguageDisplayName(0x0999), "");
}

TEST_F(SystemFactsTest, SpecialFoldersPreferUserShellFoldersAndFallBack) {
    // Desktop stands in both keys with different paths and Personal in just one, so the order of
    // the lookup shows. Values of type str(2) contain variables to expand: "%SystemDrive%\Shared
    // Desk" must come back as "C:\Shared Desk".
    Open(
        "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList] 0\n"
        "\"ProgramData\"=str(2):\"C:\\\\ProgramData\"\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders] 0\n"
        "\"Common Desktop\"=str(2):\"%SystemDrive%\\\\Shared Desk\"\n",
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 0\n"
        "\"Desktop\"=\"C:\\\\old\\\\Desktop\"\n\"Personal\"=\"C:\\\\Docs\\\\\"\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders] 0\n"
        "\"Desktop\"=str(2):\"%USERPROFILE%\\\\Desktop\"\n");
    const std::string profile = "C:\\users\\" + HostUserName();
    struct Case {
        int csidl;
        std::string path;
    } cases[] = {
        {CSIDL_DESKTOP, profile + "\\Desktop"},          // User Shell Folders win
        {CSIDL_PERSONAL, "C:\\Docs"},                    // Shell Folders, without the "\"
        {CSIDL_APPDATA, profile + "\\AppData\\Roaming"}, // neither: the default
        {CSIDL_STARTUP,
         profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Shared Desk"},
        {CSIDL_COMMON_STARTUP,
         "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
        {CSIDL_WINDOWS, "C:\\windows"},
        {CSIDL_SYSTEM, "C:\\windows\\system32"},
        {CSIDL_FONTS, "C:\\windows\\Fonts"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {CSIDL_PROGRAM_FILESX86, "C:\\Program Files"}, // no (x86) folder on this system
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_TRUE(SHGetSpecialFolderPath(path, c.csidl)) << c.csidl;
        EXPECT_EQ(path, c.path) << c.csidl;
    }
    // Starts with some text to prove that a failed call clears the result and does not leave the
    // old path in place.
    std::string path = "x";
    EXPECT_FALSE(SHGetSpecialFolderPath(path, 0x7E));
    EXPECT_EQ(path, "");

    // Has to come before the next call: it shows that the lookups above created nothing, so the
    // folder found afterwards is due to the flag.
    EXPECT_FALSE(PathIsDirectory(profile + "\\Desktop"));
    EXPECT_TRUE(SHGetSpecialFolderPath(path, CSIDL_DESKTOP | CSIDL_FLAG_CREATE));
    EXPECT_TRUE(PathIsDirectory(path));
    // The same folder seen from the host, without the drive mapping that PathIsDirectory goes
    // through.
    EXPECT_TRUE(fs::is_directory(dir_.Path() / "drive_c" / "users" / HostUserName() / "Desktop"));
}

TEST_F(SystemFactsTest, RightsAndPrivileges) {
    Open("", "");
    EXPECT_TRUE(IsAdministrator());
    EXPECT_TRUE(SetPrivilege("SeShutdownPrivilege", true));
    // Switching a known privilege off succeeds as well; it is the unknown name that fails.
    EXPECT_TRUE(SetPrivilege("SeBackupPrivilege", false));
    EXPECT_FALSE(SetPrivilege("NoSuchThing", true));
    // Read straight after the failing call, because a later call may replace the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));

    // Without its Windows folder the system cannot be changed as a whole.
    fs::remove_all(dir_.Path() / "drive_c" / "windows");
    // The system is still open from before, so the answer has to follow the state of the folder
    // now and not one remembered from opening.
    EXPECT_FALSE(IsAdministrator());
}

// Uses no prefix, since these facts do not depend on one.
TEST(SystemFacts, TimeZoneAndTicksComeFromTheHost) {
    TTimeZoneInfo tz = GetTimeZoneInformation();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC, while Bias counts minutes to add to local time to
    // reach UTC, hence the sign. At UTC+2, 7200 seconds give -120.
    EXPECT_EQ(tz.Bias, -local.tm_gmtoff / 60);
    // In a zone one hour east of UTC, summer time gives -60 + -60 = -120, and winter just -60.
    EXPECT_EQ(tz.Bias, tz.StandardOffsetBias + (tz.DaylightNow ? tz.DaylightBias : 0));
    EXPECT_FALSE(tz.StandardName.empty());

    const std::uint64_t t64 = GetTickCount64();
    const DWORD t32 = GetTickCount();
    // The 64-bit count is read first, so the difference is the time between the calls. Unsigned
    // subtraction keeps that true across a wrap: 2 - 0xFFFFFFFF is 3.
    EXPECT_LT(static_cast<DWORD>(t32 - static_cast<DWORD>(t64)), 1000u); // the low 32 bits
}
