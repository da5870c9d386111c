#pragma once
// The progress window as seen from a worker thread: every call is carried
// out on the window's own (GUI) thread and waited for, so the link can run
// a long transfer off the GUI thread while the window repaints and takes
// Cancel. Called on the GUI thread it acts directly.

#include "link/ProgressPort.h"

#include <atomic>
#include <functional>

class QObject;

namespace kestra::gui {

class CWorkerProgress final : public IProgressPort
{
public:
    // `window` lives on the GUI thread; `context` is a QObject there.
    CWorkerProgress(IProgressPort& window, QObject& context) : window_(window), context_(context) {}

    bool IsShown() const override;
    void Show() override;
    void Close() override;
    void SetStatus(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    // The window's own thread runs its events: nothing to pump here.
    void Pump() override;
    bool TakeCancelPress() override;
    void Message(const std::string& text) override;
    bool Ask(const std::string& question) override;

    // Nobody is left to answer (the application quits): from now on the
    // window is not touched (it counts as shown, so that Cancel is polled),
    // Cancel counts as pressed and confirmed, and every other question is
    // answered No. Called on the GUI thread.
    void Abandon() { abandoned_ = true; }

private:
    void OnGui(const std::function<void()>& f) const;

    IProgressPort& window_;
    QObject& context_;
    std::atomic<bool> abandoned_{false};
};

} // namespace kestra::gui
