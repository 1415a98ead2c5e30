#pragma once
// Form 122: the custom fix window of the results tree. It shows the walk
// over result nodes (TCustomFixNodes) and applies the checked choice to the
// current one. GUI thread only.
#include "CustomFixNodes.h"
#include "DefaultActionsUnit.h"
#include "WindowRunHost.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

class TCustFixForm2 : public TDefaultForm {
    Q_OBJECT
  public:
    // The results tree, its observer list and the registry ignore list the
    // scans read (may be null).
    TCustFixForm2(TCleanerResults& results, TResultsObserverList& observers,
                  TIgnoreListHandler* ignoreList, QWidget* parent = nullptr);
    ~TCustFixForm2() override;

    TCustomFixNodes& Walk() { return walk_; }
    void Refresh();

  protected:
    void FormShow() override;
    void FormHide() override;

  private:
    void CreateControls();
    void CreateLayout();
    void CreateConnections();
    void ApplyBtnClick();
    void ChoiceClicked();

    TCustomFixNodes walk_;
    TWindowRunHost<TResultsRunHost> host_;
    bool updating_ = false;

    QLineEdit *edtErrorDesc_, *edtRegistryData_, *edtCurKey_, *edtCurFileReference_;
    QPushButton *BrowseBtn1_, *BrowseBtn2_, *ApplyBtn_, *PrevBtn_, *NextBtn_, *CloseBtn_;
    QGroupBox* gbAction_;
    QRadioButton *rdAutofix_, *rdManualFix_, *rdDelete_, *rdIgnore_;
    QPlainTextEdit* memManualFix_;
    QStatusBar* StatusBar_;
};
