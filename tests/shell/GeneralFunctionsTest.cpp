/*
 * Runs the general helper functions against real counterparts: a loopback HTTP server, a forked
 * child process and live Qt widgets. The tests check effects from outside, such as the returned
 * text, the child's wait status, widget state or pixel colours. The list selection tests share a
 * fixture that puts four rows in a shown window, and the tests about focus and clicks show their
 * window before calling the helper.
 */
#include "GeneralFunctions.h"

#include "LoopbackServer.h"
#include "SuperListView.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(GeneralFunctions, HttpGetTextGivesTheAnswerOnlyForStatus200) {
    qstest::TLoopbackServer server;
    server.Server().Get("/doc", [](const httplib::Request& req, httplib::Response& res) {
        // The explicit length 5 keeps the zero byte and "tail" in the body. Built from the bare
        // literal, the string would be empty and the cut at the zero byte would go untested.
        res.set_content(std::string("agent ") + req.get_header_value("User-Agent") +
                            std::string("\0tail", 5),
                        "text/plain");
    });
    const std::string base = server.Start();
    std::string text = "old";
    ASSERT_TRUE(HttpGetText(base + "/doc", text));
    EXPECT_EQ(text, "agent MyApp") << "a block's text ends at its first zero byte";
    // The server has no such path and answers 404. The text still holds the first answer here, so
    // finding it empty proves that a failure clears it.
    EXPECT_FALSE(HttpGetText(base + "/none", text));
    EXPECT_TRUE(text.empty());
    text = "old";
    EXPECT_FALSE(HttpGetText("http://127.0.0.1:1/", text));
    EXPECT_TRUE(text.empty());
}

TEST(GeneralFunctions, TerminateProcessByNameEndsTheProgramOfThatName) {
    qstest::TempDir dir;
    const std::string name = "qs-sleeper-" + std::to_string(getpid());
    const std::filesystem::path program = dir.Path() / name;
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // execl returns only on failure; _exit then ends the child at once, which would otherwise
        // go on running the test as a second copy.
        execl(program.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the child runs the program, not our copy of the test.
    for (int i = 0; i < 200; ++i) {
        // The error_code form does not throw when the link cannot be read, so the loop just tries
        // again, for about two seconds at most.
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == program)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Linux keeps 15 characters of a process's short name, so with a five-digit pid both names
    // look alike there; the helper must still tell them apart.
    EXPECT_FALSE(TerminateProcessByName(name + "-other"));
    EXPECT_TRUE(TerminateProcessByName(name));
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        // WNOHANG returns 0 while the child runs, so a surviving child costs about two seconds and
        // not its full 30.
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL); // our own child only
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(ended, child);
    EXPECT_TRUE(WIFSIGNALED(status));
}

class ListSelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        list_ = new TSuperListView(window_.get());
        for (int i = 0; i < 4; ++i)
            list_->AddItemValues("r" + std::to_string(i), {});
        list_->FlushAll();
        window_->show();
    }
    std::unique_ptr<QWidget> window_;
    TSuperListView* list_ = nullptr;
};

TEST_F(ListSelectionTest, InvertWithCheckBoxesLeavesEachRowSelectedExactlyWhenChecked) {
    list_->SetItemChecked(1, true);
    list_->SetItemSelected(2, true);
    // The checks are the base of the inversion: {1} becomes {0, 2, 3}. Row 2 was merely
    // highlighted and must end up selected, because the highlight follows the new checks.
    SelectListItems(list_, scInvert);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list_->Model().Row(i).Checked, i != 1);
        EXPECT_EQ(list_->ItemSelected(i), list_->Model().Row(i).Checked);
    }
    SelectListItems(list_, scNone);
    EXPECT_EQ(list_->SelectedCount(), 0);
    EXPECT_EQ(list_->HighlightedCount(), 0);
}

TEST_F(ListSelectionTest, ImageCommandsMarkTheRowsOfThatImage) {
    list_->Model().SetImageIndex(0, 3);
    list_->Model().SetImageIndex(2, 4);
    SelectListItems(list_, scImage3);
    EXPECT_TRUE(list_->Model().Row(0).Checked);
    EXPECT_FALSE(list_->Model().Row(2).Checked);
    EXPECT_EQ(list_->SelectedCount(), 1);
}

TEST(GeneralFunctions, SafeFocusShowsTheTabPageButFocusesNoCheckBox) {
    QWidget window;
    auto* tabs = new QTabWidget(&window);
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* box = new QCheckBox(second);
    auto* edit = new QLineEdit(second);
    new QVBoxLayout(second);
    second->layout()->addWidget(box);
    second->layout()->addWidget(edit);
    tabs->addTab(first, "a");
    tabs->addTab(second, "b");
    window.show();
    SafeFocus(box);
    EXPECT_EQ(tabs->currentWidget(), second);
    EXPECT_FALSE(box->hasFocus());
    tabs->setCurrentIndex(0);
    window.activateWindow();
    SafeFocus(edit);
    EXPECT_EQ(tabs->currentWidget(), second);
    // focusWidget names the window's focus child even while the window is inactive, whereas
    // hasFocus would also need activation by the window system.
    EXPECT_EQ(window.focusWidget(), edit);
}

TEST(GeneralFunctions, ClickIfEnabledLeavesDisabledButtonsAlone) {
    QWidget window;
    auto* button = new QPushButton(&window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ClickIfEnabled(button);
    button->setEnabled(false);
    ClickIfEnabled(button);
    button->setEnabled(true);
    // The button itself is enabled again, but Qt disables the children of a disabled parent, so
    // this third call must not click either.
    window.setEnabled(false);
    ClickIfEnabled(button);
    EXPECT_EQ(clicks, 1);
}

TEST(GeneralFunctions, SelectTreeNodesTakesNodesBelowTheTopLevel) {
    QStandardItemModel model;
    auto* group = new QStandardItem("group");
    auto* withChild = new QStandardItem("member");
    withChild->appendRow(new QStandardItem("detail"));
    group->appendRow(withChild);
    group->appendRow(new QStandardItem("lone"));
    model.appendRow(group);
    QTreeView tree;
    tree.setModel(&model);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Three nodes lie below the top level: member, detail and lone. With the last argument true,
    // lone, a member without children, drops out and two remain.
    SelectTreeNodes(&tree, scAll, false);
    EXPECT_EQ(tree.selectionModel()->selectedRows().size(), 3);
    SelectTreeNodes(&tree, scAll, true);
    EXPECT_EQ(tree.selectionModel()->selectedRows().size(), 2) << "a lone member is not taken";
    SelectTreeNodes(&tree, scNone, false);
    EXPECT_TRUE(tree.selectionModel()->selectedRows().isEmpty());
}

TEST(GeneralFunctions, DrawGradientBlendsNeighbouringColours) {
    QImage image(11, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawGradient(p, image.rect(), true, {Qt::black});
        EXPECT_EQ(image.pixelColor(5, 1), QColor(Qt::white)) << "one colour draws nothing";
        // Eleven pixels give ten steps, so pixel 5 lies exactly halfway: 200 * 5 / 10 = 100 and
        // 100 * 5 / 10 = 50.
        DrawGradient(p, image.rect(), true, {QColor(0, 0, 0), QColor(200, 100, 0)});
    }
    EXPECT_EQ(image.pixelColor(0, 1), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 1), QColor(100, 50, 0));
    EXPECT_EQ(image.pixelColor(10, 1), QColor(200, 100, 0));
}

TEST(GeneralFunctions, CheckedRadioIndexIsTheLastCheckedOne) {
    QRadioButton a, b;
    QCheckBox c, d;
    // The null entry keeps its place in the count, so 2 means b and 4 means d, and both helpers
    // must step over it.
    std::vector<QAbstractButton*> options = {&a, nullptr, &b, &c, &d};
    EXPECT_EQ(CheckedRadioIndex(options), -1);
    SetCheckedByIndex(2, options);
    SetCheckedByIndex(4, options);
    EXPECT_EQ(CheckedRadioIndex(options), 4);
}

} // namespace
