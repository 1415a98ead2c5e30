#pragma once
// What the three source files of TBackupTool share.
#include "FileToolsUnit.h"

#include <random>
#include <string>
#include <string_view>

namespace backup_detail {

std::mt19937& Random();
// Six upper-case hexadecimal digits.
std::string Hex6(unsigned value);
// Now as days since 1899-12-30, local time.
TDateTime LocalNow();
// Written with ".", up to 15 significant digits; read with "." or ",".
std::string DateTimeNumberText(long double value);
bool ParseDateTimeNumber(std::string_view text, long double& value);
// Line breaks as blanks: descriptions stay on their line of Index.dat.
std::string OneLine(std::string_view text);
// One of the files a set itself holds ("Index.dat", "Entries.reg" ...).
bool IsSetFileName(std::string_view name);

} // namespace backup_detail
