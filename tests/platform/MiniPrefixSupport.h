#pragma once
// A small Wine-like prefix made in a scratch folder: drives C: (drive_c) and
// Z: ("/"), the Windows folders, and whatever files a test adds.
#include <filesystem>
#include <string>

namespace qstest {

// Makes dosdevices/c: -> ../drive_c, dosdevices/z: -> / and
// drive_c/windows/system32 below `prefix`.
void MakeMiniPrefix(const std::filesystem::path& prefix);

// Writes `bytes` to a file below drive_c, making its folders ("windows/x.exe").
void AddDriveCFile(const std::filesystem::path& prefix, const std::string& relative,
                   const std::string& bytes = "");

// Writes system.reg and user.reg of `prefix` in Wine's format: the header
// lines, then the blocks given ("[Software\\\\X] 0\n\"a\"=\"1\"\n").
void WriteHives(const std::filesystem::path& prefix, const std::string& systemBlocks,
                const std::string& userBlocks);

} // namespace qstest
