/*
 * Presents the contents of one backup set as rows and restores or removes the rows the user chose.
 * TEntriesRows ties each registry row to a range of lines in Entries.reg, so that a subset can be
 * copied or cut out without rewriting the bytes of the other lines. TCustRestoreActions keeps
 * those rows and the list from Files.dat, both filled by Load, and hands restores to a fresh
 * TBackupTool. Callers pass row indices, which refer to the last Load; the removing actions
 * therefore load again after writing. Refusals and failures travel back in a TBackupOutcome.
 */
#include "CustRestoreActions.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "BackupToolShared.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "Security.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <set>

using namespace backup_detail;

namespace {

// A file that gives no value reads the same as an empty one, so callers that must tell them apart
// ask SafeFileExists first.
std::string FileBytes(std::string_view path) {
    return ReadWindowsFile(path).value_or(std::string());
}

// Where the quoted name (or "@") of a value line ends; npos when it does not.
std::size_t EndOfValueName(std::string_view line) {
    if (line.empty()) return std::string_view::npos;
    if (line[0] == '@') return 1;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"'))
            ++i;
        else if (line[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// The text between "[" and the last "]" of a key line.
std::string KeyOfHeader(std::string_view line) {
    const std::string header = Trim(line);
    if (header.empty() || header[0] != '[') return header;
    const std::size_t close = header.rfind(']');
    // The last "]" counts because a key name may itself contain one. For [HKCU\A] it is at index
    // 7, and 7 - 1 = 6 characters from index 1 give HKCU\A. Without a "]" the rest of the line is
    // taken. The minus of a delete header stays in the result.
    return header.substr(1,
                         close == std::string::npos || close == 0 ? std::string::npos : close - 1);
}

} // namespace

// --- Entries.reg as rows ---------------------------------------------------

TEntriesRows::TEntriesRows(std::string bytes, std::string_view keyOnlyMarker)
    : bytes_(std::move(bytes)) {
    // Bytes are compared as unsigned, because a plain char may be signed and 0xFF would then read
    // as -1 and not match.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes_[i]); };
    // The encodings the parser reads: UTF-16LE with or without its mark,
    // UTF-8 with its mark, else the ANSI code page.
    if (bytes_.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) && !byte(1))))
        unit_ = 2;
    else
        utf8_ = bytes_.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
    // The spans include their line breaks and join without gaps, so writing them all out gives the
    // file back unchanged. "a\r\nb" gives 0 to 3 and 3 to 4; a file ending in a break gets an
    // empty last line. In UTF-16 the scan moves by two bytes and also tests the high byte, so a
    // character such as U+010A is not taken for a line break.
    for (std::size_t begin = 0;;) {
        std::size_t end = begin;
        while (end + unit_ <= bytes_.size() &&
               !(bytes_[end] == '\n' && (unit_ == 1 || bytes_[end + 1] == 0)))
            end += unit_;
        const bool last = end + unit_ > bytes_.size();
        lines_.push_back({begin, last ? bytes_.size() : end + unit_});
        if (last) break;
        begin = end + unit_;
    }

    // The parser gets the same bytes that were split above. Its line numbers are used to look up
    // lines_, so both must count lines from 1 in the same way.
    const win::TRegFileParse parse = win::ParseRegFile(bytes_);
    recognised_ = parse.Recognised;
    problems_ = parse.Problems;
    // A value's lines run to the next line the parser read for itself, less
    // the blank and comment lines before it.
    std::set<int> starts;
    for (const win::TRegFileOp& op : parse.Ops)
        starts.insert(op.Line);
    // Damaged lines count as starts too. Otherwise such a line would be taken into the value
    // before it and be removed or restored with it.
    for (const win::TRegFileProblem& problem : parse.Problems)
        starts.insert(problem.Line);
    const int lineCount = static_cast<int>(lines_.size());

    // Runs when the next key header comes and once at the end. A block that got no value becomes
    // one row made of its header line, so that an empty or deleted key can be chosen as well.
    auto closeBlock = [&]() {
        if (blockHeaders_.empty() || blockValues_.back() > 0) return;
        TEntriesRow row;
        row.Key = KeyOfHeader(LineText(blockHeaders_.back()));
        row.Name = row.Data = std::string(keyOnlyMarker);
        row.KeyOnly = true;
        row.Block = static_cast<int>(blockHeaders_.size()) - 1;
        row.FirstLine = row.LastLine = blockHeaders_.back();
        rows_.push_back(std::move(row));
    };
    std::string key;
    for (const win::TRegFileOp& op : parse.Ops) {
        // A delete header opens a block just as a normal one does; its key text keeps the minus,
        // as in -HKCU\A.
        if (op.Kind == win::TRegFileOpKind::OpenKey || op.Kind == win::TRegFileOpKind::DeleteKey) {
            closeBlock();
            blockHeaders_.push_back(op.Line);
            blockValues_.push_back(0);
            key = KeyOfHeader(LineText(op.Line));
            continue;
        }
        // A value ahead of the first key has no block to belong to, so it gets no row.
        if (blockHeaders_.empty()) continue;
        TEntriesRow row;
        row.Key = key;
        row.Name = op.ValueName.empty() ? "@" : op.ValueName;
        row.Block = static_cast<int>(blockHeaders_.size()) - 1;
        row.FirstLine = op.Line;
        const auto next = starts.upper_bound(op.Line);
        row.LastLine = next == starts.end() ? lineCount : *next - 1;
        while (row.LastLine > row.FirstLine && IsBlankOrComment(row.LastLine))
            --row.LastLine;
        const std::string first = Trim(LineText(op.Line));
        const std::size_t nameEnd = EndOfValueName(first);
        // The search starts behind the name, because the name may contain an equals sign: in
        // "a=b"="c" the one at index 5 is found, not the one at index 2.
        const std::size_t equals =
            nameEnd == std::string::npos ? std::string::npos : first.find('=', nameEnd);
        row.Data = equals == std::string::npos ? std::string() : Trim(first.substr(equals + 1));
        for (int line = row.FirstLine + 1; line <= row.LastLine; ++line)
            if (!IsBlankOrComment(line)) row.Data += "\r\n" + Trim(LineText(line));
        // WithoutRows counts down from this number to learn when a key has lost its last value.
        ++blockValues_.back();
        rows_.push_back(std::move(row));
    }
    // No header follows the last block, so it has to be closed here.
    closeBlock();
}

// Lines count from 1 and are not range-checked here; LineText does that for numbers that may lie
// outside. The result includes the line break.
std::string TEntriesRows::LineBytes(int line) const {
    const TSpan& span = lines_[line - 1];
    return bytes_.substr(span.Begin, span.End - span.Begin);
}

std::string TEntriesRows::LineBreak() const {
    // The length 4 is needed because the text contains zero bytes; without it the string would end
    // after "\r".
    return unit_ == 2 ? std::string("\r\0\n\0", 4) : std::string("\r\n");
}

std::string TEntriesRows::LineText(int line) const {
    if (line < 1 || line > static_cast<int>(lines_.size())) return {};
    std::string raw = LineBytes(line);
    if (line == 1) {
        if (unit_ == 2 && raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF)
            raw.erase(0, 2);
        else if (utf8_)
            raw.erase(0, 3);
    }
    std::string text;
    if (unit_ == 2) {
        // Two bytes form a unit, low byte first: 41 00 gives "A". The casts to unsigned char keep
        // bytes from 0x80 up from being sign-extended into the other half. An odd byte at the end
        // is left out.
        std::u16string units(raw.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                             static_cast<unsigned char>(raw[2 * i + 1]) << 8);
        text = win::Utf16ToAnsi(units);
    } else {
        text = utf8_ ? win::Utf8ToAnsi(raw) : raw;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A line number outside the file has empty text and so counts as blank.
bool TEntriesRows::IsBlankOrComment(int line) const {
    // Trimmed as the parser trims: blanks and tabs, and a carriage return at the end.
    const std::string text = LineText(line);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return true;
    return text[first] == ';' || text.find_first_not_of(" \t\r", first) == std::string::npos;
}

// Copies the lines that are not dropped byte for byte, so encoding, comments and damaged lines of
// the remaining text stay as they were. A key header goes with its last value: with two values in
// a block, removing both counts 2, 1, 0 and drops it, while removing one leaves it.
std::string TEntriesRows::WithoutRows(const std::vector<int>& rows) const {
    std::set<int> dropped;
    std::vector<int> valuesLeft = blockValues_;
    for (int index : rows) {
        if (index < 0 || index >= static_cast<int>(rows_.size())) continue;
        const TEntriesRow& row = rows_[index];
        // Guards against an index given twice. Counted twice, one value of a pair would bring the
        // count to 0 and drop the header, and the value left behind would fall under the key
        // before it.
        if (dropped.count(row.FirstLine)) continue;
        for (int line = row.FirstLine; line <= row.LastLine; ++line)
            dropped.insert(line);
        if (!row.KeyOnly && --valuesLeft[row.Block] == 0) dropped.insert(blockHeaders_[row.Block]);
    }
    std::string out;
    for (int line = 1; line <= static_cast<int>(lines_.size()); ++line)
        if (!dropped.count(line)) out += LineBytes(line);
    return out;
}

// Compares the rows that should remain, in order, with those of the shortened text: with row 1 of
// 0, 1, 2 removed, rows 0 and 2 must equal its rows 0 and 1. Line and block numbers are left out
// because removal shifts them.
bool TEntriesRows::ReadsAsWithout(const std::vector<int>& removed,
                                  const TEntriesRows& after) const {
    const std::set<int> gone(removed.begin(), removed.end());
    std::size_t next = 0;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (gone.count(i)) continue;
        if (next >= after.rows_.size()) return false;
        const TEntriesRow& a = rows_[i];
        const TEntriesRow& b = after.rows_[next++];
        if (a.Key != b.Key || a.Name != b.Name || a.Data != b.Data || a.KeyOnly != b.KeyOnly)
            return false;
    }
    // The first test catches rows that newly appeared in the shortened text. Problems are compared
    // by number alone, since their line numbers may have moved.
    return next == after.rows_.size() && after.problems_.size() == problems_.size();
}

std::string TEntriesRows::OfRows(const std::vector<int>& chosen) const {
    std::string out;
    auto addLine = [&](int line) {
        std::string bytes = LineBytes(line);
        const std::string lineBreak = LineBreak();
        // The last line of the source may lack a line break; another line copied behind it would
        // otherwise run into it. The comparison looks at the final "\n" unit, so a line ending in
        // a bare "\n" of sufficient length is accepted.
        if (bytes.size() < lineBreak.size() || bytes.compare(bytes.size() - unit_, unit_, lineBreak,
                                                             lineBreak.size() - unit_, unit_) != 0)
            bytes += lineBreak;
        out += bytes;
    };
    // The format line and the comments of the header.
    const int firstHeader =
        blockHeaders_.empty() ? static_cast<int>(lines_.size()) + 1 : blockHeaders_.front();
    bool formatLine = false;
    for (int line = 1; line < firstHeader; ++line) {
        // Up to and including the first non-blank line everything is copied, after it only blank
        // and comment lines. Values that stand ahead of the first key thus do not slip into the
        // result.
        if (IsBlankOrComment(line) || !formatLine) addLine(line);
        if (!Trim(LineText(line)).empty()) formatLine = true;
    }
    std::vector<int> sorted;
    for (int index : chosen)
        if (index >= 0 && index < static_cast<int>(rows_.size())) sorted.push_back(index);
    // File order keeps the rows of one key together, so its header is written once. With rows 0
    // and 1 in one block and 3 in another, the order 0, 3, 1 would repeat the first header.
    // Duplicate indices are dropped next, so no value is written twice.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int block = -1;
    for (int index : sorted) {
        const TEntriesRow& row = rows_[index];
        if (row.Block != block) {
            out += LineBreak();
            addLine(blockHeaders_[row.Block]);
            block = row.Block;
        }
        // The one line of a key-only row is the header just written; going on would write it a
        // second time.
        if (row.KeyOnly) continue;
        for (int line = row.FirstLine; line <= row.LastLine; ++line)
            addLine(line);
    }
    return out;
}

// --- The window's actions --------------------------------------------------

TCustRestoreActions::TCustRestoreActions(TBackupToolActions& tool, std::string setFolder)
    : tool_(tool), texts_(tool.texts_), folder_(WithTrailingBackslash(setFolder)) {
    // File names are appended directly to folder_, so it must have its trailing backslash before
    // this call.
    Load();
}

bool TCustRestoreActions::SetExists() const {
    return SafeDirExists(folder_);
}

std::string TCustRestoreActions::BackupRoot() const {
    return ExtractParentFolder(folder_);
}

// Starts with the whole-set parts switched off; RestoreFiles then adds the numbers of the chosen
// files. The description comes from Index.dat, or is the folder's name when no text is stored
// there.
TRestoreSelection TCustRestoreActions::PartOfSet() const {
    TRestoreSelection selection;
    selection.SetEntries = selection.Dirs = selection.AllFiles = false;
    selection.UndoDescription =
        LoadIni(folder_ + "Index.dat").ReadString("Header", "Text", ExtractLastPathPart(folder_));
    return selection;
}

// The shared last step of RestoreEntries and RestoreFiles. Success means that the tool reported no
// failure at all; one failed item is enough to leave out the closing message, though others may
// have been restored.
void TCustRestoreActions::Restore(const std::string& path, const TRestoreSelection& selection,
                                  TBackupProgress* progress, TBackupOutcome& outcome) {
    const std::unique_ptr<TBackupTool> tool = tool_.NewTool();
    tool->SetRestoreBackupFolder(BackupRoot());
    const TStringList failures = tool->RestoreBackup(path, progress, selection);
    tool_.AddFailureMessages(failures, outcome);
    outcome.Succeeded = failures.IsEmpty();
    if (outcome.Succeeded)
        outcome.Messages.push_back(
            {TBackupMessage::TKind::Warning, texts_.Slot("InformationMessages", 12)});
}

std::vector<std::string> TCustRestoreActions::Columns(int tab) const {
    switch (tab) {
    case 0:
        return {texts_.Slot("Columns", 13), texts_.Slot("Columns", 14), texts_.Slot("Columns", 15)};
    case 1:
        return {texts_.Slot("Columns", 5), texts_.Slot("Columns", 25)};
    default:
        return {};
    }
}

// Replaces both lists from disk, so row indices taken before the call may no longer fit. A missing
// Entries.reg gives empty rows, and a missing count in Files.dat gives no files.
void TCustRestoreActions::Load() {
    const std::string entriesFile = folder_ + "Entries.reg";
    entries_ = SafeFileExists(entriesFile)
                   ? TEntriesRows(FileBytes(entriesFile), texts_.Slot("Registry Data", 1))
                   : TEntriesRows();
    files_.clear();
    const TBigIniFile ini = LoadIni(folder_ + "Files.dat");
    const int count = ini.ReadInteger("Header", "Files", 0);
    for (int n = 1; n <= count; ++n) {
        const std::string section = "File" + std::to_string(n);
        TSavedFileRow row;
        // The number is that of the section, one more than the row's index, and is what a restore
        // selection refers to. A section without names still gets a row, so the two stay in step.
        row.Number = n;
        row.BackupFile = ini.ReadString(section, "BackupFile", "");
        row.OrigFile = ini.ReadString(section, "OrigFile", "");
        // The plain-name test comes first, so a name with a path in it is not looked up outside
        // the set's folder and its copy counts as missing.
        row.CopyExists =
            IsPlainFileName(row.BackupFile) && SafeFileExists(folder_ + row.BackupFile);
        files_.push_back(std::move(row));
    }
}

// Empty means that there is nothing to report, which includes a set without Entries.reg. Of
// several problems the first is named, with its line.
std::string TCustRestoreActions::EntriesState() const {
    if (!SafeFileExists(folder_ + "Entries.reg")) return {};
    std::string reason;
    if (!entries_.Recognised())
        reason = "not a registry file";
    else if (!entries_.Problems().empty())
        reason = "line " + std::to_string(entries_.Problems().front().Line) + ": " +
                 entries_.Problems().front().Reason;
    return reason.empty() ? std::string()
                          : FormatNumbered(texts_.OwnTexts().EntriesDamaged, reason);
}

// Collects both complaints instead of stopping at the first; an empty result lets the action go
// on. The actions below call it before they touch the disk.
std::vector<std::string> TCustRestoreActions::CheckSelection(std::size_t checkedCount,
                                                             bool listVisible) const {
    std::vector<std::string> errors;
    if (checkedCount == 0 || !listVisible) errors.push_back(texts_.Slot("InsufficientInput", 50));
    if (tool_.Busy()) errors.push_back(texts_.Slot("InsufficientInput", 5));
    return errors;
}

std::string TCustRestoreActions::SelectionText(std::size_t checked, std::size_t selected,
                                               std::size_t all) const {
    return FormatNumbered(texts_.Slot("Selection Count", 2), std::to_string(checked),
                          std::to_string(selected), std::to_string(all));
}

TCustRestoreActions::TMenuState TCustRestoreActions::MenuState(int tab, int focusedRow,
                                                               bool focusedChecked,
                                                               std::size_t marked) const {
    TMenuState state;
    if (focusedRow < 0) return state;
    state.Select = true;
    // The caption names what a click would do, so a checked row offers slot 2, "Uncheck".
    state.SelectCaption = texts_.Slot("Selection", focusedChecked ? 2 : 1);
    state.RegEdit = tab == 0;
    // These commands act on one file, so they need the file tab and exactly one marked row.
    state.ExploreOriginal = state.ExecuteFile = state.Properties = tab == 1 && marked == 1;
    state.Separator = state.RegEdit || state.ExploreOriginal;
    return state;
}

std::string TCustRestoreActions::RegistryKeyOf(const TEntriesRow& row) {
    return WithoutTrailingBackslash(row.Key);
}

std::string TCustRestoreActions::OriginalFolderOf(const TSavedFileRow& row) {
    return ExtractParentFolder(row.OrigFile);
}

std::string TCustRestoreActions::CopyOf(const TSavedFileRow& row) const {
    // A name read from the set never leads out of its folder.
    return IsPlainFileName(row.BackupFile) ? folder_ + row.BackupFile : std::string();
}

// Row indices and line ranges fit only the bytes they were made from. If the file on disk differs,
// the rows are loaded again and the action is given up, because the old indices could now point to
// other entries.
bool TCustRestoreActions::EntriesUnchanged(TBackupOutcome& outcome) {
    if (FileBytes(folder_ + "Entries.reg") == entries_.Bytes()) return true;
    Load();
    outcome.Messages.push_back(
        {TBackupMessage::TKind::Error,
         FormatNumbered(texts_.OwnTexts().EntriesChanged, folder_ + "Entries.reg")});
    outcome.ListChanged = true;
    return false;
}

// Writes the chosen rows to a temporary registry file and restores that, so the set's own
// Entries.reg is not changed.
TBackupOutcome TCustRestoreActions::RestoreEntries(const std::vector<int>& rows,
                                                   TBackupProgress* progress) {
    if (std::vector<std::string> errors = CheckSelection(rows.size(), true); !errors.empty())
        return tool_.Refusal(std::move(errors));
    TBackupOutcome outcome;
    if (!SecurityAllows(4) || !EntriesUnchanged(outcome)) return outcome;
    // Taken after CheckSelection, which refuses while the tool is busy and would otherwise refuse
    // this very call. It lasts until the method returns.
    TBackupToolActions::TBusyGuard guard(tool_.busy_);
    const std::string temp =
        MakeUniqueFileName(tool_.Places().TempDir, "kw38HT_tmp_entries", ".reg");
    if (!WriteWindowsFileAtomically(temp, entries_.OfRows(rows))) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.EngineTexts().FileNotWritten, temp, "")});
        return outcome;
    }
    // progress may be null. Position and maximum are cleared before AddRestoreProgress gets it, so
    // nothing of an earlier run remains.
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(0);
    }
    tool_.NewTool()->AddRestoreProgress(temp, progress);
    Restore(temp, PartOfSet(), progress, outcome);
    // Reached whether or not the restore succeeded, since Restore reports failures in outcome.
    SafeDeleteFile(temp);
    return outcome;
}

TBackupOutcome TCustRestoreActions::RemoveEntries(const std::vector<int>& rows) {
    if (std::vector<std::string> errors = CheckSelection(rows.size(), true); !errors.empty())
        return tool_.Refusal(std::move(errors));
    TBackupOutcome outcome;
    if (!SecurityAllows(3) || !EntriesUnchanged(outcome)) return outcome;
    const std::string file = folder_ + "Entries.reg";
    const std::string text = entries_.WithoutRows(rows);
    // The new text is parsed again and compared before anything is written. The marker must be the
    // one Load uses, because key-only rows carry it as name and data and would otherwise count as
    // changed.
    if (!entries_.ReadsAsWithout(rows, TEntriesRows(text, texts_.Slot("Registry Data", 1)))) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.OwnTexts().EntriesWouldChange, file)});
        return outcome;
    }
    if (!WriteWindowsFileAtomically(file, text)) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.OwnTexts().EntriesNotWritten, file)});
        return outcome;
    }
    // The rows must match the new file; with the old bytes, the next action would take this very
    // change for a foreign one.
    Load();
    outcome.Succeeded = outcome.ListChanged = true;
    outcome.Messages.push_back(
        {TBackupMessage::TKind::Warning, texts_.Slot("InformationMessages", 14)});
    return outcome;
}

TBackupOutcome TCustRestoreActions::RestoreFiles(const std::vector<int>& rows,
                                                 TBackupProgress* progress) {
    if (std::vector<std::string> errors = CheckSelection(rows.size(), true); !errors.empty())
        return tool_.Refusal(std::move(errors));
    TBackupOutcome outcome;
    if (!SecurityAllows(4)) return outcome;
    // Looks at the disk again, so that CopyExists tells whether the copies are there now and not
    // when the window opened.
    Load();
    TRestoreSelection selection = PartOfSet();
    // A file whose copy is gone is not restored, and neither are the others:
    // the user chose them together.
    for (int index : rows) {
        if (index < 0 || index >= static_cast<int>(files_.size())) continue;
        const TSavedFileRow& row = files_[index];
        if (!row.CopyExists || row.OrigFile.empty()) {
            outcome.Messages.push_back(
                {TBackupMessage::TKind::Error,
                 FormatNumbered(texts_.OwnTexts().SetNotRestorable,
                                row.OrigFile.empty() ? row.BackupFile : row.OrigFile,
                                FormatNumbered(texts_.OwnTexts().FilesMissing, "1",
                                               folder_ + row.BackupFile))});
            return outcome;
        }
        selection.FileNumbers.push_back(row.Number);
    }
    // Indices outside the list were skipped, so nothing may be left; the outcome then stays
    // unsuccessful and has no message.
    if (selection.FileNumbers.empty()) return outcome;
    TBackupToolActions::TBusyGuard guard(tool_.busy_);
    if (progress) {
        progress->SetPosition(0);
        progress->SetMax(static_cast<int>(selection.FileNumbers.size()));
    }
    Restore(folder_ + "Files.dat", selection, progress, outcome);
    return outcome;
}

TBackupOutcome TCustRestoreActions::RemoveFiles(const std::vector<int>& rows) {
    if (std::vector<std::string> errors = CheckSelection(rows.size(), true); !errors.empty())
        return tool_.Refusal(std::move(errors));
    TBackupOutcome outcome;
    if (!SecurityAllows(3)) return outcome;
    const std::set<int> chosen(rows.begin(), rows.end());
    std::vector<TSavedFileRow> kept, removed;
    // Both lists keep the order of files_, and an index outside it simply matches nothing.
    for (int i = 0; i < static_cast<int>(files_.size()); ++i)
        (chosen.count(i) ? removed : kept).push_back(files_[i]);
    // The list first, then the copies: a list never names a copy that is gone.
    const std::string listFile = folder_ + "Files.dat";
    bool written = true;
    // With no file left the list itself is deleted, and success is judged by whether it is really
    // gone.
    if (kept.empty()) {
        SafeDeleteFile(listFile);
        written = !SafeFileExists(listFile);
    } else {
        TBigIniFile ini;
        ini.WriteInteger("Header", "Files", static_cast<int>(kept.size()));
        // The sections are numbered anew without gaps, because Load reads from 1 up to the count:
        // if File1 and File3 are kept, they become File1 and File2.
        for (std::size_t n = 0; n < kept.size(); ++n) {
            const std::string section = "File" + std::to_string(n + 1);
            ini.WriteString(section, "OrigFile", kept[n].OrigFile);
            ini.WriteString(section, "BackupFile", kept[n].BackupFile);
        }
        written = WriteWindowsFileAtomically(listFile, ini.Text());
    }
    if (!written) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error,
                                    FormatNumbered(texts_.OwnTexts().EntriesNotWritten, listFile)});
        return outcome;
    }
    for (const TSavedFileRow& row : removed) {
        // Two rows may name the same copy. It has to stay while a kept row still needs it, and
        // names differing in case mean the same file on Windows.
        const bool shared = std::any_of(kept.begin(), kept.end(), [&](const TSavedFileRow& k) {
            return AnsiSameText(k.BackupFile, row.BackupFile);
        });
        // The name comes from the set's list, so it must neither lead out of the folder nor be one
        // of the set's own files, such as Index.dat.
        if (!shared && IsPlainFileName(row.BackupFile) && !IsSetFileName(row.BackupFile))
            SafeDeleteFile(folder_ + row.BackupFile);
    }
    Load();
    outcome.Succeeded = outcome.ListChanged = true;
    outcome.Messages.push_back(
        {TBackupMessage::TKind::Warning, texts_.Slot("InformationMessages", 14)});
    return outcome;
}

std::string TCustRestoreActions::IndexText() const {
    const std::string file = folder_ + "Index.dat";
    if (!SafeFileExists(file)) return {};
    return AnsiTextOfFileBytes(FileBytes(file));
}

TBackupOutcome TCustRestoreActions::SaveIndexText(std::string_view text) {
    TBackupOutcome outcome;
    const std::string file = folder_ + "Index.dat";
    // Blank text or a missing Index.dat ends the call unsuccessfully without a message; this
    // method does not create the file.
    if (Trim(text).empty() || !SafeFileExists(file)) return outcome;
    if (tool_.Busy()) return tool_.BusyRefusal();
    std::string lines;
    // Brings all line breaks to "\r\n": the "\r" of a pair is skipped and its "\n" written as the
    // pair, while a lone "\r" or "\n" becomes a pair. "a\nb\r\nc" turns into "a\r\nb\r\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i] == '\r' || text[i] == '\n' ? std::string("\r\n") : std::string(1, text[i]);
    }
    if (lines.size() < 2 || lines.compare(lines.size() - 2, 2, "\r\n") != 0) lines += "\r\n";
    TBigIniFile ini;
    // The checks read the text as it will be written, not what is on disk, so a bad edit is
    // refused before the old file is replaced.
    ini.SetText(lines);
    const std::string id = Trim(ini.ReadString("Header", "ID", ""));
    auto refuse = [&](std::string message) {
        outcome.Messages.push_back({TBackupMessage::TKind::Error, std::move(message)});
        return outcome;
    };
    // The listing finds a set by the ID of its header.
    if (!ini.SectionExists("Header") || id.empty())
        return refuse(texts_.OwnTexts().IndexNeedsHeader);
    for (const std::string& other : ListFiles(BackupRoot(), true, "index.dat", true)) {
        // The set's own file is passed over, since it normally holds the same ID and would block
        // the saving.
        if (AnsiSameText(other, file)) continue;
        if (Trim(LoadIni(other).ReadString("Header", "ID", "")) == id)
            return refuse(
                FormatNumbered(texts_.OwnTexts().IndexIdTaken, ExtractParentFolder(other)));
    }
    if (!WriteWindowsFileAtomically(file, lines)) return refuse(texts_.OwnTexts().IndexNotWritten);
    outcome.Succeeded = true;
    return outcome;
}
