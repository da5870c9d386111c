#pragma once
// The serial ports the system has, and the USB adapter's latency setting.
// Directory roots are parameters so tests can point them at a fake tree.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestra {

inline const std::filesystem::path kSysClassTtyDir = "/sys/class/tty";
inline const std::filesystem::path kDevDir = "/dev";
inline const std::filesystem::path kUsbSerialDevicesDir = "/sys/bus/usb-serial/devices";

// The number of a port's name (ttyUSB12, COM7): the digits from the first
// digit on; -1 without one. Port lists sort by it.
long PortNumber(const std::string& name);

// Device paths (devDir/ttyUSB0 ...) of the serial devices the kernel lists
// under `sysClassTty` with a device behind them: ttyUSB*, ttyACM*, and ttyS*
// with a real port (not the placeholder every kernel registers). Sorted by
// the number in the name, then by name.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysClassTty,
                                         const std::filesystem::path& devDir);

// A serial port and, for a USB adapter, what its USB device says of itself
// (empty where the system does not know), so a user can tell adapters apart.
struct SerialPortDetails {
    std::string path;         // /dev/ttyUSB0
    std::string vendorId;     // four hex digits, "0403"
    std::string productId;    // "6001"
    std::string manufacturer; // "FTDI"
    std::string product;      // "FT232R USB UART"
    std::string serial;       // "A10K3Q2B"
};

// ListSerialPorts with each port's USB details, read from the USB device
// above the tty in the sysfs tree.
std::vector<SerialPortDetails> DescribeSerialPorts(const std::filesystem::path& sysClassTty,
                                                   const std::filesystem::path& devDir);

// Writes `ms` into the adapter's latency_timer under `usbSerialDevices` for
// the port at `portPath` (symbolic links followed). Returns true when the
// value was written; a port without that setting is left alone.
bool WriteFtdiLatency(const std::filesystem::path& usbSerialDevices, const std::string& portPath,
                      std::uint32_t ms);

} // namespace kestra
