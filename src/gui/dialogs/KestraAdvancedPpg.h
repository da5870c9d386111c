#pragma once
// CKestraAdvancedPpg, the "Advanced" planning page: transmit length and
// sampling volume, power level, synchronisation, analog output and inputs.

#include "gui/dialogs/PlanningPage.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace kestra::gui {

class CKestraAdvancedPpg final : public CPlanningPage
{
    Q_OBJECT
public:
    explicit CKestraAdvancedPpg(QWidget* parent = nullptr);
    void Load(const CConfig& plan) override;
    void Store(CConfig& plan) const override;
    // The plan the "Update from Standard" button works on.
    void SetPlan(CConfig* plan) { plan_ = plan; }

    QComboBox* TransmitList() const { return transmit_; }
    QComboBox* VolumeList() const { return volume_; }
    QLineEdit* LoadField() const { return load_; }
    QComboBox* Input1List() const { return input1_; }
    QComboBox* Input2List() const { return input2_; }
    QPushButton* UpdateButton() const { return update_; }
    CPlanningFigures* Figures() const { return figures_; }

private:
    CConfig* plan_ = nullptr;
    QComboBox* volume_;
    QComboBox* transmit_;
    QLineEdit* load_;
    QComboBox* power_;
    QRadioButton* syncKestra_;
    QRadioButton* syncOther_;
    QCheckBox* startOnSync_;
    QCheckBox* sampleOnSync_;
    QCheckBox* analogOut_;
    QCheckBox* wrapping_;
    QComboBox* fullRange_;
    QComboBox* input1_;
    QComboBox* input2_;
    QCheckBox* inputPower_;
    QPushButton* update_;
    QDoubleSpinBox* duration_;
    CPlanningFigures* figures_;
};

} // namespace kestra::gui
