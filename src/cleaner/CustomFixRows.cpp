/*
 * Walks through rows of a list owned by a row source and repairs, deletes or ignores the registry
 * entry behind each. Loading a row decides which of its texts holds the path and searches for
 * replacement candidates; the choice then determines the new text, and Ok carries it out. Handled
 * rows are set to 0 in place instead of being erased, so positions stay stable and the searches
 * skip them. The source can be cleared during an action, so source_ has to be tested again after
 * each step that may end the walk.
 */
#include "CustomFixRows.h"

#include "AnsiText.h"
#include "FastRegistry.h"
#include "ResultItemActions.h"
#include "StringToolsUnit.h"
#include "TextDefaults.h"

std::string ViewerColumnText(std::string text) {
    // Pairs go first so that a CR LF becomes one blank, not two: "a\r\nb\nc" turns into "a b c".
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

TCustomFixRows::TCustomFixRows(TMovedTargetPlaces places, const TTextLookup& translator)
    : places_(std::move(places)),
      engine_(TCleanerTexts(WithEnglishDefaults(translator, CustomFixEnglishTexts()))) {}

TCustomFixRows::~TCustomFixRows() {
    if (source_) source_->RemoveWatcher(this);
}

void TCustomFixRows::SetItems(TFixRowSource& source, std::vector<TFixRowId> rows,
                              const TStringList& folders, std::unique_ptr<TBackupTool> tool) {
    if (source_ && source_ != &source) source_->RemoveWatcher(this);
    source_ = &source;
    source_->AddWatcher(this);
    rows_ = std::move(rows);
    // The folders and rows must be in place before LoadCurrentItem, which searches for candidates
    // with them.
    places_.SearchFolders = folders;
    tool_ = std::move(tool);
    current_ = std::max(0, Find(0, 1));
    LoadCurrentItem();
    ResetChoice();
}

void TCustomFixRows::Start() {
    current_ = std::max(0, Find(0, 1));
    choice_ = rfcAutomatic;
    LoadCurrentItem();
    choice_ = candidates_.empty() ? rfcDelete : rfcAutomatic;
}

// Empties everything before the callback, so the owner finds no rows and no source. Callers inside
// this class recognise a closed walk by the null source_.
void TCustomFixRows::Close() {
    tool_.reset();
    rows_.clear();
    if (source_) source_->RemoveWatcher(this);
    source_ = nullptr;
    if (onClose_) onClose_();
}

void TCustomFixRows::FixRowsCleared() {
    // The source is going or empty: never reach it again. An action under
    // way still holds the tool; it lets it go when done.
    source_ = nullptr;
    rows_.clear();
    if (!busy_) tool_.reset();
    if (onClose_) onClose_();
}

// A row counts only while it is unhandled (not 0) and the source still knows it, as it may lose
// rows without this class being involved.
bool TCustomFixRows::Present(std::size_t index) const {
    return source_ && index < rows_.size() && rows_[index] != 0 &&
           source_->FixRow(rows_[index]).has_value();
}

// Looks from `from` onwards in the direction of `step`, which must be 1 or -1. A start outside the
// list simply gives -1, so callers may pass current_ - 1 at the first row. For rows {5, 0, 9},
// Find(1, 1) gives 2 if the source still has row 9.
int TCustomFixRows::Find(int from, int step) const {
    for (int i = from; i >= 0 && i < static_cast<int>(rows_.size()); i += step)
        if (Present(static_cast<std::size_t>(i))) return i;
    return -1;
}

TFixRowId TCustomFixRows::CurrentRow() const {
    return Present(static_cast<std::size_t>(current_)) ? rows_[static_cast<std::size_t>(current_)]
                                                       : 0;
}

// Clears the old row's details first, so nothing of it is shown when there is no current row.
void TCustomFixRows::LoadCurrentItem() {
    key_.clear();
    valueName_.clear();
    data_.clear();
    dataNow_.clear();
    candidates_.clear();
    selected_ = -1;
    const TFixRowId id = CurrentRow();
    if (id == 0) return;
    // CurrentRow has just found this id in the source, so the optional holds a value.
    const std::optional<TFixRowTexts> row = source_->FixRow(id);
    key_ = row->Key;
    valueName_ = row->ValueName;
    data_ = row->Data;
    source_->FocusRow(id);
    dataNow_ = ChooseBetterPath(valueName_, data_, engine_.Texts().Text("Misc.1"));
    // Remembers where the path came from, because Ok later updates either the data or the value
    // name in the list. If both texts are the same, the data wins.
    dataChosen_ = SameText(dataNow_, data_);
    manualText_ = dataNow_;
    const std::unique_ptr<TStringList> found = FindMovedTargets(dataNow_, places_);
    for (int i = 0; i < found->Count(); ++i)
        candidates_.push_back(found->Get(i));
}

// Automatic needs at least one candidate; without one, deleting is the preselected action.
void TCustomFixRows::ResetChoice() {
    choice_ = candidates_.empty() ? rfcDelete : rfcAutomatic;
}

std::string TCustomFixRows::DataAfter() const {
    const std::string na = engine_.Texts().Text("Misc.1");
    switch (choice_) {
    case rfcAutomatic:
        return candidates_.empty() ? na : candidates_.front();
    case rfcSelect:
        // An index outside the candidates, such as the initial -1, shows the "not available" text
        // instead of reading past the list.
        return selected_ >= 0 && selected_ < static_cast<int>(candidates_.size())
                   ? candidates_[static_cast<std::size_t>(selected_)]
                   : na;
    case rfcManual:
        return manualText_;
    case rfcDelete:
        return {};
    default:
        return na;
    }
}

TCustomFixRowsView TCustomFixRows::View() const {
    TCustomFixRowsView view;
    view.DataLocation = key_;
    view.DataNow = dataNow_;
    view.DataAfter = DataAfter();
    view.Candidates = candidates_;
    view.AutomaticEnabled = view.SelectEnabled = !candidates_.empty();
    view.OptionsEnabled = choice_ == rfcSelect;
    view.ManualEditEnabled = choice_ == rfcManual;
    view.PrevEnabled = Find(current_ - 1, -1) >= 0;
    view.NextEnabled = Find(current_ + 1, 1) >= 0;
    view.PrevNextVisible = view.PrevEnabled || view.NextEnabled;
    const bool selected = selected_ >= 0 && selected_ < static_cast<int>(candidates_.size());
    // This also protects the action: Ok refuses when it is false, so the "not available" text from
    // DataAfter is not written for an automatic or selected fix without a target. A manual text
    // must differ from the present one, otherwise the fix would change nothing.
    view.OkEnabled =
        CurrentRow() != 0 &&
        ((choice_ == rfcManual && !manualText_.empty() && manualText_ != dataNow_) ||
         choice_ == rfcDelete || choice_ == rfcIgnore ||
         (choice_ == rfcAutomatic && !candidates_.empty()) || (choice_ == rfcSelect && selected));
    view.Choice = choice_;
    return view;
}

void TCustomFixRows::Prev() {
    const int at = Find(current_ - 1, -1);
    if (at < 0) return;
    current_ = at;
    LoadCurrentItem();
    ResetChoice();
}

void TCustomFixRows::Next() {
    const int at = Find(current_ + 1, 1);
    if (at < 0) return;
    current_ = at;
    LoadCurrentItem();
    ResetChoice();
}

// Starts from the scan's item and overwrites it with the texts the row has now, so the action
// works on the entry as listed.
TRegCleanerDataItem TCustomFixRows::ActionItem(const TFixRowTexts& row) const {
    TRegCleanerDataItem item = row.Item;
    item.Key = row.Key;
    if (item.DisplayKey.empty()) item.DisplayKey = row.Key;
    item.ValueName = row.ValueName;
    item.Data = row.Data;
    item.Deleted = false;
    // A row for a whole key carries a marker text in place of a value name, "<Key>" in English.
    item.KeyOnly = row.ValueName == engine_.Texts().Text("Registry Data.1");
    return item;
}

// Prefers the next row, then the previous one, and closes when neither exists. It only moves the
// position: callers test source_ and load the row themselves.
void TCustomFixRows::MoveAfterHandled() {
    int at = Find(current_ + 1, 1);
    if (at < 0) at = Find(current_ - 1, -1);
    if (at < 0) {
        Close();
        return;
    }
    current_ = at;
}

bool TCustomFixRows::Ok(TResultsRunHost& host) {
    const TFixRowId id = CurrentRow();
    // A backup tool is required for every choice, ignoring included. busy_ blocks a second call
    // while the action's messages are being handled.
    if (id == 0 || !tool_ || busy_ || !View().OkEnabled) return false;
    busy_ = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{busy_};
    const std::optional<TFixRowTexts> row = source_->FixRow(id);
    // Both searches leave out the current row, so this tells whether the walk goes on once it is
    // handled.
    const bool othersLeft = Find(current_ - 1, -1) >= 0 || Find(current_ + 1, 1) >= 0;

    bool done = false;
    if (choice_ == rfcAutomatic || choice_ == rfcSelect || choice_ == rfcManual) {
        const std::string fixText = DataAfter();
        TRegCleanerDataItem item = ActionItem(*row);
        // The last field says which text held the path: 2 for the data, 1 for the value name.
        item.Reference = {dataNow_, row->Key, row->ValueName,
                          static_cast<std::uint8_t>(dataChosen_ ? 2 : 1)};
        // Automatic and selected fixes also run as mode 1, the manual one, since DataAfter has
        // already turned the choice into a fixed text.
        done = ProcessItemByMode(engine_, item, *tool_, 1, dataNow_, fixText, host, nullptr);
        if (done) {
            if (dataChosen_)
                source_->ShowRowData(id, ViewerColumnText(fixText));
            else
                source_->ShowRowValueName(id, ViewerColumnText(fixText));
        }
    } else if (choice_ == rfcDelete) {
        done = ProcessItemByMode(engine_, ActionItem(*row), *tool_, 2, dataNow_, {}, host, nullptr);
    } else if (choice_ == rfcIgnore) {
        done = source_->IgnoreRow(id);
    }
    if (!source_) { // cleared while the action ran
        tool_.reset();
        return done;
    }
    if (!done) {
        // The row stays; an entry that vanished meanwhile leaves silently.
        DropStaleItems();
        return false;
    }
    // Taken off the source's list first, then marked as handled here, so the searches below no
    // longer find it.
    source_->TakeOffRow(id);
    rows_[static_cast<std::size_t>(current_)] = 0;
    if (!othersLeft) {
        Close();
        return true;
    }
    MoveAfterHandled();
    if (!source_) return true;
    // One action can affect entries behind other rows, so those no longer matching the registry go
    // too. Either step may have closed the walk, hence the tests around it.
    DropStaleItems();
    if (!source_) return true;
    LoadCurrentItem();
    ResetChoice();
    return true;
}

// Checks the remaining rows against the registry and takes off those whose key cannot be opened,
// whose value is missing or whose data has changed. A key row needs only its key, and data listed
// as not available is not compared.
void TCustomFixRows::DropStaleItems() {
    if (!source_) return;
    const std::string na = engine_.Texts().Text("Misc.1");
    const std::string keyMarker = engine_.Texts().Text("Registry Data.1");
    bool dropped = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!Present(i)) continue;
        const std::optional<TFixRowTexts> row = source_->FixRow(rows_[i]);
        TFastRegistry reg;
        bool stale = !reg.OpenKeyReadOnly(row->Key);
        if (!stale && row->ValueName != keyMarker) {
            // The default value may be listed with blanks around its "@", which would not match as
            // a name.
            const std::string name = Trim(row->ValueName) == "@" ? "@" : row->ValueName;
            // As text the way the scan wrote the row: integers in decimal,
            // line breaks as blanks.
            stale =
                !reg.ValueExists(name) ||
                (row->Data != na && !SameText(ViewerColumnText(reg.ReadAsText(name)), row->Data));
        }
        if (stale) {
            source_->TakeOffRow(rows_[i]);
            // Setting 0 instead of erasing keeps the loop index and current_ valid.
            rows_[i] = 0;
            dropped = true;
        }
    }
    // If the current row survived, its details are loaded afresh, but only when something was
    // dropped; otherwise a text being typed would be lost for no reason.
    if (!dropped || CurrentRow() != 0) {
        if (dropped) LoadCurrentItem();
        return;
    }
    MoveAfterHandled();
    if (source_) LoadCurrentItem();
}
