#pragma once
// The cleaner's results window (form 112): the four-level results tree over a
// model of our own that follows TCleanerResults, the detail panel, the scan
// and run progress panels, and Remove, Fix, ignore, copy and RegEdit. The
// tree and the runs are the engine's; this file only shows them. GUI thread
// only.
#include "CleanerResults.h"
#include "DefaultActionsUnit.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstdint>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;
class TRegCleanerSession;

// The results tree as Qt sees it; one insert notification per found group.
class TResultsTreeModel : public QAbstractItemModel, public TResultsObserver {
  public:
    enum TRole { SeverityRole = Qt::UserRole + 1, LevelRole };

    explicit TResultsTreeModel(TCleanerResults& results, QObject* parent = nullptr);
    ~TResultsTreeModel() override;

    // Rises with every reset: what a view kept of an older tree is stale.
    std::uint32_t Generation() const { return generation_; }
    TResultNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TResultNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void BeginReset() override;
    void EndReset() override;
    void BeginInsert(const TResultNode* parent, int first, int last) override;
    void EndInsert() override;
    void BeginRemove(const TResultNode* parent, int first, int last) override;
    void EndRemove() override;
    void BeginSort() override;
    void EndSort() override;
    void TextChanged(const TResultNode& node) override;
    int RowOf(const TResultNode* node) const;

    TCleanerResults& results_;
    std::uint32_t generation_ = 0;
    QModelIndexList sortedIndexes_;
    std::vector<const TResultNode*> sortedNodes_;
};

// Paints an entry or problem in the colour of its severity.
class TSeverityDelegate : public QStyledItemDelegate {
  public:
    TSeverityDelegate(const TCleanerTexts& texts, QObject* parent);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    std::array<std::string, 4> severities_; // lowest .. high
};

class TRegCleanerResultsForm : public TDefaultForm, public TResultsRunHost {
    Q_OBJECT
  public:
    explicit TRegCleanerResultsForm(QWidget* parent = nullptr);
    ~TRegCleanerResultsForm() override;

    // The store and scan the options window owns; null detaches them.
    void Attach(TCleanerResults* results, TRegCleanerSession* session,
                TIgnoreListHandler* ignoreList);
    TCleanerResults* Results() const { return results_; }
    TResultsTreeModel* Model() const { return model_; }

    // --- What the options window drives during a scan.
    void ScanStarted(int threads);
    void CountersChanged(int keys, int values);
    void ThreadFinished(int running);
    void ScanEnded();
    bool Aborted() const { return results_ && results_->Aborted(); }
    // Refreshes the detail panel and starts the counting.
    void RefreshResults();

    // --- The commands (buttons, menu, keys).
    void AbortBtnClick();
    void RemoveBtnClick();
    void AutoFixBtnClick();
    void Removefromlist1Click();
    void RegEdit1Click();
    void CopyClick(int tag);
    void Nevershowagain1Click();
    void Select2Click();

    // Hiding (and so freeing what a run uses) is refused while one runs.
    void setVisible(bool visible) override;

    // TResultsRunHost
    int AskBackupMode() override;
    void ShowInputErrors(const std::vector<std::string>& errors) override;
    void ShowError(const std::string& text) override;
    void ShowSummary(const std::string& text) override;
    void Progress(int position, int max) override;
    void KeepAlive() override;

  protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

  private:
    void CreateControls();
    void CreateActions();
    void CreateConnections();
    // The tree's selection into the engine's node flags.
    void SyncSelection();
    void ShowDetails();
    void UpdateCountsTimerTimer();
    void StatusBarHiderTimerTimer();
    bool RunCommand(bool fix);
    void UpdateButtons();

    TCleanerResults* results_ = nullptr;
    TRegCleanerSession* session_ = nullptr;
    TIgnoreListHandler* ignoreList_ = nullptr;
    TResultsTreeModel* model_ = nullptr;
    TCleanerResults emptyResults_;

    QWidget* topPanel_ = nullptr;
    std::array<QLineEdit*, 6> details_{};
    QTreeView* tree_ = nullptr;
    QLabel* workingPanel_ = nullptr;
    QWidget* workingAbortPanel_ = nullptr;
    QLabel* lblThreads_ = nullptr;
    QLabel* lblKeys_ = nullptr;
    QLabel* lblValues_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    QWidget* workingAbortPanel2_ = nullptr;
    QProgressBar* progressBar2_ = nullptr;
    QPushButton* fixBtn_ = nullptr;
    QPushButton* removeBtn_ = nullptr;
    QPushButton* autoFixBtn_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QTimer updateCountsTimer_;
    QTimer statusBarHiderTimer_;
};
