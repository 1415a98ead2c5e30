/*
 * Shows one row of the registry viewer at a time, with its data now and the data the chosen fix
 * would leave, and lets the user pick the fix. Input goes to walk_ first; UpdateFixPreview then
 * redraws the controls from the walk's view, with updating_ set so that its own writes do not
 * count as input. Window and walk end together: hiding the window closes an open walk, and a walk
 * that closes hides the window through its callback.
 */
#include "CustFixFormUnit.h"

#include "FormControls.h"
#include "InfoToolsUnit.h"
#include "QtText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Called once, by the constructor. The cache pointer is borrowed, so the cache must live as long
// as walk_ uses it, and the drive letters are those found when the form was built.
TMovedTargetPlaces FixPlaces() {
    TMovedTargetPlaces places;
    places.Cache = AppObjects.FileCache.get();
    places.DriveLetters = FixedDriveLetters(1);
    return places;
}

} // namespace

TCustFixForm::TCustFixForm(QWidget* parent)
    : TDefaultForm(parent), walk_(FixPlaces(), ShellSlotText), host_(this) {
    setObjectName("CustFixForm");
    CreateControls();
    CreateLayout();
    CreateConnections();
    FormCreated();
}

TCustFixForm::~TCustFixForm() = default;

void TCustFixForm::CreateControls() {
    lblDataLocation_ = NamedControl<QLabel>(this, "lblDataLocation");
    lblDataNow_ = NamedControl<QLabel>(this, "lblDataNow");
    lblFixedData_ = NamedControl<QLabel>(this, "lblFixedData");
    edtDataLocation_ = NamedControl<QLineEdit>(this, "edtDataLocation");
    edtDataNow_ = NamedControl<QLineEdit>(this, "edtDataNow");
    edtDataAfter_ = NamedControl<QLineEdit>(this, "edtDataAfter");
    for (QLineEdit* e : {edtDataLocation_, edtDataNow_, edtDataAfter_})
        e->setReadOnly(true);
    lblDataLocation_->setBuddy(edtDataLocation_);
    lblDataNow_->setBuddy(edtDataNow_);
    lblFixedData_->setBuddy(edtDataAfter_);
    gbAction_ = NamedControl<QGroupBox>(this, "gbAction");
    rdAutoFix_ = NamedControl<QRadioButton>(gbAction_, "rdAutoFix");
    rdSelectFix_ = NamedControl<QRadioButton>(gbAction_, "rdSelectFix");
    lstFixOptions_ = NamedControl<QListWidget>(gbAction_, "lstFixOptions");
    // Room for about four lines of text. This also raises the form's minimumSizeHint, which
    // FormShow uses as the lower bound of the window size.
    lstFixOptions_->setMinimumHeight(lstFixOptions_->fontMetrics().height() * 4);
    rdManualFix_ = NamedControl<QRadioButton>(gbAction_, "rdManualFix");
    edtManualFix_ = NamedControl<QLineEdit>(gbAction_, "edtManualFix");
    rdDelete_ = NamedControl<QRadioButton>(gbAction_, "rdDelete");
    rdIgnore_ = NamedControl<QRadioButton>(gbAction_, "rdIgnore");
    OKBtn_ = NamedControl<QPushButton>(gbAction_, "OKBtn");
    RegEditBtn_ = NamedControl<QPushButton>(this, "RegEditBtn");
    CloseBtn_ = NamedControl<QPushButton>(this, "CloseBtn");
    PrevBtn_ = NamedControl<QPushButton>(this, "PrevBtn");
    NextBtn_ = NamedControl<QPushButton>(this, "NextBtn");
}

void TCustFixForm::CreateLayout() {
    resize(560, 420);
    auto* edits = new QGridLayout;
    edits->addWidget(lblDataLocation_, 0, 0);
    edits->addWidget(edtDataLocation_, 0, 1);
    edits->addWidget(lblDataNow_, 1, 0);
    edits->addWidget(edtDataNow_, 1, 1);
    edits->addWidget(lblFixedData_, 2, 0);
    edits->addWidget(edtDataAfter_, 2, 1);
    edits->setColumnStretch(1, 1);

    auto* group = new QVBoxLayout(gbAction_);
    group->addWidget(rdAutoFix_);
    group->addWidget(rdSelectFix_);
    group->addWidget(lstFixOptions_, 1);
    group->addWidget(rdManualFix_);
    group->addWidget(edtManualFix_);
    group->addWidget(rdDelete_);
    group->addWidget(rdIgnore_);
    auto* ok = new QHBoxLayout;
    ok->addStretch();
    ok->addWidget(OKBtn_);
    group->addLayout(ok);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrevBtn_);
    buttons->addWidget(NextBtn_);
    buttons->addStretch();
    buttons->addWidget(RegEditBtn_);
    buttons->addWidget(CloseBtn_);

    auto* main = new QVBoxLayout(this);
    main->addLayout(edits);
    main->addWidget(gbAction_, 1);
    main->addLayout(buttons);
}

void TCustFixForm::CreateConnections() {
    for (QRadioButton* r : {rdAutoFix_, rdSelectFix_, rdManualFix_, rdDelete_, rdIgnore_})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ChoiceClicked();
        });
    // Clearing and refilling the list in UpdateFixPreview moves the current row too; the updating_
    // test keeps such a move from choosing a candidate.
    connect(lstFixOptions_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (updating_) return;
        walk_.SelectCandidate(row);
        UpdateFixPreview();
    });
    // textEdited is emitted for the user's typing but not for setText, so this handler needs no
    // updating_ test.
    connect(edtManualFix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        walk_.SetManualText(FromQString(text));
        UpdateFixPreview();
    });
    connect(OKBtn_, &QPushButton::clicked, this, &TCustFixForm::OKBtnClick);
    connect(CloseBtn_, &QPushButton::clicked, this, &TCustFixForm::CloseBtnClick);
    connect(RegEditBtn_, &QPushButton::clicked, this, &TCustFixForm::RegEditBtnClick);
    connect(PrevBtn_, &QPushButton::clicked, this, [this] {
        walk_.Prev();
        UpdateFixPreview();
    });
    connect(NextBtn_, &QPushButton::clicked, this, [this] {
        walk_.Next();
        UpdateFixPreview();
    });
    // The walk closes when its rows are all handled or the viewer's list is
    // cleared (a new scan): the window goes with it.
    walk_.SetOnClose([this] { hide(); });
}

void TCustFixForm::ChoiceClicked() {
    if (updating_) return;
    const std::pair<QRadioButton*, int> choices[] = {{rdAutoFix_, rfcAutomatic},
                                                     {rdSelectFix_, rfcSelect},
                                                     {rdManualFix_, rfcManual},
                                                     {rdDelete_, rfcDelete},
                                                     {rdIgnore_, rfcIgnore}};
    for (const auto& [button, choice] : choices)
        if (button->isChecked()) walk_.SetChoice(choice);
    // The edit may already hold text when the manual choice is made, and no textEdited comes for
    // it, so it is handed over together with the choice. Later typing reaches the walk through the
    // edit's own handler.
    if (rdManualFix_->isChecked()) walk_.SetManualText(FromQString(edtManualFix_->text()));
    UpdateFixPreview();
}

void TCustFixForm::UpdateFixPreview() {
    const TCustomFixRowsView view = walk_.View();
    updating_ = true;
    ShowEditText(edtDataLocation_, view.DataLocation);
    ShowEditText(edtDataNow_, view.DataNow);
    ShowEditText(edtDataAfter_, view.DataAfter);
    QStringList candidates;
    for (const std::string& c : view.Candidates)
        candidates << ToQString(c);
    QStringList listed;
    for (int i = 0; i < lstFixOptions_->count(); ++i)
        listed << lstFixOptions_->item(i)->text();
    // The list is refilled only if it differs, because clear() would lose the selected row. With A
    // and B listed and A and B in the view, a click on B or a keystroke in the manual edit leaves
    // the selection and the typed text alone; with only C in the view, the list is rebuilt and the
    // manual text starts over.
    if (listed != candidates) {
        lstFixOptions_->clear();
        lstFixOptions_->addItems(candidates);
        // A new row: the manual text starts from its data now.
        edtManualFix_->setText(ToQString(walk_.DataNow()));
        walk_.SetManualText(walk_.DataNow());
    }
    QRadioButton* checked[] = {rdAutoFix_, rdSelectFix_, rdManualFix_, rdDelete_, rdIgnore_};
    // The choice is the index into the array, so 3 checks rdDelete_; a number outside 0 to 4
    // changes no button. The order has to agree with the rfc constants ChoiceClicked sends.
    if (view.Choice >= 0 && view.Choice < 5) checked[view.Choice]->setChecked(true);
    rdAutoFix_->setEnabled(view.AutomaticEnabled);
    rdSelectFix_->setEnabled(view.SelectEnabled);
    lstFixOptions_->setEnabled(view.OptionsEnabled);
    edtManualFix_->setEnabled(view.ManualEditEnabled);
    PrevBtn_->setEnabled(view.PrevEnabled);
    NextBtn_->setEnabled(view.NextEnabled);
    PrevBtn_->setVisible(view.PrevNextVisible);
    NextBtn_->setVisible(view.PrevNextVisible);
    OKBtn_->setEnabled(view.OkEnabled);
    updating_ = false;
}

void TCustFixForm::FormShow() {
    TDefaultForm::FormShow();
    // A stored or centred size never squeezes the action group.
    resize(size().expandedTo(minimumSizeHint()));
    walk_.Start();
    // An empty list differs from the options of any row that has some, so UpdateFixPreview fills
    // it and resets the manual text even when the last showing ended on the same options.
    lstFixOptions_->clear();
    UpdateFixPreview();
    edtDataLocation_->setFocus();
}

void TCustFixForm::FormHide() {
    TDefaultForm::FormHide();
    // The walk may have closed already, through CloseBtnClick or by itself, and is not closed a
    // second time.
    if (walk_.Open()) walk_.Close();
}

// A key set to 0 is used up: the base handler still runs but no longer sees it. Return and Enter
// act as the OK button and are swallowed even while that button is disabled.
void TCustFixForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape) {
        CloseBtn_->click();
        key = 0;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (OKBtn_->isEnabled()) OKBtn_->click();
        key = 0;
    }
    TDefaultForm::FormKeyDown(key, shift);
}

void TCustFixForm::OKBtnClick() {
    // UpdateFixPreview may disable OKBtn_. With the focus already on an edit that stays enabled,
    // Qt has no need to pass it on to some other control.
    edtDataLocation_->setFocus();
    walk_.Ok(host_);
    // After the last row the walk is closed and has no view worth drawing.
    if (walk_.Open()) UpdateFixPreview();
}

void TCustFixForm::CloseBtnClick() {
    if (walk_.Open()) walk_.Close();
    // Called in any case, so the button also works when no walk is open.
    hide();
}

void TCustFixForm::RegEditBtnClick() {
    edtDataLocation_->setFocus();
    // The key is the location text as shown, so the editor opens at the row the user sees.
    OpenRegistryEditorAt(FromQString(edtDataLocation_->text()));
}
