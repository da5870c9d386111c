#pragma once
// An in-memory serial line: two ends, each a full ISerialTransport, so the
// program can talk to the in-process simulated instrument (port "sim:") and
// tests can play the instrument by hand.
//
// Each end carries the baud rate it was configured to. Bytes written while the
// two rates differ are garbled (or dropped, or delivered as they are: see
// MismatchPolicy), as on a real line. A break is carried in order with the
// bytes: a reader never reads past a break it has not taken, so the device end
// sees exactly which bytes came before and after it.
//
// All calls are thread-safe; waits block on a condition variable.

#include "link/SerialTransport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace kestra {

struct MemoryPipeState;

enum class MismatchPolicy {
    Garble,  // each byte arrives altered (the default: what a real line does)
    Drop,    // nothing arrives
    Deliver, // bytes arrive unchanged; the receiver checks RateMismatch() itself
};

class MemoryPipeEnd final : public ISerialTransport
{
public:
    MemoryPipeEnd(std::shared_ptr<MemoryPipeState> state, int side);
    ~MemoryPipeEnd() override;

    MemoryPipeEnd(const MemoryPipeEnd&) = delete;
    MemoryPipeEnd& operator=(const MemoryPipeEnd&) = delete;

    // --- ISerialTransport (the program's side uses these through CSerialPort)
    SerialStatus Configure(const LineSettings& settings) override;
    SerialStatus Read(MutableByteSpan buffer, const ReadTimeouts& timeouts, std::size_t& got) override;
    SerialStatus Write(ByteSpan data, const WriteTimeouts& timeouts, std::size_t& written) override;
    SerialStatus WaitReadable(std::uint32_t waitMs, bool& ready) override;
    SerialStatus QueuedInput(std::size_t& count) override;
    // Puts a break into the stream for the other end; does not sleep.
    SerialStatus LineBreak(std::uint32_t holdMs) override;
    SerialStatus PurgeRx() override;
    SerialStatus PurgeTx() override;
    SerialStatus SetDtr(bool on) override;
    std::uint32_t ClearLineErrors() override;
    SerialStatus Close() override;

    // --- Plain calls for a simulator or a test driving this end directly.

    // Returns as soon as at least one byte is queued (then reads what is
    // there, up to buffer.size()), a break is next in the stream, the other
    // end has closed, or `timeout` passes. Returns the number of bytes read.
    std::size_t ReadSome(MutableByteSpan buffer, std::chrono::milliseconds timeout);

    // Queues bytes for the other end (altered by the mismatch policy when the
    // rates differ). Returns the count accepted: 0 when either end is closed.
    std::size_t WriteBytes(ByteSpan data);

    // Waits until bytes or a break are waiting, the other end has closed or
    // changed its rate, or `timeout` passes. True when something happened.
    bool WaitForActivity(std::chrono::milliseconds timeout);

    // If the next item of the incoming stream is a break, takes it and returns
    // its hold time in ms.
    std::optional<std::uint32_t> TakeBreak();

    std::size_t Available() const;         // bytes readable before the next break
    std::uint64_t BreaksReceived() const;  // breaks the other end has sent, ever
    std::uint64_t PeerRateChanges() const; // times the other end changed its rate

    std::uint32_t Baud() const;
    void SetBaud(std::uint32_t baud); // same as Configure with only a new rate
    std::uint32_t PeerBaud() const;
    bool RateMismatch() const;
    LineSettings Settings() const;

    // DTR as this end's owner set it, and as the other end set it.
    bool Dtr() const;
    bool PeerDtr() const;

    // Applies to bytes this end writes.
    void SetMismatchPolicy(MismatchPolicy policy);

    bool IsClosed() const;
    bool PeerClosed() const;

private:
    std::shared_ptr<MemoryPipeState> state_;
    int side_;
};

// A fresh line with both ends at `baud`. `first` is conventionally the
// program's end, `second` the device's.
struct MemoryPipePair {
    std::unique_ptr<MemoryPipeEnd> first;
    std::unique_ptr<MemoryPipeEnd> second;
};
MemoryPipePair MakeMemoryPipe(std::uint32_t baud = 9600);

} // namespace kestra
