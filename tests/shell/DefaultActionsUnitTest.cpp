/*
 * Checks the behaviour that the tool windows share: sort order, column widths, placement, hiding,
 * checking rows and presets. A test registers a plain form under an id, attaches hooks to the
 * form's class name where it needs them, and shows the form by its id. Hooks have to be registered
 * before the event they serve, since they fill the list on showing or run on hiding. Results are
 * read from the list, from the stored settings and from the recorded message boxes.
 */
#include "DefaultActionsUnit.h"

#include "CoreUnit.h"
#include "FileToolsUnit.h"
#include "HostFileIo.h"
#include "MessagingManagerUnit.h"
#include "SettingsManagerUnit.h"
#include "SuperListView.h"
#include "WindowTestSupport.h"
#include "xForms2.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>

namespace {

using qstest::WindowTest;

// Reads the rows in the order of the model, so the result shows how the list is sorted at that
// moment. Column 0 is the caption and the added values start at column 1.
std::vector<std::string> Column(TSuperListView* list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < list->Model().Count(); ++i)
        out.push_back(list->Model().Row(i).Text(c));
    return out;
}

// The rows go in unsorted, and the numbers tell two kinds of sorting apart: as text they give 10,
// 2, 33, as numbers 2, 10, 33.
void FillNumbers(TSuperListView* list) {
    list->AddItemValues("b", {"10"});
    list->AddItemValues("a", {"2"});
    list->AddItemValues("c", {"33"});
    list->FlushAll();
}

TEST_F(WindowTest, AClickedSortOrderIsStoredAndComesBackWhenTheWindowIsShownAgain) {
    RegisterTestForm(formid::SoftwareManager);
    RegisterFormHooks("TSoftwareManagerForm", qstest::ShowHook([](QWidget* w) {
                          FillNumbers(w->findChild<TSuperListView*>());
                      }));
    ASSERT_TRUE(ShowFormById(formid::SoftwareManager));
    TSuperListView* list = ListViewOfForm(formid::SoftwareManager);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"a", "b", "c"})) << "column 0 at first";
    // The click goes to the header's viewport, 5 pixels inside the second section, so it takes the
    // same way as a user's click.
    QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(list->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"2", "10", "33"}));
    // A second click on the column that is already sorted turns the order round.
    dLwColClick(list, 1);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"33", "10", "2"}));
    const std::string id = "2:SoftwareManagerForm.ListView";
    // The column is stored as an index from 0 and a descending order as -1. The defaults are 0, so
    // both values must really have been written.
    EXPECT_EQ(AppObjects.Settings->ReadInteger("Sort", id, "SortColumn", 0), 1);
    EXPECT_EQ(AppObjects.Settings->ReadInteger("Sort", id, "SortDirection", 0), -1);

    CloseFormById(formid::SoftwareManager);
    EXPECT_EQ(list->Model().Count(), 0) << "a hidden window frees its lists";
    ASSERT_TRUE(ShowFormById(formid::SoftwareManager));
    // The show hook has filled the emptied list again in its unsorted order, so the descending
    // order can only come from the stored settings.
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"33", "10", "2"}));

    // A column stored by a list that had more columns is kept in range.
    AppObjects.Settings->WriteInteger("Sort", id, "SortColumn", 9);
    // A direction of 5 is not -1 and is expected to sort upwards.
    AppObjects.Settings->WriteInteger("Sort", id, "SortDirection", 5);
    AutoSort(list);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"2", "10", "33"}));
}

TEST_F(WindowTest, TheBackupListComesUpNewestFirst) {
    // The form gets five columns, because the date is the fourth added value and so lands in
    // column 4.
    RegisterTestForm(formid::BackupTool, 5, true);
    RegisterFormHooks(
        "TBackupToolForm", qstest::ShowHook([](QWidget* w) {
            auto* list = w->findChild<TSuperListView*>();
            // The dates differ only in the day and go in as 1, 3, 2, so neither this order nor its
            // reverse equals the expected 3, 2, 1.
            for (const char* d : {"01.02.2008, 10:00", "03.02.2008, 10:00", "02.02.2008, 10:00"})
                list->AddItemValues("set", {"", "", "", d});
            list->FlushAll();
        }));
    ASSERT_TRUE(ShowFormById(formid::BackupTool));
    EXPECT_EQ(
        Column(ListViewOfForm(formid::BackupTool), 4),
        (std::vector<std::string>{"03.02.2008, 10:00", "02.02.2008, 10:00", "01.02.2008, 10:00"}));
}

TEST_F(WindowTest, ColumnWidthsAndPlacementSurviveAndStayOnTheScreens) {
    RegisterTestForm(formid::StartupManager);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    QWidget* window = FormById(formid::StartupManager);
    TSuperListView* list = ListViewOfForm(formid::StartupManager);
    list->setColumnWidth(0, 123);
    window->move(40, 30);
    CloseFormById(formid::StartupManager);
    // The width is changed while the window is hidden. Without this the 123 could simply have
    // stayed in the list, and the test would not show that it was stored and loaded.
    list->setColumnWidth(0, 60);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    EXPECT_EQ(list->columnWidth(0), 123);
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    CloseFormById(formid::StartupManager);

    // A placement stored on larger screens.
    AppObjects.Settings->WriteInteger("Windows", "StartupManagerForm", "Width", 20000);
    AppObjects.Settings->WriteInteger("Windows", "StartupManagerForm", "Height", 15000);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    QRect screens;
    // The union of the available areas is the space the window may use. The check takes the frame
    // geometry, so the title bar and borders have to fit as well.
    for (QScreen* s : QGuiApplication::screens())
        screens = screens.united(s->availableGeometry());
    EXPECT_TRUE(screens.contains(window->frameGeometry())) << window->frameGeometry().width();
}

TEST_F(WindowTest, AOneColumnListWithNothingStoredKeepsItsAutomaticWidth) {
    RegisterTestForm(formid::StartupManager, 1);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    TSuperListView* list = ListViewOfForm(formid::StartupManager);
    // False means that nothing was stored. The header must then keep stretching its last section,
    // which here is the only column.
    EXPECT_FALSE(LoadListColumns(list));
    EXPECT_TRUE(list->horizontalHeader()->stretchLastSection());
}

TEST_F(WindowTest, ClosingTheMainWindowHidesItWhileAToolWindowIsVisible) {
    RegisterTestForm(formid::MainForm);
    RegisterTestForm(formid::StartupManager);
    ASSERT_TRUE(ShowFormById(formid::MainForm));
    // The rule for closing applies to the main form, so the form has to be named as such before it
    // is closed.
    SetApplicationMainForm(FormById(formid::MainForm));
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    FormById(formid::MainForm)->close();
    EXPECT_FALSE(FormVisibleById(formid::MainForm));
    EXPECT_FALSE(ApplicationTerminated());
    // The last tool window closing brings the main window back.
    FormById(formid::StartupManager)->close();
    EXPECT_TRUE(FormVisibleById(formid::MainForm));
    // The tool window that was closed last is remembered, even though it is hidden by now.
    EXPECT_EQ(GlobalVars.LastToolForm, FormById(formid::StartupManager));
}

TEST_F(WindowTest, AHookThatHidesItsWindowAgainDoesNotReenterTheHideRoutine) {
    RegisterTestForm(formid::StartupManager);
    int hides = 0;
    RegisterFormHooks("TStartupManagerForm", qstest::HideHook([&](QWidget* w) {
                          ++hides;
                          // Without a guard this call would run the hook again, which would hide
                          // again, and so on without end. A count of 1 shows that the inner call
                          // returned early.
                          dFormHide(w); // a nested hide while messages are pumped
                      }));
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    CloseFormById(formid::StartupManager);
    EXPECT_EQ(hides, 1);
}

TEST_F(WindowTest, AnErrorInAHookIsLoggedAndReportedBriefly) {
    RegisterTestForm(formid::StartupManager);
    RegisterFormHooks("TStartupManagerForm", qstest::ShowHook([](QWidget*) {
                          // The show routine has to catch this: the window still comes up, and the
                          // user sees a short code but none of the exception's text.
                          throw std::runtime_error("secret detail");
                      }));
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    ASSERT_EQ(boxes_.Boxes().Shown.size(), 1u);
    EXPECT_NE(boxes_.Boxes().Shown[0].find("Internal error - dfa01"), std::string::npos);
    EXPECT_EQ(boxes_.Boxes().Shown[0].find("secret"), std::string::npos);
}

TEST_F(WindowTest, TheFullRowRulesCheckRowsExceptInTheTwoManagers) {
    RegisterTestForm(formid::RegManager);
    RegisterTestForm(formid::StartupManager);
    AppObjects.Settings->WriteBool("Settings", "Selection", "FullRowSelect", true);
    for (int id : {formid::RegManager, formid::StartupManager}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(ShowFormById(id));
        TSuperListView* list = ListViewOfForm(id);
        list->SetCheckBoxes(true);
        list->AddItemValues("row", {"x"});
        list->FlushAll();
        // NoUpdate moves the current cell without selecting anything. The current cell in column 1
        // stands for a click beside the check box.
        list->selectionModel()->setCurrentIndex(list->Model().index(0, 1),
                                                QItemSelectionModel::NoUpdate);
        dLwOnMouseUp(list, Qt::LeftButton, {}, 100, 5);
        EXPECT_EQ(list->Model().Row(0).Checked, id == formid::RegManager);
        // The remaining steps need a row that is checked, which the start-up manager does not have
        // at this point.
        if (id != formid::RegManager) continue;
        EXPECT_FALSE(list->currentIndex().isValid()) << "the focus mark is cleared";
        // A checked row is unchecked only by a click on its check box.
        list->selectionModel()->setCurrentIndex(list->Model().index(0, 1),
                                                QItemSelectionModel::NoUpdate);
        dLwOnMouseUp(list, Qt::LeftButton, {}, 100, 5);
        EXPECT_TRUE(list->Model().Row(0).Checked);
        // The current cell is set anew because the mouse routine cleared it. Column 0 together
        // with x = 10 stands for a click on the check box itself.
        list->selectionModel()->setCurrentIndex(list->Model().index(0, 0),
                                                QItemSelectionModel::NoUpdate);
        dLwOnMouseUp(list, Qt::LeftButton, {}, 10, 5);
        EXPECT_FALSE(list->Model().Row(0).Checked);
    }
}

TEST_F(WindowTest, PresetsAreWrittenUnderTheirDescriptionAndReadBack) {
    RegisterTestForm(formid::RegCleaner);
    std::string loaded;
    TFormHooks hooks;
    hooks.SavePreferences = [](QWidget*, const std::string& file, const std::string& description) {
        // On failure ASSERT_TRUE leaves only this hook, not the test, so the checks after
        // dPrefSave still run.
        ASSERT_TRUE(WriteWindowsFileAtomically(file, "[Header]\r\nDescription=" + description +
                                                         "\r\n[Options]\r\nDepth=3\r\n"));
    };
    hooks.LoadPreferences = [&](QWidget*, const std::string& file) {
        loaded = *ReadWindowsFile(file);
    };
    RegisterFormHooks("TRegCleanerForm", hooks);
    ASSERT_TRUE(ShowFormById(formid::RegCleaner));
    auto* combo = new QComboBox(FormById(formid::RegCleaner));
    // This entry is no preset, so saved presets begin at index 1.
    combo->addItem("[Default settings]");

    boxes_.Boxes().TextAnswer = "   ";
    dPrefSave(nullptr, combo);
    EXPECT_EQ(combo->count(), 1) << "an empty description saves nothing";

    // The blanks around the description are cut off before it is stored, and the search below also
    // ignores case: "deep SCAN" finds "Deep scan".
    boxes_.Boxes().TextAnswer = " Deep scan ";
    dPrefSave(nullptr, combo);
    ASSERT_EQ(combo->count(), 2);
    const std::string file = FindPresetFile(PresetFolder("RegCleaner"), "deep SCAN");
    ASSERT_FALSE(file.empty());
    // Length minus the position of the last backslash minus 1 is the length of the file name. For
    // "A\12345678.dat" that is 14 - 1 - 1 = 12.
    EXPECT_EQ(file.size() - file.find_last_of('\\') - 1, 12u)
        << "eight hex digits and .dat: " << file;

    // The same description asks before it replaces the file.
    boxes_.Boxes().Shown.clear();
    // The text question comes first and the question about replacing second, hence two boxes.
    // After No the combo box must not gain another entry.
    boxes_.Boxes().Answer = kIdNo;
    boxes_.Boxes().TextAnswer = "Deep scan";
    dPrefSave(nullptr, combo);
    ASSERT_EQ(boxes_.Boxes().Shown.size(), 2u);
    EXPECT_NE(boxes_.Boxes().Shown[1].find("\"Deep scan\" exist already"), std::string::npos);
    EXPECT_EQ(combo->count(), 2);

    combo->setCurrentIndex(1);
    dPrefLoad(nullptr, combo);
    EXPECT_NE(loaded.find("Depth=3"), std::string::npos);
}

} // namespace
