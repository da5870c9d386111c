// Sensor records (0x02) of a calibration stream: decoded like system data,
// kept for compass calibration and handed to its observer.

#include "online/OnlineStream.h"
#include "online/RecordDispatch.h"
#include "online/RecordHandler.h"

#include "formats/RecordIds.h"
#include "link/LinkEvents.h"
#include "sim/SimRecords.h"
#include "support/OnlineTestSupport.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

using namespace kestra;
using kestra::test::OnlineEventLog;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds a sensor record with fixed attitude, pressure and temperature and the given magnetometer.
// Bit 0 of the status is what the recorder reads as orientation down.
Bytes CompassRecord(std::array<std::int16_t, 3> mag, std::uint8_t status = 1)
{
    sim::SensorSample s;
    s.battery = 128;
    s.heading = 1234;
    s.pitch = -56;
    s.roll = 78;
    s.pressure = 0x01F3A2;
    s.status = status;
    s.temperature = 1530;
    s.mag = mag;
    return sim::BuildSensor(s);
}

// What calibration would collect: the records as given, and the decoded
// magnetometer and orientation. It rewrites the attitude to show that its
// corrections reach the views.
class CompassRecorder final : public ICompassRecordObserver {
public:
    // Copies the record bytes out of the span, so they stay available for the assertions after the
    // call. Then it rewrites the decoded attitude in place.
    void OnCompassRecord(ByteSpan record, CSensorData& decoded) override
    {
        records.emplace_back(record.begin(), record.end());
        magnetometer.push_back(decoded.Magnetometer());
        orientationDown.push_back((decoded.Status() & 1) != 0);
        decoded.SetAttitude(90.0, 0.0, 0.0);
    }
    std::vector<Bytes> records;
    std::vector<std::array<std::int16_t, 3>> magnetometer;
    std::vector<bool> orientationDown;
};

// Counts only AddSystemSamples calls.
class SystemViews final : public IOnlineViews {
public:
    void AddSystemSamples() override { ++systemSamples; }
    int systemSamples = 0;
};

class CompassRecordTest : public ::testing::Test {
protected:
    // Events are attached to the stream, and the observer is attached after Start.
    void SetUp() override
    {
        stream.SetEvents(&events);
        handler.Start(OnlineRunSettings{});
        handler.SetCompassObserver(&observer);
    }
    // Each chunk is processed without a reception time.
    void Feed(const Bytes& b) { stream.Process(b, nullptr); }

    CRecordHandler handler;
    // The stream splits the bytes into records and hands them to the handler, and 8192 is passed
    // as its size.
    COnlineStream stream{handler, 8192};
    OnlineEventLog events;
    CompassRecorder observer;
};

} // namespace

TEST_F(CompassRecordTest, ASensorRecordIsDecodedKeptAndHandedToCalibration)
{
    const Bytes rec = CompassRecord({-310, 275, 4012}, 1);
    Feed(rec);

    // The stream reports one record, identified as CompassSensor.
    EXPECT_EQ(events.RecordIds(), (std::vector<int>{RecordId::CompassSensor}));
    ASSERT_EQ(observer.records.size(), 1u);
    EXPECT_EQ(observer.records[0], rec);
    EXPECT_EQ(observer.magnetometer[0], (std::array<std::int16_t, 3>{-310, 275, 4012}));
    EXPECT_TRUE(observer.orientationDown[0]);

    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    // The snapshot keeps the raw record byte for byte.
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), snap.compassRecord.Bytes().begin(), snap.compassRecord.Bytes().end()));
    // The raw temperature 1530 is decoded as 15.30, hundredths of a degree.
    EXPECT_NEAR(snap.sensor.Temperature(), 15.30, 1e-9);
    // The observer's correction is what the views get.
    EXPECT_DOUBLE_EQ(snap.sensor.Heading(), 90.0);
    EXPECT_DOUBLE_EQ(snap.sensor.Pitch(), 0.0);
}

TEST_F(CompassRecordTest, OnlyGoodSensorRecordsReachCalibration)
{
    Bytes bad = CompassRecord({1, 2, 3});
    // Flipping one bit of byte 8 breaks the record's checksum.
    bad[8] ^= 0x10;
    sim::SystemSample system;
    system.battery = 120;
    Feed(bad);
    Feed(sim::BuildSystem(system));
    // The damaged record is logged as a checksum fault (true) and the next good system record as a
    // record (false). The stream recovers, and the observer gets nothing.
    EXPECT_EQ(events.Entries(), (std::vector<OnlineEventLog::Entry>{{true, StreamError::Checksum},
                                                                    {false, RecordId::SystemData}}));
    EXPECT_TRUE(observer.records.empty());

    // Detached: records are still decoded, nobody is told.
    handler.SetCompassObserver(nullptr);
    // With no observer, a sensor record is still decoded into the handler's sensor data.
    Feed(CompassRecord({4, 5, 6}, 0));
    EXPECT_TRUE(observer.records.empty());
    CSensorData sensor;
    handler.TakeSensor(sensor);
    EXPECT_EQ(sensor.Magnetometer(), (std::array<std::int16_t, 3>{4, 5, 6}));
}

TEST_F(CompassRecordTest, DispatchGivesViewsTheSensorRecordLikeSystemData)
{
    CRecordDispatch dispatch(handler, nullptr);
    dispatch.Start(4.0, 1.0, false, false);
    SystemViews views;
    dispatch.Subscribe(&views);

    Feed(CompassRecord({10, -20, 30}));
    // A sensor record is dispatched to the views as one system sample, and the dispatch's Samples
    // count stays 0.
    dispatch.OnRecord(RecordId::CompassSensor);
    EXPECT_EQ(views.systemSamples, 1);
    EXPECT_EQ(dispatch.Sensor().Magnetometer(), (std::array<std::int16_t, 3>{10, -20, 30}));
    EXPECT_EQ(dispatch.Samples(), 0);

    // The probe check view shows no system samples.
    dispatch.SetProbeViewShown(true);
    // With the probe view shown, the same record adds no system sample.
    dispatch.OnRecord(RecordId::CompassSensor);
    EXPECT_EQ(views.systemSamples, 1);
}

TEST_F(CompassRecordTest, TheSimulatedSensorsOnlyStreamReachesCalibrationRecordByRecord)
{
    sim::SimOptions o;
    o.baud = 115200;
    test::SimHarness h(o);
    // The sensors-only command is sent at simulated time 0, and the output is collected up to
    // 3'000'000 in simulated time.
    Bytes stream = h.Command("SS", {}, sim::SimTime{0});
    const Bytes rest = h.Collect(sim::SimTime{3'000'000});
    stream.insert(stream.end(), rest.begin(), rest.end());
    // The acknowledgement before the first sync byte is left out of the reference records.
    const auto first = std::find(stream.begin(), stream.end(), kSyncByte);
    ASSERT_NE(first, stream.end());

    std::vector<Bytes> sent;
    for (const auto& r : test::SplitCleanStream(Bytes(first, stream.end()))) sent.push_back(r);
    ASSERT_GE(sent.size(), 10u);
    // Every record in the stream must be a compass sensor record.
    for (const auto& r : sent) ASSERT_EQ(r[1], RecordId::CompassSensor);

    // In reads of 7 bytes, the acknowledgement of the start command first.
    for (std::size_t at = 0; at < stream.size(); at += 7)
        Feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, stream.size()))));
    // Seven-byte reads split records across chunks, yet the observer receives each record whole
    // and in order.
    EXPECT_EQ(observer.records, sent);
    EXPECT_EQ(events.RecordIds(), std::vector<int>(sent.size(), RecordId::CompassSensor));
    // Neither the acknowledgement at the front nor the split reads cause a fault.
    EXPECT_TRUE(events.Faults().empty());
}
