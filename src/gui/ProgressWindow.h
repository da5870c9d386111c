#pragma once
// The modeless progress window of long exchanges: a status line, a bar and
// Cancel. The exchange polls Cancel; a press asks "Are you sure you want to
// Cancel?" through PollCancel.

#include "link/ProgressPort.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kestra::gui {

class CProgressWindow final : public QDialog, public IProgressPort
{
    Q_OBJECT
public:
    explicit CProgressWindow(QWidget* parent = nullptr);

    bool IsShown() const override;
    void Show() override;
    void Close() override;
    void SetStatus(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    void Pump() override;
    bool TakeCancelPress() override;
    void Message(const std::string& text) override;
    bool Ask(const std::string& question) override;

    QString StatusText() const;
    int Position() const;

protected:
    void reject() override; // Escape and the close box count as Cancel

private:
    QLabel* status_;
    QProgressBar* bar_;
    int step_ = 10;
    int cancelPresses_ = 0;
};

} // namespace kestra::gui
