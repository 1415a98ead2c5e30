#pragma once
// The main window (form 1): the launcher with the icon grid of the tools, its
// menus (file, language, Windows shortcuts, tools, help), desktop shortcuts
// that start a tool by its switch, the one-off access checks, the file-cache
// rebuild, and the click handler of the standard menus of every tool window.
// The tables behind it are plain functions. GUI thread only.
#include "DefaultActionsUnit.h"
#include "FileCacheCreatorUnit.h"
#include "GUIMenuUnit.h"
#include "ShellThreadsUnit.h"
#include "StringList.h"

#include <QTimer>

#include <memory>
#include <string>
#include <string_view>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

// The tools the icon grid shows, in order.
inline constexpr int kGridToolCodes[] = {1, 2, 3, 4, 8};
inline constexpr int kDesktopShortcutTag = 666;

// The window a tool code opens (-1: none) and its extra tip (0: none).
struct TToolTarget {
    int FormId = -1;
    int ExtraTip = 0;
};
TToolTarget ToolTarget(int toolCode, bool diskWiperShown);

// The window and function number of a standard menu entry's Tag; FormId 0
// for a Tag below 100.
struct TMenuCommand {
    int FormId = 0;
    int Function = 0;
};
TMenuCommand MenuCommandOfTag(int tag);

// The shortcut of the i-th tool of the Tools menu: Ctrl+F1.. Ctrl+F12, then
// Ctrl+Shift+F1 ...
QKeySequence ToolsMenuShortcut(int position);

// The SystemShortcuts code of a Shortcuts menu Tag (-1: a drive entry);
// -1 for a Tag that has none.
int SystemShortcutCode(int menuTag);
// "C:\" for a drive entry's caption ("&C :\ - DATA"); empty when none.
std::string DriveRootOfCaption(std::string_view caption);
// The language file named between the first "(" and the next ")" of a
// language entry's hint, trimmed.
std::string LanguageFileOfHint(std::string_view hint);
// The first of the known anti-virus programs that a line of the process
// list holds (ignoring case); empty when none.
std::string FindAntiVirusProgram(const TStringList& processes);

// A text of the "mainform" section that the string table does not hold,
// from the current language file or else the built-in English one.
std::string MainFormText(std::string_view key);

class TMainForm : public TDefaultForm, public TMainWindowLink, public TFileCacheBuildHost {
    Q_OBJECT
  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The hooks of the shared create, show and hide routines.
    void MainFormOnCreate();
    void MainFormOnShow();
    void MainFormOnHide();

    void OnGUIclick(int toolCode);
    void UpdateToolsMenu();
    void ToolsMenuClickHandler(QAction* item);
    void ToolsMenuClickHandler2(QAction* item);
    void ControlPanel1Click(QAction* item);
    void SystemShortcuts(int code, const std::string& parameter);
    void LangMenuClickHandler(QAction* item);
    void MainMenuClickHandler(QAction* item);
    void SystemAccessChecks();
    bool ReCreateFileCaches(bool force);
    void RemoveBtnClick();
    // Stops and joins the file-cache walkers (shut-down).
    void StopFileCacheBuild();
    void FreeIconGrid();
    // The grid's captions and hints and the Tools menu in the new language.
    void Retranslate();

    // TMainWindowLink
    QWidget* MainWindow() override { return this; }
    TGUIMenu* IconGrid() override { return grid_.get(); }
    void ClearDrivesMenu() override;
    void AddDrivesMenuItem(const std::string& caption) override;
    void ResetLanguageMenu() override;
    int LanguageMenuCount() override;
    void AddLanguageMenuItem(const std::string& caption, const std::string& hint, bool checked,
                             const std::string& iconFile, int imageIndex) override;
    void HideLanguageMenu() override;

    // TFileCacheBuildHost
    TDateTime Now() override;
    bool AskRebuild() override;
    void BuildStarted(int threads) override;
    void DriveDone(int done, int started, const std::string& rootFolder) override;
    void BuildEnded(bool aborted, bool saved) override;
    void KeepAlive() override;

    QMenuBar* MainMenu = nullptr;
    QMenu* File1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Backups1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Language1 = nullptr;
    QMenu* Show1 = nullptr;
    QMenu* Shortcuts1 = nullptr;
    QMenu* Drives1 = nullptr;
    QMenu* Tools1 = nullptr;
    QMenu* Addshortcuttodesktop1 = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* Settings2 = nullptr;
    QAction* Backups2 = nullptr;
    QMenu* Shortcuts2 = nullptr;
    QMenu* Tools2 = nullptr;
    QAction* Exit2 = nullptr;
    QFrame* WorkingPanel = nullptr;
    QLabel* WorkingInfoLbl = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* AbortBtn = nullptr;
    QTimer FileCacheUpdater;
    QTimer ScreenUpdateTimer;
    QTimer SystemAccessTimer;
    TFileCacheBuilder* FileCacheBuilder() { return builder_.get(); }
    bool SystemChecksDone = false;

  protected:
    void FormShow() override;
    void FormActivate() override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void BuildConnections();
    QAction* AddShortcutEntry(QMenu* menu, const char* name, const char* caption, int tag);
    void PopupMenuPopup();
    void SystemAccessTimerTimer();
    void FileCacheUpdaterTimer();
    void ScreenUpdateTimerTimer();
    void FitGrid();
    void CheckCacheAges();
    void ShowNotAvailable(const std::string& what);
    std::string ToolCaption(int toolCode) const;

    std::unique_ptr<TGUIMenu> grid_;
    TGUIImageList images_;
    std::unique_ptr<TFileCacheBuilder> builder_;
    int screenTicks_ = 0;
};

// The main window, when it exists.
TMainForm* MainForm();
// Registers form 1 with its hooks, the standard menus' click handler and
// the shut-down steps that concern it.
void RegisterMainForm();
