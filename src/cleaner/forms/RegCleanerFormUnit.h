#pragma once
// The cleaner's options window (form 3): the categories by position, quick
// select, presets, the modes and word lists, and Start. The scan itself is
// TRegCleanerSession's; this window shows its choices and answers as its
// host, routing the scan into the results window (form 112) and the report
// (form 88). GUI thread only.
#include "CleanerResults.h"
#include "DefaultActionsUnit.h"
#include "RegCleanerSession.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TRegCleanerResultsForm;

class TRegCleanerForm : public TDefaultForm, public TScanSessionHost {
    Q_OBJECT
  public:
    explicit TRegCleanerForm(QWidget* parent = nullptr);
    ~TRegCleanerForm() override;

    TRegCleanerSession& Session() { return *session_; }
    TCleanerResults& Results() { return results_; }

    void StartBtnClick();
    // The start itself; the input check refuses it while a scan runs.
    void StartScan();
    void CancelBtnClick();
    // The widgets into the session's options and back.
    void StoreOptions();
    void ShowOptions();
    void SavePreferences(const std::string& file, const std::string& description);
    void LoadPreferences(const std::string& file);

    // TScanSessionHost
    bool PermissionGranted() override;
    void ShowStartErrors(const std::vector<TInputError>& errors) override;
    bool Confirm(const std::string& text) override;
    bool TargetVisible() override;
    void ScanStarted(int threads) override;
    void CountersChanged(int keys, int values) override;
    void ThreadFinished(int running) override;
    void ShowNotice(const std::string& text) override;
    void ScanEnded(bool aborted) override;
    void ShowReport(const TScanReport& report) override;
    int AskBackupMode() override;
    void ShowInputErrors(const std::vector<std::string>& errors) override;
    void ShowError(const std::string& text) override;
    void ShowSummary(const std::string& text) override;
    void Progress(int position, int max) override;
    void KeepAlive() override;

  protected:
    void FormShow() override;
    void FormHide() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

  private:
    void CreateControls();
    void CreateActions();
    void CreateConnections();
    void QuickSelectClick(bool deep);
    void FollowQuickSelect();
    void PageChanged(int page);
    void RemoveSettingsBtnClick();
    TRegCleanerResultsForm* ResultsForm(bool create);
    // The results window over this window's store, created when missing.
    TRegCleanerResultsForm* AttachResultsForm();
    std::string AutoPresetFile() const;

    TCleanerResults results_;
    bool starting_ = false;
    std::unique_ptr<TIgnoreListHandler> ignoreList_;
    std::unique_ptr<TRegCleanerSession> session_;
    class TEnvironmentRunMode;
    std::unique_ptr<TEnvironmentRunMode> runMode_;

    QTabWidget* pageControl_ = nullptr;
    QListWidget* categories_ = nullptr;
    QListWidget* advanced_ = nullptr;
    QRadioButton* rdNormal_ = nullptr;
    QRadioButton* rdDeep_ = nullptr;
    QCheckBox* chkDisableOptz_ = nullptr;
    QRadioButton* rdNormalMode_ = nullptr;
    QRadioButton* rdReferenceMode_ = nullptr;
    QRadioButton* rdStructured_ = nullptr;
    QRadioButton* rdRaw_ = nullptr;
    QPlainTextEdit* searchWords_ = nullptr;
    QPlainTextEdit* ignoreWords_ = nullptr;
    QComboBox* presets_ = nullptr;
    QPushButton* startBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};
