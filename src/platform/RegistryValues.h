#pragma once
// Small readers over the win:: registry functions for the system facts:
// one value, or every value of a key, as 8-bit texts.
#include "WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct TRegTextValue {
    std::string Name;
    std::string Text;
    DWORD Type = REG_SZ;
};

// A REG_SZ or REG_EXPAND_SZ value as ANSI text (without its zero); false
// when the key or value is missing or of another type.
bool RegReadText(HKEY root, std::string_view path, std::string_view name, std::string& text,
                 DWORD* type = nullptr);
// A REG_DWORD value.
bool RegReadDword(HKEY root, std::string_view path, std::string_view name, DWORD& value);
// The string values of a key in enumeration order; empty when it is missing.
std::vector<TRegTextValue> RegReadTexts(HKEY root, std::string_view path);
// The names of the sub keys of a key.
std::vector<std::string> RegReadSubKeys(HKEY root, std::string_view path);

// The text of stored string data: UTF-16LE up to the first zero, as ANSI.
std::string StoredTextToAnsi(const std::vector<BYTE>& data);

} // namespace win
