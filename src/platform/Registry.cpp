/*
 * Puts 8-bit registry calls on top of the UTF-16 RegistryStore of the current Windows system. A
 * call fetches the store, widens the names it was given, forwards the work and, on success,
 * narrows what comes back; the store's result codes pass through unchanged. String data is
 * converted according to its registry type, in both directions by the same test of the type. The W
 * forms convert nothing, and the Raw forms convert the value name but not the data. No state is
 * kept here between calls: handles, access rights and locking are the store's business.
 */
#include "Registry.h"

#include "AnsiCodePage.h"
#include "LittleEndian.h"
#include "RegistryStore.h"
#include "WindowsSystem.h"

#include <cstring>

namespace win {
namespace {

RegistryStore* Store() {
    TWindowsSystem* system = CurrentSystem();
    return system ? &system->Registry() : nullptr;
}

// Most names and texts are ASCII: those skip the code-page tables.
std::u16string ToWide(std::string_view ansi) {
    for (char c : ansi)
        if (static_cast<unsigned char>(c) >= 0x80) return AnsiToUtf16(ansi);
    // All bytes are below 0x80 here, so widening a char, signed or not, gives the same character.
    return std::u16string(ansi.begin(), ansi.end());
}

// `lossy` is cleared before the scan because the ASCII path never reaches Utf16ToAnsi, which would
// otherwise be the one to set it.
void ToAnsi(std::u16string_view wide, std::string& out, bool* lossy = nullptr) {
    if (lossy) *lossy = false;
    for (char16_t c : wide)
        if (c >= 0x80) {
            out = Utf16ToAnsi(wide, lossy);
            return;
        }
    out.resize(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
        out[i] = static_cast<char>(wide[i]);
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Stored UTF-16LE string data in its 8-bit form; other types pass unchanged.
std::vector<BYTE> ToAnsiData(DWORD type, std::vector<BYTE> raw) {
    if (!IsStringType(type)) return raw;
    bool ascii = true;
    // Looks at whole code units, low byte first; an odd byte at the end is not examined.
    for (size_t i = 0; i + 1 < raw.size() && ascii; i += 2)
        ascii = raw[i] < 0x80 && raw[i + 1] == 0;
    if (ascii) {
        // Narrows in place: the write position i / 2 never overtakes the read position i. The
        // bytes 41 00 42 00 00 00 become 41 42 00, and the resize drops an odd last byte, so 5
        // bytes give 2.
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            raw[i / 2] = raw[i];
        raw.resize(raw.size() / 2);
        return raw;
    }
    std::string ansi = Utf16ToAnsi(le::Utf16FromBytes(raw.data(), raw.size()));
    return std::vector<BYTE>(ansi.begin(), ansi.end());
}

// `data` must not be null, which RegSetValueEx sees to. `size` counts bytes of the 8-bit text and
// is taken as given: no terminating zero is looked for.
std::vector<BYTE> FromAnsiData(DWORD type, const BYTE* data, DWORD size) {
    if (!IsStringType(type)) return std::vector<BYTE>(data, data + size);
    std::u16string text = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<BYTE> out;
    out.reserve(text.size() * 2);
    le::AppendUtf16Bytes(out, text);
    return out;
}

} // namespace

// Declares `store` in the calling function and returns from that function when no system is open,
// so it has to stand before the first use of `store`.
#define QS_STORE_OR_FAIL()                                                                         \
    RegistryStore* store = Store();                                                                \
    if (!store) return ERROR_INVALID_HANDLE

LONG RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD options, REGSAM sam, HKEY* result) {
    QS_STORE_OR_FAIL();
    return store->OpenKey(key, ToWide(subKey), options, sam, false, result, nullptr);
}

LONG RegOpenKey(HKEY key, std::string_view subKey, HKEY* result) {
    QS_STORE_OR_FAIL();
    // Checked here and not left to the store, because the empty path below writes *result without
    // calling it.
    if (!result) return ERROR_INVALID_PARAMETER;
    if (subKey.empty()) { // the very handle given, unchecked, as Windows does
        *result = key;
        return ERROR_SUCCESS;
    }
    return store->OpenKey(key, ToWide(subKey), 0, KEY_ALL_ACCESS, false, result, nullptr);
}

LONG RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD options, REGSAM sam, HKEY* result,
                    DWORD* disposition) {
    QS_STORE_OR_FAIL();
    return store->OpenKey(key, ToWide(subKey), options, sam, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
    QS_STORE_OR_FAIL();
    return store->CloseKey(key);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string& name, FILETIME* lastWrite, bool* lossy) {
    QS_STORE_OR_FAIL();
    std::u16string wide;
    LONG r = store->EnumKey(key, index, wide, lastWrite);
    if (r == ERROR_SUCCESS) ToAnsi(wide, name, lossy);
    return r;
}

LONG RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type, std::vector<BYTE>* data,
                  bool* lossy) {
    QS_STORE_OR_FAIL();
    std::u16string wide;
    // The type is fetched even when the caller does not ask for it, since ToAnsiData needs it to
    // tell text from other data.
    DWORD t = 0;
    std::vector<BYTE> raw;
    LONG r = store->EnumValue(key, index, wide, &t, data ? &raw : nullptr);
    if (r != ERROR_SUCCESS) return r;
    ToAnsi(wide, name, lossy);
    if (type) *type = t;
    if (data) *data = ToAnsiData(t, std::move(raw));
    return r;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string& name, FILETIME* lastWrite) {
    QS_STORE_OR_FAIL();
    return store->EnumKey(key, index, name, lastWrite);
}

LONG RegOpenKeyExW(HKEY key, std::u16string_view subKey, DWORD options, REGSAM sam, HKEY* result) {
    QS_STORE_OR_FAIL();
    return store->OpenKey(key, subKey, options, sam, false, result, nullptr);
}

LONG RegQueryInfoKey(HKEY key, RegKeyInfo& info) {
    QS_STORE_OR_FAIL();
    return store->QueryInfo(key, info);
}

LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
    QS_STORE_OR_FAIL();
    if (data && !size) return ERROR_INVALID_PARAMETER;
    DWORD t = 0;
    std::vector<BYTE> raw;
    LONG r = store->QueryValue(key, ToWide(name), &t, &raw);
    if (r != ERROR_SUCCESS) return r;
    std::vector<BYTE> bytes = ToAnsiData(t, std::move(raw));
    if (type) *type = t;
    // The size reported is that of the converted bytes: "ab" stored with its zero takes 6 bytes
    // but counts as 3 here. The conversion is therefore done even when only the size is wanted.
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may give a null pointer, which memcpy must not receive even for a length of
    // zero.
    if (needed) std::memcpy(data, bytes.data(), needed);
    // A string stored without its zero gets one when the buffer has room, as
    // Windows NT gives it (not counted in the size).
    if (IsStringType(t) && needed && needed < *size && bytes[needed - 1] != 0) data[needed] = 0;
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    QS_STORE_OR_FAIL();
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && size) return ERROR_INVALID_PARAMETER;
    return store->SetValue(key, ToWide(name), type,
                           data ? FromAnsiData(type, data, size) : std::vector<BYTE>{});
}

LONG RegDeleteKey(HKEY key, std::string_view subKey) {
    QS_STORE_OR_FAIL();
    return store->DeleteKey(key, ToWide(subKey));
}

LONG RegDeleteKeyTree(HKEY key, std::string_view subKey) {
    QS_STORE_OR_FAIL();
    return store->DeleteTree(key, ToWide(subKey));
}

LONG RegDeleteValue(HKEY key, std::string_view name) {
    QS_STORE_OR_FAIL();
    return store->DeleteValue(key, ToWide(name));
}

LONG RegFlushKey(HKEY key) {
    QS_STORE_OR_FAIL();
    return store->FlushKey(key);
}

LONG RegQueryValueRaw(HKEY key, std::string_view name, DWORD* type, std::vector<BYTE>* data) {
    QS_STORE_OR_FAIL();
    return store->QueryValue(key, ToWide(name), type, data);
}

LONG RegSetValueRaw(HKEY key, std::string_view name, DWORD type, const std::vector<BYTE>& data) {
    QS_STORE_OR_FAIL();
    return store->SetValue(key, ToWide(name), type, data);
}

LONG RegSaveKey(HKEY key, std::string_view file) {
    QS_STORE_OR_FAIL();
    std::filesystem::path host;
    // The Windows path becomes a host path before the store is asked, so a path that maps to
    // nothing fails without the key being looked at.
    if (!RegistryStore::HostPathForHiveFile(file, host)) return ERROR_PATH_NOT_FOUND;
    return store->SaveKey(key, host);
}

LONG RegReplaceKey(HKEY key, std::string_view subKey, std::string_view newFile,
                   std::string_view oldFile) {
    QS_STORE_OR_FAIL();
    std::filesystem::path newHost, oldHost;
    // Both paths have to resolve before anything is recorded.
    if (!RegistryStore::HostPathForHiveFile(newFile, newHost) ||
        !RegistryStore::HostPathForHiveFile(oldFile, oldHost))
        return ERROR_PATH_NOT_FOUND;
    return store->ReplaceKey(key, ToWide(subKey), newHost, oldHost);
}

} // namespace win
