/*
 * Checks where TMessagingManager sends a message: to a modal box, to an info box docked under a
 * window, or nowhere. A recorder stands in for the modal boxes, so a test reads the shown texts
 * from recorder.Boxes().Shown and does not wait for a click. Info boxes are real widgets, reached
 * through FindInfoBox, and their items, geometry and links are examined directly. The switches
 * Quiet, Muted, ShowNotices and UseInfoBoxes are set on the fixture's own manager, so no test
 * inherits them from another.
 */
#include "MessagingManagerUnit.h"

#include "QtText.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The recorder is declared first, so it is installed before the manager exists and removed after
// the manager is gone. The destructor body runs before the members are destroyed, which clears the
// application's main window pointer while the widget behind it is still alive.
class MessagingTest : public ::testing::Test {
  protected:
    MessagingTest() {
        TInfoBoxLanguage texts;
        texts.ErrorLabel = "Error";
        texts.NoticeLabel = "Notice";
        texts.WarningLabel = "Warning";
        texts.InformationLabel = "Information";
        messaging.SetLanguage(texts);
        main.setObjectName("MainForm");
        main.setGeometry(100, 100, 400, 300);
        main.show();
        SetApplicationMainWindow(&main);
    }
    ~MessagingTest() override { SetApplicationMainWindow(nullptr); }

    qstest::BoxRecorder recorder;
    QWidget main;
    TMessagingManager messaging;
};

TEST_F(MessagingTest, QuietAndMutedModesShowNothingAndTakeTheCallersAnswer) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "muted" : "quiet");
        // Each pass turns on exactly one of the two switches, so either must be enough to silence
        // everything.
        messaging.Quiet = mode == 0;
        messaging.Muted = mode == 1;
        // The recorder would answer kIdYes by default, so kIdNo can only be the answer the caller
        // passed in.
        EXPECT_EQ(messaging.AskQuestion(&main, "Remove?", false, kIdNo), kIdNo);
        // The two text questions differ when silenced: AskText gives an empty string and drops the
        // default "x", while AskTextEx returns its default and reports no cancellation.
        EXPECT_EQ(messaging.AskText(&main, "Name:", "x"), "");
        const TAskTextResult edited = messaging.AskTextEx("Describe:", "default");
        EXPECT_EQ(edited.Text, "default");
        EXPECT_FALSE(edited.Cancelled);
        messaging.ShowErrorList(&main, "Check", {{"line", nullptr}});
        // With info boxes off an error would go to a message box, so this covers the second route
        // as well. The switch is set back for the next pass.
        messaging.UseInfoBoxes = 0;
        messaging.ShowError(&main, "boxed");
        messaging.UseInfoBoxes = 1;
    }
    EXPECT_TRUE(recorder.Boxes().Shown.empty());
    EXPECT_EQ(messaging.FindInfoBox(&main, false), nullptr);

    messaging.Quiet = messaging.Muted = 0;
    // The roles are now reversed: the recorder says kIdNo and the caller offers kIdYes, which
    // proves that the box was really asked.
    recorder.Boxes().Answer = kIdNo;
    EXPECT_EQ(messaging.AskQuestion(&main, "Remove?", true, kIdYes), kIdNo);
    EXPECT_EQ(recorder.Boxes().Shown, std::vector<std::string>{"Remove?"});
}

TEST_F(MessagingTest, NoticesFollowTheirSwitchAndNeverGoToMessageBoxes) {
    messaging.ShowNotices = 0;
    messaging.ShowNotice(&main, "hidden");
    EXPECT_EQ(messaging.FindInfoBox(&main, false), nullptr);
    messaging.ShowNotices = 1;
    messaging.UseInfoBoxes = 0;
    messaging.ShowNotice(&main, "hidden too");
    messaging.ShowWarning(&main, "boxed");
    EXPECT_EQ(recorder.Boxes().Shown, std::vector<std::string>{"boxed"});
}

TEST_F(MessagingTest, AMessageIsStampedInABoxDockedUnderItsWindow) {
    messaging.ShowError(&main, "It failed");
    TInfoBox* box = messaging.FindInfoBox(&main, false);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Items().size(), 1u);
    const std::string stamp = box->Items()[0].Stamp;
    // The time changes from run to run, so the length is compared instead of the text. "[12:34:56"
    // takes 9 characters, hence substr(9) starts at the blank before the hyphen.
    EXPECT_EQ(stamp.size(), std::string("[12:34:56 - Error]: ").size()) << stamp;
    EXPECT_EQ(stamp.substr(9), " - Error]: ");
    EXPECT_TRUE(box->Host()->isVisible());
    EXPECT_TRUE(box->Host()->objectName().startsWith("TempForm"));
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // frame.
    EXPECT_EQ(box->Host()->geometry().top(), main.frameGeometry().bottom() + 1);
    EXPECT_EQ(box->Host()->width(), main.frameGeometry().width());
    EXPECT_EQ(messaging.FindInfoBox(box->Host(), true), nullptr); // a host has no box

    main.move(150, 80);
    // The box follows through the event loop, so the move has to be processed before the positions
    // are compared.
    QApplication::processEvents();
    EXPECT_EQ(box->Host()->geometry().left(), main.frameGeometry().left());
}

TEST_F(MessagingTest, AMaximizedWindowMakesRoomForItsBox) {
    main.showMaximized();
    QApplication::processEvents();
    if (!main.isMaximized()) GTEST_SKIP() << "the platform does not maximize";
    messaging.ShowWarning(&main, "room below");
    TInfoBox* box = messaging.FindInfoBox(&main, false);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(main.isMaximized());
    const QRect screen = main.screen()->availableGeometry();
    // The lowest 30 pixels of the available area must stay free: with a top of 0 and a height of
    // 600 the box may reach row 570.
    EXPECT_LE(box->Host()->geometry().bottom(), screen.height() - 30 + screen.top());
}

TEST_F(MessagingTest, MessagesOfAHiddenWindowGoToTheMainWindow) {
    QWidget tool;
    tool.setObjectName("ToolForm");
    messaging.ShowWarning(&tool, "for a hidden window");
    TInfoBox* mainBox = messaging.FindInfoBox(&main, false);
    ASSERT_NE(mainBox, nullptr);
    EXPECT_EQ(mainBox->Items().back().Text, "for a hidden window");

    // Hidden right after its message: the message moves; a second later: it goes.
    tool.setGeometry(300, 300, 200, 100);
    tool.show();
    // The tool window is visible now, so this message starts in its own box. Hiding the window
    // must empty that box and append the text to the main window's box.
    messaging.ShowInfo(&tool, "just now");
    tool.hide();
    EXPECT_EQ(mainBox->Items().back().Text, "just now");
    EXPECT_TRUE(messaging.FindInfoBox(&tool, false)->IsEmpty());

    tool.show();
    messaging.ShowInfo(&tool, "long ago");
    // By now the message is too old to be moved, so the last item of the main box must still be
    // the one from the first round.
    QTest::qWait(750);
    tool.hide();
    EXPECT_EQ(mainBox->Items().back().Text, "just now");
}

TEST_F(MessagingTest, AnErrorListLineFocusesItsControlOnAnotherTab) {
    QWidget form;
    form.setObjectName("OptionsForm");
    auto* tabs = new QTabWidget(&form);
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* edit = new QLineEdit(second);
    tabs->addTab(first, "1");
    tabs->addTab(second, "2");
    (new QVBoxLayout(&form))->addWidget(tabs);
    form.show();
    messaging.ShowErrorList(&form, "Please check",
                            {{"no name", edit}, {"", nullptr}, {"plain", nullptr}});
    TInfoBox* box = messaging.FindInfoBox(&form, false);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Items().size(), 3u); // the heading and two lines; the empty one is skipped
    // A line with a control carries its bullet in Stamp, a line without one carries it in Text.
    // The indexes count kept lines: 0 is the heading, 1 is "no name", 2 is "plain".
    EXPECT_EQ(box->Items()[1].Stamp, " * ");
    EXPECT_EQ(box->LinkedControl(1), edit);
    EXPECT_EQ(box->LinkedControl(2), nullptr);
    EXPECT_EQ(box->Items()[2].Text, " * plain");

    QApplication::processEvents(); // lays the lines out
    // Text block 1 belongs to item 1, since the heading fills block 0. cursorRect gives viewport
    // coordinates, so the double click goes to the viewport and not to the text edit itself.
    const QTextBlock line = box->Memo()->document()->findBlockByNumber(1);
    const QRect at = box->Memo()->cursorRect(QTextCursor(line));
    QTest::mouseDClick(box->Memo()->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(tabs->currentWidget(), second);
    // The form's own focus child is read because it is known even when the platform has not made
    // the window active.
    EXPECT_EQ(form.focusWidget(), edit);
}

} // namespace
