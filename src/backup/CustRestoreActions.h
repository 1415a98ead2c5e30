#pragma once
// What the custom restore window computes and does on one backup set,
// without its widgets: single registry entries and single files restored or
// removed from the set, and the set's Index.dat viewed and edited.
// Entries.reg is read with the registry-file parser and kept as its own
// lines, so removing an entry takes out exactly that entry's lines and leaves
// every other byte of the file as it was. GUI thread only.
#include "BackupToolActions.h"
#include "RegFileParser.h"

#include <string>
#include <string_view>
#include <vector>

// One row of the registry tab: a value of Entries.reg, or a key block that
// holds no value.
struct TEntriesRow {
    std::string Key;  // as written between "[" and "]"
    std::string Name; // the value name ("@" for the default value), or the marker
    std::string Data; // the text after "=", continuation lines joined by CR LF
    bool KeyOnly = false;
    int Block = 0;     // the key block it belongs to
    int FirstLine = 0; // 1-based lines of the file: the value's, or the header's
    int LastLine = 0;
};

// Entries.reg as rows over the file's own lines.
class TEntriesRows {
  public:
    TEntriesRows() = default;
    // `keyOnlyMarker` is the text shown as name and data of a key-only row.
    TEntriesRows(std::string bytes, std::string_view keyOnlyMarker);

    const std::vector<TEntriesRow>& Rows() const { return rows_; }
    const std::string& Bytes() const { return bytes_; }
    bool Recognised() const { return recognised_; }
    // Lines the parser could not read; their rows are not offered.
    const std::vector<win::TRegFileProblem>& Problems() const { return problems_; }

    // The file without these rows: every other line byte for byte; a key
    // block loses its header when it loses its last value.
    std::string WithoutRows(const std::vector<int>& rows) const;
    // Whether `after` reads as these rows less the removed ones: next to a
    // damaged line, taking lines out can change how the lines around read.
    bool ReadsAsWithout(const std::vector<int>& removed, const TEntriesRows& after) const;
    // A registry file of the file's header lines and these rows, in file
    // order, in the file's own encoding.
    std::string OfRows(const std::vector<int>& rows) const;

  private:
    struct TSpan {
        std::size_t Begin = 0, End = 0; // bytes of the line, its line break included
    };
    std::string LineText(int line) const; // 1-based, in the ANSI code page, no line break
    std::string LineBytes(int line) const;
    std::string LineBreak() const;
    bool IsBlankOrComment(int line) const;

    std::string bytes_;
    int unit_ = 1; // bytes per character: 2 for UTF-16
    bool utf8_ = false;
    bool recognised_ = false;
    std::vector<TSpan> lines_;
    std::vector<int> blockHeaders_; // the header line of each block
    std::vector<int> blockValues_;  // the number of value rows of each block
    std::vector<win::TRegFileProblem> problems_;
    std::vector<TEntriesRow> rows_;
};

// One row of the files tab.
struct TSavedFileRow {
    int Number = 0;         // n of section "File" + n of Files.dat
    std::string BackupFile; // the copy's name in the set folder
    std::string OrigFile;
    bool CopyExists = false;
};

class TCustRestoreActions {
  public:
    // `setFolder` is a set folder below the tool's backup folder.
    TCustRestoreActions(TBackupToolActions& tool, std::string setFolder);

    const std::string& SetFolder() const { return folder_; }
    // False once the set folder is gone: the window then closes.
    bool SetExists() const;

    // The column captions of a tab (none on the header-file tab).
    std::vector<std::string> Columns(int tab) const;
    // Reads the set's files again.
    void Load();
    // Tab 0 when the set holds registry entries, else tab 1.
    int FirstTab() const { return entries_.Rows().empty() ? 1 : 0; }

    const TEntriesRows& Entries() const { return entries_; }
    // Why Entries.reg is not read whole; empty when it is.
    std::string EntriesState() const;
    const std::vector<TSavedFileRow>& Files() const { return files_; }

    std::vector<std::string> CheckSelection(std::size_t checkedCount, bool listVisible) const;
    // The status bar: "{1} checked, {2} selected, {3} in all".
    std::string SelectionText(std::size_t checked, std::size_t selected, std::size_t all) const;
    // Which items of the list's menu show for the focused row (none: -1).
    struct TMenuState {
        bool Select = false;
        std::string SelectCaption; // Selection.1 to check the row, Selection.2 to uncheck it
        bool RegEdit = false, ExploreOriginal = false, ExecuteFile = false, Properties = false;
        bool Separator = false;
    };
    TMenuState MenuState(int tab, int focusedRow, bool focusedChecked, std::size_t marked) const;
    // Where the menu items lead: the registry key of a row, the folder a
    // saved file came from, and the copy in the set.
    static std::string RegistryKeyOf(const TEntriesRow& row);
    static std::string OriginalFolderOf(const TSavedFileRow& row);
    std::string CopyOf(const TSavedFileRow& row) const;

    // Rows are indexes into Entries().Rows() or Files().
    TBackupOutcome RestoreEntries(const std::vector<int>& rows, TBackupProgress* progress);
    TBackupOutcome RemoveEntries(const std::vector<int>& rows);
    TBackupOutcome RestoreFiles(const std::vector<int>& rows, TBackupProgress* progress);
    TBackupOutcome RemoveFiles(const std::vector<int>& rows);

    // The header-file tab.
    std::string IndexText() const;
    // Replaces Index.dat with the text's lines, unless the set could no
    // longer be listed or told apart from another set.
    TBackupOutcome SaveIndexText(std::string_view text);

  private:
    bool EntriesUnchanged(TBackupOutcome& outcome);
    // Nothing of the set but what the caller chooses.
    TRestoreSelection PartOfSet() const;
    void Restore(const std::string& path, const TRestoreSelection& selection,
                 TBackupProgress* progress, TBackupOutcome& outcome);
    std::string BackupRoot() const;

    TBackupToolActions& tool_;
    const TBackupWindowTexts& texts_;
    std::string folder_;
    TEntriesRows entries_;
    std::vector<TSavedFileRow> files_;
};
