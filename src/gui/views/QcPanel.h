#pragma once
// The data viewer's quality-control panel: the correlation and SNR
// thresholds, the despiking method and the replacement. Every change is
// announced at once; the viewer cleans the recording again.

#include "analysis/QcPipeline.h"

#include <QGroupBox>

class QComboBox;
class QDoubleSpinBox;

namespace kestra::gui::views {

class CQcPanel final : public QGroupBox
{
    Q_OBJECT
public:
    explicit CQcPanel(QWidget* parent = nullptr);
    QcSettings Settings() const;

signals:
    void SettingsChanged();

private:
    QDoubleSpinBox* correlation_ = nullptr;
    QDoubleSpinBox* snr_ = nullptr;
    QComboBox* despike_ = nullptr;
    QComboBox* replacement_ = nullptr;
};

} // namespace kestra::gui::views
