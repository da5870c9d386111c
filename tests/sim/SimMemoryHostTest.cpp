/*
 * Opens simulated instruments through OpenTransport after a port factory for "sim:" names is
 * installed, and talks to them only through ISerialTransport reads, writes, line breaks and
 * purges, as the program does with a real port. One factory makes a new instrument for each
 * opening; the kept factory keeps an instrument for each name across connections. The name parser
 * is checked on its own for options and rejected names. Tests that install a factory clear it with
 * SetSimulatedPortFactory({}) at the end.
 */
#include "link/PortOpener.h"
#include "sim/SimMemoryHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace kestra;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Multiplier 0 with a constant of ms gives a fixed total wait, however many bytes are asked for;
// the result is cut to the bytes received, which may be fewer than n.
Bytes ReadFor(ISerialTransport& t, std::size_t n, std::uint32_t ms = 1000)
{
    Bytes b(n);
    std::size_t got = 0;
    ReadTimeouts to;
    to.multiplier = 0;
    to.constant = ms;
    EXPECT_TRUE(t.Read(b, to, got).Ok());
    b.resize(got);
    return b;
}

void Write(ISerialTransport& t, std::string_view s)
{
    std::size_t written = 0;
    // The write must finish whole; a short write fails the test.
    ASSERT_TRUE(t.Write(ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), {}, written).Ok());
    ASSERT_EQ(written, s.size());
}

} // namespace

TEST(SimMemoryHost, SimPortAnswersLikeTheInstrument)
{
    sim::InstallSimulatedPortFactory();
    SerialStatus status;
    auto port = OpenTransport("sim:kestra,seed=4", status);
    ASSERT_TRUE(port) << status.text;
    Write(*port, "II");
    EXPECT_EQ(ReadFor(*port, 4), (Bytes{0x02, 0x00, 0x06, 0x06}));

    Write(*port, "ST");
    EXPECT_EQ(ReadFor(*port, 2), (Bytes{0x06, 0x06}));
    // A break while measuring; the 200 ms sleep lets the reply arrive so that the purge removes it
    // together with the records sent before the break.
    ASSERT_TRUE(port->LineBreak(500).Ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(port->PurgeRx().Ok()); // the records that went before the break
    // Only the confirmation text arrives now; a break again gives it afresh.
    ASSERT_TRUE(port->LineBreak(500).Ok());
    // Reads for up to 500 ms; the confirmation text ends with the acknowledge pair.
    const Bytes banner = ReadFor(*port, 200, 500);
    const std::string text(banner.begin(), banner.end());
    EXPECT_NE(text.find("Confirm"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\x06\x06");
    SetSimulatedPortFactory({});
}

TEST(SimMemoryHost, NamesAreChecked)
{
    sim::SimOptions o;
    std::string error;
    // A bare "sim:" selects the kestra preset.
    EXPECT_TRUE(sim::ParseSimulatedPortName("sim:", o, error));
    EXPECT_EQ(o.preset, "kestra");
    EXPECT_TRUE(sim::ParseSimulatedPortName("sim:imu,pace,seed=9,baud=115200,noise=0.01,nak=0.1", o, error)) << error;
    EXPECT_EQ(o.preset, "imu");
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.baud, 115200);
    EXPECT_EQ(o.faults.nak, 0.1);
    // The same options object is reused across calls; speed stays 1.0 when no speed is named.
    EXPECT_EQ(o.speed, 1.0);
    EXPECT_TRUE(sim::ParseSimulatedPortName("sim:speed=8", o, error)) << error;
    EXPECT_EQ(o.speed, 8.0);
    // Rejected: an unknown preset, a non-numeric seed, a negative rate, a noise value of 7, a name
    // without the "sim:" prefix, and a speed that is zero, negative or not a number.
    for (const char* bad : {"sim:nosuchpreset", "sim:seed=x", "sim:baud=-3", "sim:noise=7", "COM1", "sim:speed=0",
                            "sim:speed=-2", "sim:speed=fast"})
        EXPECT_FALSE(sim::ParseSimulatedPortName(bad, o, error)) << bad;
}

// The desktop program's simulated instrument outlives a connection: one left
// measuring is still measuring when the port is opened again, while another
// port name is a fresh instrument in command mode.
TEST(SimMemoryHost, KeptInstrumentOutlivesItsConnection)
{
    sim::InstallKeptSimulatedPortFactory();
    SerialStatus status;
    {
        auto port = OpenTransport("sim:kestra,seed=11", status);
        ASSERT_TRUE(port) << status.text;
        Write(*port, "II");
        ASSERT_EQ(ReadFor(*port, 4), (Bytes{0x02, 0x00, 0x06, 0x06}));
        Write(*port, "ST");
        ASSERT_EQ(ReadFor(*port, 2), (Bytes{0x06, 0x06}));
        // The instrument is closed while it is still measuring.
        ASSERT_TRUE(port->Close().Ok());
    }
    // The same name reaches the same instrument, so records arrive without any command being sent.
    auto again = OpenTransport("sim:kestra,seed=11", status);
    ASSERT_TRUE(again) << status.text;
    const Bytes stream = ReadFor(*again, 64, 2000);
    ASSERT_FALSE(stream.empty());
    EXPECT_NE(std::find(stream.begin(), stream.end(), std::uint8_t{0xA5}), stream.end());

    auto other = OpenTransport("sim:kestra,seed=12", status);
    ASSERT_TRUE(other) << status.text;
    // A different seed gives a new instrument in command mode: 500 ms of silence, then it answers
    // II.
    EXPECT_TRUE(ReadFor(*other, 64, 500).empty());
    Write(*other, "II");
    EXPECT_EQ(ReadFor(*other, 4), (Bytes{0x02, 0x00, 0x06, 0x06}));
    SetSimulatedPortFactory({});
}
