/*
 * Reads single values, all string values or the sub key names of a registry key. Each reader opens
 * the key for itself through Key and closes it on return, so calls share no handle or other state.
 * Stored strings pass through StoredTextToAnsi before they reach the caller. A key that cannot be
 * opened gives false or an empty list.
 */
#include "RegistryValues.h"

#include "AnsiCodePage.h"
#include "LittleEndian.h"
#include "Registry.h"

#include <algorithm>

namespace win {
namespace {

class Key {
  public:
    Key(HKEY root, std::string_view path) {
        // A failed open resets the handle to zero, which the destructor and the readers test.
        if (RegOpenKeyEx(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = 0;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key_; }

  private:
    HKEY key_ = 0;
};

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

std::string StoredTextToAnsi(const std::vector<BYTE>& data) {
    std::u16string text = le::Utf16FromBytes(data.data(), data.size());
    // Without a zero, find gives npos and min keeps the full length; "ab\0c" is cut to 2
    // characters.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return Utf16ToAnsi(text);
}

bool RegReadText(HKEY root, std::string_view path, std::string_view name, std::string& text,
                 DWORD* type) {
    Key key(root, path);
    if (!key.Get()) return false;
    DWORD t = 0;
    std::vector<BYTE> data;
    // On failure the caller's text and type stay as they were.
    if (RegQueryValueRaw(key.Get(), name, &t, &data) != ERROR_SUCCESS || !IsText(t)) return false;
    text = StoredTextToAnsi(data);
    if (type) *type = t;
    return true;
}

bool RegReadDword(HKEY root, std::string_view path, std::string_view name, DWORD& value) {
    Key key(root, path);
    if (!key.Get()) return false;
    DWORD t = 0;
    std::vector<BYTE> data;
    if (RegQueryValueRaw(key.Get(), name, &t, &data) != ERROR_SUCCESS || t != REG_DWORD ||
        data.size() < 4)
        return false;
    // Lowest byte first: 01 02 00 00 gives 513. The top byte is widened before the shift so that
    // it cannot reach an int's sign bit.
    value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    return true;
}

std::vector<TRegTextValue> RegReadTexts(HKEY root, std::string_view path) {
    std::vector<TRegTextValue> values;
    Key key(root, path);
    if (!key.Get()) return values;
    std::string name;
    DWORD type = 0;
    // Any error ends the loop, not just the end of the list.
    for (DWORD i = 0; RegEnumValue(key.Get(), i, name, &type, nullptr) == ERROR_SUCCESS; ++i) {
        if (!IsText(type)) continue;
        std::vector<BYTE> data;
        if (RegQueryValueRaw(key.Get(), name, &type, &data) != ERROR_SUCCESS) continue;
        values.push_back({name, StoredTextToAnsi(data), type});
    }
    return values;
}

std::vector<std::string> RegReadSubKeys(HKEY root, std::string_view path) {
    std::vector<std::string> names;
    Key key(root, path);
    if (!key.Get()) return names;
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key.Get(), i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

} // namespace win
