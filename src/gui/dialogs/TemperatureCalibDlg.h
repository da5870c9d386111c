#pragma once
// CTemperatureCalibDlg: "Temperature Calibration". The user enters the known
// water temperature, starts, lets the reading settle and stops; the flow
// then shifts the temperature offset by the difference.

#include "app/SensorCalibrationFlows.h"
#include "gui/charts/Chart.h"
#include "gui/dialogs/CalibChartMenu.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QTimer;

namespace kestra::gui {

class CTemperatureCalibDlg final : public QDialog
{
    Q_OBJECT
public:
    CTemperatureCalibDlg(app::IUserInterface& ui, CZorvComm& link, QWidget* parent = nullptr);
    ~CTemperatureCalibDlg() override;

    app::CTemperatureCalibrationFlow& Flow() { return flow_; }
    QPushButton* StartButton() const { return start_; }
    QLineEdit* KnownEdit() const { return known_; }
    charts::CChart* Chart() const { return chart_; }
    void PollNow();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    double ReadKnown();
    void OnButton();

    app::CTemperatureCalibrationFlow flow_;
    QLineEdit* known_;
    QPushButton* start_;
    charts::CChart* chart_;
    std::unique_ptr<CTimeWindow> window_;
    QTimer* timer_;
};

} // namespace kestra::gui
