// The commands on the port itself: the serial port settings and the
// terminal window.
#include "app/DeployDoc.h"
#include "link/PortOpener.h"

#include <algorithm>

namespace kestra::app {

namespace {
constexpr std::uint32_t kMsPerSecond = 1000;
} // namespace

void CDeployDoc::ApplyPortTimeouts()
{
    if (!link_.IsOpen()) return;
    const ReadTimeouts t = link_.GetReadTimeouts();
    link_.SetReadTimeouts(t.interval, t.multiplier,
                          static_cast<std::uint32_t>(std::max(settings_.commTimeout, 0)) * kMsPerSecond);
    if (UsbAdapterDriverInstalled() && !IsSimulatedPortName(settings_.LinkName()))
        link_.SetFtdiLatency(static_cast<std::uint32_t>(std::max(settings_.latencyTimer, 0)));
}

void CDeployDoc::OnSerialPort()
{
    SerialPortDialogData current;
    current.port = settings_.serialPort;
    current.baudRate = settings_.baudRate;
    current.highBaudRate = settings_.highBaudRate;
    current.readTimeout = settings_.commTimeout;
    current.latencyTimer = settings_.latencyTimer;
    current.hardBreak = link_.BreakMethod() == 0;
    current.baudSearch = settings_.baudSearch != 0;
    current.sdCard = settings_.sdMemoryCard != 0;
    current.rtsEnable = settings_.rtsControl != 0;
    current.locked = flags_.collecting || flags_.busy;

    // The port is closed while its settings change, unless data are flowing.
    const bool closed = !current.locked && link_.IsOpen();
    if (closed) link_.Close();

    if (const auto edited = ui_.SerialPortDialog(current)) {
        settings_.commType = kCommSerial;
        if (!current.locked) {
            settings_.serialPort = KeptSerialPortName(edited->port);
            settings_.baudRate = edited->baudRate;
            settings_.highBaudRate = edited->highBaudRate;
        }
        settings_.breakOn = edited->hardBreak ? 0 : 1;
        settings_.commTimeout = edited->readTimeout;
        settings_.latencyTimer = edited->latencyTimer;
        settings_.baudSearch = edited->baudSearch ? 1 : 0;
        settings_.sdMemoryCard = edited->sdCard ? 1 : 0;
        settings_.rtsControl = edited->rtsEnable ? 1 : 0;
        ApplyLinkSettings();
        link_.SetCommandTimeoutBase(static_cast<std::uint32_t>(std::max(settings_.commTimeout, 0)) * kMsPerSecond);
        SetModifiedFlag();
        ShowLinkText(settings_.baudRate);
    }
    // OpenPort applies the read time-out and the adapter's latency timer itself.
    if (closed) {
        OpenPort();
        return;
    }
    ApplyPortTimeouts();
}

void CDeployDoc::OnTerminal()
{
    const bool wasOpen = link_.IsOpen();
    if (!wasOpen && !OpenPort()) return;
    ui_.TerminalDialog(link_);
    // A port opened for the window alone is closed with it.
    if (!wasOpen && !link_.Connected()) link_.Close();
}

} // namespace kestra::app
