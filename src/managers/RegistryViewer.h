#pragma once
// What the registry viewer computes and does, without the window: the raw
// rows of a registry scan (one per found entry, each with a persistent id),
// the detail panel's pairs, the scan's progress figures, and the actions on
// the checked rows: remove with a backup, fix (moved files found again, the
// rest removed), hand-over to the custom fix walk, never show again (onto
// the one registry ignore list the scans read), remove from list, copy.
// The window mirrors the rows through a TViewerObserver.
//
// Threads: GUI thread only (the scan's groups arrive through Synchronize).
#include "CleanerResults.h"
#include "CleanerTexts.h"
#include "CustomFixRows.h"
#include "IgnoreListHandler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Column texts of a row: 0 Severity (the caption), 1 DisplayKey,
// 2 ValueName, 3 Data, 4 Description, 5 DateText, 6 Key.
inline constexpr int kViewerColumns = 7;

struct TViewerRow {
    TFixRowId Id = 0;
    std::array<std::string, kViewerColumns> Texts;
    TRegCleanerDataItem Item; // the copy the row was made from
    bool Checked = false;
    bool Selected = false; // highlighted
};

class TViewerObserver {
  public:
    virtual ~TViewerObserver() = default;
    virtual void BeginReset() {}
    virtual void EndReset() {}
    virtual void BeginInsert(int first, int last) {}
    virtual void EndInsert() {}
    virtual void BeginRemove(int first, int last) {}
    virtual void EndRemove() {}
    virtual void RowChanged(int row) {}
};

// The progress labels and panels while a raw scan fills the list.
struct TViewerProgress {
    std::string Values = "0", Keys = "0", Threads = "0"; // lblValues, lblKeys, lblThreads
    int Position = 0, Max = 0;                           // ProgressBar
    bool StatusPanel = false, WorkingPanel = false, WorkingAbortPanel = false;
    bool AbortEnabled = true;
    int StatusTag = 0;
};

// The viewer's questions besides those of a results run.
class TViewerHost : public TResultsRunHost {
  public:
    // The permission gate of the custom fix (action code 4).
    virtual bool CustomFixAllowed();
};

class TRegistryViewer : public TFixRowSource {
  public:
    // `ignoreList` is the registry ignore list (kind 3) the scans and the
    // results window use too: one handler, so no copy overwrites another's
    // additions.
    TRegistryViewer(TIgnoreListHandler& ignoreList, const TTextLookup& translator = {});
    ~TRegistryViewer() override;
    TRegistryViewer(const TRegistryViewer&) = delete;
    TRegistryViewer& operator=(const TRegistryViewer&) = delete;

    void SetObserver(TViewerObserver* observer) { observer_ = observer; }
    // Backup folder, product and the places moved files are looked for.
    void SetContext(TResultsRunContext context);
    const TCleanerTexts& Texts() const { return texts_; }

    // --- Rows.
    // One row per live item of a found group, as one batch; a row equal to
    // one listed already is left out.
    void AddRawGroup(const TRegCleanerDataList& group);
    // Empties the list; refused (false) while a remove or fix run is active.
    // Custom fix walks over these rows are told to close.
    bool Clear();
    // The window may hide (which clears the list) only without a run.
    bool CanHide() const { return !runActive_; }
    bool RunActive() const { return runActive_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const TViewerRow& Row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    // -1 when the row is not listed.
    int IndexOf(TFixRowId id) const;
    void SetChecked(int index, bool checked);
    void SetSelected(int index, bool selected);
    void SetFocused(int index) { focused_ = index; }
    int Focused() const { return focused_; }
    int CheckedCount() const;
    int SelectedCount() const;
    // Selection Count.2: checked, highlighted, all.
    std::string SelectionCountText() const;

    // --- The detail panel: one (column caption, focused row's text) pair
    // per column; the focused row, else the last highlighted, else empty.
    std::vector<std::string> ColumnCaptions() const;
    std::vector<std::pair<std::string, std::string>> DetailPanel() const;

    // --- A raw scan's progress.
    TViewerProgress& Progress() { return progress_; }
    // The scan is about to start: list cleared (false when refused), the
    // abort flag down, the working panel shown when status indicators are on.
    bool PrepareScan(bool statusIndicators);
    void ScanStarted(int threads);
    void CountersChanged(int keys, int values);
    void ThreadFinished(int running);
    void ScanEnded();
    // The status-bar hider's tick; false when the timer stops.
    bool HiderTick();
    bool Aborted() const { return aborted_; }
    // AbortBtn: the run stops at its next row (the window stops the scan).
    void Abort();

    // --- Actions on the checked rows.
    bool Remove(TViewerHost& host);
    bool AutoFix(TViewerHost& host);
    // Hands the checked rows with a new backup tool to the walk; false when
    // refused (nothing checked, permission, backup question).
    bool PrepareCustomFix(TViewerHost& host, TCustomFixRows& walk);
    // The row onto the ignore list: a key row by its key, another by key and
    // value name. False outside the list or when the list does not hold it.
    bool IgnoreItem(int index);
    // Every checked row onto the ignore list and off the list.
    void NeverShowAgain();
    // The checked rows off the list; nothing in the registry changes.
    void RemoveFromList();
    // Select2: toggles the focused row's check.
    void ToggleFocusedCheck();
    // For the highlighted rows: tag 1 keys, 2 with the value names, 3 with
    // the data; CR LF between lines.
    std::string CopyText(int tag) const;
    // The highlighted rows into a new backup set of type 104 (keys with
    // everything below them, values alone). Tag 1: the set is made in
    // `tempDir`, its registry file copied to `target` and the set deleted;
    // tag 2: the set stays in the backup folder with `target` as its
    // description. False when nothing could be saved.
    bool Export(TViewerHost& host, int tag, const std::string& target, const std::string& tempDir);
    // Where RegEdit opens: the focused or last highlighted row's key.
    std::string RegistryEditorKey() const;

    // --- TFixRowSource.
    std::optional<TFixRowTexts> FixRow(TFixRowId id) const override;
    void TakeOffRow(TFixRowId id) override;
    void ShowRowData(TFixRowId id, const std::string& data) override;
    void ShowRowValueName(TFixRowId id, const std::string& valueName) override;
    bool IgnoreRow(TFixRowId id) override;
    void FocusRow(TFixRowId id) override;
    void AddWatcher(TFixRowWatcher* watcher) override;
    void RemoveWatcher(TFixRowWatcher* watcher) override;

  private:
    struct TRun;
    bool CheckInput(TViewerHost& host);
    bool RunChecked(TViewerHost& host, bool fix);
    bool IsKeyRow(const TViewerRow& row) const;
    TRegCleanerDataItem ActionItem(const TViewerRow& row) const;
    std::vector<TFixRowId> CheckedIds() const;
    void DeleteRows(const std::vector<TFixRowId>& ids);
    void Reindex();
    // Column 2 (value name) or 3 (data) of a row, and its item's copy.
    void SetRowText(TFixRowId id, int column, const std::string& text);
    int FocusedOrSelectedRow() const;
    void TellWatchers();

    TIgnoreListHandler& ignoreList_;
    TCleanerTexts texts_;
    TCleanerResults engine_; // its per-entry routines only
    TViewerObserver* observer_ = nullptr;
    std::vector<TViewerRow> rows_;
    std::unordered_map<TFixRowId, std::size_t> index_;
    std::unordered_map<std::string, int> lineCount_; // duplicate lines
    std::vector<TFixRowWatcher*> watchers_;
    TFixRowId nextId_ = 1;
    int focused_ = -1;
    TViewerProgress progress_;
    bool aborted_ = false;
    bool runActive_ = false;
};
