#pragma once
// The progress window of the command-line tool's long transfers: a bar with
// the status text on standard error when it is a terminal. Messages,
// questions and Ctrl-C as Cancel are those of CTerminalProgress.

#include "cli/CliLink.h"

#include <ostream>

namespace kestra::cli {

class CProgressBar final : public IProgressPort
{
public:
    CProgressBar(CTerminalProgress& terminal, std::ostream& err);
    ~CProgressBar() override;
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    bool IsShown() const override { return shown_; }
    void Show() override { shown_ = true; }
    void Close() override;
    void SetStatus(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override { step_ = step; }
    void SetPos(int pos) override;
    void StepIt() override { SetPos(pos_ + step_); }
    void Pump() override {}
    bool TakeCancelPress() override { return terminal_.TakeCancelPress(); }
    void Message(const std::string& text) override;
    bool Ask(const std::string& question) override;

private:
    void Draw();

    CTerminalProgress& terminal_;
    std::ostream& err_;
    bool tty_ = false;
    bool shown_ = false;
    bool lineOpen_ = false;
    std::string status_;
    int lower_ = 0, upper_ = 0, step_ = 1, pos_ = 0;
    int drawnPercent_ = -1;
};

} // namespace kestra::cli
