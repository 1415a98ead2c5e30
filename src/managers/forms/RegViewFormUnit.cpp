/*
 * Shows the registry viewer's rows in a Qt window and turns buttons, menu entries and shortcuts
 * into calls on TRegistryViewer. TRegViewModel registers as the viewer's observer and reads each
 * cell straight from it, so the window keeps no rows of its own. Highlighting and the current row
 * travel the other way, from the view's selection model into the viewer, after which the status
 * bar and detail panel are filled from the viewer's answers. Progress is copied onto the widgets
 * by ShowProgress, which runs after an action, on the host's progress hook and on each timer tick.
 */
#include "RegViewFormUnit.h"

#include "CustFixFormUnit.h"
#include "DriveMap.h"
#include "FormControls.h"
#include "InfoToolsUnit.h"
#include "QtText.h"
#include "xForms2.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

// --- The model

TRegViewModel::TRegViewModel(TRegistryViewer& viewer, QObject* parent)
    : QAbstractTableModel(parent), viewer_(viewer) {
    // The viewer has room for one observer, so a second model on the same viewer would take the
    // notifications away from the first.
    viewer_.SetObserver(this);
}

TRegViewModel::~TRegViewModel() {
    // The viewer is only referenced and may outlive the window; it must not go on calling a
    // destroyed model.
    viewer_.SetObserver(nullptr);
}

int TRegViewModel::rowCount(const QModelIndex& parent) const {
    // Qt also asks for the children of a cell; the answer 0 keeps the table flat.
    return parent.isValid() ? 0 : viewer_.RowCount();
}

int TRegViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kViewerColumns;
}

QVariant TRegViewModel::data(const QModelIndex& index, int role) const {
    // A view may still ask with an index from before a removal, so the row is checked against the
    // present list.
    if (!index.isValid() || index.row() >= viewer_.RowCount()) return {};
    const TViewerRow& row = viewer_.Row(index.row());
    // The tooltip repeats the cell's text, so a value cut off by a narrow column can still be read
    // in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ToQString(row.Texts[static_cast<std::size_t>(index.column())]);
    if (role == Qt::CheckStateRole && index.column() == 0)
        return row.Checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TRegViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0) return false;
    // The viewer answers with RowChanged, which emits dataChanged, so only the signal for the
    // count is left to send here.
    viewer_.SetChecked(index.row(), value.toInt() == Qt::Checked);
    emit ChecksChanged();
    return true;
}

Qt::ItemFlags TRegViewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without this flag the item delegate ignores clicks on the check box.
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TRegViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const std::vector<std::string> captions = viewer_.ColumnCaptions();
    // The viewer has six captions for seven columns, so section 6 gets an empty value instead of a
    // read past the end.
    return section < static_cast<int>(captions.size())
               ? ToQString(captions[static_cast<std::size_t>(section)])
               : QVariant();
}

void TRegViewModel::RowChanged(int row) {
    // The whole row is reported, because the viewer does not say which column changed.
    emit dataChanged(index(row, 0), index(row, kViewerColumns - 1));
}

// --- The window

TRegistryViewer& ProgramRegistryViewer() {
    // Both objects are made on the first call, so Environment.ConfigDir and the translations must
    // be ready by then. Statics are destroyed in reverse order, so the ignore list outlives the
    // viewer that refers to it.
    static TIgnoreListHandler ignoreList(Environment.ConfigDir, ilkRegistry,
                                         Translation(lng::RegistryData, 1));
    static TRegistryViewer viewer(ignoreList, ShellSlotText);
    return viewer;
}

void SetViewerContextFromProgram(TRegistryViewer& viewer) {
    TResultsRunContext context;
    context.BackupDir = Environment.BackupDir;
    // Only settings that are filled in overwrite the context; for empty ones the defaults of
    // TResultsRunContext remain.
    if (!ProductInfo.ProductName.empty()) context.ProductName = ProductInfo.ProductName;
    if (!ProductInfo.ProgVersion.empty()) context.ProgramVersion = ProductInfo.ProgVersion;
    if (!Environment.SystemDir.empty()) context.SystemFolder = Environment.SystemDir;
    // The context only borrows the cache, which therefore has to live as long as the viewer may
    // use it.
    context.Places.Cache = AppObjects.FileCache.get();
    if (GlobalVars.SearchFolders) context.Places.SearchFolders = *GlobalVars.SearchFolders;
    context.Places.DriveLetters = FixedDriveLetters(1);
    viewer.SetContext(std::move(context));
}

namespace {

QLabel* Caption(QWidget* parent, const char* name, QLabel* buddy) {
    auto* label = NamedControl<QLabel>(parent, name);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TRegViewForm::TRegViewForm(TRegistryViewer& viewer, QWidget* parent)
    : TDefaultForm(parent), viewer_(viewer), model_(new TRegViewModel(viewer, this)), host_(this) {
    setObjectName("RegViewForm");
    // The order is fixed: the layout places the controls made in the first step, and the actions
    // connect to those controls and to the list's selection model.
    CreateControls();
    CreateLayout();
    CreateActions();
    // The run stores its position in the viewer's progress before it reports to the host, so
    // ShowProgress reads it there and the two numbers passed can be ignored.
    host_.OnProgress = [this](int, int) { ShowProgress(); };
    FormCreated();
}

TRegViewForm::~TRegViewForm() = default;

void TRegViewForm::CreateControls() {
    TopPanel_ = NamedControl<QWidget>(this, "TopPanel");
    StatusPanel_ = NamedControl<QWidget>(TopPanel_, "StatusPanel");
    lblValues_ = NamedControl<QLabel>(StatusPanel_, "lblValues");
    lblKeys_ = NamedControl<QLabel>(StatusPanel_, "lblKeys");
    lblThreads_ = NamedControl<QLabel>(StatusPanel_, "lblThreads");
    ListView_ = NamedControl<QTableView>(this, "ListView");
    // This call creates the selection model that CreateActions connects to. Setting another model
    // later would create a new one, and those connections would no longer reach the view.
    ListView_->setModel(model_);
    ListView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // This rules out text editing only; the check boxes still work, as the delegate handles their
    // clicks without opening an editor.
    ListView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_->setShowGrid(true);
    ListView_->setWordWrap(false);
    ListView_->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView_->verticalHeader()->hide();
    // The row height follows the font: a font 16 pixels high gives rows of 22.
    ListView_->verticalHeader()->setDefaultSectionSize(ListView_->fontMetrics().height() + 6);
    ListView_->horizontalHeader()->setStretchLastSection(true);
    ListView_->horizontalHeader()->setDefaultSectionSize(140);
    WorkingPanel_ = NamedControl<QLabel>(this, "WorkingPanel");
    WorkingAbortPanel_ = NamedControl<QWidget>(this, "WorkingAbortPanel");
    ProgressBar_ = NamedControl<QProgressBar>(WorkingAbortPanel_, "ProgressBar");
    AbortBtn_ = NamedControl<QPushButton>(WorkingAbortPanel_, "AbortBtn");
    AlaPanel_ = NamedControl<QWidget>(this, "AlaPanel");
    auto* buttons = NamedControl<QWidget>(AlaPanel_, "AlaPanel2");
    FixBtn_ = NamedControl<QPushButton>(buttons, "FixBtn");
    AutoFixBtn_ = NamedControl<QPushButton>(buttons, "AutoFixBtn");
    RemoveBtn_ = NamedControl<QPushButton>(buttons, "RemoveBtn");
    CloseBtn_ = NamedControl<QPushButton>(buttons, "CloseBtn");
    StatusBar_ = NamedControl<QStatusBar>(this, "StatusBar");
    StatusBar_->setSizeGripEnabled(false);
    StatusBarHiderTimer_.setObjectName("StatusBarHiderTimer");
    StatusBarHiderTimer_.setInterval(500);
}

void TRegViewForm::CreateLayout() {
    resize(820, 560);
    auto* status = new QHBoxLayout(StatusPanel_);
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(Caption(StatusPanel_, "lblValuesCaption", lblValues_));
    status->addWidget(lblValues_);
    status->addSpacing(16);
    status->addWidget(Caption(StatusPanel_, "lblKeysCaption", lblKeys_));
    status->addWidget(lblKeys_);
    status->addSpacing(16);
    status->addWidget(Caption(StatusPanel_, "lblThreadsCaption", lblThreads_));
    status->addWidget(lblThreads_);
    status->addStretch();

    auto* top = new QVBoxLayout(TopPanel_);
    top->setContentsMargins(0, 0, 0, 0);
    detail_ = new QFormLayout;
    detail_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    top->addLayout(detail_);
    auto* line = NamedControl<QFrame>(TopPanel_, "Viiva");
    line->setFrameShape(QFrame::HLine);
    top->addWidget(line);
    top->addWidget(StatusPanel_);
    // The labels start out blank and UpdateDetailPanel fills them by position. It casts both cells
    // of a row to QLabel without a check, so no other widget type may be put here.
    for (int i = 0; i < kViewerColumns; ++i) {
        auto* value = new QLabel(TopPanel_);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // An explicit minimum replaces the label's own size hint, so a long registry value cannot
        // force the window wider.
        value->setMinimumWidth(1);
        detail_->addRow(new QLabel(TopPanel_), value);
    }

    auto* working = new QHBoxLayout(WorkingAbortPanel_);
    working->addWidget(NamedControl<QLabel>(WorkingAbortPanel_, "WorkingAbortLabel"));
    working->addWidget(ProgressBar_, 1);
    working->addWidget(AbortBtn_);
    WorkingPanel_->hide();
    WorkingAbortPanel_->hide();

    // The inner button panel is not kept in a member, so it is found by object name; the name must
    // match the one given in CreateControls.
    auto* row = new QHBoxLayout(AlaPanel_->findChild<QWidget*>("AlaPanel2"));
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    for (QPushButton* b : {FixBtn_, AutoFixBtn_, RemoveBtn_, CloseBtn_})
        row->addWidget(b);
    auto* ala = new QVBoxLayout(AlaPanel_);
    ala->setContentsMargins(0, 0, 0, 0);
    ala->addWidget(AlaPanel_->findChild<QWidget*>("AlaPanel2"));

    auto* main = new QVBoxLayout(this);
    main->addWidget(TopPanel_);
    main->addWidget(ListView_, 1);
    main->addWidget(WorkingPanel_);
    main->addWidget(WorkingAbortPanel_);
    main->addWidget(AlaPanel_);
    main->addWidget(StatusBar_);
}

void TRegViewForm::CreateActions() {
    PopupMenu_ = new QMenu(this);
    PopupMenu_->setObjectName("PopupMenu");
    // An entry without a handler becomes a separator. Name becomes the action's object name, by
    // which the later lookups find it, so renaming an entry means changing those too.
    struct TEntry {
        const char* Name;
        QKeySequence Shortcut;
        std::function<void()> Handler;
    };
    // Handlers that change rows directly in the viewer call UpdateStatusBar themselves:
    // ToggleFocusedCheck, for one, does not pass through setData, so ChecksChanged is not emitted.
    const TEntry entries[] = {
        {"Select2", {}, [this] { viewer_.ToggleFocusedCheck(), UpdateStatusBar(); }},
        {"Fix2", QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] { AutoFixBtnClick(); }},
        {"Fix1", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { FixBtnClick(); }},
        {"Remove1", QKeySequence(Qt::Key_Delete), [this] { RemoveBtnClick(); }},
        {"Removefromlist1", {}, [this] { viewer_.RemoveFromList(), UpdateStatusBar(); }},
        {"N1", {}, {}},
        {"RegEdit1", QKeySequence(Qt::CTRL | Qt::Key_R),
         [this] { OpenRegistryEditorAt(viewer_.RegistryEditorKey()); }},
        {"Nevershowagain1", QKeySequence(Qt::CTRL | Qt::Key_H),
         [this] { viewer_.NeverShowAgain(), UpdateStatusBar(); }},
        {"N2", {}, {}},
        {"Exportasregfile1", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportAsRegFile(); }},
        {"SaveasHollowtidebackupfile1", QKeySequence(Qt::CTRL | Qt::Key_B),
         [this] { SaveAsBackup(); }},
    };
    for (const TEntry& e : entries) {
        QAction* action = e.Handler ? PopupMenu_->addAction(QString()) : PopupMenu_->addSeparator();
        action->setObjectName(e.Name);
        if (!e.Handler) continue;
        action->setShortcut(e.Shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, e.Handler);
        // The action is added to the window as well as to the menu. With the shortcut context
        // above, its keys then work whenever the focus is inside the window, not just while the
        // menu is open.
        addAction(action);
        if (std::string_view(e.Name) == "RegEdit1") {
            // The copy entries sit after RegEdit1.
            auto* copy = PopupMenu_->addMenu(QString());
            copy->setObjectName("Copytoclipboard1");
            const std::pair<const char*, QKeySequence> tags[] = {
                {"Keys1", {}},
                {"Keysandentries1", {}},
                {"Keysentriesandvalues1", QKeySequence(Qt::CTRL | Qt::Key_C)}};
            // The tag is what CopyText expects, so the order of the table counts: 1 copies keys, 2
            // adds the value names, 3 adds the data.
            for (int tag = 1; tag <= 3; ++tag) {
                QAction* c = copy->addAction(QString());
                c->setObjectName(tags[tag - 1].first);
                c->setProperty("Tag", tag);
                c->setShortcut(tags[tag - 1].second);
                c->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                connect(c, &QAction::triggered, this, [this, tag] { CopyToClipboard(tag); });
                addAction(c);
            }
        }
    }
    Select2_ = PopupMenu_->findChild<QAction*>("Select2");
    Fix1_ = PopupMenu_->findChild<QAction*>("Fix1");
    Fix2_ = PopupMenu_->findChild<QAction*>("Fix2");
    Remove1_ = PopupMenu_->findChild<QAction*>("Remove1");

    connect(RemoveBtn_, &QPushButton::clicked, this, &TRegViewForm::RemoveBtnClick);
    connect(AutoFixBtn_, &QPushButton::clicked, this, &TRegViewForm::AutoFixBtnClick);
    connect(FixBtn_, &QPushButton::clicked, this, &TRegViewForm::FixBtnClick);
    connect(CloseBtn_, &QPushButton::clicked, this, &QWidget::close);
    connect(AbortBtn_, &QPushButton::clicked, this, &TRegViewForm::AbortBtnClick);
    connect(ListView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ListView_->currentIndex();
        // The menu stays closed unless the current row is also highlighted, since the current row
        // can lose its highlight and remain current.
        if (!index.isValid() || !ListView_->selectionModel()->isRowSelected(index.row())) return;
        PopupMenuShown();
        PopupMenu_->popup(ListView_->viewport()->mapToGlobal(at));
    });
    connect(ListView_, &QTableView::doubleClicked, this,
            [this] { OpenRegistryEditorAt(viewer_.RegistryEditorKey()); });
    connect(ListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRegViewForm::SelectionChanged);
    connect(ListView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The viewer keeps the current row as its focused one; an invalid index becomes
                // -1, which it takes as no focus.
                viewer_.SetFocused(current.isValid() ? current.row() : -1);
                UpdateDetailPanel();
            });
    // The counts depend on checks as well as on the number of rows, so each of these signals leads
    // to the same refresh.
    connect(model_, &TRegViewModel::ChecksChanged, this, &TRegViewForm::UpdateStatusBar);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TRegViewForm::UpdateStatusBar);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TRegViewForm::UpdateStatusBar);
    connect(model_, &QAbstractItemModel::modelReset, this, &TRegViewForm::UpdateStatusBar);
    connect(&StatusBarHiderTimer_, &QTimer::timeout, this, &TRegViewForm::StatusBarHiderTimerTimer);
}

void TRegViewForm::SelectionChanged() {
    if (syncing_) return;
    const QItemSelectionModel* selection = ListView_->selectionModel();
    // The whole list is compared with the selection, not just the part that changed, so the
    // viewer's flags match the view afterwards whatever they were before.
    for (int i = 0; i < viewer_.RowCount(); ++i) {
        const bool on = selection->isRowSelected(i);
        // SetSelected reports the row as changed each time, so rows that already agree are skipped
        // to spare the view needless repaints.
        if (viewer_.Row(i).Selected != on) viewer_.SetSelected(i, on);
    }
    UpdateStatusBar();
    UpdateDetailPanel();
}

void TRegViewForm::UpdateStatusBar() {
    const QString text = ToQString(viewer_.SelectionCountText());
    // The message is set only when it differs, which avoids a redraw on calls that change no
    // count.
    if (StatusBar_->currentMessage() != text) StatusBar_->showMessage(text);
    UpdateDetailPanel();
}

void TRegViewForm::UpdateDetailPanel() {
    const auto pairs = viewer_.DetailPanel();
    // The form has seven rows and the viewer returns six pairs, so both limits are needed; the
    // seventh row keeps its blank labels.
    for (int i = 0; i < detail_->rowCount() && i < static_cast<int>(pairs.size()); ++i) {
        const auto& [caption, value] = pairs[static_cast<std::size_t>(i)];
        static_cast<QLabel*>(detail_->itemAt(i, QFormLayout::LabelRole)->widget())
            ->setText(ToQString(caption + ":"));
        static_cast<QLabel*>(detail_->itemAt(i, QFormLayout::FieldRole)->widget())
            ->setText(ToQString(value));
    }
}

void TRegViewForm::ShowProgress() {
    const TViewerProgress& p = viewer_.Progress();
    lblValues_->setText(ToQString(p.Values));
    lblKeys_->setText(ToQString(p.Keys));
    lblThreads_->setText(ToQString(p.Threads));
    // The range is set before the value because QProgressBar ignores a value outside its present
    // range: going from a maximum of 4 to 20, position 9 would otherwise be lost.
    ProgressBar_->setRange(0, std::max(p.Max, 0));
    ProgressBar_->setValue(p.Position);
    StatusPanel_->setVisible(p.StatusPanel);
    WorkingPanel_->setVisible(p.WorkingPanel);
    WorkingAbortPanel_->setVisible(p.WorkingAbortPanel);
    AbortBtn_->setEnabled(p.AbortEnabled);
    // A visible working panel needs the timer, whose ticks take it down again. The check keeps
    // repeated calls from restarting the interval, which could put off the tick for as long as
    // progress keeps arriving.
    if ((p.WorkingPanel || p.WorkingAbortPanel) && !StatusBarHiderTimer_.isActive())
        StatusBarHiderTimer_.start();
}

void TRegViewForm::StatusBarHiderTimerTimer() {
    // HiderTick returns false only with both working panels down, so the ShowProgress that follows
    // does not start the timer again.
    if (!viewer_.HiderTick()) StatusBarHiderTimer_.stop();
    ShowProgress();
}

void TRegViewForm::PopupMenuShown() {
    UpdateDetailPanel();
    const int focused = viewer_.Focused();
    // The stored focus may lie outside the list, so it is checked before Row, which does no check
    // of its own, is called.
    const bool hasFocused = focused >= 0 && focused < viewer_.RowCount();
    const bool checked = hasFocused && viewer_.Row(focused).Checked;
    Select2_->setText(Translation(lng::Selection, checked ? 2 : 1).c_str());
    Select2_->setProperty("Tag", checked ? 1 : 0);
    for (const char* name : {"Select2", "N1", "RegEdit1"})
        PopupMenu_->findChild<QAction*>(name)->setVisible(hasFocused);
    const bool any = viewer_.CheckedCount() > 0;
    // isHidden tells whether the button itself was hidden, whereas isVisible would also be false
    // when only a parent is not shown. A menu entry thus follows its button.
    const bool remove = !RemoveBtn_->isHidden() && any;
    for (const char* name :
         {"Remove1", "Removefromlist1", "Nevershowagain1", "N2", "SaveasHollowtidebackupfile1"})
        PopupMenu_->findChild<QAction*>(name)->setVisible(remove);
    PopupMenu_->findChild<QMenu*>("Copytoclipboard1")->menuAction()->setVisible(remove);
    Fix1_->setVisible(!FixBtn_->isHidden() && any);
    Fix2_->setVisible(!AutoFixBtn_->isHidden() && any);
}

void TRegViewForm::CopyToClipboard(int tag) {
    QApplication::clipboard()->setText(ToQString(viewer_.CopyText(tag)));
}

void TRegViewForm::ExportAsRegFile() {
    // Misc.13 pairs a description with its pattern; the dialog wants the
    // descriptions only, which name their patterns.
    const QStringList parts = ToQString(Translation(lng::Misc, 13)).split('|');
    QStringList filters;
    // For "A|*.a|B|*.b" the parts are A, *.a, B and *.b; the step of 2 keeps A and B.
    for (int i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    QString chosen = QFileDialog::getSaveFileName(this, QString(), QString(), filters.join(";;"));
    if (chosen.isEmpty()) return;
    // Only a name without a suffix gets one: "list" becomes "list.reg", while "list.txt" stays as
    // typed.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".reg";
    const win::DriveMap* drives = win::CurrentDriveMap();
    // The dialog returns a path of the host system, but Export works with Windows paths. Without a
    // drive map, or for a folder that has no Windows path, target stays empty and no export
    // starts.
    const std::optional<std::string> target =
        drives ? drives->ToWindowsPath(chosen.toStdString()) : std::nullopt;
    if (target && viewer_.Export(host_, 1, *target, Environment.TempDir) && AppObjects.Messaging)
        AppObjects.Messaging->ShowWarning(this, Translation(lng::InformationMessages, 1));
}

void TRegViewForm::SaveAsBackup() {
    if (!AppObjects.Messaging) return;
    const std::string description =
        AppObjects.Messaging->AskText(this, Translation(lng::Confirmations, 23), "");
    // An empty answer ends the action here; Export refuses an empty target anyway, as it would
    // become the description of the set.
    if (description.empty()) return;
    if (viewer_.Export(host_, 2, description, Environment.TempDir) && AppObjects.Messaging)
        AppObjects.Messaging->ShowWarning(this, Translation(lng::InformationMessages, 1));
}

void TRegViewForm::RemoveBtnClick() {
    ListView_->setFocus();
    viewer_.Remove(host_);
    // The viewer takes its working panel down at the end of a run without calling the host again,
    // so the widgets have to be brought up to date here.
    ShowProgress();
    UpdateStatusBar();
}

void TRegViewForm::AutoFixBtnClick() {
    viewer_.AutoFix(host_);
    ShowProgress();
    UpdateStatusBar();
    ListView_->setFocus();
}

void TRegViewForm::FixBtnClick() {
    // A custom fix window that is still open belongs to an earlier choice of rows, so it is closed
    // before a new one is made.
    if (FormVisibleById(formid::CustFix)) CloseFormById(formid::CustFix);
    CreateFormById(formid::CustFix);
    auto* fix = qobject_cast<TCustFixForm*>(FormById(formid::CustFix));
    // The walk lives in the form, so the form has to exist before the viewer can hand over the
    // rows. On a refusal the form is simply not shown.
    if (!fix || !viewer_.PrepareCustomFix(host_, fix->Walk())) return;
    ShowFormById(formid::CustFix, formid::RegView);
}

void TRegViewForm::AbortBtnClick() {
    if (AppObjects.Messaging)
        AppObjects.Messaging->ShowWarning(this, Translation(lng::InformationMessages, 34));
    // A remove or fix run occupies the GUI thread, so this click arrives while the run lets events
    // through. The run sees the flag only after this handler has returned.
    viewer_.Abort();
    ShowProgress();
    // Lets the hidden panel and the disabled button be drawn before the calls below, which may
    // take a while.
    QCoreApplication::processEvents();
    if (CoreHooks.KillThreads) {
        CoreHooks.KillThreads(4);
        CoreHooks.KillThreads(3);
    }
}

void TRegViewForm::FormShow() {
    TDefaultForm::FormShow();
    // Figures of an earlier scan must not show up again, so the progress starts from its defaults,
    // with zeros and hidden panels.
    viewer_.Progress() = TViewerProgress{};
    StatusBar_->clearMessage();
    ShowProgress();
    // If no working panel has come up by the first tick, that tick stops the timer again.
    StatusBarHiderTimer_.start();
    UpdateStatusBar();
    ListView_->setFocus();
}

void TRegViewForm::FormCloseQuery(bool& canClose) {
    canClose = viewer_.CanHide();
    // The base class is asked only when no run is active, so its answer cannot overrule the
    // refusal.
    if (canClose) TDefaultForm::FormCloseQuery(canClose);
}

void TRegViewForm::FormHide() {
    StatusBarHiderTimer_.stop();
    // Clear would refuse during a run, which is why FormCloseQuery keeps the window open until the
    // run has ended. It also tells open custom fix walks that their rows are gone.
    viewer_.Clear();
    TDefaultForm::FormHide();
}
