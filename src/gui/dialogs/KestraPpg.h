/*
 * Declares the "Standard" planning page, a CPlanningPage that fills itself from a CConfig in Load
 * and writes back in Store. The accessors hand out the page's widgets, and the private fields hold
 * those widgets together with the switches and the coordinate list state shared by Load and Store.
 */
#pragma once
// CKestraPpg, the "Standard" planning page: battery, duration, sampling,
// coordinates, IMU, sound speed, site and the mode check boxes.

#include "gui/dialogs/PlanningPage.h"
#include "planning/PlanningPageRules.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace kestra::gui {

class CKestraPpg final : public CPlanningPage
{
    Q_OBJECT
public:
    // switches is copied into switches_, so the caller's object need not outlive the page.
    CKestraPpg(const PlanningSwitches& switches, QWidget* parent = nullptr);
    void Load(const CConfig& plan) override;
    void Store(CConfig& plan) const override;

    QComboBox* BatteryList() const { return battery_; }
    QDoubleSpinBox* CapacityEdit() const { return capacity_; }
    QDoubleSpinBox* DurationEdit() const { return duration_; }
    QComboBox* SamplingRateList() const { return rate_; }
    QComboBox* VelocityRangeList() const { return range_; }
    QRadioButton* BurstButton() const { return burst_; }
    QSpinBox* BurstIntervalEdit() const { return burstInterval_; }
    QSpinBox* SamplesEdit() const { return samples_; }
    QDoubleSpinBox* SalinityEdit() const { return salinity_; }
    QCheckBox* AdvancedBox() const { return advanced_; }
    QCheckBox* HardwareBox() const { return hardware_; }
    CPlanningFigures* Figures() const { return figures_; }

private:
    // Copy of the switches passed to the constructor. Both the hardware box's visibility and
    // StandardPageRules read it.
    PlanningSwitches switches_;
    QComboBox* battery_;
    QDoubleSpinBox* capacity_;
    QDoubleSpinBox* duration_;
    QComboBox* rate_;
    QComboBox* range_;
    QRadioButton* continuous_;
    QRadioButton* burst_;
    QSpinBox* burstInterval_;
    QSpinBox* samples_;
    QComboBox* coordinates_;
    QCheckBox* imu_;
    QComboBox* imuType_;
    QRadioButton* measured_;
    QRadioButton* fixed_;
    QDoubleSpinBox* salinity_;
    QDoubleSpinBox* soundSpeed_;
    QButtonGroup* geography_;
    QCheckBox* advanced_;
    QCheckBox* hardware_;
    CPlanningFigures* figures_;
    bool imuListShown_ = false; // the coordinate list holds the IMU choices
};

} // namespace kestra::gui
