#pragma once
// What the calibration dialogs' charts share: the context menu (Clear, Undo
// Zoom, Scaling..., Customization..., Export...), the small scaling dialog
// for the y axis, and a time-of-day window that advances as points arrive
// and drops the oldest points when its store is full.

#include "formats/SystemTime.h"
#include "gui/charts/Chart.h"

#include <QDialog>

#include <functional>

class QDoubleSpinBox;

namespace kestra::gui {

class CTempScalingDlg final : public QDialog
{
    Q_OBJECT
public:
    CTempScalingDlg(double min, double max, QWidget* parent = nullptr);
    double Min() const;
    double Max() const;

private:
    QDoubleSpinBox* min_;
    QDoubleSpinBox* max_;
};

// A time series of at most `capacity` points; `span` seconds are shown and
// the window moves on by `step` seconds when a point falls beyond it.
class CTimeWindow
{
public:
    CTimeWindow(charts::CChart& chart, double spanSeconds, double stepSeconds, std::size_t capacity);
    void Restart(double now);
    void Add(double time, double value);
    std::size_t Count() const { return values_.size(); }

private:
    void Redraw();

    charts::CChart& chart_;
    double span_, step_;
    std::size_t capacity_;
    double end_ = 0;
    std::vector<std::pair<double, double>> values_;
};

// Right click on a calibration chart; `clear` restarts it, `scaled` takes new y limits.
void ShowCalibChartMenu(charts::CChart& chart, QPoint global, const std::function<void()>& clear,
                        const std::function<void(double, double)>& scaled);

double ChartTime(const CSystemTime& t);

} // namespace kestra::gui
