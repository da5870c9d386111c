#pragma once
// A progress window as a job sees it: every call is carried out on the
// user-interface thread and waited for, so the window repaints and takes
// Cancel while the link works on the job's thread. On the user-interface
// thread it acts directly. Once the runner is abandoned (the program quits)
// the window is not touched: it counts as shown so that Cancel is polled,
// Cancel counts as pressed and confirmed, every other question as No.

#include "app/JobRunner.h"
#include "link/ProgressPort.h"

namespace kestra::app {

class CJobProgress final : public IProgressPort
{
public:
    CJobProgress(CJobRunner& runner, IProgressPort& window) : runner_(runner), window_(window) {}

    bool IsShown() const override;
    void Show() override;
    void Close() override;
    void SetStatus(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    // The window's own thread runs its events: nothing to pump from a job.
    void Pump() override;
    bool TakeCancelPress() override;
    void Message(const std::string& text) override;
    bool Ask(const std::string& question) override;

private:
    CJobRunner& runner_;
    IProgressPort& window_;
};

} // namespace kestra::app
