#pragma once
// Walking a Windows folder through the file functions, as a program would.
#include <functional>
#include <string>

namespace qstest {

// Calls `onFile` with the Windows path of every file below `folder` (which
// ends in a backslash), through FindFirstFile and FindNextFile. Folders that
// are reparse points (links) are not entered.
void ForEachFileBelow(const std::string& folder,
                      const std::function<void(const std::string& path)>& onFile);

} // namespace qstest
