/*
 * Implements the session over one CZorvComm link in the order OpenPort, Connect, EnterCommandMode,
 * with ConnectInCommandMode chaining them and disconnecting on any result but Entered. Each public
 * step clears error_ first and leaves in it its failure text, taken from the program's texts or
 * the link.
 */
#include "app/InstrumentSession.h"

#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "link/PortOpener.h"
#include "link/ProtocolConstants.h"
#include "link/ZorvCommErrors.h"

namespace kestra::app {

namespace {

constexpr int kFamilyKestra = 1;
constexpr int kStateOf(protocol::Mode m) { return static_cast<int>(m); }

} // namespace

bool IsMeasuringState(int state)
{
    return state == kStateOf(protocol::Mode::Measurement) || state == kStateOf(protocol::Mode::DataRetrieval) ||
           state == kStateOf(protocol::Mode::ConfirmationPending);
}

bool CInstrumentSession::Measuring() const { return IsMeasuringState(state_); }

PortResult CInstrumentSession::OpenPort()
{
    error_.clear();
    // An already open port is reused as it is; only an open that fails returns NotOpened.
    if (!link_.IsOpen() && !link_.Open(options_.port)) {
        error_ = text::UnableToOpenPort;
        return PortResult::NotOpened;
    }
    if (options_.commandTimeoutMs > 0) link_.SetCommandTimeoutBase(options_.commandTimeoutMs);
    PortResult result = PortResult::Opened;
    // A stored rate that is not a rate cannot configure the line.
    if (options_.baud <= 0 ||
        !link_.Configure(static_cast<std::uint32_t>(options_.baud), 8, Parity::None, StopBits::One,
                         FlowControl::None, options_.readTimeoutMs, options_.readTimeoutMs)) {
        error_ = text::UnableToConfigurePort;
        result = PortResult::NotConfigured;
    }
    // RTS and latency are applied even after a refused configuration, so a NotConfigured port has
    // them before the connect looks for the rate.
    link_.SetRtsFlag(options_.rts);
    // The latency is set only when the USB adapter driver is installed and the port name is not a
    // simulated one.
    if (options_.setLatency && UsbAdapterDriverInstalled() && !IsSimulatedPortName(options_.port))
        link_.SetFtdiLatency(options_.latencyMs);
    return result;
}

bool CInstrumentSession::Connect(bool takeConfig)
{
    error_.clear();
    if (!link_.IsOpen() && OpenPort() == PortResult::NotOpened) return false;
    // Cleared again because a NotConfigured open leaves its error text, and contact may still
    // succeed without it.
    error_.clear();
    if (!link_.Connect(takeConfig)) {
        // A cancel by the user gets the link's cancel text rather than its last error.
        error_ = link_.UserCancelled() ? std::string(CommText::CancelledByUser) : link_.LastErrorText();
        return false;
    }
    state_ = link_.InstrumentMode();
    return true;
}

bool CInstrumentSession::WrongFamily() const { return !Measuring() && link_.Family() != kFamilyKestra; }

CommandModeResult CInstrumentSession::Fail(const std::string& text, CommandModeResult result)
{
    error_ = text;
    return result;
}

CommandModeResult CInstrumentSession::EnterCommandMode(const std::function<bool()>& askStop, bool autoStarted)
{
    error_.clear();
    const int command = kStateOf(protocol::Mode::Command);
    // Unless the session already left it in command mode, the mode is read from the instrument
    // again.
    if (state_ != command) state_ = link_.GetState();
    if (state_ == kStateOf(protocol::Mode::FirmwareUpgrade))
        return Fail(std::string(text::FirmwareNotCompleted) + text::PleaseUpgradeAgain);
    // With autoStarted the instrument is stopped without asking; otherwise askStop must be set and
    // answer true, and an empty askStop counts as no.
    if (Measuring() && !autoStarted && !(askStop && askStop())) {
        // The instrument measures on; the port is ours to close.
        const bool continued = ContinueMeasuring();
        // A successful continue leaves the text empty, so Declined carries no message; a failed
        // one carries the link's error.
        const std::string why = continued ? std::string() : link_.LastErrorText();
        return Fail(why, CommandModeResult::Declined);
    }
    if (state_ != command) {
        if (!link_.SetCommandMode()) return Fail(text::UnableToEnterCommandMode);
        state_ = command;
    }
    if (!link_.ReadAllConfig()) return Fail(text::UnableToReadConfiguration);
    return CommandModeResult::Entered;
}

CommandModeResult CInstrumentSession::ConnectInCommandMode(const std::function<bool()>& askStop)
{
    if (!Connect(false)) {
        // The failure text is kept across Disconnect, and the generic connect text stands in when
        // Connect left none.
        const std::string why = error_;
        Disconnect();
        error_ = why.empty() ? std::string(text::UnableToConnect) : why;
        return CommandModeResult::NotConnected;
    }
    // Another family fails with its refusal text and counts as NotConnected, not Failed.
    const CommandModeResult r = WrongFamily() ? Fail(FamilyRefusalText(link_.Family()), CommandModeResult::NotConnected)
                                              : EnterCommandMode(askStop);
    if (r != CommandModeResult::Entered) Disconnect();
    return r;
}

bool CInstrumentSession::SetRate(std::int32_t rate, bool store)
{
    error_.clear();
    if (link_.SetInstrumentBaudRate(rate, store)) return true;
    error_ = link_.LastErrorText();
    return false;
}

bool CInstrumentSession::ContinueMeasuring(int state)
{
    // Only a break's pause needs undoing; a measuring instrument never stopped.
    if (state != kStateOf(protocol::Mode::ConfirmationPending) && state != kStateOf(protocol::Mode::DataRetrieval))
        return true;
    return link_.Continue();
}

std::string CInstrumentSession::ConnectedText()
{
    std::string message = text::ConnectedBang;
    if (link_.GetID()) message += link_.Identification();
    return message;
}

// Only the link's acquisition is stopped here; state_ and error_ keep their values.
void CInstrumentSession::Disconnect() { link_.StopAcquisition(); }

} // namespace kestra::app
