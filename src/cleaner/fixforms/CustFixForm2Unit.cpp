#include "CustFixForm2Unit.h"

#include "FileNameParts.h"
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

namespace {

template <class T> T* Named(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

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
    edtErrorDesc_ = Named<QLineEdit>(this, "edtErrorDesc");
    edtRegistryData_ = Named<QLineEdit>(this, "edtRegistryData");
    edtCurKey_ = Named<QLineEdit>(this, "edtCurKey");
    edtCurFileReference_ = Named<QLineEdit>(this, "edtCurFileReference");
    for (QLineEdit* e : {edtErrorDesc_, edtRegistryData_, edtCurKey_, edtCurFileReference_})
        e->setReadOnly(true);
    BrowseBtn1_ = Named<QPushButton>(this, "BrowseBtn1");
    BrowseBtn2_ = Named<QPushButton>(this, "BrowseBtn2");
    gbAction_ = Named<QGroupBox>(this, "gbAction");
    rdAutofix_ = Named<QRadioButton>(gbAction_, "rdAutofix");
    rdManualFix_ = Named<QRadioButton>(gbAction_, "rdManualFix");
    memManualFix_ = Named<QPlainTextEdit>(gbAction_, "memManualFix");
    rdDelete_ = Named<QRadioButton>(gbAction_, "rdDelete");
    rdIgnore_ = Named<QRadioButton>(gbAction_, "rdIgnore");
    ApplyBtn_ = Named<QPushButton>(gbAction_, "ApplyBtn");
    PrevBtn_ = Named<QPushButton>(this, "PrevBtn");
    NextBtn_ = Named<QPushButton>(this, "NextBtn");
    CloseBtn_ = Named<QPushButton>(this, "CloseBtn");
    StatusBar_ = Named<QStatusBar>(this, "StatusBar");
    StatusBar_->setSizeGripEnabled(false);
}

void TCustFixForm2::CreateLayout() {
    resize(600, 440);
    auto* top = Named<QWidget>(this, "TopPanel");
    auto* edits = new QGridLayout(top);
    edits->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"lblErrorDesc", edtErrorDesc_},
        {"lblRegistryData", edtRegistryData_},
        {"lblCurKey", edtCurKey_},
        {"lblCurFileReference", edtCurFileReference_}};
    int r = 0;
    for (const auto& [name, edit] : rows) {
        auto* label = Named<QLabel>(top, name);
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
    for (QRadioButton* b : {rdAutofix_, rdManualFix_, rdDelete_, rdIgnore_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ChoiceClicked();
        });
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
        const std::string reference = FromQString(edtCurFileReference_->text());
        if (win::OpenOnHost(ExtractFilePath(reference)).Error != 0 && AppObjects.Messaging)
            AppObjects.Messaging->ShowError(this, Translation(lng::ErrorMessages, 20));
    });
    // Every node handled, or the tree cleared (a new scan): the window goes.
    walk_.SetOnClose([this] { hide(); });
}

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
    updating_ = true;
    PrevBtn_->setEnabled(view.PrevEnabled);
    NextBtn_->setEnabled(view.NextEnabled);
    PrevBtn_->setVisible(view.PrevNextVisible);
    NextBtn_->setVisible(view.PrevNextVisible);
    edtErrorDesc_->setText(ToQString(view.ErrorDescription));
    edtRegistryData_->setText(ToQString(view.RegistryData));
    edtCurKey_->setText(ToQString(view.Key));
    edtCurFileReference_->setText(ToQString(view.FileReference));
    BrowseBtn1_->setEnabled(view.KeyBrowsable);
    BrowseBtn2_->setEnabled(view.ReferenceBrowsable);
    rdAutofix_->setEnabled(view.Fixable);
    rdManualFix_->setEnabled(view.Fixable);
    memManualFix_->setEnabled(view.Fixable);
    const QString manual = ToQString(view.ManualText);
    if (memManualFix_->toPlainText() != manual) memManualFix_->setPlainText(manual);
    QRadioButton* checked[] = {rdAutofix_, rdManualFix_, rdDelete_, rdIgnore_};
    if (view.Choice >= 0 && view.Choice < 4) checked[view.Choice]->setChecked(true);
    StatusBar_->showMessage(ToQString(view.StatusText));
    updating_ = false;
}

void TCustFixForm2::ApplyBtnClick() {
    walk_.Apply(host_);
    if (isVisible()) Refresh();
}

void TCustFixForm2::FormShow() {
    TDefaultForm::FormShow();
    walk_.Start();
    Refresh();
}

void TCustFixForm2::FormHide() {
    TDefaultForm::FormHide();
    walk_.Hide();
}
