#pragma once
// The list view of every tool window: rows are queued and added in batches,
// equal rows are dropped, the checked and the selected rows are kept in the
// order they got their mark, and the window hears when their counts change.
// A heartbeat timer flushes the queue and recounts about once a second while
// the list and its window are visible. GUI thread only.
#include "StringList.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One row of the list: Texts[0] is the caption, Texts[c] the sub item c - 1.
struct TListRow {
    std::vector<std::string> Texts;
    void* Data = nullptr;
    int ImageIndex = -1;
    bool Checked = false;
    bool Selected = false;      // kept in step with the view's selection
    bool InCheckedList = false; // bookkeeping of TSuperListView
    bool InSelectedList = false;
    bool MarkedForDeletion = false; // queued for the next FlushAll
    bool Doomed = false;            // being removed now

    const std::string& Text(int column) const;
};

// A queued row.
struct TListItemEx {
    std::string Caption;
    std::vector<std::string> SubItems;
    void* Data = nullptr;
};

// The rows, one QAbstractTableModel row each; the column captions are set by
// the window.
class TSuperListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum TRole { DataPointerRole = Qt::UserRole + 1, ImageIndexRole, AnsiTextRole };

    explicit TSuperListModel(QObject* parent = nullptr);
    ~TSuperListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void SetColumns(const std::vector<std::string>& captions);
    const std::vector<std::string>& Captions() const { return captions_; }
    // One column's caption; the header is told.
    void SetCaption(int column, std::string caption);
    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return checkBoxes_; }

    int Count() const { return static_cast<int>(rows_.size()); }
    TListRow& Row(int index) { return *rows_[static_cast<std::size_t>(index)]; }
    const TListRow& Row(int index) const { return *rows_[static_cast<std::size_t>(index)]; }
    // The row's index; -1 when it is not in the list. Linear in the rows.
    int IndexOf(const TListRow* row) const;

    // Appends the rows with one insert notification.
    void Append(std::vector<std::unique_ptr<TListRow>> rows);
    // Removes every row whose Doomed is set; `before` runs for each such row
    // while it still exists.
    void RemoveDoomed(const std::function<void(TListRow&)>& before);
    void Clear();
    // Changes the check mark and tells the views.
    void SetChecked(int index, bool checked);
    void SetImageIndex(int index, int image);
    // One text of a row (column 0 the caption); shorter rows are padded.
    void SetText(int index, int column, std::string text);
    // Reorders the rows by `less` (stable), keeping the views' selection and
    // current row on the same rows.
    void SortRows(const std::function<bool(const TListRow&, const TListRow&)>& less);

  signals:
    // A row's check mark was changed through setData (a click).
    void CheckChanged(int row);

  private:
    std::vector<std::unique_ptr<TListRow>> rows_;
    std::vector<std::string> captions_;
    bool checkBoxes_ = true;
};

class TSuperListView : public QTableView {
    Q_OBJECT
  public:
    using TTickSource = std::function<std::uint64_t()>;

    static constexpr int kTimedFlushLimit = 500;
    static constexpr int kQueueThreshold = 2500;
    static constexpr int kKeyCacheLimit = 500;
    static constexpr std::uint64_t kKeyCacheAgeMs = 2000;

    explicit TSuperListView(QWidget* parent = nullptr);
    ~TSuperListView() override;

    TSuperListModel& Model() { return *model_; }
    const TSuperListModel& Model() const { return *model_; }

    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return model_->CheckBoxes(); }
    bool AllowDuplicateLines = false;
    bool HighlightSelected = true;
    int SelectedCount() const { return selectedCount_; }       // checked rows
    int HighlightedCount() const { return highlightedCount_; } // selected rows
    int QueuedCount() const { return static_cast<int>(queue_.size()); }

    // Queue one row; past kQueueThreshold queued rows a timed flush runs.
    void AddItem(std::string caption, const TStringList* subItems = nullptr, void* data = nullptr);
    void AddItemValues(std::string caption, std::vector<std::string> subItems,
                       void* data = nullptr);
    // Adds queued rows: all of them, or at most kTimedFlushLimit.
    void FlushPending(bool all);
    // Deletes the rows marked for deletion, adds every queued row, recounts.
    void FlushAll();

    void MarkForDeletion(TListRow* row);
    void DeleteMarkedItems();
    // Deletes one row now, with its bookkeeping.
    void DeleteItem(TListRow* row);
    void ExcludeColumnFromKey(int column); // 0 = the caption
    void ClearExcludedColumns();

    void RecountSelection(bool forced);
    void ResetCheckedCursor() { checkedCursor_ = 0; }
    TListRow* NextChecked();
    int FirstCheckedIndex() const;
    const std::vector<TListRow*>& CheckedRows() const { return checked_; }
    const std::vector<TListRow*>& SelectedRows() const { return selected_; }

    // Deletes the checked rows.
    void DeleteSelected();
    void SelectAll();
    // Ctrl+A and the view's own select-all go through the bookkeeping too.
    void selectAll() override { SelectAll(); }
    void SelectNone();
    void ClearAll();
    void HeartBeat();

    // Row marks by index, as a click would set them.
    void SetItemChecked(int index, bool checked);
    void SetItemSelected(int index, bool selected);
    bool ItemSelected(int index) const;

    // Tests replace the clock of the duplicate window and the event pacing.
    void SetTickSource(TTickSource ticks) { ticks_ = std::move(ticks); }
    // The heartbeat's own interval in ms (1000 while visible, 6000 hidden).
    int HeartBeatInterval() const { return heartBeat_.interval(); }

  signals:
    void SelectionNumberChanges(int selected, int highlighted);
    void ChangeEx(TListRow* row);
    void DeletionEx(TListRow* row);

  private:
    struct TKeyLess {
        bool operator()(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
    };

    std::vector<std::string> RowKey(const TListItemEx& item) const;
    void RowCheckChanged(int index);
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void NoteRowChange(TListRow& row);
    // The current row joins the lists of its marks too.
    void NoteCurrentRow();
    void SetAllMarks(bool on);
    void RemoveFromList(std::vector<TListRow*>& list, TListRow* row);
    // Removes the rows `doomed` picks, and their places in the lists, in one
    // pass each.
    void RemoveRows(const std::function<bool(const TListRow&)>& doomed);
    bool ListAndWindowVisible() const;
    void HeartBeatTick();
    std::uint64_t Now() const { return ticks_(); }

    TSuperListModel* model_;
    QTimer heartBeat_;
    std::deque<TListItemEx> queue_;
    std::vector<TListRow*> checked_;
    std::vector<TListRow*> selected_;
    std::vector<TListRow*> deletionQueue_;
    std::set<std::vector<std::string>, TKeyLess> keyCache_;
    std::set<int> excludedColumns_;
    std::uint64_t lastFlushTick_ = 0;
    std::uint64_t lastForcedTick_ = 0;
    std::uint64_t lastEventTick_ = 0;
    int selectedCount_ = 0;
    int highlightedCount_ = 0;
    int rowCountAtEvent_ = 0;
    std::size_t checkedCursor_ = 0;
    bool inChange_ = false;
    bool inHeartBeat_ = false;
    bool inBulkDelete_ = false;
    bool removing_ = false; // rows are being removed from the model
    TTickSource ticks_;
};
