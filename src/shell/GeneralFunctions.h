#pragma once
// Routines over the system's services and common window chores: privileges,
// an HTTP GET, ending and starting programs, shutting the Windows system down
// (Wine's session of the prefix, never the host), clicking and focusing
// controls safely, selecting rows of lists and trees, gradients and control
// placement. GUI thread only, except SetPrivilege and HttpGetText.
#include "WinTypes.h"

#include <QColor>
#include <QCursor>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QAction;
class QPainter;
class QRect;
class QTabBar;
class QTabWidget;
class QTreeView;
class QWidget;
class TSuperListView;

// The file name of a Windows or host path ("C:\\a\\b.exe" -> "b.exe").
std::string FileNameOfPath(std::string_view path);

// mode 0 disables, 1 enables. True at once outside the NT family.
bool SetPrivilege(std::string_view name, int mode);

// The text is emptied; true only for an answer with status 200 that came whole
// within the time limit and the size cap (text cut at each block's first zero
// byte, as the answer is read as text).
bool HttpGetText(std::string_view url, std::string& text);

// Ends the first process whose file name or whole program path equals the
// name (ignoring case). True when one was ended.
bool TerminateProcessByName(std::string_view name);

// The file with the default verb and the parameters, shown. False when it
// could not be started.
bool ExecuteFile(std::string_view file, std::string_view parameters);
// A file, folder or address with the verb "open".
bool ShellOpen(std::string_view target);

// Starts the program and waits, processing messages, until it has ended and
// no more copies of it run than before the start (an installer that starts
// itself again is waited for too), or until `maxWaitMs` passed.
inline constexpr std::uint32_t kRunAndWaitLimitMs = 60u * 60u * 1000u;
bool RunAndWait(std::string_view programPath, std::uint32_t maxWaitMs = kRunAndWaitLimitMs);

// Asks the Windows system to end its session with the EWX_ flags; the
// shutdown privilege is enabled first on Windows 2000 and later.
bool ShutDownWindows(win::UINT flags);

// A string value, the key made when missing. True when written.
bool WriteRegistryString(win::HKEY root, std::string_view key, std::string_view name,
                         std::string_view text);

void ClickIfEnabled(QAbstractButton* button);
void ClickMenuItemIfEnabled(QAction* item);
// Shows the control's tab page and gives it the focus when it and every
// parent can take it; check boxes and radio buttons are never focused.
void SafeFocus(QWidget* control);

enum TSelectCommand {
    scAll = 0,
    scNone = 1,
    scInvert = 2,
    scHighlighted = 3,
    scImage4 = 4,
    scImage3 = 5,
    scImage2 = 6,
};
void SelectListItems(TSuperListView* list, int command);
// Command 0 selects every node below the top level, 2 inverts that, others
// clear the selection; grouped, a second-level node counts only with
// children.
void SelectTreeNodes(QTreeView* tree, int command, bool grouped);

// One-pixel lines across the rectangle blend each pair of neighbouring
// colours; fewer than two colours draw nothing.
void DrawGradient(QPainter& painter, const QRect& rect, bool horizontal,
                  const std::vector<QColor>& colours);

// The position of the last checked one, -1 when none; null entries allowed.
int CheckedRadioIndex(const std::vector<QAbstractButton*>& options);
void SetCheckedByIndex(int index, const std::vector<QAbstractButton*>& boxes);

// The first of a and b that is a window, else the same for their parents.
QWidget* FindParentForm(QWidget* a, QWidget* b);
void SetCursorAll(QWidget* window, const QCursor& cursor);
int MaxControlWidth(const std::vector<QWidget*>& controls);
void SetControlsLeft(const std::vector<QWidget*>& controls, int left);
// The height of the tab row(s).
int TabHeaderHeight(const QTabWidget* tabs);
int TabHeaderHeight(const QTabBar* tabs);
