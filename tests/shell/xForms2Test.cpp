/*
 * Drives the form functions by id, as a program would, and checks what the resulting windows do.
 * Most cases register a factory and any hooks first, then call ShowFormById, which brings the
 * window into being, and then look up its parts by object name. Menus, keys, the focused check
 * list and the opacity are checked on real Qt widgets, so visibility and focus matter. The button
 * row case needs no window: it passes plain boxes to SnapButtonRows and compares the numbers.
 */
#include "xForms2.h"

#include "CoreUnit.h"
#include "SuperListView.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

using qstest::WindowTest;

// Returns the object names of the submenus in bar order; plain actions without a submenu are left
// out.
std::vector<std::string> TopMenus(QMenuBar* bar) {
    std::vector<std::string> out;
    for (QAction* a : bar->actions())
        if (a->menu()) out.push_back(a->menu()->objectName().toStdString());
    return out;
}

// Searches all descendants of the window and gives null when nothing has that name, which the
// tests use to show that an item is absent.
QAction* Item(QWidget* window, const char* name) {
    return window->findChild<QAction*>(name);
}

TEST_F(WindowTest, WindowsAreCreatedShownAndClosedByTheirId) {
    RegisterTestForm(formid::StartupManager);
    int shows = 0;
    // Hooks are keyed by class name while windows are keyed by id, so this text has to match the
    // class name behind formid::StartupManager.
    RegisterFormHooks("TStartupManagerForm", qstest::ShowHook([&](QWidget*) { ++shows; }));

    EXPECT_EQ(FormById(4), nullptr) << "an id without a window";
    CreateFormById(4);
    EXPECT_FALSE(ShowFormById(4));
    EXPECT_FALSE(ShowFormById(formid::RegManager)) << "a known id whose class is not built";

    EXPECT_FALSE(FormExistsById(formid::StartupManager));
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    QWidget* window = FormById(formid::StartupManager);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(FormIdOf(window), formid::StartupManager);
    EXPECT_EQ(ListViewOfForm(formid::StartupManager)->objectName(), "ListView");
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(ShowFormById(formid::StartupManager));
    EXPECT_EQ(shows, 2) << "showing a visible window runs its show handler again";
    EXPECT_EQ(FormById(formid::StartupManager), window) << "created once";

    // The window object survives closing, which is why the pointer taken above can still be used
    // in the last check.
    CloseFormById(formid::StartupManager);
    EXPECT_FALSE(FormVisibleById(formid::StartupManager));
    EXPECT_TRUE(FormExistsById(formid::StartupManager)) << "closing a tool window hides it";

    // With RunMode at 1 a registered and already created window is refused too, and it stays
    // hidden. TearDown sets the mode back to 0.
    Environment.RunMode = 1;
    EXPECT_FALSE(ShowFormById(formid::StartupManager));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, ToolWindowsGetTheStandardMenusWithTheirTags) {
    RegisterTestForm(formid::StartupManager);
    RegisterTestForm(formid::BackupTool);
    std::vector<int> clicked;
    // The handler is one global for all windows. It records tags, so triggering Print1 below must
    // leave exactly one entry, 1202.
    MainMenuClickHandler = [&](QAction* item) { clicked.push_back(MenuTag(item)); };
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    auto* startup = qstest::WindowTest::Form(formid::StartupManager);
    EXPECT_EQ(TopMenus(startup->Menu),
              (std::vector<std::string>{"File1", "Select1", "Tools1", "Help1"}));
    EXPECT_EQ(MenuTag(Item(startup, "SaveAs1")), 1201);
    EXPECT_EQ(MenuTag(Item(startup, "Close1")), 1203);
    EXPECT_EQ(MenuTag(Item(startup, "About1")), 1210);
    EXPECT_EQ(Item(startup, "Close1")->shortcut(), QKeySequence("Ctrl+Q"));
    // Hidden items are still created and keep their tag, so the lookup succeeds here; compare
    // Highlighted1 in the backup window, which is not there at all.
    EXPECT_FALSE(Item(startup, "Settings1")->isVisible());
    EXPECT_EQ(MenuTag(Item(startup, "Settings1")), -998);
    EXPECT_TRUE(Item(startup, "Backups1")->isVisible());
    ASSERT_NE(Item(startup, "MostFcData1"), nullptr);
    EXPECT_NE(Item(startup, "MostFcData1")->menu(), nullptr);
    Item(startup, "Print1")->trigger();
    EXPECT_EQ(clicked, std::vector<int>{1202});

    // The second window shows that the menus depend on the form: the same helper builds both
    // windows, and only the id differs.
    ASSERT_TRUE(ShowFormById(formid::BackupTool));
    QWidget* backup = FormById(formid::BackupTool);
    EXPECT_EQ(Item(backup, "Highlighted1"), nullptr);
    EXPECT_EQ(Item(backup, "MostFcData1"), nullptr) << "the short Select menu";
    EXPECT_FALSE(Item(backup, "Backups1")->isVisible());
    EXPECT_EQ(MenuTag(Item(backup, "Search1")), 601);
    // TearDown does not reset this handler, which refers to the local vector, so it is cleared
    // before the vector goes away.
    MainMenuClickHandler = nullptr;
}

TEST_F(WindowTest, EscapeClosesAToolWindowAndEnterClicksItsOnlyStartButton) {
    RegisterTestForm(formid::StartupManager);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    auto* form = Form(formid::StartupManager);
    int starts = 0;
    // Counts real clicks, so the key press is followed all the way to the button and not just to
    // FindDefaultButton.
    QObject::connect(form->StartBtn, &QPushButton::clicked, [&] { ++starts; });
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(FindDefaultButton(form), form->StartBtn);
    auto* second = new QPushButton("Go", form);
    // The object name makes this a second start button; its caption "Go" differs from "Start".
    second->setObjectName("OKBtn");
    // A child added to a window that is already visible stays hidden until it is shown.
    second->show();
    EXPECT_EQ(FindDefaultButton(form), nullptr) << "two start buttons: none is the default";
    QTest::keyClick(form, Qt::Key_Return);
    // Still 1: the second Enter found no single default button and clicked neither.
    EXPECT_EQ(starts, 1);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowTest, CtrlKeysActOnTheFocusedCheckListBoxAndEnterThereClicksNothing) {
    // A window without the standard menus, whose Ctrl shortcuts come first.
    RegisterFormClass(formid::RegCleaner, [] {
        auto* form = new qstest::TTestToolForm("RegCleanerForm", 2, false);
        auto* box = new QListWidget(form);
        box->setObjectName("CheckList");
        for (const char* text : {"one", "two", "three"}) {
            auto* item = new QListWidgetItem(text, box);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        form->layout()->addWidget(box);
        // The constructor has already called this once, before the check list existed; the second
        // call lets the form take in the added box.
        form->FormCreated();
        return form;
    });
    ASSERT_TRUE(ShowFormById(formid::RegCleaner));
    auto* form = Form(formid::RegCleaner);
    form->activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto* box = form->findChild<QListWidget*>("CheckList");
    box->setFocus();
    // Gives one digit per row, top to bottom: with only "two" checked the result is "010".
    auto checked = [box] {
        std::string s;
        for (int i = 0; i < box->count(); ++i)
            s += box->item(i)->checkState() == Qt::Checked ? '1' : '0';
        return s;
    };
    box->item(1)->setCheckState(Qt::Checked);
    QTest::keyClick(box, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(checked(), "101");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(checked(), "101") << "with Shift nothing happens";
    // The same key without Shift checks every row; Ctrl+N afterwards clears them, giving "111" and
    // then "000".
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(checked(), "111");
    QTest::keyClick(box, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(checked(), "000");
    int starts = 0;
    QObject::connect(form->StartBtn, &QPushButton::clicked, [&] { ++starts; });
    // The form has a single start button, so Enter would click it if the focus were not in the
    // check list. Ctrl+Enter gets past that exception.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(starts, 0) << "Enter in a check list box";
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(starts, 1) << "Ctrl+Enter";
}

TEST(ButtonRows, NeighbouringButtonsSnapTogether) {
    struct Case {
        const char* name;
        std::vector<TButtonBox> in;
        std::vector<std::pair<int, int>> leftAndHeight;
    };
    // All boxes carry the address of this one variable, so they agree in that field; its value
    // plays no part in the checks.
    const int p = 0;
    // Every box is 75 wide, so one at left 10 ends at 85. A neighbour at 88 leaves a gap of 3, one
    // at 91 a gap of 6, and one at 85 touches.
    auto box = [&p](int left, int top, int height, std::string caption = "Go") {
        return TButtonBox{left, top, 75, height, &p, 600, 200, std::move(caption)};
    };
    const Case cases[] = {
        {"3 px apart end up overlapping by 2 px",
         {box(10, 5, 32), box(88, 5, 32)},
         {{7, 32}, {80, 32}}},
        {"6 px apart are left alone", {box(10, 5, 32), box(91, 5, 32)}, {{10, 32}, {91, 32}}},
        {"edges that meet stay", {box(10, 5, 32), box(85, 5, 32)}, {{10, 32}, {85, 32}}},
        {"30 px high becomes 32, \"...\" keeps its height",
         {box(10, 5, 30), box(300, 5, 30, "...")},
         {{10, 32}, {300, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SnapButtonRows changes the boxes in place, so it works on a copy and the table keeps its
        // input.
        std::vector<TButtonBox> b = c.in;
        SnapButtonRows(b);
        for (std::size_t i = 0; i < b.size(); ++i) {
            EXPECT_EQ(b[i].Left, c.leftAndHeight[i].first) << i;
            EXPECT_EQ(b[i].Height, c.leftAndHeight[i].second) << i;
        }
    }
    std::vector<TButtonBox> snapped = cases[0].in;
    SnapButtonRows(snapped);
    // The first box moves from 10 to 7 and ends at 82, the second moves from 88 to 80, so they
    // share 82 - 80 = 2 pixels.
    EXPECT_EQ(snapped[0].Left + snapped[0].Width - snapped[1].Left, 2);
}

TEST_F(WindowTest, TransparencyFollowsItsTwoSettings) {
    RegisterTestForm(formid::StartupManager);
    // Both settings are written before the window is shown, because showing it already applies the
    // look; ApplyWindowLook is not called until later.
    AppObjects.Settings->WriteInteger("Interface", "Settings", "TransPerCent", 10);
    AppObjects.Settings->WriteInteger("Interface", "Settings", "Trans", 1);
    ASSERT_TRUE(ShowFormById(formid::StartupManager));
    QWidget* window = FormById(formid::StartupManager);
    // A stored 10 gives 240 of 255, about 0.94. The tolerance of 0.01 leaves room for rounding of
    // the stored opacity.
    EXPECT_NEAR(window->windowOpacity(), 240 / 255.0, 0.01);
    AppObjects.Settings->WriteInteger("Interface", "Settings", "Trans", 0);
    // A change in the settings reaches an open window through this call. With Trans at 0 the
    // window is fully opaque although TransPerCent still holds 10.
    ApplyWindowLook(window);
    EXPECT_EQ(window->windowOpacity(), 1.0);
    EXPECT_EQ(window->minimumSize(), QSize(420, 300));
    // Figures that would hide the window are held at the most transparent look.
    AppObjects.Settings->WriteInteger("Interface", "Settings", "Trans", 1);
    // All three figures end at the same floor, 50 of 255 or about 0.2, including 300, which lies
    // beyond the 255 steps.
    for (int stored : {250, 255, 300}) {
        SCOPED_TRACE(stored);
        AppObjects.Settings->WriteInteger("Interface", "Settings", "TransPerCent", stored);
        ApplyWindowLook(window);
        EXPECT_NEAR(window->windowOpacity(), 50 / 255.0, 0.01);
    }
}

} // namespace
