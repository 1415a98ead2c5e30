#pragma once
// The scans of the file-type and shell areas: file extensions and file-type
// keys (category 3), fonts (4), the order lists of the start menu and the
// favorites (5) and the Open With applications (10). Scanner thread only.
#include <string_view>

class TRegCleaner;

void ScanFileExtensions(TRegCleaner& scanner);
void ScanFonts(TRegCleaner& scanner);
void ScanMenuOrder(TRegCleaner& scanner);
void ScanOpenWith(TRegCleaner& scanner);

// Whether a class key looks left over: its tree is empty, or (with the
// obsolete-software scoring) every file its texts name is gone. Executable
// file types and extensions that a program opens are never stale.
bool IsStaleClassKey(TRegCleaner& scanner, std::string_view key, std::string_view softwareName);
