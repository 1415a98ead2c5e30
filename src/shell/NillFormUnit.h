#pragma once
// The invisible first window: when shown it creates the main window, shows
// the first-run tutorial once, reads the command line, creates the window the
// switch names, makes it the application's main window, shows it (or only
// creates it for "-ExecTask") and closes itself 100 ms later. The command-line
// routines are plain functions. GUI thread only.
#include "DefaultActionsUnit.h"

#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

// Start modes of a switch.
inline constexpr int kStartShow = 0;
inline constexpr int kStartCreateOnly = 2;

struct TSwitchChoice {
    int FormId = 1;
    int StartMode = kStartShow;
    std::string TaskName; // after "-ExecTask"; empty when none
};

// The arguments after the program's own path, as the system split them.
void SetCommandLineArguments(std::vector<std::string> arguments);
const std::vector<std::string>& CommandLineArguments();

// Fills GlobalVars.CommandLine (the program and its arguments) and
// GlobalVars.SwitchText (the arguments from the first that begins with "-").
void ExtractSwitchText();
// True when one argument is the switch, ignoring case. The program's own
// path never counts, whatever its folders are named.
bool HasSwitch(std::string_view switchText);
// The command-line switch of a tool code 1 to 22 ("-RegCleaner"); empty
// for any other code.
std::string_view ToolSwitchText(int toolCode);
// The form id of the last switch of the table found, and the start mode.
TSwitchChoice SwitchesToFormId();

class TNillForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TNillForm(QWidget* parent = nullptr);

    QTimer CloseTimer;
    QTimer TerminateTimer;

  protected:
    void FormShow() override;
    // No close query of its own: closing it only ends the loop while it is
    // still the application's main window.
    void FormCloseQuery(bool& canClose) override { canClose = true; }
    void closeEvent(QCloseEvent* event) override;

  private:
    void CloseTimerTimer();
    void TerminateTimerTimer();
    bool shown_ = false;
};

// Creates the first window (start-up step 4) and shows it.
void CreateNillForm();
TNillForm* NillForm();

// Plugs the first window, the list sorter and the window registry into
// start-up and shut-down (CoreHooks) before MainBlock runs.
void InstallWindowFramework();
