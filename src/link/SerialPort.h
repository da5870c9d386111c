#pragma once
// CSerialPort: the program's only way to the instrument. It keeps the line
// settings and time-outs, derives the time-outs from the baud rate, and runs
// every operation on the transport that the port name chose (PortOpener.h).
//
// Threads: one reader (Read, ReadAvailable, ReadText) may run while another
// thread writes and controls the line. Failures leave a code (LastError) and
// the program's own text (PortErrorText); they never throw.

#include "link/Clock.h"
#include "link/SerialTransport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestra {

// What wakes a waiting reader (StartEventThread). A POSIX line wakes the
// reader on any received byte in every mode; the reader then takes all that
// is queued, so waking early only costs a wake-up.
namespace EventMode {
inline constexpr std::uint8_t AnyByte = 0, LineFeed = 1, EventChar = 2, MatchSet = 3;
}
namespace StampMode {
inline constexpr std::uint8_t None = 0, AtLineEvent = 1, AtReaderWake = 2;
}

class CSerialPort
{
public:
    static constexpr std::uint32_t kDefaultQueueSize = 8192;
    static constexpr std::size_t kMaxMatchSet = 16;
    static constexpr std::size_t kReadTextMax = 512;

    explicit CSerialPort(IClock& clock = SystemClock());
    virtual ~CSerialPort();

    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens `name` (a device path, or "sim:") and applies the stored settings.
    bool Open(const std::string& name);
    bool Configure(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits,
                   std::uint8_t flow, std::uint32_t readConstant, std::uint32_t writeConstant);
    bool SetReadTimeouts(std::uint32_t interval, std::uint32_t multiplier, std::uint32_t constant);
    bool SetWriteTimeouts(std::uint32_t multiplier, std::uint32_t constant);
    bool Close();
    bool IsOpen() const;

    // Reads up to buffer.size() bytes, ending at the read time-out.
    bool Read(MutableByteSpan buffer, std::size_t& got);
    // Takes what is queued (up to buffer.size()); with a waiting reader
    // started, first waits up to `waitMs` for bytes and fails if none came.
    bool ReadAvailable(MutableByteSpan buffer, std::uint32_t waitMs, std::size_t& got);
    bool Write(ByteSpan data, std::size_t& written);
    std::string ReadText();

    bool LineBreak(std::uint32_t ms);
    bool PurgeTx();
    bool PurgeRx();

    // Lets ReadAvailable wait for bytes. Fails with InvalidParameter for a
    // mode above MatchSet.
    bool StartEventThread(std::uint8_t eventMode, std::uint8_t stampMode, ByteSpan chars);
    bool StopEventThread();
    bool EventThreadRunning() const { return waiting_; }

    // Writes the USB adapter's receive latency for this port and re-opens an
    // open port so the driver applies it. Always succeeds.
    bool SetFtdiLatency(std::uint32_t ms);

    // Serial device paths present, sorted by their number.
    static std::vector<std::string> EnumeratePorts();

    // Binds an already open transport (tests, or a caller that made one) as if
    // Open(name) had opened it; the stored settings are applied.
    bool OpenTransport(const std::string& name, std::unique_ptr<ISerialTransport> transport);

    std::uint32_t LastError() const { return static_cast<std::uint32_t>(lastError_.load()); }
    SerialErrorCode LastErrorCode() const { return lastError_; }
    // The last failure of the reading side alone (Read, ReadAvailable): a
    // reader thread judges its own read by it, which a failed write on
    // another thread cannot overwrite.
    SerialErrorCode LastReadErrorCode() const { return lastReadError_; }
    std::string PortErrorText() const;
    std::uint32_t LineErrorMask() const { return lineErrors_; }

    std::string PortName() const;
    std::uint32_t BaudRate() const;
    LineSettings GetLineSettings() const;
    ReadTimeouts GetReadTimeouts() const;
    WriteTimeouts GetWriteTimeouts() const;
    WallTime EventTimeStamp() const;

    bool UseUtc() const { return utc_; }
    void SetUseUtc(bool utc) { utc_ = utc; }
    bool RtsFlag() const { return rts_; }
    void SetRtsFlag(bool rts) { rts_ = rts; }
    void SetQueueSizes(std::uint32_t input, std::uint32_t output);

    // Per-byte time-out at `baud`: 10000 / baud + 1 ms.
    static std::uint32_t ByteTimeMs(std::uint32_t baud) { return 10000 / baud + 1; }

protected:
    IClock& Clock() const { return clock_; }

private:
    std::shared_ptr<ISerialTransport> Transport() const;
    bool Fail(const SerialStatus& status); // records it, clears line errors, returns false
    bool FailNotOpen();
    bool FailRead(const SerialStatus& status); // Fail, noted for the reading side too
    void StoreError(const SerialStatus& status);
    void Stamp();

    IClock& clock_;
    mutable std::mutex mutex_; // guards what the reader and the controlling thread share
    std::string name_ = "COM1";
    std::atomic<bool> utc_{false};
    LineSettings line_;
    std::atomic<bool> rts_{false};
    ReadTimeouts readTimeouts_;
    WriteTimeouts writeTimeouts_;
    std::uint32_t inputQueue_ = kDefaultQueueSize;
    std::uint32_t outputQueue_ = kDefaultQueueSize;
    std::atomic<SerialErrorCode> lastError_{SerialErrorCode::None};
    std::atomic<SerialErrorCode> lastReadError_{SerialErrorCode::None};
    std::string lastErrorText_;
    std::atomic<std::uint8_t> stampMode_{StampMode::None};
    std::uint8_t eventMode_ = EventMode::AnyByte;
    std::array<std::uint8_t, kMaxMatchSet> matchSet_{};
    std::size_t matchLength_ = 0;
    std::shared_ptr<ISerialTransport> transport_;
    std::atomic<std::uint32_t> lineErrors_{0};
    std::atomic<bool> waiting_{false};
    WallTime eventStamp_;
};

} // namespace kestra
