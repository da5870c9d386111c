#pragma once
// The byte transport under CSerialPort: one open line to the instrument.
// Every OS serial API call lives in one adapter per platform (POSIX termios
// now, Win32 overlapped I/O later); the in-memory pipe stands in for tests and
// the in-process simulated instrument. A transport may be used by two
// threads at once: one reader (Read, WaitReadable, QueuedInput) and one
// writer/controller (Write, Configure, LineBreak, purges).

#include "formats/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kestra {

// Error codes of the link's port operations. The first few keep the numbers
// that callers and error texts of the command layer already know.
enum class SerialErrorCode : std::uint32_t {
    None = 0,
    NotFound = 2,
    AccessDenied = 5,
    NotOpen = 6,
    NotSupported = 50,
    InvalidParameter = 87,
    Aborted = 995,
    IoError = 1117,
    Disconnected = 1167,
    Timeout = 1460,
};

// Outcome of a transport call: a code and the program's own text for it.
struct SerialStatus {
    SerialErrorCode code = SerialErrorCode::None;
    std::string text;

    bool Ok() const { return code == SerialErrorCode::None; }
    explicit operator bool() const { return Ok(); }

    static SerialStatus Success() { return {}; }
    static SerialStatus Failure(SerialErrorCode c, std::string t) { return {c, std::move(t)}; }
};

// Codes for parity, stop bits and flow control are the ones the settings and
// the configuration dialogs store.
namespace Parity {
inline constexpr std::uint8_t None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4;
}
namespace StopBits {
inline constexpr std::uint8_t One = 0, OneAndHalf = 1, Two = 2;
}
namespace FlowControl {
inline constexpr std::uint8_t XonXoff = 0, Hardware = 1, None = 2;
}

struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = Parity::None;
    std::uint8_t stopBits = StopBits::One;
    std::uint8_t flow = FlowControl::None;
};

// A read of n bytes gives up after n * multiplier + constant ms; with a
// nonzero interval it also ends when no byte arrives for that long after the
// first one.
struct ReadTimeouts {
    std::uint32_t interval = 0;
    std::uint32_t multiplier = 2;
    std::uint32_t constant = 1000;
};

struct WriteTimeouts {
    std::uint32_t multiplier = 2;
    std::uint32_t constant = 1000;
};

class ISerialTransport
{
public:
    virtual ~ISerialTransport() = default;

    // Applies the line settings; the flow-control code also decides the RTS line.
    virtual SerialStatus Configure(const LineSettings& settings) = 0;

    // Reads until `buffer` is full or a time-out ends the read. A time-out is
    // not an error: `got` tells how much came.
    virtual SerialStatus Read(MutableByteSpan buffer, const ReadTimeouts& timeouts, std::size_t& got) = 0;

    // Writes all of `data` unless the time-out passes first.
    virtual SerialStatus Write(ByteSpan data, const WriteTimeouts& timeouts, std::size_t& written) = 0;

    // Waits up to `waitMs` for received bytes. `ready` is false after a
    // time-out; an error means the line is gone.
    virtual SerialStatus WaitReadable(std::uint32_t waitMs, bool& ready) = 0;

    // Number of received bytes waiting to be read.
    virtual SerialStatus QueuedInput(std::size_t& count) = 0;

    // Holds the line in the break state for `holdMs`, then releases it.
    virtual SerialStatus LineBreak(std::uint32_t holdMs) = 0;

    virtual SerialStatus PurgeRx() = 0;
    virtual SerialStatus PurgeTx() = 0;

    // A line the device cannot drive (DTR on a pseudo-terminal) is not an error.
    virtual SerialStatus SetDtr(bool on) = 0;

    // Queries and clears the line error state; returns the error mask.
    virtual std::uint32_t ClearLineErrors() = 0;

    // Ends every pending and later call with NotOpen. Safe to call while
    // another thread is inside Read or WaitReadable.
    virtual SerialStatus Close() = 0;
};

} // namespace kestra
