/*
 * Binds the system port calls to POSIX: opening goes to PosixSerialPort, port lists and details
 * come from the tty class directory against the device directory, and latency goes through the USB
 * serial devices directory.
 */
#include "link/SystemPort.h"

#include "link/PortList.h"
#include "link/PosixSerialPort.h"

namespace kestra {

std::unique_ptr<ISerialTransport> OpenSystemSerialPort(const std::string& name, SerialStatus& status)
{
    return PosixSerialPort::Open(name, status);
}

std::vector<std::string> SystemSerialPorts() { return ListSerialPorts(kSysClassTtyDir, kDevDir); }

std::vector<SerialPortDetails> SystemSerialPortDetails() { return DescribeSerialPorts(kSysClassTtyDir, kDevDir); }

bool SetSystemAdapterLatency(const std::string& name, std::uint32_t ms)
{
    return WriteFtdiLatency(kUsbSerialDevicesDir, name, ms);
}

} // namespace kestra
