/*
 * Brings the program up, chooses its language and shuts it down again through a few process-wide
 * records. MainBlock calls InitApp, whose steps run in a fixed order: DetectEnv fills Environment
 * and creates the settings and message services, then the language is picked and loaded, and later
 * parts join in through CoreHooks. Failures along the way are shown to the user, and the fatal
 * ones go to TerminateApplication, which stops threads, closes windows and flushes the settings.
 * Since that call can return, its result stays in two file-local variables that MainBlock checks
 * before going on. KeepAlivePump keeps the interface responsive between long steps.
 */
#include "CoreUnit.h"

#include "AnsiText.h"
#include "DebugLog.h"
#include "FastRegistry.h"
#include "FileApi.h"
#include "FileSystemCache.h"
#include "FileToolsUnit.h"
#include "GeneralUseRoutines.h"
#include "HostFileIo.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "Registry.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"
#include "SystemFacts.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"

#include <QApplication>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

TEnvironment Environment;
TProductInfo ProductInfo;
TGlobalVars GlobalVars;
TAppObjects AppObjects;
win::DWORD StartTick = 0;
std::unique_ptr<TDebugLog> AppDebugLog;
TCoreHooks CoreHooks;

void CoreLog(std::string_view text) {
    // Both conditions are needed: DetectEnv sets DebugMode a little before it creates the log
    // object, and ResetCoreState frees the log before it clears the flag. Lines sent outside that
    // span are dropped.
    if (Environment.DebugMode && AppDebugLog) AppDebugLog->Add(text);
}

namespace {

// InstallShippedData does nothing when this path is empty or names no directory.
std::string shippedDataFolder = QS_SHIPPED_DATA;
std::string programFolder(kProgramFolder);
// Set near the end of TerminateApplication, together with exitCode. TerminateApplication may
// return to its caller, so MainBlock reads this flag to learn that start-up must not go on.
bool terminated = false;
int exitCode = 0;
// Folders that could not be made; reported once the messages have texts.
std::vector<std::string> failedFolders;

// The presence of any one of these in the program's folder turns debug mode on; the content is not
// read.
const char* const kDebugMarkers[] = {"DebugMode.dat", "DebugMode.dat.txt", "DebugMode",
                                     "DebugMode.txt"};

std::string LastErrorText() {
    return "Error code " + std::to_string(win::GetLastError());
}

// Days since 30 December 1899, the fraction the local time of day.
TDateTime NowAsDateTime() {
    // The local offset is added before dividing, so the fraction is local time. 25569 is the
    // number of days from 30 December 1899 to 1 January 1970: a local noon on that day gives 43200
    // / 86400 + 25569 = 25569.5.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<double>(now + local.tm_gmtoff) / 86400.0 + 25569.0;
}

// Gives a folder the trailing backslash that the rest of the code relies on when it appends a file
// name directly, as in ConfigDir + "Settings.dat".
std::string FolderField(std::string folder) {
    EnsureEndsWith(folder, '\\');
    return folder;
}

// A moved copy of a missing folder, through the moved-file search when it
// is there; empty when none is found.
std::string MovedCopyOf(const std::string& folder) {
    if (!CoreHooks.FindMovedFolder) return {};
    // An exception from the search counts as "not found", so the caller goes on with the folder it
    // already has.
    try {
        return CoreHooks.FindMovedFolder(folder);
    } catch (...) {
        return {};
    }
}

// Copies the build's shipped data into the program's folder: files at the top
// (the rule archives) into the settings folder, each subfolder (languages,
// images, help) into the folder of its name, when missing or older there.
void InstallShippedData() {
    namespace fs = std::filesystem;
    // The error_code overloads keep file system failures from throwing here; an error while
    // stepping to the next entry ends the loop, and what was copied so far stays.
    std::error_code ec;
    const fs::path source(shippedDataFolder);
    if (shippedDataFolder.empty() || !fs::is_directory(source, ec)) return;
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The path below the source decides the target: "Languages/English.lng" becomes AppDir +
        // "Languages\English.lng", while a file lying directly in the source goes to ConfigDir.
        // Both fields must already end with a backslash, which is why DetectEnv calls this after
        // its folder loop.
        const fs::path relative = it->path().lexically_relative(source);
        std::string target =
            relative.has_parent_path() ? Environment.AppDir : Environment.ConfigDir;
        for (auto part = relative.begin(); part != relative.end(); ++part) {
            if (part != relative.begin()) target += '\\';
            target += part->string();
        }
        CreateFolderPath(ExtractParentFolder(target));
        const std::optional<fs::path> host = OwnedFileHostPath(target);
        if (!host) continue;
        const fs::file_time_type shipped = it->last_write_time(ec);
        // A copy that is as new as the shipped file, or newer, is left alone. The copy made below
        // receives the shipped file's time, so the two compare equal at the next start and the
        // file is not written again.
        if (fs::exists(*host, ec) && fs::last_write_time(*host, ec) >= shipped) continue;
        if (std::optional<std::string> bytes = ReadHostFile(it->path()))
            if (WriteHostFileAtomically(*host, *bytes)) fs::last_write_time(*host, shipped, ec);
    }
}

// The value of HKCU Shell Folders when it is a plain string, with a "\".
std::string PlainShellFolder(std::string_view name) {
    win::HKEY key = 0;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          0, win::KEY_READ, &key) != 0)
        return {};
    // The result stays empty when the value is missing, has another type than REG_SZ or cannot be
    // read, and the key is closed on all these paths.
    std::string result;
    win::DWORD type = 0;
    win::DWORD size = 0;
    // The first query passes no buffer and yields type and size; the second fetches the data into
    // a string of that size.
    if (win::RegQueryValueEx(key, name, &type, nullptr, &size) == 0 && type == win::REG_SZ) {
        std::string data(size, '\0');
        if (win::RegQueryValueEx(key, name, &type, reinterpret_cast<win::BYTE*>(data.data()),
                                 &size) == 0) {
            // The size reported by the second call may be smaller than the first one. The text is
            // then cut at the first null character, because registry strings usually carry their
            // terminator within the counted size.
            data.resize(std::min<std::size_t>(size, data.size()));
            result = Trim(data.substr(0, data.find('\0')));
            if (!result.empty()) EnsureEndsWith(result, '\\');
        }
    }
    win::RegCloseKey(key);
    return result;
}

// Messaging is created late in DetectEnv, so errors raised before that take the simpler route
// through ShowUserMessage.
void ShowCoreError(const std::string& text) {
    if (AppObjects.Messaging)
        AppObjects.Messaging->ShowError(nullptr, text);
    else
        ShowUserMessage(text);
}

// A language file named by the settings must be a bare name in LangDir.
bool IsBareFileName(std::string_view name) {
    // Refusing separators, colons and ".." keeps LangDir + name inside LangDir. "German.lng"
    // passes; "..\German.lng" and "D:German.lng" do not. An empty name passes too, so the caller
    // tests for that itself.
    return name.find_first_of("\\/:") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

TInfoBoxLanguage InfoBoxTexts() {
    auto mw = [](int key) { return Translation(lng::MessageWindows, key); };
    // The texts fill the record by position, not by key: text 5 belongs in the last place, after
    // 9. Sorting the keys would put texts under the wrong fields.
    return {mw(1), mw(2), mw(3), mw(4), mw(6), mw(7), mw(8), mw(9), mw(5)};
}

// Pushes the texts now held by the translator to the parts that show them. Translator must exist;
// the main window hook and Messaging are optional. ChangeLanguage calls it after each load that
// succeeds and after it falls back to the built-in texts.
void ApplyLanguageEverywhere() {
    KeepAlivePump();
    AppObjects.Translator->TranslateForm(nullptr, false);
    CoreLog("Core:ChangeLanguage2");
    KeepAlivePump();
    if (CoreHooks.RetranslateMainWindow) CoreHooks.RetranslateMainWindow();
    if (AppObjects.Messaging) AppObjects.Messaging->SetLanguage(InfoBoxTexts());
    CoreLog("Core:ChangeLanguage3");
}

} // namespace

void SetShippedDataFolder(std::string hostFolder) {
    shippedDataFolder = std::move(hostFolder);
}

// The folder takes effect when DetectEnv next copies it into AppDir, so it has to be set before
// start-up.
void SetProgramFolder(std::string windowsFolder) {
    EnsureEndsWith(windowsFolder, '\\');
    programFolder = std::move(windowsFolder);
}

const std::string& ProgramFolder() {
    return programFolder;
}

bool ApplicationTerminated() {
    return terminated;
}

int ApplicationExitCode() {
    return exitCode;
}

void InstallMessagePumpHook() {
    // The hook is tied to the id of the thread that runs this line, so it must be installed from
    // the GUI thread. The check for an application object lets the pump be called before Qt is up
    // or after it is gone.
    win::SetMessagePumpHook(
        [] {
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
        },
        std::this_thread::get_id());
}

void KeepAlivePump() {
    // Unsigned subtraction stays right when the 32-bit tick counter wraps: a last tick of
    // 4294967000 and a current one of 504 give 800, which is over the limit and pumps.
    const win::DWORD passed = win::GetTickCount() - GlobalVars.LastPumpTick;
    // Calls that come 700 ms or less after the last pump return at once, so this can be placed
    // inside tight loops at little cost.
    if (passed <= 700) return;
    win::ProcessMessages();
    if (passed > 1000) std::this_thread::yield();
    // The stamp is renewed before the second pump, so a handler run by it that calls KeepAlivePump
    // again returns early instead of nesting further.
    GlobalVars.LastPumpTick = win::GetTickCount();
    win::ProcessMessages();
}

void UpdateApplicationRunMode() {
    if (AppObjects.Messaging) {
        // Any run mode other than 0 silences the messages, so the unattended run (2) is treated
        // like closing (1).
        const std::uint8_t closing = Environment.RunMode != 0;
        AppObjects.Messaging->Quiet = closing;
        AppObjects.Messaging->Muted = closing;
    }
    CoreLog("Core:UpdateApplicationRunMode");
}

// Runs as start-up step 1 and may be repeated after an exception, so it assigns or clears its
// fields instead of adding to them. The order matters: settings give the folders, the folders must
// exist before data is installed, and the log needs AppDir.
void DetectEnv() {
    TEnvironment& env = Environment;
    // 1-2: the program's folder, and the bootstrap settings beside it.
    env.AppDir = programFolder;
    CreateFolderPath(env.AppDir);
    // This first manager works on AppDir and serves just to find out where the real settings
    // folder is. It is replaced below by one that works on ConfigDir.
    AppObjects.Settings = std::make_unique<TSettingsManager>(env.AppDir, env.AppDir);
    env.LangDir = env.AppDir + "Languages\\";
    env.StartupPhase = 1;

    // 3-5: the settings folder, as "MainSettings.dat" names it.
    env.ConfigDir = AppObjects.Settings->ReadString("MainSettings", "SettingsDir", "Data",
                                                    env.AppDir + "Settings\\");
    if (!SafeDirExists(env.ConfigDir))
        if (std::string moved = MovedCopyOf(env.ConfigDir); !moved.empty()) env.ConfigDir = moved;
    // Written back so that a default or a moved copy found above is remembered for the next start.
    AppObjects.Settings->WriteString("MainSettings", "SettingsDir", "Data", env.ConfigDir);
    // The first manager is released before the second is created, so its change is on disk and the
    // two do not overlap.
    AppObjects.Settings.reset(); // flushes, and only when the file changed
    AppObjects.Settings = std::make_unique<TSettingsManager>(env.ConfigDir, env.AppDir);
    TSettingsManager& settings = *AppObjects.Settings;

    // 6: the folders of the settings.
    env.BackupDir =
        settings.ReadString("Directories", "ProgramDirs", "Backups", env.AppDir + "Backups\\");
    env.CacheDir =
        settings.ReadString("Directories", "ProgramDirs", "Cache", env.AppDir + "Cache\\");
    env.TasksDir =
        settings.ReadString("Directories", "ProgramDirs", "Tasks", env.AppDir + "Tasks\\");
    env.SnapshotDir =
        settings.ReadString("Directories", "ProgramDirs", "Snapshot", env.AppDir + "Snapshots\\");
    env.BackupsDisabled = 0;
    for (std::string* folder :
         {&env.ConfigDir, &env.BackupDir, &env.CacheDir, &env.TasksDir, &env.SnapshotDir})
        *folder = FolderField(*folder);

    // 7: the temporary folder.
    std::string temp = ExpandEnvironmentText("%TEMP%");
    // The candidates are tried in turn: %TEMP%, then %TMP%, then a Temp folder below AppDir.
    // Neither variable is used unless its folder exists and can be written to.
    if (temp.empty() || !IsWritablePath(temp, false) || !SafeDirExists(temp))
        temp = ExpandEnvironmentText("%TMP%");
    if (!temp.empty() && IsWritablePath(temp, true) && SafeDirExists(temp)) {
        const std::string own = WithTrailingBackslash(temp) + "kw38HT_2007";
        CreateFolderPath(own);
        // If the program's own subfolder cannot be created, the plain temporary folder is used
        // instead. With "C:\Temp" the field becomes "C:\Temp\kw38HT_2007\" or just "C:\Temp\".
        if (SafeDirExists(own)) temp = own;
    } else {
        temp = env.AppDir + "Temp\\";
    }
    env.TempDir = FolderField(temp);

    // 8: every folder exists, or its field falls back to the temporary folder.
    failedFolders.clear();
    std::string preferences = env.ConfigDir + "Preferences";
    // The order of this array counts: the index decides below whether a folder has a field to
    // redirect. The last entry is a local path that is merely created here.
    std::string* const passes[] = {&env.ConfigDir, &env.BackupDir, &env.TempDir,     &env.LangDir,
                                   &env.CacheDir,  &env.TasksDir,  &env.SnapshotDir, &preferences};
    for (std::size_t pass = 0; pass < std::size(passes); ++pass) {
        KeepAlivePump();
        std::string& folder = *passes[pass];
        // Guarded per folder, so trouble with one does not keep the others from being checked.
        try {
            if (!SafeDirExists(folder)) {
                const std::string moved = MovedCopyOf(folder);
                if (!moved.empty() && IsWritablePath(moved, false)) folder = moved;
            }
            if (IsWritablePath(folder, false) && !SafeDirExists(folder))
                win::CreateDirectory(WithoutTrailingBackslash(folder));
            // Tested again because the creation above may have been skipped or have failed. The
            // folder is noted under its intended path before the field is redirected, so the user
            // later sees the path that failed. Index 7, the Preferences path, is not redirected.
            if (!SafeDirExists(folder)) {
                failedFolders.push_back(folder);
                if (pass < 7) folder = env.TempDir;
            }
        } catch (...) {
        }
    }
    for (std::string* folder : passes)
        *folder = FolderField(*folder);
    // Has to come before the language is chosen in start-up step 4, since the language files it
    // copies are looked up in LangDir there.
    InstallShippedData();

    // 10: the service objects.
    AppObjects.Messaging = std::make_unique<TMessagingManager>();
    GlobalVars.LastShownForm = GlobalVars.LastToolForm = GlobalVars.PendingFrontForm = nullptr;
    GlobalVars.SearchFolders.reset();
    // With a last tick of 0 the next KeepAlivePump does pump, as long as the tick counter itself
    // is above 700.
    GlobalVars.LastPumpTick = 0;
    if (CoreHooks.CreateListSorter) AppObjects.ListSorter = CoreHooks.CreateListSorter();
    AppObjects.FileCache = std::make_unique<TFileSystemCache>();

    // 11-12: diagnostics and the random generator.
    env.DeveloperMode = 0;
    env.DebugMode = 0;
    for (const char* marker : kDebugMarkers)
        if (SafeFileExists(env.AppDir + marker)) env.DebugMode = 1;
    env.AutoTestingMode = 0;
    if (env.DebugMode) {
        AppDebugLog = std::make_unique<TDebugLog>("QSPro_debuglog.txt", env.AppDir);
        // The registry code gets CoreLog as its log function in debug mode only; ResetCoreState
        // takes it away again before freeing the log.
        SetRegistryLogHook(CoreLog);
        CoreLog("Core:DetectEnv0");
    }
    SeedRandomGenerator();

    // 13-14: system folders and drives.
    env.WindowsDir = FolderField(Trim(GetWindowsFolder()));
    env.SystemDir = FolderField(Trim(GetSystemFolder()));
    env.DesktopDir = PlainShellFolder("Desktop");
    env.PersonalDir = PlainShellFolder("Personal");
    // The drive strings are built by appending, so a repeated run would double the letters without
    // these resets.
    env.FixedDrives.clear();
    env.NonFixedDrives.clear();
    env.AllDrives.clear();
    env.CdRomDrives.clear();
    // Each usable drive lands in AllDrives and in exactly one of the fixed and non-fixed lists; a
    // CD-ROM drive is listed in CdRomDrives as well. With a fixed c and a CD-ROM d the result is
    // "c" fixed, "d" non-fixed, "d" CD-ROM and "cd" for all.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const win::UINT kind = GetDriveKind(std::string(1, letter));
        if (kind == win::DRIVE_UNKNOWN || kind == win::DRIVE_NO_ROOT_DIR) continue;
        (kind == win::DRIVE_FIXED ? env.FixedDrives : env.NonFixedDrives) += letter;
        if (kind == win::DRIVE_CDROM) env.CdRomDrives += letter;
        env.AllDrives += letter;
    }
    CoreLog("Core:DetectEnv1");

    // 15-16: names and version.
    env.ComputerName = AnsiLowerCase(StripControlChars(win::GetComputerName(), false));
    env.UserName = AnsiLowerCase(StripControlChars(win::GetUserName(), false));
    env.ExistingFixedDrives = FixedDriveLetters(0);
    const win::TOSVersionInfo version = win::GetVersionEx();
    env.MajorVersion = static_cast<std::int32_t>(version.MajorVersion);
    env.MinorVersion = static_cast<std::int32_t>(version.MinorVersion);
    env.BuildNumber = static_cast<std::int32_t>(version.BuildNumber);
    env.VersionText = std::to_string(env.MajorVersion) + "." + std::to_string(env.MinorVersion) +
                      "." + std::to_string(env.BuildNumber);
    // The flags overlap on purpose of their tests: 5.1 sets IsNT5, IsWinXP and IsNT5OrLater
    // together. 6.1 sets WinVista and IsNT5OrLater but not IsNT5, because WinVista covers every
    // major version from 6 up.
    const int major = env.MajorVersion, minor = env.MinorVersion;
    env.Winv9x = major == 4;
    env.IsWin95 = major == 4 && minor < 10;
    env.IsWin98 = major == 4 && minor == 10;
    env.IsWinME = major == 4 && minor == 90;
    env.IsNT5 = major == 5;
    env.IsWinXP = major == 5 && minor == 1;
    env.IsWin2000 = major == 5 && minor == 0;
    env.WinVista = major >= 6;
    env.IsNT5OrLater = major >= 5;
    CoreLog("Core:DetectEnv3");
}

std::string LanguageFromLocale() {
    CoreLog("Core:AutoDetectLanguage4a");
    try {
        std::string name = win::LanguageDisplayName(win::GetUserDefaultLCID());
        // The placeholder contains characters that Windows file names cannot have, so the path
        // built from it matches no language file and the caller moves on to English.
        if (name.empty()) name = "<unknown>";
        // The path is composed without looking at the disk; "German" gives LangDir + "German.lng".
        // AutoDetectLanguage does the checking.
        const std::string result = Environment.LangDir + name + ".lng";
        CoreLog("Core:AutoDetectLanguage4b Result=" + result);
        return result;
    } catch (...) {
        return {};
    }
}

// Tries three sources and returns the first usable one: the file named in the settings, the one
// matching the user's locale, then English. It only chooses a path; ChangeLanguage loads it.
// LangDir and ConfigDir must be set.
std::string AutoDetectLanguage() {
    const std::string settingsFile = Environment.ConfigDir + "Settings.dat";
    CoreLog("Core:AutoDetectLanguage1 Filename=" + settingsFile);
    if (SafeFileExists(settingsFile)) {
        WaitForFileAccess(settingsFile, 5000);
        const std::string value = ReadIniValue(settingsFile, "Language", "File");
        CoreLog("Core:AutoDetectLanguage1b LangFile=" + value);
        if (!value.empty() && IsBareFileName(value)) {
            const std::string candidate = Environment.LangDir + value;
            WaitForFileAccess(candidate, 5000);
            // A saved name whose file is missing or not a valid translation is passed over without
            // a message, and the search continues with the locale.
            if (IsValTrans(candidate)) {
                CoreLog("Core:AutoDetectLanguage2 Result=" + candidate);
                return candidate;
            }
        }
    }
    CoreLog("Core:AutoDetectLanguage3");
    const std::string local = LanguageFromLocale();
    WaitForFileAccess(local, 5000);
    if (!local.empty() && IsValTrans(local)) return local;
    const std::string english = Environment.LangDir + "English.lng";
    CoreLog("Core:AutoDetectLanguage5 Result=" + english);
    // The English path is returned even after this error. ChangeLanguage copes with a missing file
    // by loading the built-in texts.
    if (Environment.LangDir.empty() || !IsValTrans(english))
        ShowCoreError("Error! Can't find a working translation file (\"English.lng\")! "
                      "Uninstalling and then re-installing the product might help.");
    return english;
}

// Returns true only when the requested file itself was loaded. False does not mean that nothing
// changed: English or the built-in texts may have been applied instead. Translator must exist,
// while Settings may be absent.
bool ChangeLanguage(const std::string& fileName) {
    TTranslator& translator = *AppObjects.Translator;
    WaitForFileAccess(fileName, 5000);
    CoreLog("Core:ChangeLanguage1 Filename=" + fileName);
    if (!SafeFileExists(fileName)) {
        if (Environment.DebugMode) ShowCoreError("Internal error - cu-cl (\"" + fileName + "\")");
        // Without any file loaded yet, the built-in texts stand in.
        if (translator.CurrentFile().empty() && !translator.UsesBuiltInEnglish()) {
            translator.LoadBuiltInEnglish();
            ApplyLanguageEverywhere();
        }
        return false;
    }
    WaitForFileAccess(fileName, 5000);
    bool loadedRequested = translator.LoadLanguageFile(fileName, ProductInfo.LangVersion);
    if (!loadedRequested) {
        auto otherVersion = [](const std::string& file) {
            // This message comes from the translator, which may hold no texts yet during start-up,
            // hence the literal. FormatNumbered puts the file in the place of {1}.
            std::string text = Translation(lng::ErrorMessages, 39);
            if (text.empty())
                text = "The file \"{1}\" is for another version of this program, it might not "
                       "work in this version.";
            ShowCoreError(FormatNumbered(text, file));
        };
        otherVersion(fileName);
        const std::string english = Environment.LangDir + "English.lng";
        Environment.LangFile = english;
        if (!translator.LoadLanguageFile(english, ProductInfo.LangVersion)) {
            otherVersion(english);
            // Neither the requested file nor English could be loaded, so the built-in texts are
            // applied and the saved language setting stays as it was.
            translator.LoadBuiltInEnglish();
            ApplyLanguageEverywhere();
            return false;
        }
    }
    KeepAlivePump();
    Environment.LangFile = fileName;
    ApplyLanguageEverywhere();
    if (AppObjects.Settings) {
        // Just the last part of the path is stored, so "C:\X\Languages\German.lng" is saved as
        // "German.lng". AutoDetectLanguage refuses names with separators and would ignore a full
        // path.
        AppObjects.Settings->WriteString("Settings", "Language", "File",
                                         ExtractLastPathPart(fileName));
        AppObjects.Settings->Flush();
    }
    KeepAlivePump();
    return loadedRequested;
}

// A step reports failure by throwing a std::exception; other exception types are not caught here.
// Since it may run again after getting halfway, a step has to tolerate repetition.
std::string RunStartupStep(int number, const std::function<void()>& step) {
    const std::string n = std::to_string(number);
    std::string message;
    for (int attempt = 0; attempt < 11; ++attempt) {
        try {
            step();
            CoreLog("Core:InitApp-" + n);
            return {};
        } catch (const std::exception& e) {
            message = e.what();
        }
        CoreLog("Core:InitApp-" + n + "-e: " + message + ", e2: " + LastErrorText());
        // The pause follows the last attempt too, so a step that keeps failing blocks for at least
        // 11 × 200 ms = 2.2 seconds before the error is returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    CoreLog("Core:InitApp Critical error " + n);
    // An empty string means success to the caller, so an exception without text is reported as
    // "?".
    return message.empty() ? std::string("?") : message;
}

// Runs the six numbered steps in order. Failures in steps 1, 3, 4 and 5 end the program; those in
// 2 and 6 are shown and start-up goes on. It returns normally in both cases, so the caller has to
// ask whether the program was terminated.
void InitApp() {
    InstallMessagePumpHook();
    SetUserMessageHook([](std::string_view text) {
        MessageBoxes().ShowMessage(QApplication::activeWindow(), text, TMessageKind::Information);
    });
    const std::string failure = "Internal error: Program failed to initialize. Code: ";
    // Adds the bracket that the callers leave open in their text. A callId of 0 shows the message
    // and nothing more; the ids 4 to 7 make TerminateApplication set exit code 1.
    auto fail = [&](const std::string& text, int callId) {
        MessageBoxes().ShowMessage(nullptr, text + ")", TMessageKind::Error);
        if (callId) TerminateApplication(callId);
    };

    if (std::string e = RunStartupStep(1, DetectEnv); !e.empty())
        return fail(failure + "01, error message:  (" + e, 4);
    if (std::string e = RunStartupStep(2,
                                       [] {
                                           if (CoreHooks.StartDrivesMenuUpdater)
                                               CoreHooks.StartDrivesMenuUpdater();
                                           KeepAlivePump();
                                       });
        !e.empty())
        fail(failure + "02, error message:  (" + e, 0);
    // Tells two failures apart in the error text: true when the hook ran and reported no thread.
    // Throwing in that case is what makes RunStartupStep try again.
    bool idleMissing = false;
    if (std::string e = RunStartupStep(3,
                                       [&] {
                                           // Without its part the idle thread is not missing, only
                                           // not there yet.
                                           idleMissing = CoreHooks.StartIdleThread &&
                                                         !CoreHooks.StartIdleThread();
                                           if (idleMissing)
                                               throw std::runtime_error("no idle thread");
                                       });
        !e.empty())
        return fail(failure + "04-" + BoolToText(idleMissing) + ", error message:  (" + e, 5);
    if (std::string e = RunStartupStep(4,
                                       [] {
                                           KeepAlivePump();
                                           // Must be set before step 5, where ChangeLanguage hands
                                           // it to the translator to check the file's version.
                                           ProductInfo.LangVersion = std::string(kLangVersion);
                                           Environment.LangFile = AutoDetectLanguage();
                                       });
        !e.empty())
        return fail(failure + "05a, error message:  (" + e, 6);
    if (std::string e = RunStartupStep(5,
                                       [] {
                                           KeepAlivePump();
                                           AppObjects.Translator = std::make_unique<TTranslator>();
                                           AppObjects.Translator->RegisterAllSlots();
                                           WaitForFileAccess(Environment.LangFile, 5000);
                                           // The result can be ignored: on a new translator each
                                           // failing path in ChangeLanguage still ends with
                                           // English or the built-in texts loaded.
                                           ChangeLanguage(Environment.LangFile);
                                           KeepAlivePump();
                                       });
        !e.empty())
        return fail(failure + "05b, error message:  (" + e, 7);
    if (std::string e = RunStartupStep(6,
                                       [] {
                                           if (CoreHooks.StartLangMenuUpdater)
                                               CoreHooks.StartLangMenuUpdater(Environment.LangFile);
                                           KeepAlivePump();
                                       });
        !e.empty())
        fail(failure + "03, error message:  (" + e, 0);
    // Reached only when no fatal step failed, so both Messaging and the translated text exist by
    // now.
    for (const std::string& folder : failedFolders)
        AppObjects.Messaging->ShowError(
            nullptr, FormatNumbered(Translation(lng::ErrorMessages, 41), folder));
}

// Order carries the meaning here: silence messages, hide windows, signal and stop threads, free
// what they used, close windows, and only then drop the texts and flush the settings. Where no
// TerminateProcess hook ends the process, the function returns and the caller must check
// ApplicationTerminated.
void TerminateApplication(int callId) {
    // Every step is guarded on its own: a failing one never keeps the
    // settings from being flushed or the process from ending.
    auto step = [](const std::function<void()>& run, std::initializer_list<const char*> logs) {
        try {
            run();
        } catch (...) {
        }
        for (const char* log : logs)
            CoreLog(log);
    };
    // Set by the hook helper when a thread-stopping part is present, even if that part then
    // throws. It decides whether the one-second wait below is needed.
    bool threads = false; // something was asked to stop
    auto hook = [&](const std::function<void()>& part, bool stopsThreads,
                    std::initializer_list<const char*> logs) {
        if (part && stopsThreads) threads = true;
        step(
            [&] {
                if (part) part();
            },
            logs);
    };
    // Closing may delete a window, so each is held by a guarded pointer.
    auto eachWindow = [](const std::function<void(QWidget*)>& action) {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            if (w) action(w);
    };
    CoreLog("Core:TerminateApplication1 - CallID: " + std::to_string(callId));
    step(
        [] {
            // Comes first, so that later steps which run into errors do not bring up message
            // windows during the shut-down.
            if (AppObjects.Messaging) AppObjects.Messaging->Quiet = AppObjects.Messaging->Muted = 1;
        },
        {"Core:TerminateApplication1b"});
    step([&] { eachWindow([](QWidget* w) { w->hide(); }); }, {"Core:TerminateApplication2"});
    // Set before the stop hooks run, because background threads read RunMode to notice that the
    // program is closing.
    Environment.RunMode = 1;
    hook(CoreHooks.StopIdleThread, true, {"Core:TerminateApplication3a"});
    // KillThreads takes a code, so it is wrapped to fit the helper. Without the hook the wrapper
    // stays null, and no wait is caused by it.
    const std::function<void()> killThreads = CoreHooks.KillThreads ? std::function<void()>([] {
        for (int code : {3, 4, 15, 5, 10, 100})
            CoreHooks.KillThreads(code);
    })
                                                                    : nullptr;
    hook(killThreads, true, {"Core:TerminateApplication3b"});
    hook(CoreHooks.StopRegManagerThreads, true, {"Core:TerminateApplication4"});
    hook(CoreHooks.FreeRegManagerListSlots, false, {"Core:TerminateApplication4"});
    hook(CoreHooks.StopRegManagerUpdater, true, {"Core:TerminateApplication5"});
    step(
        [] {
            if (!AppObjects.Settings || Environment.ConfigDir.empty()) return;
            // Saved preferences are deleted only when the setting limits them to one session. The
            // default of false keeps them if the setting is missing.
            if (!AppObjects.Settings->ReadBool("PrefSaving", "AutoSaving", "PerSessionOnly", false))
                return;
            const TStringList files =
                ListFiles(Environment.ConfigDir + "Preferences\\", false, "*.dat", true);
            for (int i = 0; i < files.Count(); ++i)
                TryDeleteFile(files[i]);
        },
        {"Core:TerminateApplication6"});
    // The second lets stopped threads finish; without threads there is none to wait for.
    if (threads) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    hook(CoreHooks.FreeAgeCommentStores, false,
         {"Core:TerminateApplication8", "Core:TerminateApplication9"});
    hook(CoreHooks.FreeIconGrid, false, {"Core:TerminateApplication10"});
    step(
        [] {
            if (AppObjects.Messaging) AppObjects.Messaging->HideAll(true);
        },
        {"Core:TerminateApplication11b"});
    step([] { AppObjects.ListSorter.reset(); }, {"Core:TerminateApplication12"});
    step([] { AppObjects.FileCache.reset(); }, {"Core:TerminateApplication13"});
    hook(CoreHooks.FreeViewerDetailPanel, false, {"Core:TerminateApplication14"});
    step([&] { eachWindow([](QWidget* w) { w->close(); }); }, {"Core:TerminateApplication15"});
    // Freed only now: the windows that use its texts are closed.
    step([] { AppObjects.Translator.reset(); }, {"Core:TerminateApplication11"});
    // Flushed after the windows were closed, so that settings changed while they close still reach
    // the disk.
    step(
        [] {
            if (AppObjects.Settings) AppObjects.Settings->Flush();
        },
        {"Core:TerminateApplication16"});
    hook(CoreHooks.CloseFirstAndMainWindow, false, {"Core:TerminateApplication17"});
    terminated = true;
    // Ids 4 to 7 are the failed start-up steps: id 5 gives exit code 1, while id 2, the regular
    // end in MainBlock, gives 0.
    exitCode = callId >= 4 && callId <= 7 ? 1 : 0;
    step(
        [] {
            if (!QCoreApplication::instance()) return;
            // QCoreApplication::exit has no effect while no event loop is running, which is the
            // case during start-up. That is why MainBlock tests the terminated flag before it
            // calls exec.
            QCoreApplication::exit(exitCode);
            QCoreApplication::processEvents();
        },
        {});
    hook(CoreHooks.TerminateProcess
             ? std::function<void()>([] { CoreHooks.TerminateProcess(exitCode); })
             : nullptr,
         false, {});
}

int MainBlock() {
    StartTick = win::GetTickCount();
    try {
        InitApp();
        // InitApp returns normally after a fatal error as well; without this check a first window
        // would open on services already freed.
        if (terminated) return exitCode;
        QApplication::setApplicationName(ToQString(ApplicationTitle));
        if (!CoreHooks.CreateFirstWindow) {
            // No first window yet: the program has shown what it has and ends.
            TerminateApplication(2);
            return exitCode;
        }
        CoreHooks.CreateFirstWindow();
        // Creating the window may itself end the program. Entering exec then would start a loop
        // that nobody asks to quit any more.
        if (terminated) return exitCode;
        const int code = QApplication::exec();
        // After an orderly shut-down the stored exit code wins over the one returned by the event
        // loop.
        return terminated ? exitCode : code;
    } catch (const std::exception& e) {
        MessageBoxes().ShowMessage(nullptr,
                                   std::string("Application startup failed, error message: ") +
                                       e.what() + " - " + LastErrorText(),
                                   TMessageKind::Error);
        return 1;
    }
}

// Fills GlobalVars.SearchFolders from a cached list in CacheDir, or rebuilds the list when the
// cache is too old, missing or too short. Settings and CacheDir must be ready, so DetectEnv has to
// run first.
void DoDetectSearchDirs() {
    TSettingsManager& settings = *AppObjects.Settings;
    const int last = settings.ReadInteger("SearchDirs", "Header", "LastGenerated", 0);
    const std::string file = Environment.CacheDir + "SearchDirs.dat";
    const TDateTime now = NowAsDateTime();
    TStringList list;
    bool rebuild = true;
    // The stamp is rounded to the day; one further ahead is stale.
    if (now - last < 10 && last <= now + 1 && SafeFileExists(file)) {
        list.SetText(LoadTextFromFile(file));
        // A rebuild adds five fixed folders to the temporary ones, so a file with fewer than five
        // lines is not taken for a complete list.
        rebuild = list.Count() < 5;
    }
    if (rebuild) {
        list = FindTempFolders(true, true);
        for (const std::string& folder :
             {GetDesktopFolder(), GetStartMenuFolder(), GetPersonalFolder(), GetWindowsFolder(),
              GetSystemFolder()}) {
            list.Add(folder);
            KeepAlivePump();
        }
        settings.WriteInteger("SearchDirs", "Header", "LastGenerated",
                              static_cast<int>(std::nearbyint(now)));
        settings.Flush();
        SaveTextToFile(file, list.Text());
    }
    // The list object is kept and refilled on later calls, so a pointer to it stays valid until
    // DetectEnv or ResetCoreState frees it.
    if (!GlobalVars.SearchFolders) GlobalVars.SearchFolders = std::make_unique<TStringList>();
    GlobalVars.SearchFolders->Clear();
    GlobalVars.SearchFolders->AddStrings(list);
}

// Puts the records back so that DetectEnv can run afresh. CoreHooks and the program and shipped
// data folders keep their values, so a test that changed them has to restore them itself.
void ResetCoreState() {
    AppObjects.Translator.reset();
    AppObjects.Messaging.reset();
    AppObjects.ListSorter.reset();
    AppObjects.FileCache.reset();
    AppObjects.Settings.reset();
    SetRegistryLogHook(nullptr);
    AppDebugLog.reset();
    Translation.Clear();
    TEnvironment& env = Environment;
    // Environment is cleared base by base because its atomic members make the whole record
    // non-assignable. A new field in TEnvironment itself, outside the four bases, needs its own
    // line below.
    static_cast<TWindowsInfo&>(env) = {};
    static_cast<TSystemInfo&>(env) = {};
    static_cast<TSystemDirs&>(env) = {};
    static_cast<TAppDirs&>(env) = {};
    env.RunMode = 0;
    env.DeveloperMode = env.DebugMode = env.AutoTestingMode = env.BackupsDisabled = 0;
    env.StartupPhase = 0;
    env.LangFile.clear();
    ProductInfo = {};
    GlobalVars.SearchFolders.reset();
    GlobalVars.LastPumpTick = 0;
    GlobalVars.LastShownForm = GlobalVars.LastToolForm = GlobalVars.PendingFrontForm = nullptr;
    failedFolders.clear();
    terminated = false;
    exitCode = 0;
}
