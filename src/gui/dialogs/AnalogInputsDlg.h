#pragma once
// The "Analog Inputs" dialog: for each of the two inputs the sensor's voltage
// span, the engineering values at its ends, the unit, a conversion, an offset
// and a label. Returns the edited scalings; storing them is the caller's.

#include "app/AppSettings.h"

#include <QDialog>

#include <array>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace kestra::gui {

class CAnalogInputsDlg final : public QDialog
{
    Q_OBJECT
public:
    using Scalings = std::array<app::AnalogChannelScaling, 2>;
    explicit CAnalogInputsDlg(const Scalings& values, QWidget* parent = nullptr);

    Scalings Values() const;

    struct Row {
        QDoubleSpinBox *sensorMin, *sensorMax, *unitMin, *unitMax, *offset;
        QLineEdit *unit, *label;
        QComboBox* conversion;
    };
    const Row& InputRow(int input) const { return rows_[static_cast<std::size_t>(input)]; }

private:
    std::array<Row, 2> rows_{};
};

} // namespace kestra::gui
