#pragma once
// Routines many windows share ("GF:" lines of the debug log): one-time tips,
// the once-a-day network gate, jumps to the registry editor and the text
// viewer, backup-type and error-code texts, the backup question and the
// backup description, date and size texts from the settings, the help menu
// and the marked-row tests of list views. GUI thread only.
#include "FileToolsUnit.h"
#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QWidget;
class TSuperListView;
struct TListRow;

// A description made before a backup set is created.
struct TBackupDescription {
    std::string Text;
    std::uint8_t Cancelled = 0; // 1 when the user cancelled the prompt
};

// Tips 0 to 20 and 1001 to 1022 (the tool descriptions), each shown once.
void ShowTip(int number, QWidget* window, std::string_view argument = {});

// True when no request of this (section, key) was allowed within the last
// day; only an allowed request starts the next day's wait.
bool AllowDailyNetworkUse(std::string_view section, std::string_view key);
// The same over a given "NetworkUsage.dat" (a host path) and time.
bool AllowDailyNetworkUseAt(const std::string& windowsFile, std::string_view section,
                            std::string_view key, TDateTime now);

// Opens the registry editor of the "RegEditor" setting at the key. A copy
// of the editor is ended first only when this program started it. False
// when the editor could not be started.
bool OpenRegistryEditorAt(std::string_view registryPath);
// The file in the "FileViewer" setting's program.
bool OpenInFileViewer(std::string_view fileName);

std::string BackupTypeText(int code);
// -5000 to -5002 are the program's own codes; others the system's text.
std::string RegistryErrorText(win::LONG code);
void SetFormCaption(QWidget* window, std::string_view text);

std::string ReadDateFormat();
// The local time now, as days since 1899-12-30.
TDateTime DateTimeNow();
// "DD.MM.YYYY, HH:NN" and its kin: D, DD, M, MM, YY, YYYY, H, HH, N, NN, S,
// SS, ZZZ in any case; other characters stand as they are.
std::string FormatDateTimeText(std::string_view format, TDateTime value);
std::string FormatDateTimeSetting(TDateTime value);
bool StatusIndicatorsOn();

// 0 back up, 1 no backup, 2 cancel. `quietAnswer` (kIdYes, kIdNo or
// kIdCancel) is the answer while the messaging manager is quiet.
int AskBackupMode(int quietAnswer);
void MakeBackupDescription(TSuperListView* list, TBackupDescription& description);
void MakeBackupDescriptionFromText(std::string_view text, TBackupDescription& description);

std::string FormatByteSize(std::int64_t size, int mode);

// The window registry's ShowFormById, which the help commands 9 and 10 use;
// set by the window registry.
extern std::function<void(int formId)> ShowFormByIdHook;
// Help menu commands 2, 3, 4, 7, 8, 9 and 10. Only http:// and https://
// addresses and existing files are opened.
void HMenFunc(int code);

bool IsMarkedItem(const TSuperListView* list, const TListRow& row);
// Mode 0: any row is marked; mode 1: exactly one row is.
bool ListHasMarkedItem(TSuperListView* list, int mode);
// The option-preset controls of the registry cleaner window
// ("SettingsSaveBtn", "RemoveSettingsBtn", "cmbSavedSettings").
void InitPresetControls(QWidget* window);
void AlignControlsAfterLabels(const std::vector<QLabel*>& labels,
                              const std::vector<QWidget*>& controls, QWidget* optional = nullptr);

// The file is a language file of this program: at least 30000 bytes, and its
// header names this program and the language-file version it accepts.
bool IsValTrans(std::string_view fileName);
