/*
 * Turns the command line into a choice of window and runs the start sequence around an invisible
 * first window. SetCommandLineArguments fills one shared list that the switch routines read, so it
 * has to be called before that window is shown. InstallWindowFramework plugs CreateNillForm into
 * start-up; showing the form runs FormShow, which picks the window, passes the main-window role to
 * it and starts one of two timers. CloseTimer only closes the first window, while TerminateTimer
 * also ends the program.
 */
#include "NillFormUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "ListViewSorter.h"
#include "MessagingManagerUnit.h"
#include "Security.h"
#include "SettingsManagerUnit.h"
#include "xForms2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QThread>

#include <array>

namespace {

// Text includes the leading dash, because HasSwitch compares whole arguments.
struct TSwitch {
    std::string_view Text;
    int FormId;
};

// Tested in this order; the last one found wins. Position + 1 is the tool code.
constexpr std::array<TSwitch, 22> kSwitches = {{
    {"-SoftManager", 101},
    {"-StartupManager", 95},
    {"-RegManager", 2},
    {"-RegCleaner", 3},
    {"-RegFinder", 4},
    {"-RegFindReplace", 5},
    {"-RegMonitor", 7},
    {"-RegCompactor", 105},
    {"-RegInformation", 104},
    {"-FileFinder", 16},
    {"-FileCleaner", 15},
    {"-FileOrganizer", 90},
    {"-DuplicateFileFinder", 10},
    {"-FileTool", 9},
    {"-DirFinder", 100},
    {"-DirTool", 103},
    {"-DiskWiper", 93},
    {"-Defrag", 107},
    {"-OneClickCleaner", 110},
    {"-StartMenuFixer", 12},
    {"-HistoryCleaner", 13},
    {"-AutoTool", 24},
}};

// Kept out of the table because it selects a start mode, not a window, and is combined with a
// tool's switch.
constexpr std::string_view kExecTask = "-ExecTask";

std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

// Turns null once the form is deleted, so NillForm then returns null and CreateNillForm could make
// a new one.
QPointer<TNillForm>& TheNillForm() {
    static QPointer<TNillForm> form;
    return form;
}

std::string Quoted(const std::string& argument) {
    return argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
}

} // namespace

void SetCommandLineArguments(std::vector<std::string> arguments) {
    Arguments() = std::move(arguments);
}

const std::vector<std::string>& CommandLineArguments() {
    return Arguments();
}

// For the arguments D:\x, -RegFinder and "my key", CommandLine holds the program and all three,
// while SwitchText is -RegFinder "my key".
void ExtractSwitchText() {
    std::string line = Quoted(ProgramFolder() + "Quillstone.exe");
    std::string switches;
    bool inSwitches = false;
    for (const std::string& a : Arguments()) {
        line += " " + Quoted(a);
        // Once set it stays set, so values that follow a switch are kept although they have no
        // dash.
        inSwitches = inSwitches || (!a.empty() && a[0] == '-');
        if (inSwitches) switches += (switches.empty() ? "" : " ") + Quoted(a);
    }
    GlobalVars.CommandLine = line;
    GlobalVars.SwitchText = Trim(switches);
}

bool HasSwitch(std::string_view switchText) {
    for (const std::string& a : Arguments())
        if (SameText(a, switchText)) return true;
    return false;
}

std::string_view ToolSwitchText(int toolCode) {
    // Code 1 gives the first row and 22 the last; 0 and 23 give an empty text.
    if (toolCode < 1 || toolCode > static_cast<int>(kSwitches.size())) return {};
    return kSwitches[static_cast<std::size_t>(toolCode - 1)].Text;
}

// The order of the table decides, not that of the arguments: -RegFinder -RegCleaner gives form 4
// either way round. Without a known switch FormId keeps its default, the main window.
TSwitchChoice SwitchesToFormId() {
    TSwitchChoice choice;
    for (const TSwitch& s : kSwitches)
        if (HasSwitch(s.Text)) choice.FormId = s.FormId;
    const std::vector<std::string>& args = Arguments();
    for (std::size_t i = 0; i < args.size(); ++i)
        if (SameText(args[i], kExecTask)) {
            choice.StartMode = kStartCreateOnly;
            // "-ExecTask Weekly" names the task Weekly, but in "-ExecTask -RegCleaner" the next
            // argument is a switch and the name stays empty. Only the first -ExecTask counts.
            if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-'))
                choice.TaskName = args[i + 1];
            break;
        }
    return choice;
}

TNillForm::TNillForm(QWidget* parent) : TDefaultForm(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("NillForm");
    setGeometry(-2001, -2001, 0, 0);
    // While this form is the main window it counts as visible, but being disabled it is passed
    // over when the messaging manager looks for a window to take a hidden window's messages.
    setEnabled(false);
    setWindowTitle(QString());
    for (QTimer* t : {&CloseTimer, &TerminateTimer}) {
        t->setInterval(100);
        t->setSingleShot(true);
    }
    connect(&CloseTimer, &QTimer::timeout, this, &TNillForm::CloseTimerTimer);
    connect(&TerminateTimer, &QTimer::timeout, this, &TNillForm::TerminateTimerTimer);
    FormCreated();
}

void TNillForm::FormShow() {
    // Shown once; a second show event (a re-shown window) starts nothing.
    if (shown_) return;
    // Set before the work below, because the tutorial loop processes events and could deliver
    // another show event in the middle of it.
    shown_ = true;
    dFormShow(this);
    Environment.RunMode = 0;
    CreateFormById(formid::MainForm);
    TSettingsManager* settings = AppObjects.Settings.get();
    if (settings && FormClassRegistered(formid::Tutorial) &&
        settings->ReadBool("Misc", "ShowOnce", "Tutorial", true)) {
        ShowFormById(formid::Tutorial, -1);
        // The command line waits until the tutorial is closed.
        while (FormVisibleById(formid::Tutorial) && Environment.RunMode != 1) {
            QThread::msleep(100);
            // The loop blocks the GUI thread, so without this call the tutorial could neither
            // paint nor be closed. RunMode 1 ends the wait as well.
            QCoreApplication::processEvents();
        }
        settings->Flush();
    }
    ExtractSwitchText();
    const TSwitchChoice choice = SwitchesToFormId();
    CoreLog("NillForm: switches \"" + GlobalVars.SwitchText + "\", form " +
            std::to_string(choice.FormId) + ", mode " + std::to_string(choice.StartMode));
    if (choice.FormId != 0) {
        CreateFormById(choice.FormId);
        // Has to happen before CloseTimer fires: closeEvent ends the program if this form is still
        // the main window by then.
        SetApplicationMainForm(FormById(choice.FormId));
    }
    if (!StartGate(Environment.ConfigDir, choice.StartMode)) {
        // Ending through the timer lets this show event return before the form is closed.
        TerminateTimer.start();
        return;
    }
    if (choice.FormId != 0 && Environment.RunMode != 1) {
        if (choice.StartMode == kStartShow) {
            ShowFormById(choice.FormId, -1);
            CloseTimer.start();
        } else {
            // Nothing here runs tasks, and a hidden window would never let
            // the run end: it ends once its window exists.
            CreateFormById(choice.FormId);
            CoreLog("NillForm: -ExecTask \"" + choice.TaskName + "\" has no task runner; ending");
            TerminateTimer.start();
        }
        return;
    }
    CloseTimer.start();
    TerminateApplication(2);
}

void TNillForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // Still the main window: the switch named a window that does not exist.
    if (ApplicationMainWindow() == this) TerminateApplication(2);
}

void TNillForm::CloseTimerTimer() {
    CloseTimer.stop();
    close();
}

void TNillForm::TerminateTimerTimer() {
    TerminateTimer.stop();
    close();
    // Needed besides close, whose event handler ends the program only while this form is the main
    // window.
    TerminateApplication(2);
}

void CreateNillForm() {
    if (TheNillForm()) return;
    auto* form = new TNillForm();
    TheNillForm() = form;
    // Must come before show, since FormShow gives the role to the chosen window and a later call
    // would take it back.
    SetApplicationMainWindow(form);
    form->show();
}

TNillForm* NillForm() {
    return TheNillForm().data();
}

void InstallWindowFramework() {
    CoreHooks.CreateFirstWindow = CreateNillForm;
    CoreHooks.CreateListSorter = [] {
        auto sorter = std::make_shared<TListViewSorter>();
        // Read for each new sorter, so a list created later picks up the format in force at that
        // time.
        sorter->SetDateFormat(ReadDateFormat());
        return sorter;
    };
    CoreHooks.CloseFirstAndMainWindow = [] {
        if (TNillForm* form = NillForm()) {
            // Both timers are stopped first, as deletion is deferred and one could still fire. The
            // form is hidden rather than closed, which keeps closeEvent from calling
            // TerminateApplication during shut-down.
            form->CloseTimer.stop();
            form->TerminateTimer.stop();
            form->hide();
            form->deleteLater();
        }
        FreeAllForms();
    };
    ShowFormByIdHook = [](int formId) { ShowFormById(formId, -1); };
}
