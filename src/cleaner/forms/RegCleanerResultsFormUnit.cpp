/*
 * Shows a store of scan results as a tree and runs the fix, remove, copy and ignore commands on
 * it. The model keeps no copy of the data: its indexes point straight at the store's nodes, and
 * the store's begin and end notices become Qt's model signals. The window hands itself to the
 * store as host for a command, and the store reports back through Progress, KeepAlive and the
 * message methods. The user's selection lives in the view and is written into the nodes just
 * before a command needs it. Attach picks the store, and the constructor already calls it once, so
 * handlers find a store and a model.
 */
#include "RegCleanerResultsFormUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "RegCleanerSession.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <unordered_set>

namespace {

// Both the first size and the lower bound that FormShow applies after a stored placement.
constexpr QSize kDefaultSize(780, 560);

QLabel* NamedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// CreateConnections looks up AbortBtn, AbortBtn2 and BrowseBtn1 by these names, so a changed name
// must be changed there too.
QPushButton* NamedButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// --- The model ----------------------------------------------------------------

TResultsTreeModel::TResultsTreeModel(TCleanerResults& results, QObject* parent)
    : QAbstractItemModel(parent), results_(results) {
    results_.SetObserver(this);
}

// The store is called here, so it must still be alive when its model is deleted.
TResultsTreeModel::~TResultsTreeModel() {
    results_.SetObserver(nullptr);
}

// An invalid index stands for the invisible root and gives null. The raw pointer was put there by
// createIndex and holds only while the node lives, so nodes must not leave the store without a
// remove or reset notice.
TResultNode* TResultsTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TResultNode*>(index.internalPointer()) : nullptr;
}

// A child knows its own row. Top groups have no parent to count in, so they are searched for in
// the store; -1 means the node is not among them.
int TResultsTreeModel::RowOf(const TResultNode* node) const {
    if (node->Parent) return node->Row();
    const auto& top = results_.TopGroups();
    for (std::size_t i = 0; i < top.size(); ++i)
        if (top[i].get() == node) return static_cast<int>(i);
    return -1;
}

// Null gives the invalid index, which Qt reads as the root. That lets the store pass a null parent
// when it adds or removes top groups.
QModelIndex TResultsTreeModel::IndexOf(const TResultNode* node) const {
    if (!node) return {};
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TResultNode*>(node));
}

QModelIndex TResultsTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const TResultNode* owner = NodeOf(parent);
    const auto& children = owner ? owner->Children : results_.TopGroups();
    // Rows past the end give an invalid index instead of reaching outside the vector: with three
    // children, row 3 is refused.
    if (row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, children[static_cast<std::size_t>(row)].get());
}

// A top group has a null Parent, so the result is the invalid index Qt expects for top-level rows.
QModelIndex TResultsTreeModel::parent(const QModelIndex& child) const {
    const TResultNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TResultsTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    const TResultNode* node = NodeOf(parent);
    return static_cast<int>(node ? node->Children.size() : results_.TopGroups().size());
}

int TResultsTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TResultsTreeModel::data(const QModelIndex& index, int role) const {
    const TResultNode* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
        return ToQString(node->Text);
    case LevelRole:
        return node->Level;
    case SeverityRole:
        // A level 3 node carries its own severity. A level 2 node borrows that of its first child,
        // so its colour can change when the children are sorted or removed; without children it
        // has none, and front() must not be called.
        if (node->Level == 3) return ToQString(node->Item.Severity);
        if (node->Level == 2 && !node->Children.empty())
            return ToQString(node->Children.front()->Item.Severity);
        return {};
    default:
        return {};
    }
}

void TResultsTreeModel::BeginReset() {
    beginResetModel();
}

void TResultsTreeModel::EndReset() {
    // Raised before endResetModel, so slots on modelReset already see the new number.
    ++generation_;
    endResetModel();
}

// Must be called before the store adds the nodes, since Qt compares against the old row count.
// Both ends are inclusive: one node appended to three has first and last 3.
void TResultsTreeModel::BeginInsert(const TResultNode* parent, int first, int last) {
    beginInsertRows(IndexOf(parent), first, last);
}

void TResultsTreeModel::EndInsert() {
    endInsertRows();
}

// Must be called while the nodes are still in place, because views still look at the rows that are
// about to go. EndRemove follows once they are out of the store.
void TResultsTreeModel::BeginRemove(const TResultNode* parent, int first, int last) {
    beginRemoveRows(IndexOf(parent), first, last);
}

void TResultsTreeModel::EndRemove() {
    endRemoveRows();
}

// Rows are about to change, so each persistent index, such as those behind selection and
// expansion, is remembered by its node. The signal goes out first because views may create more
// persistent indexes in answer to it, and these have to be in the list too.
void TResultsTreeModel::BeginSort() {
    emit layoutAboutToBeChanged();
    sortedIndexes_ = persistentIndexList();
    sortedNodes_.clear();
    for (const QModelIndex& index : sortedIndexes_)
        sortedNodes_.push_back(NodeOf(index));
}

void TResultsTreeModel::EndSort() {
    // Sorting moves nodes, never frees them: a kept index follows its node.
    QModelIndexList moved;
    // IndexOf works out the new rows, in the same order as sortedIndexes_, so the two lists pair
    // up. A node sorted from row 0 to row 2 has its old index 0 replaced by index 2.
    for (const TResultNode* node : sortedNodes_)
        moved.push_back(IndexOf(node));
    changePersistentIndexList(sortedIndexes_, moved);
    sortedIndexes_.clear();
    sortedNodes_.clear();
    emit layoutChanged();
}

// Announces the display text only; a view is not told here of a changed severity.
void TResultsTreeModel::TextChanged(const TResultNode& node) {
    const QModelIndex index = IndexOf(&node);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

// --- The delegate -------------------------------------------------------------

TSeverityDelegate::TSeverityDelegate(const TCleanerTexts& texts, QObject* parent)
    : QStyledItemDelegate(parent) {
    // Reads the texts numbered 1 to 4 into slots 0 to 3, the order of the colour table. They are
    // copied once, so Attach makes a new delegate for a new store.
    for (int i = 0; i < 4; ++i)
        severities_[static_cast<std::size_t>(i)] =
            texts.Text("Problem severity." + std::to_string(i + 1));
}

void TSeverityDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    // Comes first because the base fills in font and palette from the index and would overwrite
    // what is set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const std::string severity =
        FromQString(index.data(TResultsTreeModel::SeverityRole).toString());
    if (severity.empty()) {
        // Levels 0 and 1 are headings in bold. A level 2 row without children also has no
        // severity, but keeps the plain font.
        if (index.data(TResultsTreeModel::LevelRole).toInt() < 2) option->font.setBold(true);
        return;
    }
    // Lowest, low, medium, high.
    static const std::array<QColor, 4> kColours = {QColor(110, 110, 110), QColor(150, 120, 0),
                                                   QColor(205, 100, 0), QColor(200, 0, 0)};
    // Severity is matched by its text, not by a number: a row whose severity equals the third text
    // gets the third colour, and a text matching none keeps the default.
    for (std::size_t i = 0; i < severities_.size(); ++i)
        if (SameText(severity, severities_[i]))
            option->palette.setColor(QPalette::Text, kColours[i]);
}

// --- The window ---------------------------------------------------------------

TRegCleanerResultsForm::TRegCleanerResultsForm(QWidget* parent) : TDefaultForm(parent, Qt::Window) {
    setObjectName("RegCleanerResultsForm");
    // The order matters: the actions go into the popup menu made here, and the connections find
    // buttons by the names given here.
    CreateControls();
    CreateActions();
    CreateConnections();
    // Falls back to the window's own empty store, so results_ and model_ are set before any
    // handler can run.
    Attach(nullptr, nullptr, nullptr);
    FormCreated();
}

// Deleted by hand because emptyResults_, a member, is destroyed before QObject deletes the
// window's children; a model left until then would call a dead store.
TRegCleanerResultsForm::~TRegCleanerResultsForm() {
    // The model detaches itself from the store it watches.
    delete model_;
}

void TRegCleanerResultsForm::CreateControls() {
    resize(kDefaultSize);
    auto* layout = new QVBoxLayout(this);

    topPanel_ = new QWidget(this);
    topPanel_->setObjectName("TopPanel1");
    auto* grid = new QGridLayout(topPanel_);
    grid->setContentsMargins(0, 0, 0, 0);
    static constexpr std::array<const char*, 6> kLabels = {"lblErrorDesc", "lblRegistryData",
                                                           "lblCurKey",    "lblCurEntry",
                                                           "lblCurValue",  "lblCurFileReference"};
    static constexpr std::array<const char*, 6> kEdits = {"edtErrorDesc", "edtRegistryData",
                                                          "edtCurKey",    "edtCurEntry",
                                                          "edtCurValue",  "edtCurFileReference"};
    // Grid row, label and edit share one index, and ShowDetails fills details_ in the same order.
    // A new line has to go into all three lists at the same place.
    for (int i = 0; i < 6; ++i) {
        const auto n = static_cast<std::size_t>(i);
        grid->addWidget(NamedLabel(kLabels[n], topPanel_), i, 0);
        details_[n] = new QLineEdit(topPanel_);
        details_[n]->setObjectName(kEdits[n]);
        details_[n]->setReadOnly(true);
        grid->addWidget(details_[n], i, 1);
    }
    // Rows 2 and 5 are the key and the file reference lines.
    for (auto [name, row] : {std::pair{"BrowseBtn1", 2}, std::pair{"BrowseBtn2", 5}}) {
        QPushButton* browse = NamedButton(name, topPanel_);
        browse->setFixedWidth(32);
        grid->addWidget(browse, row, 2);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(topPanel_);

    tree_ = new QTreeView(this);
    tree_->setObjectName("TreeView");
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the view measure one row instead of each, which counts with long result lists.
    tree_->setUniformRowHeights(true);
    layout->addWidget(tree_, 1);

    workingPanel_ = NamedLabel("WorkingPanel", this);
    workingPanel_->setAlignment(Qt::AlignCenter);
    workingPanel_->hide();
    layout->addWidget(workingPanel_);

    // The scan's panel, with a bar that counts finished threads. The panel after it serves fix and
    // remove runs and has its own bar and abort button.
    workingAbortPanel_ = new QWidget(this);
    workingAbortPanel_->setObjectName("WorkingAbortPanel");
    auto* scan = new QGridLayout(workingAbortPanel_);
    scan->setContentsMargins(0, 0, 0, 0);
    scan->addWidget(NamedLabel("lblThreadsCaption", workingAbortPanel_), 0, 0);
    scan->addWidget(lblThreads_ = NamedLabel("lblThreads", workingAbortPanel_), 0, 1);
    scan->addWidget(NamedLabel("lblKeysCaption", workingAbortPanel_), 0, 2);
    scan->addWidget(lblKeys_ = NamedLabel("lblKeys", workingAbortPanel_), 0, 3);
    scan->addWidget(NamedLabel("lblValuesCaption", workingAbortPanel_), 0, 4);
    scan->addWidget(lblValues_ = NamedLabel("lblValues", workingAbortPanel_), 0, 5);
    progressBar1_ = new QProgressBar(workingAbortPanel_);
    progressBar1_->setObjectName("ProgressBar1");
    scan->addWidget(progressBar1_, 1, 0, 1, 6);
    scan->addWidget(NamedButton("AbortBtn", workingAbortPanel_), 1, 6);
    for (int column : {1, 3, 5})
        scan->setColumnStretch(column, 1);
    workingAbortPanel_->hide();
    layout->addWidget(workingAbortPanel_);

    workingAbortPanel2_ = new QWidget(this);
    workingAbortPanel2_->setObjectName("WorkingAbortPanel2");
    auto* run = new QHBoxLayout(workingAbortPanel2_);
    run->setContentsMargins(0, 0, 0, 0);
    progressBar2_ = new QProgressBar(workingAbortPanel2_);
    progressBar2_->setObjectName("ProgressBar2");
    run->addWidget(progressBar2_, 1);
    run->addWidget(NamedButton("AbortBtn2", workingAbortPanel2_));
    workingAbortPanel2_->hide();
    layout->addWidget(workingAbortPanel2_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fixBtn_ = NamedButton("FixBtn", this);
    removeBtn_ = NamedButton("RemoveBtn", this);
    autoFixBtn_ = NamedButton("AutoFixBtn", this);
    closeBtn_ = NamedButton("CloseBtn", this);
    for (QPushButton* b : {fixBtn_, autoFixBtn_, removeBtn_, closeBtn_})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar");
    statusBar_->setSizeGripEnabled(false);
    layout->addWidget(statusBar_);

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("PopupMenu");
    // Fires once per start, so many RefreshResults calls within a second end in a single count.
    updateCountsTimer_.setSingleShot(true);
    updateCountsTimer_.setInterval(1000);
    statusBarHiderTimer_.setInterval(1000);
}

void TRegCleanerResultsForm::CreateActions() {
    struct TActionRow {
        const char* Name;
        QKeySequence Shortcut;
        void (TRegCleanerResultsForm::*Handler)();
        int Tag;
    };
    // The popup menu in its order; a null name is a separator. The copy
    // entries and the unbuilt export entries have a submenu or no handler.
    const TActionRow rows[] = {
        {"Select2", {}, &TRegCleanerResultsForm::Select2Click, 0},
        {"Fix2", QKeySequence(Qt::SHIFT | Qt::Key_Delete), &TRegCleanerResultsForm::AutoFixBtnClick,
         0},
        {"Remove1", QKeySequence(Qt::Key_Delete), &TRegCleanerResultsForm::RemoveBtnClick, 0},
        {"Removefromlist1", {}, &TRegCleanerResultsForm::Removefromlist1Click, 0},
        {nullptr, {}, nullptr, 0},
        {"RegEdit1", QKeySequence(Qt::CTRL | Qt::Key_R), &TRegCleanerResultsForm::RegEdit1Click, 0},
        {"Nevershowagain1", QKeySequence(Qt::CTRL | Qt::Key_H),
         &TRegCleanerResultsForm::Nevershowagain1Click, 0},
    };
    for (const TActionRow& row : rows) {
        if (!row.Name) {
            popupMenu_->addSeparator();
            continue;
        }
        QAction* action = popupMenu_->addAction(QString());
        action->setObjectName(row.Name);
        action->setShortcut(row.Shortcut);
        // Together with addAction on the window this makes the keys work while the menu is closed,
        // but only when the focus is inside this window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, row.Handler);
        // Compared as a string_view, since == on two const char pointers would compare addresses.
        // The copy submenu is thereby placed right after this entry.
        if (std::string_view(row.Name) == "RegEdit1") {
            QMenu* copy = popupMenu_->addMenu(QString());
            copy->setObjectName("Copytoclipboard1");
            const std::pair<const char*, int> entries[] = {
                {"Keys1", 1}, {"Keysandentries1", 2}, {"Keysentriesandvalues1", 3}};
            for (const auto& [name, tag] : entries) {
                QAction* item = copy->addAction(QString());
                item->setObjectName(name);
                item->setProperty("Tag", tag);
                // Only the fullest copy entry gets Ctrl+C; the other two are reached through the
                // menu.
                if (tag == 3) {
                    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
                    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                    addAction(item);
                }
                // The tag is copied under its own name because a C++17 lambda cannot capture a
                // structured binding directly.
                connect(item, &QAction::triggered, this, [this, tag = tag] { CopyClick(tag); });
            }
        }
    }
}

void TRegCleanerResultsForm::CreateConnections() {
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = tree_->indexAt(at);
        // A right click on an unselected row selects that row alone; on a selected one it keeps
        // the whole selection, so the menu can act on many rows.
        if (index.isValid() && !tree_->selectionModel()->isSelected(index))
            tree_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        popupMenu_->popup(tree_->viewport()->mapToGlobal(at));
    });
    connect(removeBtn_, &QPushButton::clicked, this, &TRegCleanerResultsForm::RemoveBtnClick);
    connect(autoFixBtn_, &QPushButton::clicked, this, &TRegCleanerResultsForm::AutoFixBtnClick);
    connect(closeBtn_, &QPushButton::clicked, this, &QWidget::close);
    connect(findChild<QPushButton*>("AbortBtn"), &QPushButton::clicked, this,
            &TRegCleanerResultsForm::AbortBtnClick);
    connect(findChild<QPushButton*>("AbortBtn2"), &QPushButton::clicked, this,
            &TRegCleanerResultsForm::AbortBtnClick);
    connect(findChild<QPushButton*>("BrowseBtn1"), &QPushButton::clicked, this,
            &TRegCleanerResultsForm::RegEdit1Click);
    connect(&updateCountsTimer_, &QTimer::timeout, this,
            &TRegCleanerResultsForm::UpdateCountsTimerTimer);
    connect(&statusBarHiderTimer_, &QTimer::timeout, this,
            &TRegCleanerResultsForm::StatusBarHiderTimerTimer);
}

// Switches the window to another store, or to its own empty one when results is null. Session and
// ignore list may be null as well; the handlers that use them check.
void TRegCleanerResultsForm::Attach(TCleanerResults* results, TRegCleanerSession* session,
                                    TIgnoreListHandler* ignoreList) {
    session_ = session;
    ignoreList_ = ignoreList;
    TCleanerResults* store = results ? results : &emptyResults_;
    // With the same store the model stays, and with it the selection and the expanded rows; only
    // the session and ignore list above are renewed.
    if (model_ && store == results_) return;
    // The old store must still exist at this point, because the model's destructor calls it.
    delete model_;
    results_ = store;
    // Done before the new model registers as observer; the view reads the finished groups when the
    // model is set.
    if (results_->TopGroups().empty()) results_->Reset();
    model_ = new TResultsTreeModel(*results_);
    tree_->setModel(model_);
    tree_->setItemDelegate(new TSeverityDelegate(results_->Texts(), tree_));
    tree_->expandToDepth(0);
    // setModel gives the view a new selection model, so this connection has to be made again after
    // each switch.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TRegCleanerResultsForm::ShowDetails);
    // A view forgets its expanded rows on a reset, so the top groups are opened again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { tree_->expandToDepth(0); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        // Only new top groups need opening; rows inserted deeper leave the tree as the user
        // arranged it.
        if (!parent.isValid()) tree_->expandToDepth(0);
    });
    UpdateButtons();
}

void TRegCleanerResultsForm::FormShow() {
    TDefaultForm::FormShow();
    // The stored placement's default is too small for the tree and the
    // whole counts text of the status bar.
    resize(size().expandedTo(kDefaultSize));
    if (QPushButton* abort = findChild<QPushButton*>("AbortBtn"))
        findChild<QPushButton*>("AbortBtn2")->setText(abort->text());
    // The custom fix works on result nodes, in their own window (form 122).
    fixBtn_->setEnabled(FormClassRegistered(formid::CustFix2));
    RefreshResults();
}

void TRegCleanerResultsForm::FormCloseQuery(bool& canClose) {
    // The store is asked first, and the base class gets its say only when the store agrees.
    canClose = results_->CanHide();
    if (canClose) TDefaultForm::FormCloseQuery(canClose);
}

void TRegCleanerResultsForm::setVisible(bool visible) {
    // Hiding without a close request is refused under the same condition. The null test covers
    // calls made before the first Attach.
    if (!visible && results_ && !results_->CanHide()) return;
    TDefaultForm::setVisible(visible);
}

// Disables only the two buttons. The menu entries stay enabled, so RunCommand repeats the check
// for them.
void TRegCleanerResultsForm::UpdateButtons() {
    const bool idle = !results_->RunActive() && !results_->ScanRunning();
    for (QPushButton* b : {removeBtn_, autoFixBtn_})
        b->setEnabled(idle);
}

void TRegCleanerResultsForm::ScanStarted(int threads) {
    tree_->expandToDepth(0);
    statusBar_->setProperty("Tag", -1);
    // One step per thread: with four threads, two finished ones show as half. Qt would show a
    // range of 0 to 0 as a busy bar.
    progressBar1_->setRange(0, threads);
    progressBar1_->setValue(0);
    lblThreads_->setText(QString::number(threads));
    lblKeys_->setText("0");
    lblValues_->setText("0");
    workingPanel_->hide();
    // The scan runs the same without the panel; the setting decides only whether it is shown.
    workingAbortPanel_->setVisible(StatusIndicatorsOn());
    UpdateButtons();
}

void TRegCleanerResultsForm::CountersChanged(int keys, int values) {
    lblKeys_->setText(QString::number(keys));
    lblValues_->setText(QString::number(values));
}

void TRegCleanerResultsForm::ThreadFinished(int running) {
    progressBar1_->setValue(progressBar1_->value() + 1);
    lblThreads_->setText(QString::number(running));
}

void TRegCleanerResultsForm::ScanEnded() {
    workingPanel_->hide();
    workingAbortPanel_->hide();
    // StatusBarHiderTimerTimer takes this very text as the sign that no thread is left.
    lblThreads_->setText("0");
    statusBar_->setProperty("Tag", 0);
    UpdateButtons();
    // The final counts at once, not a tick later.
    UpdateCountsTimerTimer();
}

void TRegCleanerResultsForm::RefreshResults() {
    ShowDetails();
    // A running timer is not restarted; otherwise a steady stream of calls would put off the
    // counts for as long as it lasts.
    if (!updateCountsTimer_.isActive()) updateCountsTimer_.start();
}

void TRegCleanerResultsForm::UpdateCountsTimerTimer() {
    statusBar_->showMessage(ToQString(results_->UpdateCounts()));
    // During a fix or remove run the next count waits five seconds, otherwise one. The choice is
    // made at each count and serves the next start.
    updateCountsTimer_.setInterval(workingAbortPanel2_->isVisible() ? 5000 : 1000);
    ShowDetails();
}

void TRegCleanerResultsForm::StatusBarHiderTimerTimer() {
    if (!workingPanel_->isVisible() && !workingAbortPanel_->isVisible()) {
        statusBarHiderTimer_.stop();
        return;
    }
    // The label doubles as state: "0" means the scan is over and both panels can go.
    if (lblThreads_->text() == "0") {
        workingPanel_->hide();
        workingAbortPanel_->hide();
        statusBarHiderTimer_.stop();
    }
}

void TRegCleanerResultsForm::ShowDetails() {
    // With no current row the index is invalid, and the store is asked with a null node.
    const TTopPanelData data = results_->ShowNodeDetails(model_->NodeOf(tree_->currentIndex()));
    const std::array<const std::string*, 6> texts = {
        &data.ErrorDescription, &data.RegistryData, &data.Key, &data.Entry, &data.Value,
        &data.FileReference};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        details_[i]->setText(ToQString(*texts[i]));
        // setText leaves the cursor at the end, and a long key would then show its tail instead of
        // its start.
        details_[i]->setCursorPosition(0);
    }
}

// The store's commands work from the nodes' Selected flags, so this has to run just before each of
// them. Old flags are cleared first, or rows deselected since the last command would be included.
// Only the selected rows themselves are marked; a selected group does not mark its children here.
void TRegCleanerResultsForm::SyncSelection() {
    results_->ClearSelection();
    for (const QModelIndex& index : tree_->selectionModel()->selectedIndexes())
        if (TResultNode* node = model_->NodeOf(index)) node->Selected = true;
}

void TRegCleanerResultsForm::Select2Click() {
    // A tree view selects the rows of expanded branches; a collapsed row is selected without the
    // rows beneath it.
    tree_->selectAll();
}

// Shared by both abort buttons, so it stops a fix or remove run as well as a scan. Without a
// session there are no threads to stop.
void TRegCleanerResultsForm::AbortBtnClick() {
    results_->Abort();
    if (session_) session_->AbortThreads();
}

// Runs to the end before it returns, although KeepAlive lets events through meanwhile. The result
// is false when a run or scan is already active, otherwise what the store answers.
bool TRegCleanerResultsForm::RunCommand(bool fix) {
    if (results_->RunActive() || results_->ScanRunning()) return false;
    SyncSelection();
    // An abort pressed earlier, for example during a scan, also reached the store and must not
    // carry over into this run.
    results_->ClearAbort();
    progressBar2_->setValue(0);
    workingAbortPanel2_->show();
    UpdateButtons();
    // The window is the host: the store reports through its Progress and KeepAlive while it works.
    const bool done = fix ? results_->Fix(*this) : results_->Remove(*this);
    workingAbortPanel2_->hide();
    UpdateButtons();
    RefreshResults();
    return done;
}

void TRegCleanerResultsForm::RemoveBtnClick() {
    RunCommand(false);
}

void TRegCleanerResultsForm::AutoFixBtnClick() {
    RunCommand(true);
}

void TRegCleanerResultsForm::Removefromlist1Click() {
    // Clicks can arrive in the middle of a run through KeepAlive, and nodes must not vanish under
    // it. Unlike RunCommand, this is allowed during a scan.
    if (results_->RunActive()) return;
    SyncSelection();
    results_->RemoveSelectedFromList();
    RefreshResults();
}

void TRegCleanerResultsForm::RegEdit1Click() {
    const TResultNode* node = model_->NodeOf(tree_->currentIndex());
    const TTopPanelData data = results_->ShowNodeDetails(node);
    // A row without a registry key gives the editor nowhere to go, so the click is ignored.
    if (data.Key.empty()) return;
    if (!OpenRegistryEditorAt(data.Key))
        AppObjects.Messaging->ShowError(this, Translation(lng::ErrorMessages, 11));
}

void TRegCleanerResultsForm::CopyClick(int tag) {
    // Copies the selected rows, not just the current one; the tag, 1 to 3, tells CopyText how much
    // of each to include.
    SyncSelection();
    QApplication::clipboard()->setText(ToQString(results_->CopyText(tag)));
}

void TRegCleanerResultsForm::Nevershowagain1Click() {
    // Does nothing until Attach has supplied an ignore list.
    if (!ignoreList_ || results_->RunActive()) return;
    SyncSelection();
    results_->NeverShowAgain(*ignoreList_, *this);
    RefreshResults();
}

int TRegCleanerResultsForm::AskBackupMode() {
    return 0;
}

void TRegCleanerResultsForm::ShowInputErrors(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& e : errors)
        text += (text.empty() ? "" : "\r\n") + e;
    AppObjects.Messaging->ShowError(this, text);
}

void TRegCleanerResultsForm::ShowError(const std::string& text) {
    AppObjects.Messaging->ShowError(this, text);
}

void TRegCleanerResultsForm::ShowSummary(const std::string& text) {
    AppObjects.Messaging->ShowInfo(this, text);
}

void TRegCleanerResultsForm::Progress(int position, int max) {
    // At least 1, because Qt turns a range of 0 to 0 into an endless busy bar. The range is set
    // before the value, which setValue would ignore if it lay outside. Position 5 with max 0 gives
    // a range of 0 to 1 and a value of 1.
    progressBar2_->setRange(0, std::max(max, 1));
    progressBar2_->setValue(std::min(position, std::max(max, 1)));
}

void TRegCleanerResultsForm::KeepAlive() {
    // Keeps the window painting and lets a click on the abort button through during a run. Other
    // handlers can start here too, which is why they test RunActive.
    QCoreApplication::processEvents();
}
