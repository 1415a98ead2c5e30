/*
 * Runs the program's main window: a menu bar, a grid of tool buttons, a context menu and a
 * progress panel for the file cache build. RegisterMainForm supplies the factory and the show and
 * hide hooks; the constructor builds widgets, menus and connections in that order, and the first
 * MainFormOnShow adds the grid, from which the Tools menus are then derived. Grid clicks and Tools
 * entries meet in OnGUIclick, which turns a tool code into a form id. The window hands itself to
 * the cache builder and must stop it before it goes away. Small tables near the top translate tags
 * and codes.
 */
#include "MainFormUnit.h"

#include "AnsiText.h"
#include "BigIni.h"
#include "CoreUnit.h"
#include "DebugLog.h"
#include "FileToolsUnit.h"
#include "GeneralFunctions.h"
#include "GeneralUseRoutines.h"
#include "HostFileIo.h"
#include "InfoToolsUnit.h"
#include "ListViewSorter.h"
#include "MessagePump.h"
#include "MessagingManagerUnit.h"
#include "NillFormUnit.h"
#include "QtText.h"
#include "SettingsManagerUnit.h"
#include "ShortcutWriterUnit.h"
#include "StringToolsUnit.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"
#include "ViewFormFunctionsUnit.h"
#include "xForms2.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Returned by reference so that the constructor can set it. The QPointer turns null by itself when
// the window is destroyed, which MainForm() passes on to its callers.
QPointer<TMainForm>& TheMainForm() {
    static QPointer<TMainForm> form;
    return form;
}

TSettingsManager* Settings() {
    return AppObjects.Settings.get();
}

// Before the settings manager exists, or after it is gone, the fallback is the answer, so callers
// need no check of their own.
bool ReadSetting(std::string_view store, std::string_view section, std::string_view key,
                 bool fallback) {
    TSettingsManager* s = Settings();
    return s ? s->ReadBool(store, section, key, fallback) : fallback;
}

TMessagingManager* Messaging() {
    return AppObjects.Messaging.get();
}

// Handles waiting events at once. Slots can therefore run in the middle of the calling method,
// which must expect its state to have changed afterwards.
void Pump() {
    QCoreApplication::processEvents();
}

// A menu entry's caption as the user reads it.
std::string CaptionOf(const QAction* item) {
    std::string text = FromQString(item->text());
    std::erase(text, '&');
    return text;
}

void SetTag(QObject* o, int tag) {
    o->setProperty("Tag", tag);
}

// Form ids by tool code 1 to 22.
constexpr std::array<int, 22> kToolFormIds = {101, 95, 2, 3,   4,   5,  7,  105, 104, 16, 15,
                                              90,  10, 9, 100, 103, 93, -1, 110, 12,  13, 24};

constexpr std::string_view kAntiVirusPrograms[] = {"avgnt.exe", "rtvscan.exe", "Navapsvc.exe",
                                                   "bdss.exe",  "ashServ.exe", "vptray.exe",
                                                   "fssm32.exe"};

constexpr std::string_view kRegistryTestKeys[] = {
    "HKEY_LOCAL_MACHINE\\Software\\",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\",
    "HKEY_CURRENT_USER\\Software\\",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\",
};

} // namespace

// --- The tables ---------------------------------------------------------------

TToolTarget ToolTarget(int toolCode, bool diskWiperShown) {
    // Codes outside the table give a default target. Code 8 reads index 7 and yields form 105;
    // code 18 has the entry -1 in place of a form id.
    if (toolCode < 1 || toolCode > 22) return {};
    TToolTarget t{kToolFormIds[static_cast<std::size_t>(toolCode - 1)], 0};
    // The caller passes whether form 94 is visible; while it is, tool 17 gets -1 instead of its
    // form 93.
    if (toolCode == 17 && diskWiperShown) t.FormId = -1;
    switch (toolCode) {
    case 3:
        t.ExtraTip = 3;
        break;
    case 14:
        t.ExtraTip = 1;
        break;
    case 16:
        t.ExtraTip = 2;
        break;
    case 17:
        t.ExtraTip = 4;
        break;
    default:
        break;
    }
    return t;
}

TMenuCommand MenuCommandOfTag(int tag) {
    static constexpr std::array<int, 17> kIds = {2,   8,   9,  11,  7,   23,  24,  27, 1,
                                                 101, 102, 95, 103, 105, 107, 109, 13};
    // Tags are a form's range times 100 plus a function. Below 100 there is no range, so the form
    // id is 0, which MainMenuClickHandler refuses.
    if (tag < 100) return {0, tag};
    if (tag >= 1800) return {112, tag - 1800};
    const int range = tag / 100; // 1 .. 17
    // Tag 203 lies in range 2, so it means form 8 with function 3. The two checks above keep range
    // within 1 to 17, the size of the table.
    return {kIds[static_cast<std::size_t>(range - 1)], tag - range * 100};
}

QKeySequence ToolsMenuShortcut(int position) {
    // Position 0 gives Ctrl+F1, 11 gives Ctrl+F12, and 12 starts again at F1 with Shift added.
    // From 24 on the keys would repeat.
    const int key = Qt::Key_F1 + position % 12;
    const int modifiers = position >= 12 ? (Qt::CTRL | Qt::SHIFT) : Qt::CTRL;
    return QKeySequence(modifiers | key);
}

int SystemShortcutCode(int menuTag) {
    static constexpr std::array<int, 17> kCodes = {0, 2, 1,  4,  5,  6,  7,  12, 13,
                                                   8, 9, 10, 11, 14, 15, 16, 17};
    // The entries of the drives menu share the tag -1; they are told apart by their captions.
    if (menuTag == -1) return 3;
    if (menuTag < 1 || menuTag > 17) return -1;
    // Menu tags and command codes run in different orders: tag 8 (Notepad) becomes 12, and tag 10
    // (Minimize All) becomes 8.
    return kCodes[static_cast<std::size_t>(menuTag - 1)];
}

std::string DriveRootOfCaption(std::string_view caption) {
    std::string text;
    for (char c : caption)
        if (c != '&') text += c;
    text = Trim(text);
    if (text.empty()) return {};
    // Only the first character counts, so "&C: Data" gives "C:\". The accelerator mark has to go
    // first, or it would be taken for the drive.
    return std::string(1, text[0]) + ":\\";
}

// Takes the file name out of the brackets in a menu hint: "Name (abc.txt)" gives "abc.txt". A
// missing bracket gives an empty string.
std::string LanguageFileOfHint(std::string_view hint) {
    const std::size_t open = hint.find('(');
    if (open == std::string_view::npos) return {};
    const std::size_t close = hint.find(')', open + 1);
    if (close == std::string_view::npos) return {};
    return Trim(hint.substr(open + 1, close - open - 1));
}

std::string FindAntiVirusProgram(const TStringList& processes) {
    // The program list is the outer loop, so with several matches its order decides, not that of
    // the processes. The result is the name from the list, or empty when none matches.
    for (std::string_view name : kAntiVirusPrograms)
        for (int i = 0; i < processes.Count(); ++i)
            if (FindSubText(name, processes[i], 1, 0) > 0) return std::string(name);
    return {};
}

std::string MainFormText(std::string_view key) {
    std::string text;
    if (AppObjects.Translator && !AppObjects.Translator->UsesBuiltInEnglish())
        text = AppObjects.Translator->LookupString("mainform." + std::string(key));
    // Falls back to the built-in English text when there is no translator, when it uses English
    // anyway, or when the language file lacks the key. That text is parsed once, on the first such
    // call.
    if (text.empty()) {
        static const TBigIniFile english = [] {
            TBigIniFile ini;
            ini.SetText(BuiltInEnglishText());
            return ini;
        }();
        text = CleanLanguageValue(english.ReadString("mainform", key, ""));
    }
    return text;
}

// --- The window ------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent) : TDefaultForm(parent) {
    TheMainForm() = this;
    SetMainWindowLink(this);
    BuildControls();
    BuildMenus();
    // Comes last of the three because it connects the button from BuildControls and the actions
    // from BuildMenus, which itself needs the menu bar made first.
    BuildConnections();
    SystemChecksDone = false;
    FormCreated();
}

TMainForm::~TMainForm() {
    // The builder holds a reference to this window, so its threads must have ended before the
    // members are destroyed.
    StopFileCacheBuild();
    // The link is cleared only while it still points here, so a newer main window keeps its own.
    if (MainWindowLink() == this) SetMainWindowLink(nullptr);
}

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setWindowTitle(ToQString(ApplicationTitle));
    resize(520, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    layout->setMenuBar(MainMenu);
    layout->addStretch();

    // The panel is not part of the layout: it floats over the grid at a fixed size, and
    // resizeEvent keeps it centred.
    WorkingPanel = new QFrame(this);
    WorkingPanel->setObjectName("WorkingPanel");
    WorkingPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    WorkingPanel->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(WorkingPanel);
    WorkingInfoLbl = new QLabel(WorkingPanel);
    WorkingInfoLbl->setObjectName("WorkingInfoLbl");
    WorkingInfoLbl->setWordWrap(true);
    ProgressBar = new QProgressBar(WorkingPanel);
    ProgressBar->setObjectName("ProgressBar");
    AbortBtn = new QPushButton(WorkingPanel);
    AbortBtn->setObjectName("AbortBtn");
    panelLayout->addWidget(WorkingInfoLbl);
    panelLayout->addWidget(ProgressBar);
    panelLayout->addWidget(AbortBtn, 0, Qt::AlignRight);
    WorkingPanel->resize(360, 120);
    WorkingPanel->hide();

    // Intervals only; the timers are started later by CheckCacheAges, MainFormOnShow and FormShow.
    // Their handlers stop them again, so none runs for good.
    FileCacheUpdater.setInterval(2000);
    ScreenUpdateTimer.setInterval(200);
    SystemAccessTimer.setInterval(1000);
    images_ = LoadToolImages(32, devicePixelRatioF());
}

// Adds an entry whose tag is its sole link to a command: ControlPanel1Click looks the tag up in
// SystemShortcutCode. The tag must therefore be one that table knows.
QAction* TMainForm::AddShortcutEntry(QMenu* menu, const char* name, const char* caption, int tag) {
    auto* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    SetTag(item, tag);
    connect(item, &QAction::triggered, this, [this, item] { ControlPanel1Click(item); });
    return item;
}

void TMainForm::BuildMenus() {
    auto topMenu = [this](const char* name, const char* caption) {
        auto* menu = new QMenu(QString::fromLatin1(caption), MainMenu);
        menu->setObjectName(QString::fromLatin1(name));
        MainMenu->addMenu(menu);
        return menu;
    };
    // Captions are those of the layout; the language file replaces them.
    File1 = topMenu("File1", "File");
    Settings1 = File1->addAction("Program settings");
    Settings1->setObjectName("Settings1");
    Settings1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Backups1 = File1->addAction("Backup tool");
    Backups1->setObjectName("Backups1");
    Backups1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    File1->addSeparator();
    Exit1 = File1->addAction("Exit");
    Exit1->setObjectName("Exit1");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Language1 = topMenu("Language1", "Language");
    // Stays hidden until ResetLanguageMenu shows it for filling.
    Language1->menuAction()->setVisible(false);
    Show1 = topMenu("Show1", "Show");
    Show1->addAction("All tools")->setObjectName("Alltools1");

    Shortcuts1 = topMenu("Shortcuts1", "Shortcuts");
    AddShortcutEntry(Shortcuts1, "ControlPanel1", "Control Panel", 1);
    AddShortcutEntry(Shortcuts1, "MyComputer1", "My Computer", 2);
    AddShortcutEntry(Shortcuts1, "Explorer1", "Explorer", 3);
    // Filled by the drives-menu thread; unnamed, so that no translation
    // replaces the drives' captions.
    Drives1 = Shortcuts1->addMenu("Drives");
    Shortcuts1->addSeparator();
    auto subMenu = [this](const char* name, const char* caption) {
        QMenu* menu = Shortcuts1->addMenu(QString::fromLatin1(caption));
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    QMenu* systemTools = subMenu("SystemTools1", "System Tools");
    AddShortcutEntry(systemTools, "Findfilesorfolder1", "Find files or folder", 4);
    AddShortcutEntry(systemTools, "DiskDefragmenter1", "Disk Defragmenter", 5);
    AddShortcutEntry(systemTools, "SystemInformation1", "System Information", 6);
    QMenu* accessories = subMenu("Accessories1", "Accessories");
    AddShortcutEntry(accessories, "RegEdit1", "RegEdit", 7);
    AddShortcutEntry(accessories, "Notepad1", "Notepad", 8);
    AddShortcutEntry(accessories, "Wordpad1", "Wordpad", 9);
    AddShortcutEntry(accessories, "Calculator1", "Calculator", 17);
    QMenu* windows = subMenu("Windows1", "Windows");
    AddShortcutEntry(windows, "MinimizeAll1", "Minimize All", 10);
    AddShortcutEntry(windows, "UndoMinimizeAll1", "Undo Minimize All", 11);
    AddShortcutEntry(windows, "ilehorizontally1", "Tile horizontally", 12);
    AddShortcutEntry(windows, "ileVertically1", "Tile Vertically", 13);
    Shortcuts1->addSeparator();
    AddShortcutEntry(Shortcuts1, "CommandPrompt1", "Command Prompt", 14);
    AddShortcutEntry(Shortcuts1, "Run1", "Run...", 15);
    AddShortcutEntry(Shortcuts1, "Shutdown1", "Shutdown...", 16);

    Tools1 = topMenu("Tools1", "Tools");
    // Must remain the first entry of Tools1: UpdateToolsMenu and PopupMenuPopup both start at
    // index 1 to leave it alone.
    Addshortcuttodesktop1 = Tools1->addMenu("Add shortcut to Desktop");
    Tools1->addSeparator();

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // Captions here are placeholders; PopupMenuPopup copies the current ones from the menu bar
    // each time the menu opens.
    Settings2 = PopupMenu->addAction("Program settings");
    Backups2 = PopupMenu->addAction("Backup tool");
    PopupMenu->addSeparator();
    Shortcuts2 = PopupMenu->addMenu("Shortcuts");
    Tools2 = PopupMenu->addMenu("Tools");
    PopupMenu->addSeparator();
    Exit2 = PopupMenu->addAction("Exit");
}

void TMainForm::BuildConnections() {
    auto showOrHide = [this](int formId, QAction* item) {
        // Shows a form and hides the main window only if that worked and the user wants it. If the
        // form's class isn't registered, a message names the menu entry instead.
        const bool shown = ShowFormById(formId, -1);
        if (!FormClassRegistered(formId)) ShowNotAvailable(CaptionOf(item));
        if (shown && ReadSetting("Interface", "Settings", "MainFormAutoHide", true)) hide();
    };
    connect(Backups1, &QAction::triggered, this,
            [this, showOrHide] { showOrHide(formid::BackupTool, Backups1); });
    // The context menu triggers the File menu's action rather than repeating its work, so both
    // take the same path.
    connect(Backups2, &QAction::triggered, Backups1, &QAction::trigger);
    connect(Settings1, &QAction::triggered, this,
            [this, showOrHide] { showOrHide(22, Settings1); });
    connect(Settings2, &QAction::triggered, Settings1, &QAction::trigger);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(Exit2, &QAction::triggered, this, &QWidget::close);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TMainForm::PopupMenuPopup);
    connect(AbortBtn, &QPushButton::clicked, this, &TMainForm::RemoveBtnClick);
    connect(&SystemAccessTimer, &QTimer::timeout, this, &TMainForm::SystemAccessTimerTimer);
    connect(&FileCacheUpdater, &QTimer::timeout, this, &TMainForm::FileCacheUpdaterTimer);
    connect(&ScreenUpdateTimer, &QTimer::timeout, this, &TMainForm::ScreenUpdateTimerTimer);
    // When the program becomes active again, the grid is fitted anew for a few timer ticks.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) ScreenUpdateTimer.start();
    });
}

std::string TMainForm::ToolCaption(int toolCode) const {
    // The grid has the captions as shown; before it exists or after it is freed, the translation
    // is asked directly.
    return grid_ ? grid_->GetButton(toolCode).Caption : Translation(lng::MainTools, toolCode);
}

void TMainForm::ShowNotAvailable(const std::string& what) {
    if (TMessagingManager* m = Messaging())
        m->ShowInfo(this, FormatNumbered(MainFormText("NotAvailable"), what));
}

// --- Create, show, hide --------------------------------------------------------------

void TMainForm::MainFormOnCreate() {
    // Made once, and only when both settings and file cache exist. Otherwise builder_ stays null,
    // which the methods using it check for.
    if (!builder_ && Settings() && AppObjects.FileCache)
        builder_ = std::make_unique<TFileCacheBuilder>(
            *Settings(), *AppObjects.FileCache, Environment.CacheDir + "FileCache.dat", *this);
    ProductInfo.ProgVersion = std::string(kLangProgVersion);
    ProductInfo.ProductTitle = ProductInfo.ProductName = std::string(ApplicationTitle);
    ProductInfo.AboutLine1 = "Registry cleaner, managers and backups for Windows systems";
    ProductInfo.AboutLine2 = "Every change is backed up before it is made";
    ProductInfo.ProductNameAndVersion =
        ProductInfo.ProductName + " [" + ProductInfo.ProgVersion + "]";
    std::string caption = FromQString(windowTitle());
    if (Environment.DebugMode) caption += " [DebugMode]";
    SetFormCaption(this, caption);
    WorkingPanel->hide();
    // Writes a block about version, folders and system to the debug log. It needs both debug mode
    // and an open log.
    if (Environment.DebugMode && AppDebugLog) {
        auto add = [](const std::string& line) { AppDebugLog->AddAndSave(line); };
        auto yes = [](bool b) { return std::string(b ? "True" : "False"); };
        add("");
        for (int i = 0; i < 3; ++i)
            add("===");
        add(ProductInfo.ProductNameAndVersion);
        add(ProductInfo.ProgVersion);
        add("LangFile=" + Environment.LangFile);
        add("---");
        // Pairs each folder's label with a pointer to its string, so the two loops below can list
        // the paths and then whether they exist from one table.
        const std::pair<const char*, const std::string*> dirs[] = {
            {"AppDir", &Environment.AppDir},       {"BackupDir", &Environment.BackupDir},
            {"ConfigDir", &Environment.ConfigDir}, {"CacheDir", &Environment.CacheDir},
            {"LangDir", &Environment.LangDir},     {"TempDir", &Environment.TempDir},
            {"TasksDir", &Environment.TasksDir},   {"SnapshotDir", &Environment.SnapshotDir}};
        for (const auto& [name, dir] : dirs)
            add(std::string(name) + "=" + *dir);
        add("---");
        add("Exists(LangFile)=" + yes(SafeFileExists(Environment.LangFile)));
        for (const auto& [name, dir] : dirs)
            add("Exists(" + std::string(name) + ")=" + yes(SafeDirExists(*dir)));
        add("---");
        add("Valid(LangFile)=" + yes(IsValTrans(Environment.LangFile)));
        add("---");
        add("WinVer=" + std::to_string(Environment.MajorVersion) + "." +
            std::to_string(Environment.MinorVersion) + "." +
            std::to_string(Environment.BuildNumber));
        add("WinVista=" + yes(Environment.WinVista));
        add("Winv9x=" + yes(Environment.Winv9x));
        add("SysDir=" + Environment.SystemDir);
        add("WinLang=" + SystemLanguageName());
        add("CPU=" + std::to_string(GetCPUSpeedMHz()) + " MHz");
        add("FDrives=" + Environment.FixedDrives);
        add("NFDrives=" + Environment.NonFixedDrives);
        for (int i = 0; i < 3; ++i)
            add("===");
        add("");
    }
    // A width of 0 means none has been stored yet; a value the user already has is not touched.
    if (TSettingsManager* s = Settings();
        s && s->ReadInteger("Windows", "MainForm", "Width", 0) == 0)
        s->WriteInteger("Windows", "MainForm", "Width", 300);
}

void TMainForm::FormShow() {
    dFormShow(this);
    // The access checks wait for this timer, so the window can appear before they start.
    SystemAccessTimer.start();
    if (Environment.DeveloperMode || Environment.DebugMode) {
        std::string caption = FromQString(windowTitle());
        // The check for the text keeps a second show from adding another time, which would also
        // measure from the program's start.
        if (caption.find("Startup time:") == std::string::npos)
            SetFormCaption(this, caption + " Startup time: " +
                                     std::to_string(win::GetTickCount() - StartTick) + " msec");
    }
}

void TMainForm::MainFormOnShow() {
    if (TMessagingManager* m = Messaging()) {
        // The setting is inverted: "Boxes" switched on turns the info boxes off. Without a setting
        // they are used.
        m->UseInfoBoxes = !ReadSetting("Interface", "Messaging", "Boxes", false);
        m->ShowNotices = ReadSetting("Interface", "Messaging", "AdvancedData", true);
    }
    // IsWin95 stands for Windows 95 and NT 4.
    Shortcuts1->menuAction()->setVisible(!(Environment.IsWin95 || Environment.IsWin98));
    // A choice needs at least two languages, so a single entry leaves the menu hidden.
    Language1->menuAction()->setVisible(Language1->actions().size() > 1);
    // Built on the first show and kept for later ones; after FreeIconGrid the next show builds it
    // again.
    if (!grid_) {
        grid_ = std::make_unique<TGUIMenu>(this, this);
        grid_->BeginUpdate();
        grid_->SetImageList(&images_);
        grid_->SetPopupMenu(PopupMenu);
        grid_->SetPosition(0, MainMenu->sizeHint().height());
        for (int code : kGridToolCodes) {
            // The picture's index is the tool code minus one, so the images must stand in the
            // order of the codes.
            grid_->AddButton(code, code - 1, false);
            grid_->SetCaption(code, Translation(lng::MainTools, code));
            grid_->SetHint(code, Translation(lng::MainToolInfo, code));
            grid_->SetOnClick(code, [this](int id) { OnGUIclick(id); });
        }
        grid_->Resize(height(), width());
        grid_->ShowAll();
        grid_->EndUpdate();
        // Made while the window is already on screen, so shown by hand.
        if (grid_->Panel()) grid_->Panel()->show();
        // The grid panel was created after the working panel and would cover it.
        WorkingPanel->raise();
        Pump();
    }
    for (const char* privilege : {"SeBackupPrivilege", "SeRestorePrivilege"})
        if (!SetPrivilege(privilege, 1) && Messaging())
            Messaging()->ShowError(this,
                                   FormatNumbered(Translation(lng::ErrorMessages, 90), privilege));
    // Has to follow the grid's creation, since the menu takes its tools and captions from it.
    UpdateToolsMenu();
    CheckCacheAges();
    Settings1->setVisible(false);
    Settings2->setVisible(false);
    Show1->menuAction()->setVisible(false);
    FitGrid();
    ScreenUpdateTimer.start();
}

void TMainForm::CheckCacheAges() {
    TSettingsManager* s = Settings();
    if (!s) return;
    try {
        const double now = DateTimeNow();
        // The user isn't asked twice: once the builder has put the question, later shows skip the
        // age check of the file cache.
        if (builder_ && !builder_->FileCacheAsked) {
            const double created = s->ReadFloat("FileCache", "Settings", "Created", 0);
            const int maxAge = s->ReadInteger("FileCache", "Settings", "MaxAge", 15);
            // Rebuilds when the file is missing, was never stamped, or is too old. Dates count in
            // days, so with the default of 15 a cache made 16 days ago starts the timer.
            if (!SafeFileExists(Environment.CacheDir + "FileCache.dat") || created == 0 ||
                now - created > maxAge)
                FileCacheUpdater.start();
        }
        const double regManCreated = s->ReadFloat("RegManCache", "Settings", "Created", 0);
        // A missing stamp reads as 0 and makes the age huge, so the file is deleted in that case
        // too.
        if (now - regManCreated > s->ReadInteger("RegManCache", "Settings", "MaxAge", 10))
            TryDeleteFile(Environment.CacheDir + "RegManStartup.dat");
    } catch (...) {
        // A damaged stamp only costs the age check.
    }
}

void TMainForm::MainFormOnHide() {
    // The Show menu holds no tool entries, so there is nothing to write.
}

void TMainForm::FormActivate() {
    FitGrid();
    dFormActivate(this);
    if (Environment.DebugMode) ShowTip(10, this, Environment.AppDir + "DebugMode.dat");
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    TDefaultForm::resizeEvent(event);
    FitGrid();
    // Centres the panel, lifted by 12 pixels: in a 520 by 300 window the 360 by 120 panel goes to
    // x = 260 - 180 = 80 and y = 150 - 60 - 12 = 78.
    WorkingPanel->move(width() / 2 - WorkingPanel->width() / 2,
                       height() / 2 - WorkingPanel->height() / 2 - 24 / 2);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu->popup(event->globalPos());
}

void TMainForm::FitGrid() {
    // Resizes can arrive before the first show has made the grid, hence the check.
    if (grid_) grid_->Resize(height(), width());
}

void TMainForm::ScreenUpdateTimerTimer() {
    // Stops on the sixth tick, after about 1.2 seconds, or at once when the window is hidden. The
    // last tick still fits the grid below.
    if (++screenTicks_ > 5 || !isVisible()) {
        screenTicks_ = 0;
        ScreenUpdateTimer.stop();
    }
    if (grid_) {
        FitGrid();
        grid_->Relayout();
    }
}

void TMainForm::FreeIconGrid() {
    // The methods that use grid_ test it first, so the window can live on without a grid until it
    // is shown again.
    grid_.reset();
}

void TMainForm::Retranslate() {
    if (grid_)
        for (int code : kGridToolCodes) {
            grid_->SetCaption(code, Translation(lng::MainTools, code));
            grid_->SetHint(code, Translation(lng::MainToolInfo, code));
        }
    // Runs after the captions are renewed, because the menu copies them from the grid.
    UpdateToolsMenu();
}

// --- Tools ------------------------------------------------------------------------------

void TMainForm::OnGUIclick(int toolCode) {
    CoreLog("MainForm:OnGUIclick1 Code=" + std::to_string(toolCode));
    const bool autoHide = ReadSetting("Interface", "Settings", "MainFormAutoHide", true);
    // The tool is centred on the main window only if that window stays open; with auto-hide on
    // there would be nothing left to centre on.
    const int centreOn =
        !autoHide && ReadSetting("Interface", "Settings", "SmallToolAutoCenter", true)
            ? formid::MainForm
            : -1;
    // Makes the sorter forget the last view and column, so the first sort in the opened tool is
    // ascending.
    if (AppObjects.ListSorter) AppObjects.ListSorter->Reset();
    const TToolTarget target = ToolTarget(toolCode, FormVisibleById(94));
    bool allowed = true;
    // Tool 8 needs an administrator on a system that is not Windows 9x. Both refusals clear
    // allowed, which skips the form but still resets the grid's hover state below.
    if (toolCode == 8) {
        if (Environment.Winv9x) {
            Messaging()->ShowError(this, Translation(lng::ErrorMessages, 2));
            allowed = false;
        } else if (!IsAdministrator()) {
            Messaging()->ShowError(this, Translation(lng::ErrorMessages, 89));
            allowed = false;
        }
    }
    bool shown = false;
    if (allowed) {
        if (!FormClassRegistered(target.FormId)) {
            ShowNotAvailable(ToolCaption(toolCode));
        } else {
            shown = ShowFormById(target.FormId, centreOn);
            if (target.FormId != 7 && target.FormId != 104) {
                // Tool 3 shows tip 1003 and then its extra tip 3. Most tools have no extra tip,
                // which ToolTarget marks with 0.
                ShowTip(1000 + toolCode, FormById(target.FormId));
                if (target.ExtraTip) ShowTip(target.ExtraTip, FormById(target.FormId));
            }
        }
        Pump();
    }
    if (grid_) grid_->ResetHover();
    // Hides the main window only if a tool really appeared; otherwise the user would be left
    // without a window.
    if (shown && autoHide) hide();
    CoreLog("MainForm:OnGUIclick2");
}

void TMainForm::UpdateToolsMenu() {
    // The list of tools comes from the grid, so without one the menus keep their present state.
    if (!grid_) return;
    const TStringList ids = grid_->VisibleIds();
    const QList<QAction*> items = Tools1->actions();
    // Index 0 is the desktop shortcut submenu and stays. The others go through deleteLater, so an
    // action whose click is still being handled is not destroyed under its handler.
    for (int i = 1; i < items.size(); ++i) {
        Tools1->removeAction(items[i]);
        items[i]->deleteLater();
    }
    Tools1->addSeparator();
    Addshortcuttodesktop1->clear();
    CoreLog("MainForm:UpdateToolsMenu1");
    bool first = true;
    int position = 0;
    for (int i = 0; i < ids.Count(); ++i) {
        const std::string& id = ids[i];
        // std::stoi would throw on an empty or non-numeric id, so such ids are passed over.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const int code = std::stoi(id);
        const QString caption = ToQString(grid_->GetButton(code).Caption);
        QAction* tool = Tools1->addAction(caption);
        SetTag(tool, code);
        // Keys follow the position in the menu, not the tool code: when a tool is hidden, the ones
        // after it move up a key.
        tool->setShortcut(ToolsMenuShortcut(position++));
        connect(tool, &QAction::triggered, this, [this, tool] { ToolsMenuClickHandler(tool); });
        // The entry for the program itself goes in front of the tools, once. With no usable tool
        // id the submenu stays empty.
        if (first) {
            QAction* program = Addshortcuttodesktop1->addAction(ToQString(ProductInfo.ProductName));
            SetTag(program, kDesktopShortcutTag);
            connect(program, &QAction::triggered, this,
                    [this, program] { ToolsMenuClickHandler2(program); });
            SetTag(Addshortcuttodesktop1->addSeparator(), -1);
            first = false;
        }
        QAction* shortcut = Addshortcuttodesktop1->addAction(caption);
        SetTag(shortcut, code);
        connect(shortcut, &QAction::triggered, this,
                [this, shortcut] { ToolsMenuClickHandler2(shortcut); });
    }
    CoreLog("MainForm:UpdateToolsMenu2");
}

void TMainForm::ToolsMenuClickHandler(QAction* item) {
    CoreLog("MainForm:ToolsMenuClickHandler ID=" + std::to_string(MenuTag(item)));
    OnGUIclick(MenuTag(item));
}

void TMainForm::ToolsMenuClickHandler2(QAction* item) {
    const int tag = MenuTag(item);
    CoreLog("MainForm:ToolsMenuClickHandler2 ID=" + std::to_string(tag));
    const std::string program = ProgramFolder() + "Quillstone.exe";
    std::string name, description, arguments;
    if (tag == kDesktopShortcutTag) {
        name = std::string(ApplicationTitle);
        description = ProductInfo.ProductNameAndVersion;
    } else if (tag >= 1 && tag <= 22) {
        const std::string caption = ToolCaption(tag);
        // The caption becomes part of the shortcut's name and description, so a tool without one
        // gets an error and no shortcut.
        if (caption.empty()) {
            Messaging()->ShowError(this, "Internal Error tmch2");
            return;
        }
        name = "kw38 HT - " + caption;
        description = ProductInfo.ProductNameAndVersion + " - " + caption;
        // Passed on the command line of the shortcut; the entry for the program itself leaves it
        // empty.
        arguments = std::string(ToolSwitchText(tag));
    } else {
        Messaging()->ShowError(this, "Internal Error tmch2 - i=" + std::to_string(tag));
        return;
    }
    try {
        // An unknown desktop folder is raised as a link error so that it ends in the same log line
        // and message as a failed write.
        if (Environment.DesktopDir.empty()) throw EShellLinkError("no Desktop folder", 3);
        CreateShortcut(name, Environment.DesktopDir, description, program, arguments);
    } catch (const EShellLinkError& e) {
        CoreLog(std::string("MainForm: the shortcut could not be written: ") + e.what());
        Messaging()->ShowError(this, Translation(lng::ErrorMessages, 4));
        return;
    }
    Messaging()->ShowWarning(this, Translation(lng::InformationMessages, 1));
}

// --- Shortcuts to Windows' own tools ------------------------------------------------------

void TMainForm::ControlPanel1Click(QAction* item) {
    const int tag = MenuTag(item);
    const int code = SystemShortcutCode(tag);
    // Tags outside the table give -1 and are dropped without a message.
    if (code < 0) return;
    // Only a drive entry sends its caption along, as the drive letter is read from it.
    SystemShortcuts(code, tag == -1 ? FromQString(item->text()) : std::string());
}

// Carries out one command code: 3 opens a drive, 8 to 11 arrange windows, and the rest start a
// program or a shell dialog. A failed start ends in one common message.
void TMainForm::SystemShortcuts(int code, const std::string& parameter) {
    CoreLog("MainForm:SystemShortcuts Shortcut=" + std::to_string(code) + ", Par=" + parameter);
    static constexpr std::pair<int, std::string_view> kPrograms[] = {
        {0, "control.exe"},  {1, "explorer.exe"}, {2, "explorer.exe"}, {4, "explorer.exe"},
        {5, "dfrg.msc"},     {6, "msinfo32.exe"}, {7, "RegEdit.exe"},  {12, "Notepad.exe"},
        {13, "Wordpad.exe"}, {14, "Cmd.exe"},     {17, "Calc.exe"}};
    // The run and shut-down dialogs of the system's shell.
    static constexpr std::pair<int, std::string_view> kShellDialogs[] = {{15, "shell32.dll,#61"},
                                                                         {16, "shell32.dll,#60"}};
    bool ok = true;
    if (code == 3) {
        const std::string root = DriveRootOfCaption(parameter);
        // An empty caption yields no root; ShellOpen is then not called and the failure is
        // reported.
        ok = !root.empty() && ShellOpen(root);
    } else if (code >= 8 && code <= 11) {
        // Only this program's windows are ours to arrange.
        QList<QWidget*> windows;
        // Visible windows are collected first, because n must be known before tiling. Restoring
        // (9) also takes minimized ones; menus and windows without width are left out.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() || (code == 9 && w->isMinimized()))
                if (!qobject_cast<QMenu*>(w) && w->isWindow() && w->width() > 0) windows << w;
        const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        for (int i = 0; i < windows.size(); ++i) {
            QWidget* w = windows[i];
            if (code == 8) w->showMinimized();
            if (code == 9) w->showNormal();
            if (code == 10 || code == 11) {
                // The area is cut into n equal strips: three windows in a height of 900 get 300
                // each, at offsets 0, 300 and 600. The loop runs only with a window in the list,
                // so n is at least 1.
                const int n = static_cast<int>(windows.size());
                w->showNormal();
                if (code == 10)
                    w->setGeometry(area.left(), area.top() + i * area.height() / n, area.width(),
                                   area.height() / n);
                else
                    w->setGeometry(area.left() + i * area.width() / n, area.top(), area.width() / n,
                                   area.height());
            }
        }
    } else {
        // Starts as a failure, so a code found in neither table is reported like a program that
        // didn't start.
        ok = false;
        for (const auto& [c, program] : kPrograms)
            if (c == code) ok = ExecuteFile(program, "");
        for (const auto& [c, dialog] : kShellDialogs)
            if (c == code) ok = ExecuteFile("rundll32.exe", dialog);
    }
    if (!ok && Messaging()) Messaging()->ShowError(this, MainFormText("NotStarted"));
}

// --- Menus filled by the threads -----------------------------------------------------------

void TMainForm::ClearDrivesMenu() {
    Drives1->clear();
}

void TMainForm::AddDrivesMenuItem(const std::string& caption) {
    QAction* item = Drives1->addAction(ToQString(caption));
    // The shared tag -1 leads ControlPanel1Click to command 3, which takes the drive from the
    // caption.
    SetTag(item, -1);
    connect(item, &QAction::triggered, this, [this, item] { ControlPanel1Click(item); });
}

void TMainForm::ResetLanguageMenu() {
    // Clears old entries before a refill. The menu is shown here; MainFormOnShow or
    // HideLanguageMenu may hide it again.
    Language1->clear();
    Language1->menuAction()->setVisible(true);
}

int TMainForm::LanguageMenuCount() {
    return static_cast<int>(Language1->actions().size());
}

void TMainForm::AddLanguageMenuItem(const std::string& caption, const std::string& hint,
                                    bool checked, const std::string& iconFile, int imageIndex) {
    QAction* item = Language1->addAction(ToQString(caption));
    item->setCheckable(true);
    item->setChecked(checked);
    // More than a tooltip: LangMenuClickHandler reads the language file's name from the brackets
    // in this text.
    item->setToolTip(ToQString(hint));
    item->setProperty("ImageIndex", imageIndex);
    QPixmap picture;
    // A missing file or one that isn't a picture leaves the pixmap null, and the entry is then
    // added without an icon.
    if (const std::optional<std::string> bytes = ReadWindowsFile(iconFile))
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                             static_cast<uint>(bytes->size()));
    if (!picture.isNull()) item->setIcon(QIcon(picture.scaled(32, 24)));
    connect(item, &QAction::triggered, this, [this, item] { LangMenuClickHandler(item); });
}

void TMainForm::HideLanguageMenu() {
    Language1->menuAction()->setVisible(false);
}

void TMainForm::LangMenuClickHandler(QAction* item) {
    // A click has already toggled it: an entry that was checked stays so.
    if (!item->isChecked()) {
        item->setChecked(true);
        return;
    }
    const std::string path = Environment.LangDir + LanguageFileOfHint(FromQString(item->toolTip()));
    CoreLog("MainForm:LangMenuClickHandler Filename=" + path);
    Pump();
    // The entries are separate checkable actions, not an exclusive group, so the checks are
    // cleared by hand. The clicked entry gets its check back only if ChangeLanguage reports
    // success.
    for (QAction* entry : Language1->actions())
        entry->setChecked(false);
    Pump();
    item->setChecked(ChangeLanguage(path));
}

void TMainForm::PopupMenuPopup() {
    Settings2->setText(Settings1->text());
    Settings2->setVisible(Settings1->isVisible());
    Backups2->setText(Backups1->text());
    Shortcuts2->setTitle(Shortcuts1->title());
    Tools2->setTitle(Tools1->title());
    Exit2->setText(Exit1->text());
    // QMenu::clear deletes only actions the menu owns itself. The entries here belong to the menu
    // bar's menus and are merely shown a second time, so they survive.
    Shortcuts2->clear();
    Tools2->clear();
    const QList<QAction*> tools = Tools1->actions();
    // Starts at 1 to leave out the desktop shortcut submenu.
    for (int i = 1; i < tools.size(); ++i)
        Tools2->addAction(tools[i]);
    Shortcuts2->menuAction()->setVisible(Shortcuts1->menuAction()->isVisible());
    if (Shortcuts2->menuAction()->isVisible())
        for (QAction* entry : Shortcuts1->actions())
            Shortcuts2->addAction(entry);
}

// --- Access checks -------------------------------------------------------------------------

void TMainForm::SystemAccessTimerTimer() {
    // Stopping first makes the repeating timer fire once per show.
    SystemAccessTimer.stop();
    SystemAccessChecks();
}

void TMainForm::SystemAccessChecks() {
    // The checks run once per window. Without a messaging manager the flag stays false, so a later
    // show can still make them.
    if (SystemChecksDone || !Messaging()) return;
    SystemChecksDone = true;
    TMessagingManager& m = *Messaging();
    // In developer mode the success notices and the closing summary are left out; the message for
    // a single failed check still appears.
    const bool quiet = Environment.DeveloperMode;
    bool failed = false;
    if (!IsAdministrator()) {
        m.ShowError(this, Translation(lng::InformationMessages, 7));
        failed = true;
    } else {
        if (!quiet) m.ShowNotice(this, Translation(lng::AdvancedMessages, 12));
        bool registryOk = true;
        // Ends at the first key that can't be written, leaving registryOk false; the remaining
        // keys could not change the result.
        for (std::string_view key : kRegistryTestKeys)
            if (!(registryOk = RegistryWriteTest(key))) break;
        // The Windows NT key is tested from major version 5 on, and only if the earlier keys
        // passed.
        if (registryOk && Environment.MajorVersion >= 5)
            registryOk = RegistryWriteTest(
                "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\");
        if (!registryOk) {
            m.ShowNotice(this, Translation(lng::AdvancedMessages, 14));
            failed = true;
        } else {
            if (!quiet) m.ShowNotice(this, Translation(lng::AdvancedMessages, 13));
            const std::string file = Environment.SystemDir + std::string(AccessTestFileName);
            // The folder passes only if a file can be created, is then found, and is gone after
            // deletion. A file left behind counts as a failure as well.
            bool fileOk = CreateEmptyFile(file) && SafeFileExists(file);
            TryDeleteFile(file);
            fileOk = fileOk && !SafeFileExists(file);
            if (!fileOk) {
                m.ShowNotice(this, Translation(lng::AdvancedMessages, 14));
                failed = true;
            }
        }
    }
    if (!quiet)
        failed ? m.ShowError(this, Translation(lng::ErrorMessages, 98))
               : m.ShowNotice(this, Translation(lng::AdvancedMessages, 15));
    // Looked up whatever the access checks gave, so a failed check doesn't suppress it.
    const std::string antiVirus = FindAntiVirusProgram(ListProcesses(false));
    if (!antiVirus.empty() && ReadSetting("Misc", "ShowOnce", "AntiVirWarning", true)) {
        Settings()->WriteBool("Misc", "ShowOnce", "AntiVirWarning", false);
        m.ShowError(this, FormatNumbered(Translation(lng::ErrorMessages, 104), antiVirus));
    }
}

// --- The file cache ------------------------------------------------------------------------

void TMainForm::FileCacheUpdaterTimer() {
    // Turns the timer into a single shot; otherwise a long build, which pumps events, could be
    // started again from within.
    FileCacheUpdater.stop();
    for (int i = 0; i < 3; ++i)
        Pump();
    ReCreateFileCaches(false);
}

bool TMainForm::ReCreateFileCaches(bool force) {
    // Without a builder there is nothing to rebuild, and the result is false.
    return builder_ && builder_->ReCreateFileCaches(force);
}

void TMainForm::RemoveBtnClick() {
    if (Messaging()) Messaging()->ShowWarning(this, Translation(lng::InformationMessages, 34));
    // Asks the running build to stop; the panel goes at once, without waiting here for the
    // threads.
    if (builder_) builder_->Abort();
    WorkingPanel->hide();
}

void TMainForm::StopFileCacheBuild() {
    // Called by the destructor and by the shutdown hook; the builder stays in place afterwards, so
    // a second call has to be possible.
    if (builder_) builder_->StopAndJoin();
}

TDateTime TMainForm::Now() {
    return DateTimeNow();
}

bool TMainForm::AskRebuild() {
    // Only a clear yes starts a rebuild; a missing messaging manager counts as no.
    return Messaging() && Messaging()->AskQuestion(this, Translation(lng::Confirmations, 30), false,
                                                   kIdNo) == kIdYes;
}

void TMainForm::BuildStarted(int threads) {
    if (grid_) grid_->SetCursor(Qt::WaitCursor);
    // One step per thread, which DriveDone then fills with the number finished.
    ProgressBar->setRange(0, threads);
    ProgressBar->setValue(0);
    WorkingPanel->show();
    WorkingPanel->raise();
    // Lets the panel be painted before the build goes on.
    Pump();
    Pump();
}

void TMainForm::DriveDone(int done, int started, const std::string& rootFolder) {
    ProgressBar->setValue(done);
    if (Messaging())
        Messaging()->ShowNotice(this, FormatNumbered(Translation(lng::AdvancedMessages, 1),
                                                     std::to_string(done), std::to_string(started),
                                                     rootFolder));
}

void TMainForm::BuildEnded(bool aborted, bool saved) {
    if (grid_) grid_->SetCursor(Qt::PointingHandCursor);
    // Fills the bar even after an abort, so the panel never closes on a half-done display.
    ProgressBar->setValue(ProgressBar->maximum());
    // Success is announced only if the build ran to its end and the cache was written; the panel
    // is hidden in any case.
    if (!aborted && saved && Messaging())
        Messaging()->ShowWarning(this, Translation(lng::InformationMessages, 13));
    WorkingPanel->hide();
}

void TMainForm::KeepAlive() {
    KeepAlivePump();
}

// --- The standard menus of every tool window -------------------------------------------------

void TMainForm::MainMenuClickHandler(QAction* item) {
    const int tag = MenuTag(item);
    // The command depends on two tags: the action's own, and that of the menu which is its parent.
    // An action without a QMenu as parent gets menu code 0 and matches none of the branches below.
    auto* owner = qobject_cast<QMenu*>(item->parent());
    const int menuCode = owner ? MenuTag(owner->menuAction()) : 0;
    CoreLog("MainForm:MainMenuClickHandler1 fCode=" + std::to_string(tag) +
            ", MenuCode=" + std::to_string(menuCode));
    const TMenuCommand command = MenuCommandOfTag(tag);
    if (command.FormId == 0) {
        if (Environment.DeveloperMode) ShowUserMessage("Internal Error : FormCode = 0!");
        return;
    }
    const int id = command.FormId;
    const int fn = command.Function;
    CoreLog("MainForm:MainMenuClickHandler2 FormCode=" + std::to_string(id));
    static constexpr int kWhenVisible[] = {8, 23, 27, 101, 102, 105, 112};
    // For these forms a command makes sense only while the window is open, so it is dropped
    // otherwise.
    for (int v : kWhenVisible)
        if (v == id && !FormVisibleById(id)) return;
    TSuperListView* list = ListViewOfForm(id);
    QWidget* window = FormById(id);
    QTreeView* tree =
        id == formid::RegCleanerResults && window ? window->findChild<QTreeView*>() : nullptr;
    CoreLog(std::string("MainForm:MainMenuClickHandler3 ListView=") + (list ? "True" : "False"));
    if (menuCode == 2 || menuCode == 79) {
        try {
            if (id == formid::RegCleanerResults) {
                // Functions count from 1 and selection modes from 0, so function 1 becomes mode 0.
                // Trees know three modes, lists four.
                if (tree && fn >= 1 && fn <= 3) SelectTreeNodes(tree, fn - 1, true);
            } else if (list && fn >= 1 && fn <= 4) {
                SelectListItems(list, fn - 1);
            }
        } catch (...) {
            // A failed selection ends the command here, before the detail panel would be refreshed
            // for it.
            return;
        }
        if (id == formid::RegView || id == formid::RegCleanerResults) UpdateDetailPanel(id);
    } else if (menuCode == 1) {
        // Saving and printing lists come with the list exporter and printer.
        if (fn == 1 || fn == 2) ShowNotAvailable(CaptionOf(item));
        if (fn == 3) CloseFormById(id);
    } else if (menuCode == 9 || menuCode == 15) {
        // Forgets the last tool window before a form from this menu is shown.
        GlobalVars.LastToolForm = nullptr;
        if (fn == 1) ShowNotAvailable(CaptionOf(item));
        if (fn == 2) ShowFormById(formid::MainForm, -1);
        if (fn == 4) ShowFormById(formid::BackupTool, -1);
        if ((fn == 4 && !FormClassRegistered(formid::BackupTool)))
            ShowNotAvailable(CaptionOf(item));
    } else if (menuCode == 3 && fn > 1) {
        HMenFunc(fn);
    }
    CoreLog("MainForm:MainMenuClickHandler4");
}

// --- Registration -----------------------------------------------------------------------------

TMainForm* MainForm() {
    return TheMainForm().data();
}

void RegisterMainForm() {
    // The hooks below cast to TMainForm without a check, which holds because they are registered
    // under that class name alone.
    RegisterFormClass(formid::MainForm, [] { return new TMainForm(); });
    TFormHooks hooks;
    hooks.OnCreate = [](QWidget* w) { static_cast<TMainForm*>(w)->MainFormOnCreate(); };
    hooks.OnShow = [](QWidget* w) { static_cast<TMainForm*>(w)->MainFormOnShow(); };
    hooks.OnHide = [](QWidget* w) { static_cast<TMainForm*>(w)->MainFormOnHide(); };
    RegisterFormHooks("TMainForm", std::move(hooks));
    ::MainMenuClickHandler = [](QAction* item) {
        if (TMainForm* form = MainForm()) form->MainMenuClickHandler(item);
    };
    // Shut-down: the file-cache walkers are joined with the other threads.
    CoreHooks.KillThreads = [previous = CoreHooks.KillThreads](int code) {
        if (previous) previous(code);
        // The cache threads are stopped only for code 100; other codes go to the earlier hook
        // alone.
        if (code == 100)
            if (TMainForm* form = MainForm()) form->StopFileCacheBuild();
    };
    // Like the other hooks, this one looks the window up when called, so it does nothing once the
    // window is gone.
    CoreHooks.FreeIconGrid = [] {
        if (TMainForm* form = MainForm()) form->FreeIconGrid();
    };
    CoreHooks.RetranslateMainWindow = [] {
        if (TMainForm* form = MainForm()) form->Retranslate();
    };
}
