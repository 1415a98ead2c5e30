// The cleaner's three windows on a copy of the demo system: the categories
// are chosen and the scan started by clicks, the results tree shows the
// planted problems, Remove makes a backup set that gives the hives back, and
// the windows refuse a second start and a hide while they are busy.
#include "RegCleanerFormUnit.h"

#include "AnsiText.h"
#include "BackupTool.h"
#include "BigIni.h"
#include "CleanerTestSupport.h"
#include "CoreUnit.h"
#include "FastRegistry.h"
#include "GuiDispatcher.h"
#include "ListViewSorter.h"
#include "MessagingManagerUnit.h"
#include "OpenedSystem.h"
#include "QtText.h"
#include "RegCleanerResultsFormUnit.h"
#include "ScanReportFormUnit.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "TransHandlerUnit.h"
#include "WindowsSystem.h"
#include "xForms2.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <QTabBar>

#include <chrono>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRun = qstest::kDemoRun;
constexpr const char* kMachineRun = qstest::kDemoMachineRun;
constexpr const char* kUninstall = qstest::kDemoUninstall;

// Controls whose texts are figures or the tree the code fills.
const std::set<std::string> kFilledByCode = {"HighPanel",   "MedPanel",       "LowPanel",
                                             "LowestPanel", "HealthGaugeLbl", "lblThreads",
                                             "lblKeys",     "lblValues",      "TreeView"};

// Every test works on its own copy of the demo system, since Remove changes the hives. SetUp
// registers the three windows and shows the first; the tests then drive them by clicks while
// ScanByClicks serves the event loop. The window pointers are borrowed from the form registry and
// are not deleted here.
class CleanerWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix_ = dir_.Path() / "demo";
        if (!qstest::CopyDemoSystem(prefix_))
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        system_.Open(prefix_);
        // Settings and backup sets go to folders on the copy's drive C:, so each test starts
        // without sets, and RemoveAll can expect to find exactly one.
        fs::create_directories(prefix_ / "drive_c" / "Settings");
        fs::create_directories(prefix_ / "drive_c" / "Backups");
        Environment.ConfigDir = "C:\\Settings\\";
        Environment.BackupDir = "C:\\Backups\\";
        qstest::InstallTestAppObjects("C:\\Settings\\");
        RegisterFormClass(formid::RegCleaner, [] { return new TRegCleanerForm(); });
        RegisterFormClass(formid::RegCleanerResults, [] { return new TRegCleanerResultsForm(); });
        RegisterFormClass(formid::ScanReport, [] { return new TScanReportForm(); });
        InstallGuiDispatcher();
        ASSERT_TRUE(ShowFormById(formid::RegCleaner, -1));
        options_ = qobject_cast<TRegCleanerForm*>(FormById(formid::RegCleaner));
        ASSERT_NE(options_, nullptr);
        results_ = qobject_cast<TRegCleanerResultsForm*>(FormById(formid::RegCleanerResults));
        ASSERT_NE(results_, nullptr);
        // Watches the results model through every change a scan or a removal makes. In this mode
        // an inconsistency is logged as a warning and does not fail the test.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            results_->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    void TearDown() override {
        // TearDown also runs after SetUp was skipped or failed early, and then there is no window
        // to ask.
        if (options_) {
            // The scan's threads hand calls to this thread, so it has to keep serving events while
            // it waits; a plain wait could leave both sides waiting for each other. The dispatcher
            // may go only after the last thread has ended.
            while (options_->Session().ThreadsAlive())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The tester refers to the results window's model, so it goes before the form registry is
        // cleared.
        tester_.reset();
        RemoveGuiDispatcher();
        ClearFormRegistry();
        ClearFormHooks();
        // These objects and the environment are shared by the whole process; they are reset so
        // that the next test does not inherit this one's folders or translation.
        AppObjects.Translator.reset();
        AppObjects.ListSorter.reset();
        AppObjects.Messaging.reset();
        AppObjects.Settings.reset();
        Translation.Clear();
        Environment.RunMode = 0;
        Environment.ConfigDir.clear();
        Environment.BackupDir.clear();
    }

    template <class T> T* Control(QWidget* window, const char* name) {
        T* control = window->findChild<T*>(name);
        // A missing control is recorded as a failure with its name, but the function still
        // returns, with null.
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Normal quick selection, Start, and the event loop served to the end.
    ::testing::AssertionResult ScanByClicks() {
        QTest::mouseClick(Control<QRadioButton>(options_, "rdNormal"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(options_, "StartBtn"), Qt::LeftButton);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Both conditions are needed: the session has to report its end, and no thread may be left
        // that could still hand over results. Events are served in slices of at most 20 ms so that
        // the deadline is looked at regularly.
        while (!options_->Session().Finished() || options_->Session().ThreadsAlive()) {
            if (std::chrono::steady_clock::now() > until)
                return ::testing::AssertionFailure() << "the scan did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Serves what was queued during the last steps, so the windows are up to date when the
        // test reads them.
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }

    // "key : value | severity" of the entries below a category, walked
    // through the model as the tree shows it.
    std::vector<std::string> Entries(int category) {
        std::vector<std::string> out;
        const QAbstractItemModel* model = results_->Model();
        // The tree has four levels: group, category, problem and entry. All groups are searched
        // and the walk goes on after a match, so a category that occurs under several groups gives
        // the entries of each.
        for (int top = 0; top < model->rowCount({}); ++top) {
            const QModelIndex group = model->index(top, 0, {});
            for (int c = 0; c < model->rowCount(group); ++c) {
                const QModelIndex cat = model->index(c, 0, group);
                if (results_->Model()->NodeOf(cat)->Number != category) continue;
                for (int p = 0; p < model->rowCount(cat); ++p) {
                    const QModelIndex problem = model->index(p, 0, cat);
                    for (int e = 0; e < model->rowCount(problem); ++e) {
                        // Key and value name come from the node, but the severity is asked of the
                        // model, so the line carries the text the model gives for it.
                        const TResultNode* entry =
                            results_->Model()->NodeOf(model->index(e, 0, problem));
                        out.push_back(entry->Item.Key + " : " + entry->Item.ValueName + " | " +
                                      FromQString(model->index(e, 0, problem)
                                                      .data(TResultsTreeModel::SeverityRole)
                                                      .toString()));
                    }
                }
            }
        }
        return out;
    }

    // The lines of both hives, sorted: a restored value may come back at
    // the end of its key.
    std::vector<std::string> Hives() {
        // Registry changes have to reach the hive files first, because the lines are read from
        // those files and not through the registry.
        win::CurrentSystem()->Flush();
        std::vector<std::string> lines;
        for (const char* file : {"system.reg", "user.reg"}) {
            // Key times are left out: removing and restoring a key may change them although its
            // content is the same.
            std::istringstream text(qstest::HiveWithoutTimes(prefix_ / file));
            // Each line gets its file's name in front, so a line that moved from one hive to the
            // other shows up as a difference even after sorting.
            for (std::string line; std::getline(text, line);)
                lines.push_back(file + (" " + line));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared first and so destroyed last, after the system that is opened on the copy inside it.
    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
    qstest::BoxRecorder boxes_;
    TRegCleanerForm* options_ = nullptr;
    TRegCleanerResultsForm* results_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(CleanerWindows, AScanShowsThePlantedProblemsAndAReportThatMatchesThem) {
    ASSERT_TRUE(ScanByClicks());
    EXPECT_TRUE(results_->isVisible());
    const std::vector<std::string> references = Entries(10);
    for (const std::string& line :
         {std::string(kRun) + " : SketchPadTray | High", std::string(kRun) + " : TrayClock | High",
          std::string(kMachineRun) + " : PhotoTidyAgent | High"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(Contains(references, line)) << ::testing::PrintToString(references);
    }
    // The uninstall keys: under their category, unless a scan that ended
    // first filed the same key under its own.
    std::vector<std::string> uninstall;
    for (int category = 10; category <= 23; ++category)
        for (const std::string& line : Entries(category))
            uninstall.push_back(line);
    // In these entries the place of the value name holds a translated text, so the expected line
    // takes it from the translation and not from the hive.
    for (const char* name : {"PhotoTidy", "WinRAR archiver", "Winamp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Contains(uninstall, std::string(kUninstall) + "\\" + name + " : " +
                                            Translation(lng::RegistryData, 1) + " | Medium"))
            << ::testing::PrintToString(uninstall);
    }

    auto* report = qobject_cast<TScanReportForm*>(FormById(formid::ScanReport));
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    std::array<int, 4> bySeverity{};
    const std::array<std::string, 4> names = {"High", "Medium", "Low", "Lowest"};
    int problems = 0;
    // Level 3 nodes are the entries, counted by severity over the whole tree. Level 2 nodes are
    // the problems; their grandparent is the top group, and only those of group 1 count towards
    // the report's figure.
    results_->Results()->ForEachNode([&](TResultNode& node) {
        if (node.Level == 2 && node.Parent->Parent->Number == 1) ++problems;
        if (node.Level != 3) return;
        for (std::size_t i = 0; i < names.size(); ++i)
            bySeverity[i] += node.Item.Severity == names[i];
    });
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The report's bars, the names and the panels below share one order, from High to Lowest,
        // so the same index has to fit all three.
        EXPECT_EQ(report->Report().Bars[i].Count, bySeverity[i]);
        auto* bar = report->findChild<QWidget*>(
            std::array{"HighPanel", "MedPanel", "LowPanel", "LowestPanel"}[i]);
        ASSERT_NE(bar, nullptr);
        // The figure is read through the "text" property, so the test does not depend on the
        // panel's class.
        EXPECT_EQ(bar->property("text").toString().toInt(), bySeverity[i]);
    }
    EXPECT_EQ(report->Report().Values[4], std::to_string(problems));
    EXPECT_EQ(report->Report().Values[2], std::to_string(options_->Session().KeysAnalysed() + 1));
    // A normal scan is a full scan: the gauge is shown.
    EXPECT_TRUE(report->Report().Health.has_value());
    // Asks whether the gauge would show inside the report, whatever the state of the window
    // itself.
    EXPECT_TRUE(report->findChild<QWidget*>("HealthGauge")->isVisibleTo(report));
}

TEST_F(CleanerWindows, RemoveAllMakesABackupSetThatGivesTheHivesBackAndTheWindowStaysDuringIt) {
    // Taken before the scan, as the state that the restored backup has to bring back at the end of
    // the test.
    const std::vector<std::string> before = Hives();
    ASSERT_TRUE(ScanByClicks());
    auto* tree = Control<QTreeView>(results_, "TreeView");
    tree->setFocus();
    results_->Select2Click();
    // Something tries to hide the window while the run goes on.
    bool hiddenDuringRun = true;
    // The timer fires as soon as events are served, which first happens inside the removal that
    // the click starts. The flag begins as true, so the test also fails if the timer never fired
    // during the run.
    QTimer::singleShot(0, results_, [&] {
        results_->hide();
        hiddenDuringRun = !results_->isVisible();
    });
    QTest::mouseClick(Control<QPushButton>(results_, "RemoveBtn"), Qt::LeftButton);
    EXPECT_FALSE(hiddenDuringRun);
    EXPECT_EQ(results_->Results()->Count().Problems[0], 0);
    TFastRegistry reg;
    // The tree being empty is not enough; the key itself has to be gone from the registry.
    EXPECT_FALSE(reg.OpenKeyReadOnly(std::string(kUninstall) + "\\PhotoTidy"));

    TBackupTool tool("B", "K", "M", "G", 0);
    const TStringList sets = tool.ListBackupIds("C:\\Backups\\");
    // One removal run makes one set, however many problems it takes away.
    ASSERT_EQ(sets.Count(), 1);
    const TBackupInfo info = tool.ReadBackupInfo("C:\\Backups\\", sets[0]);
    // The restore returns its complaints as a list of texts, so an empty text means that it had
    // none.
    EXPECT_EQ(tool.RestoreBackup(info.IndexFile, nullptr).Text(), "");
    EXPECT_EQ(Hives(), before);
}

TEST_F(CleanerWindows, ASecondStartDuringAScanIsRefused) {
    bool refused = false;
    // Fires inside the event loop of ScanByClicks, half a second into the scan. If the scan were
    // already over by then, the flag would stay false and the test would fail, not pass without
    // having tried a second start.
    QTimer::singleShot(500, options_, [&] {
        if (!options_->Session().ThreadsAlive()) return;
        // The refusal shows as a message box, so the number of recorded boxes is compared before
        // and after the call.
        const std::size_t shown = boxes_.Boxes().Shown.size();
        options_->StartScan();
        refused = boxes_.Boxes().Shown.size() > shown;
    });
    ASSERT_TRUE(ScanByClicks());
    EXPECT_TRUE(refused) << ::testing::PrintToString(boxes_.Boxes().Shown);
    // The first scan has to go on undisturbed and still deliver its entries after the refused
    // start.
    EXPECT_FALSE(Entries(10).empty());
}

// Every control the language file names for these windows exists, and
// every control of theirs has its text there.
TEST_F(CleanerWindows, TheLanguageFileCarriesEveryControlsText) {
    TBigIniFile english;
    english.SetText(BuiltInEnglishText());
    for (const int id : {formid::RegCleaner, formid::RegCleanerResults, formid::ScanReport}) {
        ASSERT_TRUE(ShowFormById(id, -1));
        QWidget* window = FormById(id);
        // The language file's sections are the windows' object names in lower case, so renaming a
        // window means renaming its section.
        const std::string section = LowerCase(window->objectName().toStdString());
        EXPECT_FALSE(english.ReadString(section, "0", "").empty()) << section;
        for (QAction* action : window->findChildren<QAction*>())
            if (!action->objectName().isEmpty())
                EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
        for (QObject* control : window->findChildren<QObject*>()) {
            const std::string name = control->objectName().toStdString();
            const char code = ComponentTypeCode(control);
            // The engine fills the check lists, the presets routine the combo,
            // the counting the status bar and the figures; Qt's own parts
            // have its names.
            if (!code || code == '6' || name.empty() || name.rfind("qt_", 0) == 0 ||
                std::string_view("AEG").find(code) != std::string_view::npos ||
                qobject_cast<QTabBar*>(control->parent()) || kFilledByCode.contains(name))
                continue;
            SCOPED_TRACE(section + " " + name);
            // The entry's key is the control's type code, an underscore and the hash of its name.
            // Renaming a control or changing its class to one with another code therefore needs a
            // new entry in the language file.
            EXPECT_FALSE(
                english
                    .ReadString(section, std::string(1, code) + "_" + ComponentNameHash(name), "")
                    .empty());
        }
    }
}

} // namespace
