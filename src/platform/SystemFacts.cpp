/*
 * Answers questions about the Windows system of the prefix from three sources: registry values,
 * the host's C library and clocks, and the access rights of the prefix's files. Small helpers in
 * the unnamed namespace read and parse registry text, and the public functions combine them with
 * defaults for values that are missing. Results are worked out anew at each call. The state to
 * mind is the C library's time zone data, which GetTimeZoneInformation guards with a lock.
 */
#include "SystemFacts.h"

#include "MessagePump.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "RegistryValues.h"
#include "SpecialFolders.h"
#include "WindowsSystem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace win {
namespace {

// GetVersionEx tries this key before the next one, and the key that holds a version also decides
// the platform id.
constexpr const char* kNtVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// `info` is filled by position in the table, so the order of the fields in TOSVersionInfo must
// match the rows.
struct TWineVersion {
    const char* name;
    TOSVersionInfo info;
};

// The names Wine's "Version" setting takes, with what the installed Wine
// reports for them; a name Wine does not know ("win11") leaves the keys.
const TWineVersion kWineVersions[] = {
    {"win10", {10, 0, 18362, VER_PLATFORM_WIN32_NT, "", 0, 0, "Microsoft Windows 10"}},
    {"win81", {6, 3, 9600, VER_PLATFORM_WIN32_NT, "", 0, 0, "Microsoft Windows 8.1"}},
    {"win8", {6, 2, 9200, VER_PLATFORM_WIN32_NT, "", 0, 0, "Microsoft Windows 8"}},
    {"win2008r2", {6, 1, 7601, VER_PLATFORM_WIN32_NT, "Service Pack 1", 1, 0, "Windows 2008 R2"}},
    {"win7", {6, 1, 7601, VER_PLATFORM_WIN32_NT, "Service Pack 1", 1, 0, "Microsoft Windows 7"}},
    {"win2008", {6, 0, 6002, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2, 0, "Windows 2008"}},
    {"vista", {6, 0, 6002, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2, 0, "Windows Vista"}},
    {"win2003",
     {5, 2, 3790, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2, 0, "Microsoft Windows 2003"}},
    {"winxp64",
     {5, 2, 3790, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2, 0, "Microsoft Windows XP"}},
    {"winxp", {5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 3", 3, 0, "Microsoft Windows XP"}},
    {"win2k",
     {5, 0, 2195, VER_PLATFORM_WIN32_NT, "Service Pack 4", 4, 0, "Microsoft Windows 2000"}},
    {"nt40", {4, 0, 1381, VER_PLATFORM_WIN32_NT, "Service Pack 6a", 6, 0, "Microsoft Windows NT"}},
    {"winme", {4, 90, 3000, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0, "Microsoft Windows ME"}},
    {"win98", {4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0, "Microsoft Windows 98"}},
    {"win95", {4, 0, 950, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0, "Microsoft Windows 95"}},
};

// The index counts rows from 0, so a row added or removed above "win7" has to change it too.
const TOSVersionInfo& DefaultVersion() {
    return kWineVersions[4].info;
} // win7

// "6.1", "4.10.2222" -> numbers; false when the text does not start with one.
bool ParseDotted(const std::string& text, DWORD* parts, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        // Text that ends early still succeeds once a number was read: "6." sets parts[0] to 6 and
        // leaves parts[1] as the caller set it. Callers therefore fill the array with zeros first.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return i > 0;
        char* end = nullptr;
        parts[i] = static_cast<DWORD>(std::strtoul(p, &end, 10));
        p = end;
        if (*p != '.') return true;
        ++p;
    }
    return true;
}

// Takes the first run of digits, and atoi stops at the letter after it: "Service Pack 6a" gives 6.
// Text without a digit, such as " A ", gives 0.
WORD ServicePackOf(const std::string& csd) {
    for (size_t i = 0; i < csd.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(csd[i])))
            return static_cast<WORD>(std::atoi(csd.c_str() + i));
    return 0;
}

// Drops the success flag, so a missing value cannot be told from an empty one. Where that matters,
// as for the AM/PM symbols, RegReadText is called directly.
std::string ReadText(HKEY root, const char* key, const char* name) {
    std::string text;
    RegReadText(root, key, name, text);
    return text;
}

struct TLanguage {
    DWORD id;
    const char* name;
};

// Names are single-byte ANSI text. In "Bokm\xE5l" the escape ends at the "l" because that is no
// hex digit; a letter from a to f there would be read as part of the number.
const TLanguage kLanguages[] = {
    {0x0401, "Arabic (Saudi Arabia)"},
    {0x0402, "Bulgarian (Bulgaria)"},
    {0x0403, "Catalan (Catalan)"},
    {0x0404, "Chinese (Taiwan)"},
    {0x0405, "Czech (Czech Republic)"},
    {0x0406, "Danish (Denmark)"},
    {0x0407, "German (Germany)"},
    {0x0408, "Greek (Greece)"},
    {0x0409, "English (United States)"},
    {0x040B, "Finnish (Finland)"},
    {0x040C, "French (France)"},
    {0x040D, "Hebrew (Israel)"},
    {0x040E, "Hungarian (Hungary)"},
    {0x040F, "Icelandic (Iceland)"},
    {0x0410, "Italian (Italy)"},
    {0x0411, "Japanese (Japan)"},
    {0x0412, "Korean (Korea)"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0414, "Norwegian, Bokm\xE5l (Norway)"},
    {0x0415, "Polish (Poland)"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0418, "Romanian (Romania)"},
    {0x0419, "Russian (Russia)"},
    {0x041A, "Croatian (Croatia)"},
    {0x041B, "Slovak (Slovakia)"},
    {0x041D, "Swedish (Sweden)"},
    {0x041E, "Thai (Thailand)"},
    {0x041F, "Turkish (Turkey)"},
    {0x0422, "Ukrainian (Ukraine)"},
    {0x0424, "Slovenian (Slovenia)"},
    {0x0425, "Estonian (Estonia)"},
    {0x0426, "Latvian (Latvia)"},
    {0x0427, "Lithuanian (Lithuania)"},
    {0x0804, "Chinese (PRC)"},
    {0x0807, "German (Switzerland)"},
    {0x0809, "English (United Kingdom)"},
    {0x080A, "Spanish (Mexico)"},
    {0x080C, "French (Belgium)"},
    {0x0813, "Dutch (Belgium)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x0C07, "German (Austria)"},
    {0x0C09, "English (Australia)"},
    {0x0C0A, "Spanish (Spain)"},
    {0x0C0C, "French (Canada)"},
    {0x1009, "English (Canada)"},
    {0x100C, "French (Switzerland)"},
};

// Registry ids are hex digits without a prefix: "00000407" gives 0x0407. Empty or unreadable text
// parses as 0, which is replaced by US English.
DWORD HexId(const std::string& text) {
    DWORD id = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 16));
    return id ? id : 0x0409;
}

// Asks the host for the real user's rights without opening anything; a path that does not exist
// counts as not writable.
bool Writable(const std::filesystem::path& p) {
    return ::access(p.c_str(), W_OK) == 0;
}

// tzset refills tzname from the host's zone, index 0 for standard and 1 for daylight time. The
// name is copied because a later tzset may replace it; the caller holds the zone lock.
std::string HostZoneName(bool daylight) {
    tzset();
    const char* name = tzname[daylight ? 1 : 0];
    return name ? name : "";
}

// Seconds east of UTC at noon on the 15th of a month (0 is January) in the current year. The -1 in
// tm_isdst lets mktime decide whether daylight saving applies then, instead of keeping today's
// state, and the second localtime_r reads back the offset for that moment.
LONG OffsetAt(int month) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_mon = month;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::time_t then = std::mktime(&t);
    std::tm local{};
    localtime_r(&then, &local);
    return static_cast<LONG>(local.tm_gmtoff);
}

} // namespace

TOSVersionInfo GetVersionEx() {
    // Wine takes its setting from the user's hive only; HKLM\Software\Wine has no say.
    std::string wine = ReadText(HKEY_CURRENT_USER, "Software\\Wine", "Version");
    // A match returns the table row whole, so the registry's build number and product name are not
    // consulted.
    for (const TWineVersion& v : kWineVersions)
        if (!wine.empty() && AnsiSameText(wine, v.name)) return v.info;

    TOSVersionInfo info;
    const HKEY lm = HKEY_LOCAL_MACHINE;
    std::string current = ReadText(lm, kNtVersionKey, "CurrentVersion");
    if (!current.empty()) {
        DWORD parts[2] = {0, 0};
        ParseDotted(current, parts, 2);
        info.MajorVersion = parts[0];
        info.MinorVersion = parts[1];
        DWORD major = 0, minor = 0;
        // Windows 10 keeps "6.3" in CurrentVersion and gives its real version in these two
        // numbers, so they win over the text. A missing minor number counts as 0 and is not taken
        // from the text, which would mix 10 with 3.
        if (RegReadDword(lm, kNtVersionKey, "CurrentMajorVersionNumber", major)) {
            info.MajorVersion = major;
            info.MinorVersion =
                RegReadDword(lm, kNtVersionKey, "CurrentMinorVersionNumber", minor) ? minor : 0;
        }
        std::string build = ReadText(lm, kNtVersionKey, "CurrentBuildNumber");
        // The build may stand under either name; if both are empty, strtoul yields 0.
        if (build.empty()) build = ReadText(lm, kNtVersionKey, "CurrentBuild");
        info.BuildNumber = static_cast<DWORD>(std::strtoul(build.c_str(), nullptr, 10));
        info.PlatformId = VER_PLATFORM_WIN32_NT;
        info.CSDVersion = ReadText(lm, kNtVersionKey, "CSDVersion");
        info.ServicePackMajor = ServicePackOf(info.CSDVersion);
        info.ProductName = ReadText(lm, kNtVersionKey, "ProductName");
        return info;
    }
    std::string nine = ReadText(lm, kVersionKey, "VersionNumber");
    if (!nine.empty()) {
        // Windows 9x keeps all three numbers in one text: "4.10.2222" gives major 4, minor 10 and
        // build 2222. The service pack numbers stay 0 here.
        DWORD parts[3] = {0, 0, 0};
        ParseDotted(nine, parts, 3);
        info.MajorVersion = parts[0];
        info.MinorVersion = parts[1];
        info.BuildNumber = parts[2];
        info.PlatformId = VER_PLATFORM_WIN32_WINDOWS;
        info.CSDVersion = ReadText(lm, kVersionKey, "SubVersionNumber");
        info.ProductName = ReadText(lm, kVersionKey, "ProductName");
        return info;
    }
    return DefaultVersion();
}

bool IsWindowsNT() {
    return GetVersionEx().PlatformId == VER_PLATFORM_WIN32_NT;
}

// An empty registry value counts as none and leads to the environment variable.
std::string GetComputerName() {
    std::string name =
        ReadText(HKEY_LOCAL_MACHINE,
                 "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName");
    if (!name.empty()) return name;
    std::string env;
    GetEnvironmentVariable("COMPUTERNAME", env);
    return env;
}

std::string GetUserName() {
    return HostUserName();
}

// Starts from the defaults of TLocaleSettings and overwrites a member when the user's registry has
// a usable text for it. The table pairs each value name with a pointer to its member, so a new
// text setting needs just one more row.
TLocaleSettings GetLocaleSettings() {
    TLocaleSettings s;
    const char* key = "Control Panel\\International";
    struct Field {
        const char* name;
        std::string TLocaleSettings::*member;
    } fields[] = {
        {"sShortDate", &TLocaleSettings::ShortDate},
        {"sLongDate", &TLocaleSettings::LongDate},
        {"sTimeFormat", &TLocaleSettings::TimeFormat},
        {"sShortTime", &TLocaleSettings::ShortTime},
        {"sDate", &TLocaleSettings::DateSeparator},
        {"sTime", &TLocaleSettings::TimeSeparator},
        {"sDecimal", &TLocaleSettings::DecimalSeparator},
        {"sThousand", &TLocaleSettings::ThousandSeparator},
        {"sList", &TLocaleSettings::ListSeparator},
        {"s1159", &TLocaleSettings::AmSymbol},
        {"s2359", &TLocaleSettings::PmSymbol},
        {"LocaleName", &TLocaleSettings::LocaleName},
    };
    for (const Field& f : fields) {
        std::string text;
        // An empty AM/PM symbol is a real setting (24-hour locales); the rest need text.
        const bool mayBeEmpty = f.name[0] == 's' && (f.name[1] == '1' || f.name[1] == '2');
        if (RegReadText(HKEY_CURRENT_USER, key, f.name, text) && (!text.empty() || mayBeEmpty))
            s.*f.member = text;
    }
    std::string locale = ReadText(HKEY_CURRENT_USER, key, "Locale");
    // Stored as hex digits, "00000407" for 0x0407; without a value the default id stays.
    if (!locale.empty()) s.LocaleId = static_cast<DWORD>(std::strtoul(locale.c_str(), nullptr, 16));
    return s;
}

DWORD GetSystemDefaultLangID() {
    return HexId(ReadText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nls\\Language",
                          "Default"));
}

DWORD GetUserDefaultLCID() {
    return HexId(ReadText(HKEY_CURRENT_USER, "Control Panel\\International", "Locale"));
}

// The upper half of a locale id holds the sort order, so 0x00010407 is looked up as 0x0407.
std::string LanguageDisplayName(DWORD lcid) {
    for (const TLanguage& l : kLanguages)
        if (l.id == (lcid & 0xFFFF)) return l.name;
    return {};
}

TTimeZoneInfo GetTimeZoneInformation() {
    // tzset and the tzname table it fills are shared by the whole process.
    static std::mutex zoneLock;
    const std::lock_guard<std::mutex> hold(zoneLock);
    TTimeZoneInfo tz;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Mid-January and mid-July lie on opposite sides of the usual daylight saving changes. The
    // smaller offset is taken as standard time, which works in both hemispheres.
    const LONG january = OffsetAt(0), july = OffsetAt(6);
    const LONG standard = std::min(january, july);
    // The signs turn round because the C library counts seconds east of UTC and a Windows bias
    // counts minutes to add to reach UTC. For Berlin, 3600 and 7200 give a standard bias of -60, a
    // daylight bias of -60 and, in summer, a current bias of -120.
    tz.StandardOffsetBias = -standard / 60;
    tz.DaylightBias = january != july ? -(std::max(january, july) - standard) / 60 : 0;
    tz.DaylightNow = local.tm_isdst > 0;
    tz.Bias = -static_cast<LONG>(local.tm_gmtoff) / 60;
    tz.StandardName = HostZoneName(false);
    tz.DaylightName = HostZoneName(true);
    return tz;
}

// Milliseconds since the host started, as Windows counts since boot.
std::uint64_t GetTickCount64() {
    using namespace std::chrono;
    // The steady clock does not jump when the host's time of day is set, so differences between
    // two calls stay usable as durations.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Wraps after 49.7 days like Windows' count.
DWORD GetTickCount() {
    // Keeps the low 32 bits, so 4294967296 ms reads as 0. Unsigned subtraction still gives the
    // right span across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

// Without a current system or drive map the answer is no.
bool IsAdministrator() {
    const TWindowsSystem* system = CurrentSystem();
    if (!system) return false;
    const std::filesystem::path& prefix = system->Prefix();
    // Hives are rewritten through a temporary file in their folder.
    if (!Writable(prefix)) return false;
    // A hive that is not there is passed over; an existing one without write access decides
    // against the user. The error code form of exists reports trouble without throwing.
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        std::error_code ec;
        if (std::filesystem::exists(prefix / hive, ec) && !Writable(prefix / hive)) return false;
    }
    const DriveMap* drives = CurrentDriveMap();
    if (!drives) return false;
    // The Windows folder is a path inside the prefix and has to be mapped to a host path before
    // its rights can be asked; no mapping means no.
    auto windows = drives->ToHostPath(GetWindowsDirectory());
    return windows && Writable(*windows);
}

// Checks the form of the name and changes no state, so `enable` has no effect on the result. The
// length test demands at least one character between "Se" and "Privilege" (2 + 9 = 11) and also
// keeps the size() - 9 below from wrapping on short names. The comparison is case-sensitive.
BOOL SetPrivilege(std::string_view name, bool enable) {
    const bool known = name.size() > 11 && name.substr(0, 2) == "Se" &&
                       name.substr(name.size() - 9) == "Privilege";
    if (!known) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return 0;
    }
    // Clears an older error, since Windows programs look at the last error even after a successful
    // privilege call.
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace win
