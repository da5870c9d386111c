/*
 * Exercises the in-memory serial line: MakeMemoryPipe returns a program end and a device end
 * joined to each other. The program end is driven through transport calls such as Write, Read with
 * time-outs, WaitReadable, QueuedInput, PurgeRx, SetDtr and Configure. The device end is driven
 * directly with WriteBytes, ReadSome, TakeBreak and the peer queries. Breaks travel in order with
 * the bytes, and a rate change on one end shows on the other as a mismatch handled by the chosen
 * policy. Closing either end ends the other's wait with Disconnected.
 */
#include "link/MemoryPipe.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace kestra {
namespace {

using namespace std::chrono_literals;

// The initializer_list converts to a vector on return, so tests can write byte lists inline.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b) { return b; }

TEST(MemoryPipe, CarriesBytesBothWaysAtEqualRates)
{
    // Both ends start at 9600 baud, so bytes pass unchanged.
    auto [host, dev] = MakeMemoryPipe(9600);
    const auto out = Bytes({'P', 'T', 0xA5, 0x00});
    std::size_t written = 0;
    ASSERT_TRUE(host->Write(out, {}, written));
    EXPECT_EQ(written, out.size());

    std::array<std::uint8_t, 16> buf{};
    ASSERT_EQ(dev->ReadSome(buf, 100ms), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), buf.begin()));

    EXPECT_EQ(dev->WriteBytes(Bytes({0x06, 0x06})), 2u);
    std::size_t got = 0;
    std::array<std::uint8_t, 2> ack{};
    ASSERT_TRUE(host->Read(ack, {0, 1, 50}, got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(ack[0], 0x06);
}

// How a byte written at one rate arrives when the other end listens at another.
struct MismatchCase {
    // Set on the host before its rate changes.
    MismatchPolicy policy;
    // How many bytes the device end gets within its 20 ms read.
    std::size_t arrives;
    // Whether those bytes equal what was sent.
    bool same;
};

class MemoryPipeMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(MemoryPipeMismatch, FollowsThePolicy)
{
    const MismatchCase c = GetParam();
    auto [host, dev] = MakeMemoryPipe(9600);
    // Only the host moves to 115200 while the device stays at 9600, so RateMismatch holds and one
    // peer rate change is counted.
    host->SetMismatchPolicy(c.policy);
    ASSERT_TRUE(host->Configure({.baud = 115200}));
    EXPECT_TRUE(dev->RateMismatch());
    EXPECT_EQ(dev->PeerBaud(), 115200u);
    EXPECT_EQ(dev->Baud(), 9600u);
    EXPECT_EQ(dev->PeerRateChanges(), 1u);

    EXPECT_EQ(host->WriteBytes(Bytes({0x06, 0x15, 0xA5})), 3u);
    std::array<std::uint8_t, 8> buf{};
    const std::size_t n = dev->ReadSome(buf, 20ms);
    ASSERT_EQ(n, c.arrives);
    if (n > 0) {
        // Checked only when something arrived; Drop delivers zero bytes, so the comparison is
        // skipped.
        EXPECT_EQ(buf[0] == 0x06 && buf[1] == 0x15 && buf[2] == 0xA5, c.same);
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, MemoryPipeMismatch,
                         ::testing::Values(MismatchCase{MismatchPolicy::Garble, 3, false},
                                           MismatchCase{MismatchPolicy::Drop, 0, false},
                                           MismatchCase{MismatchPolicy::Deliver, 3, true}));

TEST(MemoryPipe, BreakIsKeptInOrderWithTheBytes)
{
    auto [host, dev] = MakeMemoryPipe();
    host->WriteBytes(Bytes({'a', 'b'}));
    // A break of 500 sits between the two byte pairs, and TakeBreak later returns that same value.
    ASSERT_TRUE(host->LineBreak(500));
    host->WriteBytes(Bytes({'M', 'C'}));
    EXPECT_EQ(dev->BreaksReceived(), 1u);

    std::array<std::uint8_t, 8> buf{};
    EXPECT_FALSE(dev->TakeBreak().has_value()); // bytes before it come first
    ASSERT_EQ(dev->ReadSome(buf, 10ms), 2u);
    EXPECT_EQ(buf[1], 'b');
    // With a zero wait the read returns at once with nothing, because the break is still queued
    // ahead of 'M' and 'C'.
    EXPECT_EQ(dev->ReadSome(buf, 0ms), 0u); // never reads past a break not taken
    EXPECT_EQ(dev->TakeBreak(), std::optional<std::uint32_t>(500));
    ASSERT_EQ(dev->ReadSome(buf, 10ms), 2u);
    EXPECT_EQ(buf[0], 'M');
}

TEST(MemoryPipe, ProgramSideSeesABreakAsALineError)
{
    auto [host, dev] = MakeMemoryPipe();
    // The host counts one queued byte and treats the break as a line error, which ClearLineErrors
    // reports once and then clears.
    dev->LineBreak(10);
    dev->WriteBytes(Bytes({'x'}));
    std::size_t queued = 0;
    ASSERT_TRUE(host->QueuedInput(queued));
    EXPECT_EQ(queued, 1u);
    EXPECT_NE(host->ClearLineErrors(), 0u);
    EXPECT_EQ(host->ClearLineErrors(), 0u);
}

TEST(MemoryPipe, ReadEndsAtTheTimeOutWithWhatCame)
{
    auto [host, dev] = MakeMemoryPipe();
    dev->WriteBytes(Bytes({1, 2}));
    std::array<std::uint8_t, 5> buf{};
    std::size_t got = 99;
    // Asks for 5 bytes but only 2 are there, so the read ends at its time-out and reports 2 rather
    // than the preset 99.
    ASSERT_TRUE(host->Read(buf, {0, 1, 5}, got));
    EXPECT_EQ(got, 2u);
}

TEST(MemoryPipe, BlockedReaderWakesWhenBytesArrive)
{
    auto [host, dev] = MakeMemoryPipe();
    std::thread writer([&dev = dev] {
        std::this_thread::sleep_for(20ms);
        dev->WriteBytes(Bytes({1, 2, 3}));
    });
    std::array<std::uint8_t, 3> buf{};
    std::size_t got = 0;
    // A generous time-out: the read must end because the buffer filled.
    ASSERT_TRUE(host->Read(buf, {0, 1, 60000}, got));
    writer.join();
    EXPECT_EQ(got, 3u);
}

TEST(MemoryPipe, ClosingOneEndEndsTheOthersWaitWithAnError)
{
    auto [host, dev] = MakeMemoryPipe();
    std::thread closer([&dev = dev] {
        std::this_thread::sleep_for(20ms);
        dev->Close();
    });
    bool ready = true;
    // ready starts true so the test can see WaitReadable set it false when the peer closes.
    const SerialStatus st = host->WaitReadable(60000, ready);
    closer.join();
    EXPECT_EQ(st.code, SerialErrorCode::Disconnected);
    EXPECT_FALSE(ready);
    EXPECT_TRUE(host->PeerClosed());

    // Starts at 5 to show that a failed write resets it to 0.
    std::size_t written = 5;
    EXPECT_EQ(host->Write(Bytes({1}), {}, written).code, SerialErrorCode::Disconnected);
    EXPECT_EQ(written, 0u);
    // Once its own end is closed, calls report NotOpen rather than Disconnected.
    host->Close();
    std::size_t queued = 0;
    EXPECT_EQ(host->QueuedInput(queued).code, SerialErrorCode::NotOpen);
}

TEST(MemoryPipe, PurgeRxDropsQueuedInputAndDtrIsSeenByThePeer)
{
    auto [host, dev] = MakeMemoryPipe();
    dev->WriteBytes(Bytes({1, 2, 3}));
    // Drops the three queued bytes.
    ASSERT_TRUE(host->PurgeRx());
    EXPECT_EQ(host->Available(), 0u);
    // DTR raised on the host is visible on the device end.
    ASSERT_TRUE(host->SetDtr(true));
    EXPECT_TRUE(dev->PeerDtr());
}

} // namespace
} // namespace kestra
