#pragma once
// The display filter dialog: the time constant, in seconds, over which the
// displayed values are averaged.

#include <QDialog>

class QDoubleSpinBox;

namespace kestra::gui {

class CFilterDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CFilterDlg(QWidget* parent = nullptr);

    void SetTimeConstant(double seconds);
    double TimeConstant() const;
    QDoubleSpinBox* Edit() const { return edit_; }

private:
    QDoubleSpinBox* edit_;
};

} // namespace kestra::gui
