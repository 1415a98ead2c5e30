#pragma once
// Form 89: the custom fix window of the registry viewer. It shows the walk
// over the viewer's rows (TCustomFixRows) and hands each choice to it.
// GUI thread only.
#include "CustomFixRows.h"
#include "DefaultActionsUnit.h"
#include "WindowRunHost.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class TCustFixForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TCustFixForm(QWidget* parent = nullptr);
    ~TCustFixForm() override;

    // The walk the viewer hands its rows to (TRegistryViewer::PrepareCustomFix).
    TCustomFixRows& Walk() { return walk_; }
    void UpdateFixPreview();

  protected:
    void FormShow() override;
    void FormHide() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

  private:
    void CreateControls();
    void CreateLayout();
    void CreateConnections();
    void ChoiceClicked();
    void OKBtnClick();
    void CloseBtnClick();
    void RegEditBtnClick();

    TCustomFixRows walk_;
    TWindowRunHost<TResultsRunHost> host_;
    bool updating_ = false;

    QLabel *lblDataLocation_, *lblDataNow_, *lblFixedData_;
    QLineEdit *edtDataLocation_, *edtDataNow_, *edtDataAfter_, *edtManualFix_;
    QGroupBox* gbAction_;
    QRadioButton *rdAutoFix_, *rdSelectFix_, *rdManualFix_, *rdDelete_, *rdIgnore_;
    QListWidget* lstFixOptions_;
    QPushButton *OKBtn_, *RegEditBtn_, *CloseBtn_, *PrevBtn_, *NextBtn_;
};
