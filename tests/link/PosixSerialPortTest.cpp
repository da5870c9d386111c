// The termios port against a real pseudo-terminal; the test plays the device
// on the master side.
#include "link/PosixSerialPort.h"
#include "link/SerialPort.h"
#include "support/LinkFakeClock.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace kestra {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

// Copies the braced byte list into a vector so writes and expected reads can be written inline.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b) { return b; }

// Fixture that gives each test a fresh pseudo-terminal pair and a port already open on its slave
// side; the test plays the device through the master side.
class PtyPort : public ::testing::Test {
protected:
    // Both checks are fatal, so a test body never runs without a valid pair and an open port.
    void SetUp() override
    {
        ASSERT_TRUE(pty.Valid());
        // On failure the port's error text is printed to show why the open was refused.
        ASSERT_TRUE(port.Open(pty.SlavePath())) << port.PortErrorText();
    }

    PtyPair pty;
    CSerialPort port;
};

TEST_F(PtyPort, WritesAndReadsBothWays)
{
    std::size_t written = 0;
    // Includes a zero byte and a byte with the high bit set, to show the raw line passes every
    // byte value.
    ASSERT_TRUE(port.Write(Bytes({'P', 'T', 0x00, 0xA5}), written));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(pty.Read(4, 5s), Bytes({'P', 'T', 0x00, 0xA5}));

    // CR and LF come back unchanged in the read, so no newline translation happens on the input
    // side.
    pty.Write(Bytes({0x06, 0x06, 0x0D, 0x0A}));
    std::array<std::uint8_t, 4> buf{};
    std::size_t got = 0;
    ASSERT_TRUE(port.Read(buf, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[2], 0x0D); // raw line: no CR/LF translation
    EXPECT_EQ(buf[3], 0x0A);
}

TEST_F(PtyPort, ReadEndsAtItsTimeOutWithWhatCame)
{
    // With nothing queued and a short timeout, Read still returns true and sets got to 0. A
    // timeout is no error for Read, unlike ReadAvailable with an event thread running.
    ASSERT_TRUE(port.SetReadTimeouts(0, 1, 20));
    std::array<std::uint8_t, 8> buf{};
    std::size_t got = 99;
    EXPECT_TRUE(port.Read(buf, got)) << port.PortErrorText();
    EXPECT_EQ(got, 0u);

    pty.Write(Bytes({1, 2, 3}));
    // The longer timeout gives the three queued bytes time to arrive; they are all returned by one
    // Read.
    ASSERT_TRUE(port.SetReadTimeouts(0, 1, 300));
    EXPECT_TRUE(port.Read(buf, got));
    EXPECT_EQ(got, 3u);
}

TEST_F(PtyPort, ReadAvailableWithoutAWaitingReaderReturnsWhatIsQueued)
{
    std::array<std::uint8_t, 16> buf{};
    std::size_t got = 99;
    // No event thread is running, so ReadAvailable only takes what is already queued and returns
    // at once with 0, whatever its wait argument.
    EXPECT_TRUE(port.ReadAvailable(buf, 60000, got)); // never waits
    EXPECT_EQ(got, 0u);

    pty.Write(Bytes({9, 8, 7}));
    std::size_t total = 0;
    // The pty may deliver the three bytes in pieces, so the test polls up to 500 times with 2 ms
    // sleeps. Each pass writes into the part of buf after the bytes already taken.
    for (int i = 0; i < 500 && total < 3; ++i) {
        ASSERT_TRUE(port.ReadAvailable(std::span(buf).subspan(total), 0, got));
        total += got;
        if (total < 3) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(buf[2], 7);
}

TEST(PtyPortWaiting, ReadAvailableWaitsForBytesAndStampsTheWake)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    test::LinkFakeClock clock;
    // The fixed time on the fake clock lets the test check that the event stamp came from the
    // injected clock: its millisecond must be 600.
    clock.SetNow({2027, 1, 2, 3, 4, 5, 600});
    CSerialPort port(clock);
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    const std::uint8_t sync[] = {0xA5};
    // The event thread wakes the reader on the sync byte 0xA5 and takes the stamp at that wake.
    ASSERT_TRUE(port.StartEventThread(EventMode::EventChar, StampMode::AtReaderWake, sync));

    std::array<std::uint8_t, 16> buf{};
    std::size_t got = 0;
    // With the event thread running, ReadAvailable waits. With no bytes it fails after 10 and
    // reports Timeout, not an empty success.
    EXPECT_FALSE(port.ReadAvailable(buf, 10, got));
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::Timeout);
    EXPECT_EQ(got, 0u);

    // The write comes from another thread 20 ms later, so the main thread is already blocked in
    // ReadAvailable when the sync byte arrives.
    std::thread device([&pty] {
        std::this_thread::sleep_for(20ms);
        pty.Write(Bytes({0xA5, 0x10}));
    });
    ASSERT_TRUE(port.ReadAvailable(buf, 60000, got)) << port.PortErrorText();
    device.join();
    EXPECT_GE(got, 1u);
    EXPECT_EQ(buf[0], 0xA5);
    EXPECT_EQ(port.EventTimeStamp().millisecond, 600);
}

TEST_F(PtyPort, PurgeRxDropsQueuedInput)
{
    const std::uint8_t none[] = {0};
    // AnyByte mode wakes the reader on any input. The single zero byte is passed only to fill the
    // event character argument.
    ASSERT_TRUE(port.StartEventThread(EventMode::AnyByte, StampMode::None, none));
    pty.Write(Bytes({1, 2, 3, 4, 5}));
    // Taking one byte shows the rest has landed in the input queue.
    std::array<std::uint8_t, 8> buf{};
    std::size_t got = 0;
    ASSERT_TRUE(port.ReadAvailable(std::span(buf).first(1), 60000, got));
    ASSERT_EQ(got, 1u);
    // After the purge nothing is left to wake the reader, so the next wait ends in Timeout with
    // got at 0.
    ASSERT_TRUE(port.PurgeRx());
    EXPECT_FALSE(port.ReadAvailable(buf, 20, got));
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::Timeout);
    EXPECT_EQ(got, 0u);
}

TEST_F(PtyPort, SecondOpenOfTheSameDeviceIsRefused)
{
    CSerialPort other;
    // The first port holds the device exclusively, so a second CSerialPort on the same path fails
    // and reports AccessDenied.
    EXPECT_FALSE(other.Open(pty.SlavePath()));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.LastErrorCode(), SerialErrorCode::AccessDenied);
    // TIOCEXCL refuses with EBUSY; for root only the lock holds, with EWOULDBLOCK.
    const std::string busy = std::error_code(EBUSY, std::generic_category()).message();
    const std::string locked = std::error_code(EWOULDBLOCK, std::generic_category()).message();
    const std::string text = other.PortErrorText();
    EXPECT_TRUE(text.find(busy) != std::string::npos || text.find(locked) != std::string::npos) << text;
    // The error text must also name the device path.
    EXPECT_NE(text.find(pty.SlavePath()), std::string::npos);

    // Once the holder lets go, the device opens.
    ASSERT_TRUE(port.Close());
    // Closing the holder frees the device, and the refused port can now open it.
    EXPECT_TRUE(other.Open(pty.SlavePath())) << other.PortErrorText();
}

TEST_F(PtyPort, OtherEndClosingEndsABlockedReadWithAnError)
{
    // The long timeout makes sure the read is ended by the master closing, not by its own timeout.
    ASSERT_TRUE(port.SetReadTimeouts(0, 1, 60000));
    std::thread device([this] {
        std::this_thread::sleep_for(30ms);
        // Closing the master while Read is blocked must turn into a Disconnected error, not a
        // zero-byte success.
        pty.CloseMaster();
    });
    std::array<std::uint8_t, 8> buf{};
    std::size_t got = 0;
    const bool ok = port.Read(buf, got);
    device.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::Disconnected);
    EXPECT_EQ(got, 0u);
}

TEST_F(PtyPort, OtherEndClosingEndsAWaitingReaderWithAnError)
{
    const std::uint8_t none[] = {0};
    // The same disconnect must reach a reader that is waiting on the event thread.
    ASSERT_TRUE(port.StartEventThread(EventMode::AnyByte, StampMode::None, none));
    std::thread device([this] {
        std::this_thread::sleep_for(30ms);
        pty.CloseMaster();
    });
    std::array<std::uint8_t, 8> buf{};
    std::size_t got = 0;
    const bool ok = port.ReadAvailable(buf, 60000, got);
    device.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::Disconnected);
}

TEST_F(PtyPort, LineControlsAPseudoTerminalLacksAreNoError)
{
    // A pseudo-terminal may not support break or transmit purge, yet both calls must still
    // succeed.
    EXPECT_TRUE(port.LineBreak(5)) << port.PortErrorText();
    EXPECT_TRUE(port.PurgeTx());
}

TEST_F(PtyPort, OpenOnAnOpenPortReopensWithTheStoredSettings)
{
    // The last two arguments are the read and write timeout constants, which the reopen below must
    // keep.
    ASSERT_TRUE(port.Configure(115200, 8, Parity::None, StopBits::One, FlowControl::None, 500, 700));
    // Calling Open on a port that is already open reopens it and applies the stored settings
    // again, so rate and timeouts stay as configured.
    ASSERT_TRUE(port.Open(pty.SlavePath())) << port.PortErrorText();
    EXPECT_EQ(port.BaudRate(), 115200u);
    EXPECT_EQ(port.GetReadTimeouts().constant, 500u);
    EXPECT_EQ(port.GetWriteTimeouts().constant, 700u);
}

// One rate to test, with the timeout multiplier the port is expected to derive from it.
struct RateCase {
    std::uint32_t baud;
    std::uint32_t multiplier;
};

class PtyPortRates : public PtyPort, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PtyPortRates, AcceptsTheRateAndDerivesTheByteTime)
{
    const RateCase c = GetParam();
    ASSERT_TRUE(port.Configure(c.baud, 8, Parity::None, StopBits::One, FlowControl::None, 1000, 1000))
        << port.PortErrorText();
    EXPECT_EQ(port.BaudRate(), c.baud);
    // The expected multipliers fall as the rate rises: 3 at 4800, 2 at 9600, 1 at 115200 and
    // above. Read and write timeouts get the same value.
    EXPECT_EQ(port.GetReadTimeouts().multiplier, c.multiplier);
    EXPECT_EQ(port.GetWriteTimeouts().multiplier, c.multiplier);

    // The driver itself holds the rate (read back from the device).
    SerialStatus st;
    // A direct open must fail while `port` still holds the device; only after Close does it
    // succeed.
    auto direct = PosixSerialPort::Open(pty.SlavePath(), st);
    EXPECT_EQ(direct, nullptr); // still held by `port`
    port.Close();
    direct = PosixSerialPort::Open(pty.SlavePath(), st);
    ASSERT_NE(direct, nullptr) << st.text;
    // Only the rate is set. DriverBaud then reads the rate back from the device, which shows the
    // driver really holds it.
    ASSERT_TRUE(direct->Configure({.baud = c.baud}));
    std::uint32_t held = 0;
    ASSERT_TRUE(direct->DriverBaud(held));
    EXPECT_EQ(held, c.baud);
}

INSTANTIATE_TEST_SUITE_P(Rates, PtyPortRates,
                         ::testing::Values(RateCase{9600, 2}, RateCase{115200, 1}, RateCase{4800, 3}));
// Rates outside the termios speed table go through another driver call.
INSTANTIATE_TEST_SUITE_P(CustomRates, PtyPortRates,
                         ::testing::Values(RateCase{600000, 1}, RateCase{1200000, 1}, RateCase{1250000, 1}));

TEST(SerialPortClosed, EveryOperationFailsWithNotOpen)
{
    CSerialPort port;
    std::array<std::uint8_t, 4> buf{};
    std::size_t n = 7;
    EXPECT_FALSE(port.Read(buf, n));
    // A closed port fails every call. For Read the numeric LastError must be 6, the value a closed
    // port gives.
    EXPECT_EQ(port.LastError(), 6u);
    EXPECT_FALSE(port.Write(buf, n));
    // A failed Write also resets the count it reports to 0.
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(port.ReadAvailable(buf, 0, n));
    EXPECT_FALSE(port.LineBreak(1));
    EXPECT_FALSE(port.PurgeRx());
    EXPECT_FALSE(port.Configure(9600, 8, 0, 0, 2, 1000, 1000));
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::NotOpen);
    // Closing a port that was never opened counts as success.
    EXPECT_TRUE(port.Close());
}

TEST(SerialPortOpen, MissingDeviceIsNotFoundAndLeavesThePortClosed)
{
    CSerialPort port;
    // A missing device gives NotFound, leaves the port closed and still records the requested
    // name.
    EXPECT_FALSE(port.Open("/dev/kestra-no-such-tty"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::NotFound);
    EXPECT_EQ(port.PortName(), "/dev/kestra-no-such-tty");
}

TEST(SerialPortOpen, AFileThatIsNoTerminalIsRefused)
{
    CSerialPort port;
    // /dev/null exists and opens, but it is no terminal, so the port refuses it with a nonzero
    // error.
    EXPECT_FALSE(port.Open("/dev/null"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastError(), 0u);
}

TEST_F(PtyPort, RejectsAZeroRateAndAnUnknownEventMode)
{
    // A zero rate is refused with error 87, and the rate set at open, 9600, stays in place.
    EXPECT_FALSE(port.Configure(0, 8, 0, 0, 2, 1000, 1000));
    EXPECT_EQ(port.LastError(), 87u);
    EXPECT_EQ(port.BaudRate(), 9600u); // unchanged

    // An event mode of 4 is refused with the same error, and no event thread is left running.
    EXPECT_FALSE(port.StartEventThread(4, StampMode::None, {}));
    EXPECT_EQ(port.LastError(), 87u);
    EXPECT_FALSE(port.EventThreadRunning());
}

} // namespace
} // namespace kestra
