#pragma once
// CSetClockDlg: the instrument's clock to set, to the computer's time or to
// a date and time chosen in the pickers. As the deployment's question its
// buttons read "Yes" and "No".

#include "app/UserInterfacePort.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kestra::gui {

class CSetClockDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CSetClockDlg(const app::ClockDialogData& data, QWidget* parent = nullptr);

    app::ClockDialogData Values() const;

    QDateEdit* DateEdit() const { return date_; }
    QTimeEdit* TimeEdit() const { return time_; }
    QCheckBox* PcTimeBox() const { return pcTime_; }
    QPushButton* AcceptButton() const { return accept_; }
    QPushButton* RejectButton() const { return reject_; }

private:
    app::ClockDialogData data_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QCheckBox* pcTime_;
    QPushButton* accept_ = nullptr;
    QPushButton* reject_ = nullptr;
};

} // namespace kestra::gui
