#pragma once
// Facts about the Windows system of the prefix: its version, computer and
// user name, locale settings, time zone, tick count, and the user's rights.
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1; // 95, 98, ME
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr LONG ERROR_NO_SUCH_PRIVILEGE = 1313;

struct TOSVersionInfo {
    DWORD MajorVersion = 0;
    DWORD MinorVersion = 0;
    DWORD BuildNumber = 0;
    DWORD PlatformId = VER_PLATFORM_WIN32_NT;
    std::string CSDVersion; // "Service Pack 1"; empty without one
    WORD ServicePackMajor = 0;
    WORD ServicePackMinor = 0;
    std::string ProductName; // "Microsoft Windows 7"
};

// As the prefix keeps it: Wine's own "Version" setting (HKCU\Software\Wine)
// when set, else HKLM\Software\Microsoft\Windows NT\CurrentVersion, else
// the Windows 9x key HKLM\Software\Microsoft\Windows\CurrentVersion; a
// prefix with none of them counts as Windows 7, Wine's default.
TOSVersionInfo GetVersionEx();
bool IsWindowsNT();

// HKLM\System\CurrentControlSet\Control\ComputerName\ComputerName, else the
// host name in capitals, as Wine sets it.
std::string GetComputerName();
// The host user's name, as Wine gives it.
std::string GetUserName();

// HKCU\Control Panel\International, with the en-US values Wine starts from.
struct TLocaleSettings {
    std::string ShortDate = "M/d/yyyy";
    std::string LongDate = "dddd, MMMM d, yyyy";
    std::string TimeFormat = "h:mm:ss tt";
    std::string ShortTime = "h:mm tt";
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string ListSeparator = ",";
    std::string AmSymbol = "AM";
    std::string PmSymbol = "PM";
    std::string LocaleName = "en-US";
    DWORD LocaleId = 0x0409;
};
TLocaleSettings GetLocaleSettings();

// The language ids of the system (HKLM\...\Nls\Language "Default") and of
// the user's locale (Control Panel\International "Locale"); 0x0409 when unset.
DWORD GetSystemDefaultLangID();
DWORD GetUserDefaultLCID();
// The display name of a language id, "English (United States)"; empty for an
// id this system does not name.
std::string LanguageDisplayName(DWORD lcid);

// The processor's clock: ProcessorClockMHz (ProcessorClock.h).

// The host's time zone. Biases are in minutes: UTC = local time + bias.
struct TTimeZoneInfo {
    LONG Bias = 0;               // now, daylight saving included
    LONG StandardBias = 0;       // added to Bias's standard part; always 0 here
    LONG DaylightBias = 0;       // -60 where the zone has daylight saving
    LONG StandardOffsetBias = 0; // the zone's bias outside daylight saving
    bool DaylightNow = false;
    std::string StandardName; // the host's abbreviations ("CET")
    std::string DaylightName; // ("CEST")
};
TTimeZoneInfo GetTimeZoneInformation();

// Milliseconds on the clock of GetTickCount (MessagePump.h), without its
// wrap after 49.7 days.
std::uint64_t GetTickCount64();

// The user may change the Windows system: its hive files, their folder and
// the Windows folder are writable.
bool IsAdministrator();

// Privileges are not withheld in a Wine prefix: every known privilege name
// ("SeShutdownPrivilege" ...) can be enabled or disabled.
BOOL SetPrivilege(std::string_view name, bool enable);

} // namespace win
