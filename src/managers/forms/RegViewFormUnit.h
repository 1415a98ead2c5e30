#pragma once
// Form 8: the registry viewer. A thin window over TRegistryViewer: its rows
// through a table model, the detail panel, the raw scan's progress display,
// the button row and the popup menu. GUI thread only.
#include "DefaultActionsUnit.h"
#include "RegistryViewer.h"
#include "WindowRunHost.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <memory>

class QAction;
class QFormLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;

// The viewer's rows, one table row each; column 0 carries the check mark.
class TRegViewModel : public QAbstractTableModel, public TViewerObserver {
    Q_OBJECT
  public:
    explicit TRegViewModel(TRegistryViewer& viewer, QObject* parent = nullptr);
    ~TRegViewModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  signals:
    void ChecksChanged();

  private:
    void BeginReset() override { beginResetModel(); }
    void EndReset() override { endResetModel(); }
    void BeginInsert(int first, int last) override { beginInsertRows({}, first, last); }
    void EndInsert() override { endInsertRows(); }
    void BeginRemove(int first, int last) override { beginRemoveRows({}, first, last); }
    void EndRemove() override { endRemoveRows(); }
    void RowChanged(int row) override;

    TRegistryViewer& viewer_;
};

// The viewer of the program, with the registry ignore list in the settings
// folder; made on first use.
TRegistryViewer& ProgramRegistryViewer();
// Backup folder, product, file cache, search folders and fixed drives of the
// running program.
void SetViewerContextFromProgram(TRegistryViewer& viewer);

class TRegViewForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TRegViewForm(TRegistryViewer& viewer, QWidget* parent = nullptr);
    ~TRegViewForm() override;

    TRegistryViewer& Viewer() { return viewer_; }
    // The scan moved on: labels, panels and bar show the viewer's progress.
    void ShowProgress();
    void UpdateDetailPanel();

    void RemoveBtnClick();
    void AutoFixBtnClick();
    void FixBtnClick();
    void AbortBtnClick();

  protected:
    void FormShow() override;
    void FormHide() override;
    void FormCloseQuery(bool& canClose) override;

  private:
    void CreateControls();
    void CreateLayout();
    void CreateActions();
    void SelectionChanged();
    void UpdateStatusBar();
    void PopupMenuShown();
    void CopyToClipboard(int tag);
    void ExportAsRegFile();
    void SaveAsBackup();
    void StatusBarHiderTimerTimer();

    TRegistryViewer& viewer_;
    TRegViewModel* model_;
    TWindowRunHost<TViewerHost> host_;
    bool syncing_ = false;

    QWidget *TopPanel_, *StatusPanel_, *WorkingPanel_, *WorkingAbortPanel_, *AlaPanel_;
    QFormLayout* detail_;
    QLabel *lblValues_, *lblKeys_, *lblThreads_;
    QTableView* ListView_;
    QProgressBar* ProgressBar_;
    QPushButton *AbortBtn_, *FixBtn_, *AutoFixBtn_, *RemoveBtn_, *CloseBtn_;
    QStatusBar* StatusBar_;
    QMenu* PopupMenu_;
    QAction *Select2_, *Remove1_, *Fix1_, *Fix2_;
    QTimer StatusBarHiderTimer_;
};
