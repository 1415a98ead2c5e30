#pragma once
// The scan report (form 88): the four severity bars, the health gauge and the
// statistics rows of a finished scan, as MakeScanReport computed them. GUI
// thread only.
#include "DefaultActionsUnit.h"
#include "ScanReport.h"

#include <array>

class QCheckBox;
class QLabel;
class TSuperListView;

// The gauge: red to green from the left, filled to the report's width.
class THealthGauge : public QWidget {
  public:
    explicit THealthGauge(QWidget* parent);
    void SetFilledWidth(int width);
    QSize sizeHint() const override { return {390, 26}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int filled_ = 0;
};

class TScanReportForm : public TDefaultForm {
    Q_OBJECT
  public:
    explicit TScanReportForm(QWidget* parent = nullptr);

    void ShowReport(const TScanReport& report);
    const TScanReport& Report() const { return report_; }

  protected:
    void FormShow() override;
    void FormHide() override;

  private:
    void CreateControls();
    void CreateConnections();

    TScanReport report_;
    std::array<QLabel*, 4> bars_{};
    THealthGauge* gauge_ = nullptr;
    QLabel* gaugeLabel_ = nullptr;
    QLabel* noHealth_ = nullptr;
    TSuperListView* list_ = nullptr;
    QCheckBox* neverShowAgain_ = nullptr;
};
