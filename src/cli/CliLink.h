#pragma once
// What every instrument command of the command-line tool shares: opening the
// port named by --port (a device path, or "sim:" for the in-process
// simulated instrument), connecting as the desktop program does, a progress
// line on the terminal with Ctrl-C as Cancel, and the output forms.

#include "app/InstrumentSession.h"
#include "cli/CliCommon.h"
#include "formats/SystemTime.h"
#include "link/ProgressPort.h"
#include "link/ZorvComm.h"

#include <ostream>
#include <string>

namespace kestra::cli {

// Status lines on standard error when it is a terminal; Ctrl-C presses
// Cancel (and is its own confirmation); questions are asked on a terminal
// and answered No without one.
class CTerminalProgress final : public IProgressPort
{
public:
    explicit CTerminalProgress(std::ostream& err);
    ~CTerminalProgress() override;
    CTerminalProgress(const CTerminalProgress&) = delete;
    CTerminalProgress& operator=(const CTerminalProgress&) = delete;

    bool IsShown() const override { return shown_; }
    void Show() override { shown_ = true; }
    void Close() override;
    void SetStatus(const std::string& text) override;
    void SetRange(int, int) override {}
    void SetStep(int) override {}
    void SetPos(int) override {}
    void StepIt() override {}
    void Pump() override {}
    bool TakeCancelPress() override;
    void Message(const std::string& text) override;
    bool Ask(const std::string& question) override;

private:
    std::ostream& err_;
    bool shown_ = false;
    bool terminal_ = false;
    bool lineOpen_ = false;
    void (*previousHandler_)(int) = nullptr;
};

// The instrument session's options from the tool's link options.
app::SessionOptions SessionOptionsFor(const LinkOptions& options);

// Opens and configures the port by the link options, without contact. On
// failure prints "kestra COMMAND: " and the reason on `err` and returns the
// exit code to use; kExitOk on success.
int OpenSessionPort(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                    std::ostream& err, const std::string& command);
// Opens the port by the link options and makes contact through the session
// (without reading the recorder). On failure prints "kestra COMMAND: " and
// the reason on `err` and returns the exit code to use; kExitOk on success.
int ConnectSession(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                   std::ostream& err, const std::string& command);
// The same, then command mode with the configuration read. A measuring
// instrument is stopped only when the user says so on a terminal; otherwise
// it goes on measuring and the command fails with that reason.
int EnterCommandMode(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                     std::ostream& err, const std::string& command);

// Message texts break lines with carriage returns; a terminal wants line feeds.
std::string ForTerminal(const std::string& text);
// Text from the instrument with anything unprintable shown as '?'.
std::string Printable(const std::string& text);
// "MM/DD/YYYY HH:MM:SS", the tool's date form.
std::string FormatDateTime(const CSystemTime& t);
// "YYYY-MM-DD HH:MM:SS" to a time; false when it is not a valid date.
bool ParseDateTime(const std::string& text, CSystemTime& out);
// ParseDateTime for a time the instrument's clock must hold; false (with
// the reason on `err`, naming the command and its `option`) when it cannot.
bool ParseInstrumentTime(const std::string& text, const std::string& command, const char* option, std::ostream& err,
                         CSystemTime& out);

} // namespace kestra::cli
