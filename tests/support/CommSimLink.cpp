/*
 * Opens a simulated port by name and hands it to the link. Then it fixes the adapter probe's
 * answer, turns off error boxes, and configures 8 data bits, no parity, one stop bit and no flow
 * control at the requested rate.
 */
#include "CommSimLink.h"

#include "sim/SimMemoryHost.h"

namespace kestra::test {

bool OpenSimLink(CZorvComm& link, const std::string& simName, std::uint32_t programBaud, bool adapter)
{
    std::string error;
    auto transport = sim::OpenSimulatedPort(simName, &error);
    if (!transport || !link.OpenTransport(simName, std::move(transport))) return false;
    link.SetAdapterProbe([adapter] { return adapter; });
    link.SetShowErrors(false);
    const ReadTimeouts rt = link.GetReadTimeouts();
    const WriteTimeouts wt = link.GetWriteTimeouts();
    // The link's current read and write constants are passed back unchanged, so only the line
    // settings change.
    return link.Configure(programBaud, 8, Parity::None, StopBits::One, FlowControl::None, rt.constant, wt.constant);
}

} // namespace kestra::test
