#pragma once
// The compass ("Compass Calibration") and magnetometer ("Magnetometer
// Calibration") dialogs: start and stop a run while the instrument is turned,
// the readings of each record, the field on the chart, the result and the
// question whether to update the instrument. The magnetometer's two steps
// (Z axis down, then up) share the window.

#include "app/MagneticCalibrationFlow.h"
#include "gui/charts/Chart.h"

#include <QDialog>

#include <array>
#include <map>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kestra::gui {

class CMagneticCalibDlg final : public QDialog
{
    Q_OBJECT
public:
    CMagneticCalibDlg(app::IUserInterface& ui, CZorvComm& link, bool compass, QWidget* parent = nullptr);
    ~CMagneticCalibDlg() override;

    app::CMagneticCalibrationFlow& Flow() { return flow_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* SaveButton() const { return save_; }
    QCheckBox* TiltBox() const { return tilt_; }
    QCheckBox* AxisScalingBox() const { return axisScaling_; }
    QPushButton* ProcessedButton() const { return processed_; }
    charts::CChart* Chart() const { return chart_; }
    // The text of a reading or result field by its name (e.g. "Heading", "dX").
    QString Field(const QString& name) const;
    QLabel* Instruction() const { return instruction_; }
    void PollNow();

protected:
    void reject() override;

private:
    void OnStart();
    void ShowResults(const CompassCalibResults& r);
    void ShowStep();
    void PlotSteps();
    QLineEdit* AddField(QWidget* parent, QGridLayout* grid, const QString& name, int row, int column);

    app::IUserInterface& ui_;
    app::CMagneticCalibrationFlow flow_;
    bool compass_;
    bool showProcessed_ = false;
    QLabel* instruction_;
    QCheckBox* tilt_ = nullptr;
    QCheckBox* axisScaling_ = nullptr;
    std::array<QRadioButton*, 2> steps_{};
    QPushButton* start_;
    QPushButton* save_;
    QPushButton* processed_ = nullptr;
    charts::CChart* chart_;
    std::map<QString, QLineEdit*> fields_;
    QTimer* timer_;
};

} // namespace kestra::gui
