// The simulated instrument speaks the program's data formats: what it builds,
// the program's own decoders and configuration holder read back.
#include "support/SimHarness.h"

#include "formats/CurrentData.h"
#include "formats/DataRecordLayout.h"
#include "formats/INSData.h"
#include "formats/RecordFraming.h"
#include "formats/SensorData.h"
#include "formats/SystemTimeClock.h"
#include "formats/ZorvConf.h"
#include "sim/SimDataFile.h"
#include "sim/SimRecords.h"

#include <gtest/gtest.h>

using namespace kestra;
using namespace kestra::sim;
using kestra::test::IsAckedReply;
using kestra::test::SimHarness;
using Bytes = std::vector<std::uint8_t>;

namespace {

// 2024-06-15 12:00:00 as the instrument's milliseconds.
constexpr InstrumentMs kJune15Noon = 1718452800000LL;

// Only the beam count and the two analog input modes are set; the other decode settings keep their
// defaults.
RecordDecodeSettings Settings(int beams, AnalogInputMode in1, AnalogInputMode in2)
{
    RecordDecodeSettings s;
    s.beams = beams;
    s.input1 = in1;
    s.input2 = in2;
    return s;
}

} // namespace

// The same sample is built for 1, 2 and 3 beams. Only the first `beams` entries of each per-beam
// array are compared after decoding.
TEST(SimRecords, VelocityRecordsDecodeForEveryBeamCount)
{
    VelocitySample s;
    s.counter = 200;
    s.pressure = 0x012345; // 74.565 dbar
    s.analog1 = 20123;
    s.analog2 = 0x9A7B;
    s.velocity = {1234, -2345, 345};
    s.amplitude = {110, 120, 130};
    s.correlation = {91, 92, 93};
    for (int beams = 1; beams <= 3; ++beams) {
        const Record r = BuildVelocity(s, beams);
        CCurrentData d;
        ASSERT_TRUE(d.Decode(r, Settings(beams, AnalogInputMode::Fast, AnalogInputMode::Fast))) << beams;
        EXPECT_EQ(d.SampleCounter(), 200);
        EXPECT_NEAR(d.Pressure(), 74.565, 1e-9);
        EXPECT_EQ(d.AnalogInput1(), 20123);
        EXPECT_EQ(d.AnalogInput2(), 0x9A7B);
        for (int b = 0; b < beams; ++b) {
            const auto i = static_cast<std::size_t>(b);
            // The decoded velocity is the raw value times 0.001, so 1234 reads back as 1.234.
            EXPECT_NEAR(d.Cell().velocity[i], s.velocity[i] * 0.001, 1e-12) << beams << " beam " << b;
            EXPECT_EQ(d.Cell().amplitude[i], s.amplitude[i]) << beams << " beam " << b;
            EXPECT_EQ(d.Cell().correlation[i], s.correlation[i]) << beams << " beam " << b;
        }
    }
}

// Header, system and sensor records are built from known raw values, and each decoded field is
// checked against its scaling.
TEST(SimRecords, HeaderSystemAndSensorRecordsDecode)
{
    const ClockBytes clock = EncodeClock(2024, 6, 15, 12, 30, 45);
    CCurrentData current;
    // The header gets the value 512 and two four-entry arrays; only the first array is checked, as
    // the noise amplitudes.
    ASSERT_TRUE(current.Decode(BuildVelocityHeader(clock, 512, {32, 31, 33, 0}, {12, 10, 14, 0}),
                               Settings(3, AnalogInputMode::None, AnalogInputMode::None)));
    EXPECT_EQ(current.NoiseAmplitude(), (std::array<std::uint8_t, 4>{32, 31, 33, 0}));

    SystemSample sys;
    sys.clock = clock;
    sys.battery = 134;
    sys.soundSpeed = 14923;
    sys.heading = 2712;
    sys.pitch = -35;
    sys.roll = 41;
    sys.temperature = 1153;
    sys.error = 0x04;
    sys.status = 0x21;
    sys.analog = 15011;
    CSensorData system;
    // With input 1 set to Slow, the system record's analog word comes back as analog input 1.
    ASSERT_TRUE(system.Decode(BuildSystem(sys), Settings(3, AnalogInputMode::Slow, AnalogInputMode::None)));
    EXPECT_EQ(system.Time(), CSystemTime(2024, 6, 15, 12, 30, 45));
    // Battery, sound speed, heading, pitch and roll scale by tenths (134 gives 13.4, 2712 gives
    // 271.2, -35 gives -3.5). Temperature scales by hundredths (1153 gives 11.53).
    EXPECT_NEAR(system.Battery(), 13.4, 1e-9);
    EXPECT_NEAR(system.SoundSpeed(), 1492.3, 1e-9);
    EXPECT_NEAR(system.Heading(), 271.2, 1e-9);
    EXPECT_NEAR(system.Pitch(), -3.5, 1e-9);
    EXPECT_NEAR(system.Roll(), 4.1, 1e-9);
    EXPECT_NEAR(system.Temperature(), 11.53, 1e-9);
    EXPECT_EQ(system.Error(), 0x04);
    EXPECT_EQ(system.Status(), 0x21);
    EXPECT_EQ(system.AnalogInput1(), 15011);

    SensorSample cal;
    cal.battery = 131;
    cal.heading = -1795;
    cal.pressure = 8123; // 8.123 dbar
    cal.temperature = -150;
    cal.mag = {480, -310, 220};
    const auto none = Settings(3, AnalogInputMode::None, AnalogInputMode::None);
    CSensorData sensor;
    ASSERT_TRUE(sensor.Decode(BuildSensor(cal), none));
    // The sensor record uses the same tenths and hundredths (-1795 gives -179.5, -150 gives -1.5),
    // and pressure uses thousandths.
    EXPECT_NEAR(sensor.Heading(), -179.5, 1e-9);
    EXPECT_NEAR(sensor.Temperature(), -1.5, 1e-9);
    EXPECT_NEAR(sensor.Pressure(), 8.123, 1e-9);
    // Status is not set before this point, so bit 0 reads clear.
    EXPECT_EQ(sensor.Status() & 1, 0);
    EXPECT_EQ(sensor.Magnetometer(), cal.mag);
    cal.status = 1; // probe pointing up
    ASSERT_TRUE(sensor.Decode(BuildSensor(cal), none));
    EXPECT_EQ(sensor.Status() & 1, 1);
}

TEST(SimRecords, ProbeCheckProfilesDecode)
{
    std::vector<std::vector<std::uint8_t>> profiles(3, std::vector<std::uint8_t>(131, 40));
    // The payload is 393 bytes, an odd number, so the builder must pad the record to an even
    // length that the decoder still accepts.
    const Record r = BuildProbeCheck(7, profiles); // 3 * 131 bytes: odd, so padded
    EXPECT_EQ(r.size() % 2, 0u);
    CCurrentData d;
    EXPECT_TRUE(d.Decode(r, Settings(3, AnalogInputMode::None, AnalogInputMode::None)));
}

// Four inertial kinds are covered. packetCheck marks the kinds whose packet carries its own sum
// besides the record checksum.
TEST(SimRecords, InertialPacketSumsMatchTheDecoder)
{
    struct Case {
        std::uint8_t kind;
        bool packetCheck;
    } cases[] = {
        {InertialKind::AhrsC3, false},
        {InertialKind::AhrsCC, true},
        {InertialKind::AhrsD2, true},
        {InertialKind::AhrsD3, true},
    };
    for (const auto& c : cases) {
        ImuSample s;
        s.counter = 17;
        s.kind = c.kind;
        s.a = {0.5f, -0.25f, 1.0f};
        s.b = {2.0f, 0.0f, -1.0f};
        s.c = {0.19f, -0.11f, 0.43f};
        s.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        s.timer = 0xA1B2C3D4;
        Record r = BuildImu(s);
        // Each kind has its own fixed record length, and the builder must produce exactly that
        // length.
        ASSERT_EQ(r.size(), InertialRecordLength(c.kind)) << int(c.kind);
        CINSData d;
        ASSERT_TRUE(d.Decode(r)) << int(c.kind);
        EXPECT_EQ(d.EnsembleCounter(), 17);
        EXPECT_EQ(d.Timer(), 0xA1B2C3D4u) << int(c.kind);

        // A damaged packet byte under a repaired record checksum: only the
        // packet's own sum can tell.
        r[InertialLayout::PacketData + 1] ^= 0x10;
        // With the record checksum recomputed over the damaged byte, Decode must fail exactly for
        // the kinds marked packetCheck, and AhrsC3 must still decode.
        SetRecordChecksum(r);
        CINSData damaged;
        EXPECT_EQ(damaged.Decode(r), !c.packetCheck) << int(c.kind);
    }
}

// Clock bytes are BCD in the order minute, second, day, hour, two-digit year, month. As the cases
// show, years 89 and below land in the 2000s and 90 and above in the 1900s.
TEST(SimRecords, ClockCommandsUseTheClockCodec)
{
    struct Case {
        Bytes clock;
        bool accepted;
    } cases[] = {
        {{0x34, 0x56, 0x07, 0x12, 0x26, 0x03}, true},  // 12:34:56, 7 March 2026
        {{0x59, 0x59, 0x31, 0x23, 0x89, 0x12}, true},  // 2089 belongs to this century
        {{0x00, 0x00, 0x01, 0x00, 0x90, 0x01}, true},  // 1990 to the last
        {{0x5A, 0x00, 0x01, 0x00, 0x24, 0x01}, false}, // minute byte not BCD
        {{0x00, 0x00, 0x30, 0x00, 0x24, 0x02}, false}, // 30 February
        {{0x00, 0x00, 0x01, 0x00, 0x2F, 0x01}, false}, // year byte not BCD
    };
    for (const auto& c : cases) {
        SimHarness h;
        // A refused clock gets the two-byte refusal. An accepted one is read back with RC and must
        // decode to the same time.
        const Bytes reply = h.Command("SC", c.clock);
        if (!c.accepted) {
            EXPECT_EQ(reply, (Bytes{0x15, 0x15}));
            continue;
        }
        EXPECT_TRUE(IsAckedReply(reply, 0));
        const Bytes rc = h.Command("RC");
        ASSERT_TRUE(IsAckedReply(rc, 6));
        EXPECT_EQ(DecodeClock(rc), DecodeClock(c.clock));
    }
}

// Both presets' factory configuration, fetched with GA, must load into the program's configuration
// holder. Only the coordinate system differs between them: 0 for the first preset, 1 for the
// second.
TEST(SimRecords, FactoryConfigurationIsTheProgramsDefaults)
{
    struct Case {
        const char* preset;
        std::uint16_t coordinates;
    } cases[] = {{"kestra", 0}, {"nocompass", 1}};
    for (const auto& c : cases) {
        SimOptions o;
        o.preset = c.preset;
        // The fixed clock start comes back as the deployment start time, so the expected bytes do
        // not depend on the wall clock.
        o.clockStart = kJune15Noon;
        SimHarness h(o);
        const Bytes ga = h.Command("GA");
        ASSERT_TRUE(IsAckedReply(ga, protocol::kAllConfigBytes));
        CZorvConf conf;
        // Only the first kAllConfigBytes are loaded, leaving out the acknowledgement that follows
        // them in the reply.
        ASSERT_TRUE(conf.LoadConfig(ByteSpan(ga).first(protocol::kAllConfigBytes))) << c.preset;
        EXPECT_EQ(conf.GetSerialNumber().substr(0, 3), "KST");
        EXPECT_EQ(conf.GetCoordinateSystem(), c.coordinates) << c.preset;
        EXPECT_EQ(conf.GetDeploymentName(), "NONAME");
        EXPECT_EQ(conf.GetDeploymentStartTimeBytes(), EncodeClock(2024, 6, 15, 12, 0, 0));
        EXPECT_EQ(conf.GetStartCommand(), StartCommand::None);
        EXPECT_EQ(conf.GetSamplePeriod(), 64); // measures at 8 Hz out of the box
        EXPECT_EQ(conf.GetEffectiveBeams(), 3);
    }
}

// A file is made at three lags. 40 keeps the ordinary scaling, while 160 and 2500 switch to
// tenth-millimetre scaling, and the scale word must equal VelocityScaleWord for that pair.
TEST(SimRecords, MadeFileCarriesTheConfigurationOfItsDeployment)
{
    struct Case {
        std::uint16_t lag1;
        bool tenthMm;
    } cases[] = {{40, false}, {160, true}, {2500, true}};
    for (const auto& c : cases) {
        DataFileRequest wanted;
        // A tenth of a minute keeps each made file small.
        wanted.minutes = 0.1;
        wanted.lag1 = c.lag1;
        wanted.start = kJune15Noon;
        Bytes file;
        std::string error;
        ASSERT_TRUE(MakeDataFile(wanted, file, error)) << error;
        CZorvConf conf;
        ASSERT_TRUE(conf.LoadConfig(file)) << c.lag1;
        EXPECT_EQ(conf.UsesTenthMmScaling(), c.tenthMm) << c.lag1;
        EXPECT_EQ(conf.GetVelocityScaleWord(), VelocityScaleWord(c.lag1, c.tenthMm)) << c.lag1;
        EXPECT_EQ(conf.GetSamplePeriod(), 64);
        EXPECT_EQ(conf.GetDeploymentName(), "DEMO01");
        EXPECT_EQ(conf.GetDeploymentStartTimeBytes(), EncodeClock(2024, 6, 15, 12, 0, 0));
        EXPECT_EQ(conf.GetStartCommand(), StartCommand::RecorderDeployment);
        // A made file is marked as retrieved by the program with block CRCs.
        EXPECT_EQ(conf.GetRetrievalFlags(), RetrievalBit::RetrievedByProgram | RetrievalBit::BlockCrc);
    }
}
