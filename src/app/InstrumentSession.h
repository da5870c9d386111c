#pragma once
// CInstrumentSession: the one way any front end reaches the instrument. It
// opens the port by the link options, connects (with or without the baud
// search), brings the instrument into command mode, switches the link rate
// and back, and lets the instrument go. The document and every instrument
// command of the command-line tool go through it, so both front ends treat
// a measuring instrument, a firmware-mode instrument and a refused rate the
// same way. It shows nothing: results carry the user texts, the front end
// shows them.

#include "link/ZorvComm.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestra::app {

struct SessionOptions {
    std::string port;                // a device path, a link name, or "sim:"
    std::int32_t baud = 0;           // the normal rate; not a rate: the line is not configured
    std::uint32_t readTimeoutMs = 0; // the line's read and write time-outs
    std::uint32_t commandTimeoutMs = 0; // 0: the link's own command time-out base
    bool rts = false;
    bool setLatency = false;         // a USB adapter takes `latencyMs`
    std::uint32_t latencyMs = 0;
};

enum class PortResult {
    Opened,       // open and configured
    NotConfigured, // open, but the line refused the settings (the connect may still find the rate)
    NotOpened
};

enum class CommandModeResult {
    Entered,
    NotConnected,  // no contact, or an instrument of another family
    Declined,      // a measuring instrument the user chose not to stop: it measures on
    Failed         // firmware mode, refused command mode, unreadable configuration
};

class CInstrumentSession
{
public:
    explicit CInstrumentSession(CZorvComm& link) : link_(link) {}

    void SetOptions(const SessionOptions& options) { options_ = options; }
    const SessionOptions& Options() const { return options_; }
    CZorvComm& Link() { return link_; }

    // Opens the port unless it is open, and configures the line.
    PortResult OpenPort();
    // Opens the port when needed and makes contact. `takeConfig` reads a
    // measuring instrument's configuration from its recorder. False with
    // ErrorText() when there is no contact.
    bool Connect(bool takeConfig);
    // After Connect: an instrument of another family in command mode, which
    // the program does not serve (a measuring one is only listened to).
    bool WrongFamily() const;
    // After Connect: command mode with the configuration read. A measuring
    // instrument is stopped only when `askStop` says yes; otherwise it is
    // sent on measuring (Declined). An auto-started collection is the
    // program's own and is stopped without asking. On any result but
    // Entered the caller disconnects.
    CommandModeResult EnterCommandMode(const std::function<bool()>& askStop, bool autoStarted = false);
    // Connect, refuse another family, then EnterCommandMode; disconnected
    // unless Entered.
    CommandModeResult ConnectInCommandMode(const std::function<bool()>& askStop);
    // The instrument and the port to `rate`; `store` keeps it as the
    // instrument's power-up rate.
    bool SetRate(std::int32_t rate, bool store);
    // A measuring instrument that a break paused (in `state`, by default the
    // one the session knows) goes on at once.
    bool ContinueMeasuring() { return ContinueMeasuring(state_); }
    bool ContinueMeasuring(int state);
    // "Connected!" and the instrument's identification, read in command mode.
    std::string ConnectedText();
    // Lets the instrument go and closes the port.
    void Disconnect();

    // The mode the connect found, then the one the session left it in.
    int State() const { return state_; }
    bool Measuring() const;
    // Why the last call failed, in the program's own texts; empty for a
    // declined stop or a failure already shown by the link.
    const std::string& ErrorText() const { return error_; }

private:
    CommandModeResult Fail(const std::string& text, CommandModeResult result = CommandModeResult::Failed);

    CZorvComm& link_;
    SessionOptions options_;
    int state_ = -1;
    std::string error_;
};

// Whether `state` is one of a deployed instrument's: measuring, or paused by
// a break on the way to data retrieval or command mode.
bool IsMeasuringState(int state);

} // namespace kestra::app
