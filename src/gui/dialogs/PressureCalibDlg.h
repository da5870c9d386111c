#pragma once
// CPressureCalibDlg: "Set Pressure Offset". The user enters the depth of the
// pressure sensor and starts; the flow corrects the offset while the chart
// shows the pressure, and the chart's title tells when the offset is OK.

#include "app/JobRunner.h"
#include "app/SensorCalibrationFlows.h"
#include "gui/charts/Chart.h"
#include "gui/dialogs/CalibChartMenu.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QTimer;

namespace kestra::gui {

class CPressureCalibDlg final : public QDialog
{
    Q_OBJECT
public:
    // With a job runner the flow's steps (start, stop, each offset written)
    // run on the job's thread and the window stays responsive; without one
    // they run here.
    CPressureCalibDlg(app::IUserInterface& ui, CZorvComm& link, bool prod, QWidget* parent = nullptr,
                      app::CJobRunner* runner = nullptr);
    ~CPressureCalibDlg() override;

    app::CPressureOffsetFlow& Flow() { return flow_; }
    QPushButton* StartButton() const { return start_; }
    QLineEdit* DepthEdit() const { return depth_; }
    charts::CChart* Chart() const { return chart_; }
    // One poll of the readings (the timer's work).
    void PollNow();
    // A step of the flow is running on the job's thread.
    bool StepRunning() const { return stepRunning_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    double ReadDepth();
    void OnButton();
    void ShowStatus();
    void ShowPoints(const std::vector<app::CalibrationPoint>& points);
    // Runs `step` on the job's thread when there is a runner, then `after` here.
    void RunStep(std::function<void()> step, std::function<void()> after);

    app::CPressureOffsetFlow flow_;
    QLineEdit* depth_;
    QPushButton* start_;
    charts::CChart* chart_;
    std::unique_ptr<CTimeWindow> window_;
    QTimer* timer_;
    double yMin_ = -1, yMax_ = 1;
    app::CJobRunner* runner_;
    bool stepRunning_ = false;
    bool buttonPending_ = false;
    std::optional<int> doneAfterStep_;
    std::vector<app::CalibrationPoint> polled_;
};

} // namespace kestra::gui
