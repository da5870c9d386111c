/*
 * Holds the calibration charts' shared pieces. CTimeWindow keeps its own copy of the points, and
 * on every Restart or Add it clears the chart and appends them all again, so the chart shows
 * exactly values_. ShowCalibChartMenu runs a modal menu. It either acts on the chart itself or
 * hands off to the caller's clear and scaled callbacks.
 */
#include "gui/dialogs/CalibChartMenu.h"

#include "formats/SystemTime.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>

#include <limits>

namespace kestra::gui {

namespace {
// Points dropped at once when the store is full.
constexpr std::size_t kDropOldest = 250;
constexpr double kLimit = 1e9;
} // namespace

CTempScalingDlg::CTempScalingDlg(double min, double max, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Scaling"));
    auto* form = new QFormLayout(this);
    min_ = new QDoubleSpinBox(this);
    max_ = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* box : {min_, max_}) {
        box->setRange(-kLimit, kLimit);
        box->setDecimals(3);
    }
    min_->setValue(min);
    max_->setValue(max);
    form->addRow(tr("&Min:"), min_);
    form->addRow(tr("Ma&x:"), max_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

double CTempScalingDlg::Min() const { return min_->value(); }
double CTempScalingDlg::Max() const { return max_->value(); }

double ChartTime(const CSystemTime& t)
{
    // An empty time stands for now. The result is the current wall clock in seconds since the
    // epoch, kept as a double so milliseconds survive.
    if (t.IsEmpty()) return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The date and time are built in local time, which is the QDateTime default, and returned as
    // seconds since the epoch with a millisecond fraction.
    const QDateTime d(QDate(t.Year(), t.Month(), t.Day()), QTime(t.Hour(), t.Minute(), t.Second(), t.Milliseconds()));
    return static_cast<double>(d.toMSecsSinceEpoch()) / 1000.0;
}

CTimeWindow::CTimeWindow(charts::CChart& chart, double span, double step, std::size_t capacity)
    : chart_(chart), span_(span), step_(step), capacity_(capacity)
{
    chart_.SetTimeOfDayAxis(true);
    chart_.SetSubsetCount(1);
    chart_.SetSubsetStyle(0, charts::SubsetStyle::Line);
    chart_.SetPointCount(capacity_);
}

void CTimeWindow::Restart(double now)
{
    values_.clear();
    // The window starts at now and ends span_ later; after this, Add only ever moves it forward.
    end_ = now + span_;
    chart_.SetXRange(now, end_);
    Redraw();
}

void CTimeWindow::Add(double time, double value)
{
    // Once the store is full, kDropOldest points are erased together. The vector's contents then
    // shift once per block rather than on every sample.
    if (values_.size() >= capacity_) values_.erase(values_.begin(), values_.begin() + static_cast<long>(kDropOldest));
    values_.emplace_back(time, value);
    if (time > end_) {
        while (time > end_) end_ += step_;
        chart_.SetXRange(end_ - span_, end_);
    }
    Redraw();
}

void CTimeWindow::Redraw()
{
    chart_.ClearPoints();
    for (const auto& [t, v] : values_) chart_.AppendPoint(0, t, v);
    chart_.Redraw();
}

void ShowCalibChartMenu(charts::CChart& chart, QPoint global, const std::function<void()>& clear,
                        const std::function<void(double, double)>& scaled)
{
    QMenu menu;
    QAction* clearAction = menu.addAction(QObject::tr("&Clear"));
    QAction* undo = menu.addAction(QObject::tr("Undo &Zoom"));
    QAction* scaling = menu.addAction(QObject::tr("&Scaling..."));
    QAction* custom = menu.addAction(QObject::tr("C&ustomization..."));
    QAction* exportAction = menu.addAction(QObject::tr("E&xport..."));
    QAction* chosen = menu.exec(global);
    if (chosen == clearAction) {
        clear();
    } else if (chosen == undo) {
        chart.UndoZoom();
    } else if (chosen == scaling) {
        const charts::AxisRange r = chart.YRange(charts::Axis::Left);
        // The dialog is seeded with the current left-axis limits. Cancel leaves the axis
        // untouched, and only Accept calls scaled.
        CTempScalingDlg dlg(r.min, r.max, &chart);
        if (dlg.exec() == QDialog::Accepted) scaled(dlg.Min(), dlg.Max());
    } else if (chosen == custom) {
        chart.RunCustomizationDialog();
    } else if (chosen == exportAction) {
        chart.RunExportDialog();
    }
}

} // namespace kestra::gui
