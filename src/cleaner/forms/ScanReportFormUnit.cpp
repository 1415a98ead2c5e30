/*
 * Builds a window with two tabs and fills it from one report value. The constructor creates the
 * controls, connects the close button and then shows an empty report, so every control has a
 * defined state before real data arrives. ShowReport can be called repeatedly: it keeps a copy of
 * the report and overwrites the bars, the gauge and the statistics rows. Showing and hiding the
 * window manage the check box, whose only lasting effect is a setting written on hide.
 */
#include "ScanReportFormUnit.h"

#include "CoreUnit.h"
#include "QtText.h"
#include "SettingsManagerUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* NamedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

THealthGauge::THealthGauge(QWidget* parent) : QWidget(parent) {
    setObjectName("HealthGauge");
    setFixedSize(sizeHint());
}

// Clamps to the widget's own fixed width, so with a 390 pixel gauge a request for 500 fills 390
// and a negative one fills nothing. The parameter hides the width() method, hence the explicit
// this.
void THealthGauge::SetFilledWidth(int width) {
    filled_ = std::clamp(width, 0, this->width());
    update();
}

void THealthGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // One pixel less each way, because drawRect with a one-pixel pen covers one pixel more than
    // the rectangle's size. For the 390 by 26 widget this gives 389 by 25, and the frame lands
    // exactly on the last column and row.
    const QRect all = rect().adjusted(0, 0, -1, -1);
    p.fillRect(all, palette().color(QPalette::Base));
    // The gradient runs over the whole gauge and not just the filled part, so a colour belongs to
    // a position: a half-filled gauge ends near yellow and never reaches green.
    QLinearGradient scale(all.topLeft(), all.topRight());
    scale.setColorAt(0.0, QColor(200, 0, 0));
    scale.setColorAt(0.5, QColor(230, 190, 0));
    scale.setColorAt(1.0, QColor(0, 160, 0));
    p.fillRect(QRect(all.left(), all.top(), filled_, all.height() + 1), scale);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(all);
}

TScanReportForm::TScanReportForm(QWidget* parent) : TDefaultForm(parent, Qt::Window) {
    setObjectName("ScanReportForm");
    // The order matters: CreateConnections looks up the close button by its object name, and
    // ShowReport writes through the control pointers, so both need CreateControls to have run.
    CreateControls();
    CreateConnections();
    ShowReport(TScanReport{});
    FormCreated();
}

void TScanReportForm::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    QLabel* info = NamedLabel("lblRegScanInfo", this);
    info->setWordWrap(true);
    layout->addWidget(info);

    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl");
    layout->addWidget(pages, 1);

    auto* summary = new QWidget(pages);
    summary->setObjectName("TabSheet1");
    auto* summaryLayout = new QVBoxLayout(summary);
    auto* severity = new QGroupBox(summary);
    severity->setObjectName("gbErrorSeverity");
    auto* bars = new QGridLayout(severity);
    // These three arrays run in parallel with bars_ and with the report's Bars: index 0 is the
    // high bar, index 3 the lowest. Reordering one means reordering them all.
    static constexpr std::array<const char*, 4> kBarLabels = {"Label2", "Label3", "Label4",
                                                              "Label5"};
    static constexpr std::array<const char*, 4> kBars = {"HighPanel", "MedPanel", "LowPanel",
                                                         "LowestPanel"};
    static const std::array<QColor, 4> kColours = {QColor(200, 0, 0), QColor(230, 120, 0),
                                                   QColor(220, 190, 0), QColor(120, 160, 200)};
    for (int i = 0; i < 4; ++i) {
        const auto n = static_cast<std::size_t>(i);
        bars->addWidget(NamedLabel(kBarLabels[n], severity), i, 0);
        bars_[n] = NamedLabel(kBars[n], severity);
        bars_[n]->setAlignment(Qt::AlignCenter);
        // A label does not paint its Window colour by itself; without this the bar would have no
        // coloured background.
        bars_[n]->setAutoFillBackground(true);
        QPalette palette = bars_[n]->palette();
        palette.setColor(QPalette::Window, kColours[n]);
        palette.setColor(QPalette::WindowText, i == 0 ? Qt::white : Qt::black);
        bars_[n]->setPalette(palette);
        bars_[n]->setMinimumHeight(20);
        // Each bar spans columns 1 to 3 and is left-aligned, so it keeps the width ShowReport sets
        // and does not stretch over the cell.
        bars->addWidget(bars_[n], i, 1, 1, 3, Qt::AlignLeft);
    }
    bars->addWidget(NamedLabel("Label11", severity), 4, 1, Qt::AlignLeft);
    bars->addWidget(NamedLabel("Label12", severity), 4, 2, Qt::AlignCenter);
    bars->addWidget(NamedLabel("Label13", severity), 4, 3, Qt::AlignRight);
    // The scale spans the widest bar a report can draw.
    for (int column : {1, 2, 3})
        bars->setColumnMinimumWidth(column, 110);
    // The empty column 4 takes the spare width, which keeps the scale columns at their size when
    // the window is widened.
    bars->setColumnStretch(4, 1);
    summaryLayout->addWidget(severity);

    auto* health = new QGroupBox(summary);
    health->setObjectName("gbSystemHealth");
    auto* healthLayout = new QVBoxLayout(health);
    gauge_ = new THealthGauge(health);
    // The label is a child of the gauge, so it is drawn over the fill and is hidden together with
    // it. Its geometry is set just once, which suffices because the gauge has a fixed size.
    gaugeLabel_ = NamedLabel("HealthGaugeLbl", gauge_);
    gaugeLabel_->setAlignment(Qt::AlignCenter);
    gaugeLabel_->setGeometry(gauge_->rect());
    healthLayout->addWidget(gauge_, 0, Qt::AlignHCenter);
    noHealth_ = NamedLabel("lblNoHealthIndicator", health);
    noHealth_->setAlignment(Qt::AlignCenter);
    healthLayout->addWidget(noHealth_);
    summaryLayout->addWidget(health);
    summaryLayout->addStretch(1);
    pages->addTab(summary, QString());

    auto* statistics = new QWidget(pages);
    statistics->setObjectName("TabSheet2");
    auto* statisticsLayout = new QVBoxLayout(statistics);
    list_ = new TSuperListView(statistics);
    list_->setObjectName("ListView");
    list_->AllowDuplicateLines = true;
    // Captions come from the language file.
    list_->Model().SetColumns({std::string(), std::string()});
    statisticsLayout->addWidget(list_);
    pages->addTab(statistics, QString());

    auto* bottom = new QHBoxLayout;
    neverShowAgain_ = new QCheckBox(this);
    neverShowAgain_->setObjectName("chkNeverShowAgain");
    bottom->addWidget(neverShowAgain_);
    bottom->addStretch(1);
    auto* close = new QPushButton(this);
    close->setObjectName("CloseBtn");
    close->setDefault(true);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(480, 440);
}

void TScanReportForm::CreateConnections() {
    connect(findChild<QPushButton*>("CloseBtn"), &QPushButton::clicked, this, &QWidget::close);
}

void TScanReportForm::ShowReport(const TScanReport& report) {
    report_ = report;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bars_[i]->setText(QString::number(report.Bars[i].Count));
        // At least 20 pixels, so that the count stays readable on a bar whose computed width is 0.
        bars_[i]->setFixedWidth(std::max(report.Bars[i].Width, 20));
    }
    const bool hasHealth = report.Health.has_value();
    // Exactly one of the gauge and the replacement label is visible, depending on whether the
    // report has a health value.
    gauge_->setVisible(hasHealth);
    noHealth_->setVisible(!hasHealth);
    gauge_->SetFilledWidth(report.GaugeFilledWidth);
    gaugeLabel_->setText(ToQString(report.HealthText));
    QPalette palette = gaugeLabel_->palette();
    palette.setColor(QPalette::WindowText, report.HealthTextWhite ? Qt::white : Qt::black);
    gaugeLabel_->setPalette(palette);

    // Emptied first, so that a second report replaces the rows of the one before.
    list_->Model().Clear();
    for (std::size_t i = 0; i < report.Captions.size(); ++i)
        list_->AddItemValues(report.Captions[i], {report.Values[i]});
    list_->FlushAll();
}

void TScanReportForm::FormShow() {
    TDefaultForm::FormShow();
    neverShowAgain_->setChecked(false);
}

void TScanReportForm::FormHide() {
    // Only a ticked box writes, and it writes false; an unticked one leaves the stored setting as
    // it is. Without a settings object the choice is dropped.
    if (neverShowAgain_->isChecked() && AppObjects.Settings)
        AppObjects.Settings->WriteBool("RegCleaner", "Report", "Show", false);
    TDefaultForm::FormHide();
}
