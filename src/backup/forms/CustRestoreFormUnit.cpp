/*
 * Shows the contents of one backup set on three tabs: registry entries, saved files and the index
 * as editable text, and lets checked rows be restored or removed. OpenSet binds the window to a
 * set by creating actions_; FormShow then fills the tabs, and without a set it stops after the
 * default show. The first two tabs share one list, which is refilled on each tab change, while the
 * third swaps the list for the text page. List rows carry only an index into the vectors held by
 * actions_, so those vectors and the list are reloaded together in LoadBackupContents.
 */
#include "CustRestoreFormUnit.h"

#include "CoreUnit.h"
#include "FileToolsUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "Programs.h"
#include "QtText.h"
#include "Security.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "ViewFormFunctionsUnit.h"
#include "xForms2.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

// Gives the index that LoadBackupContents stored in the row when adding it. It refers to
// Entries().Rows() on tab 0 and to Files() on tab 1, so it means something only together with the
// current tab.
int RowIndex(const TListRow& row) {
    return static_cast<int>(RowIndexOf(row.Data));
}

} // namespace

TCustRestoreForm::TCustRestoreForm(QWidget* parent) : TDefaultForm(parent, Qt::Window) {
    CreateControls();
    CreateActions();
    ConnectEvents();
    FormCreated();
}

TCustRestoreForm::~TCustRestoreForm() = default;

void TCustRestoreForm::CreateControls() {
    setObjectName("CustRestoreForm");
    resize(680, 420);
    setMinimumSize(460, 300);
    TBackupWindowFrame frame = StartBackupWindowFrame(this, true);
    MainMenu = frame.MainMenu;
    TabControl = frame.TabControl;
    ListView = frame.ListView;
    ListView->HighlightSelected = true;
    // Keys differ at their ends.
    ListView->setTextElideMode(Qt::ElideMiddle);
    QVBoxLayout* layout = frame.Layout;

    // The text page goes into the same layout as the list and starts hidden; TabControlChange
    // shows one of the two at a time.
    MemoPage = new QWidget(this);
    MemoPage->setObjectName("MemoPage");
    auto* memoLayout = new QVBoxLayout(MemoPage);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(MemoPage);
    Memo->setObjectName("Memo");
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLayout->addWidget(Memo, 1);
    auto* memoButtons = new QHBoxLayout;
    memoButtons->addStretch(1);
    SaveBtn = AddWindowButton(this, MemoPage, memoButtons, "SaveBtn");
    ReloadBtn = AddWindowButton(this, MemoPage, memoButtons, "ReloadBtn");
    memoLayout->addLayout(memoButtons);
    layout->addWidget(MemoPage, 1);
    MemoPage->hide();

    // The buttons and the status bar are taken from frame only after this call, while the menu,
    // tabs, list and layout were already there after the start call.
    FinishBackupWindowFrame(this, "AlaPanel", frame);
    RemoveBtn = frame.RemoveBtn;
    RestoreBtn = frame.RestoreBtn;
    CloseBtn = frame.CloseBtn;
    StatusBar = frame.StatusBar;

    EnabledStateTimer.setInterval(1200);
}

void TCustRestoreForm::CreateActions() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // The list's menu: object name, shortcut, handler.
    const struct {
        // An entry with a null Handler becomes a separator in the loop below. PopupMenuPopup and
        // eventFilter look the actions up by Name, so a renamed entry has to be renamed there too.
        const char* Name;
        const char* Shortcut;
        std::function<void()> Handler;
    } items[] = {
        {"Select2", nullptr,
         [this] {
             // Toggles the check mark of the focused row, which need not be the only selected one.
             // Restore and remove work on check marks, not on the selection.
             if (const int row = FocusedRow(); row >= 0)
                 ListView->SetItemChecked(row, !ListView->Model().Row(row).Checked);
         }},
        {"Restore1", nullptr, [this] { suiButton1Click(); }},
        {"Remove1", "Del", [this] { SearchBtnClick(); }},
        {"N1", nullptr, nullptr},
        {"RegEdit1", "Ctrl+R",
         [this] {
             // FocusedEntry returns null on the other tabs, and FocusedFile does the same outside
             // tab 1, so each of these handlers does nothing when triggered on the wrong tab.
             if (const TEntriesRow* row = FocusedEntry())
                 OpenRegistryEditorAt(TCustRestoreActions::RegistryKeyOf(*row));
         }},
        {"Exploreoriginalpath1", "Ctrl+E",
         [this] {
             if (const TSavedFileRow* row = FocusedFile())
                 win::ShellExecute("open", TCustRestoreActions::OriginalFolderOf(*row), "");
         }},
        {"Executefile1", "Ctrl+X",
         [this] {
             if (const TSavedFileRow* row = FocusedFile())
                 win::ShellExecute("open", actions_->CopyOf(*row), "");
         }},
        {"Properties1", "Ctrl+P",
         [this] {
             if (const TSavedFileRow* row = FocusedFile())
                 ShowFileProperties(actions_->CopyOf(*row));
         }},
    };
    for (const auto& item : items) {
        if (!item.Handler) {
            PopupMenu->addSeparator()->setObjectName(item.Name);
            continue;
        }
        QAction* action = PopupMenu->addAction(QString());
        action->setObjectName(item.Name);
        if (item.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(item.Shortcut)));
        // Widget context ties the shortcut to the menu owning the action, so it does not fire
        // while the list has the focus. The list's keys are handled in eventFilter, and a shortcut
        // changed in the table must be changed there as well.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, item.Handler);
    }
    // The actions are created with empty text, so translation has to come after the loop that
    // gives them their object names.
    if (AppObjects.Translator) AppObjects.Translator->TranslateForm(this, true);
}

void TCustRestoreForm::ConnectEvents() {
    connect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    connect(ListView, &TSuperListView::SelectionNumberChanges, this,
            [this] { SelectionNumberChanges(); });
    // This binds to the selection model the list has now. Qt installs a new one on setModel, so
    // replacing the list's model later would need this connection made again.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionNumberChanges(); });
    connect(&ListView->Model(), &TSuperListModel::CheckChanged, this,
            [this] { SelectionNumberChanges(); });
    // No menu opens without a focused row that is also selected. The state is worked out before
    // popup so that the menu appears with the right items. For a scrolling view Qt reports the
    // position in viewport coordinates, hence the mapping through viewport().
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = FocusedRow();
        if (row < 0 || !ListView->ItemSelected(row)) return;
        PopupMenuPopup();
        PopupMenu->popup(ListView->viewport()->mapToGlobal(at));
    });
    connect(RemoveBtn, &QPushButton::clicked, this, &TCustRestoreForm::SearchBtnClick);
    connect(RestoreBtn, &QPushButton::clicked, this, &TCustRestoreForm::suiButton1Click);
    connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(SaveBtn, &QPushButton::clicked, this, &TCustRestoreForm::suiSaveButton1Click);
    connect(ReloadBtn, &QPushButton::clicked, this, &TCustRestoreForm::suiButton2Click);
    // Only edits by the user enable Save; suiButton2Click raises loadingMemo_ while it replaces
    // the text itself.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!loadingMemo_) SaveBtn->setEnabled(true);
    });
    // Runs every 1200 ms once FormShow has started it. When the backup tool window is no longer
    // visible the timer stops, after one last update of the menu.
    connect(&EnabledStateTimer, &QTimer::timeout, this, [this] {
        if (!FormVisibleById(formid::BackupTool)) EnabledStateTimer.stop();
        UpdateMenuState();
    });
    ListView->installEventFilter(this);
    Memo->installEventFilter(this);
}

// Replaces the actions object of any earlier set, so pointers from FocusedEntry or FocusedFile
// must not be kept across this call. It has to run before the window is shown, as FormShow loads
// nothing without it.
void TCustRestoreForm::OpenSet(TBackupToolActions& tool, const std::string& folder) {
    actions_ = std::make_unique<TCustRestoreActions>(tool, WithTrailingBackslash(folder));
}

void TCustRestoreForm::FormShow() {
    dFormShow(this);
    if (!actions_) return;
    {
        // With signals blocked, going back to tab 0 does not load the list; the explicit
        // TabControlChange below does so once. Relying on the signal would not work when tab 0 is
        // already current, because Qt then emits nothing.
        QSignalBlocker block(TabControl);
        TabControl->setCurrentIndex(0);
    }
    TabControlChange();
    suiButton2Click();
    // Signals are live again here, so this switch runs TabControlChange and loads the files. It
    // happens only when the entries list came out empty and the set names tab 1 as its first.
    if (ListView->Model().Count() == 0 && actions_->FirstTab() == 1) {
        TabControl->setCurrentIndex(1);
    }
    SaveBtn->setEnabled(false);
    EnabledStateTimer.start();
    ListView->setFocus();
}

void TCustRestoreForm::TabControlChange() {
    const int tab = TabControl->currentIndex();
    ListView->setVisible(tab != 2);
    MemoPage->setVisible(tab == 2);
    if (!actions_) return;
    std::vector<std::string> wanted;
    for (const std::string& caption : actions_->Columns(tab))
        wanted.push_back(caption);
    // Columns are rebuilt only when the captions differ, so reloading the same tab leaves them
    // alone. The text tab leaves the list's columns as they were.
    if (tab != 2 && ListView->Model().Captions() != wanted) {
        ListView->Model().SetColumns(wanted);
    }
    LoadBackupContents();
    UpdateMenuState();
    // The numbers are fallback widths, one per column: three for key, name and data here, two for
    // backup file and original file on tab 1.
    if (tab == 0) LoadColumnsOr(ListView, {300, 130, 200});
    if (tab == 1) LoadColumnsOr(ListView, {120, 400});
}

// Rereads the set and refills the list for the current tab. On the text tab the list is left empty
// and the text itself is not touched; that is the job of suiButton2Click.
void TCustRestoreForm::LoadBackupContents() {
    // Pending events are handled here and may run other code of this window, so actions_ is tested
    // after this call rather than before it.
    QCoreApplication::processEvents();
    if (!actions_) return;
    // A set that has disappeared, for instance after a removal, closes the window instead of
    // showing an empty list. Callers carry on after this return.
    if (!actions_->SetExists()) {
        close();
        return;
    }
    actions_->Load();
    ClearSuperListView(ListView);
    const int tab = TabControl->currentIndex();
    if (tab == 0) {
        const auto& rows = actions_->Entries().Rows();
        // The loop index goes into the row's data and is what FocusedIndex and CheckedRows read
        // back later, so it must be the position in the vector.
        for (std::size_t i = 0; i < rows.size(); ++i)
            ListView->AddItemValues(rows[i].Key, {rows[i].Name, rows[i].Data}, RowData(i));
    } else if (tab == 1) {
        const auto& files = actions_->Files();
        for (std::size_t i = 0; i < files.size(); ++i)
            ListView->AddItemValues(files[i].BackupFile, {files[i].OrigFile}, RowData(i));
    }
    ListView->FlushAll();
    // Lines the parser could not read are no rows; say so.
    const std::string state = tab == 0 ? actions_->EntriesState() : std::string();
    StatusBar->showMessage(ToQString(state));
    // SelectionNumberChanges would overwrite the parser's message, so it is skipped when there is
    // one. The message then stays until the next change of selection or check marks.
    if (state.empty()) SelectionNumberChanges();
}

// These main menu items are enabled only while the list is shown, that is on tabs 0 and 1. A name
// that is not found in the menu is passed over.
void TCustRestoreForm::UpdateMenuState() {
    const bool listShown = TabControl->currentIndex() != 2;
    for (const char* name : {"Select1", "SaveAs1", "Print1", "Search1"})
        if (QAction* item = ActionNamed(MainMenu, name)) item->setEnabled(listShown);
}

int TCustRestoreForm::FocusedRow() const {
    const QModelIndex current = ListView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Turns the focused row into an index into a vector of count elements, or -1 when there is no
// focus, no set or no match. With count 3 the indexes 0 to 2 pass and 3 gives -1, so callers can
// use the result directly once it is not negative.
int TCustRestoreForm::FocusedIndex(std::size_t count) const {
    const int row = FocusedRow();
    if (row < 0 || !actions_) return -1;
    const int index = RowIndex(ListView->Model().Row(row));
    return index >= 0 && index < static_cast<int>(count) ? index : -1;
}

// The pointer leads into the rows held by actions_, so use it at once and do not keep it across a
// reload.
const TEntriesRow* TCustRestoreForm::FocusedEntry() const {
    if (!actions_ || TabControl->currentIndex() != 0) return nullptr;
    const int index = FocusedIndex(actions_->Entries().Rows().size());
    return index < 0 ? nullptr : &actions_->Entries().Rows()[static_cast<std::size_t>(index)];
}

const TSavedFileRow* TCustRestoreForm::FocusedFile() const {
    if (!actions_ || TabControl->currentIndex() != 1) return nullptr;
    const int index = FocusedIndex(actions_->Files().size());
    return index < 0 ? nullptr : &actions_->Files()[static_cast<std::size_t>(index)];
}

// Returns vector indexes, not list positions, in ascending order whatever order the list shows.
// Checked rows listed with the indexes 4, 0 and 2 come back as 0, 2, 4.
std::vector<int> TCustRestoreForm::CheckedRows() const {
    std::vector<int> rows;
    const TSuperListModel& model = ListView->Model();
    for (int i = 0; i < model.Count(); ++i)
        if (model.Row(i).Checked) rows.push_back(RowIndex(model.Row(i)));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TCustRestoreForm::SelectionNumberChanges() {
    if (!actions_) return;
    std::size_t checked = 0, selected = 0;
    const TSuperListModel& model = ListView->Model();
    for (int i = 0; i < model.Count(); ++i) {
        // Checked and ItemSelected count as 0 or 1 here. A row can be checked without being
        // selected and the other way round, so the two totals are independent.
        checked += model.Row(i).Checked;
        selected += ListView->ItemSelected(i);
    }
    const QString text = ToQString(
        actions_->SelectionText(checked, selected, static_cast<std::size_t>(model.Count())));
    // Several signals can report the same change, so the status bar is written only when the text
    // differs.
    if (StatusBar->currentMessage() != text) StatusBar->showMessage(text);
    UpdateMenuState();
}

// Brings the list's menu up to date for the focused row without opening it. Besides the context
// menu, eventFilter calls it to find out whether a shortcut applies.
void TCustRestoreForm::PopupMenuPopup() {
    UpdateMenuState();
    const int row = FocusedRow();
    const bool checked = row >= 0 && ListView->Model().Row(row).Checked;
    std::size_t marked = 0;
    for (int i = 0; i < ListView->Model().Count(); ++i)
        marked += IsMarkedItem(ListView, ListView->Model().Row(i));
    const TCustRestoreActions::TMenuState state =
        actions_->MenuState(TabControl->currentIndex(), row, checked, marked);
    auto show = [&](const char* name, bool visible) {
        if (QAction* a = ActionNamed(PopupMenu, name)) a->setVisible(visible);
    };
    show("Select2", state.Select);
    // Unlike in show, the result of ActionNamed is used untested here and in the next two lines,
    // so these three names must stay in the table in CreateActions.
    ActionNamed(PopupMenu, "Select2")->setText(ToQString(state.SelectCaption));
    // Restore and remove follow their buttons, so the menu cannot start either while the button is
    // disabled.
    ActionNamed(PopupMenu, "Restore1")->setEnabled(RestoreBtn->isEnabled());
    ActionNamed(PopupMenu, "Remove1")->setEnabled(RemoveBtn->isEnabled());
    show("RegEdit1", state.RegEdit);
    show("Exploreoriginalpath1", state.ExploreOriginal);
    show("Executefile1", state.ExecuteFile);
    show("Properties1", state.Properties);
    show("N1", state.Separator);
}

// Returns true when CheckSelection has no objection to this number of checked rows; otherwise it
// shows the reasons and returns false. Callers test it before SecurityAllows, which is therefore
// not reached for a refused selection.
bool TCustRestoreForm::Checked(std::size_t count) {
    const std::vector<std::string> errors = actions_->CheckSelection(count, ListView->isVisible());
    if (errors.empty()) return true;
    TBackupOutcome refused;
    refused.InputErrors = errors;
    ShowOutcome(this, ListView, refused);
    return false;
}

// Restores the checked rows, as entries on tab 0 and as files otherwise. The list is not reloaded
// afterwards, so the check marks stay as they were.
void TCustRestoreForm::suiButton1Click() {
    TabControl->setFocus();
    if (!actions_) return;
    const std::vector<int> rows = CheckedRows();
    if (!Checked(rows.size()) || !SecurityAllows(4)) return;
    // Both buttons are off during the restore. Because the menu and the Delete key go by the
    // buttons' state, this holds back those routes as well; an early return added below would have
    // to enable them again.
    RestoreBtn->setEnabled(false);
    RemoveBtn->setEnabled(false);
    const TBackupOutcome outcome = TabControl->currentIndex() == 0
                                       ? actions_->RestoreEntries(rows, nullptr)
                                       : actions_->RestoreFiles(rows, nullptr);
    RestoreBtn->setEnabled(true);
    RemoveBtn->setEnabled(true);
    ShowOutcome(this, ListView, outcome);
}

// Removes the checked rows from the set, despite its name.
void TCustRestoreForm::SearchBtnClick() {
    TabControl->setFocus();
    if (!actions_) return;
    const std::vector<int> rows = CheckedRows();
    if (!Checked(rows.size()) || !SecurityAllows(3)) return;
    const TBackupOutcome outcome = TabControl->currentIndex() == 0 ? actions_->RemoveEntries(rows)
                                                                   : actions_->RemoveFiles(rows);
    // Rows still hold indexes from before the removal, so the list is reloaded before anything
    // else can use them. If the set is gone this closes the window, and the outcome is still
    // shown.
    LoadBackupContents();
    UpdateMenuState();
    ShowOutcome(this, ListView, outcome);
}

void TCustRestoreForm::suiSaveButton1Click() {
    // An empty text is never written, so the index cannot be blanked from here.
    if (!actions_ || Memo->toPlainText().isEmpty()) return;
    const TBackupOutcome outcome = actions_->SaveIndexText(FromQString(Memo->toPlainText()));
    // After a failed save the button stays enabled and the text remains in the editor, so the user
    // can try again.
    if (outcome.Succeeded) SaveBtn->setEnabled(false);
    ShowOutcome(this, Memo, outcome);
}

// Loads the index text into the editor and drops unsaved edits without asking. setPlainText emits
// textChanged before it returns, so the flag needs to be set only around that call.
void TCustRestoreForm::suiButton2Click() {
    if (!actions_) return;
    loadingMemo_ = true;
    Memo->setPlainText(ToQString(actions_->IndexText()));
    loadingMemo_ = false;
    SaveBtn->setEnabled(false);
}

void TCustRestoreForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    auto click = [&](QPushButton* b) {
        // The key is cleared even when the button cannot be clicked, so dFormKeyDown receives 0
        // and does not act on it a second time.
        if (b->isEnabled() && b->isVisible()) b->click();
        key = 0;
    };
    if (key == Qt::Key_Escape)
        click(CloseBtn);
    else if (key == Qt::Key_F5) {
        LoadBackupContents();
        UpdateMenuState();
        // Delete is left alone while the text editor has the focus, where it must erase
        // characters, and also with any modifier held.
        key = 0;
    } else if (key == Qt::Key_Delete && shift == Qt::NoModifier && !Memo->hasFocus())
        click(RemoveBtn);
    dFormKeyDown(this, key, shift);
}

bool TCustRestoreForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ListView || watched == Memo) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The comparison is exact: Ctrl+Shift+S, for example, is not taken here.
        if (key->modifiers() == Qt::ControlModifier) {
            QAction* menuItem = nullptr;
            switch (key->key()) {
            case Qt::Key_S:
                // Ctrl+S is consumed in the list and the editor alike, even when there is nothing
                // to save.
                if (SaveBtn->isEnabled() && SaveBtn->isVisible()) SaveBtn->click();
                return true;
            case Qt::Key_R:
                // Ctrl+R has two meanings: in the editor it reloads the index text, in the list it
                // opens the registry editor at the focused entry.
                if (watched == Memo) {
                    if (ReloadBtn->isVisible()) ReloadBtn->click();
                    return true;
                }
                menuItem = ActionNamed(PopupMenu, "RegEdit1");
                break;
            case Qt::Key_E:
                menuItem = ActionNamed(PopupMenu, "Exploreoriginalpath1");
                break;
            case Qt::Key_X:
                menuItem = ActionNamed(PopupMenu, "Executefile1");
                break;
            case Qt::Key_P:
                menuItem = ActionNamed(PopupMenu, "Properties1");
                break;
            default:
                break;
            }
            // In the editor Ctrl+E, Ctrl+X and Ctrl+P are passed on, so Ctrl+X still cuts text
            // there.
            if (menuItem && watched == ListView) {
                // Visibility is worked out for the currently focused row first, since the menu may
                // last have been prepared for another row or tab. A hidden item is not triggered,
                // but the key is consumed all the same.
                PopupMenuPopup();
                if (menuItem->isVisible()) menuItem->trigger();
                return true;
            }
        }
        // Returning true keeps Delete from the list's own key handling. Modifiers are not looked
        // at here, unlike in FormKeyDown.
        if (watched == ListView && key->key() == Qt::Key_Delete) {
            if (RemoveBtn->isEnabled()) RemoveBtn->click();
            return true;
        }
    }
    return TDefaultForm::eventFilter(watched, event);
}
