/*
 * Implements a report list on QTableView whose rows are queued, added in batches and tracked in
 * separate lists of checked and selected rows. AddItem and AddItemValues fill the queue,
 * FlushPending drops duplicates and hands the rows to TSuperListModel, which owns them, and a
 * timer flushes leftovers and recounts. Check and selection changes meet in NoteRowChange;
 * listeners hear of them through ChangeEx and SelectionNumberChanges. The view's lists hold bare
 * pointers to the model's rows, so a row must leave them before the model destroys it.
 * InCheckedList and InSelectedList in each row mirror its place in those lists.
 */
#include "SuperListView.h"

#include "AnsiText.h"
#include "MessagePump.h"
#include "QtText.h"
#include "SystemFacts.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <unordered_map>

namespace {

// Text returns a reference, so a column the row does not have needs an object that outlives the
// call.
const std::string kNoText;

} // namespace

const std::string& TListRow::Text(int column) const {
    return column >= 0 && column < static_cast<int>(Texts.size())
               ? Texts[static_cast<std::size_t>(column)]
               : kNoText;
}

// --- TSuperListModel

TSuperListModel::TSuperListModel(QObject* parent) : QAbstractTableModel(parent) {}

TSuperListModel::~TSuperListModel() = default;

int TSuperListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TSuperListModel::columnCount(const QModelIndex& parent) const {
    // At least one column, so that rows have valid indexes even before captions are set.
    return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(captions_.size()));
}

QVariant TSuperListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TListRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ToQString(row.Text(index.column()));
    case Qt::CheckStateRole:
        if (checkBoxes_ && index.column() == 0) return row.Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case DataPointerRole:
        return QVariant::fromValue(row.Data);
    case ImageIndexRole:
        return row.ImageIndex;
    case AnsiTextRole:
        return QByteArray::fromStdString(row.Text(index.column()));
    default:
        return {};
    }
}

// Takes the user's clicks on a check box. CheckChanged goes out only on a real change, and that
// signal is what leads to RowCheckChanged in the view. A partly checked value counts as unchecked,
// and setting the present state again still returns true.
bool TSuperListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkBoxes_ || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (Row(index.row()).Checked != checked) {
        SetChecked(index.row(), checked);
        emit CheckChanged(index.row());
    }
    return true;
}

Qt::ItemFlags TSuperListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkBoxes_ && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TSuperListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(captions_.size()))
        return {};
    return ToQString(captions_[static_cast<std::size_t>(section)]);
}

void TSuperListModel::SetColumns(const std::vector<std::string>& captions) {
    beginResetModel();
    captions_ = captions;
    endResetModel();
}

void TSuperListModel::SetCaption(int column, std::string caption) {
    if (column < 0 || column >= static_cast<int>(captions_.size())) return;
    captions_[static_cast<std::size_t>(column)] = std::move(caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TSuperListModel::SetText(int index, int column, std::string text) {
    if (index < 0 || index >= Count() || column < 0) return;
    std::vector<std::string>& texts = Row(index).Texts;
    // A row may hold fewer texts than the list has columns. Writing column 3 of a row with one
    // text grows it to four, with empty texts between.
    if (static_cast<int>(texts.size()) <= column)
        texts.resize(static_cast<std::size_t>(column) + 1);
    texts[static_cast<std::size_t>(column)] = std::move(text);
    const QModelIndex i = this->index(index, column);
    emit dataChanged(i, i, {Qt::DisplayRole, AnsiTextRole});
}

// Sorts the owning pointers and not the rows, so the addresses kept in the view's lists stay
// valid. Rows that less finds equal keep their order; less must be a strict ordering.
void TSuperListModel::SortRows(const std::function<bool(const TListRow&, const TListRow&)>& less) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, because listeners such as the selection model may create
    // persistent indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    // Each persistent index is tied to its row's address before the sort and looked up by it
    // afterwards. If an index stands on C in A, B, C and the sort gives C, A, B, it moves from row
    // 2 to row 0 and keeps its column, so the selection stays with its rows.
    std::vector<const TListRow*> owners;
    owners.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        owners.push_back(rows_[static_cast<std::size_t>(i.row())].get());
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&less](const std::unique_ptr<TListRow>& a,
                             const std::unique_ptr<TListRow>& b) { return less(*a, *b); });
    std::unordered_map<const TListRow*, int> position;
    position.reserve(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        position.emplace(rows_[r].get(), static_cast<int>(r));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.push_back(index(position[owners[static_cast<std::size_t>(k)]], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSuperListModel::SetCheckBoxes(bool on) {
    if (on == checkBoxes_) return;
    checkBoxes_ = on;
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(Count() - 1, 0));
}

// Compares addresses without reading the row; a linear search, and -1 when the row is not in the
// model.
int TSuperListModel::IndexOf(const TListRow* row) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == row) return static_cast<int>(i);
    return -1;
}

void TSuperListModel::Append(std::vector<std::unique_ptr<TListRow>> rows) {
    if (rows.empty()) return;
    const int first = Count();
    // The last index is inclusive: three rows added to ten are announced as 10 to 12. An empty
    // batch has no such range and has returned already.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (auto& row : rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

// With rows 1, 2 and 4 of six marked, the notifications are 4 to 4 and then 1 to 2. The callback
// sees each row while it still exists; the erase after it destroys the row, so no pointer to it
// may be kept.
void TSuperListModel::RemoveDoomed(const std::function<void(TListRow&)>& before) {
    // Runs of marked rows go with one notification each, from the end so
    // that the indexes ahead stay valid.
    int end = Count();
    while (end > 0) {
        if (!rows_[static_cast<std::size_t>(end - 1)]->Doomed) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && rows_[static_cast<std::size_t>(begin - 1)]->Doomed)
            --begin;
        beginRemoveRows({}, begin, end - 1);
        for (int i = begin; i < end; ++i)
            if (before) before(*rows_[static_cast<std::size_t>(i)]);
        rows_.erase(rows_.begin() + begin, rows_.begin() + end);
        endRemoveRows();
        end = begin;
    }
}

void TSuperListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Emits dataChanged but not CheckChanged, so a caller in the view has to run RowCheckChanged
// itself, as SetItemChecked does.
void TSuperListModel::SetChecked(int index, bool checked) {
    Row(index).Checked = checked;
    const QModelIndex i = this->index(index, 0);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void TSuperListModel::SetImageIndex(int index, int image) {
    Row(index).ImageIndex = image;
    const QModelIndex i = this->index(index, 0);
    emit dataChanged(i, i, {ImageIndexRole, Qt::DecorationRole});
}

// --- TSuperListView

TSuperListView::TSuperListView(QWidget* parent)
    : QTableView(parent), model_(new TSuperListModel(this)),
      ticks_([] { return win::GetTickCount64(); }) {
    // Has to come before the connections below: setModel creates the selection model they attach
    // to.
    setModel(model_);
    // A report list: grid lines, no row numbers, rows of one height.
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(model_, &TSuperListModel::CheckChanged, this, &TSuperListView::RowCheckChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSuperListView::SelectionChanged);
    // Rows on their way out are no longer looked at by the selection handler.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { removing_ = true; });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { removing_ = false; });
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { removing_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset empties the view's selection without telling: the rows follow.
        removing_ = false;
        for (TListRow* r : selected_)
            r->Selected = r->InSelectedList = false;
        selected_.clear();
    });
    // The first look comes after a second; a hidden list is looked at every 6 s.
    heartBeat_.setInterval(1000);
    connect(&heartBeat_, &QTimer::timeout, this, &TSuperListView::HeartBeatTick);
    heartBeat_.start();
}

TSuperListView::~TSuperListView() {
    heartBeat_.stop();
}

void TSuperListView::SetCheckBoxes(bool on) {
    model_->SetCheckBoxes(on);
}

// Texts are equal when AnsiCompareText returns 0, and the first differing column decides. If one
// key is the beginning of the other, the shorter comes first: {"a"} before {"a", "b"}.
bool TSuperListView::TKeyLess::operator()(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = AnsiCompareText(a[i], b[i])) return c < 0;
    return a.size() < b.size();
}

std::vector<std::string> TSuperListView::RowKey(const TListItemEx& item) const {
    // The values themselves, not a joined text: "a|b" + "c" and "a" + "b|c"
    // are different rows.
    std::vector<std::string> key;
    key.reserve(item.SubItems.size() + 1);
    // Column 0 is the caption and SubItems[j] is column j + 1. With column 2 excluded, the rows a,
    // x, 1 and a, x, 2 both have the key {a, x}, so the second counts as a duplicate.
    if (!excludedColumns_.count(0)) key.push_back(item.Caption);
    for (std::size_t j = 0; j < item.SubItems.size(); ++j)
        if (!excludedColumns_.count(static_cast<int>(j) + 1)) key.push_back(item.SubItems[j]);
    return key;
}

// Only queues the row; it reaches the model when the queue passes kQueueThreshold, at a heart beat
// or in FlushAll. The sub-items are copied, and a null list gives a row with just its caption.
void TSuperListView::AddItem(std::string caption, const TStringList* subItems, void* data) {
    TListItemEx item;
    item.Caption = std::move(caption);
    if (subItems)
        for (const std::string& s : *subItems)
            item.SubItems.push_back(s);
    item.Data = data;
    queue_.push_back(std::move(item));
    if (QueuedCount() > kQueueThreshold) FlushPending(false);
}

void TSuperListView::AddItemValues(std::string caption, std::vector<std::string> subItems,
                                   void* data) {
    queue_.push_back({std::move(caption), std::move(subItems), data});
    if (QueuedCount() > kQueueThreshold) FlushPending(false);
}

void TSuperListView::FlushPending(bool all) {
    if (queue_.empty()) return;
    // Duplicates are looked for among the rows of one burst of flushes only.
    const std::uint64_t now = Now();
    // lastFlushTick_ is set only when the cache is cleared, so the age runs from the start of a
    // burst and not from the latest flush. After the clearing, a row equal to one already in the
    // list is accepted again, since the model's rows are never compared.
    if (keyCache_.size() > static_cast<std::size_t>(kKeyCacheLimit) ||
        now - lastFlushTick_ > kKeyCacheAgeMs) {
        keyCache_.clear();
        lastFlushTick_ = now;
    }
    std::vector<std::unique_ptr<TListRow>> batch;
    // Without all, the limit counts accepted rows: dropped duplicates do not use it up, and what
    // is left stays queued for the next flush.
    while (!queue_.empty() && (all || static_cast<int>(batch.size()) < kTimedFlushLimit)) {
        TListItemEx item = std::move(queue_.front());
        queue_.pop_front();
        if (!AllowDuplicateLines && !keyCache_.insert(RowKey(item)).second) continue;
        auto row = std::make_unique<TListRow>();
        row->Texts.reserve(item.SubItems.size() + 1);
        row->Texts.push_back(std::move(item.Caption));
        for (std::string& s : item.SubItems)
            row->Texts.push_back(std::move(s));
        row->Data = item.Data;
        batch.push_back(std::move(row));
    }
    model_->Append(std::move(batch));
}

// Marked rows go before queued ones are added, and the recount comes last so that it sees the
// final set of rows.
void TSuperListView::FlushAll() {
    DeleteMarkedItems();
    FlushPending(true);
    RecountSelection(true);
}

// Only notes the row; DeleteMarkedItems later removes all marked rows in one pass, where
// DeleteItem needs a pass over the list for each row.
void TSuperListView::MarkForDeletion(TListRow* row) {
    if (row && !row->MarkedForDeletion) {
        row->MarkedForDeletion = true;
        deletionQueue_.push_back(row);
    }
}

// Doomed is worked out anew for each row, so a mark from an earlier pass has no effect. The rows
// leave the view's lists before RemoveDoomed destroys them; the other order would leave pointers
// to freed rows. The former inBulkDelete_ is put back because callers may have set it already.
void TSuperListView::RemoveRows(const std::function<bool(const TListRow&)>& doomed) {
    bool any = false;
    for (int i = 0; i < model_->Count(); ++i) {
        TListRow& row = model_->Row(i);
        row.Doomed = doomed(row);
        any = any || row.Doomed;
    }
    if (!any) return;
    auto gone = [](const TListRow* r) { return r->Doomed; };
    // Counted before the erase, while the cursor still fits the list. With A, B, C, D checked and
    // the cursor at 3, removing A and C moves it to 1 in B, D, so NextChecked still returns D.
    checkedCursor_ -= static_cast<std::size_t>(std::count_if(
        checked_.begin(), checked_.begin() + static_cast<std::ptrdiff_t>(checkedCursor_), gone));
    std::erase_if(checked_, gone);
    std::erase_if(selected_, gone);
    std::erase_if(deletionQueue_, gone);
    const bool wasBulk = inBulkDelete_;
    inBulkDelete_ = true;
    model_->RemoveDoomed([this](TListRow& row) { emit DeletionEx(&row); });
    inBulkDelete_ = wasBulk;
}

void TSuperListView::DeleteMarkedItems() {
    if (deletionQueue_.empty()) return;
    RemoveRows([](const TListRow& r) { return r.MarkedForDeletion; });
    deletionQueue_.clear();
    RecountSelection(false);
}

void TSuperListView::DeleteItem(TListRow* row) {
    if (!row) return;
    RemoveRows([row](const TListRow& r) { return &r == row; });
    if (!inBulkDelete_) RecountSelection(false);
}

void TSuperListView::ExcludeColumnFromKey(int column) {
    excludedColumns_.insert(column);
}

void TSuperListView::ClearExcludedColumns() {
    excludedColumns_.clear();
}

bool TSuperListView::ListAndWindowVisible() const {
    return isVisible() && window() && window()->isVisible();
}

// Does nothing while the list is hidden, so the counts keep their old values until a recount after
// it is shown. selectedCount_ is the number of checked rows and highlightedCount_ that of selected
// ones; SelectionNumberChanges passes them in this order.
void TSuperListView::RecountSelection(bool forced) {
    if (!ListAndWindowVisible()) return;
    const int oldChecked = selectedCount_, oldSelected = highlightedCount_;
    auto keep = [](std::vector<TListRow*>& list, auto stillMarked, auto flag) {
        std::erase_if(list, [&](TListRow* r) {
            if (stillMarked(*r)) return false;
            // The flag has to fall together with the entry: NoteRowChange adds only rows whose
            // flag is off, so a stale one would keep the row out for good.
            r->*flag = false;
            return true;
        });
    };
    keep(
        checked_, [](const TListRow& r) { return r.Checked; }, &TListRow::InCheckedList);
    keep(
        selected_, [](const TListRow& r) { return r.Selected; }, &TListRow::InSelectedList);
    selectedCount_ = static_cast<int>(checked_.size());
    highlightedCount_ = static_cast<int>(selected_.size());
    checkedCursor_ = std::min(checkedCursor_, checked_.size());

    const std::uint64_t now = Now();
    // A forced recount may report unchanged counts, but the tick is stamped even when the request
    // is turned down. Forced calls 900 ms apart therefore stay unforced after the first, until a
    // pause of a full second. Changed counts are reported regardless.
    if (forced) {
        forced = now - lastForcedTick_ >= 1000;
        lastForcedTick_ = now;
    }
    const int rows = model_->Count();
    if ((forced && now - lastEventTick_ > 1000) || selectedCount_ != oldChecked ||
        highlightedCount_ != oldSelected || rows != rowCountAtEvent_) {
        emit SelectionNumberChanges(selectedCount_, highlightedCount_);
        lastEventTick_ = now;
    }
    rowCountAtEvent_ = rows;
}

// Hands out the checked rows in the order they entered checked_, which need not be their order on
// screen, and returns null at the end. The cursor stays where it is between calls.
TListRow* TSuperListView::NextChecked() {
    if (checkedCursor_ >= checked_.size()) return nullptr;
    return checked_[checkedCursor_++];
}

// The row that was checked first, not the topmost: after checking row 7 and then row 2 it returns
// 7.
int TSuperListView::FirstCheckedIndex() const {
    return checked_.empty() ? -1 : model_->IndexOf(checked_.front());
}

void TSuperListView::RemoveFromList(std::vector<TListRow*>& list, TListRow* row) {
    auto it = std::find(list.begin(), list.end(), row);
    if (it == list.end()) return;
    const std::size_t pos = static_cast<std::size_t>(it - list.begin());
    list.erase(it);
    if (&list == &checked_) {
        row->InCheckedList = false;
        // Keeps NextChecked on its place: with A, B, C and the cursor at 2, removing A moves it to
        // 1, and C is still next.
        if (pos < checkedCursor_) --checkedCursor_;
    } else {
        row->InSelectedList = false;
    }
}

// Brings the lists in step with the row's flags, and a second call changes nothing. An unchecked
// row is not taken out of checked_ here; RowCheckChanged and RecountSelection do that.
void TSuperListView::NoteRowChange(TListRow& row) {
    if (row.Checked && !row.InCheckedList) {
        checked_.push_back(&row);
        row.InCheckedList = true;
    }
    if (row.Selected && !row.InSelectedList) {
        selected_.push_back(&row);
        row.InSelectedList = true;
    } else if (!row.Selected && row.InSelectedList) {
        RemoveFromList(selected_, &row);
    }
}

// Selecting or deselecting the row in here calls SelectionChanged straight away, which with
// inChange_ set only updates row.Selected. NoteRowChange then puts both lists right, and ChangeEx
// goes out once, after the guard is down, so that a handler may change rows itself.
void TSuperListView::RowCheckChanged(int index) {
    if (inChange_) return;
    inChange_ = true;
    TListRow& row = model_->Row(index);
    if (HighlightSelected && row.Checked && !row.Selected) SetItemSelected(index, true);
    if (!row.Checked && row.InCheckedList) {
        RemoveFromList(checked_, &row);
        // An unchecked row loses its highlight whatever HighlightSelected says.
        if (row.Selected) SetItemSelected(index, false);
    }
    NoteRowChange(row);
    NoteCurrentRow();
    inChange_ = false;
    emit ChangeEx(&row);
}

void TSuperListView::NoteCurrentRow() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() < model_->Count())
        NoteRowChange(model_->Row(current.row()));
}

void TSuperListView::SelectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    if (removing_) return;
    auto apply = [this](const QItemSelection& ranges, bool on) {
        for (const QItemSelectionRange& range : ranges)
            for (int r = range.top(); r <= range.bottom(); ++r) {
                TListRow& row = model_->Row(r);
                // A row already in the wanted state gives no second ChangeEx. While inChange_ is
                // set only the state is stored, and the caller that set it takes care of the
                // lists.
                if (row.Selected == on) continue;
                row.Selected = on;
                if (!inChange_) {
                    inChange_ = true;
                    NoteRowChange(row);
                    NoteCurrentRow();
                    inChange_ = false;
                    emit ChangeEx(&row);
                }
            }
    };
    apply(deselected, false);
    apply(selected, true);
}

// The model's SetChecked does not raise CheckChanged, hence the direct call; a click reaches the
// same handler through setData.
void TSuperListView::SetItemChecked(int index, bool checked) {
    if (model_->Row(index).Checked == checked) return;
    model_->SetChecked(index, checked);
    RowCheckChanged(index);
}

void TSuperListView::SetItemSelected(int index, bool selected) {
    selectionModel()->select(model_->index(index, 0), (selected ? QItemSelectionModel::Select
                                                                : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

bool TSuperListView::ItemSelected(int index) const {
    return model_->Row(index).Selected;
}

// Deletes the checked rows, not the highlighted ones. When every row is checked it takes the way
// through ClearAll, which also drops rows still waiting in the queue.
void TSuperListView::DeleteSelected() {
    if (model_->Count() > 0 && static_cast<int>(checked_.size()) == model_->Count()) {
        ClearAll();
        return;
    }
    inBulkDelete_ = true;
    RemoveRows([](const TListRow& r) { return r.InCheckedList; });
    checked_.clear();
    checkedCursor_ = 0;
    inBulkDelete_ = false;
    RecountSelection(false);
}

void TSuperListView::SetAllMarks(bool on) {
    // Brings queued rows into the list first, so that they are marked too, and removes those
    // marked for deletion.
    FlushAll();
    inChange_ = true;
    for (TListRow* r : checked_)
        r->InCheckedList = false;
    checked_.clear();
    checkedCursor_ = 0;
    const int n = model_->Count();
    for (int i = 0; i < n; ++i) {
        TListRow& row = model_->Row(i);
        // Set directly, with one dataChanged for the whole column below instead of a signal for
        // each row. ChangeEx is not sent for these rows. Without check boxes only the selection
        // changes.
        if (CheckBoxes()) row.Checked = on;
        if (on && CheckBoxes()) {
            checked_.push_back(&row);
            row.InCheckedList = true;
        }
    }
    if (n > 0) {
        if (CheckBoxes())
            emit model_->dataChanged(model_->index(0, 0), model_->index(n - 1, 0),
                                     {Qt::CheckStateRole});
        if (on)
            selectionModel()->select(QItemSelection(model_->index(0, 0), model_->index(n - 1, 0)),
                                     QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows);
        else
            selectionModel()->clearSelection();
    }
    // The selection signal ran with the guard on: bring the selected list in
    // step with the rows' state in one pass.
    for (TListRow* r : selected_)
        r->InSelectedList = false;
    selected_.clear();
    for (int i = 0; on && i < n; ++i) {
        TListRow& row = model_->Row(i);
        selected_.push_back(&row);
        row.InSelectedList = true;
    }
    inChange_ = false;
    RecountSelection(true);
    win::ProcessMessages();
}

void TSuperListView::SelectAll() {
    SetAllMarks(true);
}

void TSuperListView::SelectNone() {
    SetAllMarks(false);
}

void TSuperListView::ClearAll() {
    inChange_ = true;
    inBulkDelete_ = true;
    setEnabled(false);
    selectedCount_ = 0;
    highlightedCount_ = 0;
    queue_.clear();
    checked_.clear();
    // Has to be empty before model_->Clear: the modelReset handler writes to the rows listed here,
    // and by then they are destroyed.
    selected_.clear();
    deletionQueue_.clear();
    keyCache_.clear();
    checkedCursor_ = 0;
    // Listeners get each row while it still exists; the model destroys them all right after.
    for (int i = 0; i < model_->Count(); ++i)
        emit DeletionEx(&model_->Row(i));
    model_->Clear();
    // The queue was emptied above, so this adds only rows that a DeletionEx handler has queued
    // meanwhile.
    FlushAll();
    inChange_ = false;
    inBulkDelete_ = false;
    setEnabled(true);
    RecountSelection(false);
}

// inHeartBeat_ keeps a listener that runs events during the recount from starting a second beat
// inside the first.
void TSuperListView::HeartBeat() {
    if (inHeartBeat_ || !isVisible()) return;
    inHeartBeat_ = true;
    if (!queue_.empty()) FlushPending(false);
    RecountSelection(false);
    inHeartBeat_ = false;
}

void TSuperListView::HeartBeatTick() {
    // Once a second while shown; a hidden list waits five seconds more.
    if (ListAndWindowVisible()) {
        // One beat adds at most kTimedFlushLimit rows, so a long queue is worked off over several
        // seconds.
        HeartBeat();
        heartBeat_.setInterval(1000);
    } else {
        heartBeat_.setInterval(6000);
    }
}
