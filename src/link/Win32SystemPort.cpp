#include "link/SystemPort.h"

#include "link/Win32SerialTransport.h"

namespace kestra {

std::unique_ptr<ISerialTransport> OpenSystemSerialPort(const std::string& name, SerialStatus& status)
{
    return Win32SerialTransport::Open(name, status);
}

std::vector<std::string> SystemSerialPorts() { return ListSerialCommPorts(true, kSerialCommKey); }

bool SetSystemAdapterLatency(const std::string& name, std::uint32_t ms) { return WriteFtdiLatencyRegistry(name, ms); }

} // namespace kestra
