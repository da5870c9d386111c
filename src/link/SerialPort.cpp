/*
 * Implements CSerialPort over a shared transport pointer. Each operation copies the pointer under
 * the lock and then calls the transport without holding the lock, so a Close on another thread
 * cannot free the transport while a Read is using it. Failures pass through Fail, FailRead or
 * FailNotOpen, which store the code and text and return false. Open resolves a name to a transport
 * and hands it to OpenTransport. OpenTransport applies the stored line settings through Configure
 * and releases the transport again if that fails.
 */
#include "link/SerialPort.h"

#include "link/PortOpener.h"
#include "link/SystemPort.h"

#include <algorithm>

namespace kestra {

namespace {

SerialStatus NotOpenStatus() { return SerialStatus::Failure(SerialErrorCode::NotOpen, "The port is not open."); }

} // namespace

CSerialPort::CSerialPort(IClock& clock) : clock_(clock) {}

CSerialPort::~CSerialPort() { Close(); }

// Returns a copy, so the caller keeps the transport alive after the lock is released.
std::shared_ptr<ISerialTransport> CSerialPort::Transport() const
{
    std::lock_guard lock(mutex_);
    return transport_;
}

bool CSerialPort::IsOpen() const { return Transport() != nullptr; }

void CSerialPort::StoreError(const SerialStatus& status)
{
    std::lock_guard lock(mutex_);
    lastError_ = status.code;
    lastErrorText_ = status.text;
}

bool CSerialPort::Fail(const SerialStatus& status)
{
    StoreError(status);
    // A line with a pending error state refuses further work until cleared.
    if (auto t = Transport()) lineErrors_ = t->ClearLineErrors();
    return false;
}

bool CSerialPort::FailRead(const SerialStatus& status)
{
    lastReadError_ = status.code;
    return Fail(status);
}

bool CSerialPort::FailNotOpen()
{
    StoreError(NotOpenStatus());
    return false;
}

std::string CSerialPort::PortErrorText() const
{
    std::lock_guard lock(mutex_);
    return lastErrorText_;
}

bool CSerialPort::Open(const std::string& name)
{
    // When closing the previous transport fails, the open stops with NotOpen, which replaces the
    // error the close stored.
    if (!Close()) return FailNotOpen();
    SerialStatus status;
    std::unique_ptr<ISerialTransport> t = kestra::OpenTransport(name, status);
    {
        std::lock_guard lock(mutex_);
        // The name is stored even when opening fails, so PortName and SetFtdiLatency see the
        // requested port.
        name_ = name;
    }
    if (!t) {
        // A null transport with an Ok status still records NotOpen, so a failed open is never left
        // recorded as None.
        StoreError(status.Ok() ? NotOpenStatus() : status);
        return false;
    }
    return OpenTransport(name, std::move(t));
}

bool CSerialPort::OpenTransport(const std::string& name, std::unique_ptr<ISerialTransport> transport)
{
    if (!transport) return FailNotOpen();
    LineSettings line;
    ReadTimeouts rt;
    WriteTimeouts wt;
    {
        std::lock_guard lock(mutex_);
        // A transport that was bound earlier and never closed is closed here before it is
        // replaced.
        if (transport_) transport_->Close();
        name_ = name;
        transport_ = std::move(transport);
        line = line_;
        rt = readTimeouts_;
        wt = writeTimeouts_;
    }
    // This reapplies the stored line settings and time-out constants; Configure recomputes the
    // per-byte multipliers from the baud rate.
    if (Configure(line.baud, line.byteSize, line.parity, line.stopBits, line.flow, rt.constant, wt.constant))
        return true;
    // Keep Configure's error through the close.
    const SerialErrorCode code = lastError_;
    const std::string text = PortErrorText();
    std::shared_ptr<ISerialTransport> t;
    {
        std::lock_guard lock(mutex_);
        // The pointer is moved out under the lock, so IsOpen reports closed before the transport's
        // Close runs.
        t = std::move(transport_);
    }
    if (t) t->Close();
    StoreError({code, text});
    return false;
}

bool CSerialPort::Configure(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                            std::uint8_t stopBits, std::uint8_t flow, std::uint32_t readConstant,
                            std::uint32_t writeConstant)
{
    auto t = Transport();
    if (!t) return FailNotOpen();
    // The per-byte time-out divides by the rate.
    if (baud == 0) return Fail({SerialErrorCode::InvalidParameter, "Baud rate 0 is not valid."});
    // The error mask left by earlier traffic is saved to lineErrors_ and cleared before the new
    // settings are applied.
    lineErrors_ = t->ClearLineErrors();
    const LineSettings line{baud, byteSize, parity, stopBits, flow};
    if (SerialStatus st = t->Configure(line); !st) return Fail(st);
    // DTR is held asserted while the port is open.
    if (SerialStatus st = t->SetDtr(true); !st) return Fail(st);

    // Example: at 9600 baud, 10000 / 9600 is 1, giving 2 ms per byte; at 115200 baud it is 0 + 1 =
    // 1 ms.
    const std::uint32_t m = ByteTimeMs(baud);
    std::uint32_t interval = 0;
    {
        std::lock_guard lock(mutex_);
        // The stored interval is kept; only the multiplier and the constants change.
        interval = readTimeouts_.interval;
    }
    // These calls only store the values. Read and Write pass them to the transport on each call.
    if (!SetReadTimeouts(interval, m, readConstant) || !SetWriteTimeouts(m, writeConstant)) return false;
    std::lock_guard lock(mutex_);
    // line_ changes only after every step has succeeded, so a failed Configure leaves the previous
    // settings for the next Open.
    line_ = line;
    return true;
}

bool CSerialPort::SetReadTimeouts(std::uint32_t interval, std::uint32_t multiplier, std::uint32_t constant)
{
    if (!IsOpen()) return FailNotOpen();
    std::lock_guard lock(mutex_);
    readTimeouts_ = {interval, multiplier, constant};
    return true;
}

bool CSerialPort::SetWriteTimeouts(std::uint32_t multiplier, std::uint32_t constant)
{
    if (!IsOpen()) return FailNotOpen();
    std::lock_guard lock(mutex_);
    writeTimeouts_ = {multiplier, constant};
    return true;
}

bool CSerialPort::Close()
{
    // Clears the waiting flag and the stamp mode, so a later ReadAvailable no longer waits for
    // input.
    StopEventThread();
    std::shared_ptr<ISerialTransport> t;
    {
        std::lock_guard lock(mutex_);
        t = std::move(transport_);
    }
    // Closing a port that is already closed succeeds, and Open relies on that.
    if (!t) return true;
    // Best effort: the line is going away whatever these answer.
    t->SetDtr(false);
    t->PurgeTx();
    t->PurgeRx();
    if (SerialStatus st = t->Close(); !st) {
        StoreError(st);
        return false;
    }
    return true;
}

bool CSerialPort::Read(MutableByteSpan buffer, std::size_t& got)
{
    got = 0;
    auto t = Transport();
    if (!t) return FailRead(NotOpenStatus());
    const ReadTimeouts rt = GetReadTimeouts();
    // A time-out is not a failure here: `got` tells how many bytes came.
    if (SerialStatus st = t->Read(buffer, rt, got); !st) return FailRead(st);
    return true;
}

void CSerialPort::Stamp()
{
    const WallTime now = clock_.Now(utc_);
    std::lock_guard lock(mutex_);
    eventStamp_ = now;
}

bool CSerialPort::ReadAvailable(MutableByteSpan buffer, std::uint32_t waitMs, std::size_t& got)
{
    got = 0;
    auto t = Transport();
    if (!t) return FailRead(NotOpenStatus());
    if (waiting_) {
        bool ready = false;
        if (SerialStatus st = t->WaitReadable(waitMs, ready); !st) return FailRead(st);
        if (!ready) return FailRead({SerialErrorCode::Timeout, "No data arrived in time."});
        // In AtReaderWake mode the event stamp is the moment the wait ended, taken with the port's
        // UTC setting.
        if (stampMode_ == StampMode::AtReaderWake) Stamp();
    }
    std::size_t queued = 0;
    if (SerialStatus st = t->QueuedInput(queued); !st) {
        StoreError(st); // the caller gets nothing this time and asks again
        return true;
    }
    if (queued == 0) return true;
    // No more than the queued count is requested. For example, 300 queued bytes read into a
    // 256-byte buffer ask for 256 and leave 44 for the next call.
    const std::size_t want = std::min(queued, buffer.size());
    if (!Read(buffer.first(want), got)) {
        // After a failed read the receive queue is dropped, so bytes left over from that read are
        // not handed to the next call.
        t->PurgeRx();
        return false;
    }
    return true;
}

bool CSerialPort::Write(ByteSpan data, std::size_t& written)
{
    written = 0;
    auto t = Transport();
    if (!t) return FailNotOpen();
    const WriteTimeouts wt = GetWriteTimeouts();
    if (SerialStatus st = t->Write(data, wt, written); !st) {
        // `written` is reset on failure, so a buffer that was only partly sent reports 0 bytes.
        written = 0;
        return Fail(st);
    }
    return true;
}

std::string CSerialPort::ReadText()
{
    std::array<std::uint8_t, kReadTextMax> buf{};
    std::size_t got = 0;
    // The result is not checked. The text holds whatever `got` reports, and any error stays in
    // LastError.
    Read(buf, got);
    return std::string(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
}

bool CSerialPort::LineBreak(std::uint32_t ms)
{
    auto t = Transport();
    if (!t) return FailNotOpen();
    if (SerialStatus st = t->LineBreak(ms); !st) return Fail(st);
    return true;
}

bool CSerialPort::PurgeTx()
{
    auto t = Transport();
    if (!t) return FailNotOpen();
    if (SerialStatus st = t->PurgeTx(); !st) return Fail(st);
    return true;
}

bool CSerialPort::PurgeRx()
{
    auto t = Transport();
    if (!t) return FailNotOpen();
    if (SerialStatus st = t->PurgeRx(); !st) return Fail(st);
    // The error mask is read and cleared again after the purge, so LineErrorMask reflects the line
    // after the purge.
    lineErrors_ = t->ClearLineErrors();
    return true;
}

bool CSerialPort::StartEventThread(std::uint8_t eventMode, std::uint8_t stampMode, ByteSpan chars)
{
    auto t = Transport();
    if (!t) return FailNotOpen();
    if (eventMode > EventMode::MatchSet)
        return Fail({SerialErrorCode::InvalidParameter, "Unknown line event mode."});
    {
        std::lock_guard lock(mutex_);
        eventMode_ = eventMode;
        if (eventMode == EventMode::MatchSet) {
            // Match characters beyond kMaxMatchSet are dropped. With EventChar only the first
            // character counts, and an empty `chars` keeps the previous match set.
            matchLength_ = std::min(chars.size(), kMaxMatchSet);
            std::copy_n(chars.begin(), matchLength_, matchSet_.begin());
        } else if (eventMode == EventMode::EventChar && !chars.empty()) {
            matchSet_[0] = chars[0];
            matchLength_ = 1;
        }
    }
    stampMode_ = stampMode;
    // A DTR failure does not fail the start; it only refreshes the line error mask.
    if (SerialStatus st = t->SetDtr(true); !st) lineErrors_ = t->ClearLineErrors();
    t->PurgeTx();
    t->PurgeRx();
    // No thread is started: this flag alone makes ReadAvailable wait for input before reading.
    waiting_ = true;
    return true;
}

bool CSerialPort::StopEventThread()
{
    waiting_ = false;
    stampMode_ = StampMode::None;
    return true;
}

bool CSerialPort::SetFtdiLatency(std::uint32_t ms)
{
    const std::string name = PortName();
    // The port is re-opened only when the latency was set and the port is open. Open reapplies the
    // stored settings, and its result is not returned.
    if (SetSystemAdapterLatency(name, ms) && IsOpen()) Open(name);
    return true;
}

std::vector<std::string> CSerialPort::EnumeratePorts() { return SystemSerialPorts(); }

void CSerialPort::SetQueueSizes(std::uint32_t input, std::uint32_t output)
{
    std::lock_guard lock(mutex_);
    inputQueue_ = input;
    outputQueue_ = output;
}

std::string CSerialPort::PortName() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

std::uint32_t CSerialPort::BaudRate() const
{
    std::lock_guard lock(mutex_);
    return line_.baud;
}

LineSettings CSerialPort::GetLineSettings() const
{
    std::lock_guard lock(mutex_);
    return line_;
}

ReadTimeouts CSerialPort::GetReadTimeouts() const
{
    std::lock_guard lock(mutex_);
    return readTimeouts_;
}

WriteTimeouts CSerialPort::GetWriteTimeouts() const
{
    std::lock_guard lock(mutex_);
    return writeTimeouts_;
}

WallTime CSerialPort::EventTimeStamp() const
{
    std::lock_guard lock(mutex_);
    return eventStamp_;
}

} // namespace kestra
