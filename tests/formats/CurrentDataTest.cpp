/*
 * Feeds hand-built records into CCurrentData through Decode and checks the state it keeps. The
 * checks cover sample counter extension, velocity scaling, beam-dependent layout, SNR from the
 * last header's noise, pressure and analog inputs, time stamps, probe check boundaries, and reset
 * and copy. The builders place each field at a byte offset with RecordBuilder. The fixture's
 * single CCurrentData and its settings persist across Feed calls within a test, so the order of
 * records and setting changes matters.
 */
#include "formats/CurrentData.h"
#include "formats/DataRecordLayout.h"
#include "formats/RecordIds.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kestra {
namespace {

using test::Bytes;
using test::RecordBuilder;

struct VelocitySample {
    std::uint8_t counter = 0;
    std::array<std::int16_t, 3> velocity{};
    std::array<std::uint8_t, 3> amplitude{};
    std::array<std::uint8_t, 3> correlation{};
    std::uint8_t pressureHigh = 0;
    std::uint16_t pressureLow = 0;
    std::uint16_t analog1 = 0;
    std::uint16_t analog2 = 0;
};

// The record length is 4 x beams + 12. Analog 2 is split into a low byte at 2 and a high byte at
// 5. Velocities start at 10, two bytes per beam, followed by one amplitude byte per beam and then
// one correlation byte per beam. With three beams that means velocities at 10 to 15, amplitudes at
// 16 to 18 and correlations at 19 to 21, in 24 bytes.
Bytes Velocity(const VelocitySample& s, int beams = 3)
{
    const auto nb = static_cast<std::size_t>(beams);
    RecordBuilder b(RecordId::VelocityData, 4 * nb + 12);
    b.U8(2, static_cast<std::uint8_t>(s.analog2 & 0xFF)).U8(3, s.counter).U8(4, s.pressureHigh);
    b.U8(5, static_cast<std::uint8_t>(s.analog2 >> 8)).U16(6, s.pressureLow).U16(8, s.analog1);
    for (std::size_t i = 0; i < nb; ++i) {
        b.I16(10 + 2 * i, s.velocity[i]);
        b.U8(10 + 2 * nb + i, s.amplitude[i]);
        b.U8(10 + 3 * nb + i, s.correlation[i]);
    }
    return b.Build();
}

// An all-zero three-beam sample except for the counter.
Bytes Counter(std::uint8_t c)
{
    VelocitySample s;
    s.counter = c;
    return Velocity(s);
}

// Writes six fixed bytes at offset 4, and the four noise amplitudes at 12 to 15.
Bytes Header(std::array<std::uint8_t, 4> noise)
{
    RecordBuilder b(RecordId::VelocityHeader, VelocityHeaderLayout::Bytes);
    b.Raw(4, {0x30, 0x45, 0x15, 0x12, 0x24, 0x06});
    for (std::size_t i = 0; i < 4; ++i) b.U8(12 + i, noise[i]);
    return b.Build();
}

class CurrentDataTest : public ::testing::Test {
protected:
    // Reception is optional, and a null pointer passes no reception time.
    bool Feed(const Bytes& record, const CSystemTime* reception = nullptr)
    {
        return data.Decode(record, settings, reception);
    }
    CCurrentData data;
    RecordDecodeSettings settings;
};

// The 8-bit counter extends by adding 256 each time it goes backwards. 250 then 3 gives 259, and
// 255 then 0 gives 512. A header resets the count, so 5 gives 5, and the following 4 counts as a
// wrap: 256 + 4 = 260.
TEST_F(CurrentDataTest, SampleCounterExtension)
{
    struct Step {
        bool header;
        std::uint8_t counter;
        std::uint32_t extended;
    };
    const Step steps[] = {
        {false, 250, 250}, {false, 3, 259}, {false, 4, 260}, {false, 255, 511},
        {false, 0, 512},   {true, 0, 0},    {false, 5, 5},   {false, 4, 260},
    };
    for (const auto& s : steps) {
        if (s.header) {
            ASSERT_TRUE(Feed(Header({0, 0, 0, 0})));
            EXPECT_EQ(data.ExtendedSampleNumber(), 0u);
            continue;
        }
        ASSERT_TRUE(Feed(Counter(s.counter)));
        EXPECT_EQ(data.SampleCounter(), s.counter);
        EXPECT_EQ(data.ExtendedSampleNumber(), s.extended) << int(s.counter);
    }
}

// The tenth-millimetre scale is 0.0001 per count and the millimetre scale 0.001. For example, 1000
// counts give 0.1 and 1.0, and -32768 gives -32.768.
TEST_F(CurrentDataTest, VelocityScaling)
{
    struct Case {
        double scale;
        std::int16_t count;
        double expected;
    } cases[] = {{kVelocityScaleTenthMm, 1000, 0.1}, {kVelocityScaleMm, 1000, 1.0},
                 {kVelocityScaleMm, -32768, -32.768}, {kVelocityScaleTenthMm, -5, -0.0005}};
    for (const auto& c : cases) {
        settings.velocityScale = c.scale;
        VelocitySample s;
        s.velocity = {c.count, 0, c.count};
        ASSERT_TRUE(Feed(Velocity(s)));
        EXPECT_DOUBLE_EQ(data.Cell().velocity[0], c.expected);
        EXPECT_DOUBLE_EQ(data.Cell().velocity[2], c.expected);
        EXPECT_DOUBLE_EQ(data.VelocityScale(), c.scale);
    }
}

// settings.beams must match the record built, and slots past the beam count read zero. The
// velocity scale stays at its default, 0.001 here. The means are integer means: with two beams,
// (50 + 61) / 2 = 55 and (90 + 81) / 2 = 85.
TEST_F(CurrentDataTest, LayoutFollowsTheNumberOfBeams)
{
    VelocitySample s;
    s.velocity = {100, -200, 300};
    s.amplitude = {50, 61, 70};
    s.correlation = {90, 81, 70};
    for (int beams = 1; beams <= 3; ++beams) {
        settings.beams = beams;
        ASSERT_TRUE(Feed(Velocity(s, beams))) << beams;
        const CurrentCell& cell = data.Cell();
        int ampSum = 0, corSum = 0;
        for (int b = 0; b < 4; ++b) {
            const bool present = b < beams;
            const auto i = static_cast<std::size_t>(b);
            EXPECT_DOUBLE_EQ(cell.velocity[i], present ? s.velocity[i] * 0.001 : 0.0);
            EXPECT_EQ(cell.amplitude[i], present ? s.amplitude[i] : 0);
            EXPECT_EQ(cell.correlation[i], present ? s.correlation[i] : 0);
            if (present) {
                ampSum += s.amplitude[i];
                corSum += s.correlation[i];
            }
        }
        EXPECT_EQ(cell.meanAmplitude, ampSum / beams);
        EXPECT_EQ(cell.meanCorrelation, corSum / beams);
        EXPECT_EQ(data.Beams(), beams);
        EXPECT_EQ(data.Cells(), 1);
    }
}

// A record whose length fits another beam count is refused, and no data becomes valid.
TEST_F(CurrentDataTest, RecordOfOtherBeamCountIsRefused)
{
    settings.beams = 2;
    EXPECT_FALSE(Feed(Velocity(VelocitySample{}, 3)));
    settings.beams = 3;
    EXPECT_FALSE(Feed(Velocity(VelocitySample{}, 2)));
    EXPECT_FALSE(data.DataValid());
}

// SNR is (amplitude - noise) x 0.43 per beam. Before any header the noise is 0, giving 50 x 0.43.
// After the header it is 40, 30 and -10 times 0.43, so negative values pass through. The mean, (40
// + 30 - 10) / 3 = 20, uses only three beams, which leaves the fourth noise value, 99, unused.
TEST_F(CurrentDataTest, SnrUsesTheLastHeadersNoise)
{
    VelocitySample s;
    s.amplitude = {50, 50, 50};
    ASSERT_TRUE(Feed(Velocity(s)));
    EXPECT_DOUBLE_EQ(data.Cell().snr[0], 50 * 0.43);
    ASSERT_TRUE(Feed(Header({10, 20, 60, 99})));
    EXPECT_EQ(data.NoiseAmplitude(), (std::array<std::uint8_t, 4>{10, 20, 60, 99}));
    ASSERT_TRUE(Feed(Velocity(s)));
    EXPECT_DOUBLE_EQ(data.Cell().snr[0], 40 * 0.43);
    EXPECT_DOUBLE_EQ(data.Cell().snr[1], 30 * 0.43);
    EXPECT_DOUBLE_EQ(data.Cell().snr[2], -10 * 0.43);
    EXPECT_DOUBLE_EQ(data.Cell().meanSnr, 20 * 0.43);
}

// Pressure is high byte x 65536 + low word in thousandths: 1 x 65536 x 0.001 = 65.536. An analog
// input reads back only in Fast mode, while Slow and None give 0.
TEST_F(CurrentDataTest, PressureAndFastAnalogInputs)
{
    VelocitySample s;
    s.pressureHigh = 1;
    s.pressureLow = 0;
    s.analog1 = 0x1234;
    s.analog2 = 0xABCD;
    struct Case {
        AnalogInputMode in1, in2;
        std::uint16_t a1, a2;
    } cases[] = {{AnalogInputMode::Fast, AnalogInputMode::Fast, 0x1234, 0xABCD},
                 {AnalogInputMode::Slow, AnalogInputMode::Fast, 0, 0xABCD},
                 {AnalogInputMode::Fast, AnalogInputMode::None, 0x1234, 0},
                 {AnalogInputMode::None, AnalogInputMode::Slow, 0, 0}};
    for (const auto& c : cases) {
        settings.input1 = c.in1;
        settings.input2 = c.in2;
        ASSERT_TRUE(Feed(Velocity(s)));
        EXPECT_DOUBLE_EQ(data.Pressure(), 65.536);
        EXPECT_EQ(data.AnalogInput1(), c.a1);
        EXPECT_EQ(data.AnalogInput2(), c.a2);
    }
}

// Time and ReceptionTime come from the first reception time given. A record fed without one keeps
// it, and so does a later header, even when it carries t2.
TEST_F(CurrentDataTest, TimeStamps)
{
    const CSystemTime t1(2024, 6, 15, 12, 0, 0, 125);
    ASSERT_TRUE(Feed(Counter(1), &t1));
    EXPECT_EQ(data.Time(), t1);
    EXPECT_EQ(data.ReceptionTime(), t1);
    ASSERT_TRUE(Feed(Counter(2)));
    EXPECT_EQ(data.ReceptionTime(), t1);
    const CSystemTime t2(2024, 6, 15, 12, 0, 1);
    ASSERT_TRUE(Feed(Header({1, 2, 3, 4}), &t2));
    EXPECT_EQ(data.Time(), t1);
    EXPECT_EQ(data.ReceptionTime(), t1);
}

// The refused records are: a changed byte, one byte short, only three bytes, empty, a header too
// short to hold its fields, a system data record, and a header with a changed byte. None may
// change the counter, velocity, noise or reception time, even though each comes with a new
// reception time.
TEST_F(CurrentDataTest, RefusedRecordsChangeNothing)
{
    VelocitySample s;
    s.counter = 7;
    s.velocity = {1, 2, 3};
    ASSERT_TRUE(Feed(Velocity(s)));
    const CCurrentData before = data;
    const Bytes good = Velocity(VelocitySample{42, {9, 9, 9}, {1, 1, 1}, {2, 2, 2}, 3, 4, 5, 6});
    const Bytes shortHeader = RecordBuilder(RecordId::VelocityHeader, 12).Build();
    const Bytes system = RecordBuilder(RecordId::SystemData, 28).Build();
    const std::vector<Bytes> refused = {
        test::Corrupt(good, 10),
        Bytes(good.begin(), good.end() - 1),
        Bytes(good.begin(), good.begin() + 3),
        Bytes{},
        shortHeader,
        system,
        test::Corrupt(Header({9, 9, 9, 9}), 12),
    };
    const CSystemTime t(2030, 1, 1);
    for (const auto& r : refused) {
        EXPECT_FALSE(Feed(r, &t));
        EXPECT_EQ(data.SampleCounter(), before.SampleCounter());
        EXPECT_EQ(data.Cell().velocity, before.Cell().velocity);
        EXPECT_EQ(data.NoiseAmplitude(), before.NoiseAmplitude());
        EXPECT_EQ(data.ReceptionTime(), before.ReceptionTime());
    }
}

// The length is 8 plus all profiles plus 2, rounded up to even. For three profiles of 201 samples,
// 603 + 10 = 613 becomes 614. The profiles lie back to back from offset 8, and claimedSamples goes
// to offset 4 independent of their real size.
Bytes ProbeCheck(const std::vector<std::vector<std::uint8_t>>& profiles, std::uint16_t claimedSamples)
{
    const std::size_t n = profiles.front().size();
    std::size_t length = 8 + profiles.size() * n + 2;
    length += length % 2;
    RecordBuilder b(RecordId::ProbeCheck, length);
    b.U16(4, claimedSamples).U16(6, 3);
    for (std::size_t p = 0; p < profiles.size(); ++p) b.Raw(8 + p * n, profiles[p]);
    return b.Build();
}

// Gives 200 at the peak, falling by 2 x d squared with a floor of 20. For example, 5 samples off
// the peak gives 150.
std::vector<std::uint8_t> EchoProfile(std::size_t n, int peak)
{
    std::vector<std::uint8_t> p(n);
    for (std::size_t x = 0; x < n; ++x) {
        const int d = static_cast<int>(x) - peak;
        p[x] = static_cast<std::uint8_t>(std::max(20, 200 - 2 * d * d));
    }
    return p;
}

// Each beam's boundary lies six samples before its peak (160 to 154, 161 to 155, 185 to 179). The
// overall 154.5 is the midpoint of beams one and two.
TEST_F(CurrentDataTest, ProbeCheckBoundary)
{
    const auto beam1 = EchoProfile(201, 160), beam2 = EchoProfile(201, 161), beam3 = EchoProfile(201, 185);
    ASSERT_TRUE(Feed(ProbeCheck({beam1, beam2, beam3}, 201)));
    EXPECT_NEAR(data.BeamBoundaries()[0], 154.0f, 0.05f);
    EXPECT_NEAR(data.BeamBoundaries()[1], 155.0f, 0.05f);
    EXPECT_NEAR(data.BeamBoundaries()[2], 179.0f, 0.05f);
    EXPECT_NEAR(data.Boundary(), 154.5, 0.05);
    EXPECT_TRUE(data.DataValid());

    // With one beam and a 100-sample profile, the boundary is reported as -1.
    settings.beams = 1;
    ASSERT_TRUE(Feed(ProbeCheck({EchoProfile(100, 50)}, 100)));
    EXPECT_EQ(data.Boundary(), -1.0);
}

// A claimed sample count larger than the profiles in the record, by one or up to 0xFFFF, is
// refused and keeps the earlier boundary.
TEST_F(CurrentDataTest, ProbeCheckSampleCountBeyondTheRecordIsRefused)
{
    const auto p = EchoProfile(130, 120);
    ASSERT_TRUE(Feed(ProbeCheck({p, p, p}, 130)));
    const double boundary = data.Boundary();
    EXPECT_FALSE(Feed(ProbeCheck({p, p, p}, 131)));
    EXPECT_FALSE(Feed(ProbeCheck({p, p, p}, 0xFFFF)));
    EXPECT_EQ(data.Boundary(), boundary);
}

// Copy carries the extended count, noise and reception time, while Reset clears them. Afterwards
// the two objects are independent: counter 3 extends to 3 in data while the copy keeps 250.
TEST_F(CurrentDataTest, ResetAndCopy)
{
    const CSystemTime t(2024, 6, 15);
    ASSERT_TRUE(Feed(Header({5, 5, 5, 5})));
    ASSERT_TRUE(Feed(Counter(250), &t));
    CCurrentData copy;
    copy.Copy(data);
    EXPECT_EQ(copy.ExtendedSampleNumber(), 250u);
    EXPECT_EQ(copy.NoiseAmplitude()[0], 5);
    EXPECT_EQ(copy.ReceptionTime(), t);
    data.Reset();
    EXPECT_FALSE(data.DataValid());
    EXPECT_EQ(data.ExtendedSampleNumber(), 0u);
    EXPECT_EQ(data.NoiseAmplitude()[0], 0);
    EXPECT_TRUE(data.ReceptionTime().IsEmpty());
    ASSERT_TRUE(Feed(Counter(3)));
    EXPECT_EQ(data.ExtendedSampleNumber(), 3u);
    EXPECT_EQ(copy.ExtendedSampleNumber(), 250u);
}

} // namespace
} // namespace kestra
