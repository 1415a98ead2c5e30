/*
 * Drives the viewer window and its custom fix window over a copy of a demo system, with message
 * boxes recorded instead of waiting for a user. The fixture opens the system, plants one registry
 * value and shows the form on top of a viewer object. Tests fill that viewer by a scan or with the
 * planted row, then act through keys, clicks and model calls. Results are read back from the
 * registry and the viewer as well as from the widgets.
 */
#include "RegViewFormUnit.h"

#include "CleanerTestSupport.h"
#include "CustFixFormUnit.h"
#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "FixTestSupport.h"
#include "OpenedSystem.h"
#include "RegCleanerSession.h"
#include "ScanTestSupport.h"
#include "TransHandlerUnit.h"
#include "ViewerScanSupport.h"
#include "WindowTestSupport.h"
#include "xForms2.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using qstest::Child;

constexpr const char* kFiles = "HKEY_CURRENT_USER\\Software\\Fixture\\Files";

// The viewer and its custom fix window on a copy of the demo system, with a
// planted value that names C:\Old\tool.exe, which now lies in C:\Apps\Tool.
class RegViewFormTest : public qstest::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        prefix_ = dir_.Path() / "demo";
        if (!qstest::CopyDemoSystem(prefix_))
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        system_.Open(prefix_);
        for (const char* folder : {"C:\\Settings\\", "C:\\Backups\\", "C:\\Apps\\Tool\\"})
            CreateFolderPath(folder);
        qstest::WriteFileBytes(*system_.Drives().ToHostPath("C:\\Apps\\Tool\\tool.exe"), "MZ");
        AppObjects.FileCache = std::make_unique<TFileSystemCache>();
        // The cache is where a fix looks for the moved file: tool.exe is found in C:\Apps\Tool in
        // place of C:\Old.
        AppObjects.FileCache->Add("C:\\Apps\\Tool\\tool.exe");
        {
            TFastRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kFiles, true));
            // An expandable string, so that a fix that wrote a plain one would show.
            reg.WriteExpandString("Path", "C:\\Old\\tool.exe -x");
        }
        ignoreList_ = std::make_unique<TIgnoreListHandler>("C:\\Settings\\", ilkRegistry, "<Key>");
        viewer_ = std::make_unique<TRegistryViewer>(*ignoreList_);
        TResultsRunContext context;
        context.BackupDir = "C:\\Backups\\";
        context.Places.Cache = AppObjects.FileCache.get();
        viewer_->SetContext(context);
        RegisterFormClass(formid::RegView, [this] { return new TRegViewForm(*viewer_); });
        RegisterFormClass(formid::CustFix, [] { return new TCustFixForm(); });
        ASSERT_TRUE(ShowFormById(formid::RegView));
        form_ = static_cast<TRegViewForm*>(FormById(formid::RegView));
        list_ = Child<QTableView>(form_, "ListView");
        boxes_.Boxes().TextAnswer = "test";
    }

    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when the pointers are still null. The order is
        // the reverse of use: the forms and the session let go before the host, the viewer and the
        // ignore list they refer to.
        ClearFormRegistry();
        session_.reset();
        host_.reset();
        viewer_.reset();
        ignoreList_.reset();
        AppObjects.FileCache.reset();
        system_.Close();
        WindowTest::TearDown();
    }

    void RawScan() {
        host_ = std::make_unique<qstest::TViewerScanHost>(loop_, *viewer_);
        session_ = std::make_unique<TRegCleanerSession>(results_, *host_);
        session_->SetClock(&clock_);
        session_->SetCategoryScans(qstest::FixtureCategories());
        session_->SetIgnoreList(ignoreList_.get());
        TCleanerOptions& options = session_->Options();
        options.Structured = false;
        // Sized to the category texts first; index 2, the one category switched on, needs at least
        // three of them.
        options.Checked.assign(options.CategoryTexts.size(), false);
        options.Checked[2] = true;
        // Must come before the scan: it empties the list and closes a custom fix walk that is
        // still open.
        ASSERT_TRUE(viewer_->PrepareScan(true));
        ASSERT_TRUE(qstest::ScanToTheEnd(*session_, loop_));
        form_->ShowProgress();
    }

    // The planted row, as the scan would list it, checked.
    void ListPlantedRow() {
        TRegCleanerDataItem item;
        item.Key = item.DisplayKey = kFiles;
        item.ValueName = "Path";
        // Has to equal the value planted in SetUp, as a row whose value has changed since is
        // dropped as stale.
        item.Data = "C:\\Old\\tool.exe -x";
        item.Kind = 102;
        item.Severity = "High";
        item.DateText = "N/A";
        item.Description = "Invalid file or folder reference";
        TRegCleanerDataList group(10);
        group.Add(item);
        viewer_->AddRawGroup(group);
        viewer_->SetChecked(viewer_->RowCount() - 1, true);
    }

    TCustFixForm* OpenCustomFix() {
        // Ctrl+Delete in the list opens the window. The check below does not stop the test, so the
        // result can be null and callers assert it.
        QTest::keyClick(list_, Qt::Key_Delete, Qt::ControlModifier);
        auto* fix = qobject_cast<TCustFixForm*>(FormById(formid::CustFix));
        EXPECT_TRUE(fix && fix->isVisible());
        return fix;
    }

    std::string PathText() {
        TFastRegistry reg;
        return reg.OpenKeyReadOnly(kFiles) ? reg.ReadTextValue("Path") : "<none>";
    }

    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
    qstest::TFakeGuiLoop loop_;
    qstest::TInstantClock clock_;
    TCleanerResults results_;
    std::unique_ptr<TIgnoreListHandler> ignoreList_;
    std::unique_ptr<TRegistryViewer> viewer_;
    std::unique_ptr<qstest::TViewerScanHost> host_;
    std::unique_ptr<TRegCleanerSession> session_;
    TRegViewForm* form_ = nullptr;
    QTableView* list_ = nullptr;
};

TEST_F(RegViewFormTest, ARawScanOfTheDemoSystemFillsTheListAndTheDetailPanel) {
    // Watches the model for broken index and signal rules during the whole test; Warning mode logs
    // them and does not fail the test.
    QAbstractItemModelTester tester(list_->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    RawScan();
    ASSERT_GT(viewer_->RowCount(), 0);
    EXPECT_EQ(list_->model()->rowCount(), viewer_->RowCount());
    EXPECT_EQ(list_->model()->columnCount(), kViewerColumns);
    EXPECT_EQ(Child<QLabel>(form_, "lblThreads")->text(), "0");

    list_->setFocus();
    list_->selectRow(0);
    // Texts[6] holds the row's key; the labels of the panel are searched as a set, so their order
    // does not matter.
    const QString key = QString::fromStdString(viewer_->Row(0).Texts[6]);
    bool shown = false;
    for (QLabel* label : Child<QWidget>(form_, "TopPanel")->findChildren<QLabel*>())
        shown |= label->text() == key;
    EXPECT_TRUE(shown) << "the detail panel shows the row's key";
    // A click on the check box: the status bar counts the mark.
    list_->model()->setData(list_->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(viewer_->Row(0).Checked);
    EXPECT_FALSE(Child<QStatusBar>(form_, "StatusBar")->currentMessage().isEmpty());
}

TEST_F(RegViewFormTest, AFixThroughTheCustomFixWindowKeepsTheValuesKind) {
    ListPlantedRow();
    TCustFixForm* fix = OpenCustomFix();
    ASSERT_TRUE(fix);
    // The moved file was found, so the automatic fix is preset; its text keeps the argument -x.
    ASSERT_TRUE(Child<QRadioButton>(fix, "rdAutoFix")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(fix, "edtDataAfter")->text().toStdString(),
              "C:\\Apps\\Tool\\tool.exe -x");
    QTest::mouseClick(Child<QPushButton>(fix, "OKBtn"), Qt::LeftButton);

    EXPECT_EQ(PathText(), "C:\\Apps\\Tool\\tool.exe -x");
    // The kind is checked apart from the text, since a plain string would read back the same.
    EXPECT_EQ(qstest::RawValues(kFiles)["Path"].first, win::REG_EXPAND_SZ);
    EXPECT_EQ(viewer_->RowCount(), 0);
    EXPECT_FALSE(fix->isVisible()); // the last row closes the window
}

TEST_F(RegViewFormTest, AFailedWriteKeepsTheRowAndShowsTheError) {
    ListPlantedRow();
    TCustFixForm* fix = OpenCustomFix();
    ASSERT_TRUE(fix);
    // Reopened read-only after the window is up, so it is the write of the fix that fails and not
    // the opening.
    system_.Close();
    system_.Open(prefix_, win::OpenOptions{.readOnly = true});
    // Forgets earlier boxes, so that the one counted below is from this fix.
    boxes_.Boxes().Shown.clear();
    QTest::keyClick(fix, Qt::Key_Return);

    EXPECT_EQ(PathText(), "C:\\Old\\tool.exe -x");
    ASSERT_EQ(viewer_->RowCount(), 1);
    EXPECT_EQ(viewer_->Row(0).Texts[3], "C:\\Old\\tool.exe -x");
    EXPECT_TRUE(fix->isVisible());
    ASSERT_EQ(boxes_.Boxes().Shown.size(), 1u);
    EXPECT_NE(boxes_.Boxes().Shown[0].find("could not be changed"), std::string::npos)
        << boxes_.Boxes().Shown[0];
}

TEST_F(RegViewFormTest, ANewScanClosesAnOpenCustomFixWindowSafely) {
    ListPlantedRow();
    TCustFixForm* fix = OpenCustomFix();
    ASSERT_TRUE(fix);
    RawScan();
    EXPECT_FALSE(fix->isVisible());
    // The walk behind the window has to end too, as its rows are gone with the old list.
    EXPECT_FALSE(fix->Walk().Open());
    EXPECT_EQ(PathText(), "C:\\Old\\tool.exe -x");
    EXPECT_GT(viewer_->RowCount(), 0); // the new scan's rows
}

TEST_F(RegViewFormTest, EveryTranslatedControlHasItsEnglishText) {
    // The viewer form exists since SetUp; LanguageKeysOf needs the fix form made as well.
    CreateFormById(formid::CustFix);
    for (int id : {formid::RegView, formid::CustFix}) {
        for (const TLanguageKey& key : LanguageKeysOf(FormById(id))) {
            SCOPED_TRACE(key.Section + "." + key.Key);
            // Status bars and list boxes are filled at run time.
            if (key.Key.starts_with("A_") || key.Key.starts_with("G_")) continue;
            EXPECT_FALSE(AppObjects.Translator->LookupString(key.Section + "." + key.Key).empty());
        }
    }
}

} // namespace
