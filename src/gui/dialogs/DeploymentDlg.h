#pragma once
// CDeploymentDlg: the deployment's name and comment, when it starts (at a
// date and time, or now) and the instrument's output options. It shows the
// values it is given and returns the user's choices; the flow around it
// (name checks, what goes to the instrument) is the document's.

#include "app/UserInterfacePort.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;

namespace kestra::gui {

class CDeploymentDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CDeploymentDlg(const app::DeploymentDialogData& data, QWidget* parent = nullptr);

    app::DeploymentDialogData Values() const;

    QRadioButton* StartAtButton() const { return startAt_; }
    QRadioButton* StartNowButton() const { return startNow_; }
    QDateEdit* DateEdit() const { return date_; }
    QTimeEdit* TimeEdit() const { return time_; }
    QCheckBox* WickmarkBox() const { return wickmark_; }
    QCheckBox* AcousticModemBox() const { return modem_; }
    QCheckBox* SerialOutputBox() const { return serial_; }
    QLineEdit* NameEdit() const { return name_; }
    QPlainTextEdit* CommentEdit() const { return comment_; }

private:
    void OnTelemetryClicked(bool wickmark);
    void ShowOptions();
    void LimitComment();

    app::DeploymentDialogData data_;
    QRadioButton* startAt_;
    QRadioButton* startNow_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QCheckBox* wickmark_;
    QCheckBox* modem_;
    QCheckBox* serial_;
    QLineEdit* name_;
    QPlainTextEdit* comment_;
};

} // namespace kestra::gui
