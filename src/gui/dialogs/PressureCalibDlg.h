#pragma once
// CPressureCalibDlg: "Set Pressure Offset". The user enters the depth of the
// pressure sensor and starts; the flow corrects the offset while the chart
// shows the pressure, and the chart's title tells when the offset is OK.

#include "app/SensorCalibrationFlows.h"
#include "gui/charts/Chart.h"
#include "gui/dialogs/CalibChartMenu.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QTimer;

namespace kestra::gui {

class CPressureCalibDlg final : public QDialog
{
    Q_OBJECT
public:
    CPressureCalibDlg(app::IUserInterface& ui, CZorvComm& link, bool prod, QWidget* parent = nullptr);
    ~CPressureCalibDlg() override;

    app::CPressureOffsetFlow& Flow() { return flow_; }
    QPushButton* StartButton() const { return start_; }
    QLineEdit* DepthEdit() const { return depth_; }
    charts::CChart* Chart() const { return chart_; }
    // One poll of the readings (the timer's work).
    void PollNow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    double ReadDepth();
    void OnButton();
    void ShowStatus();

    app::CPressureOffsetFlow flow_;
    QLineEdit* depth_;
    QPushButton* start_;
    charts::CChart* chart_;
    std::unique_ptr<CTimeWindow> window_;
    QTimer* timer_;
    double yMin_ = -1, yMax_ = 1;
};

} // namespace kestra::gui
