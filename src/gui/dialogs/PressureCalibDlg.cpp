/*
 * Runs the pressure offset dialog around a CPressureOffsetFlow. A timer polls the flow and plots
 * each reading into a CTimeWindow on the chart, widening the Y range as needed. The Start button
 * passes the entered depth to the flow's Button. Each flow call goes through RunStep, which hands
 * it to the job runner when there is one. While the stepRunning_ flag is set, polls are skipped,
 * clicks become buttonPending_ and a close waits in doneAfterStep_, until the step's finish
 * replays them.
 */
#include "gui/dialogs/PressureCalibDlg.h"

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

#include <utility>

namespace kestra::gui {

namespace {
// The timer polls ten times a second.
constexpr int kPollMs = 100;
// The span and step in seconds, and the point count, handed to CTimeWindow.
constexpr double kSpanSeconds = 60, kStepSeconds = 12;
constexpr std::size_t kPoints = 2000;
// 700 is the weight value of QFont::Bold.
constexpr int kBold = 700;

// Wall-clock time in seconds with millisecond fractions; the time window is restarted from it.
double Now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
} // namespace

CPressureCalibDlg::CPressureCalibDlg(app::IUserInterface& ui, CZorvComm& link, bool prod, QWidget* parent,
                                     app::CJobRunner* runner)
    : QDialog(parent), flow_(ui, link, prod), runner_(runner)
{
    setWindowTitle(QString::fromStdString(flow_.Title()));
    setObjectName("PressureCalibDlg");
    setStyleSheet("QDialog#PressureCalibDlg { background: white; }");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Set offset"), this);
    auto* grid = new QGridLayout(group);
    auto* step1 = new QLabel(tr("&Place the instrument in water and enter the depth of the pressure sensor. If in air "
                                "enter zero."),
                             group);
    step1->setWordWrap(true);
    depth_ = new QLineEdit("0", group);
    depth_->setObjectName("depth");
    step1->setBuddy(depth_);
    QFont bold = depth_->font();
    bold.setWeight(QFont::Weight(kBold));
    depth_->setFont(bold);
    start_ = new QPushButton(tr("&Start"), group);
    start_->setObjectName("start");
    start_->setFont(bold);
    start_->setAutoDefault(false);
    grid->addWidget(new QLabel("1.", group), 0, 0, Qt::AlignTop);
    grid->addWidget(step1, 0, 1, 1, 3);
    grid->addWidget(depth_, 1, 1);
    grid->addWidget(new QLabel(tr("meters"), group), 1, 2);
    grid->addWidget(new QLabel("2.", group), 2, 0);
    grid->addWidget(new QLabel(tr("Press Start to begin data collection."), group), 2, 1, 1, 2);
    grid->addWidget(start_, 2, 3);
    grid->addWidget(new QLabel("3.", group), 3, 0);
    grid->addWidget(new QLabel(tr("Press Stop when the graph title indicates success (Offset OK)."), group), 3, 1, 1, 3);
    layout->addWidget(group);
    chart_ = new charts::CChart(this);
    chart_->setMinimumSize(520, 260);
    chart_->SetYLabel(charts::Axis::Left, tr("Pressure (dbar)"));
    chart_->SetSubsetLabel(0, tr("Pressure"));
    window_ = std::make_unique<CTimeWindow>(*chart_, kSpanSeconds, kStepSeconds, kPoints);
    chart_->SetSubsetLabel(0, tr("Pressure"));
    window_->Restart(Now());
    // The chart starts at -1 to 1 until a run or a reading changes the range.
    chart_->SetYRange(charts::Axis::Left, yMin_, yMax_);
    layout->addWidget(chart_, 1);
    auto* note = new QLabel(tr("Note:\nThe pressure sensor offset is set at the factory. Resetting the offset is only "
                               "required if the pressure is believed to be in error. Please be aware that the pressure "
                               "sensor does not output negative values and that all data on the recorder will be "
                               "erased."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* doneButton = new QPushButton(tr("&Done"), this);
    doneButton->setObjectName("done");
    doneButton->setAutoDefault(false);
    layout->addWidget(doneButton, 0, Qt::AlignRight);
    connect(start_, &QPushButton::clicked, this, &CPressureCalibDlg::OnButton);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(depth_, &QLineEdit::editingFinished, this, [this] { ReadDepth(); });
    // The chart's menu can restart the time window at the current time or set a Y range. The
    // chosen range is kept in yMin_ and yMax_, so later readings widen it from there.
    connect(chart_, &charts::CChart::RightClicked, this, [this](QPoint at) {
        ShowCalibChartMenu(
            *chart_, at, [this] { window_->Restart(Now()); },
            [this](double lo, double hi) {
                yMin_ = lo;
                yMax_ = hi;
                chart_->SetYRange(charts::Axis::Left, lo, hi);
            });
    });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CPressureCalibDlg::PollNow);
    timer_->start(kPollMs);
    // Fills the title, subtitle, button text and the depth field's read-only state before the
    // first poll.
    ShowStatus();
}

CPressureCalibDlg::~CPressureCalibDlg()
{
    // Only when the program quits under a step: the step uses the flow.
    while (stepRunning_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double CPressureCalibDlg::ReadDepth()
{
    bool ok = false;
    double d = QLocale().toDouble(depth_->text(), &ok);
    // Text the user's locale can't read is tried again as a plain C-style number; if neither reads
    // it, the depth is 0.
    if (!ok) d = depth_->text().toDouble(&ok);
    d = app::CPressureOffsetFlow::ClampDepth(ok ? d : 0.0);
    // Writes the clamped value back, so the field shows exactly what the flow will get.
    depth_->setText(QLocale().toString(d));
    return d;
}

void CPressureCalibDlg::RunStep(std::function<void()> step, std::function<void()> after)
{
    // Set before the step starts, so polls, clicks and closes that arrive meanwhile wait for
    // finish.
    stepRunning_ = true;
    auto finish = [this, after = std::move(after)] {
        stepRunning_ = false;
        after();
        // A click or a close that came during a poll is the user's next step.
        if (std::exchange(buttonPending_, false)) OnButton();
        else if (const auto result = std::exchange(doneAfterStep_, std::nullopt)) done(*result);
    };
    // When Lend returns false the runner did not take the step, so it runs here at once and finish
    // follows directly.
    if (runner_ != nullptr && runner_->Lend(step, finish)) return;
    step();
    finish();
}

void CPressureCalibDlg::OnButton()
{
    if (stepRunning_) {
        // A click during a step is remembered and replayed by that step's finish.
        buttonPending_ = true;
        return;
    }
    const double depth = ReadDepth();
    // Compared after the step to catch the moment the flow starts running.
    const bool wasRunning = flow_.Running();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunStep([this, depth] { flow_.Button(depth); },
            [this, depth, wasRunning] {
                QApplication::restoreOverrideCursor();
                if (!wasRunning && flow_.Running()) {
                    // A new run centres the Y range on the entered depth, so 3 m shows 2 to 4
                    // dbar, and the time axis restarts.
                    yMin_ = depth - 1;
                    yMax_ = depth + 1;
                    chart_->SetYRange(charts::Axis::Left, yMin_, yMax_);
                    window_->Restart(Now());
                }
                ShowStatus();
            });
}

void CPressureCalibDlg::PollNow()
{
    // A step writes the offset and restarts the instrument: the poll that
    // takes it runs on the link's side like the button's.
    if (stepRunning_) return;
    // polled_ carries the readings from the step, which may run on the job's thread, to ShowPoints
    // here.
    RunStep([this] { polled_ = flow_.Poll(); }, [this] { ShowPoints(polled_); });
}

void CPressureCalibDlg::ShowPoints(const std::vector<app::CalibrationPoint>& points)
{
    for (const auto& p : points) {
        // The range only grows, with a margin of 1: yMax_ 4 and a reading of 4.5 make it 5.5.
        if (p.value > yMax_) yMax_ = p.value + 1;
        if (p.value < yMin_) yMin_ = p.value - 1;
        chart_->SetYRange(charts::Axis::Left, yMin_, yMax_);
        window_->Add(ChartTime(p.time), p.value);
    }
    // The status is refreshed only when new readings came in.
    if (!points.empty()) ShowStatus();
}

void CPressureCalibDlg::ShowStatus()
{
    const PressureStatus st = flow_.Status();
    chart_->SetTitle(QString::fromStdString(st.title));
    QString subtitle = QString::fromStdString(st.subtitle);
    // "||" separators become three blanks, so "a||b" shows as "a   b".
    chart_->SetSubtitle(subtitle.replace("||", "   ").trimmed());
    start_->setText(QString::fromStdString(st.button));
    // The depth cannot be edited while a run is going.
    depth_->setReadOnly(flow_.Running());
}

void CPressureCalibDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter is taken here before QDialog can treat it as a default-button press. It reads the
    // depth and moves focus to Start, without starting anything or closing the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ReadDepth();
        start_->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPressureCalibDlg::done(int result)
{
    if (stepRunning_) {
        doneAfterStep_ = result; // the step's end comes back here
        return;
    }
    if (!flow_.Done()) return; // the user keeps the calibration running
    ShowStatus();
    // Polling stops only once the dialog is really ending.
    timer_->stop();
    QDialog::done(result);
}

} // namespace kestra::gui
