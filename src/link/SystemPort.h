#pragma once
// The serial ports of the system the program runs on. One implementation per
// platform (PosixSystemPort.cpp, Win32SystemPort.cpp); the build picks it.

#include "link/PortList.h"
#include "link/SerialTransport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestra {

// Opens the named port (a device path, or COMn on Windows) for this process
// alone; null with `status` set on failure.
std::unique_ptr<ISerialTransport> OpenSystemSerialPort(const std::string& name, SerialStatus& status);

// The names of the serial ports present now, in the order a user expects.
std::vector<std::string> SystemSerialPorts();

// The same ports with what the system knows of their USB adapters.
std::vector<SerialPortDetails> SystemSerialPortDetails();

// Sets the USB adapter's latency for the named port where its driver offers
// that; false (and nothing changed) where it does not.
bool SetSystemAdapterLatency(const std::string& name, std::uint32_t ms);

} // namespace kestra
