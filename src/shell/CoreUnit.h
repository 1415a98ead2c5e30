#pragma once
// The program's entry and exit: the process-wide records and service
// objects, the start-up steps (InitApp, DetectEnv), the language choice, the
// keep-alive pump and the orderly shut-down (TerminateApplication). GUI
// thread only, except where a field says otherwise.
#include "StringList.h"
#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;
class TDebugLog;
class TFileSystemCache;
class TListViewSorter;
class TMessagingManager;
class TSettingsManager;
class TTranslator;

struct TWindowsInfo {
    std::uint8_t Winv9x = 0;
    std::uint8_t IsWin95 = 0;
    std::uint8_t IsWin98 = 0;
    std::uint8_t IsWinME = 0;
    std::uint8_t IsNT5 = 0;
    std::uint8_t IsWinXP = 0;
    std::uint8_t IsWin2000 = 0;
    std::uint8_t WinVista = 0;
    std::uint8_t IsNT5OrLater = 0;
    std::string VersionText;
    std::int32_t MajorVersion = 0;
    std::int32_t MinorVersion = 0;
    std::int32_t BuildNumber = 0;
};

struct TSystemInfo {
    std::string ComputerName; // lower case
    std::string UserName;     // lower case
    std::string ExistingFixedDrives;
};

struct TSystemDirs {
    std::string WindowsDir;
    std::string SystemDir;
    std::string DesktopDir;  // empty when unknown
    std::string PersonalDir; // empty when unknown
    std::string FixedDrives;
    std::string NonFixedDrives;
    std::string AllDrives;
    std::string CdRomDrives;
};

struct TAppDirs {
    std::string AppDir;
    std::string BackupDir;
    std::string ConfigDir;
    std::string CacheDir;
    std::string LangDir;
    std::string TempDir;
    std::string TasksDir;
    std::string SnapshotDir;
};

// RunMode: 0 interactive, 1 closing, 2 unattended cleaner run. Threads read
// RunMode; everything else is written before they start.
struct TEnvironment : TWindowsInfo, TSystemInfo, TSystemDirs, TAppDirs {
    std::atomic<std::uint8_t> RunMode{0};
    std::uint8_t DeveloperMode = 0;
    std::uint8_t DebugMode = 0;
    std::uint8_t AutoTestingMode = 0;
    std::uint8_t BackupsDisabled = 0;
    std::atomic<std::uint8_t> StartupPhase{0};
    std::string LangFile;
};

struct TProductInfo {
    std::string ProgVersion;
    std::string ProductTitle;
    std::string ProductName;
    std::string AboutLine1;
    std::string AboutLine2;
    std::string ProductNameAndVersion;
    std::string LangVersion;
};

struct TGlobalVars {
    std::string CommandLine;
    std::string SwitchText;
    QWidget* LastShownForm = nullptr;
    QWidget* LastToolForm = nullptr;
    QWidget* PendingFrontForm = nullptr;
    std::unique_ptr<TStringList> SearchFolders;
    win::DWORD LastPumpTick = 0;
};

// The list sorter's type belongs to the list views; AppObjects holds it
// through the hooks that create and free it.
struct TAppObjects {
    std::unique_ptr<TTranslator> Translator;
    std::unique_ptr<TSettingsManager> Settings;
    std::shared_ptr<TListViewSorter> ListSorter;
    std::unique_ptr<TFileSystemCache> FileCache;
    std::unique_ptr<TMessagingManager> Messaging;
};

extern TEnvironment Environment;
extern TProductInfo ProductInfo;
extern TGlobalVars GlobalVars;
extern TAppObjects AppObjects;
extern win::DWORD StartTick;
extern std::unique_ptr<TDebugLog> AppDebugLog;

// Writes the line to the debug log in debug mode.
void CoreLog(std::string_view text);

// What later parts of the shell plug into start-up and shut-down: the
// background threads, the first and main windows and the stores they own.
// An empty hook is a part not there yet and is skipped.
struct TCoreHooks {
    std::function<void()> StartDrivesMenuUpdater;
    // True when the idle thread exists afterwards.
    std::function<bool()> StartIdleThread;
    std::function<void()> StopIdleThread;
    std::function<void(const std::string& langFile)> StartLangMenuUpdater;
    // Made with the date format setting.
    std::function<std::shared_ptr<TListViewSorter>()> CreateListSorter;
    // A moved copy of a missing program folder; empty when none is found.
    std::function<std::string(const std::string& folder)> FindMovedFolder;
    std::function<void()> CreateFirstWindow;
    // Shut-down steps 4 to 7, 9, 10 and 13 of the later parts.
    std::function<void(int toolCode)> KillThreads;
    std::function<void()> StopRegManagerThreads;
    std::function<void()> FreeRegManagerListSlots;
    std::function<void()> StopRegManagerUpdater;
    std::function<void()> FreeAgeCommentStores;
    std::function<void()> FreeIconGrid;
    std::function<void()> FreeViewerDetailPanel;
    std::function<void()> CloseFirstAndMainWindow;
    // Step 5 of ChangeLanguage: the main window's icon grid and Tools menu.
    std::function<void()> RetranslateMainWindow;
    // The last step of the shut-down: ends the process with the exit code.
    std::function<void(int exitCode)> TerminateProcess;
};
extern TCoreHooks CoreHooks;

// The folder of the build's shipped data (languages, archives, images, help)
// that start-up installs into AppDir; a setting of the tests.
void SetShippedDataFolder(std::string hostFolder);
// "C:\Program Files\Quillstone Pro\" of the opened system.
inline constexpr std::string_view kProgramFolder = "C:\\Program Files\\Quillstone Pro\\";
void SetProgramFolder(std::string windowsFolder);
const std::string& ProgramFolder();

// The main block: start-up, the first window and the message loop. The
// QApplication exists already. The process's exit code.
int MainBlock();
void InitApp();
void DetectEnv();
// Never raises; ends the process through CoreHooks.TerminateProcess.
void TerminateApplication(int callId);
bool ApplicationTerminated();
int ApplicationExitCode();
void KeepAlivePump();
// Makes the platform's message pump process the Qt events of this thread.
void InstallMessagePumpHook();
void UpdateApplicationRunMode();
bool ChangeLanguage(const std::string& fileName);
std::string AutoDetectLanguage();
std::string LanguageFromLocale();
void DoDetectSearchDirs();

// A start-up step, tried up to 11 times 200 ms apart. The message of the
// last failure, or empty when the step succeeded.
std::string RunStartupStep(int number, const std::function<void()>& step);

// Resets every record and service object to its state at load (tests).
void ResetCoreState();
