#pragma once
// Helpers of the tests of the backup windows' logic: a writable copy of the
// demo system with the program's folders, and a progress bar that records.
#include "BackupToolActions.h"
#include "OpenedSystem.h"
#include "SettingsManagerUnit.h"
#include "TestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qstest {

// The demo system copied into a scratch folder and opened writable, with the
// program's Backups, Temp and Settings folders below "C:\Program Files\Quillstone Pro\".
class DemoCopy {
  public:
    DemoCopy();
    static bool Available();
    std::filesystem::path Host(const std::string& windowsPath) const;
    const std::filesystem::path& Prefix() const { return prefix_; }
    // Files on the copy's drive C:, with their folders made as needed.
    void Write(const std::string& windowsPath, const std::string& bytes) const;
    std::string Read(const std::string& windowsPath) const;
    // The hive files as they are on disk after a flush.
    std::string Hives();
    TBackupPlaces Places() const;
    TSettingsManager& Settings() { return *settings_; }

  private:
    TempDir dir_;
    std::filesystem::path prefix_;
    OpenedSystem system_;
    std::unique_ptr<TSettingsManager> settings_;
};

// Wine's hive text without the last-write times of its keys.
std::string WithoutKeyTimes(const std::string& hives);

// A cleaner's Remove on the demo system: the PhotoTidy uninstall key and the
// last value of the user's Run key, each backed up and then deleted. Gives
// the set's folder.
std::string RemoveWithBackup(const TBackupPlaces& places, const char* description);

// The messages of an outcome, one a line, then its input errors.
std::string OutcomeText(const TBackupOutcome& outcome);

class RecordingProgress : public TBackupProgress {
  public:
    int Max() const override { return max_; }
    void SetMax(int max) override { max_ = max; }
    void SetPosition(int position) override {
        position_ = position;
        Moved();
    }
    void StepBy(int delta) override {
        position_ += delta;
        Moved();
    }
    int Position() const { return position_; }
    int Moves() const { return moves_; }
    // Called on every move, as a window's repaint would (re-entry tests).
    std::function<void()> OnMove;

  private:
    void Moved() {
        ++moves_;
        if (OnMove) OnMove();
    }
    int max_ = 0, position_ = 0, moves_ = 0;
};

} // namespace qstest
