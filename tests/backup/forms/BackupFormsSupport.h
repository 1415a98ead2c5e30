#pragma once
// What the tests of the backup windows share: a copy of the demo system with
// the program's service objects, the two windows registered under their form
// ids, recorded message boxes, and a set made by a delete with backup.
#include "BackupWindowSupport.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QWidget;
class TBackupToolForm;
class TCustRestoreForm;
class TSuperListView;

namespace qstest {

class BackupFormTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A cleaner's Remove: a key and a value backed up, then deleted. Gives
    // the set's folder.
    std::string RemoveWithBackup(const char* description = "Demo clean-up");
    TBackupToolForm* ShowBackupTool();
    static TSuperListView* ListOf(QWidget* window);
    // The texts of a list row, its columns joined by " | ".
    static std::string RowText(TSuperListView* list, int row);
    std::vector<std::string>& Shown() { return boxes_->Boxes().Shown; }
    RecordingBoxes& Boxes() { return boxes_->Boxes(); }

    std::unique_ptr<DemoCopy> demo_;
    std::unique_ptr<BoxRecorder> boxes_;
};

} // namespace qstest
