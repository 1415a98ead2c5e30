#pragma once
// The version resource of a Windows executable (PE32 or PE32+), read by our
// own parser: the fixed file information, every string table of the
// StringFileInfo and the Translation list of VarFileInfo. Texts stay UTF-16
// as stored; callers convert (Utf16ToAnsi). A file that is not a PE file,
// has no version resource or is damaged anywhere on the way gives nullopt.
#include "WinTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// VS_FIXEDFILEINFO, field for field.
struct TFixedFileInfo {
    DWORD Signature = 0;
    DWORD StrucVersion = 0;
    DWORD FileVersionMS = 0;
    DWORD FileVersionLS = 0;
    DWORD ProductVersionMS = 0;
    DWORD ProductVersionLS = 0;
    DWORD FileFlagsMask = 0;
    DWORD FileFlags = 0;
    DWORD FileOS = 0;
    DWORD FileType = 0;
    DWORD FileSubtype = 0;
    DWORD FileDateMS = 0;
    DWORD FileDateLS = 0;
};

// One language table of StringFileInfo.
struct TVersionStringTable {
    std::u16string Key; // language and code page as stored, e.g. u"040904B0"
    std::vector<std::pair<std::u16string, std::u16string>> Strings; // name, value
};

struct TVersionTranslation {
    WORD Language = 0;
    WORD CodePage = 0;
};

struct TVersionInfo {
    bool HasFixedInfo = false;
    TFixedFileInfo Fixed;
    std::vector<TVersionStringTable> StringTables;
    std::vector<TVersionTranslation> Translations;
    WORD ResourceLanguage = 0; // the language of the resource that was read

    // The value of `name` in the table `tableKey` (both compared without
    // regard to ASCII case), or null when either is missing.
    const std::u16string* FindString(std::u16string_view tableKey, std::u16string_view name) const;
};

// "a.b.c.d" of a version pair (FileVersionMS/LS or ProductVersionMS/LS).
std::string FormatVersion(DWORD ms, DWORD ls);

// The 8-digit key of a translation, language first, upper-case hex: "040904B0".
std::u16string TranslationKey(TVersionTranslation translation);

// Of several languages of the version resource the first that exists is read:
// neutral, `preferredLanguage`, a sublanguage of it, US English, any English,
// else the first in the file.
inline constexpr WORD kDefaultVersionLanguage = 0x0409;

std::optional<TVersionInfo> ReadVersionInfo(std::string_view peFile,
                                            WORD preferredLanguage = kDefaultVersionLanguage);

// The same for a host file. Only the headers and the resource parts are read;
// nothing beyond the first 256 MiB is looked at.
std::optional<TVersionInfo> ReadFileVersionInfo(const std::filesystem::path& hostFile,
                                                WORD preferredLanguage = kDefaultVersionLanguage);

} // namespace win
