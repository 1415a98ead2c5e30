/*
 * Carries out the user's actions on backup sets: listing, checking, restoring, removing,
 * describing, duplicating and copying them, making custom backups, and uploading saved registry
 * lines. ListSets produces the rows that the other actions take back, and SetFolderOf turns a row
 * into a folder below the backup folder or refuses it. The engine work goes through a TBackupTool
 * that NewTool makes afresh for an action. Long actions hold busy_ through a TBusyGuard because
 * they handle window messages while they run, and a second action started from such a message must
 * be refused. Results travel in a TBackupOutcome: InputErrors for what was refused at the start,
 * Messages for what happened during the work.
 */
#include "BackupToolActions.h"

#include "AnsiText.h"
#include "BackupToolShared.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "Security.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace backup_detail;

namespace {

// Pads to eight upper-case digits, so 255 gives "000000FF". CopyToDesktop makes a replacement
// folder name from it.
std::string Hex8(win::DWORD value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(value));
    return buf;
}

// Splits at "\n" and drops one "\r" before it, so both line ending styles work. Because the loop
// also runs when start equals the size, "a\n" gives "a" and an empty line, and an empty text gives
// one empty line.
std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// Ends the last line with a line break too; no lines give an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// FindSubText takes the part before the text, the reverse of this function's own order; a result
// above 0 counts as found.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    return FindSubText(part, text, 1, 0) > 0;
}

// A failure line of the engine: a code, "|", and what was not restored.
void SplitFailure(std::string_view line, long& code, std::string& what) {
    // Splits at the first bar, so a later one stays in the text: "5|C:\a.txt" gives 5 and
    // "C:\a.txt". A line without a bar becomes the text as a whole, with code 0.
    const std::size_t bar = line.find('|');
    code = 0;
    what = std::string(bar == std::string_view::npos ? line : line.substr(bar + 1));
    if (bar != std::string_view::npos)
        code = std::strtol(std::string(line.substr(0, bar)).c_str(), nullptr, 10);
}

// The key-or-value lines behind their key header, filtered and thinned out
// as the upload wants them; `Set` says where each came from.
std::vector<TFeedbackPlan::TLine> FilterLines(std::vector<TFeedbackPlan::TLine> lines) {
    // Works in three passes: joining values to their key header, dropping lines by word, then
    // dropping low scores when many lines are left. The order matters, since the word and score
    // tests look at the joined text and the score limit depends on how many lines the word test
    // leaves.
    std::vector<TFeedbackPlan::TLine> kept;
    std::string header;
    for (TFeedbackPlan::TLine& line : lines) {
        line.Text = Trim(line.Text);
        if (line.Text.empty() || line.Text[0] == ';') continue;
        const bool isHeader = line.Text[0] == '[';
        // Drops what is neither a key header nor a value, such as the signature line of the file
        // or a continuation line without "=".
        if (!isHeader && line.Text.find('=') == std::string::npos) continue;
        // A header is kept as a line of its own and also put before each value that follows it:
        // "[HKEY_CURRENT_USER\A]" and then "x"="1" gives [HKEY_CURRENT_USER\A]"x"="1". A value can
        // then be understood without its neighbours.
        if (isHeader)
            header = line.Text;
        else
            line.Text = header + line.Text;
        kept.push_back(std::move(line));
    }
    // These words are looked for in the joined line, so a match in the key path drops the values
    // of that key as well. The closing quote in the icon entry limits it to quoted text that ends
    // in .ico.
    static constexpr std::string_view kDropped[] = {"dword:", "hex:",     "Preferences", "Settings",
                                                    ".ico\"", "ARPCache", "MenuOrder",   "Version"};
    std::erase_if(kept, [](const TFeedbackPlan::TLine& line) {
        for (std::string_view word : kDropped)
            if (ContainsNoCase(line.Text, word)) return true;
        return false;
    });
    // The more lines remain, the higher the score they need: 100 lines all stay, 101 to 200 need
    // at least 1, more need 2 or 3. As the scores are 0, 1 and 3, both upper limits keep the same
    // lines.
    const std::size_t n = kept.size();
    const int threshold = n <= 100 ? 0 : n <= 200 ? 1 : n <= 300 ? 2 : 3;
    // The highest score needs a closing brace before a quote, together with either a drive path
    // written with the doubled backslash of .reg files or a quote that opens a brace. Otherwise a
    // line below HKEY_CLASSES_ROOT scores 1 and the rest 0.
    auto score = [](std::string_view text) {
        const bool closes = text.find("}\"") != std::string_view::npos;
        if (closes && (text.find(":\\\\") != std::string_view::npos ||
                       text.find("\"{") != std::string_view::npos))
            return 3;
        return ContainsNoCase(text, "[HKEY_CLASSES_ROOT\\") ? 1 : 0;
    };
    std::erase_if(kept,
                  [&](const TFeedbackPlan::TLine& line) { return score(line.Text) < threshold; });
    return kept;
}

// Gives both sides a trailing backslash first, so "C:\Sets\A" and "C:\Sets\A\" are the same
// folder. This compares texts and does not look at the disk.
bool SameFolder(std::string_view a, std::string_view b) {
    return AnsiSameText(WithTrailingBackslash(a), WithTrailingBackslash(b));
}

} // namespace

// Tests from the outside in: folder, index, registry file, folder list, file list. The first
// failure decides state and reason, and a set that passes them all returns with the default state.
// Nothing is written, so ListSets can run this for display and Restore can run it again just
// before restoring.
TBackupSetCheck CheckBackupSet(const TBackupInfo& info, const TBackupWindowTexts& texts) {
    const TBackupWindowOwnTexts own = texts.OwnTexts();
    TBackupSetCheck check;
    auto fail = [&](TBackupSetState state, std::string reason) {
        check.State = state;
        check.Reason = std::move(reason);
        return check;
    };
    if (info.Folder.empty() || !SafeDirExists(info.Folder))
        return fail(TBackupSetState::FolderGone, own.SetFolderGone);
    if (info.BackupId.empty() || info.IndexFile.empty() || !SafeFileExists(info.IndexFile))
        return fail(TBackupSetState::IndexDamaged, own.IndexDamaged);
    if (!info.EntriesFile.empty()) {
        // An unreadable file is parsed as empty text, which keeps `parse` defined; the test of
        // `bytes` below still rejects the set.
        const std::optional<std::string> bytes = ReadWindowsFile(info.EntriesFile);
        const win::TRegFileParse parse = win::ParseRegFile(bytes.value_or(std::string()));
        if (!bytes || !parse.Recognised || !parse.Problems.empty()) {
            std::string reason = "unreadable";
            if (!parse.Problems.empty()) {
                const win::TRegFileProblem& first = parse.Problems.front();
                reason = (first.Line > 0 ? "line " + std::to_string(first.Line) + ": " : "") +
                         first.Reason;
            }
            return fail(TBackupSetState::EntriesDamaged,
                        FormatNumbered(own.EntriesDamaged, reason));
        }
    }
    if (!info.DirsFile.empty()) {
        const TBigIniFile ini = LoadIni(info.DirsFile);
        // Entries are numbered from 1 to the count in the header. A missing count reads as 0 and
        // checks nothing, and a gap in the numbering is skipped.
        const int count = ini.ReadInteger("Header", "Dirs", 0);
        for (int n = 1; n <= count; ++n) {
            const std::string dir = ini.ReadString("Dirs", std::to_string(n), "");
            if (!dir.empty() && !IsRestorablePath(dir))
                return fail(TBackupSetState::UnsafeNames,
                            FormatNumbered(texts.EngineTexts().UnsafeName, info.DirsFile, dir));
        }
    }
    if (!info.FilesFile.empty()) {
        const TBigIniFile ini = LoadIni(info.FilesFile);
        const int count = ini.ReadInteger("Header", "Files", 0);
        // Missing copies are counted to the end of the list, while an unsafe name ends the check
        // at once. With copies 2 and 4 of 5 gone, the reason gives the number 2 and the original
        // path of entry 2.
        int missing = 0;
        std::string firstMissing;
        for (int n = 1; n <= count; ++n) {
            const std::string section = "File" + std::to_string(n);
            const std::string orig = ini.ReadString(section, "OrigFile", "");
            const std::string copy = ini.ReadString(section, "BackupFile", "");
            // The copy's name is appended to the set folder below, so a name with a path in it
            // could lead out of that folder.
            if (!copy.empty() && !IsPlainFileName(copy))
                return fail(TBackupSetState::UnsafeNames,
                            FormatNumbered(texts.EngineTexts().UnsafeName, info.FilesFile, copy));
            // The original path is where a restore would write, so it has to pass the same test as
            // the folders above.
            if (!orig.empty() && !IsRestorablePath(orig))
                return fail(TBackupSetState::UnsafeNames,
                            FormatNumbered(texts.EngineTexts().UnsafeName, info.FilesFile, orig));
            // An entry that lacks either name cannot be restored and counts as missing too.
            // Without an original path it is reported by its section, such as "File3".
            if (orig.empty() || copy.empty() || !SafeFileExists(info.Folder + copy)) {
                if (++missing == 1) firstMissing = orig.empty() ? section : orig;
            }
        }
        if (missing > 0)
            return fail(TBackupSetState::FilesMissing,
                        FormatNumbered(own.FilesMissing, std::to_string(missing), firstMissing));
    }
    return check;
}

// Tab 0 shows sets with registry entries, tab 1 those with files or folders, tab 2 those with
// texts. A set holding several kinds belongs on several tabs, and an unknown tab shows none.
bool SetBelongsOnTab(const TBackupInfo& info, int tab) {
    switch (tab) {
    case 0:
        return !info.EntriesFile.empty() && SafeFileExists(info.EntriesFile);
    case 1:
        return (!info.FilesFile.empty() && SafeFileExists(info.FilesFile)) ||
               (!info.DirsFile.empty() && SafeFileExists(info.DirsFile));
    case 2:
        return !info.StringsFile.empty() && SafeFileExists(info.StringsFile);
    default:
        return false;
    }
}

// Applies the rules of the upload to plain lines. The set number 0 is a filler that FilterLines
// carries along and that is dropped again here.
std::vector<std::string> FilterFeedbackLines(const std::vector<std::string>& lines) {
    std::vector<TFeedbackPlan::TLine> tagged;
    for (const std::string& line : lines)
        tagged.push_back({line, 0});
    std::vector<std::string> out;
    for (TFeedbackPlan::TLine& line : FilterLines(std::move(tagged)))
        out.push_back(std::move(line.Text));
    return out;
}

// --- The actions -----------------------------------------------------------

TBackupToolActions::TBackupToolActions(TBackupPlaces places, TSettingsManager& settings,
                                       const TBackupWindowTexts& texts)
    : places_(std::move(places)), settings_(settings), texts_(texts) {
    // File and folder names are appended directly to these paths later, so each has to end in a
    // backslash.
    places_.BackupDir = WithTrailingBackslash(places_.BackupDir);
    places_.TempDir = WithTrailingBackslash(places_.TempDir);
    places_.ConfigDir = WithTrailingBackslash(places_.ConfigDir);
}

// The four size words go in the order bytes, kilobytes, megabytes, gigabytes. The translated texts
// are set before the tool is handed out, so its first failure is already worded in them.
std::unique_ptr<TBackupTool> TBackupToolActions::NewTool(std::uint8_t mode) const {
    auto tool = std::make_unique<TBackupTool>(texts_.Slot("Size", 1), texts_.Slot("Size", 2),
                                              texts_.Slot("Size", 3), texts_.Slot("Size", 4), mode);
    tool->SetTexts(texts_.EngineTexts());
    return tool;
}

// Blanks alone count as no description and give the substitute text. Any other description comes
// back untrimmed, exactly as stored.
std::string TBackupToolActions::CaptionOf(std::string_view description) const {
    const std::string trimmed = Trim(description);
    return trimmed.empty() ? texts_.Slot("Misc", 1) : std::string(description);
}

// Callers must test for an empty result before they append a file name, since the name alone would
// be a relative path. A usable result ends in a backslash.
std::string TBackupToolActions::SetFolderOf(const TBackupSetRow& row) const {
    // The folder name comes from the listing; one that is no plain name, or
    // a folder the listing does not treat as a set, is never acted on.
    if (!IsPlainFileName(row.FolderName) || row.FolderName[0] == '_') return {};
    return places_.BackupDir + row.FolderName + "\\";
}

TBackupOutcome TBackupToolActions::Refusal(std::vector<std::string> errors) const {
    TBackupOutcome outcome;
    outcome.InputErrors = std::move(errors);
    return outcome;
}

// Adds one error message for each failure line. Where the text is a valid path, the message
// combines it with the wording of the code; otherwise the text is already a sentence and is shown
// as it is, without the code.
void TBackupToolActions::AddFailureMessages(const TStringList& failures,
                                            TBackupOutcome& outcome) const {
    for (const std::string& line : failures) {
        long code = 0;
        std::string what;
        SplitFailure(line, code, what);
        // The engine says why in a sentence where no single place failed.
        const std::string text =
            IsValidPath(what)
                ? FormatNumbered(texts_.Slot("Error Messages", 96), what, texts_.ErrorText(code))
                : what;
        outcome.Messages.push_back({TBackupMessage::TKind::Error, text});
    }
}

TBackupOutcome TBackupToolActions::BusyRefusal() const {
    return Refusal({texts_.Slot("InsufficientInput", 5)});
}

bool TBackupToolActions::ListSets(int tab, TBackupProgress* progress,
                                  std::vector<TBackupSetRow>& rows) {
    // Taken before the rows are cleared: a call during another action returns false and leaves the
    // caller's list as it was. The loop below handles window messages, which is how such a call
    // can arise.
    TBusyGuard guard(busy_);
    if (!guard.Acquired()) return false;
    rows.clear();
    const std::unique_ptr<TBackupTool> tool = NewTool();
    // Runs before the IDs are read, so the list is taken from what the clean-up leaves.
    tool->CleanUpBackups(places_.BackupDir);
    const TStringList ids = tool->ListBackupIds(places_.BackupDir);
    if (progress) {
        progress->SetPosition(0);
        // Positions run from 0 to the count less one, so 5 sets need a maximum of 4. An empty list
        // would give -1 and is held at 0.
        progress->SetMax(std::max(ids.Count() - 1, 0));
    }
    for (int i = 0; i < ids.Count(); ++i) {
        TBackupSetRow row;
        row.Info = tool->ReadBackupInfo(places_.BackupDir, ids[i]);
        if (progress) progress->SetPosition(i);
        // Handles messages after the 10th, 20th, 30th set and so on, which keeps the window
        // responsive without doing it at each step.
        if (i % 10 == 9) win::ProcessMessages();
        // Comes after the progress step, so the bar also moves for sets of other tabs, and before
        // the check, which reads the set's files and would be wasted on them.
        if (!SetBelongsOnTab(row.Info, tab)) continue;
        row.Caption = CaptionOf(row.Info.Description);
        row.TypeText = texts_.BackupTypeText(row.Info.TypeCode);
        row.SizeText = texts_.FormatSize(row.Info.TotalSize);
        row.FolderName = row.Info.FolderName;
        row.DateText = texts_.FormatDate(static_cast<TDateTime>(row.Info.DateTimeValue));
        row.Check = CheckBackupSet(row.Info, texts_);
        row.StateText = row.Check.Reason;
        rows.push_back(std::move(row));
    }
    // A folder whose index lost its ID is no set the engine can find, but it
    // still holds what was saved: it is shown, as damaged.
    for (const std::string& folder : ListSubFolders(places_.BackupDir, false, true)) {
        const std::string name = ExtractLastPathPart(folder);
        // Leaves out the folders that SetFolderOf refuses as well, so no row appears that could
        // not be acted on.
        if (name.empty() || name[0] == '_') continue;
        TBackupInfo info;
        info.Folder = WithTrailingBackslash(folder);
        info.FolderName = name;
        info.IndexFile = info.Folder + "Index.dat";
        // A folder whose index still has an ID was covered by the first loop; without this test it
        // would be listed twice.
        if (SafeFileExists(info.IndexFile) &&
            !Trim(LoadIni(info.IndexFile).ReadString("Header", "ID", "")).empty())
            continue;
        // Fills the four file fields by the rule TBackupInfo keeps: a full path, or empty when the
        // file is missing.
        auto ifExists = [&](const char* file) {
            return SafeFileExists(info.Folder + file) ? info.Folder + file : std::string();
        };
        info.EntriesFile = ifExists("Entries.reg");
        info.FilesFile = ifExists("Files.dat");
        info.DirsFile = ifExists("Dirs.dat");
        info.StringsFile = ifExists("Strings.dat");
        info.TypeCode = -1;
        // Adds up the files on disk, as the index cannot be relied on here. A size of 0 or below
        // adds nothing, so it can never lower the total.
        for (const std::string& file : ListFiles(info.Folder, true, "", true))
            if (const std::int64_t size = FileSizeOf(file); size > 0) info.TotalSize += size;
        if (!SetBelongsOnTab(info, tab)) continue;
        TBackupSetRow row;
        row.Caption = CaptionOf({});
        row.TypeText = texts_.BackupTypeText(-1);
        row.SizeText = texts_.FormatSize(info.TotalSize);
        row.FolderName = name;
        row.DateText = texts_.Slot("Misc", 1);
        // Moved only after the size text above has read it; SetBelongsOnTab and FormatSize need
        // `info` intact.
        row.Info = std::move(info);
        // The state is set directly. BackupId stays empty, so CheckBackupSet comes to the same
        // state for this row later and Restore refuses it, while Remove goes by the folder name
        // and still works.
        row.Check = {TBackupSetState::IndexDamaged, texts_.OwnTexts().IndexDamaged};
        row.StateText = row.Check.Reason;
        rows.push_back(std::move(row));
    }
    return true;
}

std::string TBackupToolActions::SelectionText(std::size_t selected, std::size_t all) const {
    return FormatNumbered(texts_.Slot("Selection Count", 1), std::to_string(selected),
                          std::to_string(all));
}

TBackupToolActions::TMenuState TBackupToolActions::MenuState(int tab, std::size_t marked) {
    TMenuState state;
    // The commands apply to a single set; with none or several marked, the state keeps its
    // defaults.
    if (marked != 1) return state;
    state.ChangeDescription = state.Explore = state.Properties = state.CopyStructure =
        state.Duplicate = true;
    state.ShowEntries = tab == 0;
    state.ShowFiles = tab == 1;
    state.CustomRestore = tab == 0 || tab == 1;
    return state;
}

// Can return both errors at once. It looks at busy_ without claiming it, so the caller takes a
// TBusyGuard afterwards.
std::vector<std::string> TBackupToolActions::CheckSelection(std::size_t selectedCount) const {
    std::vector<std::string> errors;
    if (selectedCount == 0) errors.push_back(texts_.Slot("InsufficientInput", 46));
    if (busy_) errors.push_back(texts_.Slot("InsufficientInput", 5));
    return errors;
}

// Works in two passes: all sets are checked and announced to the progress bar before the first is
// restored. With 3 sets marked and 1 damaged, the other 2 are still restored, Succeeded is false
// and ListChanged is true. The caller must keep `rows` unchanged until the return, also while
// messages are handled, because the second pass uses pointers into it.
TBackupOutcome TBackupToolActions::Restore(const std::vector<TBackupSetRow>& rows,
                                           TBackupProgress* progress) {
    if (std::vector<std::string> errors = CheckSelection(rows.size()); !errors.empty())
        return Refusal(std::move(errors));
    // Needs no test of Acquired: CheckSelection has just found busy_ clear, and no messages were
    // handled since.
    TBusyGuard guard(busy_);
    TBackupOutcome outcome;
    const std::unique_ptr<TBackupTool> tool = NewTool();
    tool->SetRestoreBackupFolder(places_.BackupDir);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(0);
    }
    // A set is restored whole or not at all: one that its files show to be
    // broken is refused before anything changes.
    std::vector<const TBackupSetRow*> sound;
    for (const TBackupSetRow& row : rows) {
        const std::string folder = SetFolderOf(row);
        // Checks the files again instead of using the result in the row, because the set may have
        // changed on disk since it was listed.
        TBackupSetCheck check = CheckBackupSet(row.Info, texts_);
        // The restore below opens the index path stored in the row, not the folder name. This
        // makes sure both mean the same folder below the backup folder.
        if (check.Sound() && (folder.empty() || !SameFolder(folder, row.Info.Folder)))
            check = {TBackupSetState::FolderGone, texts_.OwnTexts().SetFolderGone};
        if (!check.Sound()) {
            outcome.Messages.push_back(
                {TBackupMessage::TKind::Error,
                 FormatNumbered(texts_.OwnTexts().SetNotRestorable, row.Caption, check.Reason)});
            continue;
        }
        sound.push_back(&row);
        tool->AddRestoreProgress(row.Info.IndexFile, progress);
        win::ProcessMessages();
    }
    // Starts out false when a set was refused above, so success means that each marked set came
    // back without a failure line.
    bool allRestored = sound.size() == rows.size();
    for (const TBackupSetRow* row : sound) {
        const TStringList failures = tool->RestoreBackup(row->Info.IndexFile, progress);
        AddFailureMessages(failures, outcome);
        if (failures.IsEmpty())
            outcome.Messages.push_back(
                {TBackupMessage::TKind::Warning,
                 FormatNumbered(texts_.Slot("InformationMessages", 33), row->Caption)});
        else
            allRestored = false;
    }
    // Fills the bar even when sets failed and their steps were not all made.
    if (progress) progress->SetPosition(progress->Max());
    win::ProcessMessages();
    outcome.Succeeded = allRestored;
    // The restore keeps what it replaced in a set of its own.
    outcome.ListChanged = !sound.empty();
    return outcome;
}

TBackupOutcome TBackupToolActions::Remove(const std::vector<TBackupSetRow>& rows,
                                          TBackupProgress* progress) {
    if (std::vector<std::string> errors = CheckSelection(rows.size()); !errors.empty())
        return Refusal(std::move(errors));
    TBackupOutcome outcome;
    // A refusal here returns neither errors nor messages, and nothing has been touched.
    if (!SecurityAllows(3)) return outcome;
    TBusyGuard guard(busy_);
    // The value 1 selects wiping with the two pass counts below; any other value, and a missing
    // one, selects plain deletion.
    const bool wipe = settings_.ReadInteger("Backups", "Settings", "Removal", 0) == 1;
    const int zeroOnes = settings_.ReadInteger("Wiping", "Settings", "OneZeros", 1);
    const int randoms = settings_.ReadInteger("Wiping", "Settings", "Random", 2);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(static_cast<int>(rows.size()));
    }
    outcome.Succeeded = true;
    for (const TBackupSetRow& row : rows) {
        const std::string folder = SetFolderOf(row);
        // A folder that is already gone is no failure; the set merely disappears from the list.
        if (!folder.empty() && SafeDirExists(folder)) {
            if (wipe) {
                WipeFolderTree(folder, zeroOnes, randoms);
            } else {
                // Windows removes a directory only when it is empty, so the contents have to go
                // first.
                DeleteFolderContents(folder);
                TryRemoveDir(WithoutTrailingBackslash(folder));
            }
            // Success is judged by whether the folder still exists, not by return values. This
            // covers both ways of removal and also a folder that was emptied but could not be
            // removed.
            if (SafeDirExists(folder)) {
                outcome.Succeeded = false;
                outcome.Messages.push_back(
                    {TBackupMessage::TKind::Error,
                     FormatNumbered(texts_.OwnTexts().SetNotRemoved, row.Caption)});
            }
        }
        if (progress) progress->StepBy(1);
        win::ProcessMessages();
    }
    // Set after failures too, since a set may have been removed in part.
    outcome.ListChanged = true;
    return outcome;
}

TBackupOutcome TBackupToolActions::ChangeDescription(TBackupSetRow& row, std::string_view text) {
    if (busy_) return BusyRefusal();
    TBackupOutcome outcome;
    // Blank or unchanged text ends quietly without a message. The comparison is with the caption,
    // so confirming the substitute text of a set without a description does not store that text.
    if (Trim(text).empty() || text == row.Caption) return outcome;
    const std::unique_ptr<TBackupTool> tool = NewTool();
    if (row.Info.IndexFile.empty() || !SafeFileExists(row.Info.IndexFile) ||
        !tool->SetBackupDescription(row.Info.IndexFile, text)) {
        outcome.Messages.push_back(
            {TBackupMessage::TKind::Error, texts_.OwnTexts().DescriptionNotWritten});
        return outcome;
    }
    // Reads the description back from the index, so the row shows what was really stored and not
    // what was typed.
    row.Info.Description = LoadIni(row.Info.IndexFile).ReadString("Header", "Text", "");
    row.Caption = CaptionOf(row.Info.Description);
    outcome.Succeeded = true;
    return outcome;
}

TBackupOutcome TBackupToolActions::Duplicate(const TBackupSetRow& row, std::string_view text,
                                             TBackupProgress* progress) {
    TBusyGuard guard(busy_);
    if (!guard.Acquired()) return BusyRefusal();
    TBackupOutcome outcome;
    // Blank text is treated as a cancelled action: no message and no change.
    if (Trim(text).empty()) return outcome;
    const std::string folder = SetFolderOf(row);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(0);
    }
    const std::unique_ptr<TBackupTool> tool = NewTool();
    // The source is the folder rebuilt from the row's name. An empty one stops here, before the
    // engine is called; an empty result from the engine means that the copy failed.
    if (folder.empty() ||
        tool->DuplicateBackup(places_.BackupDir, folder, row.Caption, text, progress).empty()) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error, texts_.OwnTexts().NotDuplicated});
        return outcome;
    }
    outcome.Succeeded = true;
    outcome.ListChanged = true;
    return outcome;
}

// Returns an empty path when the row is refused or the set has no registry file, so the caller has
// one case to test for.
std::string TBackupToolActions::EntriesFileToShow(const TBackupSetRow& row) const {
    const std::string folder = SetFolderOf(row);
    if (folder.empty() || !SafeFileExists(folder + "Entries.reg")) return {};
    return folder + "Entries.reg";
}

// Writes the original paths of a set to a new text file in the temporary folder and returns its
// path. Empty means busy, a refused row or a failed write. Nothing here deletes the file
// afterwards.
std::string TBackupToolActions::WriteFileList(const TBackupSetRow& row, TBackupProgress* progress) {
    TBusyGuard guard(busy_);
    const std::string folder = SetFolderOf(row);
    if (!guard.Acquired() || folder.empty()) return {};
    const TBigIniFile ini = LoadIni(folder + "Files.dat");
    const int count = ini.ReadInteger("Header", "Files", 0);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(count);
    }
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
        // An entry without an original path gives an empty line, so line n of the list still
        // belongs to entry n.
        lines.push_back(ini.ReadString("File" + std::to_string(n), "OrigFile", ""));
        if (progress) progress->StepBy(1);
        if (n % 10 == 0) win::ProcessMessages();
    }
    const std::string path = MakeUniqueFileName(places_.TempDir, "kw38ht_", ".txt");
    if (!WriteWindowsFileAtomically(path, JoinLines(lines))) return {};
    return path;
}

// Gives full paths, and an empty list for a row that SetFolderOf refuses.
TStringList TBackupToolActions::SetFiles(const TBackupSetRow& row) const {
    const std::string folder = SetFolderOf(row);
    if (folder.empty()) return {};
    return ListFiles(folder, true, "", true);
}

// `target` is left alone when busy, empty when there is no usable desktop or folder name, and
// otherwise names the new folder even if copying failed halfway. Files copied up to that point
// stay there.
TBackupOutcome TBackupToolActions::CopyToDesktop(const TBackupSetRow& row, std::string& target) {
    TBusyGuard guard(busy_);
    if (!guard.Acquired()) return BusyRefusal();
    TBackupOutcome outcome;
    target.clear();
    const std::string desktop = GetDesktopFolder();
    const TStringList files = SetFiles(row);
    if (desktop.empty() || !SafeDirExists(desktop) || row.FolderName.empty()) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.OwnTexts().StructureNotCopied, desktop)});
        return outcome;
    }
    target = desktop + row.FolderName + "\\";
    // An existing folder is never written into. If the set's own name is taken, names made from
    // the tick count are tried; the short wait lets the count move on, as the same count would
    // give the same taken name.
    while (win::PathFileExists(target)) {
        target = desktop + Hex8(win::GetTickCount()) + "\\";
        if (win::PathFileExists(target)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CreateFolderPath(target);
    bool complete = SafeDirExists(target);
    for (int i = 0; complete && i < files.Count(); ++i) {
        // Flattened: files of the same name from different folders keep both.
        const std::string name = files[i].substr(files[i].find_last_of('\\') + 1);
        // Splits at the last dot so a number can go before the extension. A name without a dot is
        // all stem with an empty extension.
        const std::size_t dot = name.find_last_of('.');
        const std::string stem = name.substr(0, dot),
                          ext = dot == std::string::npos ? "" : name.substr(dot);
        std::string copy = target + name;
        // The first file keeps its name and later ones count from 2: "a.txt", "a_2.txt",
        // "a_3.txt".
        for (int n = 2; win::PathFileExists(copy); ++n)
            copy = target + stem + "_" + std::to_string(n) + ext;
        // The first copy that fails, or is not there afterwards, ends the loop through `complete`.
        complete = win::CopyFile(files[i], copy, 1) && SafeFileExists(copy);
        if (i % 10 == 9) win::ProcessMessages();
    }
    if (!complete)
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.OwnTexts().StructureNotCopied, target)});
    outcome.Succeeded = complete;
    return outcome;
}

// The files go to the clipboard on each call. The result is true the first time and false from
// then on, because the setting that defaults to true is cleared here.
bool TBackupToolActions::CopyToClipboard(const TBackupSetRow& row) {
    CopyFilesToClipboard(SetFiles(row));
    if (!settings_.ReadBool("Misc", "ShowOnce", "BackupToClb", true)) return false;
    settings_.WriteBool("Misc", "ShowOnce", "BackupToClb", false);
    return true;
}

// --- Custom backups --------------------------------------------------------

TBackupToolActions::TCustomSource TBackupToolActions::CustomBackupSource(int tag) const {
    TCustomSource source;
    // Each known tag gives either folders or registry keys, not both. An unknown tag leaves the
    // source empty, which CustomBackup reports as a failure. A shell folder is not checked here;
    // CustomBackup does that before using it.
    switch (tag) {
    case 9:
        source.Folders = {GetShellFolder("Favorites")};
        break;
    case 2:
        source.Folders = {GetShellFolder("Start Menu"), GetShellFolder("Common Start Menu")};
        break;
    case 3:
        source.Keys = {
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
        break;
    case 4:
        source.Folders = {places_.ConfigDir};
        break;
    case 7:
        source.Folders = {GetShellFolder("Personal")};
        break;
    case 8:
        source.Folders = {GetShellFolder("Desktop")};
        break;
    default:
        break;
    }
    return source;
}

TBackupOutcome TBackupToolActions::CustomBackup(int tag, std::string_view description,
                                                TBackupProgress* progress) {
    TBusyGuard guard(busy_);
    if (!guard.Acquired()) return BusyRefusal();
    TBackupOutcome outcome;
    if (Trim(description).empty()) return outcome;
    const TCustomSource source = CustomBackupSource(tag);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(0);
    }
    win::ProcessMessages();
    // `ok` guards each step below, so the first failure skips everything after it. With an empty
    // source not even the set is created.
    bool ok = !source.Folders.empty() || !source.Keys.empty();
    {
        // The block ends the tool's life before the outcome is reported, so its clean-up is done
        // by the time the caller reads the list again.
        const std::unique_ptr<TBackupTool> tool = NewTool();
        // A set folder that cannot be made arrives either as this exception or as false; both
        // become the same ordinary failure.
        try {
            ok = ok && tool->CreateBackup(places_.BackupDir, description, places_.ProductName,
                                          places_.ProgramVersion, tag == 3 ? 104 : 105);
        } catch (const EInOutError&) {
            ok = false;
        }
        // All folders of the source are required. For tag 2, a missing second start menu makes the
        // backup fail although the first one may already be saved.
        for (const std::string& folder : source.Folders)
            ok = ok && !folder.empty() && SafeDirExists(folder) &&
                 tool->BackupFolder(folder, true, progress);
        for (const std::string& key : source.Keys)
            ok = ok && tool->BackupKey(key);
        // A set left empty is removed by the tool.
    }
    if (progress) progress->SetPosition(progress->Max());
    win::ProcessMessages();
    outcome.Succeeded = ok;
    outcome.Messages.push_back(
        ok ? TBackupMessage{TBackupMessage::TKind::Warning, texts_.Slot("InformationMessages", 6)}
           : TBackupMessage{TBackupMessage::TKind::Error, texts_.Slot("Error Messages", 65)});
    // Set on failure too, since a set that was filled in part can remain.
    outcome.ListChanged = true;
    return outcome;
}

// --- Upload of restored entries -------------------------------------------

TFeedbackPlan TBackupToolActions::PlanFeedback(const std::vector<TBackupSetRow>& rows,
                                               const TBackupFeedbackService* service) {
    // Gathers what could be uploaded and sends nothing; SendFeedback does that with the finished
    // plan. The plan stays empty unless the service is configured and both network settings allow
    // it.
    TFeedbackPlan plan;
    if (!service || !service->Configured()) return plan;
    if (settings_.ReadInteger("Network", "Settings", "Enabled", 0) == 0 ||
        !settings_.ReadBool("Network", "Features", "Backuptool", false))
        return plan;
    std::vector<TFeedbackPlan::TLine> lines;
    for (const TBackupSetRow& row : rows) {
        const std::string folder = SetFolderOf(row);
        if (folder.empty()) continue;
        const std::string index = folder + "Index.dat", entries = folder + "Entries.reg";
        if (!SafeFileExists(index) || FileSizeOf(entries) <= 0) continue;
        // SendFeedback leaves this mark after a complete upload; any text in it keeps the set from
        // being offered again.
        if (!LoadIni(index).ReadString("Advanced", "BackupFeedback", "").empty()) continue;
        const std::optional<std::string> bytes = ReadWindowsFile(entries);
        if (!bytes) continue;
        // Taken before the index path is added, so it is that path's position in Sets. Each line
        // carries it, which lets SendFeedback trace the line back to its set.
        const int set = static_cast<int>(plan.Sets.size());
        plan.Sets.push_back(index);
        for (std::string& line : TextLines(AnsiTextOfFileBytes(*bytes)))
            lines.push_back({std::move(line), set});
    }
    // The lines of all sets are filtered together, so the limits count their sum: two sets with 60
    // remaining lines each make 120 and already lose the lines that score 0.
    plan.Lines = FilterLines(std::move(lines));
    return plan;
}

TBackupOutcome TBackupToolActions::SendFeedback(const TFeedbackPlan& plan,
                                                TBackupFeedbackService& service) {
    TBusyGuard guard(busy_);
    if (!guard.Acquired()) return BusyRefusal();
    TBackupOutcome outcome;
    if (!service.Configured()) {
        outcome.Messages.push_back(
            {TBackupMessage::TKind::Error, texts_.OwnTexts().FeedbackNotConfigured});
        return outcome;
    }
    // Counts the open lines of each set. With 2 lines in the first set and 3 in the second, a
    // failure on the fourth line leaves 0 and 2: the first set is marked as done, the second is
    // offered again in full.
    std::vector<int> unsent(plan.Sets.size(), 0);
    for (const TFeedbackPlan::TLine& line : plan.Lines)
        ++unsent[line.Set];
    bool stopped = false;
    for (const TFeedbackPlan::TLine& line : plan.Lines) {
        const TBackupFeedbackService::TAnswer answer = service.SendEntry(line.Text);
        win::ProcessMessages();
        if (answer.Status == TBackupFeedbackService::TStatus::Ok) {
            --unsent[line.Set];
            continue;
        }
        // A status of Failed gets the general error text; any other refusal shows the service's
        // own words. Either way the first one ends the upload.
        outcome.Messages.push_back(
            {TBackupMessage::TKind::Error, answer.Status == TBackupFeedbackService::TStatus::Failed
                                               ? texts_.Slot("Error Messages", 59)
                                               : answer.Text});
        stopped = true;
        break;
    }
    // Only a set whose every line reached the service counts as uploaded.
    for (std::size_t set = 0; set < plan.Sets.size(); ++set) {
        // Also lets through a set from which the filter kept no line: its count was 0 from the
        // start, so it is marked without anything being sent.
        if (unsent[set] != 0) continue;
        TBigIniFile ini = LoadIni(plan.Sets[set]);
        // Loads the index and writes it back whole, so its other entries are kept beside the mark
        // that PlanFeedback looks for.
        ini.WriteString("Advanced", "BackupFeedback", "Done");
        WriteWindowsFileAtomically(plan.Sets[set], ini.Text());
    }
    outcome.Succeeded = !stopped;
    return outcome;
}
