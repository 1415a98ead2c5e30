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

void* RowData(std::size_t index) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index + 1));
}
int RowIndex(const TListRow& row) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(row.Data)) - 1;
}

QAction* ActionNamed(QObject* owner, const char* name) {
    return owner->findChild<QAction*>(QString::fromLatin1(name));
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
    setWindowTitle(ToQString(WindowText(this, "0")));
    resize(680, 420);
    setMinimumSize(460, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    layout->setMenuBar(MainMenu);

    TabControl = new QTabBar(this);
    TabControl->setObjectName("TabControl");
    for (const std::string& tab : WindowTextList(this, "B_" + ComponentNameHash("TabControl")))
        TabControl->addTab(ToQString(tab));
    TabControl->setExpanding(false);
    layout->addWidget(TabControl);

    ListView = new TSuperListView(this);
    ListView->setObjectName("ListView");
    ListView->SetCheckBoxes(true);
    ListView->AllowDuplicateLines = false;
    ListView->HighlightSelected = true;
    // Keys differ at their ends.
    ListView->setTextElideMode(Qt::ElideMiddle);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView->horizontalHeader()->setSectionsClickable(true);
    ListView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(ListView, 1);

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
    auto button = [&](QWidget* parent, QBoxLayout* row, const char* name) {
        auto* b = new QPushButton(parent);
        b->setObjectName(name);
        b->setText(ToQString(WindowText(this, "1_" + ComponentNameHash(name))));
        b->setMinimumSize(96, 30);
        row->addWidget(b);
        return b;
    };
    SaveBtn = button(MemoPage, memoButtons, "SaveBtn");
    ReloadBtn = button(MemoPage, memoButtons, "ReloadBtn");
    memoLayout->addLayout(memoButtons);
    layout->addWidget(MemoPage, 1);
    MemoPage->hide();

    auto* ala = new QWidget(this);
    ala->setObjectName("AlaPanel");
    auto* row = new QHBoxLayout(ala);
    row->setContentsMargins(0, 6, 0, 6);
    row->addStretch(1);
    auto* panel2 = new QWidget(ala);
    panel2->setObjectName("suiImagePanel2");
    auto* buttons = new QHBoxLayout(panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    RemoveBtn = button(panel2, buttons, "RemoveBtn");
    RestoreBtn = button(panel2, buttons, "RestoreBtn");
    CloseBtn = button(panel2, buttons, "CloseBtn");
    row->addWidget(panel2);
    layout->addWidget(ala);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    layout->addWidget(StatusBar);

    EnabledStateTimer.setInterval(1200);
}

void TCustRestoreForm::CreateActions() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // The list's menu: object name, shortcut, handler.
    const struct {
        const char* Name;
        const char* Shortcut;
        std::function<void()> Handler;
    } items[] = {
        {"Select2", nullptr,
         [this] {
             if (const int row = FocusedRow(); row >= 0)
                 ListView->SetItemChecked(row, !ListView->Model().Row(row).Checked);
         }},
        {"Restore1", nullptr, [this] { suiButton1Click(); }},
        {"Remove1", "Del", [this] { SearchBtnClick(); }},
        {"N1", nullptr, nullptr},
        {"RegEdit1", "Ctrl+R",
         [this] {
             const int row = FocusedRow();
             if (row < 0 || !actions_) return;
             const auto& rows = actions_->Entries().Rows();
             const int index = RowIndex(ListView->Model().Row(row));
             if (index >= 0 && index < static_cast<int>(rows.size()))
                 OpenRegistryEditorAt(TCustRestoreActions::RegistryKeyOf(rows[index]));
         }},
        {"Exploreoriginalpath1", "Ctrl+E",
         [this] {
             const int row = FocusedRow();
             if (row < 0 || !actions_) return;
             const int index = RowIndex(ListView->Model().Row(row));
             if (index >= 0 && index < static_cast<int>(actions_->Files().size()))
                 win::ShellExecute(
                     "open", TCustRestoreActions::OriginalFolderOf(actions_->Files()[index]), "");
         }},
        {"Executefile1", "Ctrl+X",
         [this] {
             const int row = FocusedRow();
             if (row < 0 || !actions_) return;
             const int index = RowIndex(ListView->Model().Row(row));
             if (index >= 0 && index < static_cast<int>(actions_->Files().size()))
                 win::ShellExecute("open", actions_->CopyOf(actions_->Files()[index]), "");
         }},
        {"Properties1", "Ctrl+P",
         [this] {
             const int row = FocusedRow();
             if (row < 0 || !actions_) return;
             const int index = RowIndex(ListView->Model().Row(row));
             if (index >= 0 && index < static_cast<int>(actions_->Files().size()))
                 ShowFileProperties(actions_->CopyOf(actions_->Files()[index]));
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
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, item.Handler);
    }
    if (AppObjects.Translator) AppObjects.Translator->TranslateForm(this, true);
}

void TCustRestoreForm::ConnectEvents() {
    connect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    connect(ListView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { dLwColClick(ListView, column); });
    connect(ListView, &TSuperListView::SelectionNumberChanges, this,
            [this] { SelectionNumberChanges(); });
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionNumberChanges(); });
    connect(&ListView->Model(), &TSuperListModel::CheckChanged, this,
            [this] { SelectionNumberChanges(); });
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
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!loadingMemo_) SaveBtn->setEnabled(true);
    });
    connect(&EnabledStateTimer, &QTimer::timeout, this, [this] {
        if (!FormVisibleById(formid::BackupTool)) EnabledStateTimer.stop();
        UpdateMenuState();
    });
    ListView->installEventFilter(this);
    Memo->installEventFilter(this);
}

void TCustRestoreForm::OpenSet(TBackupToolActions& tool, const std::string& folder) {
    actions_ = std::make_unique<TCustRestoreActions>(tool, WithTrailingBackslash(folder));
}

void TCustRestoreForm::FormShow() {
    dFormShow(this);
    if (!actions_) return;
    {
        QSignalBlocker block(TabControl);
        TabControl->setCurrentIndex(0);
    }
    TabControlChange();
    suiButton2Click();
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
    if (tab != 2 && ListView->Model().Captions() != wanted) {
        ListView->Model().SetColumns(wanted);
    }
    LoadBackupContents();
    UpdateMenuState();
    if (tab == 0) LoadColumnsOr(ListView, {300, 130, 200});
    if (tab == 1) LoadColumnsOr(ListView, {120, 400});
}

void TCustRestoreForm::LoadBackupContents() {
    QCoreApplication::processEvents();
    if (!actions_) return;
    if (!actions_->SetExists()) {
        close();
        return;
    }
    actions_->Load();
    ClearSuperListView(ListView);
    const int tab = TabControl->currentIndex();
    if (tab == 0) {
        const auto& rows = actions_->Entries().Rows();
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
    if (state.empty()) SelectionNumberChanges();
}

void TCustRestoreForm::UpdateMenuState() {
    const bool listShown = TabControl->currentIndex() != 2;
    for (const char* name : {"Select1", "SaveAs1", "Print1", "Search1"})
        if (QAction* item = ActionNamed(MainMenu, name)) item->setEnabled(listShown);
}

int TCustRestoreForm::FocusedRow() const {
    const QModelIndex current = ListView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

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
        checked += model.Row(i).Checked;
        selected += ListView->ItemSelected(i);
    }
    const QString text = ToQString(
        actions_->SelectionText(checked, selected, static_cast<std::size_t>(model.Count())));
    if (StatusBar->currentMessage() != text) StatusBar->showMessage(text);
    UpdateMenuState();
}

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
    ActionNamed(PopupMenu, "Select2")->setText(ToQString(state.SelectCaption));
    ActionNamed(PopupMenu, "Restore1")->setEnabled(RestoreBtn->isEnabled());
    ActionNamed(PopupMenu, "Remove1")->setEnabled(RemoveBtn->isEnabled());
    show("RegEdit1", state.RegEdit);
    show("Exploreoriginalpath1", state.ExploreOriginal);
    show("Executefile1", state.ExecuteFile);
    show("Properties1", state.Properties);
    show("N1", state.Separator);
}

bool TCustRestoreForm::Checked(std::size_t count) {
    const std::vector<std::string> errors = actions_->CheckSelection(count, ListView->isVisible());
    if (errors.empty()) return true;
    TBackupOutcome refused;
    refused.InputErrors = errors;
    ShowOutcome(this, ListView, refused);
    return false;
}

void TCustRestoreForm::suiButton1Click() {
    TabControl->setFocus();
    if (!actions_) return;
    const std::vector<int> rows = CheckedRows();
    if (!Checked(rows.size()) || !SecurityAllows(4)) return;
    RestoreBtn->setEnabled(false);
    RemoveBtn->setEnabled(false);
    const TBackupOutcome outcome = TabControl->currentIndex() == 0
                                       ? actions_->RestoreEntries(rows, nullptr)
                                       : actions_->RestoreFiles(rows, nullptr);
    RestoreBtn->setEnabled(true);
    RemoveBtn->setEnabled(true);
    ShowOutcome(this, ListView, outcome);
}

void TCustRestoreForm::SearchBtnClick() {
    TabControl->setFocus();
    if (!actions_) return;
    const std::vector<int> rows = CheckedRows();
    if (!Checked(rows.size()) || !SecurityAllows(3)) return;
    const TBackupOutcome outcome = TabControl->currentIndex() == 0 ? actions_->RemoveEntries(rows)
                                                                   : actions_->RemoveFiles(rows);
    LoadBackupContents();
    UpdateMenuState();
    ShowOutcome(this, ListView, outcome);
}

void TCustRestoreForm::suiSaveButton1Click() {
    if (!actions_ || Memo->toPlainText().isEmpty()) return;
    const TBackupOutcome outcome = actions_->SaveIndexText(FromQString(Memo->toPlainText()));
    if (outcome.Succeeded) SaveBtn->setEnabled(false);
    ShowOutcome(this, Memo, outcome);
}

void TCustRestoreForm::suiButton2Click() {
    if (!actions_) return;
    loadingMemo_ = true;
    Memo->setPlainText(ToQString(actions_->IndexText()));
    loadingMemo_ = false;
    SaveBtn->setEnabled(false);
}

void TCustRestoreForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    auto click = [&](QPushButton* b) {
        if (b->isEnabled() && b->isVisible()) b->click();
        key = 0;
    };
    if (key == Qt::Key_Escape)
        click(CloseBtn);
    else if (key == Qt::Key_F5) {
        LoadBackupContents();
        UpdateMenuState();
        key = 0;
    } else if (key == Qt::Key_Delete && shift == Qt::NoModifier && !Memo->hasFocus())
        click(RemoveBtn);
    dFormKeyDown(this, key, shift);
}

bool TCustRestoreForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ListView || watched == Memo) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier) {
            QAction* menuItem = nullptr;
            switch (key->key()) {
            case Qt::Key_S:
                if (SaveBtn->isEnabled() && SaveBtn->isVisible()) SaveBtn->click();
                return true;
            case Qt::Key_R:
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
            if (menuItem && watched == ListView) {
                PopupMenuPopup();
                if (menuItem->isVisible()) menuItem->trigger();
                return true;
            }
        }
        if (watched == ListView && key->key() == Qt::Key_Delete) {
            if (RemoveBtn->isEnabled()) RemoveBtn->click();
            return true;
        }
    }
    return TDefaultForm::eventFilter(watched, event);
}
