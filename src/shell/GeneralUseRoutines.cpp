/*
 * Carries out chores the windows share, working from settings, language texts and the environment:
 * one-time tips, a daily limit on network use, starting editors and viewers, date texts, and the
 * questions and descriptions that go with a backup. The settings and messaging objects may be
 * absent, and the routines then fall back on defaults or stay silent. Both description routines
 * take their mode from DescriptionMode and end in AskDescription, which fills the result.
 * IsMarkedItem decides what counts as a marked row, both there and in ListHasMarkedItem.
 */
#include "GeneralUseRoutines.h"

#include "AnsiText.h"
#include "BigIni.h"
#include "CommandLine.h"
#include "CoreUnit.h"
#include "GeneralFunctions.h"
#include "HostFileIo.h"
#include "HttpClient.h"
#include "MessagePump.h"
#include "MessagingManagerUnit.h"
#include "Processes.h"
#include "Programs.h"
#include "QtText.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "SystemMessages.h"
#include "TransHandlerUnit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>

// Empty until assigned. HMenFunc tests it first, because calling an empty std::function throws.
std::function<void(int formId)> ShowFormByIdHook;

namespace {

constexpr std::string_view kRegeditKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";
constexpr std::string_view kDefaultSearchUrl = "https://www.bing.com/search?q={1}";

// Null when there is no settings manager, so callers test the result before using it.
TSettingsManager* Settings() {
    return AppObjects.Settings.get();
}

void ShowErrorText(const std::string& text) {
    if (AppObjects.Messaging) AppObjects.Messaging->ShowError(nullptr, text);
}

// The editors this program started, so that only they are ended again.
std::set<int>& StartedEditors() {
    // Lives for the whole run, so one call of OpenRegistryEditorAt can end the editor that an
    // earlier call started.
    static std::set<int> pids;
    return pids;
}

} // namespace

void ShowTip(int number, QWidget* window, std::string_view argument) {
    if (Environment.RunMode != 0) return;
    CoreLog("GF:ShowTip ID=" + std::to_string(number));
    std::string text;
    if (number >= 0 && number <= 20) {
        text = Translation(lng::Tips, number);
    } else if (number >= 1001 && number <= 1022) {
        // The thousands only tell the two text groups apart: 1005 shows entry 5 of MainToolInfo.
        text = Translation(lng::MainToolInfo, number - 1000);
    } else {
        if (Environment.DebugMode)
            MessageBoxes().ShowMessage(nullptr, "Internal Error guf-st-" + std::to_string(number),
                                       TMessageKind::Error);
        return;
    }
    TSettingsManager* settings = Settings();
    // Leaving here does not touch the "ShowOnce" flag, so the tip is still due next time.
    if (!settings || !AppObjects.Messaging) return;
    const std::string key = std::to_string(number);
    // True means the tip has not been shown yet. The flag is cleared only after ShowInfo, at the
    // end.
    if (!settings->ReadBool("Tips", "ShowOnce", key, true)) return;
    if (!argument.empty()) text = FormatNumbered(text, argument);
    // Without info boxes the text gets entry 0 of the tips in front of it.
    if (!AppObjects.Messaging->UseInfoBoxes) text = Trim(Translation(lng::Tips, 0)) + " " + text;
    AppObjects.Messaging->ShowInfo(window, text);
    settings->WriteBool("Tips", "ShowOnce", key, false);
}

bool AllowDailyNetworkUseAt(const std::string& folder, std::string_view section,
                            std::string_view key, TDateTime now) {
    try {
        // A manager of its own on the given folder, separate from the program's shared settings.
        TSettingsManager usage(folder);
        // TDateTime counts days, so the 1.0 below is 24 hours: after a stamp of 45000.5 the next
        // request passes once now is beyond 45001.5. The default 0 stands for no earlier use.
        const double last = usage.ReadFloat("NetworkUsage", section, key, 0);
        // A stamp in the future (a clock set back) counts as stale.
        const bool allowed = last == 0 || now - last > 1.0 || last > now;
        // Only an allowed request counts: a refused one must not push the
        // next chance a further day away.
        if (!allowed) return false;
        usage.WriteFloat("NetworkUsage", section, key, now);
        // Flushed at once so that the existence test below judges what was really written.
        usage.Flush();
        // A time that could not be kept would let every request through.
        return SafeFileExists(WithTrailingBackslash(folder) + "NetworkUsage.dat");
    } catch (...) {
        // When the stamp can't be read or written, the request is refused rather than let through.
        return false;
    }
}

bool AllowDailyNetworkUse(std::string_view section, std::string_view key) {
    return AllowDailyNetworkUseAt(Environment.CacheDir, section, key, DateTimeNow());
}

bool OpenRegistryEditorAt(std::string_view registryPath) {
    TSettingsManager* settings = Settings();
    const std::string editor =
        settings ? settings->ReadString("Settings", "Defaults", "RegEditor", "RegEdit.exe")
                 : std::string("RegEdit.exe");
    std::string path(registryPath);
    // Only one trailing backslash is dropped.
    if (!path.empty() && path.back() == '\\') path.pop_back();
    // The name of the registry's root in front of the key depends on the Windows version. A failed
    // write does not stop the editor from being opened.
    WriteRegistryString(win::HKEY_CURRENT_USER, kRegeditKey, "LastKey",
                        (Environment.WinVista ? "Computer\\" : "My Computer\\") + path);
    // The editor reads "LastKey" only when it starts. A copy the user opened
    // is left alone (a second one starts beside it); ours is ended.
    const std::string editorName = FileNameOfPath(editor);
    for (int pid : StartedEditors())
        win::TerminateProcessById(static_cast<win::DWORD>(pid));
    // The pause is spent only when an editor was told to end, giving it time to go before the next
    // one starts. The ids are dropped first so that they are not ended a second time.
    if (!StartedEditors().empty()) {
        StartedEditors().clear();
        win::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::string parameters;
    // The standard editor gets no parameters because it takes its place from "LastKey". Others are
    // given the path itself, without the root name used above.
    if (SameText(editorName, "RegWorkshop.exe"))
        parameters = "/g " + win::QuoteCommandLineArg(path);
    else if (!SameText(editorName, "RegEdit.exe"))
        parameters = win::QuoteCommandLineArg(path);
    const win::TRunResult r = win::ShellExecute("", editor, parameters);
    // Remembered for the next call; a start that reports no process id can't be ended later.
    if (r.Ok() && r.ProcessId) StartedEditors().insert(r.ProcessId);
    return r.Ok();
}

bool OpenInFileViewer(std::string_view fileName) {
    TSettingsManager* settings = Settings();
    const std::string viewer =
        settings ? settings->ReadString("Settings", "Defaults", "FileViewer", "Notepad.exe")
                 : std::string("Notepad.exe");
    // The file name is one argument whatever it holds.
    return ExecuteFile(viewer, " " + win::QuoteCommandLineArg(fileName));
}

// Maps a backup code to the number of its text: 6 gives text 25 and 101 gives 26. A code not in
// the table, such as 14, gets text 22.
std::string BackupTypeText(int code) {
    static constexpr std::pair<int, int> kSlots[] = {
        {0, 1},    {1, 3},    {2, 2},    {3, 4},    {4, 5},    {5, 6},    {6, 25},
        {7, 11},   {8, 9},    {9, 13},   {10, 29},  {11, 20},  {12, 30},  {13, 31},
        {101, 26}, {102, 21}, {103, 17}, {104, 23}, {105, 24}, {106, 33}, {107, 35},
        {108, 27}, {109, 32}, {110, 28}, {111, 18}, {112, 19}, {113, 34}, {114, 36},
    };
    for (const auto& [c, key] : kSlots)
        if (c == code) return Translation(lng::BackupTypes, key);
    return Translation(lng::BackupTypes, 22);
}

// Three negative codes have fixed texts here. Any other goes to the system's message table, and if
// that yields nothing, the number itself is shown.
std::string RegistryErrorText(win::LONG code) {
    switch (code) {
    case -5000:
        return "Invalid key";
    case -5001:
        return "Invalid entry";
    case -5002:
        return "Unknown error (HT)";
    default:
        break;
    }
    std::string text = Trim(win::FormatSystemMessage(code));
    return text.empty() ? "Error code " + std::to_string(code) : text;
}

void SetFormCaption(QWidget* window, std::string_view text) {
    if (window) window->setWindowTitle(ToQString(text));
}

std::string ReadDateFormat() {
    TSettingsManager* settings = Settings();
    return settings
               ? settings->ReadString("Settings", "Defaults", "DateFormat", "DD.MM.YYYY, HH:NN")
               : std::string("DD.MM.YYYY, HH:NN");
}

TDateTime DateTimeNow() {
    const QDateTime now = QDateTime::currentDateTime();
    // Day 0 of the TDateTime scale. The fraction is the time of day, so noon on 1 January 1900 is
    // 2.5.
    const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(now.date());
    return static_cast<double>(days) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

std::string FormatDateTimeText(std::string_view format, TDateTime value) {
    // NaN, infinities and far-off values are stopped here, before the conversion to whole days.
    // FormatDateTimeSetting catches the exception and shows a text instead.
    if (!std::isfinite(value) || value < -657434.0 || value > 2958466.0)
        throw std::invalid_argument("date out of range");
    // floor, unlike truncation, leaves a fraction from 0 to below 1 for negative values too.
    const double day = std::floor(value);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
    const qint64 ms = std::llround((value - day) * 86400000.0);
    // Rounding just before midnight can give 86400000 ms, which is no valid time of day, so it is
    // capped at 23:59:59.999.
    const QTime time =
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::min<qint64>(ms, 86399999)));
    auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    std::string out;
    std::size_t i = 0;
    // Counts how often the letter repeats from the current position, in either case, stopping at
    // the end of the format.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < format.size() && AsciiUpperChar(format[i + n]) == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = AsciiUpperChar(format[i]);
        std::size_t n = run(c);
        // A run of a letter: two or more give two digits (four for the year).
        auto number = [&](int value) {
            // At most two letters are consumed, and a longer run starts over: on the 5th, "DDD"
            // gives "05" and then "5".
            out += n >= 2 ? two(value) : std::to_string(value);
            return std::min<std::size_t>(n, 2);
        };
        switch (c) {
        // Each case sets n to the number of format characters it used up, and the loop advances by
        // that. Minutes are N, since M is the month.
        case 'D':
            n = number(date.day());
            break;
        case 'M':
            n = number(date.month());
            break;
        case 'H':
            n = number(time.hour());
            break;
        case 'N':
            n = number(time.minute());
            break;
        case 'S':
            n = number(time.second());
            break;
        case 'Y':
            if (n >= 4) {
                out += std::to_string(date.year());
                n = 4;
            } else {
                // Fewer than four letters give the year's last two digits, padded: 2005 becomes
                // "05", even for a single Y.
                out += two(date.year() % 100);
                n = std::min<std::size_t>(n, 2);
            }
            break;
        case 'Z': {
            const int z = time.msec();
            // Three letters pad to three digits, so 7 ms is "007"; one or two letters print plain
            // "7".
            out += n >= 3 ? (z < 10    ? "00"
                             : z < 100 ? "0"
                                       : "") +
                                std::to_string(z)
                          : std::to_string(z);
            n = std::min<std::size_t>(n, 3);
            break;
        }
        default:
            // Copied from the format itself, not from the upper-cased letter, so literal text
            // keeps its case.
            out += format[i];
            n = 1;
            break;
        }
        i += n;
    }
    return out;
}

std::string FormatDateTimeSetting(TDateTime value) {
    try {
        return FormatDateTimeText(ReadDateFormat(), value);
    } catch (...) {
        return Translation(lng::Misc, 1);
    }
}

bool StatusIndicatorsOn() {
    TSettingsManager* settings = Settings();
    // Without settings the answer is off, although a missing value in existing settings counts as
    // on.
    return settings && settings->ReadInteger("Interface", "Settings", "StatusIndicators", 1) == 1;
}

// Answers 0 for yes, 1 for no and 2 for any other reply. Switched-off backups come first and give
// 1 even in a quiet run, where the result is otherwise 0 and nobody is asked.
int AskBackupMode(int quietAnswer) {
    int result = 0;
    if (Environment.BackupsDisabled == 1) {
        result = 1;
    } else if (Environment.RunMode != 0) {
        result = 0;
    } else {
        const int mode =
            Settings() ? Settings()->ReadInteger("Backups", "Settings", "BackupMode", 1) : 1;
        // Mode 1 asks the user; `quietAnswer` stands in when there is no messaging object. Mode 2
        // means 1 without asking, and any other mode means 0.
        if (mode == 1) {
            const int answer =
                AppObjects.Messaging
                    ? AppObjects.Messaging->AskQuestion(
                          nullptr, Translation(lng::Confirmations, 22), true, quietAnswer)
                    : quietAnswer;
            result = answer == kIdYes ? 0 : answer == kIdNo ? 1 : 2;
        } else {
            result = mode == 2 ? 1 : 0;
        }
    }
    CoreLog("GF:AppStatIndPol1 Result=" + std::to_string(result));
    return result;
}

namespace {

int DescriptionMode() {
    // A run mode other than 0 forces mode 0, in which the text is used without asking.
    if (Environment.RunMode != 0) return 0;
    return Settings() ? Settings()->ReadInteger("Backups", "Settings", "DescriptionMode", 1) : 1;
}

void AskDescription(int mode, std::string text, TBackupDescription& description) {
    description.Text = std::move(text);
    description.Cancelled = 0;
    // Mode 1 offers the prepared text for editing and mode 2 starts with an empty field. Other
    // modes keep the text as it is. After a cancel the text is still taken over, so callers have
    // to look at Cancelled.
    if ((mode == 1 || mode == 2) && AppObjects.Messaging) {
        TAskTextResult r = AppObjects.Messaging->AskTextEx(Translation(lng::Confirmations, 23),
                                                           mode == 1 ? description.Text : "");
        description.Text = r.Text;
        description.Cancelled = r.Cancelled ? 1 : 0;
    }
}

// The text a row is described by.
std::string RowDescriptionText(TSuperListView* list, const TListRow& row, bool single) {
    const TSuperListModel& model = list->Model();
    // This window has fixed columns: the text of column 2, joined by column 4 when only one row is
    // described.
    if (list->window() && list->window()->objectName() == "RegViewForm") {
        std::string text = row.Text(2);
        if (single) text += " : " + row.Text(4);
        return text;
    }
    // Elsewhere the first telling cell is used. Columns and cell texts that say little are skipped
    // by their translated wording, so both lists are built from the current language.
    std::vector<std::string> skipCaptions, skipCells;
    for (int key : {3, 16, 17, 24, 33})
        skipCaptions.push_back(Translation(lng::Columns, key));
    skipCells = {Translation(lng::Misc, 1), Translation(lng::Age, 2),  Translation(lng::Age, 1),
                 Translation(lng::Misc, 3), Translation(lng::Misc, 7), Translation(lng::Misc, 8),
                 Translation(lng::Misc, 9), Translation(lng::Misc, 10)};
    auto listed = [](const std::vector<std::string>& texts, const std::string& t) {
        // Empty entries never match; otherwise a missing translation would rule out every column
        // without a caption.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& s) { return !s.empty() && SameText(s, t); });
    };
    for (int c = 0; c < model.columnCount(); ++c) {
        const std::string caption =
            FromQString(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        const std::string& cell = row.Text(c);
        if (listed(skipCaptions, caption) || cell.empty() || listed(skipCells, cell)) continue;
        return cell;
    }
    return row.Text(0);
}

} // namespace

void MakeBackupDescription(TSuperListView* list, TBackupDescription& description) {
    const int mode = DescriptionMode();
    std::string text;
    // Mode 2 lets the user type from scratch, so the rows need not be gone through.
    if (list && (mode == 0 || mode == 1)) {
        list->FlushAll();
        // Holds pointers into the model, so its rows must not change until the loop below has
        // finished.
        std::vector<const TListRow*> marked;
        for (int i = 0; i < list->Model().Count(); ++i)
            if (IsMarkedItem(list, list->Model().Row(i))) marked.push_back(&list->Model().Row(i));
        const bool single = marked.size() == 1;
        for (const TListRow* row : marked) {
            std::string piece = RowDescriptionText(list, *row, single);
            // Only with several rows are long pieces shortened: 17 bytes plus three dots make 20.
            // A single row keeps its full text.
            if (!single && piece.size() > 20) piece = piece.substr(0, 17) + "...";
            text += piece + ", ";
            // Stops after the piece that takes the text past 100 bytes, so a large selection stays
            // short.
            if (text.size() > 100) break;
        }
        // Each piece was added with ", " behind it; cutting at the last comma turns "A, B, " into
        // "A, B".
        const std::size_t comma = text.rfind(',');
        if (comma != std::string::npos) text.erase(comma);
        text = Trim(text);
    }
    AskDescription(mode, mode == 2 ? std::string() : text, description);
    CoreLog("GF:AppStatIndPol3 Result=" + std::to_string(mode));
}

void MakeBackupDescriptionFromText(std::string_view text, TBackupDescription& description) {
    const int mode = DescriptionMode();
    AskDescription(mode, mode == 2 ? std::string() : std::string(text), description);
    CoreLog("GF:AppStatIndPol5 Result=" + std::to_string(mode));
}

std::string FormatByteSize(std::int64_t size, int mode) {
    return FormatSizeText("0.0", Translation(lng::Size, 1), Translation(lng::Size, 2), mode,
                          Translation(lng::Size, 4), Translation(lng::Size, 3), size);
}

void HMenFunc(int code) {
    const std::string helpDir = Environment.AppDir + "Help\\";
    CoreLog("GF:HMenFunc Code=" + std::to_string(code));
    TSettingsManager* settings = Settings();
    auto setting = [&](std::string_view store, std::string_view section, std::string_view key,
                       std::string_view def) {
        return settings ? settings->ReadString(store, section, key, def) : std::string(def);
    };
    std::string target;
    switch (code) {
    case 2: {
        const std::string bare = ExtractBareFileName(Environment.LangFile);
        // With a bare name of "German", handbook_German.pdf is taken if it exists. English, an
        // empty name or a missing translation leads to handbook.pdf.
        if (!bare.empty() && !SameText(bare, "English") &&
            SafeFileExists(helpDir + "handbook_" + bare + ".pdf"))
            target = helpDir + "handbook_" + bare + ".pdf";
        else
            target = helpDir + "handbook.pdf";
        // Checked here as well as below, because this message names the help folder instead of the
        // target.
        if (!SafeFileExists(target)) {
            ShowErrorText(FormatNumbered(Translation(lng::ErrorMessages, 80), helpDir));
            return;
        }
        break;
    }
    case 3:
        // Without a stored address the target stays empty and ends in the error message at the
        // bottom.
        target = setting("Settings", "Defaults", "ForumUrl", "");
        break;
    case 4: {
        const std::string url = setting("SearchEngine", "Settings", "Url", kDefaultSearchUrl);
        target = url;
        const std::size_t at = target.find("{1}");
        // The placeholder for the search words becomes a blank, so the search page opens without a
        // term.
        if (at != std::string::npos) target.replace(at, 3, " ");
        break;
    }
    case 7:
        target = helpDir + "license agreement.txt";
        break;
    case 8:
        target = setting("Settings", "Defaults", "HomepageUrl", "");
        break;
    case 9:
    case 10:
        // These codes open a window of the program, 9 form 92 and 10 form 18, and so have no
        // target to check.
        if (ShowFormByIdHook) ShowFormByIdHook(code == 9 ? 92 : 18);
        return;
    default:
        return;
    }
    // Settings and files decide the target: only web addresses and files
    // that exist are handed to the shell.
    if (win::IsHttpAddress(target) || (!target.empty() && SafeFileExists(target))) {
        // A failed start falls through to the same error as a target that was turned down.
        if (ShellOpen(target)) return;
    }
    ShowErrorText(FormatNumbered(Translation(lng::ErrorMessages, 24), target));
}

bool IsMarkedItem(const TSuperListView* list, const TListRow& row) {
    // In a list with check boxes the highlighted rows don't matter, only the ticked ones.
    return list->CheckBoxes() ? row.Checked : row.Selected;
}

// Mode 0 asks whether at least one row is marked, mode 1 whether exactly one is. Any other mode
// gives false.
bool ListHasMarkedItem(TSuperListView* list, int mode) {
    if (!list) return false;
    const TSuperListModel& model = list->Model();
    if (mode == 0) {
        // The current and selected rows are the likeliest to be marked, so trying them first often
        // saves the full scan.
        const QModelIndex current = list->currentIndex();
        if (current.isValid() && IsMarkedItem(list, model.Row(current.row()))) return true;
        for (const TListRow* row : list->SelectedRows())
            if (IsMarkedItem(list, *row)) return true;
    }
    int found = 0;
    for (int i = 0; i < model.Count(); ++i) {
        // Rows 9, 19, 29 and so on let messages through, so a long list doesn't freeze the
        // windows.
        if (i % 10 == 9) KeepAlivePump();
        if (!IsMarkedItem(list, model.Row(i))) continue;
        if (mode == 0) return true;
        // A second marked row settles the answer for mode 1, so the rest need not be read.
        if (++found > 1) return false;
    }
    return mode == 1 && found == 1;
}

void AlignControlsAfterLabels(const std::vector<QLabel*>& labels,
                              const std::vector<QWidget*>& controls, QWidget* optional) {
    // The first label is required, as its left edge is the base for all positions.
    if (labels.empty() || !labels.front()) return;
    int widest = 0;
    for (QLabel* l : labels)
        if (l) widest = std::max(widest, l->width());
    // With the widest label at 80 pixels and the first at x 8, this is 88: controls move to 98 and
    // the optional one becomes 138 wide.
    const int x = widest + labels.front()->x();
    for (QWidget* c : controls)
        if (c) c->move(x + 10, c->y());
    if (optional) optional->resize(x + 50, optional->height());
}

void InitPresetControls(QWidget* window) {
    // The controls are found by object name, so renaming them in the form makes this routine give
    // up below.
    auto* save = window ? window->findChild<QAbstractButton*>("SettingsSaveBtn") : nullptr;
    auto* remove = window ? window->findChild<QAbstractButton*>("RemoveSettingsBtn") : nullptr;
    auto* presets = window ? window->findChild<QComboBox*>("cmbSavedSettings") : nullptr;
    if (!window || window->objectName() != "RegCleanerForm" || !save || !remove || !presets) {
        if (Environment.DeveloperMode)
            MessageBoxes().ShowMessage(window, "Internal Error - GUF-1", TMessageKind::Error);
        return;
    }
    save->setFixedSize(12, 12);
    remove->setFixedSize(12, 12);
    remove->move(save->x(), remove->y());
    save->setToolTip(ToQString(FormatNumbered(Translation(lng::PreferenceSavingToolTips, 1),
                                              FromQString(window->windowTitle()))));
    remove->setToolTip(ToQString(Translation(lng::PreferenceSavingToolTips, 2)));
    presets->setToolTip(ToQString(Translation(lng::PreferenceSavingToolTips, 3)));
    const bool enabled =
        !Settings() || Settings()->ReadBool("PrefSaving", "Settings", "Enabled", true);
    for (QWidget* w : std::initializer_list<QWidget*>{save, remove, presets})
        w->setVisible(enabled);
    // The hidden list is left unfilled, which also spares reading the preset files.
    if (!enabled) return;
    std::vector<std::string> items;
    // Drops empty texts and exact repeats and keeps the order of first appearance, so a saved
    // preset named like a built-in one appears once.
    auto add = [&](const std::string& item) {
        if (item.empty()) return;
        for (const std::string& known : items)
            if (known == item) return;
        items.push_back(item);
    };
    const std::string& builtIn = Translation(lng::PreferenceSaving, 1);
    // Splits at either line-end character. "A\r\nB" yields "A", an empty piece and "B", and `add`
    // drops the empty one. After the last piece start is size + 1, which ends the loop.
    for (std::size_t start = 0; start <= builtIn.size();) {
        std::size_t end = builtIn.find_first_of("\r\n", start);
        if (end == std::string::npos) end = builtIn.size();
        add(builtIn.substr(start, end - start));
        start = end + 1;
    }
    const std::string folder = Environment.ConfigDir + "Preferences\\RegCleaner\\";
    for (const std::string& file : ListFiles(folder, false, "*.dat", true)) {
        // A file that can't be read is passed over, and one without a description is dropped by
        // `add`.
        std::optional<std::string> text = ReadWindowsFile(file);
        if (!text) continue;
        TBigIniFile ini;
        ini.SetText(*text);
        add(Trim(ini.ReadString("Header", "Description", "")));
    }
    // Cleared first, so a repeated call doesn't list the presets twice.
    presets->clear();
    for (const std::string& item : items)
        presets->addItem(ToQString(item));
    if (presets->count() > 0) presets->setCurrentIndex(0);
}

namespace {

std::string LanguageHeaderValue(std::string_view file, std::string_view key) {
    // A // remark behind the value is cut off before trimming, so that only the value is compared.
    return Trim(CutAtDoubleSlash(ReadIniValue(file, "Header", key)));
}

} // namespace

bool IsValTrans(std::string_view fileName) {
    CoreLog("GF:IsValTrans1 Filename=" + std::string(fileName));
    bool valid = false;
    // These tests come before the wait, so a missing or too short file is turned down without
    // delay.
    if (!fileName.empty() && SafeFileExists(fileName) && FileSizeOf(fileName) >= 30000) {
        WaitForFileAccess(fileName, 5000);
        // All three header values have to match, ignoring case; a missing one fails unless the
        // expected text is empty too.
        valid = SameText(LanguageHeaderValue(fileName, "ProgDef"), kLangProgDef) &&
                SameText(LanguageHeaderValue(fileName, "ProgVersion"), kLangProgVersion) &&
                SameText(LanguageHeaderValue(fileName, "LangVersion"), ProductInfo.LangVersion);
    }
    CoreLog(std::string("GF:IsValTrans2 Result=") + (valid ? "True" : "False"));
    return valid;
}
