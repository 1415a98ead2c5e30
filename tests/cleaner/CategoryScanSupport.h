#pragma once
// Runs the program's own category scans in tests and lists what they found:
// every whole key as "Key|*" and every value outside them as
// "Key|ValueName", sorted; what a whole key holds is not listed.
#include "OpenedSystem.h"
#include "RegCleaner5x.h"
#include "TestSupport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace qstest {

// A small system opened for the length of a test: C: with the Windows
// folders and the files given (paths below drive_c, "windows/x.exe"), Z: the
// host's root as a network drive, and the hive blocks given (Wine's format,
// HKLM and HKCU).
class TCategorySystem {
  public:
    TCategorySystem(const std::string& systemBlocks, const std::string& userBlocks,
                    std::initializer_list<const char*> files);
    const std::filesystem::path& Prefix() const { return dir_.Path(); }

  private:
    TempDir dir_;
    OpenedSystem system_;
};

TScanOptions CategoryOptions(std::int32_t category);

// Runs the category on the current system and gives its findings.
std::vector<std::string> CategoryFindings(std::int32_t category);
std::vector<std::string> CategoryFindings(const TScanOptions& options);

// Every item of every group of the category, as GroupLines gives them.
std::vector<std::string> CategoryGroups(const TScanOptions& options);

} // namespace qstest
