#pragma once
// The parts of a Windows path as the program's run-time library splits it:
// the last "\" or ":" ends the folder part, and the extension is the text
// from the last "." after it. Plain text work, no file system.
#include <string_view>

// "C:\a\b.txt" gives "C:\a\"; empty without "\" or ":".
std::string_view ExtractFilePath(std::string_view path);
// "C:\a\b.txt" gives "b.txt".
std::string_view ExtractFileName(std::string_view path);
// "C:\a\b.txt" gives ".txt"; "C:\a.b\c" gives "".
std::string_view ExtractFileExt(std::string_view path);
