// The text recording's line, field by field, and the IMU rotation that must
// start from the velocity as measured each time.
#include "online/AsciiRecordingLine.h"
#include "online/OnlineSnapshot.h"
#include "online/RecordHandler.h"

#include "sim/SimRecords.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestra;

namespace {

OnlineSnapshot Decode(std::initializer_list<std::vector<std::uint8_t>> records, const CSystemTime* reception,
                      bool imuTransform = false)
{
    OnlineRunSettings s;
    s.imuTransform = imuTransform;
    s.decode.input1 = AnalogInputMode::Slow; // input 2 is not sampled
    CRecordHandler h;
    h.Start(s);
    for (const auto& r : records) EXPECT_EQ(h.HandleRecord(r, reception), HandleResult::Accepted);
    OnlineSnapshot snap;
    h.TakeSnapshot(snap);
    return snap;
}

} // namespace

TEST(AsciiRecordingLine, EveryFieldInItsPlaceAndWidth)
{
    sim::SystemSample sys;
    sys.clock = {0x30, 0x15, 0x14, 0x12, 0x24, 0x06};
    sys.battery = 121;      // 12.1 V
    sys.soundSpeed = 14990; // 1499.0 m/s
    sys.heading = 450;      // 45.0
    sys.pitch = -12;        // -1.2
    sys.roll = 7;           // 0.7
    sys.temperature = 1234; // 12.34
    sys.error = 3;
    sys.status = 129;
    sys.analog = 4321;
    sim::VelocitySample v;
    v.counter = 42;
    v.pressure = 12345; // 12.345 dbar
    v.velocity = {100, -200, 1234};
    v.amplitude = {120, 110, 9};
    v.correlation = {90, 91, 100};
    const CSystemTime t(2026, 3, 4, 5, 6, 7, 890);
    const OnlineSnapshot snap = Decode({sim::BuildSystem(sys), sim::BuildVelocity(v, 3)}, &t);

    char line[kAsciiLineCapacity];
    const std::size_t n = FormatAsciiLine(snap.current, snap.sensor, line);
    const std::string expected = "03 04 2026 05 06 07    42    3  129  12.1 1499.0  45.0  -1.2   0.7  12.345  12.34"
                                 "  4321     0   0.100  -0.200   1.234 120 110   9  90  91 100\r\n";
    EXPECT_EQ(std::string(line, n), expected);
}

// An orientation of 90 degrees about Z, column by column.
std::vector<std::uint8_t> Quarter(std::uint8_t counter)
{
    sim::ImuSample m;
    m.counter = counter;
    m.kind = 0xC3;
    m.orientation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    return sim::BuildImu(m);
}

TEST(RecordHandler, AVelocitySampleIsNeverRotatedTwice)
{
    sim::VelocitySample v;
    v.velocity = {1000, 0, 0};
    const auto velocity = sim::BuildVelocity(v, 3);
    const OnlineSnapshot once = Decode({velocity, Quarter(0)}, nullptr, true);
    const OnlineSnapshot twice = Decode({velocity, Quarter(0), Quarter(1)}, nullptr, true);
    const auto& a = once.current.Cell().velocity;
    const auto& b = twice.current.Cell().velocity;
    // The quarter turn moves the sample; a second turn of it would move it again.
    EXPECT_GT(std::abs(a[0] - 1.0) + std::abs(a[1]) + std::abs(a[2]), 0.5);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(b[i], a[i], 1e-9) << i;
}
