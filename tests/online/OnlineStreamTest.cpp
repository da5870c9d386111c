/*
 * Feeds simulated byte streams through COnlineStream into a CRecordHandler and checks three
 * things: the record and fault events an OnlineEventLog receives, the stream's counters, and the
 * handler's snapshot. The fixture attaches the log and starts the handler in SetUp, so each test
 * only has to feed bytes. An event entry pairs a fault flag with a record id or stream error. The
 * last three tests drive CRecordHandler and CRecordDispatch directly, without a stream, to check
 * the probe-check, IMU-transform and sample-counting rules.
 */
#include "online/OnlineStream.h"
#include "online/RecordDispatch.h"
#include "online/RecordHandler.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "link/LinkEvents.h"
#include "sim/SimRecords.h"
#include "support/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestra;
using kestra::test::OnlineEventLog;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds a three-beam velocity record. The tests read the count -200 back as -0.2 and 1000 as 1.0,
// so the snapshot holds these counts divided by 1000.
Bytes Velocity(std::uint8_t counter, std::array<std::int16_t, 3> v = {100, -200, 300})
{
    sim::VelocitySample s;
    s.counter = counter;
    s.velocity = v;
    s.amplitude = {120, 110, 100};
    s.correlation = {90, 91, 92};
    return sim::BuildVelocity(s, 3);
}

// The tests treat the heading as tenths of a degree: the default 450 reads back as 45.0.
Bytes System(std::int16_t heading = 450)
{
    sim::SystemSample s;
    s.clock = {0x30, 0x15, 0x14, 0x12, 0x24, 0x06};
    s.battery = 121;
    s.soundSpeed = 14990;
    s.heading = heading;
    s.temperature = 1234;
    return sim::BuildSystem(s);
}

// An orientation of 90 degrees about Z, column by column.
Bytes Imu(std::uint8_t counter)
{
    sim::ImuSample m;
    m.counter = counter;
    m.kind = 0xC3;
    m.orientation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    return sim::BuildImu(m);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class OnlineStreamTest : public ::testing::Test {
protected:
    // Runs before each test body, so the log is attached and the handler started before the first
    // Feed.
    void SetUp() override
    {
        stream.SetEvents(&events);
        handler.Start(settings);
    }
    void Feed(const Bytes& b) { stream.Process(b, nullptr); }

    OnlineRunSettings settings;
    CRecordHandler handler;
    // Built with the handler declared just above it; members initialise in declaration order, so
    // the handler exists first.
    COnlineStream stream{handler, 8192};
    OnlineEventLog events;
};

using Entry = OnlineEventLog::Entry;

} // namespace

TEST_F(OnlineStreamTest, GarbageBeforeARecordIsDropped)
{
    // The last garbage byte is a 0xA5 followed by the velocity's own sync byte, as in
    // AnUnknownIdSkipsOnlyItsSyncByte. The garbage is dropped without any fault entry, and only
    // the velocity record is announced.
    Feed(Concat({{0x00, 0x17, 0x42, 0xA5}, Velocity(5)}));
    EXPECT_EQ(events.Entries(), (std::vector<Entry>{{false, RecordId::VelocityData}}));
    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    EXPECT_EQ(snap.current.SampleCounter(), 5);
    EXPECT_DOUBLE_EQ(snap.current.Cell().velocity[1], -0.2);
}

TEST_F(OnlineStreamTest, ARecordSplitAcrossReadsIsAnnouncedAfterTheSecond)
{
    const Bytes v = Velocity(1);
    // The 24-byte record is cut after 11 bytes, and nothing is announced until the other 13
    // arrive.
    Feed(Bytes(v.begin(), v.begin() + 11));
    EXPECT_TRUE(events.Entries().empty());
    Feed(Bytes(v.begin() + 11, v.end()));
    EXPECT_EQ(events.RecordIds(), (std::vector<int>{RecordId::VelocityData}));
}

TEST_F(OnlineStreamTest, ABadChecksumIsOneFaultAndTheNextRecordIsAnnounced)
{
    Bytes bad = Velocity(1);
    // Flipping one bit in the body leaves the framing intact but breaks the checksum.
    bad[12] ^= 0x04;
    Feed(Concat({bad, Velocity(2)}));
    EXPECT_EQ(events.Entries(),
              (std::vector<Entry>{{true, StreamError::Checksum}, {false, RecordId::VelocityData}}));
    EXPECT_EQ(stream.Counters().checksumErrors, 1u);
    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    // A counter of 2 shows the damaged record never reached the snapshot.
    EXPECT_EQ(snap.current.SampleCounter(), 2);
}

TEST_F(OnlineStreamTest, AnUnknownIdSkipsOnlyItsSyncByte)
{
    // A5 A5 10 ...: the first sync byte has id 0xA5, which no record has.
    Feed(Concat({{0xA5}, Velocity(3)}));
    EXPECT_EQ(events.RecordIds(), (std::vector<int>{RecordId::VelocityData}));
    // Only the leading 0xA5 counts as skipped; the velocity's own sync byte is kept.
    EXPECT_EQ(stream.Counters().skippedBytes, 1u);
}

TEST_F(OnlineStreamTest, RecordsOfEveryKestraKindAreAnnouncedInOrder)
{
    const Bytes header = sim::BuildVelocityHeader({}, 0, {40, 41, 42, 0}, {1, 2, 3, 0});
    Feed(Concat({header, System(), Velocity(0), Velocity(1)}));
    EXPECT_EQ(events.RecordIds(), (std::vector<int>{RecordId::VelocityHeader, RecordId::SystemData,
                                                    RecordId::VelocityData, RecordId::VelocityData}));
    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    // The header's noise feeds the SNR: (120 - 40) * 0.43.
    EXPECT_NEAR(snap.current.Cell().snr[0], 80 * 0.43, 1e-9);
    EXPECT_NEAR(snap.sensor.Heading(), 45.0, 1e-9);
}

TEST_F(OnlineStreamTest, OverflowIsReportedOnce)
{
    CRecordHandler h;
    h.Start(settings);
    COnlineStream small(h, 16);
    OnlineEventLog log;
    small.SetEvents(&log);
    // A plausible but unfinished record holds the buffer until it overflows.
    small.Process(Bytes{0xA5, 0x20, 0x40, 0x00}, nullptr);
    // A capacity of 16 holds 32 bytes, but the size word asks for 128, so the record never
    // completes. Held bytes go from 4 to 20, and the next read overflows (20 + 16 > 32).
    small.Process(Bytes(16, 0x00), nullptr);
    small.Process(Bytes(16, 0x00), nullptr);
    // One BufferOverflow fault is logged for the overflowing read.
    EXPECT_EQ(log.Faults(), (std::vector<int>{StreamError::BufferOverflow}));
    // After the overflow, a whole record is framed and announced again.
    small.Process(Velocity(4), nullptr);
    EXPECT_EQ(log.RecordIds(), (std::vector<int>{RecordId::VelocityData}));
}

TEST_F(OnlineStreamTest, ReceptionTimeStampsTheVelocity)
{
    const CSystemTime t(2026, 3, 4, 5, 6, 7, 890);
    // The time given with the bytes ends up on the velocity sample unchanged.
    stream.Process(Velocity(1), &t);
    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    EXPECT_EQ(snap.current.ReceptionTime(), t);
}

TEST(RecordHandler, ProbeCheckRecordsAreKeptRawInAProbeCheckRun)
{
    std::vector<std::vector<std::uint8_t>> profiles(3, std::vector<std::uint8_t>(300, 50));
    Bytes probe = sim::BuildProbeCheck(0, profiles);
    OnlineRunSettings s;
    s.probeCheckRun = true;
    CRecordHandler h;
    h.Start(s);
    // In a probe-check run the record is accepted and kept byte for byte in the snapshot.
    EXPECT_EQ(h.HandleRecord(probe, nullptr), HandleResult::Accepted);
    OnlineSnapshot snap;
    h.TakeSnapshot(snap);
    EXPECT_EQ(Bytes(snap.probeCheck.Bytes().begin(), snap.probeCheck.Bytes().end()), probe);

    // A zero checksum word is not tested; any other wrong one is.
    PutU16(probe, probe.size() - 2, 0);
    EXPECT_EQ(h.HandleRecord(probe, nullptr), HandleResult::Accepted);
    PutU16(probe, probe.size() - 2, 1);
    EXPECT_EQ(h.HandleRecord(probe, nullptr), HandleResult::ChecksumError);
}

TEST(RecordHandler, ImuTransformRotatesVelocityAndReplacesAttitude)
{
    OnlineRunSettings s;
    s.imuTransform = true;
    CRecordHandler h;
    h.Start(s);
    ASSERT_EQ(h.HandleRecord(Velocity(1, {1000, 0, 0}), nullptr), HandleResult::Accepted);
    ASSERT_EQ(h.HandleRecord(Imu(0), nullptr), HandleResult::Accepted);
    ASSERT_EQ(h.HandleRecord(Imu(1), nullptr), HandleResult::Accepted); // a second one does not rotate twice
    ASSERT_EQ(h.HandleRecord(System(123), nullptr), HandleResult::Accepted);
    OnlineSnapshot snap;
    h.TakeSnapshot(snap);
    // The unrotated velocity keeps the record's direction, scaled by 1/1000.
    EXPECT_EQ(snap.current.UnrotatedVelocity(), (std::array<double, 3>{1.0, 0.0, 0.0}));
    const auto& v = snap.current.Cell().velocity;
    // A rotation keeps length, so the rotated vector still has magnitude 1.
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 1.0, 1e-6);
    EXPECT_GT(std::abs(v[0] - 1.0) + std::abs(v[1]) + std::abs(v[2]), 0.5); // it did move
    ASSERT_TRUE(snap.hasImuAttitude);
    // The heading comes from the IMU attitude, not from the system record's 12.3.
    EXPECT_DOUBLE_EQ(snap.sensor.Heading(), snap.imuHeading);
    EXPECT_NE(snap.sensor.Heading(), 12.3);
}

TEST(RecordDispatch, WithTheImuTransformInertialRecordsAreTheSamples)
{
    struct Case {
        bool imuTransform;
        int expectedSamples;
    };
    // Without the transform both velocity records count as samples (2); with it only the one
    // inertial record does (1).
    for (const Case c : {Case{false, 2}, Case{true, 1}}) {
        OnlineRunSettings s;
        s.imuTransform = c.imuTransform;
        CRecordHandler h;
        h.Start(s);
        CRecordDispatch d(h, nullptr);
        d.Start(64, 5, c.imuTransform, c.imuTransform);
        for (const Bytes& r : {Velocity(0), Imu(0), Velocity(1)}) {
            ASSERT_EQ(h.HandleRecord(r, nullptr), HandleResult::Accepted);
            d.OnRecord(r[1]);
        }
        EXPECT_EQ(d.Samples(), c.expectedSamples) << "imu transform " << c.imuTransform;
    }
}
