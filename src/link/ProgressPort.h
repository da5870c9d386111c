#pragma once
// The progress window of long exchanges, seen from the link: a status line, a
// bar and a Cancel button that the link polls. The link also shows the few
// messages and questions of its operations through here, so that it never
// calls a user interface itself. The GUI puts a window behind this, the
// command-line tool a status line on the terminal, tests a script.

#include <string>

namespace kestra {

class IProgressPort
{
public:
    virtual ~IProgressPort() = default;

    virtual bool IsShown() const = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;

    // Lets the user interface run (repaint, take the Cancel click).
    virtual void Pump() = 0;
    // True once for each press of Cancel since the last call.
    virtual bool TakeCancelPress() = 0;

    // A message box with an OK button.
    virtual void Message(const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Ask(const std::string& question) = 0;
};

// For callers that show nothing: never shown, never cancelled, and every
// question answered No.
class CNullProgress final : public IProgressPort
{
public:
    bool IsShown() const override { return false; }
    void Show() override {}
    void Close() override {}
    void SetStatus(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetStep(int) override {}
    void SetPos(int) override {}
    void StepIt() override {}
    void Pump() override {}
    bool TakeCancelPress() override { return false; }
    void Message(const std::string&) override {}
    bool Ask(const std::string&) override { return false; }
};

// Pumps the window and, when Cancel was pressed, asks "Are you sure you want
// to Cancel?". True when the user confirmed.
bool PollCancel(IProgressPort& progress);

} // namespace kestra
