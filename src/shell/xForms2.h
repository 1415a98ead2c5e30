#pragma once
// Every window is known by its form id and is created, found, shown, centred
// and closed through here. Creating a window gives it the common furniture
// (standard menus with their command tags, snapped button rows); showing it
// first applies the common look of the "Interface" settings. The windows of
// the subsystems register their classes at start-up; an id without a
// registered class has no window. GUI thread only.
#include <QPointer>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QAction;
class QObject;
class QWidget;
class TSuperListView;

// The form ids of the program's windows.
namespace formid {
inline constexpr int MainForm = 1;
inline constexpr int RegManager = 2;
inline constexpr int RegCleaner = 3;
inline constexpr int RegView = 8;
inline constexpr int Search = 14;
inline constexpr int About = 18;
inline constexpr int BackupTool = 23;
inline constexpr int CustRestore = 27;
inline constexpr int ScanReport = 88;
inline constexpr int CustFix = 89;
inline constexpr int InternetUpdate = 92;
inline constexpr int StartupManager = 95;
inline constexpr int NewStartup = 96;
inline constexpr int SoftwareManager = 101;
inline constexpr int CustRemove = 102;
inline constexpr int RegCompact = 105;
inline constexpr int Tutorial = 106;
inline constexpr int RegCleanerResults = 112;
inline constexpr int CustFix2 = 122;
} // namespace formid

// The window class of a form id ("TMainForm"); empty for an id without one.
std::string_view FormClassName(int formId);
// The ids of the table, in rising order.
const std::vector<int>& KnownFormIds();

// Makes the window of a form id; the window's class name is the id's.
using TFormFactory = std::function<QWidget*()>;
void RegisterFormClass(int formId, TFormFactory create);
bool FormClassRegistered(int formId);
// Forgets every class and closes and frees every window (shut-down, tests).
void ClearFormRegistry();
// Frees every window but keeps the classes.
void FreeAllForms();

QWidget* FormById(int formId);
bool FormExistsById(int formId);
bool FormVisibleById(int formId);
std::string FormCaptionById(int formId);
// The id of a window; 0 when it is none of the table.
int FormIdOf(const QWidget* window);
TSuperListView* ListViewOfForm(int formId);

void CreateFormById(int formId);
// Creates when needed, styles, centres and shows; true when shown.
bool ShowFormById(int formId, int centreOnId = -1);
void CloseFormById(int formId);
void CentreOnForm(int formId, int otherId);

// The single visible, enabled start button of a window, or null.
QAbstractButton* FindDefaultButton(QWidget* window);
bool IsWorkingPanel(const QObject* component);
void ApplyWindowLook(QWidget* window);
void BuildStandardMenus(int formId);
void AlignButtonRows(int formId);

// The command tag base of a window's standard menus; -1 without one.
int MenuTagBase(int formId);
// The handler of every standard menu item: the main window's menu handler.
extern std::function<void(QAction* item)> MainMenuClickHandler;
// The command tag of a menu item (the "Tag" property).
int MenuTag(const QAction* item);

// One button as the row snapping sees it.
struct TButtonBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    const void* Parent = nullptr;
    int ParentWidth = 0, ParentHeight = 0;
    std::string Caption;
};
// Pulls neighbouring buttons together and gives the usual ones the height 32.
void SnapButtonRows(std::vector<TButtonBox>& buttons);
