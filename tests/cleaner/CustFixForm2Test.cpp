/*
 * Drives the custom fix window by real widget clicks over a scratch registry and drive, then
 * checks what reached the registry. The results tree, the window and the ignore list are built in
 * SetUp; AddProblem puts one problem into the tree and hands its node to the window's walk. Tree
 * and window share one observer list, through which a change of the tree reaches the window. A
 * test therefore adds the problem first, shows the window and only then clicks.
 */
#include "CustFixForm2Unit.h"

#include "FastRegistry.h"
#include "FixTestSupport.h"
#include "ScratchDrive.h"
#include "TransHandlerUnit.h"
#include "WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace fs = std::filesystem;

namespace {

using qstest::Child;

constexpr const char* kFiles = "HKEY_CURRENT_USER\\Software\\Fixture\\Files";

// The results tree with one problem over an expandable Path naming
// C:\Old\tool.exe, which moved to C:\Apps\Tool\tool.exe; the window over it.
class CustFixForm2Test : public qstest::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // str(2) is the hive's notation for an expandable string, the kind the first test expects
        // to find again after the fix.
        scratch_ = std::make_unique<qstest::ScratchDrive>(
            "WINE REGISTRY Version 2\n;; All keys relative to "
            "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
            "[Software\\\\Fixture\\\\Files] 1797660387\n"
            "\"Path\"=str(2):\"C:\\\\Old\\\\tool.exe -x\"\n"
            "\"Note\"=\"kept\"\n");
        for (const char* folder : {"C:\\Apps\\Tool", "C:\\Backups", "C:\\Settings"})
            fs::create_directories(scratch_->Host(folder));
        qstest::WriteFileBytes(scratch_->Host("C:\\Apps\\Tool\\tool.exe"), "MZ");
        // The cache holds this one file, so a search for the moved tool.exe has a single
        // candidate.
        cache_.Add("C:\\Apps\\Tool\\tool.exe");
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        context.Places.Cache = &cache_;
        results_.SetContext(context);
        results_.SetObserver(&observers_);
        results_.Reset();
        ignoreList_ = std::make_unique<TIgnoreListHandler>("C:\\Settings\\", ilkRegistry, "<Key>");
        form_ = std::make_unique<TCustFixForm2>(results_, observers_, ignoreList_.get());
        boxes_.Boxes().TextAnswer = "test";
    }

    // Takes things down in reverse order of SetUp. The window got a plain pointer to the ignore
    // list, so it goes first; the scratch drive goes last, after the base class has finished.
    void TearDown() override {
        form_.reset();
        ignoreList_.reset();
        WindowTest::TearDown();
        scratch_.reset();
    }

    void AddProblem() {
        TRegCleanerDataItem item;
        item.Key = item.DisplayKey = kFiles;
        item.ValueName = "Path";
        item.Data = "C:\\Old\\tool.exe -x";
        item.Kind = 102;
        item.Severity = "High";
        item.Description = "Invalid file or folder reference";
        // Location 2 says that the path stands in the value's data, not in its name.
        item.Reference = {item.Data, kFiles, "Path", 2};
        auto group = std::make_unique<TRegCleanerDataList>(10);
        group->Add(item);
        // The tree takes over the group; the walk gets only the node that AddGroup returns.
        form_->Walk().AddNode(results_.AddGroup(std::move(group), item.Kind, kFiles, "Path"));
    }

    std::unique_ptr<qstest::ScratchDrive> scratch_;
    TFileSystemCache cache_;
    TResultsObserverList observers_;
    TCleanerResults results_;
    std::unique_ptr<TIgnoreListHandler> ignoreList_;
    std::unique_ptr<TCustFixForm2> form_;
};

TEST_F(CustFixForm2Test, TheAutomaticFixWritesTheMovedPathInTheValuesOldKind) {
    AddProblem();
    form_->show();
    ASSERT_TRUE(Child<QRadioButton>(form_.get(), "rdAutofix")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(form_.get(), "edtCurKey")->text().toStdString(), kFiles);
    // Raw values hold the kind and the stored data, so a change of kind shows even where the text
    // reads the same.
    const qstest::TRawValues before = qstest::RawValues(kFiles);
    QTest::mouseClick(Child<QPushButton>(form_.get(), "ApplyBtn"), Qt::LeftButton);

    qstest::TRawValues after = qstest::RawValues(kFiles), expected = before;
    EXPECT_EQ(after["Path"].first, win::REG_EXPAND_SZ);
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kFiles));
    // Only the path part is replaced; the argument "-x" has to survive.
    EXPECT_EQ(reg.ReadTextValue("Path"), "C:\\Apps\\Tool\\tool.exe -x");
    // Path was checked on its own above. Without it, both maps must be equal, which covers "Note"
    // and would reveal an added or lost value.
    after.erase("Path");
    expected.erase("Path");
    EXPECT_EQ(after, expected);       // nothing else changed
    EXPECT_FALSE(form_->isVisible()); // the last node closes the window
}

TEST_F(CustFixForm2Test, ANewScanWhileOpenClosesTheWindowSafely) {
    AddProblem();
    form_->show();
    // Reset clears the tree while the window still shows one of its nodes. The window must drop
    // that node and close.
    results_.Reset();
    EXPECT_FALSE(form_->isVisible());
    // form_ still owns the window object, so this click reaches a closed window. Apply must then
    // do nothing, and Path keeps its old text.
    QTest::mouseClick(Child<QPushButton>(form_.get(), "ApplyBtn"), Qt::LeftButton);
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kFiles));
    EXPECT_EQ(reg.ReadTextValue("Path"), "C:\\Old\\tool.exe -x");
}

// Looks up each key the window lists as "Section.Key"; an empty answer counts as a missing text.
// The trace names the key that failed.
TEST_F(CustFixForm2Test, EveryTranslatedControlHasItsEnglishText) {
    for (const TLanguageKey& key : LanguageKeysOf(form_.get())) {
        SCOPED_TRACE(key.Section + "." + key.Key);
        if (key.Key.starts_with("A_")) continue; // the status bar is set at run time
        EXPECT_FALSE(AppObjects.Translator->LookupString(key.Section + "." + key.Key).empty());
    }
}

} // namespace
