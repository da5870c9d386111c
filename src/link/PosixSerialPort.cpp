/*
 * Implements the serial transport on a POSIX terminal device. Open takes the device exclusively
 * and creates a wake pipe, and Configure puts it in raw mode. Read, Write and WaitReadable loop
 * over non-blocking I/O and wait in PollLine between attempts. PollLine watches the device and the
 * pipe's read end together, so Close, which writes one byte into the pipe, wakes any thread
 * blocked there and makes it report a closed port. The descriptors are closed only by the
 * destructor, and errno values become a SerialStatus with a readable message through
 * PosixPortError.
 */
#include "link/PosixSerialPort.h"

#include "link/PosixCustomBaud.h"
#include "link/PortPermission.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kestra {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Xon/Xoff characters of software flow control.
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;

std::string SystemText(int err) { return std::error_code(err, std::generic_category()).message(); }

} // namespace

// EWOULDBLOCK comes from the non-blocking flock in Open when another process holds the lock, so it
// reads as "in use"; EACCES and EPERM add group advice from the device's owner; any errno not
// listed becomes IoError.
SerialStatus PosixPortError(int err, const std::string& path)
{
    const std::string why = " (" + SystemText(err) + ")";
    switch (err) {
    case ENOENT:
    case ENODEV:
        return SerialStatus::Failure(SerialErrorCode::NotFound, "Port " + path + " does not exist" + why);
    case EACCES:
    case EPERM:
        return SerialStatus::Failure(SerialErrorCode::AccessDenied, "No permission to use port " + path + why +
                                                                        ". " + PortPermissionAdvice(PortOwnerGroup(path)));
    case EBUSY:
    case EWOULDBLOCK:
        return SerialStatus::Failure(SerialErrorCode::AccessDenied,
                                     "Port " + path + " is in use by another program" + why);
    case EINVAL:
        return SerialStatus::Failure(SerialErrorCode::InvalidParameter,
                                     "Port " + path + " refused the line settings" + why);
    case ENOTSUP:
        return SerialStatus::Failure(SerialErrorCode::NotSupported,
                                     "Port " + path + " does not support this" + why);
    case EIO:
    case ENXIO:
        return SerialStatus::Failure(SerialErrorCode::Disconnected, "Port " + path + " was disconnected" + why);
    default:
        return SerialStatus::Failure(SerialErrorCode::IoError, "Port " + path + " failed" + why);
    }
}

namespace {

SerialStatus FromErrno(int err, const std::string& path) { return PosixPortError(err, path); }

SerialStatus Hangup(const std::string& path)
{
    return SerialStatus::Failure(SerialErrorCode::Disconnected, "Port " + path + " was disconnected");
}

SerialStatus ClosedPort()
{
    return SerialStatus::Failure(SerialErrorCode::NotOpen, "The port is not open.");
}

// A line control the device does not have (DTR or break on a pseudo-terminal).
bool IsRefusedLineControl(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP; }

struct SpeedEntry {
    std::uint32_t baud;
    speed_t code;
};

// Lists only rates the platform's termios has a B constant for; entries above 230400 appear only
// when the headers define them. A rate missing here goes through SetCustomBaud in Configure.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
};

// Linear search; on a miss `code` is left as the caller set it.
bool StandardSpeed(std::uint32_t baud, speed_t& code)
{
    for (const SpeedEntry& e : kSpeeds)
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    return false;
}

// Milliseconds left until `until`, clamped to 0..2^30 so it fits poll's int timeout; a deadline
// already past gives 0.
int RemainingMs(SteadyClock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

} // namespace

std::unique_ptr<PosixSerialPort> PosixSerialPort::Open(const std::string& path, SerialStatus& status)
{
    // O_NONBLOCK keeps open from waiting on modem lines and lets read and write return at once, so
    // all waiting goes through poll; O_NOCTTY keeps the device from becoming the process's
    // controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status = FromErrno(errno, path);
        return nullptr;
    }
    // Every failure after the open closes the descriptor, so a failed Open leaks none.
    auto fail = [&](int err) {
        status = FromErrno(err, path);
        ::close(fd);
        return nullptr;
    };
    if (!::isatty(fd)) return fail(ENOTTY);
    // TIOCEXCL refuses later opens of the device; the lock also keeps out
    // programs that only take the advisory lock.
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);

    int wake[2];
    if (::pipe(wake) != 0) return fail(errno);
    // Only the read end is non-blocking; Close writes a single byte, and the byte stays in the
    // pipe, so every later poll sees the pipe readable.
    for (int w : wake) ::fcntl(w, F_SETFD, FD_CLOEXEC);
    ::fcntl(wake[0], F_SETFL, O_NONBLOCK);
    status = SerialStatus::Success();
    return std::unique_ptr<PosixSerialPort>(new PosixSerialPort(fd, wake[0], wake[1], path));
}

PosixSerialPort::PosixSerialPort(int fd, int wakeRead, int wakeWrite, std::string path)
    : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), path_(std::move(path))
{
}

PosixSerialPort::~PosixSerialPort()
{
    // Close first wakes any waiter and drops the locks; only then are the three descriptors
    // closed.
    Close();
    ::close(fd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// Returns -1 when the port is closed, -2 when poll fails, 0 on timeout, and otherwise the device's
// revents. An interrupted poll is retried with the same timeout.
int PosixSerialPort::PollLine(short events, int timeoutMs, SerialStatus& status) const
{
    pollfd fds[2] = {{fd_, events, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        if (closed_) {
            status = ClosedPort();
            return -1;
        }
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = FromErrno(errno, path_);
            return -2;
        }
        // A wake byte, or closed_ set during the wait, wins over device readiness.
        if (fds[1].revents != 0 || closed_) {
            status = ClosedPort();
            return -1;
        }
        return n == 0 ? 0 : fds[0].revents;
    }
}

// Sets raw mode: no input or output translation, no echo, no signals and no canonical lines.
// CLOCAL ignores modem status lines and CREAD turns the receiver on. With VMIN and VTIME at 0,
// read returns at once with whatever is queued.
SerialStatus PosixSerialPort::Configure(const LineSettings& s)
{
    if (closed_) return ClosedPort();
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return FromErrno(errno, path_);

    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    switch (s.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return FromErrno(EINVAL, path_);
    }
    // Parity is sent and received but not checked, as the instrument's records
    // carry their own checksum.
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
    // Mark and Space use sticky parity (CMSPAR); without it they fall to the default and report
    // NotSupported.
    case Parity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
#endif
    default: return FromErrno(ENOTSUP, path_);
    }
    // termios has no one-and-a-half stop bits; the UART sends that for two
    // stop bits at five data bits.
    if (s.stopBits == StopBits::OneAndHalf || s.stopBits == StopBits::Two) tio.c_cflag |= CSTOPB;
    else if (s.stopBits != StopBits::One) return FromErrno(EINVAL, path_);

    // Other flow settings keep both software and hardware flow off, as cleared above.
    if (s.flow == FlowControl::XonXoff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = kXon;
        tio.c_cc[VSTOP] = kXoff;
    } else if (s.flow == FlowControl::Hardware) {
#ifdef CRTSCTS
        tio.c_cflag |= CRTSCTS;
#else
        return FromErrno(ENOTSUP, path_);
#endif
    }

    speed_t code = B9600;
    const bool standard = StandardSpeed(s.baud, code);
    if (s.baud == 0) return FromErrno(EINVAL, path_);
    if (standard) {
        ::cfsetispeed(&tio, code);
        ::cfsetospeed(&tio, code);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return FromErrno(errno, path_);
    // A non-table rate is set after tcsetattr, because the termios struct still carries the speed
    // read by tcgetattr and would otherwise overwrite it.
    if (!standard) {
        if (const int err = posix::SetCustomBaud(fd_, s.baud); err != 0) return FromErrno(err, path_);
    }
    return SerialStatus::Success();
}

// The total wait is multiplier times the buffer size plus constant: 2 ms per byte, a 100-byte
// buffer and a constant of 50 give 250 ms. A timeout is not an error: the result is Success with
// `got` holding what arrived, possibly 0.
SerialStatus PosixSerialPort::Read(MutableByteSpan buffer, const ReadTimeouts& t, std::size_t& got)
{
    got = 0;
    const auto deadline =
        SteadyClock::now() +
        std::chrono::milliseconds(static_cast<std::uint64_t>(t.multiplier) * buffer.size() + t.constant);
    auto lastByte = SteadyClock::now();
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            lastByte = SteadyClock::now();
            continue;
        }
        // With VMIN and VTIME at 0 an empty line reads 0 bytes, like EAGAIN;
        // poll below tells a hang-up apart.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno, path_);

        auto until = deadline;
        // Once a byte has arrived, a silence longer than `interval` ends the read early. With
        // interval 20, a byte at 30 ms caps the wait at 50 ms, even if the deadline is 250.
        if (t.interval != 0 && got > 0) until = std::min(until, lastByte + std::chrono::milliseconds(t.interval));
        const int left = RemainingMs(until);
        if (left == 0) break;
        SerialStatus st;
        const int ev = PollLine(POLLIN, left, st);
        if (ev < 0) return st;
        if (ev == 0) break;
        if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Bytes that came before the hang-up are still read; then it ends.
            std::size_t queued = 0;
            // If bytes are still queued despite the hang-up, the loop goes round to read them; the
            // next pass ends the read.
            if (!QueuedInput(queued) || queued == 0) return got > 0 ? SerialStatus::Success() : Hangup(path_);
        }
    }
    return SerialStatus::Success();
}

// Uses the same deadline formula as Read, but running out of time here is a Timeout failure, with
// `written` holding the bytes already taken.
SerialStatus PosixSerialPort::Write(ByteSpan data, const WriteTimeouts& t, std::size_t& written)
{
    written = 0;
    const auto deadline =
        SteadyClock::now() +
        std::chrono::milliseconds(static_cast<std::uint64_t>(t.multiplier) * data.size() + t.constant);
    while (written < data.size()) {
        if (closed_) return ClosedPort();
        const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno, path_);
        const int left = RemainingMs(deadline);
        SerialStatus st;
        // A deadline already past counts as a timeout without polling.
        const int ev = left == 0 ? 0 : PollLine(POLLOUT, left, st);
        if (ev < 0) return st;
        if (ev == 0)
            return SerialStatus::Failure(SerialErrorCode::Timeout, "Port " + path_ + " did not take the data in time");
        // Poll returned only error or hang-up bits, with no room to write.
        if ((ev & POLLOUT) == 0) return Hangup(path_);
    }
    return SerialStatus::Success();
}

SerialStatus PosixSerialPort::WaitReadable(std::uint32_t waitMs, bool& ready)
{
    ready = false;
    SerialStatus st;
    // Clamped to 2^30 ms so the wait fits poll's int.
    const int ev = PollLine(POLLIN, static_cast<int>(std::min<std::uint32_t>(waitMs, 1u << 30)), st);
    if (ev < 0) return st;
    if (ev == 0) return SerialStatus::Success();
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        // A hung-up line may still hold bytes that came before; only an empty
        // one is gone.
        std::size_t queued = 0;
        if (!QueuedInput(queued) || queued == 0) return Hangup(path_);
    }
    ready = true;
    return SerialStatus::Success();
}

// FIONREAD gives the bytes waiting in the driver's input queue; a negative count is reported as 0.
SerialStatus PosixSerialPort::QueuedInput(std::size_t& count)
{
    count = 0;
    if (closed_) return ClosedPort();
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return FromErrno(errno, path_);
    count = n > 0 ? static_cast<std::size_t>(n) : 0;
    return SerialStatus::Success();
}

// Holds the break for holdMs on the calling thread, then clears it.
SerialStatus PosixSerialPort::LineBreak(std::uint32_t holdMs)
{
    if (closed_) return ClosedPort();
    if (::ioctl(fd_, TIOCSBRK) != 0) {
        const int err = errno;
        if (!IsRefusedLineControl(err)) return FromErrno(err, path_);
        // A line without break control still keeps the caller's timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        return SerialStatus::Success();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    if (::ioctl(fd_, TIOCCBRK) != 0) return FromErrno(errno, path_);
    return SerialStatus::Success();
}

SerialStatus PosixSerialPort::PurgeRx()
{
    if (closed_) return ClosedPort();
    // Discards bytes received but not yet read; PurgeTx below discards bytes written but not yet
    // sent.
    if (::tcflush(fd_, TCIFLUSH) != 0) return FromErrno(errno, path_);
    return SerialStatus::Success();
}

SerialStatus PosixSerialPort::PurgeTx()
{
    if (closed_) return ClosedPort();
    if (::tcflush(fd_, TCOFLUSH) != 0) return FromErrno(errno, path_);
    return SerialStatus::Success();
}

SerialStatus PosixSerialPort::SetDtr(bool on)
{
    if (closed_) return ClosedPort();
    int bits = TIOCM_DTR;
    // A device without DTR control (a pseudo-terminal) refuses the ioctl; that refusal counts as
    // success.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && !IsRefusedLineControl(errno))
        return FromErrno(errno, path_);
    return SerialStatus::Success();
}

// termios keeps no sticky error state that blocks the line, so there is
// nothing to clear; parity and framing faults show up in the data.
std::uint32_t PosixSerialPort::ClearLineErrors() { return 0; }

SerialStatus PosixSerialPort::Close()
{
    // exchange makes a second Close a no-op. The exclusive mode and the flock are released here,
    // so another program may open the device while this object still holds the descriptor.
    if (closed_.exchange(true)) return SerialStatus::Success();
    // Wake a reader blocked in poll; the descriptor itself is closed with this
    // object, so a thread still inside a call never sees it reused.
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &one, 1);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    return SerialStatus::Success();
}

// Asks the driver for the exact rate first. Otherwise it maps the termios output speed code back
// through kSpeeds; a code not in the table leaves 0 with Success.
SerialStatus PosixSerialPort::DriverBaud(std::uint32_t& baud) const
{
    baud = 0;
    if (const int err = posix::GetDriverBaud(fd_, baud); err == 0) return SerialStatus::Success();
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return FromErrno(errno, path_);
    const speed_t code = ::cfgetospeed(&tio);
    for (const SpeedEntry& e : kSpeeds)
        if (e.code == code) baud = e.baud;
    return SerialStatus::Success();
}

} // namespace kestra
