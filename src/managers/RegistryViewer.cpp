/*
 * Keeps the entries found by a registry scan as rows in memory and carries out the user's actions
 * on them. AddRawGroup fills rows_; index_ maps each persistent id to its present row number and
 * lineCount_ keeps equal lines out, so code that adds, edits or deletes rows has to keep the three
 * in step. A run collects the ids of the checked rows first, looks each one up again when its turn
 * comes, and hands the finished ones to DeleteRows. Changes to rows_ are announced to the
 * observer, while the scan's figures wait in progress_ for the window to read.
 */
#include "RegistryViewer.h"

#include "AnsiText.h"
#include "FileApi.h"
#include "RegCleanerRules.h"
#include "ResultItemActions.h"
#include "Security.h"
#include "StringToolsUnit.h"
#include "TextDefaults.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The placeholders take the arguments of Format in order, so 2 checked, 5 highlighted and 40
// listed rows read "2 checked, 5 selected, 40 in all".
constexpr TSlotText kViewerTexts[] = {
    {"Columns.13", "Key"},
    {"Columns.14", "Entry"},
    {"Columns.15", "Value"},
    {"Columns.24", "Problem"},
    {"Columns.26", "Data type"},
    {"Columns.27", "Last change"},
    {"InformationMessages.2", "The list was saved."},
    {"InformationMessages.10", "{1} of {2} entries were fixed; {3} could not be fixed."},
    {"InformationMessages.34", "The operation was aborted. What was done so far is kept."},
    {"Selection Count.2", "{1} checked, {2} selected, {3} in all"},
};

// Slot i captions column i of a row, so the order must follow TViewerRow::Texts. There are six
// slots for seven columns: column 6, the key itself, has no caption, and DetailPanel, which counts
// by captions, leaves it out.
constexpr const char* kColumnSlots[] = {"Columns.24", "Columns.13", "Columns.14",
                                        "Columns.15", "Columns.26", "Columns.27"};

// The separator after each text keeps the column borders in the key. Without it the columns "ab",
// "c" and "a", "bc" would both give "abc", and one of two different rows would be dropped as a
// duplicate.
std::string LineKey(const std::array<std::string, kViewerColumns>& texts) {
    std::string key;
    for (const std::string& text : texts) {
        key += text;
        key += '\x1f';
    }
    return key;
}

} // namespace

bool TViewerHost::CustomFixAllowed() {
    return SecurityAllows(4);
}

// engine_ is built from texts_, so texts_ must stay declared ahead of it in the class.
TRegistryViewer::TRegistryViewer(TIgnoreListHandler& ignoreList, const TTextLookup& translator)
    : ignoreList_(ignoreList),
      texts_(WithEnglishDefaults(WithEnglishDefaults(translator, CustomFixEnglishTexts()),
                                 kViewerTexts)),
      engine_(texts_) {}

TRegistryViewer::~TRegistryViewer() {
    TellWatchers();
}

void TRegistryViewer::SetContext(TResultsRunContext context) {
    engine_.SetContext(std::move(context));
}

// --- Rows

void TRegistryViewer::AddRawGroup(const TRegCleanerDataList& group) {
    // The rows are gathered first because the observer has to hear the exact range before rows_
    // changes, and the number of duplicates is known only once the whole group is read.
    std::vector<TViewerRow> batch;
    for (int i = 0; i < group.Count(); ++i) {
        TRegCleanerDataItem item;
        group.Get(i, item);
        if (item.Deleted || item.Key.empty()) continue;
        TViewerRow row;
        row.Texts = {item.Severity,
                     item.DisplayKey,
                     ViewerColumnText(item.ValueName),
                     ViewerColumnText(item.Data),
                     ViewerColumnText(item.Description),
                     item.DateText,
                     item.Key};
        const std::string line = LineKey(row.Texts);
        // The test itself raises the count, so a second equal line in the same group is caught as
        // well as one from an earlier group. A duplicate puts the count back, since it has to
        // equal the number of listed rows with that line.
        if (lineCount_[line]++ > 0) {
            --lineCount_[line];
            continue;
        }
        row.Item = std::move(item);
        // Clear does not restart the ids, so one kept from an earlier scan cannot match a new row.
        // They begin at 1, which leaves 0 free to mean "none" in DeleteRows.
        row.Id = nextId_++;
        batch.push_back(std::move(row));
    }
    if (batch.empty()) return;
    const int first = RowCount();
    // With 5 rows listed and 3 new ones the range is 5 to 7. An empty batch has returned above, as
    // its range would end before it starts.
    if (observer_) observer_->BeginInsert(first, first + static_cast<int>(batch.size()) - 1);
    for (TViewerRow& row : batch) {
        index_[row.Id] = rows_.size();
        rows_.push_back(std::move(row));
    }
    if (observer_) observer_->EndInsert();
}

bool TRegistryViewer::Clear() {
    if (runActive_) return false;
    if (observer_) observer_->BeginReset();
    rows_.clear();
    index_.clear();
    // Counts left behind would make the next scan's rows look like duplicates of rows no longer
    // listed.
    lineCount_.clear();
    focused_ = -1;
    if (observer_) observer_->EndReset();
    TellWatchers();
    return true;
}

// The pointers move to a local vector first, so a watcher that calls RemoveWatcher from its
// callback does not change the vector being walked. Each watcher is told once and must register
// again to hear of later rows.
void TRegistryViewer::TellWatchers() {
    // The walks over these rows are done with them: they forget this list.
    const std::vector<TFixRowWatcher*> watchers = std::move(watchers_);
    watchers_.clear();
    for (TFixRowWatcher* watcher : watchers)
        watcher->FixRowsCleared();
}

int TRegistryViewer::IndexOf(TFixRowId id) const {
    const auto at = index_.find(id);
    return at == index_.end() ? -1 : static_cast<int>(at->second);
}

void TRegistryViewer::SetChecked(int index, bool checked) {
    if (index < 0 || index >= RowCount()) return;
    rows_[static_cast<std::size_t>(index)].Checked = checked;
    if (observer_) observer_->RowChanged(index);
}

void TRegistryViewer::SetSelected(int index, bool selected) {
    if (index < 0 || index >= RowCount()) return;
    rows_[static_cast<std::size_t>(index)].Selected = selected;
    if (observer_) observer_->RowChanged(index);
}

int TRegistryViewer::CheckedCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const TViewerRow& r) { return r.Checked; }));
}

int TRegistryViewer::SelectedCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const TViewerRow& r) { return r.Selected; }));
}

std::string TRegistryViewer::SelectionCountText() const {
    return texts_.Format("Selection Count.2", std::to_string(CheckedCount()),
                         std::to_string(SelectedCount()), std::to_string(RowCount()));
}

void TRegistryViewer::Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        index_[rows_[i].Id] = i;
}

void TRegistryViewer::DeleteRows(const std::vector<TFixRowId>& ids) {
    const std::unordered_set<TFixRowId> doomed(ids.begin(), ids.end());
    // Removals shift the row numbers, so the focus is remembered by id.
    const TFixRowId focusedId =
        focused_ >= 0 && focused_ < RowCount() ? rows_[static_cast<std::size_t>(focused_)].Id : 0;
    bool any = false;
    // Runs of neighbours go in one step, from the end so that rows stay valid.
    for (int i = RowCount() - 1; i >= 0;) {
        if (!doomed.count(rows_[static_cast<std::size_t>(i)].Id)) {
            --i;
            continue;
        }
        // With rows 0 to 4 and 1, 2 and 4 doomed, the first run is row 4 alone. The second starts
        // at 2, the inner loop stops at i = 0, and rows 1 to 2 go in one step.
        const int last = i;
        while (i >= 0 && doomed.count(rows_[static_cast<std::size_t>(i)].Id)) {
            const std::string line = LineKey(rows_[static_cast<std::size_t>(i)].Texts);
            // The count falls with the row, so a later group can list the same line again.
            if (--lineCount_[line] <= 0) lineCount_.erase(line);
            --i;
        }
        const int first = i + 1;
        if (observer_) observer_->BeginRemove(first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        if (observer_) observer_->EndRemove();
        any = true;
    }
    if (!any) return;
    // index_ has been out of date since the first erase, so an observer called during the removal
    // must go by row numbers, not by IndexOf.
    Reindex();
    focused_ = focusedId ? IndexOf(focusedId) : -1;
}

// --- Detail panel

std::vector<std::string> TRegistryViewer::ColumnCaptions() const {
    std::vector<std::string> captions;
    for (const char* slot : kColumnSlots)
        captions.push_back(texts_.Text(slot));
    return captions;
}

// SetFocused stores any number unchecked, so the range is tested here. The search runs from the
// end to find the last highlighted row.
int TRegistryViewer::FocusedOrSelectedRow() const {
    if (focused_ >= 0 && focused_ < RowCount()) return focused_;
    for (int i = RowCount() - 1; i >= 0; --i)
        if (rows_[static_cast<std::size_t>(i)].Selected) return i;
    return -1;
}

std::vector<std::pair<std::string, std::string>> TRegistryViewer::DetailPanel() const {
    const std::vector<std::string> captions = ColumnCaptions();
    const int at = FocusedOrSelectedRow();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < captions.size(); ++i)
        pairs.emplace_back(captions[i],
                           at >= 0 ? rows_[static_cast<std::size_t>(at)].Texts[i] : std::string());
    return pairs;
}

// --- Progress

bool TRegistryViewer::PrepareScan(bool statusIndicators) {
    // A refusal must come before the reset, or the figures of the active run would be lost.
    if (!Clear()) return false;
    progress_ = TViewerProgress();
    progress_.StatusTag = -1;
    progress_.StatusPanel = true;
    progress_.WorkingAbortPanel = statusIndicators;
    aborted_ = false;
    return true;
}

void TRegistryViewer::ScanStarted(int threads) {
    progress_.Threads = std::to_string(threads);
    progress_.Max = threads;
    progress_.Position = 0;
}

void TRegistryViewer::CountersChanged(int keys, int values) {
    progress_.Keys = std::to_string(keys);
    progress_.Values = std::to_string(values);
}

void TRegistryViewer::ThreadFinished(int running) {
    // The bar moves one step per finished thread: of 4 threads the fourth brings it to 4, and a
    // further call leaves it there.
    progress_.Position = std::min(progress_.Position + 1, progress_.Max);
    progress_.Threads = std::to_string(running);
}

void TRegistryViewer::ScanEnded() {
    progress_.WorkingPanel = progress_.WorkingAbortPanel = progress_.StatusPanel = false;
    progress_.Threads = "0";
    progress_.StatusTag = 0;
}

// The panels stay up while the thread label differs from "0". The tick that finds "0" takes them
// down and returns false, so whoever writes the label must use exactly that text for no threads.
bool TRegistryViewer::HiderTick() {
    if (!progress_.WorkingPanel && !progress_.WorkingAbortPanel) return false;
    if (progress_.Threads != "0") return true;
    progress_.WorkingPanel = progress_.WorkingAbortPanel = false;
    return false;
}

// RunChecked reads the flag before each row, so the row in hand is still finished and the rows
// done so far still leave the list.
void TRegistryViewer::Abort() {
    aborted_ = true;
    progress_.AbortEnabled = false;
    progress_.WorkingAbortPanel = false;
}

// --- Actions

bool TRegistryViewer::IsKeyRow(const TViewerRow& row) const {
    return row.Texts[2] == texts_.Text("Registry Data.1");
}

TRegCleanerDataItem TRegistryViewer::ActionItem(const TViewerRow& row) const {
    TRegCleanerDataItem item = row.Item;
    item.Key = row.Texts[6];
    item.ValueName = row.Texts[2];
    item.Data = row.Texts[3];
    item.Deleted = false;
    item.KeyOnly = IsKeyRow(row);
    return item;
}

std::vector<TFixRowId> TRegistryViewer::CheckedIds() const {
    std::vector<TFixRowId> ids;
    for (const TViewerRow& row : rows_)
        if (row.Checked) ids.push_back(row.Id);
    return ids;
}

bool TRegistryViewer::CheckInput(TViewerHost& host) {
    // A flag left from an earlier run would stop the new one before its first row.
    aborted_ = false;
    progress_.AbortEnabled = true;
    std::vector<std::string> errors;
    // Both conditions are tested before anything is shown, so the host gets the messages together.
    if (CheckedCount() == 0) errors.push_back(texts_.Text("InsufficientInput.40"));
    if (runActive_) errors.push_back(texts_.Text("InsufficientInput.5"));
    if (errors.empty()) return true;
    host.ShowInputErrors(errors);
    return false;
}

bool TRegistryViewer::Remove(TViewerHost& host) {
    return RunChecked(host, false);
}

bool TRegistryViewer::AutoFix(TViewerHost& host) {
    return RunChecked(host, true);
}

bool TRegistryViewer::RunChecked(TViewerHost& host, bool fix) {
    if (!CheckInput(host) || !host.PermissionGranted()) return false;
    const std::unique_ptr<TBackupTool> tool = AskForBackupTool(host, texts_, engine_.Context());
    // Without a backup tool nothing is touched; runActive_ is still false here, so there is
    // nothing to undo.
    if (!tool) return false;
    runActive_ = true;
    const std::vector<TFixRowId> ids = CheckedIds();
    const int total = static_cast<int>(ids.size());
    progress_.Max = total;
    progress_.Position = 0;
    progress_.WorkingAbortPanel = true;
    std::vector<TFixRowId> queued;
    int fixed = 0;
    try {
        for (int i = 0; i < total && !aborted_; ++i) {
            progress_.Position = i + 1;
            host.Progress(i + 1, total);
            // True at i = 10, 21, 32 and so on, that is on every eleventh row, counting rows that
            // are skipped below.
            if (i % 11 == 10) host.KeepAlive();
            // A custom fix walk may have taken the row off meanwhile.
            const int at = IndexOf(ids[static_cast<std::size_t>(i)]);
            if (at < 0) continue;
            // A message shown below runs the message loop, in which a custom
            // fix walk may take rows off: only the id and a copy are kept.
            const TFixRowId id = rows_[static_cast<std::size_t>(at)].Id;
            TRegCleanerDataItem item = ActionItem(rows_[static_cast<std::size_t>(at)]);
            // Key rows and entries of these two kinds are not searched for a moved file, so a fix
            // run removes them below.
            if (fix && !item.KeyOnly && item.Kind != pkStartMenuOrder && item.Kind != pkHistory) {
                const std::string chosen = ChooseBetterPath(item.ValueName, item.Data);
                std::string target = chosen.empty()
                                         ? std::string()
                                         : FindMovedTarget(chosen, engine_.Context().Places);
                // A target equal to the path in the entry means that nothing has moved; clearing
                // it sends the entry on to the removal.
                if (SameText(target, chosen)) target.clear();
                if (!target.empty()) {
                    // The reference records where the path stands: 2 for the data, 1 for the value
                    // name. When both hold the same text, 2 wins.
                    const bool dataChosen = SameText(chosen, item.Data);
                    item.Reference = {chosen, item.Key, item.ValueName,
                                      static_cast<std::uint8_t>(dataChosen ? 2 : 1)};
                    // A value gone meanwhile, or a failed write (reported):
                    // the row stays.
                    if (ProcessItemByMode(engine_, item, *tool, 1, chosen, target, host, nullptr)) {
                        queued.push_back(id);
                        ++fixed;
                    }
                    // An entry with a new target must not fall through to the removal, even when
                    // the write failed.
                    continue;
                }
            }
            if (ProcessItemByMode(engine_, item, *tool, 2, {}, {}, host, nullptr))
                queued.push_back(id);
        }
    } catch (const std::exception& error) {
        // An exception ends the loop but not the method: the rows done so far still leave the
        // list, and runActive_ is lowered, without which Clear, hiding and further runs would stay
        // refused.
        host.ShowError(error.what());
    }
    runActive_ = false;
    DeleteRows(queued);
    progress_.WorkingAbortPanel = false;
    std::string summary;
    if (fix)
        summary = texts_.Format("InformationMessages.10", std::to_string(fixed),
                                std::to_string(total), std::to_string(total - fixed));
    else
        tool->FormatSummary(0, texts_.Text("InformationMessages.32"), 0, summary);
    host.ShowSummary(summary);
    return !aborted_;
}

// runActive_ stays false while the walk is open, so rows can change or vanish under it. The walk
// therefore gets ids, not row numbers, and takes over the backup tool.
bool TRegistryViewer::PrepareCustomFix(TViewerHost& host, TCustomFixRows& walk) {
    if (!CheckInput(host) || !host.CustomFixAllowed()) return false;
    std::unique_ptr<TBackupTool> tool = AskForBackupTool(host, texts_, engine_.Context());
    if (!tool) return false;
    walk.SetItems(*this, CheckedIds(), engine_.Context().Places.SearchFolders, std::move(tool));
    return true;
}

bool TRegistryViewer::IgnoreItem(int index) {
    // IgnoreRow passes on the -1 that IndexOf gives for an unlisted row, and it ends here.
    if (index < 0 || index >= RowCount()) return false;
    const TViewerRow& row = rows_[static_cast<std::size_t>(index)];
    return IsKeyRow(row) ? ignoreList_.AddKey(row.Texts[6])
                         : ignoreList_.AddKeyPlusText(row.Texts[6], row.Texts[2]);
}

void TRegistryViewer::NeverShowAgain() {
    if (runActive_) return;
    std::vector<TFixRowId> ignored;
    // Rows are only noted in the loop, since a deletion here would shift the indices still to
    // come. A row that the ignore list does not take stays listed.
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[static_cast<std::size_t>(i)].Checked && IgnoreItem(i))
            ignored.push_back(rows_[static_cast<std::size_t>(i)].Id);
    DeleteRows(ignored);
}

void TRegistryViewer::RemoveFromList() {
    if (runActive_) return;
    DeleteRows(CheckedIds());
}

void TRegistryViewer::ToggleFocusedCheck() {
    if (focused_ >= 0 && focused_ < RowCount())
        SetChecked(focused_, !rows_[static_cast<std::size_t>(focused_)].Checked);
}

std::string TRegistryViewer::CopyText(int tag) const {
    std::string text;
    for (const TViewerRow& row : rows_) {
        if (!row.Selected) continue;
        if (!text.empty()) text += "\r\n";
        text += WithTrailingBackslash(row.Texts[6]);
        if (tag >= 2) text += row.Texts[2];
        if (tag >= 3) text += " : " + row.Texts[3];
    }
    return text;
}

bool TRegistryViewer::Export(TViewerHost& host, int tag, const std::string& target,
                             const std::string& tempDir) {
    if (target.empty() || (tag != 1 && tag != 2)) return false;
    const TResultsRunContext& context = engine_.Context();
    TBackupTool tool(texts_.Text("Size.1"), texts_.Text("Size.2"), texts_.Text("Size.3"),
                     texts_.Text("Size.4"), 0);
    if (!CreateBackupSet(tool, host, tag == 1 ? tempDir : context.BackupDir,
                         tag == 1 ? std::string() : target, context, 104))
        return false;
    int saved = 0, n = 0;
    for (const TViewerRow& row : rows_) {
        if (!row.Selected) continue;
        const bool ok = IsKeyRow(row) ? tool.BackupKey(row.Texts[6])
                                      : tool.BackupValue(row.Texts[6], row.Texts[2]);
        if (ok)
            ++saved;
        else
            host.ShowError(
                texts_.Format("Error Messages.60",
                              IsKeyRow(row) ? row.Texts[6] : row.Texts[6] + " : " + row.Texts[2]));
        if (++n % 10 == 0) host.KeepAlive();
    }
    bool written = saved > 0;
    if (tag == 1) {
        const std::string entries = tool.GetEntriesFile();
        // With no entry saved the copy is skipped and the target file is left alone.
        written = written && win::CopyFile(entries, target, false);
        if (saved > 0 && !written)
            host.ShowError(FormatNumbered(tool.Texts().FileNotWritten, target, entries));
        // The set goes only after the copy, which reads its entries file.
        tool.DeleteBackup(tool.GetIndexFile());
    }
    // InformationMessages.1 speaks of a desktop shortcut; an export saved a list.
    host.ShowSummary(texts_.Text("InformationMessages.2"));
    return written;
}

std::string TRegistryViewer::RegistryEditorKey() const {
    const int at = FocusedOrSelectedRow();
    return at >= 0 ? rows_[static_cast<std::size_t>(at)].Texts[6] : std::string();
}

// --- TFixRowSource

std::optional<TFixRowTexts> TRegistryViewer::FixRow(TFixRowId id) const {
    const int at = IndexOf(id);
    if (at < 0) return std::nullopt;
    const TViewerRow& row = rows_[static_cast<std::size_t>(at)];
    return TFixRowTexts{row.Texts[6], row.Texts[2], row.Texts[3], row.Item};
}

void TRegistryViewer::TakeOffRow(TFixRowId id) {
    DeleteRows({id});
}

// Column must be 2 or 3: any number but 2 would write the text into the item's data.
void TRegistryViewer::SetRowText(TFixRowId id, int column, const std::string& text) {
    const int at = IndexOf(id);
    if (at < 0) return;
    TViewerRow& row = rows_[static_cast<std::size_t>(at)];
    const std::string old = LineKey(row.Texts);
    if (--lineCount_[old] <= 0) lineCount_.erase(old);
    row.Texts[static_cast<std::size_t>(column)] = text;
    (column == 2 ? row.Item.ValueName : row.Item.Data) = text;
    // An edit can make two rows equal, and the count is then 2. Deleting one leaves 1, so
    // AddRawGroup goes on refusing that line while the other is listed.
    ++lineCount_[LineKey(row.Texts)];
    if (observer_) observer_->RowChanged(at);
}

void TRegistryViewer::ShowRowData(TFixRowId id, const std::string& data) {
    SetRowText(id, 3, data);
}

void TRegistryViewer::ShowRowValueName(TFixRowId id, const std::string& valueName) {
    SetRowText(id, 2, valueName);
}

bool TRegistryViewer::IgnoreRow(TFixRowId id) {
    return IgnoreItem(IndexOf(id));
}

void TRegistryViewer::FocusRow(TFixRowId id) {
    const int at = IndexOf(id);
    if (at >= 0) focused_ = at;
}

void TRegistryViewer::AddWatcher(TFixRowWatcher* watcher) {
    // Null and repeated pointers are ignored, so no watcher is told twice. The pointers are not
    // owned: a watcher has to remove itself before it is destroyed.
    if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
        watchers_.push_back(watcher);
}

void TRegistryViewer::RemoveWatcher(TFixRowWatcher* watcher) {
    std::erase(watchers_, watcher);
}
