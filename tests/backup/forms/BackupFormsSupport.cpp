/*
 * Builds and clears away the surroundings the backup window tests run in. SetUp copies the demo
 * system, points the program's global paths and product data at it, installs the service objects
 * and registers both windows by form id; TearDown undoes this in reverse. The helpers then make a
 * set, open the window and read its list as text.
 */
#include "BackupFormsSupport.h"

#include "BackupTool.h"
#include "BackupToolFormUnit.h"
#include "CoreUnit.h"
#include "CustRestoreFormUnit.h"
#include "ListViewSorter.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QApplication>

#include <regex>

namespace qstest {

void BackupFormTest::SetUp() {
    // The skip leaves SetUp at once with demo_ and boxes_ null. Google Test still calls TearDown,
    // which only resets them.
    if (!DemoCopy::Available())
        GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
    demo_ = std::make_unique<DemoCopy>();
    boxes_ = std::make_unique<BoxRecorder>();
    const TBackupPlaces places = demo_->Places();
    Environment.BackupDir = places.BackupDir;
    Environment.TempDir = places.TempDir;
    Environment.ConfigDir = places.ConfigDir;
    ProductInfo.ProductName = places.ProductName;
    ProductInfo.ProgVersion = places.ProgramVersion;
    qstest::InstallTestAppObjects(places.ConfigDir);
    RegisterFormClass(formid::BackupTool, [] { return new TBackupToolForm(); });
    RegisterFormClass(formid::CustRestore, [] { return new TCustRestoreForm(); });
}

void BackupFormTest::TearDown() {
    ClearFormRegistry();
    // Windows marked for deferred deletion are destroyed here, while the settings, the translator
    // and the demo folders still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppObjects.Translator.reset();
    AppObjects.ListSorter.reset();
    AppObjects.Messaging.reset();
    AppObjects.Settings.reset();
    Translation.Clear();
    boxes_.reset();
    demo_.reset();
}

std::string BackupFormTest::RemoveWithBackup(const char* description) {
    return qstest::RemoveWithBackup(demo_->Places(), description);
}

TBackupToolForm* BackupFormTest::ShowBackupTool() {
    EXPECT_TRUE(ShowFormById(formid::BackupTool, -1));
    return qobject_cast<TBackupToolForm*>(FormById(formid::BackupTool));
}

TSuperListView* BackupFormTest::ListOf(QWidget* window) {
    return window->findChild<TSuperListView*>("ListView");
}

std::string BackupFormTest::RowText(TSuperListView* list, int row) {
    list->FlushAll();
    std::string text;
    const TListRow& r = list->Model().Row(row);
    for (std::size_t c = 0; c < r.Texts.size(); ++c)
        text += (c ? " | " : "") + r.Texts[c];
    return text;
}

} // namespace qstest
