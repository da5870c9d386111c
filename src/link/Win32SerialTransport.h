#pragma once
// The serial line on Windows (Win32 communications API, overlapped I/O). This
// file and its .cpp are the only places that call that API; system errors
// leave here as the program's own codes and texts, the same ones the POSIX
// transport gives.

#include "link/SerialTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestra {

class Win32SerialTransport final : public ISerialTransport
{
public:
    // Opens `name` ("COM5", or a full "\\.\COM5") for this process alone.
    // Returns null with `status` set on failure.
    static std::unique_ptr<Win32SerialTransport> Open(const std::string& name, SerialStatus& status);

    ~Win32SerialTransport() override;
    Win32SerialTransport(const Win32SerialTransport&) = delete;
    Win32SerialTransport& operator=(const Win32SerialTransport&) = delete;

    SerialStatus Configure(const LineSettings& settings) override;
    SerialStatus Read(MutableByteSpan buffer, const ReadTimeouts& timeouts, std::size_t& got) override;
    SerialStatus Write(ByteSpan data, const WriteTimeouts& timeouts, std::size_t& written) override;
    SerialStatus WaitReadable(std::uint32_t waitMs, bool& ready) override;
    SerialStatus QueuedInput(std::size_t& count) override;
    SerialStatus LineBreak(std::uint32_t holdMs) override;
    SerialStatus PurgeRx() override;
    SerialStatus PurgeTx() override;
    SerialStatus SetDtr(bool on) override;
    std::uint32_t ClearLineErrors() override;
    SerialStatus Close() override;

private:
    Win32SerialTransport(void* handle, void* closeEvent, std::string name);

    // Waits up to `waitMs` for received bytes (a comm event, not polling).
    SerialStatus WaitForInput(std::uint32_t waitMs, bool& ready);
    // Reads what the driver holds now, without waiting.
    SerialStatus ReadQueued(std::uint8_t* data, std::size_t size, std::size_t& got);

    void* handle_;     // HANDLE of the port, opened for overlapped I/O
    void* closeEvent_; // set by Close: wakes every wait
    std::string name_;
    std::atomic<bool> closed_{false};
    std::atomic<std::uint32_t> lineErrors_{0}; // gathered by every status query
};

// The program's status for a Win32 error code: of opening a port (missing,
// held by another program...), and of a port already open (a USB adapter
// pulled out shows up here). Same codes and texts as the POSIX transport.
SerialStatus Win32OpenErrorStatus(std::uint32_t error, const std::string& name);
SerialStatus Win32LineErrorStatus(std::uint32_t error, const std::string& name);

// "COM5" -> "\\.\COM5" (the form that reaches ports above COM9); a name that
// already has the device prefix stays as it is.
std::string Win32DevicePath(const std::string& name);

// The ports listed in a registry key that maps driver names to port names
// (the system's HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), sorted by port number.
// `localMachine` false reads the key under HKEY_CURRENT_USER instead.
std::vector<std::string> ListSerialCommPorts(bool localMachine, const std::string& subKey);

inline constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Sets LatencyTimer of the FTDI adapter that serves `name` under the driver's
// device keys; false when no such adapter or no write access.
bool WriteFtdiLatencyRegistry(const std::string& name, std::uint32_t ms);

} // namespace kestra
