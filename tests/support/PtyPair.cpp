/*
 * Creates a pseudo-terminal pair: the test drives the non-blocking master while the port under
 * test opens the slave by its path. Write and Read both wait on the master with poll, and failures
 * are reported through gtest rather than thrown.
 */
#include "PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kestra::test {

PtyPair::PtyPair()
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        master_ = -1;
        return;
    }
    // Raw on the slave from the start, so nothing the test writes is altered
    // before the port under test configures it.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // The slave descriptor is closed once configured; the port reopens it by this path.
    slavePath_ = name;
    ::close(slave);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::Write(ByteSpan bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{master_, POLLOUT, 0};
        // When the master is full, each attempt waits up to one second for room; a timeout fails
        // the test and leaves the rest unwritten.
        if (::poll(&p, 1, 1000) <= 0) {
            ADD_FAILURE() << "pty master did not take the bytes";
            return;
        }
    }
}

std::vector<std::uint8_t> PtyPair::Read(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        std::uint8_t buf[256];
        // Each read is capped by what is still wanted, so at most `count` bytes return; a timeout,
        // a poll failure or a read of zero or less ends early with what came.
        const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

void PtyPair::CloseMaster()
{
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

} // namespace kestra::test
