// The magnetic calibration's arithmetic, and its fit to the simulated
// instrument's known hard and soft iron.
#include "formats/ByteOrder.h"
#include "formats/RecordIds.h"
#include "formats/SensorData.h"
#include "formats/ZorvConf.h"
#include "link/ProtocolConstants.h"
#include "service/CompassCalib.h"
#include "service/CompassRecordCorrection.h"
#include "sim/SimPhysics.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestra {
namespace {

using sim::SimPhysics;
constexpr std::array<std::int16_t, 9> kIdentityHead{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

// Feeds `calib` with the sensor records of `seconds` of the simulated
// instrument turning in a sensors-only measurement, then breaks it off.
void CollectFrom(test::SimHarness& h, CCompassCalib& calib, bool tilt, double seconds)
{
    std::vector<std::uint8_t> s = h.Command("SS", {}, sim::SimTime{0});
    const auto rest = h.Collect(sim::SimTime{static_cast<std::int64_t>(seconds * 1e6)});
    s.insert(s.end(), rest.begin(), rest.end());
    RecordDecodeSettings settings;
    for (std::size_t i = 0; i + 32 <= s.size();) {
        CSensorData d;
        if (s[i] == 0xA5 && s[i + 1] == RecordId::CompassSensor && d.Decode(ByteSpan(s).subspan(i, 32), settings)) {
            CorrectCompassRecord(d, tilt, kIdentityHead, calib);
            i += 32;
        } else {
            ++i;
        }
    }
    h.EnterCommandMode();
}

void CollectFromSim(CCompassCalib& calib, bool zDown, bool tilt, double seconds)
{
    sim::SimOptions o;
    o.zAxisDown = zDown;
    test::SimHarness h(o);
    CollectFrom(h, calib, tilt, seconds);
}

// Stores the result into the simulated instrument's head configuration as
// the program writes it.
void WriteResult(test::SimHarness& h, const CCompassCalib& calib)
{
    CZorvConf conf = h.engine.Identity().conf;
    calib.StoreInto(conf.MutableHead());
    conf.UpdateHeadChecksum();
    const std::string letters{protocol::cmd::WriteHeadConfig.begin(), protocol::cmd::WriteHeadConfig.end()};
    ASSERT_TRUE(test::IsAckedReply(h.Command(letters, conf.Head(), sim::SimTime{200'000}), 0));
    ASSERT_TRUE(std::equal(conf.Head().begin(), conf.Head().end(), h.engine.Identity().conf.Head().begin()));
}

// The simulated sensor's distortion: raw = D field + hard iron.
Matrix3 SimDistortion()
{
    return Matrix3{{{1.0, 0.0, SimPhysics::kZIntoX},
                    {0.0, SimPhysics::kSoftIronY, 0.0},
                    {SimPhysics::kXIntoZ, SimPhysics::kYIntoZ, SimPhysics::kSoftIronZ}}};
}

CCompassCalib WithSamples(int mode, bool axisScaling, const std::vector<std::array<std::int16_t, 3>>& samples)
{
    CCompassCalib c;
    c.Begin(mode, axisScaling);
    for (const auto& s : samples) c.AddSample(s[0], s[1], s[2]);
    return c;
}

// Eight equal samples make one point of the value / 100.
std::vector<std::array<std::int16_t, 3>> Points(const std::vector<std::array<std::int16_t, 3>>& points)
{
    std::vector<std::array<std::int16_t, 3>> out;
    for (const auto& p : points)
        for (int i = 0; i < kSamplesPerPoint; ++i) out.push_back(p);
    return out;
}

TEST(CompassCalib, NeedsFortySamples)
{
    std::vector<std::array<std::int16_t, 3>> samples(39, {100, 200, 300});
    CCompassCalib c = WithSamples(CalibMode::Compass, false, samples);
    EXPECT_FALSE(c.Compute());
    EXPECT_FALSE(c.Results().valid);
    c.AddSample(100, 200, 300);
    EXPECT_TRUE(c.Compute());
    EXPECT_EQ(c.Results().samples, 40);
    EXPECT_NEAR(c.Results().offsets[0], 1.0, 1e-12); // five points of (1, 2, 3)
    EXPECT_NEAR(c.Results().offsets[1], 2.0, 1e-12);
}

TEST(CompassCalib, AxisScalingAndEstimatedError)
{
    // X spans 2.0, Y 2.5 (points), centred on (1, -1).
    CCompassCalib c = WithSamples(CalibMode::Compass, true,
                                  Points({{0, -100, 0}, {200, -100, 0}, {100, 25, 0}, {100, -225, 0}, {100, -100, 0}}));
    ASSERT_TRUE(c.Compute());
    const CompassCalibResults r = c.Results();
    EXPECT_NEAR(r.matrix[1][1], 0.8, 1e-12);
    EXPECT_NEAR(r.matrix[0][0], 1.0, 1e-12);
    EXPECT_NEAR(r.estimatedError, 6.125, 1e-9);
    EXPECT_NEAR(r.offsets[0], 1.0, 1e-12);
    EXPECT_NEAR(r.offsets[1], -1.0 / 0.8, 1e-12); // the centre through the inverse of K
}

TEST(CompassCalib, FlipNegatesTheYCentre)
{
    CCompassCalib c = WithSamples(CalibMode::Compass, false, Points({{0, 100, 0}, {200, 300, 0}, {100, 200, 0},
                                                                     {100, 200, 0}, {100, 200, 0}}));
    c.SetFlip(true);
    ASSERT_TRUE(c.Compute());
    EXPECT_NEAR(c.Results().offsets[1], -2.0, 1e-12);
}

TEST(CompassCalib, StoresRoundedHalfAwayFromZero)
{
    // Each point is the mean of four samples of `a` and four of `b`; the
    // magnetometer runs both steps on them (Z turned over).
    struct Case {
        int mode;
        std::int16_t a, b;
        std::int16_t storedBefore;
        std::int16_t expected;
    };
    const Case cases[] = {
        {CalibMode::MagnetometerZUp, 1234, 1235, 77, -1235}, // 12.345 replaces the stored word
        {CalibMode::MagnetometerZUp, -1234, -1235, 77, 1235},
        {CalibMode::MagnetometerZUp, 1234, 1234, 77, -1234},
        {CalibMode::Compass, 1234, 1235, 100, 100 - 1235}, // adds to the stored hard iron
        {CalibMode::Compass, -1234, -1235, 100, 100 + 1235},
    };
    for (const Case& k : cases) {
        std::array<std::uint8_t, 224> head{};
        for (std::size_t i : {150u, 158u, 166u}) PutI16(head, i, 0x7FFF);
        PutI16(head, 168, k.storedBefore);
        CCompassCalib c;
        c.LoadFrom(head);
        if (k.mode == CalibMode::MagnetometerZUp) {
            c.Begin(CalibMode::MagnetometerZDown, false);
            for (int i = 0; i < 40; ++i) c.AddSample(i % 2 ? k.a : k.b, 0, 500);
            ASSERT_TRUE(c.Compute());
        }
        c.Begin(k.mode, false);
        for (int i = 0; i < 40; ++i) c.AddSample(i % 2 ? k.a : k.b, 0, -500);
        ASSERT_TRUE(c.Compute());
        c.StoreInto(head);
        EXPECT_EQ(GetI16(head, 168), k.expected) << k.a << " " << k.b;
    }
    EXPECT_EQ(RoundToInt16(-1234.5), -1235);
    EXPECT_EQ(RoundToInt16(1234.4999), 1234);
    EXPECT_EQ(RoundToInt16(1e9), 32767);
}

TEST(CompassCalib, CompassFitRecoversTheSimulatedHardAndSoftIron)
{
    const double hx = SimPhysics::kHardIron[0] - SimPhysics::kZIntoX * SimPhysics::kVerticalField;
    const double hy = SimPhysics::kHardIron[1];
    CCompassCalib plain;
    plain.Begin(CalibMode::Compass, false);
    CollectFromSim(plain, false, false, 30);
    ASSERT_TRUE(plain.Compute());
    EXPECT_NEAR(plain.Results().offsets[0] * 100, hx, 2.0);
    EXPECT_NEAR(plain.Results().offsets[1] * 100, hy, 2.0);
    EXPECT_NEAR(plain.Results().matrix[1][1], 1.0, 1e-12);

    CCompassCalib scaled;
    scaled.Begin(CalibMode::Compass, true);
    CollectFromSim(scaled, false, false, 30);
    ASSERT_TRUE(scaled.Compute());
    const CompassCalibResults r = scaled.Results();
    EXPECT_NEAR(r.matrix[1][1], 1 / SimPhysics::kSoftIronY, 0.01);
    EXPECT_NEAR(r.matrix[0][0], 1.0, 1e-12);
    EXPECT_NEAR(r.offsets[0] * 100, hx, 2.0);
    EXPECT_NEAR(r.offsets[1] * 100, hy * SimPhysics::kSoftIronY, 3.0);
    // The axis ratio of 1.08 leaves about two degrees of heading error.
    EXPECT_NEAR(r.estimatedError, 26 * 0.08 - 6 * 0.0064, 0.3);
}

TEST(CompassCalib, MagnetometerStepsRecoverTheSimulatedDistortion)
{
    CCompassCalib c;
    c.Begin(CalibMode::MagnetometerZDown, false);
    CollectFromSim(c, true, false, 20);
    EXPECT_TRUE(c.Flip());
    ASSERT_TRUE(c.Compute());
    c.Begin(CalibMode::MagnetometerZUp, false);
    CollectFromSim(c, false, false, 20);
    EXPECT_FALSE(c.Flip());
    ASSERT_TRUE(c.Compute());
    const CompassCalibResults r = c.Results();
    const double kyy = 1 / SimPhysics::kSoftIronY;
    EXPECT_NEAR(r.matrix[0][0], 1.0, 1e-12);
    EXPECT_NEAR(r.matrix[1][1], kyy, 0.01);
    EXPECT_NEAR(r.matrix[0][2], -SimPhysics::kZIntoX, 0.005);
    EXPECT_NEAR(r.matrix[1][2], 0.0, 0.005);
    EXPECT_NEAR(r.offsets[0] * 100, SimPhysics::kHardIron[0] - SimPhysics::kZIntoX * SimPhysics::kHardIron[2], 2.0);
    EXPECT_NEAR(r.offsets[1] * 100, kyy * SimPhysics::kHardIron[1], 2.0);
    EXPECT_EQ(r.offsets[2], 0.0);

    std::array<std::uint8_t, 224> head{};
    c.StoreInto(head);
    EXPECT_EQ(GetI16(head, 150), 32767);
    EXPECT_NEAR(GetI16(head, 154), -SimPhysics::kZIntoX * 32767, 200);
    EXPECT_NEAR(GetI16(head, 168), -(SimPhysics::kHardIron[0] - SimPhysics::kZIntoX * SimPhysics::kHardIron[2]), 2);
}

// Five points around (cx, cy): the extremes of a turn, in counts.
std::vector<std::array<std::int16_t, 3>> Ring(std::int16_t cx, std::int16_t cy, std::int16_t rx, std::int16_t ry,
                                              std::int16_t z)
{
    return Points({{static_cast<std::int16_t>(cx + rx), cy, z},
                   {static_cast<std::int16_t>(cx - rx), cy, z},
                   {cx, static_cast<std::int16_t>(cy + ry), z},
                   {cx, static_cast<std::int16_t>(cy - ry), z},
                   {cx, cy, z}});
}

void RunStep(CCompassCalib& c, int mode, const std::vector<std::array<std::int16_t, 3>>& samples)
{
    c.Begin(mode, false);
    for (const auto& s : samples) c.AddSample(s[0], s[1], s[2]);
    ASSERT_TRUE(c.Compute());
}

// Step 2 run again (after a wrong orientation, No or a failed write) starts
// from step 1's K and offsets, not from the discarded attempt's: a first
// attempt wide in X sets K[0][0], which a second one narrow in X must not keep.
TEST(CompassCalib, MagnetometerStepTwoRunAgainStartsFromStepOne)
{
    const auto step1 = Ring(30, -20, 200, 200, 500);
    const auto wide = Ring(10, 40, 400, 200, -500);
    const auto narrow = Ring(-20, 10, 100, 200, -500);

    CCompassCalib fresh;
    RunStep(fresh, CalibMode::MagnetometerZDown, step1);
    RunStep(fresh, CalibMode::MagnetometerZUp, narrow);

    CCompassCalib again;
    RunStep(again, CalibMode::MagnetometerZDown, step1);
    RunStep(again, CalibMode::MagnetometerZUp, wide);
    ASSERT_NEAR(again.Results().matrix[0][0], 1 / 1.5, 1e-12); // the discarded attempt's K
    RunStep(again, CalibMode::MagnetometerZUp, narrow);

    const CompassCalibResults want = fresh.Results(), got = again.Results();
    EXPECT_NEAR(want.matrix[0][0], 1.0, 1e-12);
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got.matrix[r][c], want.matrix[r][c], 1e-12) << r << c;
        EXPECT_NEAR(got.offsets[r], want.offsets[r], 1e-12) << r;
    }
}

// A result the head configuration's words cannot take is refused whole: the
// image stays as it was, and the reason has a text.
TEST(CompassCalib, StoreRefusesASingularOrSaturatingResult)
{
    struct Case {
        const char* name;
        int mode;
        std::int16_t k11;        // head word 158: 0 makes K singular
        std::int16_t storedX;    // head word 168
        std::int16_t centreX;    // counts
        StoreResult expected;
    };
    const Case cases[] = {
        {"compass, K singular", CalibMode::Compass, 0, 0, 100, StoreResult::SingularMatrix},
        {"compass, hard iron adds beyond the word", CalibMode::Compass, 0x7FFF, -32000, 1000, StoreResult::DoesNotFit},
        // Centres 6 apart over a Z span of 0.2: K[0][2] = -30.
        {"magnetometer, matrix beyond the word", CalibMode::MagnetometerZUp, 0x7FFF, 0, 300, StoreResult::DoesNotFit},
        {"compass that fits", CalibMode::Compass, 0x7FFF, 0, 100, StoreResult::Stored},
    };
    for (const Case& k : cases) {
        std::array<std::uint8_t, 224> head{};
        PutI16(head, 150, 0x7FFF);
        PutI16(head, 158, k.k11);
        PutI16(head, 166, 0x7FFF);
        PutI16(head, 168, k.storedX);
        CCompassCalib c;
        c.LoadFrom(head);
        if (k.mode == CalibMode::MagnetometerZUp) {
            RunStep(c, CalibMode::MagnetometerZDown, Ring(k.centreX, 0, 200, 200, 10));
            RunStep(c, k.mode, Ring(static_cast<std::int16_t>(-k.centreX), 0, 200, 200, -10));
        } else {
            RunStep(c, k.mode, Ring(k.centreX, 0, 200, 200, -500));
        }
        const auto before = head;
        EXPECT_EQ(c.StoreInto(head), k.expected) << k.name;
        if (k.expected == StoreResult::Stored) {
            EXPECT_EQ(GetI16(head, 168), k.storedX - k.centreX) << k.name;
        } else {
            EXPECT_EQ(head, before) << k.name;
            EXPECT_STRNE(StoreResultText(k.expected), "") << k.name;
        }
    }
    EXPECT_STREQ(StoreResultText(StoreResult::SingularMatrix), "Inversion of a singular matrix");
}

TEST(CompassCalib, HiddenStepsCountOffAxisSamplesAsBad)
{
    CCompassCalib c;
    c.Begin(CalibMode::MagnetometerY, false);
    c.AddSample(100, 5, 100);  // Y within a tenth of the length
    c.AddSample(100, 50, 100); // Y beyond
    c.Begin(CalibMode::MagnetometerX, false);
    c.AddSample(50, 100, 100);
    EXPECT_EQ(c.Results().badSamples, 1);
}

// Steps 1 and 2 written, then the hidden steps turned about Y and X: the
// whole matrix undoes the simulated soft iron (K D is a multiple of the
// identity) and the offsets its hard iron, and with everything written the
// reported field has the same length whichever way the instrument is turned.
TEST(CompassCalib, HiddenStepsDeriveTheZRowAndZScale)
{
    test::SimHarness h;
    h.EnterCommandMode();
    CCompassCalib c;
    const std::array<std::pair<int, sim::TurnAxis>, 4> steps{{{CalibMode::MagnetometerZDown, sim::TurnAxis::Z},
                                                              {CalibMode::MagnetometerZUp, sim::TurnAxis::Z},
                                                              {CalibMode::MagnetometerY, sim::TurnAxis::Y},
                                                              {CalibMode::MagnetometerX, sim::TurnAxis::X}}};
    double zScaleAfterY = 0;
    for (const auto& [mode, axis] : steps) {
        h.engine.SetZAxisDown(mode == CalibMode::MagnetometerZDown);
        h.engine.SetTurnAxis(axis);
        c.Begin(mode, false);
        CollectFrom(h, c, false, 11);
        ASSERT_TRUE(c.Compute()) << mode;
        EXPECT_EQ(c.Results().badSamples, 0) << mode;
        if (mode == CalibMode::MagnetometerY) zScaleAfterY = c.Results().zScale;
        if (mode != CalibMode::MagnetometerZDown) WriteResult(h, c);
    }
    EXPECT_NEAR(zScaleAfterY, 1 / SimPhysics::kSoftIronZ, 0.01);

    const CompassCalibResults r = c.Results();
    const Matrix3 d = SimDistortion();
    Matrix3 kd{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t m = 0; m < 3; ++m) kd[i][j] += r.matrix[i][m] * d[m][j];
    const double scale = kd[0][0];
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(kd[i][j], i == j ? scale : 0.0, 0.01) << i << j;
    // What the matrix makes of the hard iron is taken off by the offsets.
    const Triple hardIron = Multiply(r.matrix, Triple{SimPhysics::kHardIron[0], SimPhysics::kHardIron[1],
                                                      SimPhysics::kHardIron[2]});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.offsets[i] * 100, hardIron[i], 2.0) << i;

    // Written: a turn about each axis reports a field of constant length.
    const double F = std::hypot(SimPhysics::kHorizontalField, SimPhysics::kVerticalField);
    for (const sim::TurnAxis axis : {sim::TurnAxis::Z, sim::TurnAxis::Y, sim::TurnAxis::X}) {
        CCompassCalib check;
        h.engine.SetTurnAxis(axis);
        check.Begin(CalibMode::Compass, false);
        CollectFrom(h, check, false, 10);
        ASSERT_GT(check.SampleCount(), 100u);
        for (std::size_t i = 0; i < check.SampleCount(); ++i) {
            const double length = std::hypot(double(check.SamplesX()[i]), double(check.SamplesY()[i]),
                                             double(check.SamplesZ()[i]));
            EXPECT_NEAR(length, scale * F, 8.0) << static_cast<int>(axis) << " sample " << i;
        }
    }
}

TEST(CompassCalib, SingularMatrixGivesNoResult)
{
    Matrix3 singular{{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}};
    Matrix3 out{};
    EXPECT_FALSE(Invert(singular, out));
    CCompassCalib c;
    std::array<std::uint8_t, 224> head{}; // a matrix of zeros
    c.LoadFrom(head);
    c.Begin(CalibMode::Compass, true);
    for (const auto& s : Points({{0, 0, 0}, {200, 0, 0}, {0, 250, 0}, {100, 100, 0}, {100, 100, 0}}))
        c.AddSample(s[0], s[1], s[2]);
    EXPECT_FALSE(c.Compute());
}

} // namespace
} // namespace kestra
