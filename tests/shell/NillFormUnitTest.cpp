/*
 * Checks how the command line decides which window the program starts with. The first test goes
 * through the parsing alone: the arguments are set, ExtractSwitchText reads them, and
 * SwitchesToFormId turns the result into a form id, a start mode and a task name. The fixture
 * below runs the whole start through CreateNillForm and then looks at which forms exist, which are
 * visible and whether the run was ended.
 */
#include "NillFormUnit.h"

#include "CoreUnit.h"
#include "MessagingManagerUnit.h"
#include "WindowTestSupport.h"
#include "xForms2.h"

#include <QTest>

namespace {

using qstest::WindowTest;

TEST(CommandLine, SwitchesChooseTheirWindowByWholeArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int formId;
        int mode;
        const char* task;
    };
    // Form id 1 is the result when no argument matches a switch. Matching ignores case but needs
    // the whole argument, so "-RegCleanerX" and a path containing "-RegCleaner" both stay at 1.
    // The task name is the argument after -ExecTask, unless that is itself a switch, as in
    // {"-ExecTask", "-SoftManager"}, which leaves it empty.
    const Case cases[] = {
        {"no switch", {}, 1, kStartShow, ""},
        {"the cleaner", {"-RegCleaner"}, 3, kStartShow, ""},
        {"in lower case", {"-regcleaner"}, 3, kStartShow, ""},
        {"the later table entry wins", {"-RegCleaner", "-RegManager"}, 3, kStartShow, ""},
        {"whatever their order", {"-RegManager", "-RegCleaner"}, 3, kStartShow, ""},
        {"-FileFinder is not -DuplicateFileFinder", {"-DuplicateFileFinder"}, 10, kStartShow, ""},
        {"an unknown switch", {"-Frobnicate"}, 1, kStartShow, ""},
        {"a switch inside another word", {"-RegCleanerX"}, 1, kStartShow, ""},
        {"a path that holds a switch's text",
         {"C:\\Tools\\-RegCleaner\\notes.txt"},
         1,
         kStartShow,
         ""},
        {"a task run",
         {"-RegCleaner", "-ExecTask", "Weekly scan"},
         3,
         kStartCreateOnly,
         "Weekly scan"},
        {"a task run without a task", {"-ExecTask", "-SoftManager"}, 101, kStartCreateOnly, ""},
        {"the software manager", {"-SoftManager"}, 101, kStartShow, ""},
        {"the startup manager", {"-StartupManager"}, 95, kStartShow, ""},
        {"the compactor", {"-RegCompactor"}, 105, kStartShow, ""},
        {"a tool without a window", {"-Defrag"}, 107, kStartShow, ""},
        {"the last one", {"-AutoTool"}, 24, kStartShow, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCommandLineArguments(c.arguments);
        ExtractSwitchText();
        const TSwitchChoice choice = SwitchesToFormId();
        EXPECT_EQ(choice.FormId, c.formId);
        EXPECT_EQ(choice.StartMode, c.mode);
        EXPECT_EQ(choice.TaskName, c.task);
    }
    // The switch text begins at the first switch, so the leading path is left out of it but kept
    // in CommandLine. An argument with a blank gets its quotes back: Weekly scan becomes "Weekly
    // scan".
    SetCommandLineArguments({"C:\\My Files\\a", "-RegCleaner", "-ExecTask", "Weekly scan"});
    ExtractSwitchText();
    EXPECT_EQ(GlobalVars.SwitchText, "-RegCleaner -ExecTask \"Weekly scan\"");
    EXPECT_NE(GlobalVars.CommandLine.find("\"C:\\My Files\\a\" -RegCleaner"), std::string::npos);
    SetCommandLineArguments({});
}

// Starts the program's first window in a test process that has to outlive it. The two registered
// test forms are the windows a start can open here.
class FirstWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterTestForm(formid::MainForm);
        RegisterTestForm(formid::RegCleaner);
        // Counts the ends instead of carrying them out, so a test can still examine the forms
        // after the program asked to stop.
        CoreHooks.TerminateProcess = [this](int) { ++ended_; };
    }
    void TearDown() override {
        // The first window is deleted while the hooks and services still exist. The hooks are
        // cleared next because the lambda holds this fixture's address.
        delete NillForm();
        SetCommandLineArguments({});
        CoreHooks = {};
        WindowTest::TearDown();
        ResetCoreState();
    }
    void Start(std::vector<std::string> arguments) {
        SetCommandLineArguments(std::move(arguments));
        AppObjects.Settings->WriteBool("Misc", "ShowOnce", "Tutorial", false);
        CreateNillForm();
        // Keeps the event loop running for 300 ms, so that steps of the start that wait for it are
        // done before the checks.
        QTest::qWait(300);
    }
    int ended_ = 0;
};

TEST_F(FirstWindowTest, TheToolOfTheSwitchOpensAsTheMainWindowAndTheFirstWindowCloses) {
    Start({"-RegCleaner"});
    EXPECT_TRUE(FormVisibleById(formid::RegCleaner));
    EXPECT_TRUE(FormExistsById(formid::MainForm)) << "the main window is made in any case";
    EXPECT_FALSE(FormVisibleById(formid::MainForm));
    EXPECT_EQ(ApplicationMainWindow(), FormById(formid::RegCleaner));
    EXPECT_FALSE(NillForm()->isVisible());
    EXPECT_EQ(ended_, 0);
}

TEST_F(FirstWindowTest, WithoutASwitchTheMainWindowOpens) {
    Start({});
    EXPECT_TRUE(FormVisibleById(formid::MainForm));
    EXPECT_EQ(ApplicationMainWindow(), FormById(formid::MainForm));
}

TEST_F(FirstWindowTest, AToolWithoutAWindowEndsTheRun) {
    // This switch maps to form id 107, for which no window is made, so the run must end once and
    // not stay on without a window.
    Start({"-Defrag"});
    EXPECT_EQ(ended_, 1);
}

TEST_F(FirstWindowTest, ATaskRunCreatesItsWindowHiddenAndEnds) {
    // These arguments give kStartCreateOnly, so the form has to exist although the run has already
    // ended.
    Start({"-RegCleaner", "-ExecTask", "Weekly"});
    EXPECT_TRUE(FormExistsById(formid::RegCleaner));
    EXPECT_EQ(ended_, 1) << "nothing runs tasks, so the run does not stay behind invisibly";
}

} // namespace
