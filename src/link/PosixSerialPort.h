#pragma once
// The serial line on a POSIX system (termios). This file and its .cpp are the
// only places that call the OS serial API; OS errors leave here as the
// program's own codes and texts.

#include "link/SerialTransport.h"

#include <atomic>
#include <memory>
#include <string>

namespace kestra {

// The one place where an errno becomes the program's own error for `path`.
SerialStatus PosixPortError(int err, const std::string& path);

class PosixSerialPort final : public ISerialTransport
{
public:
    // Opens `path` (a device such as /dev/ttyUSB0, or a pseudo-terminal) for
    // this process alone. Returns null with `status` set on failure.
    static std::unique_ptr<PosixSerialPort> Open(const std::string& path, SerialStatus& status);

    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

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

    // The rate the driver holds now (for checks after Configure).
    SerialStatus DriverBaud(std::uint32_t& baud) const;

private:
    PosixSerialPort(int fd, int wakeRead, int wakeWrite, std::string path);

    // Waits for `events` on the line or for Close. Returns the line's revents,
    // 0 on time-out, -1 when closed (status set), -2 on a poll error.
    int PollLine(short events, int timeoutMs, SerialStatus& status) const;

    int fd_;
    int wakeRead_;  // readable once Close has been called
    int wakeWrite_;
    std::string path_;
    std::atomic<bool> closed_{false};
};

} // namespace kestra
