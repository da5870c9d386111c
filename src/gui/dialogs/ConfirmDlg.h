#pragma once
// CConfirmDlg: "Start Deployment": the deployment log to read before the
// instrument is started, in a fixed font; "Confirm" starts, "Cancel" does not.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace kestra::gui {

class CConfirmDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CConfirmDlg(const std::string& logText, QWidget* parent = nullptr);

    QPlainTextEdit* LogEdit() const { return log_; }
    QPushButton* ConfirmButton() const { return confirm_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QPlainTextEdit* log_;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kestra::gui
