// Golden tests of the inertial columns, the east-north-up twin and the probe
// check outputs.

#include "ConversionTestSupport.h"

#include "formats/ImuOrientation.h"
#include "formats/ProbeCheckBoundary.h"
#include "conversion/ProbeDistance.h"

#include <cmath>

using namespace kestra;
using namespace kestra::test;

namespace {

// Per-beam values that every expected velocity line in this file uses.
const std::array<int, 3> kNoise{40, 41, 42};
// Degrees per radian (180/π).
constexpr double kDeg = 57.29577951308232;
// Standard gravity in m/s², used to scale acceleration values.
constexpr double kG = 9.80665;

// Expected text is the ensemble number (width 5), a space and the timer with three decimals,
// followed by the float columns. Floats come in groups of three. Group 0 is scaled by kDeg for
// 0xD3 and 0xC3 and by kG otherwise. Group 1 takes the other factor, with a wider %9.5f when it is
// scaled by kG. Later groups are printed unscaled. For example, type 0xD3 with i = 4 is in group 1
// and is printed as v*kG with %9.5f.
std::string ExpectedInertial(std::uint8_t type, int ensemble, double timer)
{
    std::string s = Printf("%5d%s%10.3f", ensemble, " ", timer);
    auto f = [](int i) { return static_cast<double>(InertialFloat(i)); };
    // 0xC3 has 15 floats, 0xCC has 18, and every other type (0xD2, 0xD3) has 9.
    const int floats = type == 0xC3 ? 15 : type == 0xCC ? 18 : 9;
    for (int i = 0; i < floats; ++i) {
        double v = f(i);
        // For 0xC3, floats 6 to 14 are the nine entries of the orientation matrix rather than
        // InertialFloat values.
        if (type == 0xC3 && i >= 6) v = InertialOrientation()[static_cast<std::size_t>(i - 6)];
        const int group = i / 3;
        const bool degFirst = type == 0xD3 || type == 0xC3;
        if (group == 0) s += Printf(" %8.4f", v * (degFirst ? kDeg : kG));
        else if (group == 1 && degFirst) s += Printf(" %9.5f", v * kG);
        else if (group == 1) s += Printf(" %8.4f", v * kDeg);
        else s += Printf(" %8.4f", v);
    }
    return s;
}

} // namespace

TEST_F(ConversionTest, InertialColumnsFollowEachVelocityLineForEveryKind)
{
    struct Case {
        std::uint8_t type;
        std::uint16_t boardFlags;
    };
    // 0xD3, 0xD2 and 0xCC with no board flags, then 0xCC with bit 14 set, which this test treats
    // as the newer model.
    for (const Case c : {Case{0xD3, 0}, Case{0xD2, 0}, Case{0xCC, 0}, Case{0xCC, 1u << 14}}) {
        FixtureSetup setup;
        setup.imu = true;
        setup.imuType = c.type;
        setup.boardFlags = c.boardFlags;
        Bytes f = ConfigHeader(MakeFixtureConf(setup));
        Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
        VelocitySample s;
        Append(f, Velocity(s));
        // Inertial counter 255 with raw time 125000; the next record below uses counter 0 and raw
        // time 187500.
        Append(f, Inertial(c.type, 255, 125000));
        s.counter = 1;
        Append(f, Velocity(s));
        Append(f, Inertial(c.type, 0, 187500));
        const ConversionResult r = Convert(f);
        ASSERT_TRUE(r.ok) << r.message;
        const bool newModel = c.boardFlags != 0;
        const auto lines = Lines("out.dat");
        ASSERT_EQ(lines.size(), 2u);
        VelocitySample first;
        // The second inertial counter wraps, so its count goes on from 256.
        EXPECT_EQ(lines[0], ExpectedVelocityLine(1, 1, first, 3, 0.001, kNoise, 0) + " " +
                                ExpectedInertial(c.type, 256, newModel ? 255 * 0.125 : 2.0));
        EXPECT_EQ(lines[1], ExpectedVelocityLine(1, 2, s, 3, 0.001, kNoise, 0) + " " +
                                ExpectedInertial(c.type, 257, newModel ? 256 * 0.125 : 3.0));
        // None of these types produces the east-north-up file.
        EXPECT_FALSE(Exists("out_ENU.dat"));
        // Removed so the next case reads only its own output.
        std::filesystem::remove(Path("out.dat"));
    }
}

TEST_F(ConversionTest, OrientationRecordsGiveTheEastNorthUpTwin)
{
    FixtureSetup setup;
    setup.imu = true;
    setup.imuType = 0xC3;
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 1));
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
    VelocitySample s;
    Append(f, Velocity(s));
    // Counter 0 gives ensemble 1, and raw time 62500 gives timer 1.0.
    Append(f, Inertial(0xC3, 0, 62500));
    const ConversionResult r = Convert(f);
    ASSERT_TRUE(r.ok) << r.message;

    CImuOrientation imu;
    const auto m = InertialOrientation();
    // Uses the same matrix that the record carries, so these angles equal the ones the converter
    // prints.
    ASSERT_TRUE(imu.SetOrientation(m));
    const std::string hpr = Printf(" %5.1f %5.1f %5.1f", imu.Heading(), imu.Pitch(), imu.Roll());
    const std::string inertial = ExpectedInertial(0xC3, 1, 1.0);
    EXPECT_EQ(Lines("out.dat"),
              (std::vector<std::string>{ExpectedVelocityLine(1, 1, s, 3, 0.001, kNoise, 0) + " " + inertial + hpr}));

    // Raw velocities are scaled by 0.001, the same factor given to ExpectedVelocityLine, before
    // they are rotated.
    std::array<double, 3> v{s.velocity[0] * 0.001, s.velocity[1] * 0.001, s.velocity[2] * 0.001}, enu{};
    ASSERT_TRUE(imu.Rotate(v, enu));
    const auto enuLines = Lines("out_ENU.dat");
    ASSERT_EQ(enuLines.size(), 1u);
    const std::string velocityPart = ExpectedVelocityLine(1, 1, s, 3, 0.001, kNoise, 0);
    // Both lines share the first 12 characters ("    1     1 "). The next 26 characters are three
    // %8.4f values with single spaces between them (8+1+8+1+8). Everything after that is
    // unchanged.
    EXPECT_EQ(enuLines[0].substr(0, 12), velocityPart.substr(0, 12));
    EXPECT_EQ(enuLines[0].substr(12, 26), Printf("%8.4f %8.4f %8.4f", enu[0], enu[1], enu[2]));
    EXPECT_EQ(enuLines[0].substr(38), velocityPart.substr(38) + " " + inertial + hpr);
    // Heading, pitch and roll move to the velocity files.
    const auto sen = Lines("out.sen");
    ASSERT_EQ(sen.size(), 1u);
    EXPECT_EQ(sen[0], Printf("06 15 2024 12 30 00 00000000 00110000 %5.1f %6.1f %6.2f %5d  0", 12.0, 1500.0, 20.5, 7));
}

TEST_F(ConversionTest, FileCutInsideAnInertialRecordDropsTheUnfinishedLine)
{
    FixtureSetup setup;
    setup.imu = true;
    setup.imuType = 0xD3;
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
    VelocitySample s;
    Append(f, Velocity(s));
    Append(f, Inertial(0xD3, 0, 0));
    s.counter = 1;
    Append(f, Velocity(s));
    const Bytes cut = Inertial(0xD3, 1, 0);
    // Appends only the first 30 bytes of the second inertial record, so the file ends inside it.
    f.insert(f.end(), cut.begin(), cut.begin() + 30);
    for (bool checksum : {true, false}) {
        ConversionOptions options;
        options.checksumControl = checksum;
        const ConversionResult r = Convert(f, options);
        ASSERT_TRUE(r.ok) << r.message;
        const auto lines = Lines("out.dat");
        // In both checksum modes the second velocity record, whose inertial part is cut, yields no
        // line.
        ASSERT_EQ(lines.size(), 1u) << checksum;
        EXPECT_EQ(lines[0].substr(0, 12), "    1     1 ");
    }
}

TEST_F(ConversionTest, ProbeCheckLinesAndBoundaryDistances)
{
    struct Case {
        int boundaryAt;
        bool extended;
    };
    // Boundary at sample 150, no boundary (0), and boundary at 150 with extended output.
    for (const Case c : {Case{150, false}, Case{0, false}, Case{150, true}}) {
        Bytes f = ConfigHeader(MakeFixtureConf({}));
        Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 1));
        // As the indexing below shows, the record has 8 leading bytes, then 200 samples for each
        // of 3 beams: beam k, sample i is at 8 + 200k + i.
        const Bytes probe = ProbeCheck(3, 200, c.boundaryAt);
        Append(f, probe);
        // 14800 is the sound speed the later comment reads as 1480.0 m/s.
        Append(f, SystemData({2024, 6, 15, 12, 30, 0}, 120, 14800));
        Append(f, Velocity({}));
        // A second header at 12:31 closes the first boundary line.
        Append(f, VelocityHeader({2024, 6, 15, 12, 31, 0}, 1));
        ConversionOptions options;
        if (c.extended) options.flags |= OutputFlag::Extended;
        const ConversionResult r = Convert(f, options);
        ASSERT_TRUE(r.ok) << r.message;

        // Sound speed is 1500 m/s after the header: sample 24 has no distance, 25 has.
        const auto pck = Lines("out.pck");
        // Plain output lists samples 25 to 199 (175 lines). Extended output lists all 200 samples.
        ASSERT_EQ(pck.size(), c.extended ? 200u : 175u);
        const std::size_t first = c.extended ? 25 : 0;
        // The first column is the 1-based sample number (index 25 prints 26), then the distance,
        // then each beam's byte at that sample.
        EXPECT_EQ(pck[first], Printf("%5d %8.2lf %5d %5d %5d", 26, ProbeDistance(25, 1500.0), probe[8 + 25],
                                     probe[8 + 200 + 25], probe[8 + 400 + 25]));
        if (c.extended) {
            // A sample with no distance prints -99999.0.
            EXPECT_EQ(pck[0], Printf("%5d %8.2lf %5d %5d %5d", 1, -99999.0, probe[8], probe[208], probe[408]));
        }

        const auto khd = Lines("out.khd");
        ASSERT_EQ(khd.size(), 2u);
        float beams[3];
        for (std::size_t k = 0; k < 3; ++k)
            beams[k] = EstimateBoundary(std::span<const std::uint8_t>(probe.data() + 8 + 200 * k, 200));
        const double avg = CombineBoundaryEstimates(beams);
        // Start values at the system data record (14800 -> 1480.0 m/s), end
        // values at the next header with the same detection.
        std::string values;
        for (int part = 0; part < 2; ++part) {
            // The distance uses the floor of the combined estimate, and is 0 when that estimate is
            // not positive.
            const double d = avg > 0 ? ProbeDistance(std::floor(avg), 1480.0) : 0.0;
            for (float b : beams) values += Printf(" %8.1f", static_cast<double>(b));
            values += Printf(" %8.1f %8.1f", d, d);
        }
        EXPECT_EQ(khd[0], "06 15 2024 12 30 00     1     1    40    41    42     1     2     3" + values);
        if (c.boundaryAt == 0) {
            // With no boundary, the first beam estimate prints as -1.0.
            EXPECT_EQ(values.substr(0, 9), Printf(" %8.1f", -1.0));
        } else {
            EXPECT_GT(avg, 100.0);
        }
        // The last header's line is completed at the end of the run with the
        // last detection as its end values (sound speed back at 1500 m/s).
        std::string last;
        // Five zero columns lead the last line's values.
        for (int i = 0; i < 5; ++i) last += Printf(" %8.1f", 0.0);
        for (float b : beams) last += Printf(" %8.1f", static_cast<double>(b));
        const double d = avg > 0 ? ProbeDistance(std::floor(avg), 1500.0) : 0.0;
        last += Printf(" %8.1f %8.1f", d, d);
        EXPECT_EQ(khd[1], "06 15 2024 12 31 00     2     1    40    41    42     1     2     3" + last);
    }
}
