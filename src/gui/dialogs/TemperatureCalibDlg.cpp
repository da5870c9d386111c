/*
 * Runs the temperature calibration dialog: a known-temperature field, a Start/Stop button and a
 * live chart fed from the calibration flow. A 100 ms timer calls PollNow from construction onward,
 * which adds each polled sample to a sliding time window on the chart and retitles the chart from
 * it. The button toggles the flow: Start begins collection and restarts the window at the current
 * time, Stop passes the parsed known temperature to the flow. The dialog keeps no run flag of its
 * own and asks the flow through Running which way the button acts.
 */
#include "gui/dialogs/TemperatureCalibDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {
constexpr int kPollMs = 100;
constexpr double kSpanSeconds = 30, kStepSeconds = 6;
constexpr std::size_t kPoints = 2000;
constexpr double kDefaultKnown = 20.0;
constexpr double kYMin = -10, kYMax = 40;

// Wall-clock seconds since the epoch with a millisecond fraction, e.g. 1500 ms gives 1.5; used to
// anchor the time window.
double Now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
} // namespace

CTemperatureCalibDlg::CTemperatureCalibDlg(app::IUserInterface& ui, CZorvComm& link, QWidget* parent)
    : QDialog(parent), flow_(ui, link)
{
    setWindowTitle(QString::fromStdString(flow_.Title()));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Calibrate"), this);
    auto* grid = new QGridLayout(group);
    auto* knownLabel = new QLabel(tr("Known &temperature:"), group);
    // The default is written in the current locale, e.g. "20,00" where the decimal mark is a
    // comma, matching ReadKnown's first parse.
    known_ = new QLineEdit(QLocale().toString(kDefaultKnown, 'f', 2), group);
    known_->setObjectName("known");
    knownLabel->setBuddy(known_);
    start_ = new QPushButton(tr("&Start"), group);
    start_->setObjectName("start");
    start_->setAutoDefault(false);
    grid->addWidget(new QLabel("1.", group), 0, 0);
    grid->addWidget(knownLabel, 0, 1);
    grid->addWidget(known_, 0, 2);
    grid->addWidget(new QLabel(tr("deg C"), group), 0, 3);
    grid->addWidget(new QLabel("2.", group), 1, 0);
    grid->addWidget(new QLabel(tr("Press Start to begin data collection."), group), 1, 1, 1, 2);
    grid->addWidget(start_, 1, 3);
    grid->addWidget(new QLabel(tr("Press Stop when the temperature readings have stabilized."), group), 2, 1, 1, 3);
    layout->addWidget(group);
    auto* warning = new QLabel(
        tr("Please be aware that all data on the recorder will be erased when calibrating the temperature sensor."),
        this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    chart_ = new charts::CChart(this);
    chart_->setMinimumSize(520, 260);
    chart_->SetYLabel(charts::Axis::Left, tr("Temperature (deg C)"));
    // The window gets a reference to the chart, so the chart must exist first. It is anchored here
    // at the current time, and OnButton and the chart menu anchor it again later.
    window_ = std::make_unique<CTimeWindow>(*chart_, kSpanSeconds, kStepSeconds, kPoints);
    chart_->SetSubsetLabel(0, tr("Temperature"));
    chart_->SetYRange(charts::Axis::Left, kYMin, kYMax);
    chart_->SetTitle(tr("Temperature"));
    window_->Restart(Now());
    layout->addWidget(chart_, 1);
    auto* doneButton = new QPushButton(tr("&Done"), this);
    doneButton->setObjectName("done");
    doneButton->setAutoDefault(false);
    layout->addWidget(doneButton, 0, Qt::AlignRight);
    connect(start_, &QPushButton::clicked, this, &CTemperatureCalibDlg::OnButton);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // The right-click menu can restart the time window or set the left axis range.
    connect(chart_, &charts::CChart::RightClicked, this, [this](QPoint at) {
        ShowCalibChartMenu(
            *chart_, at, [this] { window_->Restart(Now()); },
            [this](double lo, double hi) { chart_->SetYRange(charts::Axis::Left, lo, hi); });
    });
    // Polling starts at construction, not at Start, so PollNow runs and charts whatever the flow
    // returns even before collection begins.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CTemperatureCalibDlg::PollNow);
    timer_->start(kPollMs);
}

CTemperatureCalibDlg::~CTemperatureCalibDlg() = default;

double CTemperatureCalibDlg::ReadKnown()
{
    bool ok = false;
    double v = QLocale().toDouble(known_->text(), &ok);
    if (!ok) v = known_->text().toDouble(&ok);
    if (!ok) v = kDefaultKnown;
    known_->setText(QLocale().toString(v, 'f', 2));
    return v;
}

void CTemperatureCalibDlg::OnButton()
{
    // A failed Start leaves the label as Start and does not restart the window.
    if (!flow_.Running()) {
        if (flow_.Start()) {
            start_->setText(tr("&Stop"));
            window_->Restart(Now());
        }
        return;
    }
    // The field is read at Stop, so an edit made during collection is the value used.
    flow_.Stop(ReadKnown());
    start_->setText(tr("&Start"));
}

void CTemperatureCalibDlg::PollNow()
{
    for (const auto& p : flow_.Poll()) {
        window_->Add(ChartTime(p.time), p.value);
        // With several samples in one poll the title ends on the last one, and an empty poll
        // leaves it unchanged.
        chart_->SetTitle(QString::fromStdString(app::CTemperatureCalibrationFlow::ChartTitle(p.value)));
    }
}

void CTemperatureCalibDlg::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter never reach QDialog's handler here: they only commit the field text and
    // move focus to Start. Other keys, Escape included, keep QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ReadKnown();
        start_->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kestra::gui
