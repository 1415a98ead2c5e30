#pragma once
// The custom restore window (form 27): single registry entries and single
// files of one backup set restored or removed, and the set's Index.dat
// viewed and edited. What these do lives in TCustRestoreActions. GUI thread
// only.
#include "BackupFormServices.h"
#include "CustRestoreActions.h"
#include "DefaultActionsUnit.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class TSuperListView;

class TCustRestoreForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TCustRestoreForm(QWidget* parent = nullptr);
    ~TCustRestoreForm() override;

    // The set to work on (its folder, with or without the trailing "\").
    void OpenSet(TBackupToolActions& tool, const std::string& folder);
    TCustRestoreActions* Actions() { return actions_.get(); }

    void LoadBackupContents();
    void UpdateMenuState();
    // The checked rows, as indexes into the actions' rows of the tab.
    std::vector<int> CheckedRows() const;

    void suiButton1Click(); // restore
    void SearchBtnClick();  // remove
    void suiSaveButton1Click();
    void suiButton2Click(); // reload

    QTimer EnabledStateTimer;

  protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateActions();
    void ConnectEvents();

    void TabControlChange();
    void PopupMenuPopup();
    void SelectionNumberChanges();
    bool Checked(std::size_t count);
    int FocusedRow() const;
    // The focused row's index among `count` rows of the tab, or -1.
    int FocusedIndex(std::size_t count) const;
    const TEntriesRow* FocusedEntry() const;
    const TSavedFileRow* FocusedFile() const;

    std::unique_ptr<TCustRestoreActions> actions_;
    QMenuBar* MainMenu = nullptr;
    QTabBar* TabControl = nullptr;
    TSuperListView* ListView = nullptr;
    QWidget* MemoPage = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ReloadBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
    QMenu* PopupMenu = nullptr;
    bool loadingMemo_ = false;
};
