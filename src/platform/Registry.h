#pragma once
// The Windows registry functions over the hives of the opened Windows system.
//
// Behaviour and result codes are those of the Win32 "A" functions: names and
// string data cross this boundary as 8-bit texts of the ANSI code page and
// are held inside as UTF-16LE, exactly as Wine stores them. Sizes given and
// returned for string data are those of the 8-bit form, terminating zeros
// included. Every function is safe to call from many threads at once.
#include "WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

LONG RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegOpenKey(HKEY key, std::string_view subKey, HKEY* result);
LONG RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD options, REGSAM sam, HKEY* result,
                    DWORD* disposition = nullptr);
LONG RegCloseKey(HKEY key);

// Subkey `index` in case-insensitive name order. `lastWrite` may be null.
// `lossy`, when given, tells a name the code page cannot hold (shown with
// '?', which opens nothing): a listing reports it, and a tree delete
// (RegDeleteKeyTree) reaches it all the same.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string& name, FILETIME* lastWrite = nullptr,
                  bool* lossy = nullptr);
// Value `index` in load or creation order; `type` and `data` may be null.
LONG RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type = nullptr,
                  std::vector<BYTE>* data = nullptr, bool* lossy = nullptr);

// The UTF-16 forms, for walks that must go below a name the code page cannot
// hold: the name as stored, and a key opened by it.
LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string& name, FILETIME* lastWrite = nullptr);
LONG RegOpenKeyExW(HKEY key, std::u16string_view subKey, DWORD options, REGSAM sam, HKEY* result);

LONG RegQueryInfoKey(HKEY key, RegKeyInfo& info);

// Win32 rules: `data` null asks only for type and size; a buffer too small
// gives ERROR_MORE_DATA with the size needed in *size. `type`, `size` may be
// null when not wanted (size must be given with data).
LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteKey(HKEY key, std::string_view subKey);
LONG RegDeleteValue(HKEY key, std::string_view name);
// Deletes `subKey` of `key` with every key below it, names the code page
// cannot hold included (below HKEY_CLASSES_ROOT on both sides; a link key
// itself, not its target); a missing key is success.
LONG RegDeleteKeyTree(HKEY key, std::string_view subKey);
LONG RegFlushKey(HKEY key);

// The raw stored form, without code-page conversion (strings as UTF-16LE).
LONG RegQueryValueRaw(HKEY key, std::string_view name, DWORD* type, std::vector<BYTE>* data);
LONG RegSetValueRaw(HKEY key, std::string_view name, DWORD type, const std::vector<BYTE>& data);

// `file` is a Windows path of the opened system (or an absolute host path).
LONG RegSaveKey(HKEY key, std::string_view file);
// Records that the hive holding `key` is to be replaced by `newFile` the
// next time the system is opened, keeping the current file as `oldFile`.
LONG RegReplaceKey(HKEY key, std::string_view subKey, std::string_view newFile,
                   std::string_view oldFile);

} // namespace win
