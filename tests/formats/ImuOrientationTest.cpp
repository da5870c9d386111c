#include "formats/ImuOrientation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

using namespace kestra;

namespace {

using Triple = std::array<double, 3>;
using Floats = std::array<float, 9>;
constexpr double kTol = 1e-12;

} // namespace

// Expected values worked by hand from Q = A M^T B, with the record's floats
// filling M column by column (f = col0, col1, col2):
// - f = (0,0,-1, 1,0,0, 0,-1,0): M = [[0,1,0],[0,0,-1],[-1,0,0]], Q = I,
//   so roll 0, pitch 0, heading 90 - atan2(0, 1) = 90, and v is unchanged.
// - f = identity: Q = A B = [[0,0,1],[1,0,0],[0,1,0]]; roll and heading meet
//   atan2(0, 0) and take 0 (heading 90), pitch = asin(1) = 90,
//   Q^T (1,2,3) = (2,3,1).
// - f = (0,0,-1, -1,0,0, 0,1,0): Q = [[-1,0,0],[0,-1,0],[0,0,1]], heading
//   90 - 180 = -90, brought up to 270; Q^T (1,2,3) = (-1,-2,3).
// - f = (-1,0,0, 0,0,-1, 0,-1,0): Q = [[1,0,0],[0,0,1],[0,-1,0]], roll
//   atan2(1, 0) = 90; Q^T (1,2,3) = (1,-3,2).
TEST(CImuOrientation, WorkedOrientations)
{
    struct Case {
        const char* what;
        Floats f;
        double heading, pitch, roll;
        Triple rotated; // of (1, 2, 3)
    };
    const Case cases[] = {
        {"level", {0, 0, -1, 1, 0, 0, 0, -1, 0}, 90, 0, 0, {1, 2, 3}},
        {"identity record", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 90, 90, 0, {2, 3, 1}},
        {"turned half round", {0, 0, -1, -1, 0, 0, 0, 1, 0}, 270, 0, 0, {-1, -2, 3}},
        {"rolled", {-1, 0, 0, 0, 0, -1, 0, -1, 0}, 90, 0, 90, {1, -3, 2}},
    };
    for (const Case& c : cases) {
        CImuOrientation imu;
        ASSERT_TRUE(imu.SetOrientation(c.f)) << c.what;
        EXPECT_TRUE(imu.HasOrientation());
        EXPECT_NEAR(imu.Heading(), c.heading, kTol) << c.what;
        EXPECT_NEAR(imu.Pitch(), c.pitch, kTol) << c.what;
        EXPECT_NEAR(imu.Roll(), c.roll, kTol) << c.what;
        Triple out{};
        ASSERT_TRUE(imu.Rotate(Triple{1, 2, 3}, out)) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.rotated[i], kTol) << c.what << " " << i;
    }
}

TEST(CImuOrientation, HeadingStaysInRange)
{
    // A turn by t about the vertical: Q = [[cos t, sin t, 0], [-sin t, cos t, 0], [0, 0, 1]]
    // from f = (0,0,-1, c,-s,0, -s,-c,0) (worked as above), heading = 90 - t.
    for (double deg = -179.0; deg <= 180.0; deg += 7.0) {
        const double t = deg * std::numbers::pi / 180.0;
        const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
        CImuOrientation imu;
        ASSERT_TRUE(imu.SetOrientation(Floats{0, 0, -1, c, -s, 0, -s, -c, 0}));
        double want = 90.0 - deg;
        if (want < 0) want += 360.0;
        EXPECT_GE(imu.Heading(), 0.0);
        EXPECT_LT(imu.Heading(), 360.0);
        EXPECT_NEAR(imu.Heading(), want, 1e-4) << deg;
        EXPECT_NEAR(imu.Pitch(), 0.0, 1e-4) << deg;
    }
}

TEST(CImuOrientation, CorruptMatrixNeverGivesNaN)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float big = std::numeric_limits<float>::max();

    CImuOrientation imu;
    ASSERT_TRUE(imu.SetOrientation(Floats{0, 0, -1, -1, 0, 0, 0, 1, 0}));
    for (const Floats& bad : {Floats{nan, 0, 0, 0, 1, 0, 0, 0, 1}, Floats{1, 0, 0, 0, 1, 0, 0, 0, inf}}) {
        EXPECT_FALSE(imu.SetOrientation(bad));
        EXPECT_EQ(imu.GetError(), kImuOrientationNotFinite);
        EXPECT_NEAR(imu.Heading(), 270.0, kTol); // the last good orientation stays
    }

    // Not orthonormal: Q[0][2] = 2 would put asin out of its domain.
    ASSERT_TRUE(imu.SetOrientation(Floats{2, 0, 0, 0, 2, 0, 0, 0, 2}));
    EXPECT_NEAR(imu.Pitch(), 90.0, kTol);

    ASSERT_TRUE(imu.SetOrientation(Floats{big, big, big, big, big, big, big, big, big}));
    EXPECT_TRUE(std::isfinite(imu.Heading()) && std::isfinite(imu.Pitch()) &&
                std::isfinite(imu.Roll()));
    Triple out{7, 7, 7};
    EXPECT_FALSE(imu.Rotate(Triple{1e300, 1e300, 1e300}, out)); // overflows
    EXPECT_FALSE(imu.Rotate(Triple{std::nan(""), 0, 0}, out));
    EXPECT_EQ(out, (Triple{7, 7, 7}));
}

TEST(CImuOrientation, NoOrientationYetLeavesVelocity)
{
    CImuOrientation imu;
    EXPECT_FALSE(imu.HasOrientation());
    Triple out{};
    ASSERT_TRUE(imu.Rotate(Triple{1, 2, 3}, out));
    EXPECT_EQ(out, (Triple{1, 2, 3}));
}
