#pragma once
// What the custom fix window of the registry viewer computes and does,
// without the window: it walks through viewer rows and fixes each one's file
// reference automatically, with a chosen candidate or a typed text, deletes
// it with a backup, or puts it on the ignore list. Rows are held by the
// viewer's ids, so a row the viewer lost meanwhile is passed over; a cleared
// list (a new scan) closes the walk. Every write is checked: a row whose
// backup, fix or deletion failed stays where it is, with the error shown.
//
// Threads: GUI thread only.
#include "BackupTool.h"
#include "CleanerResults.h"
#include "MovedFileSearch.h"
#include "RegCleanerDataList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A text as the viewer's value name, data and description columns show it:
// every line break a blank.
std::string ViewerColumnText(std::string text);

// A row's persistent id; never reused while the program runs, 0 for none.
using TFixRowId = std::uint64_t;

// What an action takes from a row: Key (column 7), ValueName (column 3) and
// Data (column 4), and the row's copy of its item.
struct TFixRowTexts {
    std::string Key, ValueName, Data;
    TRegCleanerDataItem Item;
};

class TFixRowWatcher {
  public:
    virtual ~TFixRowWatcher() = default;
    // Every row is gone (the list was cleared, or its owner is going).
    virtual void FixRowsCleared() = 0;
};

// The list the rows belong to (the registry viewer).
class TFixRowSource {
  public:
    virtual ~TFixRowSource() = default;
    // None once the row has left the list.
    virtual std::optional<TFixRowTexts> FixRow(TFixRowId id) const = 0;
    virtual void TakeOffRow(TFixRowId id) = 0;
    // The row shows the fixed data or the new value name.
    virtual void ShowRowData(TFixRowId id, const std::string& data) = 0;
    virtual void ShowRowValueName(TFixRowId id, const std::string& valueName) = 0;
    // Onto the registry ignore list; false when the list does not hold it.
    virtual bool IgnoreRow(TFixRowId id) = 0;
    // Focuses the row in the list and refreshes the detail panel.
    virtual void FocusRow(TFixRowId id) {}
    virtual void AddWatcher(TFixRowWatcher* watcher) = 0;
    virtual void RemoveWatcher(TFixRowWatcher* watcher) = 0;
};

enum TRowFixChoice : int {
    rfcAutomatic = 0,
    rfcSelect = 1,
    rfcManual = 2,
    rfcDelete = 3,
    rfcIgnore = 4,
};

// What the window shows.
struct TCustomFixRowsView {
    std::string DataLocation, DataNow, DataAfter;           // the three edits
    std::vector<std::string> Candidates;                    // lstFixOptions
    bool AutomaticEnabled = false, SelectEnabled = false;   // rdAutoFix, rdSelectFix
    bool OptionsEnabled = false, ManualEditEnabled = false; // lstFixOptions, edtManualFix
    bool PrevEnabled = false, NextEnabled = false, PrevNextVisible = false;
    bool OkEnabled = false;
    int Choice = rfcDelete;
};

class TCustomFixRows : private TFixRowWatcher {
  public:
    // `places` gives the file-system cache and the fixed drives' letters
    // (taken at creation); the search folders come with the rows.
    explicit TCustomFixRows(TMovedTargetPlaces places, const TTextLookup& translator = {});
    ~TCustomFixRows() override;
    TCustomFixRows(const TCustomFixRows&) = delete;
    TCustomFixRows& operator=(const TCustomFixRows&) = delete;

    // Called when the window should close (every row handled or gone, the
    // list cleared, Close).
    void SetOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    // The rows in order, the search folders and the backup tool, which this
    // walk owns from now on (its set stays open until Close).
    void SetItems(TFixRowSource& source, std::vector<TFixRowId> rows, const TStringList& folders,
                  std::unique_ptr<TBackupTool> tool);
    // Show: the walk starts at the first row, automatic fix when there are
    // candidates, else delete.
    void Start();
    // Frees the tool; the window closes.
    void Close();

    bool Open() const { return source_ != nullptr; }
    TFixRowId CurrentRow() const;
    const std::vector<std::string>& Candidates() const { return candidates_; }
    const std::string& DataNow() const { return dataNow_; }
    bool DataChosen() const { return dataChosen_; }

    void SetChoice(int choice) { choice_ = choice; }
    // -1: none.
    void SelectCandidate(int index) { selected_ = index; }
    void SetManualText(const std::string& text) { manualText_ = text; }
    TCustomFixRowsView View() const;

    void Prev();
    void Next();
    // OKBtn: true when the row was handled (and taken off the viewer's list).
    bool Ok(TResultsRunHost& host);
    // Takes off the rows whose entry vanished or whose data changed meanwhile.
    void DropStaleItems();

  private:
    void FixRowsCleared() override;
    void LoadCurrentItem();
    void ResetChoice();
    bool Present(std::size_t index) const;
    // Next (step 1) or previous (-1) present row from `from`; -1 when none.
    int Find(int from, int step) const;
    void MoveAfterHandled();
    std::string DataAfter() const;
    TRegCleanerDataItem ActionItem(const TFixRowTexts& row) const;

    TMovedTargetPlaces places_;
    TCleanerResults engine_; // its per-entry routines only
    TFixRowSource* source_ = nullptr;
    std::function<void()> onClose_;
    std::vector<TFixRowId> rows_; // 0: handled
    int current_ = 0;
    std::unique_ptr<TBackupTool> tool_;
    std::string key_, valueName_, data_, dataNow_;
    bool dataChosen_ = false;
    std::vector<std::string> candidates_;
    int choice_ = rfcAutomatic;
    int selected_ = -1;
    std::string manualText_;
    bool busy_ = false;
};
