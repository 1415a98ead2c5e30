/*
 * Shows one result node at a time with four ways to treat it, and passes the user's input on to
 * the walk, which holds the state. Most handlers change walk_ and then call Refresh, which takes a
 * new view from the walk and rewrites the controls. While it writes, updating_ is set, so the
 * signals of those writes are not taken for user input. Showing the window starts the walk and
 * hiding it tells the walk; the walk can hide the window in turn through its close callback.
 */
#include "CustFixForm2Unit.h"

#include "FileNameParts.h"
#include "FormControls.h"
#include "Programs.h"
#include "QtText.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

// host_ gets this window, so the questions and messages of Apply appear over it. The controls must
// exist before the layout and the connections use them, and FormCreated comes last, when the whole
// form stands.
TCustFixForm2::TCustFixForm2(TCleanerResults& results, TResultsObserverList& observers,
                             TIgnoreListHandler* ignoreList, QWidget* parent)
    : TDefaultForm(parent), walk_(results, observers, ignoreList, ShellSlotText), host_(this) {
    setObjectName("CustFixForm2");
    CreateControls();
    CreateLayout();
    CreateConnections();
    FormCreated();
}

TCustFixForm2::~TCustFixForm2() = default;

void TCustFixForm2::CreateControls() {
    edtErrorDesc_ = NamedControl<QLineEdit>(this, "edtErrorDesc");
    edtRegistryData_ = NamedControl<QLineEdit>(this, "edtRegistryData");
    edtCurKey_ = NamedControl<QLineEdit>(this, "edtCurKey");
    edtCurFileReference_ = NamedControl<QLineEdit>(this, "edtCurFileReference");
    for (QLineEdit* e : {edtErrorDesc_, edtRegistryData_, edtCurKey_, edtCurFileReference_})
        e->setReadOnly(true);
    BrowseBtn1_ = NamedControl<QPushButton>(this, "BrowseBtn1");
    BrowseBtn2_ = NamedControl<QPushButton>(this, "BrowseBtn2");
    gbAction_ = NamedControl<QGroupBox>(this, "gbAction");
    rdAutofix_ = NamedControl<QRadioButton>(gbAction_, "rdAutofix");
    rdManualFix_ = NamedControl<QRadioButton>(gbAction_, "rdManualFix");
    memManualFix_ = NamedControl<QPlainTextEdit>(gbAction_, "memManualFix");
    rdDelete_ = NamedControl<QRadioButton>(gbAction_, "rdDelete");
    rdIgnore_ = NamedControl<QRadioButton>(gbAction_, "rdIgnore");
    ApplyBtn_ = NamedControl<QPushButton>(gbAction_, "ApplyBtn");
    PrevBtn_ = NamedControl<QPushButton>(this, "PrevBtn");
    NextBtn_ = NamedControl<QPushButton>(this, "NextBtn");
    CloseBtn_ = NamedControl<QPushButton>(this, "CloseBtn");
    StatusBar_ = NamedControl<QStatusBar>(this, "StatusBar");
    StatusBar_->setSizeGripEnabled(false);
}

void TCustFixForm2::CreateLayout() {
    resize(600, 440);
    auto* top = NamedControl<QWidget>(this, "TopPanel");
    auto* edits = new QGridLayout(top);
    edits->setContentsMargins(0, 0, 0, 0);
    // The position in this array is the grid row: the key lands in row 2 and the file reference in
    // row 3, where the two browse buttons are added below. Reordering the rows means moving the
    // buttons too.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"lblErrorDesc", edtErrorDesc_},
        {"lblRegistryData", edtRegistryData_},
        {"lblCurKey", edtCurKey_},
        {"lblCurFileReference", edtCurFileReference_}};
    int r = 0;
    for (const auto& [name, edit] : rows) {
        auto* label = NamedControl<QLabel>(top, name);
        label->setBuddy(edit);
        edits->addWidget(label, r, 0);
        edits->addWidget(edit, r, 1);
        ++r;
    }
    edits->addWidget(BrowseBtn1_, 2, 2);
    edits->addWidget(BrowseBtn2_, 3, 2);
    edits->setColumnStretch(1, 1);
    for (QPushButton* b : {BrowseBtn1_, BrowseBtn2_})
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance("....") + 16);

    auto* group = new QVBoxLayout(gbAction_);
    group->addWidget(rdAutofix_);
    group->addWidget(rdManualFix_);
    group->addWidget(memManualFix_, 1);
    group->addWidget(rdDelete_);
    group->addWidget(rdIgnore_);
    auto* apply = new QHBoxLayout;
    apply->addStretch();
    apply->addWidget(ApplyBtn_);
    group->addLayout(apply);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrevBtn_);
    buttons->addWidget(NextBtn_);
    buttons->addStretch();
    buttons->addWidget(CloseBtn_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(gbAction_, 1);
    main->addLayout(buttons);
    main->addWidget(StatusBar_);
}

void TCustFixForm2::CreateConnections() {
    // A switch makes two buttons emit toggled, the one going off and the one coming on; only the
    // second is passed on, so one switch gives one ChoiceClicked.
    for (QRadioButton* b : {rdAutofix_, rdManualFix_, rdDelete_, rdIgnore_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ChoiceClicked();
        });
    // textChanged is also emitted by setPlainText, so the text Refresh writes would come back here
    // as typed text without the updating_ test.
    connect(memManualFix_, &QPlainTextEdit::textChanged, this, [this] {
        if (updating_) return;
        walk_.SetManualText(FromQString(memManualFix_->toPlainText()));
        Refresh();
    });
    connect(ApplyBtn_, &QPushButton::clicked, this, &TCustFixForm2::ApplyBtnClick);
    connect(PrevBtn_, &QPushButton::clicked, this, [this] {
        walk_.Prev();
        Refresh();
    });
    connect(NextBtn_, &QPushButton::clicked, this, [this] {
        walk_.Next();
        Refresh();
    });
    connect(CloseBtn_, &QPushButton::clicked, this, &QWidget::close);
    connect(BrowseBtn1_, &QPushButton::clicked, this,
            [this] { OpenRegistryEditorAt(walk_.RegistryEditorKey()); });
    connect(BrowseBtn2_, &QPushButton::clicked, this, [this] {
        // The folder of the shown reference is opened, not the file itself. A failure is reported
        // only while a messaging object exists.
        const std::string reference = FromQString(edtCurFileReference_->text());
        if (win::OpenOnHost(ExtractFilePath(reference)).Error != 0 && AppObjects.Messaging)
            AppObjects.Messaging->ShowError(this, Translation(lng::ErrorMessages, 20));
    });
    // Every node handled, or the tree cleared (a new scan): the window goes.
    walk_.SetOnClose([this] { hide(); });
}

// The buttons share gbAction_ as parent, so Qt keeps them exclusive and at most one pair matches.
// No Refresh follows: the other controls keep what they show until the next one.
void TCustFixForm2::ChoiceClicked() {
    if (updating_) return;
    const std::pair<QRadioButton*, int> choices[] = {{rdAutofix_, cfcAutomatic},
                                                     {rdManualFix_, cfcManual},
                                                     {rdDelete_, cfcDelete},
                                                     {rdIgnore_, cfcIgnore}};
    for (const auto& [button, choice] : choices)
        if (button->isChecked()) walk_.SetChoice(choice);
}

void TCustFixForm2::Refresh() {
    const TCustomFixNodesView view = walk_.Refresh();
    // Stays set over all the writes below, since setPlainText and setChecked emit the same signals
    // as typing and clicking.
    updating_ = true;
    PrevBtn_->setEnabled(view.PrevEnabled);
    NextBtn_->setEnabled(view.NextEnabled);
    PrevBtn_->setVisible(view.PrevNextVisible);
    NextBtn_->setVisible(view.PrevNextVisible);
    ShowEditText(edtErrorDesc_, view.ErrorDescription);
    ShowEditText(edtRegistryData_, view.RegistryData);
    ShowEditText(edtCurKey_, view.Key);
    ShowEditText(edtCurFileReference_, view.FileReference);
    BrowseBtn1_->setEnabled(view.KeyBrowsable);
    BrowseBtn2_->setEnabled(view.ReferenceBrowsable);
    rdAutofix_->setEnabled(view.Fixable);
    rdManualFix_->setEnabled(view.Fixable);
    memManualFix_->setEnabled(view.Fixable);
    const QString manual = ToQString(view.ManualText);
    // This also runs after each keystroke in the memo. Writing an equal text again would send the
    // cursor back to the start and drop the undo history.
    if (memManualFix_->toPlainText() != manual) memManualFix_->setPlainText(manual);
    QRadioButton* checked[] = {rdAutofix_, rdManualFix_, rdDelete_, rdIgnore_};
    // The choice is the index into the array: 2 checks rdDelete_. A number outside 0 to 3 leaves
    // the buttons as they are. ChoiceClicked maps the other way by the cfc constants, so both
    // orders have to agree.
    if (view.Choice >= 0 && view.Choice < 4) checked[view.Choice]->setChecked(true);
    StatusBar_->showMessage(ToQString(view.StatusText));
    updating_ = false;
}

void TCustFixForm2::ApplyBtnClick() {
    // Applying can end the walk, and its close callback then hides this window; a hidden window is
    // not refreshed.
    walk_.Apply(host_);
    if (isVisible()) Refresh();
}

void TCustFixForm2::FormShow() {
    TDefaultForm::FormShow();
    // The walk has to start before Refresh, which shows whatever node the walk stands on.
    walk_.Start();
    Refresh();
}

void TCustFixForm2::FormHide() {
    TDefaultForm::FormHide();
    // The next FormShow starts the walk again with Start.
    walk_.Hide();
}
