#pragma once
// The backup tool window (form 23): the sets below the backup folder on three
// tabs, with restore, remove, description changes, duplicates, the set's
// files shown or copied, the custom restore and the six custom backups. What
// these do lives in TBackupToolActions; the window asks, shows and keeps
// itself alive with its working panel while they run. GUI thread only.
#include "BackupFormServices.h"
#include "BackupToolActions.h"
#include "DefaultActionsUnit.h"

#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;
class TSuperListView;

class TBackupToolForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TBackupToolForm(QWidget* parent = nullptr);
    ~TBackupToolForm() override;

    TBackupToolActions& Actions() { return *actions_; }
    // The sets of the current tab, as listed; a list row's data is its index.
    const std::vector<TBackupSetRow>& Rows() const { return rows_; }
    void UpdateBList();
    // The selected rows' sets, in list order.
    std::vector<TBackupSetRow> SelectedSets() const;

    void RunBtnClick();       // restore
    void CreateNewBtnClick(); // remove
    void Changedescription1Click();
    void Duplicate1Click();
    void Explore1Click();
    void Properties1Click();
    void ShowEntries1Click();
    void ShowFiles1Click();
    void Desktop1Click(int tag);
    void Customrestore1Click();
    void BackupMozillasbookmarks1Click(int tag);

  protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateActions();
    void ConnectEvents();

    // Exactly one selected row, or null.
    TBackupSetRow* SingleSet();
    std::size_t MarkedCount() const;
    // Shows the error list when the selection allows no restore or remove.
    bool Refused(std::size_t selected);
    void ShowWorking(bool on);
    void SetButtonsEnabled(bool on);
    void PopupMenuPopup();
    void SelectionNumberChanges();
    void BackupFeedback(const std::vector<TBackupSetRow>& restored);
    bool ShortcutKey(int key, Qt::KeyboardModifiers shift);

    TShellBackupTexts texts_;
    TShellFeedbackService feedback_;
    std::unique_ptr<TBackupToolActions> actions_;
    std::vector<TBackupSetRow> rows_;

    QMenuBar* MainMenu = nullptr;
    QTabBar* TabControl = nullptr;
    TSuperListView* ListView = nullptr;
    QFrame* WorkingPanel = nullptr;
    QLabel* WorkingInfoLbl = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QStatusBar* StatusBar = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QMenu* PopupMenu = nullptr;
    std::unique_ptr<TProgressBarProgress> progress_;
};
