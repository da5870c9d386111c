/*
 * Checks how CSensorData decodes system data and compass sensor records under
 * RecordDecodeSettings. The builders place scaled integers at fixed offsets. The tests check the
 * scaling and where the slow analog word goes. They check sound speed taken from a fixed setting
 * or from the UNESCO formula, and that the compass record takes its time from the system record
 * before it. They also check that a refused record leaves every value as it was.
 */
#include "formats/RecordIds.h"
#include "formats/SensorData.h"
#include "formats/SoundSpeed.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::Bytes;
using test::RecordBuilder;

// The clock bytes at 4 to 9 decode to 2024-06-15 12:30:45. Battery, sound speed, heading, pitch
// and roll are in tenths (124 is 12.4) and temperature in hundredths (-150 is -1.5); error, status
// and the slow analog word follow.
Bytes SystemData(std::uint16_t slowAnalog = 0x0BCD)
{
    return RecordBuilder(RecordId::SystemData, 28)
        .Raw(4, {0x30, 0x45, 0x15, 0x12, 0x24, 0x06})
        .U16(10, 124)
        .U16(12, 15012)
        .I16(14, 3599)
        .I16(16, -123)
        .I16(18, 45)
        .I16(20, -150)
        .U8(22, 0x41)
        .U8(23, 0x21)
        .U16(24, slowAnalog)
        .Build();
}

// Battery, heading, pitch and roll are in tenths. Byte 12 is both the pressure high byte and a
// signed status, temperature is in hundredths (2150 is 21.5), and three raw magnetometer words
// follow; this record has no clock.
Bytes CompassSensor(std::uint8_t pressureHigh, std::int16_t temperature)
{
    return RecordBuilder(RecordId::CompassSensor, 32)
        .U16(4, 131)
        .I16(6, 1800)
        .I16(8, 25)
        .I16(10, -25)
        .U8(12, pressureHigh)
        .U8(13, 0x77)
        .U16(14, 0)
        .I16(16, temperature)
        .I16(18, -1000)
        .I16(20, 2000)
        .I16(22, -3000)
        .Build();
}

TEST(SensorData, DecodesSystemData)
{
    CSensorData d;
    RecordDecodeSettings s;
    const CSystemTime received(2024, 6, 15, 12, 30, 46, 20);
    ASSERT_TRUE(d.Decode(SystemData(), s, &received));
    EXPECT_EQ(d.Time(), CSystemTime(2024, 6, 15, 12, 30, 45));
    EXPECT_EQ(d.ReceptionTime(), received);
    EXPECT_DOUBLE_EQ(d.Battery(), 12.4);
    EXPECT_DOUBLE_EQ(d.SoundSpeed(), 1501.2);
    EXPECT_DOUBLE_EQ(d.Heading(), 359.9);
    EXPECT_DOUBLE_EQ(d.Pitch(), -12.3);
    EXPECT_DOUBLE_EQ(d.Roll(), 4.5);
    EXPECT_DOUBLE_EQ(d.Temperature(), -1.5);
    EXPECT_EQ(d.Error(), 0x41);
    EXPECT_EQ(d.Status(), 0x21);
    EXPECT_EQ(d.Status() & SensorStatusBit::WakeupMask, SensorStatusBit::WakeupBreak);

    // Without a reception time the record's own clock stands in.
    ASSERT_TRUE(d.Decode(SystemData(), s));
    EXPECT_EQ(d.ReceptionTime(), d.Time());
}

TEST(SensorData, SlowAnalogInputGoesToTheSlowInput)
{
    struct Case {
        AnalogInputMode in1, in2;
        std::uint16_t a1, a2;
    } cases[] = {{AnalogInputMode::Slow, AnalogInputMode::None, 0x0BCD, 0},
                 {AnalogInputMode::Fast, AnalogInputMode::Slow, 0, 0x0BCD},
                 {AnalogInputMode::Fast, AnalogInputMode::Fast, 0, 0}};
    // The slow analog word goes to whichever input is set to Slow; with neither set, both stay 0.
    for (const auto& c : cases) {
        CSensorData d;
        RecordDecodeSettings s;
        s.input1 = c.in1;
        s.input2 = c.in2;
        ASSERT_TRUE(d.Decode(SystemData(), s));
        EXPECT_EQ(d.AnalogInput1(), c.a1);
        EXPECT_EQ(d.AnalogInput2(), c.a2);
    }
}

TEST(SensorData, DecodesCompassSensorRecord)
{
    CSensorData d;
    RecordDecodeSettings s;
    s.fixedSoundSpeed = true;
    s.soundSpeed = 1480.0;
    ASSERT_TRUE(d.Decode(SystemData(), s));
    const CSystemTime recordTime = d.Time();
    // The compass record carries no clock, so its time and reception time stay those of the system
    // record decoded before.
    ASSERT_TRUE(d.Decode(CompassSensor(1, 2150), s));
    EXPECT_DOUBLE_EQ(d.Battery(), 13.1);
    EXPECT_DOUBLE_EQ(d.Heading(), 180.0);
    EXPECT_DOUBLE_EQ(d.Pitch(), 2.5);
    EXPECT_DOUBLE_EQ(d.Roll(), -2.5);
    // High byte 1 with low word 0 gives 65536 thousandths, 65.536.
    EXPECT_DOUBLE_EQ(d.Pressure(), 65.536);
    EXPECT_EQ(d.Status(), 1);
    EXPECT_DOUBLE_EQ(d.Temperature(), 21.5);
    EXPECT_EQ(d.Magnetometer(), (std::array<std::int16_t, 3>{-1000, 2000, -3000}));
    // With fixedSoundSpeed set, the configured 1480 is used rather than a computed speed.
    EXPECT_DOUBLE_EQ(d.SoundSpeed(), 1480.0);
    EXPECT_EQ(d.Time(), recordTime);
    EXPECT_EQ(d.ReceptionTime(), recordTime);

    // The pressure byte doubles as a signed status.
    ASSERT_TRUE(d.Decode(CompassSensor(0xFF, 2150), s));
    // 0xFF read as signed gives status -1, while the same byte unsigned scales pressure to 255 *
    // 65.536.
    EXPECT_EQ(d.Status(), -1);
    EXPECT_DOUBLE_EQ(d.Pressure(), 255 * 65.536);
}

TEST(SensorData, CompassSensorComputesSoundSpeedWhenMeasured)
{
    CSensorData d;
    RecordDecodeSettings s;
    s.fixedSoundSpeed = false;
    s.salinity = 35.0;
    ASSERT_TRUE(d.Decode(CompassSensor(0, 1000), s));
    EXPECT_NEAR(d.SoundSpeed(), 1489.8, 0.2); // sea water at 10 degrees C, 35 ppt, surface
    EXPECT_DOUBLE_EQ(d.SoundSpeed(), SoundSpeedUnesco(10.0, 35.0, 0.0));
    ASSERT_TRUE(d.Decode(CompassSensor(1, 1000), s));
    // Pressure 65.536 enters the formula as 6.5536, a tenth of the decoded value.
    EXPECT_DOUBLE_EQ(d.SoundSpeed(), SoundSpeedUnesco(10.0, 35.0, 6.5536));
}

TEST(SensorData, RefusedRecordsChangeNothing)
{
    CSensorData d;
    RecordDecodeSettings s;
    ASSERT_TRUE(d.Decode(SystemData(), s));
    const Bytes good = SystemData(0x1111);
    // A damaged checksum, a missing checksum word, size words shorter than the layouts, an id this
    // decoder does not take, and a lone sync byte.
    const Bytes refused[] = {
        test::Corrupt(good, 10),
        Bytes(good.begin(), good.end() - 2),
        RecordBuilder(RecordId::SystemData, 20).Build(),    // size word shorter than the layout
        RecordBuilder(RecordId::CompassSensor, 24).Build(), // likewise
        RecordBuilder(RecordId::VelocityHeader, 42).Build(),
        Bytes{0xA5},
    };
    const CSystemTime t(2031, 1, 1);
    for (const auto& r : refused) {
        EXPECT_FALSE(d.Decode(r, s, &t));
        EXPECT_DOUBLE_EQ(d.Battery(), 12.4);
        EXPECT_EQ(d.Time(), CSystemTime(2024, 6, 15, 12, 30, 45));
        // Even with a reception time offered, a refused record does not store it.
        EXPECT_EQ(d.ReceptionTime(), d.Time());
    }
    CSensorData copy;
    copy.Copy(d);
    EXPECT_DOUBLE_EQ(copy.Heading(), 359.9);
    // Reset empties the time and restores the defaults: 1500 for fixed sound speed and 35 for
    // salinity.
    d.Reset();
    EXPECT_TRUE(d.Time().IsEmpty());
    EXPECT_DOUBLE_EQ(d.FixedSoundSpeed(), 1500.0);
    EXPECT_DOUBLE_EQ(d.Salinity(), 35.0);
}

} // namespace
} // namespace kestra
