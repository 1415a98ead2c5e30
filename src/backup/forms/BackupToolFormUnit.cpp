/*
 * Runs the window that lists backup sets and starts work on them, from restoring and removing to
 * duplicating and custom backups. The work is done by actions_; this code picks the sets, shows
 * the working panel and passes outcomes to ShowOutcome. rows_ holds the last listing and each list
 * row carries an index into it, so UpdateBList replaces both together. Buttons, menu items and
 * keys lead to the same handlers, and PopupMenuPopup decides which menu items and Ctrl keys apply.
 * Some steps process events while they run, so other handlers can be called in between.
 */
#include "BackupToolFormUnit.h"

#include "CoreUnit.h"
#include "CustRestoreFormUnit.h"
#include "FileToolsUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "Programs.h"
#include "QtText.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "ViewFormFunctionsUnit.h"
#include "xForms2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QVBoxLayout>

#include <cstdint>

namespace {

// The list's menu: object name, shortcut, handler.
struct TPopupItem {
    // Becomes the object name, by which ActionNamed finds the item again; CreateActions also tells
    // separators and the submenu apart by it.
    const char* Name;
    const char* Shortcut;
    // Null for the separators and the submenu, which CreateActions handles by name before it
    // reaches the connect that needs a handler.
    void (TBackupToolForm::*Handler)();
};
// The order here is the order in the menu. ShowEntries1 and ShowFiles1 share Ctrl+L: ShortcutKey
// tries both, and an item that PopupMenuPopup has hidden does not run.
constexpr TPopupItem kPopupItems[] = {
    {"Restore1", "Ins", &TBackupToolForm::RunBtnClick},
    {"Remove1", "Del", &TBackupToolForm::CreateNewBtnClick},
    {"Customrestore1", "Ctrl+Ins", &TBackupToolForm::Customrestore1Click},
    {"N1", nullptr, nullptr},
    {"Changedescription1", "Ctrl+D", &TBackupToolForm::Changedescription1Click},
    {"ShowEntries1", "Ctrl+L", &TBackupToolForm::ShowEntries1Click},
    {"ShowFiles1", "Ctrl+L", &TBackupToolForm::ShowFiles1Click},
    {"Copybackupstructureto1", nullptr, nullptr},
    {"Duplicate1", "Ctrl+U", &TBackupToolForm::Duplicate1Click},
    {"N2", nullptr, nullptr},
    {"Explore1", "Ctrl+E", &TBackupToolForm::Explore1Click},
    {"Properties1", "Ctrl+R", &TBackupToolForm::Properties1Click},
};

// The custom backups of the Tools menu, by tag.
struct TCustomItem {
    const char* Name;
    // Handed on unchanged to CustomBackup, where it selects what is backed up.
    int Tag;
};
constexpr TCustomItem kCustomItems[] = {
    {"BackupIEsfavorites1", 9},         {"Backupthestartmenuitems1", 2},
    {"BackupWindowsAddRemovelist1", 3}, {"Backupkw38Hollowtidesettings1", 4},
    {"BackupMyDocumentsfolder1", 7},    {"BackupallitemsonDesktop1", 8},
};

// RowData stores the index plus 1, so index 0 is kept as 1. Null data gives -1, which as
// std::size_t is the largest value and so fails a test against rows_.size().
std::size_t RowIndex(const TListRow& row) {
    return static_cast<std::size_t>(RowIndexOf(row.Data));
}

// Keeps the window alive for about `ms` milliseconds: each round handles waiting events for up to
// 20 ms, then sleeps 10 ms to spare the processor. User input is handled too, so callers must
// first disable what may not be started again.
void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace

// The settings object must exist by now, because it is dereferenced here. CreateActions needs the
// main menu that CreateControls makes. ConnectEvents comes after the tabs are added, since the
// first tab added makes QTabBar emit currentChanged, which would start a listing in a half-built
// window.
TBackupToolForm::TBackupToolForm(QWidget* parent) : TDefaultForm(parent, Qt::Window) {
    actions_ =
        std::make_unique<TBackupToolActions>(ShellBackupPlaces(), *AppObjects.Settings, texts_);
    CreateControls();
    CreateActions();
    ConnectEvents();
    FormCreated();
}

TBackupToolForm::~TBackupToolForm() = default;

void TBackupToolForm::CreateControls() {
    // Must come before StartBackupWindowFrame, which looks up the title and tab captions under
    // this name.
    setObjectName("BackupToolForm");
    resize(720, 440);
    setMinimumSize(480, 300);
    TBackupWindowFrame frame = StartBackupWindowFrame(this, false);
    MainMenu = frame.MainMenu;
    TabControl = frame.TabControl;
    ListView = frame.ListView;
    ListView->HighlightSelected = false;
    ListView->setShowGrid(true);
    ListView->Model().SetColumns(WindowTextList(this, "C_" + ComponentNameHash("ListView")));
    FinishBackupWindowFrame(this, "suiImagePanel1", frame);
    RemoveBtn = frame.RemoveBtn;
    RestoreBtn = frame.RestoreBtn;
    CloseBtn = frame.CloseBtn;
    StatusBar = frame.StatusBar;

    // Over the list, centred, while something runs.
    WorkingPanel = new QFrame(this);
    WorkingPanel->setObjectName("WorkingPanel");
    WorkingPanel->setFrameShape(QFrame::StyledPanel);
    WorkingPanel->setAutoFillBackground(true);
    auto* working = new QVBoxLayout(WorkingPanel);
    WorkingInfoLbl = new QLabel(WorkingPanel);
    WorkingInfoLbl->setObjectName("WorkingInfoLbl");
    WorkingInfoLbl->setText(
        ToQString(WindowText(this, "2_" + ComponentNameHash("WorkingInfoLbl"))));
    WorkingInfoLbl->setAlignment(Qt::AlignCenter);
    working->addWidget(WorkingInfoLbl);
    ProgressBar = new QProgressBar(WorkingPanel);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    working->addWidget(ProgressBar);
    // The panel is in no layout, so it keeps this size and is placed by hand. In a window of 720
    // by 440 it lands at x = (720 - 360) / 2 = 180 and y = (440 - 80) / 2 = 180.
    WorkingPanel->resize(360, 80);
    WorkingPanel->hide();
    // Holds a plain pointer to the bar, which belongs to the panel. Calls that take progress_ draw
    // on this one bar.
    progress_ = std::make_unique<TProgressBarProgress>(ProgressBar);
}

// Menus and actions are made without captions and only get object names, so TranslateForm runs
// last, when all of them exist. The names must stay as they are, because PopupMenuPopup,
// ShortcutKey and FormShow look the items up by them.
void TBackupToolForm::CreateActions() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    for (const TPopupItem& item : kPopupItems) {
        const std::string name = item.Name;
        if (name == "N1" || name == "N2") {
            PopupMenu->addSeparator()->setObjectName(item.Name);
            continue;
        }
        if (name == "Copybackupstructureto1") {
            auto* copy = new QMenu(PopupMenu);
            copy->setObjectName(item.Name);
            // The submenu's action needs the name as well: PopupMenuPopup shows and hides it
            // through ActionNamed, which finds actions, not menus.
            copy->menuAction()->setObjectName(item.Name);
            auto* desktop = copy->addAction(QString());
            desktop->setObjectName("Desktop1");
            desktop->setProperty("Tag", 1);
            auto* clipboard = copy->addAction(QString());
            clipboard->setObjectName("Clipboard1");
            clipboard->setProperty("Tag", 2);
            clipboard->setShortcut(QKeySequence("Ctrl+C"));
            connect(desktop, &QAction::triggered, this, [this] { Desktop1Click(1); });
            connect(clipboard, &QAction::triggered, this, [this] { Desktop1Click(2); });
            PopupMenu->addMenu(copy);
            continue;
        }
        QAction* action = PopupMenu->addAction(QString());
        action->setObjectName(item.Name);
        if (item.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(item.Shortcut)));
        // Shown in the menu; the window's key handler acts on them.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, item.Handler);
    }

    auto* tools = MainMenu->addMenu(QString());
    tools->setObjectName("Tools1");
    tools->menuAction()->setObjectName("Tools1");
    auto* custom = tools->addMenu(QString());
    custom->setObjectName("Custombackups1");
    custom->menuAction()->setObjectName("Custombackups1");
    for (const TCustomItem& item : kCustomItems) {
        QAction* action = custom->addAction(QString());
        action->setObjectName(item.Name);
        action->setProperty("Tag", item.Tag);
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this,
                [this, tag] { BackupMozillasbookmarks1Click(tag); });
    }
    if (AppObjects.Translator) AppObjects.Translator->TranslateForm(this, true);
}

void TBackupToolForm::ConnectEvents() {
    // UpdateBList processes events while the panel is visible, so a tab change arriving then is
    // dropped rather than starting a second listing inside the first.
    connect(TabControl, &QTabBar::currentChanged, this, [this] {
        if (WorkingPanel->isVisible()) return;
        UpdateBList();
    });
    connect(ListView, &TSuperListView::SelectionNumberChanges, this,
            [this] { SelectionNumberChanges(); });
    // One change may arrive through both signals; the second call finds the same text in the
    // status bar and leaves it alone.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionNumberChanges(); });
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu acts on the selection, so it opens only when the current row exists and is
        // selected. Item visibility is worked out just before, for the present tab and selection.
        // The position is relative to the viewport, not to the whole list with its header.
        const QModelIndex current = ListView->currentIndex();
        if (!current.isValid() || !ListView->ItemSelected(current.row())) return;
        PopupMenuPopup();
        PopupMenu->popup(ListView->viewport()->mapToGlobal(at));
    });
    connect(ListView, &QAbstractItemView::doubleClicked, this, [this] {
        const QModelIndex current = ListView->currentIndex();
        // With several sets marked there is no single folder to open, so the double click does
        // nothing.
        if (MarkedCount() == 1 && current.isValid() && ListView->ItemSelected(current.row()))
            Explore1Click();
    });
    connect(RemoveBtn, &QPushButton::clicked, this, &TBackupToolForm::CreateNewBtnClick);
    connect(RestoreBtn, &QPushButton::clicked, this, &TBackupToolForm::RunBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        ListView->setFocus();
        close();
    });
    ListView->installEventFilter(this);
}

// --- Showing and listing ---------------------------------------------------

void TBackupToolForm::FormShow() {
    dFormShow(this);
    // The tab change refills the list; a window shown on tab 0 fills it here.
    QSignalBlocker block(TabControl);
    // Signals are blocked, so returning to tab 0 does not list the sets here and then a second
    // time through UpdateBList below.
    TabControl->setCurrentIndex(0);
    WorkingPanel->hide();
    if (QMenu* tools = MainMenu->findChild<QMenu*>("Tools1")) {
        // The position gives the text number: "Search1" takes text 1 and "Backups1" text 4. A name
        // the menu does not hold is skipped.
        const char* names[] = {"Search1", "MainWindow1", "Settings1", "Backups1"};
        for (int i = 0; i < 4; ++i)
            if (QAction* item = ActionNamed(tools, names[i]))
                item->setText(ToQString(Translation(lng::Tools1, i + 1)));
        if (QAction* backups = ActionNamed(tools, "Backups1")) backups->setVisible(false);
    }
    UpdateBList();
    ListView->setFocus();
}

// Reads the sets of the current tab again and refills the list. It replaces rows_, so a pointer
// from SingleSet must not be used after this call; SelectedSets returns copies for that reason.
// The panel is hidden at the end, even if the caller had shown it.
void TBackupToolForm::UpdateBList() {
    ProgressBar->setValue(0);
    ShowWorking(true);
    // Gives the panel a chance to be drawn before the listing starts.
    QCoreApplication::processEvents();
    CoreLog("BackupForm:UpdateBList1 bDir=" + actions_->Places().BackupDir +
            ",mode=" + std::to_string(TabControl->currentIndex()));
    // Saved before the rows are replaced, so that LoadColumnsOr below can bring the current widths
    // back.
    SaveListColumns(ListView);
    std::vector<TBackupSetRow> rows;
    // The sets are read into a local vector first. When ListSets returns false, rows_ and the list
    // both stay as they were and still match each other.
    if (actions_->ListSets(TabControl->currentIndex(), progress_.get(), rows)) {
        rows_ = std::move(rows);
        ClearSuperListView(ListView);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const TBackupSetRow& set = rows_[i];
            ListView->AddItemValues(
                set.Caption,
                {set.TypeText, set.SizeText, set.FolderName, set.DateText, set.StateText},
                RowData(i));
        }
        ListView->FlushAll();
    }
    CoreLog("BackupForm:UpdateBList2 LC=" + std::to_string(rows_.size()));
    ShowWorking(false);
    // Six widths for six columns: the caption and the five values added for each row.
    LoadColumnsOr(ListView, {190, 190, 75, 60, 120, 90});
    SelectionNumberChanges();
    CoreLog("BackupForm:UpdateBList3");
}

// Returns copies in the order of the list, not of rows_. They stay valid when UpdateBList replaces
// rows_, which RunBtnClick relies on when it passes them to BackupFeedback after the new listing.
std::vector<TBackupSetRow> TBackupToolForm::SelectedSets() const {
    std::vector<TBackupSetRow> sets;
    const TSuperListModel& model = ListView->Model();
    for (int i = 0; i < model.Count(); ++i)
        if (ListView->ItemSelected(i) && RowIndex(model.Row(i)) < rows_.size())
            sets.push_back(rows_[RowIndex(model.Row(i))]);
    return sets;
}

std::size_t TBackupToolForm::MarkedCount() const {
    std::size_t count = 0;
    for (int i = 0; i < ListView->Model().Count(); ++i)
        count += ListView->ItemSelected(i);
    return count;
}

// Null unless exactly one row is marked, so the handlers for single sets do nothing on an empty or
// multiple selection. The pointer leads into rows_ and lasts only until the next listing.
TBackupSetRow* TBackupToolForm::SingleSet() {
    if (MarkedCount() != 1) return nullptr;
    const TSuperListModel& model = ListView->Model();
    for (int i = 0; i < model.Count(); ++i)
        if (ListView->ItemSelected(i) && RowIndex(model.Row(i)) < rows_.size())
            return &rows_[RowIndex(model.Row(i))];
    return nullptr;
}

// A plain switch, not a counter: one call with false hides the panel however often it was shown.
// The position is worked out on each showing, and raise() puts the panel above the list. The tabs
// stay disabled meanwhile, so the user cannot ask for another listing there.
void TBackupToolForm::ShowWorking(bool on) {
    if (on) {
        WorkingPanel->move((width() - WorkingPanel->width()) / 2,
                           (height() - WorkingPanel->height()) / 2);
        WorkingPanel->raise();
    }
    WorkingPanel->setVisible(on);
    TabControl->setEnabled(!on);
}

void TBackupToolForm::SetButtonsEnabled(bool on) {
    RemoveBtn->setEnabled(on);
    RestoreBtn->setEnabled(on);
}

void TBackupToolForm::SelectionNumberChanges() {
    const QString text = ToQString(actions_->SelectionText(
        MarkedCount(), static_cast<std::size_t>(ListView->Model().Count())));
    if (StatusBar->currentMessage() != text) StatusBar->showMessage(text);
}

// Matches the visible items to the tab and the number of marked sets. ShortcutKey calls this too,
// so a Ctrl key does not start an item that the menu would hide.
void TBackupToolForm::PopupMenuPopup() {
    const TBackupToolActions::TMenuState state =
        TBackupToolActions::MenuState(TabControl->currentIndex(), MarkedCount());
    auto show = [&](const char* name, bool visible) {
        if (QAction* a = ActionNamed(PopupMenu, name)) a->setVisible(visible);
    };
    show("Changedescription1", state.ChangeDescription);
    show("Explore1", state.Explore);
    show("Properties1", state.Properties);
    show("Copybackupstructureto1", state.CopyStructure);
    show("Duplicate1", state.Duplicate);
    show("ShowEntries1", state.ShowEntries);
    show("ShowFiles1", state.ShowFiles);
    show("Customrestore1", state.CustomRestore);
    // The separator shows only when Restore1 or Remove1 stands above it.
    show("N1", ActionNamed(PopupMenu, "Restore1")->isVisible() ||
                   ActionNamed(PopupMenu, "Remove1")->isVisible());
}

// --- Keys and size -----------------------------------------------------------

bool TBackupToolForm::ShortcutKey(int key, Qt::KeyboardModifiers shift) {
    // Returns true when the key is used up. Escape and F5 work with any modifiers, while the keys
    // below need an exact match. With the close button disabled, Escape is not used up here.
    if (key == Qt::Key_Escape && CloseBtn->isEnabled()) {
        CloseBtn->click();
        return true;
    }
    if (key == Qt::Key_F5) {
        UpdateBList();
        return true;
    }
    // Used up even while the button is disabled, so the list does not get the key and act on it.
    // Going through the button means that SetButtonsEnabled(false) blocks the key as well.
    if (shift == Qt::NoModifier && key == Qt::Key_Delete) {
        if (RemoveBtn->isEnabled()) RemoveBtn->click();
        return true;
    }
    if (shift == Qt::NoModifier && key == Qt::Key_Insert) {
        if (RestoreBtn->isEnabled()) RestoreBtn->click();
        return true;
    }
    // Exactly Ctrl: Ctrl+Shift+D, for instance, is left to others.
    if (shift != Qt::ControlModifier) return false;
    // The visibility may date from an earlier selection, and `fire` depends on it, so it is
    // brought up to date first.
    PopupMenuPopup();
    auto fire = [&](const char* name) {
        QAction* a = ActionNamed(PopupMenu, name);
        if (a && a->isEnabled() && a->isVisible()) a->trigger();
    };
    switch (key) {
    case Qt::Key_D:
        fire("Changedescription1");
        return true;
    case Qt::Key_L:
        fire("ShowFiles1");
        fire("ShowEntries1");
        return true;
    case Qt::Key_U:
        fire("Duplicate1");
        return true;
    case Qt::Key_E:
        fire("Explore1");
        return true;
    case Qt::Key_R:
        fire("Properties1");
        return true;
    case Qt::Key_C:
        // The submenu's visibility stands for its clipboard item, and tag 2 is the value that item
        // passes.
        if (ActionNamed(PopupMenu, "Copybackupstructureto1")->isVisible()) Desktop1Click(2);
        return true;
    case Qt::Key_Insert:
        fire("Customrestore1");
        return true;
    default:
        return false;
    }
}

// A used key is set to 0 before dFormKeyDown runs, so that function and the caller, who shares
// `key` by reference, do not see it again.
void TBackupToolForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (ShortcutKey(key, shift)) key = 0;
    dFormKeyDown(this, key, shift);
}

// Returning true stops the event, so a key handled here does not travel on to FormKeyDown and act
// twice. Other events and unused keys take the normal way.
bool TBackupToolForm::eventFilter(QObject* watched, QEvent* event) {
    // The list would take Ctrl+C, Delete and Insert for itself.
    if (watched == ListView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ShortcutKey(key->key(), key->modifiers())) return true;
    }
    return TDefaultForm::eventFilter(watched, event);
}

// Keeps the panel centred. Qt holds back resize events of a hidden window until it is shown, so
// the resize in CreateControls does not get here before WorkingPanel exists.
void TBackupToolForm::resizeEvent(QResizeEvent* event) {
    TDefaultForm::resizeEvent(event);
    WorkingPanel->move((width() - WorkingPanel->width()) / 2,
                       (height() - WorkingPanel->height()) / 2);
}

// --- Actions ---------------------------------------------------------------

bool TBackupToolForm::Refused(std::size_t selected) {
    // Wraps the selection errors in an outcome of their own, so they appear as the same error list
    // as any refusal. Without errors the outcome is empty and ShowOutcome shows nothing.
    TBackupOutcome refused;
    refused.InputErrors = actions_->CheckSelection(selected);
    ShowOutcome(this, ListView, refused);
    return refused.Refused();
}

void TBackupToolForm::RunBtnClick() {
    ListView->setFocus();
    const std::vector<TBackupSetRow> sets = SelectedSets();
    if (Refused(sets.size())) return;
    CoreLog("BackupForm:Restore1");
    // PumpFor handles user input below, so the buttons are off until the work is over; ShortcutKey
    // tests them too.
    SetButtonsEnabled(false);
    ProgressBar->setValue(0);
    ShowWorking(true);
    const TBackupOutcome outcome = actions_->Restore(sets, progress_.get());
    QCoreApplication::processEvents();
    // Leaves the panel with its final bar visible for about half a second, so that a quick restore
    // can be noticed.
    PumpFor(500);
    ShowWorking(false);
    SetButtonsEnabled(true);
    ShowOutcome(this, ListView, outcome);
    CoreLog("BackupForm:Restore2");
    if (outcome.ListChanged) UpdateBList();
    // Works on the copies taken at the start, as the listing above may have replaced rows_.
    BackupFeedback(sets);
    CoreLog("BackupForm:Restore3");
}

// Serves RemoveBtn and Remove1, so despite its name it removes the marked sets. Text 7 asks about
// one set, text 8 about several, and any answer but yes ends the call with nothing removed.
void TBackupToolForm::CreateNewBtnClick() {
    ListView->setFocus();
    const std::vector<TBackupSetRow> sets = SelectedSets();
    if (Refused(sets.size())) return;
    CoreLog("BackupForm:RemoveBtn2");
    const std::string question = Translation(lng::Confirmations, sets.size() == 1 ? 7 : 8);
    if (AppObjects.Messaging->AskQuestion(this, question, false, kIdNo) != kIdYes) return;
    SetButtonsEnabled(false);
    CoreLog("BackupForm:RemoveBtn3");
    ShowWorking(true);
    const TBackupOutcome outcome = actions_->Remove(sets, progress_.get());
    ShowWorking(false);
    QCoreApplication::processEvents();
    // Lists again whatever the outcome, so a removal that stopped halfway shows the sets that are
    // left. The messages follow once the list is up to date.
    UpdateBList();
    SetButtonsEnabled(true);
    ShowOutcome(this, ListView, outcome);
    CoreLog("BackupForm:RemoveBtn4");
}

void TBackupToolForm::Changedescription1Click() {
    TBackupSetRow* set = SingleSet();
    if (!set) return;
    const std::string text =
        AppObjects.Messaging->AskText(this, Translation(lng::Confirmations, 23), set->Caption);
    const TBackupOutcome outcome = actions_->ChangeDescription(*set, text);
    if (outcome.Succeeded) {
        // Finds the row by comparing addresses within rows_ and changes only its first column, so
        // the selection is kept and no new listing is needed.
        const TSuperListModel& model = ListView->Model();
        for (int i = 0; i < model.Count(); ++i)
            if (&rows_[RowIndex(model.Row(i))] == set)
                ListView->Model().SetText(i, 0, set->Caption);
    }
    ShowOutcome(this, ListView, outcome);
}

void TBackupToolForm::Duplicate1Click() {
    TBackupSetRow* set = SingleSet();
    if (!set) return;
    // A copy, so the source does not depend on rows_ while the question is open and the duplicate
    // is made.
    const TBackupSetRow source = *set;
    const std::string text =
        AppObjects.Messaging->AskText(this, Translation(lng::Confirmations, 23), source.Caption);
    // An empty answer cancels; a duplicate is not made without a description.
    if (text.empty()) return;
    ShowWorking(true);
    const TBackupOutcome outcome = actions_->Duplicate(source, text, progress_.get());
    ShowWorking(false);
    if (outcome.ListChanged) UpdateBList();
    ShowOutcome(this, ListView, outcome);
}

void TBackupToolForm::Explore1Click() {
    if (TBackupSetRow* set = SingleSet()) {
        const win::TRunResult run = win::ShellExecute("open", set->Info.Folder, "");
        if (!run.Message.empty()) AppObjects.Messaging->ShowError(this, run.Message);
    }
}

void TBackupToolForm::Properties1Click() {
    if (TBackupSetRow* set = SingleSet()) ShowFileProperties(set->Info.Folder);
}

// An empty file name means there is nothing to show, and the viewer stays closed.
void TBackupToolForm::ShowEntries1Click() {
    if (TBackupSetRow* set = SingleSet())
        if (const std::string file = actions_->EntriesFileToShow(*set); !file.empty())
            OpenInFileViewer(file);
}

// WriteFileList writes the list to a file and returns its path for the viewer; an empty path means
// that it failed, which is reported instead.
void TBackupToolForm::ShowFiles1Click() {
    TBackupSetRow* set = SingleSet();
    if (!set) return;
    ShowWorking(true);
    const std::string list = actions_->WriteFileList(*set, progress_.get());
    ShowWorking(false);
    if (list.empty()) {
        AppObjects.Messaging->ShowError(this, texts_.OwnTexts().FileListNotWritten);
        return;
    }
    OpenInFileViewer(list);
}

// Tag 1 copies to the desktop and reports the outcome; any other tag copies to the clipboard, with
// a message only when that returned true.
void TBackupToolForm::Desktop1Click(int tag) {
    TBackupSetRow* set = SingleSet();
    if (!set) return;
    if (tag == 1) {
        std::string target;
        ShowWorking(true);
        const TBackupOutcome outcome = actions_->CopyToDesktop(*set, target);
        ShowWorking(false);
        ShowOutcome(this, ListView, outcome);
        return;
    }
    if (actions_->CopyToClipboard(*set))
        AppObjects.Messaging->ShowWarning(this, Translation(lng::InformationMessages, 11));
}

// Does nothing while the engine is busy. The window is created first and then fetched by its id,
// and the cast gives null if it is missing or of another type. OpenSet comes before the showing,
// so the window appears with its set, and it works with this form's own actions_ instead of a
// second engine.
void TBackupToolForm::Customrestore1Click() {
    TBackupSetRow* set = SingleSet();
    if (!set || actions_->Busy()) return;
    CreateFormById(formid::CustRestore);
    auto* window = qobject_cast<TCustRestoreForm*>(FormById(formid::CustRestore));
    if (!window) return;
    window->OpenSet(*actions_, set->Info.Folder);
    ShowFormById(formid::CustRestore, formid::BackupTool);
}

// Runs every custom backup of kCustomItems, not just the one in its name:
// Backupthestartmenuitems1, for example, arrives with tag 2. An empty description cancels before
// anything is shown or written.
void TBackupToolForm::BackupMozillasbookmarks1Click(int tag) {
    if (actions_->Busy()) {
        ShowOutcome(this, ListView, TBackupOutcome{{Translation(lng::InsufficientInput, 5)}, {}});
        return;
    }
    const std::string text =
        AppObjects.Messaging->AskText(this, Translation(lng::Confirmations, 23), "");
    if (text.empty()) return;
    ProgressBar->setValue(0);
    ShowWorking(true);
    QCoreApplication::processEvents();
    const TBackupOutcome outcome = actions_->CustomBackup(tag, text, progress_.get());
    PumpFor(100);
    ShowWorking(false);
    ShowOutcome(this, ListView, outcome);
    UpdateBList();
}

// Offers to send feedback about the sets just restored. The plan is made first, so the user is
// asked only when there are lines to send. Both questions need a yes, and a no to the first skips
// the second; SendFeedback then gets the same plan that was checked here.
void TBackupToolForm::BackupFeedback(const std::vector<TBackupSetRow>& restored) {
    CoreLog("BackupForm:BackupFeedback1");
    const TFeedbackPlan plan = actions_->PlanFeedback(restored, &feedback_);
    // Sets whose every line is filtered out would be offered for nothing.
    if (!plan.Offer() || plan.Lines.empty()) return;
    CoreLog("BackupForm:BackupFeedback3 j=1");
    TMessagingManager& messaging = *AppObjects.Messaging;
    if (messaging.AskQuestion(this, Translation(lng::BackupFeedback, 1), false, kIdNo) != kIdYes ||
        messaging.AskQuestion(this, Translation(lng::BackupFeedback, 2), false, kIdNo) != kIdYes)
        return;
    ShowWorking(true);
    const TBackupOutcome outcome = actions_->SendFeedback(plan, feedback_);
    ShowWorking(false);
    ShowOutcome(this, ListView, outcome);
    CoreLog("BackupForm:BackupFeedback7 DC=" + std::to_string(plan.Lines.size()));
}
