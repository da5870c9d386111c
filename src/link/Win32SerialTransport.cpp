/*
 * Implements the serial transport on the Win32 communications API with overlapped I/O. Open takes
 * the port for this process alone, sets read time-outs that make reads return at once, and arms a
 * comm-event mask for received bytes and line errors. It also creates a manual-reset close event.
 * Read, Write and WaitReadable keep their own deadlines by waiting on WaitCommEvent or the pending
 * operation together with that close event, so Close on another thread wakes every waiter, while
 * the handles are released only by the destructor. FromOpenError and FromLineError map system
 * error codes to the program's SerialStatus codes and texts.
 */
#include "link/Win32SerialTransport.h"

#include "link/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace kestra {

using win32::Narrow;
using win32::Wide;

namespace {

using SteadyClock = std::chrono::steady_clock;

// These are the flow-control characters written into the DCB. They take effect only when Configure
// selects XonXoff.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
// This is the device-namespace prefix. Win32DevicePath adds it to plain names.
constexpr const char* kDevicePrefix = "\\\\.\\";

// The header keeps the handles as void*, and this casts them back to HANDLE for the API calls.
HANDLE H(void* h) { return static_cast<HANDLE>(h); }

// Asks the system for the message of `err` in a buffer it allocates, and falls back to "system
// error N" when there is none. It then strips trailing CR, LF, spaces and periods so that the text
// sits cleanly inside the parentheses its callers add.
std::string SystemText(DWORD err)
{
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : L"system error " + std::to_wstring(err);
    // The buffer allocated by FORMAT_MESSAGE_ALLOCATE_BUFFER belongs to the caller and must be
    // released with LocalFree.
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return Narrow(text);
}

// Errors of opening a port. A port another program holds answers "access
// denied" on Windows, so that is "in use" here.
SerialStatus FromOpenError(DWORD err, const std::string& name)
{
    const std::string why = " (" + SystemText(err) + ")";
    // For example, ERROR_SHARING_VIOLATION on "COM5" gives AccessDenied with "Port COM5 is in use
    // by another program (...)". Any code not listed here becomes IoError.
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return SerialStatus::Failure(SerialErrorCode::NotFound, "Port " + name + " does not exist" + why);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return SerialStatus::Failure(SerialErrorCode::AccessDenied,
                                     "Port " + name + " is in use by another program" + why);
    default:
        return SerialStatus::Failure(SerialErrorCode::IoError, "Port " + name + " failed" + why);
    }
}

// Errors on an open port. A USB adapter pulled out mid-transfer shows up as
// one of the first few.
SerialStatus FromLineError(DWORD err, const std::string& name)
{
    const std::string why = " (" + SystemText(err) + ")";
    // Configure's own range check also passes ERROR_INVALID_PARAMETER here, so a rejected setting
    // and a driver refusal give the same code and text.
    switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_INVALID_HANDLE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
        return SerialStatus::Failure(SerialErrorCode::Disconnected, "Port " + name + " was disconnected" + why);
    case ERROR_INVALID_PARAMETER:
        return SerialStatus::Failure(SerialErrorCode::InvalidParameter,
                                     "Port " + name + " refused the line settings" + why);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return SerialStatus::Failure(SerialErrorCode::NotSupported, "Port " + name + " does not support this" + why);
    default:
        return SerialStatus::Failure(SerialErrorCode::IoError, "Port " + name + " failed" + why);
    }
}

// Every public call returns this once closed_ is set.
SerialStatus ClosedPort() { return SerialStatus::Failure(SerialErrorCode::NotOpen, "The port is not open."); }

// A line control the device does not have (break or DTR on a virtual port).
bool IsRefusedLineControl(DWORD err)
{
    // LineBreak and SetDtr treat these codes as an absent control, not as a failure of the line.
    return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_PARAMETER;
}

DWORD RemainingMs(SteadyClock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    // The result is 0 once `until` has passed and at most 2^30 ms, which keeps it far below
    // INFINITE (0xFFFFFFFF) for the wait calls.
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 1 << 30));
}

// One overlapped operation with its own event; the destructor never leaves
// while the driver still holds the OVERLAPPED.
class Overlapped
{
public:
    // The event is manual-reset and starts unsignalled. If it cannot be created, Valid is false,
    // and callers return an error before starting any operation.
    explicit Overlapped(HANDLE port) : port_(port) { ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (pending_) Cancel();
        if (ov_.hEvent) CloseHandle(ov_.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    OVERLAPPED* Get() { return &ov_; }
    bool Valid() const { return ov_.hEvent != nullptr; }
    // Call this only after the API call returned ERROR_IO_PENDING. Only then does the destructor
    // cancel and wait.
    void SetPending() { pending_ = true; }

    // Waits for the operation or the close event. WAIT_OBJECT_0: done,
    // WAIT_OBJECT_0 + 1: closed, WAIT_TIMEOUT: still running.
    DWORD Wait(HANDLE closeEvent, DWORD ms)
    {
        HANDLE events[2] = {ov_.hEvent, closeEvent};
        // With bWaitAll FALSE the first signalled handle decides. When both are set, the lower
        // index, the operation, is reported.
        return WaitForMultipleObjects(2, events, FALSE, ms);
    }

    // Result of a finished operation; false with GetLastError set on failure.
    bool Finish(DWORD& transferred)
    {
        pending_ = false;
        // bWait TRUE blocks until the operation ends. Callers therefore reach this only after Wait
        // returned WAIT_OBJECT_0 or after the call itself went pending on a zero-wait read.
        return GetOverlappedResult(port_, &ov_, &transferred, TRUE) != FALSE;
    }

    // Cancels and waits until the driver lets go; the bytes it moved anyway.
    DWORD Cancel()
    {
        // The operation may already have completed before CancelIoEx. The blocking
        // GetOverlappedResult then yields its full count, which Write adds to `written`.
        CancelIoEx(port_, &ov_);
        DWORD transferred = 0;
        GetOverlappedResult(port_, &ov_, &transferred, TRUE);
        pending_ = false;
        return transferred;
    }

private:
    HANDLE port_;
    OVERLAPPED ov_{};
    bool pending_ = false;
};

} // namespace

std::string Win32DevicePath(const std::string& name)
{
    // rfind at position 0 is a starts-with test. A name that already has the prefix is returned
    // unchanged, and an empty name becomes the bare prefix.
    if (name.rfind(kDevicePrefix, 0) == 0) return name;
    return kDevicePrefix + name;
}

std::unique_ptr<Win32SerialTransport> Win32SerialTransport::Open(const std::string& name, SerialStatus& status)
{
    // No sharing: a second open of the port, by us or anyone, is refused.
    HANDLE h = CreateFileW(Wide(Win32DevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // Each failure after CreateFileW goes through `fail`, which sets the status from the line
    // error, closes the handle and returns null. Only a fully prepared port reaches the private
    // constructor, which then owns both handles.
    if (h == INVALID_HANDLE_VALUE) {
        status = FromOpenError(GetLastError(), name);
        return nullptr;
    }
    auto fail = [&](DWORD err) {
        status = FromLineError(err, name);
        CloseHandle(h);
        return nullptr;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // This only checks that the handle answers as a comm device. The DCB read here is dropped, and
    // Configure reads it again.
    if (!GetCommState(h, &dcb)) return fail(GetLastError());
    // The driver returns at once with what it holds; waits happen here,
    // on comm events, so the time-outs of each call are ours to keep.
    COMMTIMEOUTS timeouts{};
    // Every other field stays zero. This interval with a zero read multiplier and constant makes
    // ReadFile complete even with nothing queued, and zero write fields leave Write's own limit as
    // the only one.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(h, &timeouts)) return fail(GetLastError());
    // WaitForInput's WaitCommEvent completes only on one of these two events.
    if (!SetCommMask(h, EV_RXCHAR | EV_ERR)) return fail(GetLastError());
    // The event is manual-reset, so after Close sets it, every current and later wait sees it
    // signalled.
    HANDLE closeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!closeEvent) return fail(GetLastError());
    status = SerialStatus::Success();
    return std::unique_ptr<Win32SerialTransport>(new Win32SerialTransport(h, closeEvent, name));
}

Win32SerialTransport::Win32SerialTransport(void* handle, void* closeEvent, std::string name)
    : handle_(handle), closeEvent_(closeEvent), name_(std::move(name))
{
}

Win32SerialTransport::~Win32SerialTransport()
{
    // Close first wakes any thread still waiting. Only then are both handles closed.
    Close();
    CloseHandle(H(handle_));
    CloseHandle(H(closeEvent_));
}

SerialStatus Win32SerialTransport::Configure(const LineSettings& s)
{
    if (closed_) return ClosedPort();
    // Baud 0, byte sizes outside 5..8, and parity or stop-bit values past the last DCB code are
    // refused before the DCB is touched. They give the same InvalidParameter status as a driver
    // refusal.
    if (s.baud == 0 || s.byteSize < 5 || s.byteSize > 8 || s.parity > Parity::Space || s.stopBits > StopBits::Two)
        return FromLineError(ERROR_INVALID_PARAMETER, name_);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starting from the current DCB keeps every field this method does not set as the driver has
    // it.
    if (!GetCommState(H(handle_), &dcb)) return FromLineError(GetLastError(), name_);
    dcb.BaudRate = s.baud;
    dcb.ByteSize = s.byteSize;
    // The codes of the settings are the DCB's own (NOPARITY.., ONESTOPBIT..).
    dcb.Parity = s.parity;
    dcb.StopBits = s.stopBits;
    dcb.fBinary = TRUE;
    // Parity is sent but not checked: the records carry their own checksum.
    dcb.fParity = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    // DTR stays raised. RTS is raised too, unless hardware flow hands it to the driver's
    // handshake.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // XonXoff applies in both directions. Hardware uses CTS for output and the RTS handshake for
    // input. Any other flow value leaves all of these off.
    dcb.fOutX = dcb.fInX = s.flow == FlowControl::XonXoff;
    dcb.XonChar = kXon;
    dcb.XoffChar = kXoff;
    dcb.fOutxCtsFlow = s.flow == FlowControl::Hardware;
    dcb.fRtsControl = s.flow == FlowControl::Hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    if (!SetCommState(H(handle_), &dcb)) return FromLineError(GetLastError(), name_);
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::ReadQueued(std::uint8_t* data, std::size_t size, std::size_t& got)
{
    got = 0;
    Overlapped op(H(handle_));
    if (!op.Valid()) return FromLineError(GetLastError(), name_);
    DWORD n = 0;
    // Each read is capped at 1 MiB so that the count fits a DWORD. `got` may be less than `size`,
    // and is 0 when nothing is queued.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!ReadFile(H(handle_), data, want, &n, op.Get())) {
        if (GetLastError() != ERROR_IO_PENDING) return FromLineError(GetLastError(), name_);
        op.SetPending();
        // With the interval time-out at MAXDWORD the driver completes at once.
        if (!op.Finish(n)) return FromLineError(GetLastError(), name_);
    }
    got = n;
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::WaitForInput(std::uint32_t waitMs, bool& ready)
{
    ready = false;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    // Each pass checks the queue, then arms one WaitCommEvent and waits on it and the close event
    // for the time left. Ready is set only when bytes are queued. An event that leaves the queue
    // empty (a line error, an aborted wait) just starts another pass. For example, with waitMs 100
    // and a line error at 30 ms, the loop waits about 70 ms more.
    for (;;) {
        if (closed_) return ClosedPort();
        std::size_t queued = 0;
        // QueuedInput also gathers the line errors into lineErrors_.
        if (SerialStatus st = QueuedInput(queued); !st) return st;
        if (queued > 0) {
            ready = true;
            return SerialStatus::Success();
        }
        const DWORD left = RemainingMs(deadline);
        // With waitMs 0 this returns after a single queue check.
        if (left == 0) return SerialStatus::Success();

        Overlapped op(H(handle_));
        if (!op.Valid()) return FromLineError(GetLastError(), name_);
        DWORD mask = 0;
        // If WaitCommEvent completes at once, no wait happens, and the loop goes straight to the
        // next queue check.
        if (!WaitCommEvent(H(handle_), &mask, op.Get())) {
            if (GetLastError() != ERROR_IO_PENDING) return FromLineError(GetLastError(), name_);
            op.SetPending();
            // Bytes that came between the check above and the wait raise no
            // new event; look once more now that the wait is armed.
            if (SerialStatus st = QueuedInput(queued); !st) return st;
            if (queued > 0) {
                op.Cancel();
                ready = true;
                return SerialStatus::Success();
            }
            const DWORD w = op.Wait(H(closeEvent_), left);
            if (w == WAIT_OBJECT_0 + 1) {
                op.Cancel();
                return ClosedPort();
            }
            // Any other wait result, such as WAIT_FAILED, cancels the operation first and reports
            // the wait's GetLastError.
            if (w != WAIT_OBJECT_0) {
                op.Cancel();
                if (w == WAIT_TIMEOUT) return SerialStatus::Success();
                return FromLineError(GetLastError(), name_);
            }
            DWORD unused = 0;
            if (!op.Finish(unused)) {
                // Close can end the wait with an error code. A set closed_ takes precedence over
                // that code.
                if (closed_) return ClosedPort();
                // Another thread's purge or mask change ends a pending wait
                // without the line going anywhere; the queue check tells.
                if (GetLastError() != ERROR_OPERATION_ABORTED) return FromLineError(GetLastError(), name_);
            }
        }
        // An event came (bytes or a line error); the queue check decides.
    }
}

SerialStatus Win32SerialTransport::Read(MutableByteSpan buffer, const ReadTimeouts& t, std::size_t& got)
{
    got = 0;
    // The total deadline is multiplier × buffer size + constant, computed in 64 bits. Once a byte
    // has arrived, a silence of `interval` ms also ends the read. A time-out is not an error: the
    // read returns Success with `got` short. For example, with multiplier 2, constant 100 and 50
    // bytes, the deadline is 200 ms; with interval 20, if 10 bytes come and then 20 ms pass in
    // silence, it returns got 10.
    const auto deadline =
        SteadyClock::now() +
        std::chrono::milliseconds(static_cast<std::uint64_t>(t.multiplier) * buffer.size() + t.constant);
    auto lastByte = SteadyClock::now();
    while (got < buffer.size()) {
        if (closed_) return ClosedPort();
        std::size_t n = 0;
        if (SerialStatus st = ReadQueued(buffer.data() + got, buffer.size() - got, n); !st) return st;
        if (n > 0) {
            got += n;
            lastByte = SteadyClock::now();
            // After a chunk arrives, the queue is read again without waiting, so a burst does not
            // cost one comm event per chunk.
            continue;
        }
        auto until = deadline;
        // When interval is 0, or before the first byte, only the total deadline applies.
        if (t.interval != 0 && got > 0) until = std::min(until, lastByte + std::chrono::milliseconds(t.interval));
        const DWORD left = RemainingMs(until);
        if (left == 0) break;
        bool ready = false;
        if (SerialStatus st = WaitForInput(left, ready); !st) return st;
        if (!ready) break;
    }
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::Write(ByteSpan data, const WriteTimeouts& t, std::size_t& written)
{
    written = 0;
    if (closed_) return ClosedPort();
    if (data.empty()) return SerialStatus::Success();
    // The budget multiplier × size + constant is capped at 2^30 ms and serves as the wait for each
    // pending chunk. Chunks are at most 1 MiB. On close, time-out or wait failure, the bytes the
    // driver moved before the cancel still count in `written`.
    const DWORD limit =
        static_cast<DWORD>(std::min<std::uint64_t>(static_cast<std::uint64_t>(t.multiplier) * data.size() + t.constant,
                                                   1u << 30));
    while (written < data.size()) {
        Overlapped op(H(handle_));
        if (!op.Valid()) return FromLineError(GetLastError(), name_);
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        if (!WriteFile(H(handle_), data.data() + written, chunk, &n, op.Get())) {
            if (GetLastError() != ERROR_IO_PENDING) return FromLineError(GetLastError(), name_);
            op.SetPending();
            const DWORD w = op.Wait(H(closeEvent_), limit);
            if (w == WAIT_OBJECT_0 + 1) {
                written += op.Cancel();
                return ClosedPort();
            }
            if (w == WAIT_TIMEOUT) {
                written += op.Cancel();
                return SerialStatus::Failure(SerialErrorCode::Timeout,
                                             "Port " + name_ + " did not take the data in time");
            }
            if (w != WAIT_OBJECT_0) {
                written += op.Cancel();
                return FromLineError(GetLastError(), name_);
            }
            if (!op.Finish(n)) return FromLineError(GetLastError(), name_);
        }
        // A chunk that finishes with zero bytes is reported as a time-out. This also keeps the
        // loop from repeating without progress.
        if (n == 0)
            return SerialStatus::Failure(SerialErrorCode::Timeout, "Port " + name_ + " did not take the data in time");
        written += n;
    }
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::WaitReadable(std::uint32_t waitMs, bool& ready)
{
    // The wait is capped at the same 2^30 ms ceiling as RemainingMs.
    return WaitForInput(std::min<std::uint32_t>(waitMs, 1u << 30), ready);
}

SerialStatus Win32SerialTransport::QueuedInput(std::size_t& count)
{
    count = 0;
    if (closed_) return ClosedPort();
    DWORD errors = 0;
    COMSTAT stat{};
    // ClearCommError both reports the input queue count and resets the device's error state.
    if (!ClearCommError(H(handle_), &errors, &stat)) return FromLineError(GetLastError(), name_);
    // Clearing is the only way to read the queue; keep the errors for
    // ClearLineErrors.
    lineErrors_ |= errors;
    count = stat.cbInQue;
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::LineBreak(std::uint32_t holdMs)
{
    if (closed_) return ClosedPort();
    if (!SetCommBreak(H(handle_))) {
        const DWORD err = GetLastError();
        if (!IsRefusedLineControl(err)) return FromLineError(err, name_);
        // A line without break control still keeps the caller's timing.
        Sleep(holdMs);
        return SerialStatus::Success();
    }
    Sleep(holdMs);
    if (!ClearCommBreak(H(handle_))) return FromLineError(GetLastError(), name_);
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::PurgeRx()
{
    if (closed_) return ClosedPort();
    if (!PurgeComm(H(handle_), PURGE_RXCLEAR)) return FromLineError(GetLastError(), name_);
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::PurgeTx()
{
    if (closed_) return ClosedPort();
    if (!PurgeComm(H(handle_), PURGE_TXCLEAR)) return FromLineError(GetLastError(), name_);
    return SerialStatus::Success();
}

SerialStatus Win32SerialTransport::SetDtr(bool on)
{
    if (closed_) return ClosedPort();
    // A refused line control counts as success, as it does in LineBreak.
    if (!EscapeCommFunction(H(handle_), on ? SETDTR : CLRDTR) && !IsRefusedLineControl(GetLastError()))
        return FromLineError(GetLastError(), name_);
    return SerialStatus::Success();
}

std::uint32_t Win32SerialTransport::ClearLineErrors()
{
    if (!closed_) {
        DWORD errors = 0;
        // This picks up errors raised since the last status query before handing them over. On a
        // closed port, only the ones already gathered are returned.
        if (ClearCommError(H(handle_), &errors, nullptr)) lineErrors_ |= errors;
    }
    // exchange returns the gathered bits and resets them in one step. A concurrent QueuedInput's
    // errors therefore land either in this result or in the next.
    return lineErrors_.exchange(0);
}

SerialStatus Win32SerialTransport::Close()
{
    // Because of exchange, a second Close, including the one in the destructor, does nothing and
    // returns Success.
    if (closed_.exchange(true)) return SerialStatus::Success();
    // Wakes every wait; the handle itself is closed with this object, so a
    // thread still inside a call never sees it reused.
    SetEvent(H(closeEvent_));
    return SerialStatus::Success();
}

SerialStatus Win32OpenErrorStatus(std::uint32_t error, const std::string& name)
{
    // This makes the file-local mapping available outside this file, with the same codes and
    // texts.
    return FromOpenError(error, name);
}

SerialStatus Win32LineErrorStatus(std::uint32_t error, const std::string& name)
{
    return FromLineError(error, name);
}

} // namespace kestra
