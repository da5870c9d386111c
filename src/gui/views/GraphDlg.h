#pragma once
// "Scaling": the time span and the data range of the axis under the pointer.
// The probe check shows only the data range.

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kestra::gui::views {

struct ScalingData {
    unsigned timeSpan = 10;
    double minimum = 0.0;
    double maximum = 1.0;
    bool applyToAll = false;
};

class CGraphDlg final : public QDialog
{
    Q_OBJECT
public:
    CGraphDlg(const ScalingData& in, bool withTimeSpan, QWidget* parent = nullptr);
    ScalingData Result() const;
    // Refuses a time span beyond the graphs' point budget, saying why.
    void accept() override;

private:
    ScalingData in_;
    QLineEdit* timeSpan_;
    QLineEdit* minimum_;
    QLineEdit* maximum_;
    QCheckBox* applyToAll_;
};

} // namespace kestra::gui::views
