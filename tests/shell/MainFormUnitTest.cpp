/*
 * Covers the main window in two parts: the tables that turn tool codes, menu tags, captions and
 * hints into targets, and the live window driven through its grid, menus and buttons. The table
 * tests need no window. The fixture prepares folders, a file cache and recorded message boxes, and
 * registers the main form, which ShowMain then opens by its id; teardown frees the forms before it
 * clears the global state they use. Plain test forms registered under tool ids play the tools, so
 * a tool without one counts as not built.
 */
#include "MainFormUnit.h"

#include "BigIni.h"
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "GuiDispatcher.h"
#include "ShortcutReaderUnit.h"
#include "TestSupport.h"
#include "TransHandlerUnit.h"
#include "WindowTestSupport.h"
#include "xForms2.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(MainFormTables, ToolCodesNameTheirWindowsAndTips) {
    struct Case {
        int Code;
        bool DiskWiperShown;
        int FormId, ExtraTip;
    };
    // A form id of -1 means that no window opens, as for the codes 0, 18 and 23, and a tip of 0
    // means none. Code 17 depends on the flag: it names form 93 at first and no window once the
    // disk wiper has been shown, while its tip stays 4.
    const Case cases[] = {{1, false, 101, 0}, {2, false, 95, 0}, {3, false, 2, 3},
                          {4, false, 3, 0},   {5, false, 4, 0},  {6, false, 5, 0},
                          {8, false, 105, 0}, {14, false, 9, 1}, {16, false, 103, 2},
                          {17, false, 93, 4}, {17, true, -1, 4}, {18, false, -1, 0},
                          {22, false, 24, 0}, {0, false, -1, 0}, {23, false, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const TToolTarget t = ToolTarget(c.Code, c.DiskWiperShown);
        EXPECT_EQ(t.FormId, c.FormId);
        EXPECT_EQ(t.ExtraTip, c.ExtraTip);
    }
}

TEST(MainFormTables, MenuTagsNameTheWindowAndFunction) {
    struct Case {
        int Tag, FormId, Function;
    };
    // Below 1800 the hundreds choose the window and the last two digits are the function: 203
    // gives form 8, function 3. From 1800 on the window is 112 and the function is the tag less
    // 1800, so 2500 gives 700 and not 0.
    const Case cases[] = {{50, 0, 50},    {101, 2, 1},    {203, 8, 3},     {604, 23, 4},
                          {902, 1, 2},    {1001, 101, 1}, {1203, 95, 3},   {1410, 105, 10},
                          {1799, 13, 99}, {1803, 112, 3}, {2500, 112, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        EXPECT_EQ(MenuCommandOfTag(c.Tag).FormId, c.FormId);
        EXPECT_EQ(MenuCommandOfTag(c.Tag).Function, c.Function);
    }
}

TEST(MainFormTables, ShortcutsDrivesLanguagesAndAntiVirus) {
    EXPECT_EQ(ToolsMenuShortcut(0), QKeySequence(Qt::CTRL | Qt::Key_F1));
    // Places 0 to 11 use F1 to F12 with Ctrl; place 12 starts again at F1 with Shift added.
    EXPECT_EQ(ToolsMenuShortcut(11), QKeySequence(Qt::CTRL | Qt::Key_F12));
    EXPECT_EQ(ToolsMenuShortcut(12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    EXPECT_EQ(SystemShortcutCode(-1), 3);
    EXPECT_EQ(SystemShortcutCode(8), 12);
    EXPECT_EQ(SystemShortcutCode(17), 17);
    EXPECT_EQ(SystemShortcutCode(0), -1);
    // The menu's ampersand and the spaces are dropped before the drive is read, and a caption
    // without a drive gives an empty text.
    EXPECT_EQ(DriveRootOfCaption(" &C :\\ - DATA"), "C:\\");
    EXPECT_EQ(DriveRootOfCaption("&"), "");
    // The file name comes from the first pair of brackets, trimmed; the later "(x)" is ignored.
    EXPECT_EQ(LanguageFileOfHint("Suomi - Finnish ( Suomi.lng ) (x)"), "Suomi.lng");
    EXPECT_EQ(LanguageFileOfHint("no file"), "");
    TStringList processes;
    processes.Add("C:\\Program Files\\AV\\VPTRAY.EXE");
    processes.Add("C:\\Program Files\\AV\\avgnt.exe");
    // VPTRAY.EXE was added first, yet avgnt.exe is expected, so the order of the search list
    // decides and not that of the processes.
    EXPECT_EQ(FindAntiVirusProgram(processes), "avgnt.exe") << "the first of the list wins";
    EXPECT_EQ(FindAntiVirusProgram(TStringList()), "");
}

class MainFormTest : public qstest::WindowTest {
  protected:
    void SetUp() override {
        // The base class goes first because the settings object and the drive used below are its
        // work.
        WindowTest::SetUp();
        Environment.CacheDir = "C:\\Cache\\";
        Environment.DesktopDir = "C:\\Users\\Desktop\\";
        fs::create_directories(drive_.Host("C:\\Users\\Desktop"));
        AppObjects.FileCache = std::make_unique<TFileSystemCache>();
        // A fresh cache: no rebuild question in these tests.
        AppObjects.Settings->WriteFloat("FileCache", "Settings", "Created", DateTimeNow());
        fs::create_directories(drive_.Host("C:\\Cache"));
        qstest::WriteFileBytes(drive_.Host("C:\\Cache\\FileCache.dat"), "");
        // Messages in boxes, which the test records.
        AppObjects.Settings->WriteBool("Interface", "Messaging", "Boxes", true);
        RegisterMainForm();
    }
    void TearDown() override {
        // The forms go first, while the hooks and the file cache still exist. No event loop runs
        // here, so objects waiting for deleteLater must be delivered their event by hand.
        FreeAllForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CoreHooks = {};
        AppObjects.FileCache.reset();
        Environment.CacheDir.clear();
        Environment.DesktopDir.clear();
        WindowTest::TearDown();
    }

    TMainForm* ShowMain() {
        // EXPECT is used since the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(ShowFormById(formid::MainForm, -1));
        auto* form = static_cast<TMainForm*>(FormById(formid::MainForm));
        EXPECT_NE(form->IconGrid(), nullptr);
        return form;
    }
    // Gives the first Tools entry with this code, or null when there is none, so a caller that
    // triggers it directly relies on the entry being there.
    QAction* ToolsEntry(TMainForm* form, int code) {
        for (QAction* a : form->Tools1->actions())
            if (MenuTag(a) == code) return a;
        return nullptr;
    }
    // Searches the boxes recorded so far for a part of their text, so earlier messages of the same
    // test count as well.
    bool Said(std::string_view part) {
        for (const std::string& s : boxes_.Boxes().Shown)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(MainFormTest, EachBuiltToolOpensThroughTheGridAndTheToolsMenu) {
    // These are the windows that ToolTarget names for the codes 1 to 4, in that order.
    const int builtForms[] = {101, 95, 2, 3};
    for (int id : builtForms)
        RegisterTestForm(id);
    TMainForm* form = ShowMain();
    TGUIMenu* grid = form->IconGrid();
    for (int code : {1, 2, 3, 4}) {
        SCOPED_TRACE(code);
        const int id = ToolTarget(code, false).FormId;
        // The grid: a click on the tool's picture.
        QLabel* picture = grid->PictureOf(grid->IndexOfId(code));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible()) << "the grid is on screen";
        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_TRUE(FormVisibleById(id));
        EXPECT_FALSE(form->isVisible()) << "the main window hides itself after opening a tool";
        CloseFormById(id);
        // The grid click hid the main window, so it is shown again before the menu way is tried,
        // and once more before the next tool.
        ASSERT_TRUE(ShowFormById(formid::MainForm, -1));
        // The Tools menu: the entry of the same code.
        QAction* entry = ToolsEntry(form, code);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_TRUE(FormVisibleById(id));
        CloseFormById(id);
        ASSERT_TRUE(ShowFormById(formid::MainForm, -1));
    }
    // Ctrl+F1 onwards in the grid's order.
    EXPECT_EQ(ToolsEntry(form, 1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    // Code 8 stands fifth in the grid and therefore gets F5: the place counts, not the code.
    EXPECT_EQ(ToolsEntry(form, 8)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
}

TEST_F(MainFormTest, AToolNotBuiltSaysSoAndTheMainWindowStays) {
    TMainForm* form = ShowMain();
    // No form is registered for code 4, so the command must end in a message, and the main window
    // must not hide as it does after a successful opening.
    ToolsEntry(form, 4)->trigger();
    EXPECT_FALSE(FormExistsById(formid::RegCleaner));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Said("\"" + Translation(lng::MainTools, 4) + "\" is not available yet"))
        << ::testing::PrintToString(boxes_.Boxes().Shown);
    form->Backups1->trigger();
    EXPECT_TRUE(Said("\"Backup tool\" is not available yet"));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, DesktopShortcutsStartTheProgramWithTheToolsSwitch) {
    TMainForm* form = ShowMain();
    QAction* cleaner = nullptr;
    QAction* program = nullptr;
    for (QAction* a : form->Addshortcuttodesktop1->actions()) {
        // The two entries are told apart by tag: 4 is the tool's own code, and the constant marks
        // the link to the program itself.
        if (MenuTag(a) == 4) cleaner = a;
        if (MenuTag(a) == kDesktopShortcutTag) program = a;
    }
    ASSERT_NE(cleaner, nullptr);
    ASSERT_NE(program, nullptr);
    cleaner->trigger();
    program->trigger();
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("C:\\Users\\Desktop\\kw38 HT - Registry Cleaner.lnk", info));
    // The tool link differs from the program link by this switch; the program link below carries
    // no arguments.
    EXPECT_EQ(info.Arguments, "-RegCleaner");
    EXPECT_EQ(info.Target, ProgramFolder() + "Quillstone.exe");
    EXPECT_EQ(info.Description, ProductInfo.ProductNameAndVersion + " - Registry Cleaner");
    ASSERT_TRUE(ReadShortcut("C:\\Users\\Desktop\\Quillstone Pro.lnk", info));
    EXPECT_EQ(info.Arguments, "");
    EXPECT_TRUE(Said(Translation(lng::InformationMessages, 1)));
}

TEST_F(MainFormTest, TheAccessChecksRunOncePerRun) {
    TMainForm* form = ShowMain();
    form->SystemAccessChecks();
    const std::size_t after = boxes_.Boxes().Shown.size();
    // Without at least one message from the first run, the equal count at the end would prove
    // nothing.
    EXPECT_GT(after, 0u);
    form->hide();
    form->show();
    form->SystemAccessChecks();
    EXPECT_EQ(boxes_.Boxes().Shown.size(), after);
}

TEST_F(MainFormTest, ToolWindowMenusCloseTheirWindowAndBringTheMainWindowBack) {
    RegisterTestForm(formid::RegManager);
    TMainForm* form = ShowMain();
    ToolsEntry(form, 3)->trigger();
    ASSERT_TRUE(FormVisibleById(formid::RegManager));
    QWidget* manager = FormById(formid::RegManager);
    auto item = [&](const char* name) { return manager->findChild<QAction*>(name); };
    ASSERT_NE(item("MainWindow1"), nullptr);
    // Opening the tool hid the main window, so its being visible afterwards is the work of this
    // command.
    item("MainWindow1")->trigger();
    EXPECT_TRUE(form->isVisible());
    item("Close1")->trigger();
    EXPECT_FALSE(FormVisibleById(formid::RegManager));
}

TEST_F(MainFormTest, TheAbortButtonStopsTheCacheRebuildAndKeepsTheOldCache) {
    const std::string oldCache = "<old.exe>@<C:\\Old\\>\r\n";
    // Replaces the empty cache from SetUp with known content, so the last check can tell an
    // untouched file from a rewritten one.
    qstest::WriteFileBytes(drive_.Host("C:\\Cache\\FileCache.dat"), oldCache);
    fs::create_directories(drive_.Host("C:\\Tools"));
    qstest::WriteFileBytes(drive_.Host("C:\\Tools\\a.exe"), "x");
    // The dispatcher is in place before the builder starts and is removed only after StopAndJoin,
    // so it outlives the builder's work.
    InstallGuiDispatcher();
    TMainForm* form = ShowMain();
    TFileCacheBuilder* builder = form->FileCacheBuilder();
    ASSERT_NE(builder, nullptr);
    // The walk is limited to drive C. Both hooks must be set before ReCreateFileCaches starts the
    // run.
    builder->DriveLetters = [] { return std::string("c"); };
    // The walk's end waits, so the click comes while it runs.
    builder->PrepareCreator = [](TFileCacheCreator& c) { c.LastBatchPauseMs = 300; };
    ASSERT_TRUE(form->ReCreateFileCaches(true));
    EXPECT_TRUE(form->WorkingPanel->isVisible());
    QTest::mouseClick(form->AbortBtn, Qt::LeftButton);
    // qWait keeps handling events while the test waits, so the window can react; the wait ends
    // after about three seconds at the latest.
    for (int i = 0; i < 300 && builder->Running(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(builder->Running());
    builder->StopAndJoin();
    RemoveGuiDispatcher();
    EXPECT_TRUE(builder->Aborted());
    EXPECT_FALSE(form->WorkingPanel->isVisible());
    // An abort must show text 34, and text 13 must not appear beside it.
    EXPECT_TRUE(Said(Translation(lng::InformationMessages, 34)));
    EXPECT_FALSE(Said(Translation(lng::InformationMessages, 13)));
    EXPECT_EQ(qstest::ReadFileBytes(drive_.Host("C:\\Cache\\FileCache.dat")), oldCache);
}

TEST_F(MainFormTest, ACheckedLanguageDoesNothingAndAFailedChangeLeavesNoneChecked) {
    Environment.LangDir = "C:\\Languages\\";
    TMainForm* form = ShowMain();
    // Empties the menu first, so that the two entries added here are the whole list and can be
    // addressed by index.
    form->ResetLanguageMenu();
    form->AddLanguageMenuItem("English", "English (English.lng)", true, "", 0);
    form->AddLanguageMenuItem("Missing", "Missing ( Missing.lng )", false, "", 1);
    const QList<QAction*> entries = form->Language1->actions();
    ASSERT_EQ(entries.size(), 2);
    // Qt flips a checkable action when it is triggered, so the entry stays checked only if the
    // handler sees to it.
    entries[0]->trigger();
    EXPECT_TRUE(entries[0]->isChecked());
    // There is no Missing.lng in the language folder, so the change fails and neither entry may
    // claim to be the current language.
    entries[1]->trigger();
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());
    // The fixture's own teardown clears the cache and desktop folders but not this one.
    Environment.LangDir.clear();
}

TEST_F(MainFormTest, TheLanguageFileHoldsEveryTextOfTheWindow) {
    TMainForm* form = ShowMain();
    TBigIniFile ini;
    ini.SetText(qstest::ReadFileBytes(qstest::EnglishLanguageFile()));
    // The grid's pictures and captions are drawn by the grid, not translated.
    std::vector<std::string> gridKeys;
    // Builds keys in the form the language file uses, a type code, an underscore and a hash of the
    // object name, so they can be compared with those of the window.
    for (QObject* o : form->IconGrid()->Panel()->findChildren<QObject*>())
        gridKeys.push_back(std::string(1, ComponentTypeCode(o)) + "_" +
                           ComponentNameHash(o->objectName().toStdString()));
    std::vector<std::string> absent;
    // A key counts as absent when its cleaned value is empty and the grid does not own it. The
    // names are collected first, so one failure lists them together.
    for (const TLanguageKey& k : LanguageKeysOf(form))
        if (std::find(gridKeys.begin(), gridKeys.end(), k.Key) == gridKeys.end() &&
            CleanLanguageValue(ini.ReadString(k.Section, k.Key, "")).empty())
            absent.push_back(k.Section + "/" + k.Key);
    EXPECT_EQ(absent, std::vector<std::string>{});
    // These two texts are fetched by name in code and belong to no component, so the loop above
    // cannot find them.
    for (const char* key : {"NotAvailable", "NotStarted"})
        EXPECT_NE(MainFormText(key), "") << key;
}

} // namespace
