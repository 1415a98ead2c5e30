#pragma once
// The ANSI code page: the one place where 8-bit texts of the program meet
// Unicode (registry strings, host file names, widgets). Windows-1252 unless
// another single-byte code page is chosen before the system is opened.
#include <string>
#include <string_view>

namespace win {

// Chooses the code page by name as iconv knows it ("CP1252", "CP1251" ...).
// Only single-byte code pages are accepted; false leaves the current one.
bool SetAnsiCodePage(const std::string& name);
const std::string& AnsiCodePageName();

std::u16string AnsiToUtf16(std::string_view ansi);
// Characters the code page cannot show become '?', as Windows' default
// character; `lossy`, when given, tells whether that happened.
std::string Utf16ToAnsi(std::u16string_view text, bool* lossy = nullptr);

std::string AnsiToUtf8(std::string_view ansi);
// Invalid UTF-8 bytes count as lossy and become '?'.
std::string Utf8ToAnsi(std::string_view utf8, bool* lossy = nullptr);

// The code point of one whole, shortest-form UTF-8 sequence at `p` (before
// `end`): its length in bytes, or 0 when the bytes there are not one.
int DecodeUtf8(const char* p, const char* end, char32_t& codePoint);

// UTF-16 and UTF-8 between themselves (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8, bool* lossy = nullptr);

} // namespace win
