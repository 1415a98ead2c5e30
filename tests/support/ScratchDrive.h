#pragma once
// A scratch Windows system for tests of files the program owns: a prefix
// whose drive C: is a fresh folder, installed as the current drive map, and
// optionally a registry from the given user hive text.
#include "DriveMap.h"
#include "TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qstest {

class ScratchDrive {
  public:
    explicit ScratchDrive(const std::string& userHive = {});
    ~ScratchDrive();
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

    // The host path of a Windows path on drive C: ("C:\a\b" -> .../drive_c/a/b).
    std::filesystem::path Host(const std::string& windowsPath) const;
    const std::filesystem::path& DriveC() const { return driveC_; }

  private:
    TempDir dir_;
    std::filesystem::path driveC_;
    std::unique_ptr<win::DriveMap> drives_;
    bool system_ = false;
};

} // namespace qstest
