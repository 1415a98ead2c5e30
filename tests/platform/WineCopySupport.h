#pragma once
// For tests on the shared Wine prefix: a private copy of its registry files
// (drive_c stays shared, through a link), and running Wine commands on it.
#include <filesystem>
#include <string>
#include <vector>

namespace qstest {

// Copies the hive files and Wine's update stamp of `shared` into `copy`
// and links drive_c and the drives, so that Wine runs there without
// touching the shared prefix's registry.
void CopyWinePrefix(const std::filesystem::path& shared, const std::filesystem::path& copy);

// Runs `argv` (argv[0] found on PATH) with WINEPREFIX=prefix and
// WINEDEBUG=-all, waits, and gives its standard output; `exitCode` gets its code.
std::string RunWine(const std::filesystem::path& prefix, const std::vector<std::string>& argv,
                    int* exitCode = nullptr);

// `wineserver -w` for the prefix: returns once Wine has ended there.
void WaitForWineServer(const std::filesystem::path& prefix);

} // namespace qstest
