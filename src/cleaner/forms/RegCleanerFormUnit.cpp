/*
 * Edits the options of a registry scan, starts the scan and passes its events on to the results
 * window. The session owns the options: StoreOptions reads the controls into them before they are
 * used, and ShowOptions writes them back after they change. The form is also the host the session
 * calls during a scan, and it forwards most of those calls to the results window, which it looks
 * up anew each time. The options outlive a hidden window in the session and, with auto-saving on,
 * in a preset file.
 */
#include "RegCleanerFormUnit.h"

#include "CoreUnit.h"
#include "FileToolsUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "RegCleanerResultsFormUnit.h"
#include "ScanReportFormUnit.h"
#include "StringToolsUnit.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <tuple>

namespace {

// The lookup asks for AppObjects.Translator at each call instead of keeping a pointer, so it also
// works with a translator created or replaced later.
TCleanerTexts TranslatedTexts() {
    return TCleanerTexts([](std::string_view slot) -> std::string {
        return AppObjects.Translator ? AppObjects.Translator->LookupString(slot) : std::string();
    });
}

template <class T> T* Named(const char* name, QWidget* parent) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

// The tab title is left empty. Pages are numbered in the order of these calls, and PageChanged
// depends on that order.
QWidget* Page(QTabWidget* pages, const char* name) {
    QWidget* page = Named<QWidget>(name, pages);
    pages->addTab(page, QString());
    return page;
}

// A page of two radio buttons, each explained by a label under it; the
// first is checked.
using TChoice = std::pair<const char*, const char*>;
std::pair<QRadioButton*, QRadioButton*> ChoicePage(QTabWidget* pages, const char* name,
                                                   TChoice first, TChoice second) {
    QWidget* page = Page(pages, name);
    auto* layout = new QVBoxLayout(page);
    std::array<QRadioButton*, 2> buttons{};
    for (std::size_t i = 0; i < 2; ++i) {
        const TChoice& choice = i == 0 ? first : second;
        // The page is the parent, so the two buttons exclude each other but not the buttons of
        // another page.
        buttons[i] = Named<QRadioButton>(choice.first, page);
        layout->addWidget(buttons[i]);
        auto* label = Named<QLabel>(choice.second, page);
        label->setWordWrap(true);
        label->setIndent(20);
        layout->addWidget(label);
    }
    buttons[0]->setChecked(true);
    layout->addStretch(1);
    return {buttons[0], buttons[1]};
}

void FillCheckList(QListWidget* list, const std::vector<std::string>& texts) {
    list->clear();
    for (const std::string& text : texts) {
        auto* item = new QListWidgetItem(ToQString(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item draws a check box only once it has a check state; ShowOptions takes the state
        // away again from header items.
        item->setCheckState(Qt::Unchecked);
    }
}

std::vector<std::string> ItemTexts(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(FromQString(list->item(i)->text()));
    return out;
}

} // namespace

// The session's run mode is the program's.
class TRegCleanerForm::TEnvironmentRunMode : public TRunModeHolder {
  public:
    int RunMode() const override { return Environment.RunMode; }
    void SetRunMode(int mode) override {
        // The cast keeps the low eight bits, so the mode has to lie in 0 to 255; 256 would become
        // 0. The field is written first because the update call after it is to find the new mode.
        Environment.RunMode = static_cast<std::uint8_t>(mode);
        UpdateApplicationRunMode();
    }
};

// The session gets references to results_ and to this form, so results_ is built before it.
// CreateControls already reads the session's options, hence the session comes before the controls.
TRegCleanerForm::TRegCleanerForm(QWidget* parent)
    : TDefaultForm(parent, Qt::Window), results_(TranslatedTexts()),
      runMode_(std::make_unique<TEnvironmentRunMode>()) {
    setObjectName("RegCleanerForm");
    session_ = std::make_unique<TRegCleanerSession>(results_, *this, TranslatedTexts());
    CreateControls();
    CreateActions();
    CreateConnections();
    FormCreated();
}

// The results window holds plain pointers to results_, the session and the ignore list and may
// outlive this form, so it is detached before they go. Passing false avoids creating that window
// just to detach it. The session goes next, while the results and the form it refers to are still
// whole.
TRegCleanerForm::~TRegCleanerForm() {
    if (TRegCleanerResultsForm* form = ResultsForm(false)) form->Attach(nullptr, nullptr, nullptr);
    session_.reset();
}

void TRegCleanerForm::CreateControls() {
    resize(560, 460);
    auto* layout = new QVBoxLayout(this);
    pageControl_ = Named<QTabWidget>("PageControl", this);
    layout->addWidget(pageControl_, 1);

    QWidget* options = Page(pageControl_, "TabSheet1");
    auto* optionsLayout = new QVBoxLayout(options);
    categories_ = Named<QListWidget>("CheckListBox1", options);
    optionsLayout->addWidget(categories_, 1);
    auto* quick = new QHBoxLayout;
    quick->addWidget(Named<QLabel>("Label1", options));
    rdNormal_ = Named<QRadioButton>("rdNormal", options);
    rdDeep_ = Named<QRadioButton>("rdDeep", options);
    // "Neither" is a state of its own: the list decides, not the group.
    rdNormal_->setAutoExclusive(false);
    rdDeep_->setAutoExclusive(false);
    quick->addWidget(rdNormal_);
    quick->addWidget(rdDeep_);
    quick->addStretch(1);
    chkDisableOptz_ = Named<QCheckBox>("chkDisableOptz", options);
    chkDisableOptz_->setVisible(false);
    quick->addWidget(chkDisableOptz_);
    optionsLayout->addLayout(quick);

    std::tie(rdNormalMode_, rdReferenceMode_) = ChoicePage(
        pageControl_, "TabSheet2", {"rdNormalMode", "lblInfo1"}, {"rdReferenceMode", "lblInfo2"});
    std::tie(rdStructured_, rdRaw_) = ChoicePage(
        pageControl_, "TabSheet6", {"rdStructuredResults", "Label2"}, {"rdRawResults", "Label3"});

    QWidget* advanced = Page(pageControl_, "TabSheet3");
    auto* advancedLayout = new QVBoxLayout(advanced);
    advanced_ = Named<QListWidget>("CheckListBox2", advanced);
    advancedLayout->addWidget(advanced_);

    QWidget* search = Page(pageControl_, "TabSheet5");
    auto* searchLayout = new QVBoxLayout(search);
    auto* searchInfo = Named<QLabel>("lblSearchWordsInfo", search);
    searchInfo->setWordWrap(true);
    searchLayout->addWidget(searchInfo);
    searchWords_ = Named<QPlainTextEdit>("memSearchWords", search);
    searchLayout->addWidget(searchWords_, 1);

    QWidget* ignore = Page(pageControl_, "TabSheet4");
    auto* ignoreLayout = new QVBoxLayout(ignore);
    ignoreWords_ = Named<QPlainTextEdit>("memIgnoreWords", ignore);
    ignoreLayout->addWidget(ignoreWords_);

    auto* bottom = new QHBoxLayout;
    auto* presetButtons = new QVBoxLayout;
    presetButtons->setSpacing(0);
    // These two buttons have no member of their own. CreateConnections finds them by the names
    // given here, so a name must be changed in both places.
    for (const char* name : {"SettingsSaveBtn", "RemoveSettingsBtn"}) {
        auto* button = Named<QToolButton>(name, this);
        button->setFixedSize(14, 12);
        presetButtons->addWidget(button);
    }
    bottom->addLayout(presetButtons);
    presets_ = Named<QComboBox>("cmbSavedSettings", this);
    presets_->setMaximumWidth(220);
    presets_->setMinimumWidth(140);
    bottom->addWidget(presets_, 1);
    bottom->addStretch(1);
    startBtn_ = Named<QPushButton>("StartBtn", this);
    cancelBtn_ = Named<QPushButton>("CancelBtn", this);
    startBtn_->setDefault(true);
    bottom->addWidget(startBtn_);
    bottom->addWidget(cancelBtn_);
    layout->addLayout(bottom);

    const TCleanerOptions& o = session_->Options();
    // The lists need their items before ShowOptions, which sets the states of existing items and
    // adds none.
    FillCheckList(categories_, o.CategoryTexts);
    FillCheckList(advanced_, {o.AdvancedTexts.begin(), o.AdvancedTexts.end()});
    ShowOptions();
}

// The hooks are stored under the class name and capture no form: each gets the widget to work on,
// and the cast passes over a widget of another class. They therefore hold no pointer that could
// dangle when this form is destroyed.
void TRegCleanerForm::CreateActions() {
    TFormHooks hooks;
    hooks.SavePreferences = [](QWidget* w, const std::string& file, const std::string& text) {
        if (auto* form = qobject_cast<TRegCleanerForm*>(w)) form->SavePreferences(file, text);
    };
    hooks.LoadPreferences = [](QWidget* w, const std::string& file) {
        if (auto* form = qobject_cast<TRegCleanerForm*>(w)) form->LoadPreferences(file);
    };
    RegisterFormHooks("TRegCleanerForm", std::move(hooks));
}

void TRegCleanerForm::CreateConnections() {
    connect(startBtn_, &QPushButton::clicked, this, &TRegCleanerForm::StartBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &TRegCleanerForm::CancelBtnClick);
    // clicked comes from the user alone, so the setChecked calls in FollowQuickSelect do not set
    // off another quick selection.
    connect(rdNormal_, &QRadioButton::clicked, this, [this] { QuickSelectClick(false); });
    connect(rdDeep_, &QRadioButton::clicked, this, [this] { QuickSelectClick(true); });
    connect(categories_, &QListWidget::itemChanged, this, [this] { FollowQuickSelect(); });
    connect(pageControl_, &QTabWidget::currentChanged, this, &TRegCleanerForm::PageChanged);
    connect(findChild<QToolButton*>("SettingsSaveBtn"), &QToolButton::clicked, this, [this] {
        pageControl_->setFocus();
        dPrefSave(this, presets_);
    });
    connect(findChild<QToolButton*>("RemoveSettingsBtn"), &QToolButton::clicked, this,
            &TRegCleanerForm::RemoveSettingsBtnClick);
    // activated is likewise not emitted by setCurrentIndex, so going back to entry 0 after a
    // removal loads nothing.
    connect(presets_, &QComboBox::activated, this, [this] { dPrefLoad(this, presets_); });
}

void TRegCleanerForm::StoreOptions() {
    TCleanerOptions& o = session_->Options();
    o.CategoryTexts = ItemTexts(categories_);
    // Checked gets one entry per row, headers included, so a row number is its index. A header has
    // no check state, which Qt reports as unchecked, and so stays false.
    o.Checked.assign(o.CategoryTexts.size(), false);
    for (int i = 0; i < categories_->count(); ++i)
        o.Checked[static_cast<std::size_t>(i)] = categories_->item(i)->checkState() == Qt::Checked;
    for (int i = 0; i < kAdvancedOptionCount && i < advanced_->count(); ++i) {
        o.Advanced[static_cast<std::size_t>(i)] = advanced_->item(i)->checkState() == Qt::Checked;
        o.AdvancedTexts[static_cast<std::size_t>(i)] = FromQString(advanced_->item(i)->text());
    }
    // One flag stands for a pair of buttons; ShowOptions sets the second button from its opposite.
    o.NormalMode = rdNormalMode_->isChecked();
    o.Structured = rdStructured_->isChecked();
    o.DisableOptimizations = chkDisableOptz_->isChecked();
    o.IgnoreWords = FromQString(ignoreWords_->toPlainText());
    o.SearchWords = FromQString(searchWords_->toPlainText());
}

void TRegCleanerForm::ShowOptions() {
    const TCleanerOptions& o = session_->Options();
    // Without the blocker the first changed tick would run FollowQuickSelect, whose StoreOptions
    // reads the half-written list back into the options being shown. With three categories to tick
    // and an empty list, row 0 would be set and the other two then stored as off.
    const QSignalBlocker block(categories_);
    for (int i = 0; i < categories_->count(); ++i) {
        // Checked may be shorter than the list; rows beyond its end count as off.
        const bool on = static_cast<std::size_t>(i) < o.Checked.size() &&
                        o.Checked[static_cast<std::size_t>(i)] && !IsHeaderItem(o, i);
        categories_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Header items are never categories.
        if (IsHeaderItem(o, i)) {
            categories_->item(i)->setFlags(Qt::ItemIsEnabled);
            // An invalid value removes the box that setCheckState has just given the header, so
            // this has to come after it.
            categories_->item(i)->setData(Qt::CheckStateRole, QVariant());
        }
    }
    for (int i = 0; i < kAdvancedOptionCount && i < advanced_->count(); ++i)
        advanced_->item(i)->setCheckState(o.Advanced[static_cast<std::size_t>(i)] ? Qt::Checked
                                                                                  : Qt::Unchecked);
    rdNormalMode_->setChecked(o.NormalMode);
    rdReferenceMode_->setChecked(!o.NormalMode);
    rdStructured_->setChecked(o.Structured);
    rdRaw_->setChecked(!o.Structured);
    ignoreWords_->setPlainText(ToQString(o.IgnoreWords));
    searchWords_->setPlainText(ToQString(o.SearchWords));
    // This calls StoreOptions on the same options, so it has to stay last: a control not yet
    // written would put its old content back.
    FollowQuickSelect();
}

void TRegCleanerForm::QuickSelectClick(bool deep) {
    // ShowOptions rewrites all pages, so words typed since the last store would be lost without
    // this call. The clicked button has flipped by itself; ShowOptions ends by setting both quick
    // buttons from the list.
    StoreOptions();
    if (deep)
        SelectDeep(session_->Options());
    else
        SelectNormal(session_->Options());
    ShowOptions();
    categories_->setFocus();
}

// A mix of ticks that matches neither selection turns both buttons off. setChecked(false) can do
// that only because CreateControls has switched off their auto-exclusion.
void TRegCleanerForm::FollowQuickSelect() {
    StoreOptions();
    const TQuickSelect quick = QuickSelectOf(session_->Options());
    rdNormal_->setChecked(quick == TQuickSelect::Normal);
    rdDeep_->setChecked(quick == TQuickSelect::Deep);
}

void TRegCleanerForm::PageChanged(int page) {
    // Indexed by tab in the order CreateControls adds them: 3 is the advanced list, 4 the search
    // words, 5 the ignore words. The two pages of radio buttons, 1 and 2, leave the focus where it
    // is, and so does page -1, which Qt reports when no tab is current.
    QWidget* focus[] = {categories_, nullptr, nullptr, advanced_, searchWords_, ignoreWords_};
    if (page >= 0 && page < 6 && focus[page]) focus[page]->setFocus();
}

// Reached through the hook of CreateActions. The leading :: is needed, because the plain name
// would find this member and not the free function.
void TRegCleanerForm::SavePreferences(const std::string& file, const std::string& description) {
    StoreOptions();
    ::SavePreferences(session_->Options(), file, description, DateTimeNow());
}

void TRegCleanerForm::LoadPreferences(const std::string& file) {
    // Stored first, so that an option the file leaves untouched keeps the user's present input and
    // not an older state.
    StoreOptions();
    ::LoadPreferences(session_->Options(), file);
    ShowOptions();
}

void TRegCleanerForm::RemoveSettingsBtnClick() {
    pageControl_->setFocus();
    const int entry = presets_->currentIndex();
    // Entry 0 is the one the box returns to after a removal, and -1 means nothing is selected;
    // neither can be removed.
    if (entry <= 0) return;
    // Read before removeItem, after which the box shows another entry. The question and the search
    // for the file both go by this text.
    const std::string description = FromQString(presets_->currentText());
    if (AppObjects.Messaging->AskQuestion(
            this, FormatNumbered(Translation(lng::PreferenceSaving, 3), description), false,
            kIdNo) != kIdYes)
        return;
    const std::string file = FindPresetFile(PresetFolder("RegCleaner"), description);
    presets_->removeItem(entry);
    // The entry is gone from the box even when no file was found for it.
    if (!file.empty() && SafeFileExists(file)) SafeDeleteFile(file);
    presets_->setCurrentIndex(0);
}

std::string TRegCleanerForm::AutoPresetFile() const {
    return Environment.ConfigDir + "Preferences\\RegCleaner.dat";
}

void TRegCleanerForm::FormShow() {
    TDefaultForm::FormShow();
    chkDisableOptz_->setVisible(Environment.DebugMode != 0);
    TCleanerOptions& o = session_->Options();
    // The advanced options and the ignore words start blank at each showing unless the automatic
    // preset brings them back; the other options carry over from the last one.
    o.Advanced = {};
    o.IgnoreWords.clear();
    TSettingsManager* settings = AppObjects.Settings.get();
    if (settings && settings->ReadBool("PrefSaving", "AutoSaving", "Enabled", true) &&
        SafeFileExists(AutoPresetFile()))
        ::LoadPreferences(o, AutoPresetFile());
    // Until here the controls still hold the old values, so nothing that calls StoreOptions may
    // come between loading and this call.
    ShowOptions();
    InitPresetControls(this);
    AttachResultsForm();
    pageControl_->setCurrentIndex(0);
    categories_->setFocus();
}

void TRegCleanerForm::FormHide() {
    // Done even with auto-saving off, since the next FormShow fills the controls from the
    // session's options.
    StoreOptions();
    TSettingsManager* settings = AppObjects.Settings.get();
    // An empty ConfigDir would turn the preset path into the relative
    // "Preferences\RegCleaner.dat", so nothing is saved then. A setting that is absent counts as
    // enabled.
    if (settings && settings->ReadBool("PrefSaving", "AutoSaving", "Enabled", true) &&
        !Environment.ConfigDir.empty()) {
        ::SavePreferences(session_->Options(), AutoPresetFile(), "AutoSave", DateTimeNow());
    }
    TDefaultForm::FormHide();
}

void TRegCleanerForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape) {
        CancelBtnClick();
        return;
    }
    TDefaultForm::FormKeyDown(key, shift);
}

void TRegCleanerForm::CancelBtnClick() {
    pageControl_->setFocus();
    close();
}

// With `create` false this only looks for a window that exists. The result is null when there is
// none or it has another class, so callers have to test it.
TRegCleanerResultsForm* TRegCleanerForm::ResultsForm(bool create) {
    if (create && !FormExistsById(formid::RegCleanerResults))
        CreateFormById(formid::RegCleanerResults);
    return qobject_cast<TRegCleanerResultsForm*>(FormById(formid::RegCleanerResults));
}

// Runs at each showing and each start, so a results window created in between gets its pointers
// too. The ignore list is made once, as soon as a configuration folder is known; this form owns
// it, and the session and the window borrow it. Without a folder both are given null.
TRegCleanerResultsForm* TRegCleanerForm::AttachResultsForm() {
    if (!ignoreList_ && !Environment.ConfigDir.empty())
        ignoreList_ = std::make_unique<TIgnoreListHandler>(Environment.ConfigDir, 3,
                                                           Translation(lng::RegistryData, 1));
    session_->SetIgnoreList(ignoreList_.get());
    TRegCleanerResultsForm* form = ResultsForm(true);
    if (form) form->Attach(&results_, session_.get(), ignoreList_.get());
    return form;
}

void TRegCleanerForm::StartBtnClick() {
    // Start pumps messages: a click that arrives meanwhile starts nothing.
    if (starting_) return;
    // Set and cleared outside StartScan, so its early returns clear the flag as well.
    starting_ = true;
    StartScan();
    starting_ = false;
}

void TRegCleanerForm::StartScan() {
    pageControl_->setFocus();
    StoreOptions();
    TRegCleanerResultsForm* form = AttachResultsForm();
    if (!form) return;
    // The context is copied, changed and put back, so the fields not named here keep their values.
    TResultsRunContext context = results_.Context();
    context.BackupDir = Environment.BackupDir;
    context.Caption = FromQString(form->windowTitle());
    results_.SetContext(context);
    TScanOptions base;
    base.DateFormat = ReadDateFormat();
    base.SettingsDir = Environment.ConfigDir;
    if (AppObjects.Settings)
        base.DisplayMode = AppObjects.Settings->ReadInteger("RegCleaner", "Abbreviate", "Mode", 1);
    // Start takes no arguments: the scan options, the settings and the run mode must be in the
    // session before it.
    session_->SetBaseScanOptions(base);
    session_->SetSettings(AppObjects.Settings.get());
    session_->SetRunMode(runMode_.get());
    if (!session_->Start()) return;
    ShowOptions();
}

bool TRegCleanerForm::PermissionGranted() {
    // The qualified name calls the other class's function directly; the plain name would call this
    // one again without end.
    return TResultsRunHost::PermissionGranted();
}

void TRegCleanerForm::ShowStartErrors(const std::vector<TInputError>& errors) {
    std::vector<TErrorListEntry> entries;
    for (const TInputError& e : errors)
        entries.push_back({e.Text, findChild<QWidget*>(ToQString(e.Control))});
    AppObjects.Messaging->ShowErrorList(this, Translation(lng::InsufficientInput, 1), entries);
}

bool TRegCleanerForm::Confirm(const std::string& text) {
    // Anything but kIdYes counts as a refusal.
    return AppObjects.Messaging->AskQuestion(this, text, false, kIdYes) == kIdYes;
}

bool TRegCleanerForm::TargetVisible() {
    TRegCleanerResultsForm* form = ResultsForm(false);
    // Structured results go to the results window, raw ones to the registry viewer; the option
    // decides whose visibility counts.
    return session_->Options().Structured ? form && form->isVisible()
                                          : FormVisibleById(formid::RegView);
}

void TRegCleanerForm::ScanStarted(int threads) {
    TRegCleanerResultsForm* form = ResultsForm(false);
    if (!form) return;
    // The window learns the number of threads before it is shown. This form may then close itself,
    // by default even without a settings object, but the session goes on calling it, so closing
    // must not destroy it.
    form->ScanStarted(threads);
    ShowFormById(formid::RegCleanerResults, -1);
    if (!AppObjects.Settings ||
        AppObjects.Settings->ReadBool("Interface", "Settings", "ToolFormAutoHide", true))
        close();
}

void TRegCleanerForm::CountersChanged(int keys, int values) {
    // The window is looked up for each call because it may be gone before the scan ends; the
    // counts are dropped then.
    if (TRegCleanerResultsForm* form = ResultsForm(false)) form->CountersChanged(keys, values);
}

void TRegCleanerForm::ThreadFinished(int running) {
    if (TRegCleanerResultsForm* form = ResultsForm(false)) form->ThreadFinished(running);
}

void TRegCleanerForm::ShowNotice(const std::string& text) {
    // Shown over the results window, since this one may have closed itself in ScanStarted.
    AppObjects.Messaging->ShowNotice(ResultsForm(false), text);
}

// The flag is ignored: a scan ends the same way here for either value. With aoNoPopUp set, the
// results window is updated but not brought to the front.
void TRegCleanerForm::ScanEnded(bool) {
    TRegCleanerResultsForm* form = ResultsForm(false);
    if (!form) return;
    form->ScanEnded();
    if (!session_->Options().Advanced[aoNoPopUp]) {
        form->raise();
        form->activateWindow();
    }
}

void TRegCleanerForm::ShowReport(const TScanReport& report) {
    CreateFormById(formid::ScanReport);
    if (auto* form = qobject_cast<TScanReportForm*>(FormById(formid::ScanReport))) {
        // The report is handed over before the window is shown; if the window could not be
        // created, the cast gives null and the report is dropped.
        form->ShowReport(report);
        ShowFormById(formid::ScanReport, formid::RegCleanerResults);
    }
}

int TRegCleanerForm::AskBackupMode() {
    TRegCleanerResultsForm* form = ResultsForm(false);
    // With no results window there is nowhere to ask, and the answer is 0.
    return form ? form->AskBackupMode() : 0;
}

void TRegCleanerForm::ShowInputErrors(const std::vector<std::string>& errors) {
    if (TRegCleanerResultsForm* form = ResultsForm(false)) form->ShowInputErrors(errors);
}

void TRegCleanerForm::ShowError(const std::string& text) {
    AppObjects.Messaging->ShowError(ResultsForm(false), text);
}

void TRegCleanerForm::ShowSummary(const std::string& text) {
    AppObjects.Messaging->ShowInfo(ResultsForm(false), text);
}

void TRegCleanerForm::Progress(int position, int max) {
    if (TRegCleanerResultsForm* form = ResultsForm(false)) form->Progress(position, max);
}

void TRegCleanerForm::KeepAlive() {
    // Pending events are handled in the middle of a run, so slots of this form can run inside it.
    // For the start button the starting_ flag keeps such a click from starting a second scan while
    // the first is still being started.
    QCoreApplication::processEvents();
}
