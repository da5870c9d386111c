/*
 * Serves a SimEngine through a pseudo-terminal. Open creates the terminal pair and keeps the far
 * end open in raw mode at the engine's rate. It makes the near end non-blocking and can add a
 * symbolic link. Run polls the near end, moves the engine to the wall-clock time since the loop
 * began, and feeds it the bytes read together with the rate the program set. It then queues the
 * engine's output in unsent_ and writes as much as the terminal takes. Open must succeed before
 * Run.
 */
#include "sim/PtyHost.h"

#include "sim/PtyBaud.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kestra::sim {

namespace {
// Bytes the program has not read yet; beyond this a real line loses them.
constexpr std::size_t kMaxUnsent = 1u << 20;

std::string Stamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
    return buf;
}
} // namespace

PtyHost::PtyHost(SimEngine& engine, std::ostream* log) : engine_(engine), log_(log)
{
    if (log_)
        engine_.onEvent = [this](const std::string& text) { *log_ << Stamp() << " * " << text << '\n'; };
}

PtyHost::~PtyHost()
{
    engine_.onEvent = nullptr;
    if (!linkPath_.empty()) {
        struct stat st {};
        // The path is removed only if it is still a symbolic link, so a file put there since is
        // kept.
        if (lstat(linkPath_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(linkPath_.c_str());
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

bool PtyHost::Open(const std::string& linkPath, std::string& error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // If a later step fails, descriptors already opened stay in master_ or slave_ and are closed
    // by the destructor.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    // Holding the far end open keeps the terminal alive while the program
    // closes and reopens it, and lets us read the rate the program sets.
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    // Start where the instrument listens, so a plain terminal works at once.
    speed_t speed = B9600;
    for (const auto& [baud, constant] : {std::pair{1200, B1200}, {2400, B2400}, {4800, B4800}, {19200, B19200},
                                          {38400, B38400}, {57600, B57600}, {115200, B115200}})
        if (engine_.Baud() == baud) speed = constant;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(slave_, TCSANOW, &t);
    // A non-blocking near end means read and write in Run never block. A write takes only what
    // fits.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    if (!linkPath.empty()) {
        struct stat st {};
        if (lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = linkPath + " exists and is not a symbolic link; not replacing it";
                return false;
            }
            unlink(linkPath.c_str());
        }
        if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
            error = "cannot create the link " + linkPath + ": " + std::strerror(errno);
            return false;
        }
        linkPath_ = linkPath;
    }
    return true;
}

std::int32_t PtyHost::ProgramBaud() const
{
    const std::int32_t b = TerminalBaud(slave_);
    // When the far end's rate cannot be read, TerminalBaud gives 0 and the engine's own rate is
    // used instead.
    return b > 0 ? b : engine_.Baud();
}

void PtyHost::Log(char direction, const std::vector<std::uint8_t>& bytes)
{
    if (!log_ || bytes.empty()) return;
    *log_ << Stamp() << ' ' << direction;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each log line holds 32 bytes. Continuation lines are indented past the 12-character
        // stamp.
        if (i && i % 32 == 0) *log_ << "\n             " << direction;
        std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
        *log_ << buf;
    }
    *log_ << '\n';
}

void PtyHost::Run(const std::atomic<bool>& stop, const std::function<void()>& tick)
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto simNow = [&] { return duration_cast<SimTime>(steady_clock::now() - start); };
    auto lastTick = steady_clock::now();
    std::vector<std::uint8_t> buf(4096);
    while (!stop.load()) {
        const SimTime now = simNow();
        // The wait runs until the engine's next event, clamped to 0–5000 µs. It is rounded up to
        // whole milliseconds, so 2500 µs becomes 3 ms and 0 stays 0.
        const auto waitUs = std::clamp<std::int64_t>((engine_.NextEvent() - now).count(), 0, 5000);
        pollfd p{master_, POLLIN, 0};
        if (!unsent_.empty()) p.events |= POLLOUT;
        poll(&p, 1, static_cast<int>((waitUs + 999) / 1000));

        // The engine is advanced before it receives bytes, and again before output is taken, so
        // both happen at the current time.
        engine_.AdvanceTo(simNow());
        if (p.revents & POLLIN) {
            const ssize_t n = read(master_, buf.data(), buf.size());
            if (n > 0) {
                std::vector<std::uint8_t> in(buf.begin(), buf.begin() + n);
                Log('<', in);
                engine_.Receive(in, ProgramBaud());
            }
        }
        engine_.AdvanceTo(simNow());
        auto out = engine_.TakeOutput(ProgramBaud());
        Log('>', out);
        unsent_.insert(unsent_.end(), out.begin(), out.end());
        // Beyond 1 MiB the oldest bytes are dropped. With 1 MiB plus 10 queued, the first 10 are
        // lost.
        if (unsent_.size() > kMaxUnsent)
            unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(unsent_.size() - kMaxUnsent));
        if (!unsent_.empty()) {
            const ssize_t w = write(master_, unsent_.data(), unsent_.size());
            // After a partial write only the bytes written are removed. The rest waits for POLLOUT
            // on a later round.
            if (w > 0) unsent_.erase(unsent_.begin(), unsent_.begin() + w);
        }
        if (tick && steady_clock::now() - lastTick > seconds(1)) {
            lastTick = steady_clock::now();
            tick();
        }
    }
}

} // namespace kestra::sim
