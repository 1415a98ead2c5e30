/*
 * Drives the backup tool window on a copied demo system and checks both what it shows and what the
 * hives and set folders hold afterwards. Each test makes a set with RemoveWithBackup, some a
 * second one with their own TBackupTool, then opens the window and acts on it by key, button or
 * direct handler call. Message boxes do not stop a test: their texts collect in Shown(), and
 * Boxes() holds the answer to give, so it must be set before the action that asks.
 */
#include "BackupToolFormUnit.h"

#include "AnsiText.h"
#include "BackupFormsSupport.h"
#include "BackupSupport.h"
#include "BigIni.h"
#include "CoreUnit.h"
#include "FileApi.h"
#include "MessagePump.h"
#include "Registry.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "TestSupport.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <regex>
#include <thread>

namespace fs = std::filesystem;
using qstest::BackupFormTest;

namespace {

// Pending rows are flushed first, so that the index is taken from a model that already holds the
// row. The current row and the selected state are set by separate calls, and both name the same
// row afterwards.
void SelectRow(TSuperListView* list, int row) {
    list->FlushAll();
    list->setCurrentIndex(list->Model().index(row, 0));
    list->SetItemSelected(row, true);
}

// Gives "section/key" for each text of the window that the English language file lacks. A missing
// key and one whose value is empty after CleanLanguageValue count alike, because the read falls
// back to an empty string. An empty result means that every text was found.
std::vector<std::string> MissingTexts(QWidget* window) {
    TBigIniFile ini;
    ini.SetText(qstest::ReadFileBytes(qstest::EnglishLanguageFile()));
    std::vector<std::string> absent;
    auto has = [&](const std::string& section, const std::string& key) {
        return !CleanLanguageValue(ini.ReadString(section, key, "")).empty();
    };
    // The window registry's shared menus and the tab bar's own scroll
    // buttons are not the window's to name.
    const std::string section = LowerCase(window->objectName().toStdString());
    const std::vector<std::string> shared = {section + ".File1", section + ".Select1",
                                             section + ".Help1", section + ".MostFcData1Choices",
                                             section + ".SimcData1Choices"};
    const std::vector<std::string> scrollButtons = {"7_" + ComponentNameHash("ScrollLeftButton"),
                                                    "7_" + ComponentNameHash("ScrollRightButton")};
    for (const TLanguageKey& k : LanguageKeysOf(window)) {
        // The shared menus are left out by their section, the scroll buttons by their key in
        // whatever section they stand.
        if (std::find(shared.begin(), shared.end(), k.Section) != shared.end() ||
            std::find(scrollButtons.begin(), scrollButtons.end(), k.Key) != scrollButtons.end())
            continue;
        // The second chance is the section name from its first dot on, under the key "0". For
        // "form.Button1" that is the section ".Button1", as substr(dot) keeps the dot. A section
        // without a dot has no second chance.
        const std::size_t dot = k.Section.find('.');
        if (!has(k.Section, k.Key) &&
            (dot == std::string::npos || !has(k.Section.substr(dot), "0")))
            absent.push_back(k.Section + "/" + k.Key);
    }
    return absent;
}

} // namespace

TEST_F(BackupFormTest, ARemoveIsListedOnTheRegistryTabAndItsRestoreGivesTheHivesBack) {
    const std::string before = qstest::WithoutKeyTimes(demo_->Hives());
    const std::string folder = RemoveWithBackup();
    // The removal must really have changed the hives. Otherwise the comparison with the old state
    // at the end would hold without any restore.
    ASSERT_NE(qstest::WithoutKeyTimes(demo_->Hives()), before);

    TBackupToolForm* form = ShowBackupTool();
    ASSERT_NE(form, nullptr);
    TSuperListView* list = ListOf(form);
    list->FlushAll();
    ASSERT_EQ(list->Model().Count(), 1);
    // The folder ends with a backslash, so the search for the separator starts one character
    // before it. For "C:\B\Set1\" (10 characters) the separator is at 4, and the part taken starts
    // at 5 and is 10 - 4 - 2 = 4 long: "Set1".
    const std::string id = folder.substr(folder.rfind('\\', folder.size() - 2) + 1,
                                         folder.size() - folder.rfind('\\', folder.size() - 2) - 2);
    // Size and creation time vary from run to run, so only their form is checked. regex_match
    // covers the whole row, and the pattern ends right after the last separator: the State column
    // of an intact set must be empty.
    const std::regex row("Demo clean-up \\| Registry cleaner: removed problems \\| [0-9.]+ "
                         "(Bytes|KB) \\| " +
                         id + " \\| \\d\\d\\.\\d\\d\\.20\\d\\d, \\d\\d:\\d\\d \\| ");
    EXPECT_TRUE(std::regex_match(RowText(list, 0), row)) << RowText(list, 0);
    EXPECT_EQ(list->Model().Captions(),
              (std::vector<std::string>{"Description", "Type", "Size", "ID", "Created", "State"}));

    // Only registry entries: not on the file or the other tabs.
    auto* tabs = form->findChild<QTabBar*>("TabControl");
    for (int tab : {1, 2}) {
        tabs->setCurrentIndex(tab);
        list->FlushAll();
        EXPECT_EQ(list->Model().Count(), 0) << "tab " << tab;
    }
    // The selection and restore below need the row again, so the list goes back to the registry
    // tab.
    tabs->setCurrentIndex(0);
    list->FlushAll();
    ASSERT_EQ(list->Model().Count(), 1);

    // Nothing selected: the error list, nothing restored.
    list->SelectNone();
    form->findChild<QPushButton*>("RestoreBtn")->click();
    ASSERT_FALSE(Shown().empty());
    EXPECT_NE(Shown().back().find(Translation(lng::InsufficientInput, 46)), std::string::npos);
    // Still different from the state before the removal, so the refused click restored nothing.
    EXPECT_NE(qstest::WithoutKeyTimes(demo_->Hives()), before);

    Shown().clear();
    SelectRow(list, 0);
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(qstest::WithoutKeyTimes(demo_->Hives()), before);
    EXPECT_NE(std::find(Shown().begin(), Shown().end(), "\"Demo clean-up\" was restored."),
              Shown().end())
        << ::testing::PrintToString(Shown());
    // The end of the restore must hide the progress panel and give the button back, or the window
    // could not be used again.
    EXPECT_FALSE(form->findChild<QWidget*>("WorkingPanel")->isVisible());
    EXPECT_TRUE(form->findChild<QPushButton*>("RestoreBtn")->isEnabled());
}

TEST_F(BackupFormTest, ASetWithMissingFilesShowsItsStateAndIsNotRestoredInPart) {
    RemoveWithBackup();
    // A file set whose copy is gone.
    TBackupTool tool("Bytes", "KB", "MB", "GB", 0);
    ASSERT_TRUE(tool.CreateBackup(demo_->Places().BackupDir, "Files", "Quillstone Pro", "3.0", 9));
    const std::string doc = "C:\\users\\Public\\Documents\\note.txt";
    demo_->Write(doc, "text");
    ASSERT_TRUE(tool.BackupFile(doc));
    const std::string set = tool.GetBackupFolder();
    // Files.dat of the new set names the stored copy of the first file under File1/BackupFile,
    // relative to the set's folder. Deleting that copy on the host leaves a set that still lists
    // the file but no longer holds it.
    const TBigIniFile files = [&] {
        TBigIniFile ini;
        ini.SetText(demo_->Read(set + "Files.dat"));
        return ini;
    }();
    fs::remove(demo_->Host(set + files.ReadString("File1", "BackupFile", "")));

    TBackupToolForm* form = ShowBackupTool();
    form->findChild<QTabBar*>("TabControl")->setCurrentIndex(1);
    TSuperListView* list = ListOf(form);
    list->FlushAll();
    ASSERT_EQ(list->Model().Count(), 1);
    EXPECT_NE(RowText(list, 0).find("saved files are missing"), std::string::npos)
        << RowText(list, 0);

    // The document gets a content different from the one backed up. If the restore ran after all,
    // "text" would come back and the comparison below would show it.
    demo_->Write(doc, "changed");
    SelectRow(list, 0);
    form->RunBtnClick();
    EXPECT_EQ(demo_->Read(doc), "changed");
    ASSERT_FALSE(Shown().empty());
    EXPECT_NE(Shown().front().find("\"Files\" cannot be restored"), std::string::npos)
        << ::testing::PrintToString(Shown());
}

TEST_F(BackupFormTest, RemoveAsksFirstAndTakesTheSetAway) {
    const std::string folder = RemoveWithBackup();
    TBackupToolForm* form = ShowBackupTool();
    TSuperListView* list = ListOf(form);
    SelectRow(list, 0);
    // The first round answers No and uses the Delete key, the second answers Yes and uses the
    // button, so both ways into the removal are covered. The folder must outlast the first and be
    // gone after the second.
    Boxes().Answer = kIdNo;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(fs::exists(demo_->Host(folder)));
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back(), Translation(lng::Confirmations, 7));

    Boxes().Answer = kIdYes;
    SelectRow(list, 0);
    form->findChild<QPushButton*>("RemoveBtn")->click();
    EXPECT_FALSE(fs::exists(demo_->Host(folder)));
    list->FlushAll();
    EXPECT_EQ(list->Model().Count(), 0);
}

TEST_F(BackupFormTest, TheMenuFollowsTheTabAndADescriptionChangesInPlace) {
    const std::string folder = RemoveWithBackup();
    TBackupToolForm* form = ShowBackupTool();
    TSuperListView* list = ListOf(form);
    SelectRow(list, 0);
    // This is the text the input box will return, so it is set before Ctrl+D opens it. The new
    // description must reach both the list row and Header/Text in the set's Index.dat.
    Boxes().TextAnswer = "Renamed";
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(list->Model().Row(0).Texts[0], "Renamed");
    TBigIniFile index;
    index.SetText(demo_->Read(folder + "Index.dat"));
    EXPECT_EQ(index.ReadString("Header", "Text", ""), "Renamed");

    auto* menu = form->findChild<QMenu*>("PopupMenu");
    // Asks the action's own visible flag, so the answer does not depend on the menu being open.
    // That is why the menu can be hidden before the checks.
    auto visible = [&](const char* name) { return menu->findChild<QAction*>(name)->isVisible(); };
    form->findChild<QTabBar*>("TabControl")->setCurrentIndex(0);
    SelectRow(list, 0);
    // The menu's state is set when it opens.
    emit list->customContextMenuRequested(QPoint(5, 5));
    menu->hide();
    EXPECT_TRUE(visible("ShowEntries1"));
    EXPECT_FALSE(visible("ShowFiles1"));
    EXPECT_TRUE(visible("Customrestore1"));
    EXPECT_EQ(form->findChild<QStatusBar*>("StatusBar")->currentMessage().toStdString(),
              "1 of 1 selected");
}

TEST_F(BackupFormTest, EveryControlOfBothWindowsFindsItsText) {
    const std::string folder = RemoveWithBackup();
    TBackupToolForm* form = ShowBackupTool();
    // Compared with an empty list instead of testing empty(), so that a failure prints the names
    // of the missing texts.
    EXPECT_EQ(MissingTexts(form), std::vector<std::string>{});
    EXPECT_EQ(form->windowTitle().toStdString(), "Backup tool");
    SelectRow(ListOf(form), 0);
    // The custom restore window opens for the selected set, so a row must be selected before the
    // handler is called. The window is then fetched by its form id.
    form->Customrestore1Click();
    QWidget* custom = FormById(formid::CustRestore);
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->isVisible());
    EXPECT_EQ(MissingTexts(custom), std::vector<std::string>{});
    EXPECT_EQ(custom->windowTitle().toStdString(), "Backup tool - Custom restore");
}

TEST_F(BackupFormTest, TheUploadIsOfferedOnlyWhenTheServiceIsConfigured) {
    TSettingsManager& settings = *AppObjects.Settings;
    // The network and the feature are switched on from the start. The missing address is then the
    // one thing that can hold the offer back in the first half.
    settings.WriteInteger("Network", "Settings", "Enabled", 1);
    settings.WriteBool("Network", "Features", "Backuptool", true);
    const std::string feedback = Translation(lng::BackupFeedback, 1);
    // Looks through all texts shown since the last clear, not just the newest, as other messages
    // may follow the question.
    auto offered = [&] {
        return std::find(Shown().begin(), Shown().end(), feedback) != Shown().end();
    };

    // No address: nothing is offered.
    const std::string first = RemoveWithBackup("First");
    TBackupToolForm* form = ShowBackupTool();
    SelectRow(ListOf(form), 0);
    form->RunBtnClick();
    EXPECT_FALSE(offered()) << ::testing::PrintToString(Shown());

    // An address that answers nothing: offered, the failure shown, and the
    // set not marked as sent.
    settings.WriteString("Network", "Service", "Address", "http://127.0.0.1:9");
    // Without this, texts from the first restore would still be there when offered() looks again.
    Shown().clear();
    // Lines below "CurrentVersion" are never sent: a key of its own.
    qstest::SetRawValue(win::HKEY_CURRENT_USER, "Software\\Feedback Test", "Path", win::REG_SZ,
                        qstest::Utf16Data(u"C:\\Tools\\tool.exe"));
    TBackupTool tool("Bytes", "KB", "MB", "GB", 0);
    ASSERT_TRUE(tool.CreateBackup(demo_->Places().BackupDir, "Second", "Quillstone Pro", "3.0", 9));
    ASSERT_TRUE(tool.BackupValue("HKEY_CURRENT_USER\\Software\\Feedback Test", "Path"));
    const std::string second = tool.GetBackupFolder();
    // The window was open before the second set was made, so its list has to be read again to show
    // it.
    form->UpdateBList();
    TSuperListView* list = ListOf(form);
    list->FlushAll();
    // Two sets are listed now. The row is found by its description, so the test does not depend on
    // their order.
    for (int i = 0; i < list->Model().Count(); ++i)
        if (list->Model().Row(i).Texts[0] == "Second") SelectRow(list, i);
    form->RunBtnClick();
    EXPECT_TRUE(offered()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(Shown().back(), Translation(lng::ErrorMessages, 59));
    TBigIniFile index;
    index.SetText(demo_->Read(second + "Index.dat"));
    // The read gives an empty string when the mark is absent, which is what a failed upload must
    // leave.
    EXPECT_EQ(index.ReadString("Advanced", "BackupFeedback", ""), "");
}

TEST_F(BackupFormTest, ASecondActionIsRefusedWhileARestoreRuns) {
    const std::string before = qstest::WithoutKeyTimes(demo_->Hives());
    const std::string folder = RemoveWithBackup();
    // The restore keeps the window alive: a remove asked for meanwhile
    // finds the tool busy.
    win::SetMessagePumpHook([] { QCoreApplication::processEvents(); }, std::this_thread::get_id());
    TBackupToolForm* form = ShowBackupTool();
    SelectRow(ListOf(form), 0);
    bool ranDuringRestore = false;
    // A timer of 0 ms fires when events are next processed. No event loop runs between here and
    // RunBtnClick, so it is the hook that lets it fire, in the middle of the restore. Busy() is
    // noted first to prove that, then a second action is started.
    QTimer::singleShot(0, form, [&] {
        ranDuringRestore = form->Actions().Busy();
        form->CreateNewBtnClick();
    });
    form->RunBtnClick();
    // Taken out before the first ASSERT, which leaves the test on failure and would otherwise let
    // the hook stay in place for the tests that follow.
    win::SetMessagePumpHook(nullptr, std::this_thread::get_id());
    ASSERT_TRUE(ranDuringRestore);
    EXPECT_NE(std::find_if(Shown().begin(), Shown().end(),
                           [](const std::string& text) {
                               return text.find(Translation(lng::InsufficientInput, 5)) !=
                                      std::string::npos;
                           }),
              Shown().end())
        << ::testing::PrintToString(Shown());
    // The refused action must not harm the running one: the set is still there and the hives are
    // back to their state before the removal.
    EXPECT_TRUE(fs::exists(demo_->Host(folder)));
    EXPECT_EQ(qstest::WithoutKeyTimes(demo_->Hives()), before);
}
