#pragma once
// Helpers of the backup tests: registry trees as text, values written raw,
// and a scratch system with a backup folder on drive C:.
#include "ScratchDrive.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qstest {

// Every key below `path` (the key itself included) with its values, sorted
// by name: type and stored bytes, one line each.
std::string DumpKeyTree(win::HKEY root, const std::string& path);

// Creates the key when missing and sets the value's raw type and bytes.
void SetRawValue(win::HKEY root, const std::string& path, const std::string& name, win::DWORD type,
                 const std::vector<unsigned char>& data);

// A user hive in Wine's format holding `blocks`.
std::string UserHive(const std::string& blocks = {});

// A scratch system (drive C: and a registry) with the empty backup folder
// "C:\Backups\".
class BackupScratch {
  public:
    explicit BackupScratch(const std::string& userBlocks = {});
    ScratchDrive& Drive() { return *drive_; }
    std::filesystem::path Host(const std::string& windowsPath) const {
        return drive_->Host(windowsPath);
    }
    static constexpr const char* kRoot = "C:\\Backups\\";

  private:
    std::unique_ptr<ScratchDrive> drive_;
};

} // namespace qstest
