// The simulated IMU's orientation matrix, read back by the program's own
// decoding, gives the attitude the instrument was put in, and rotates a
// velocity to east, north and up as the compass attitude does.

#include "formats/CoordTrans.h"
#include "formats/INSData.h"
#include "formats/ImuOrientation.h"
#include "sim/SimImuMount.h"
#include "sim/SimPhysics.h"
#include "sim/SimRecords.h"

#include <gtest/gtest.h>

using namespace kestra;

TEST(SimImuMount, DecodedAttitudeIsTheInstrumentsOwn)
{
    struct Case {
        const char* what;
        sim::Attitude attitude;
    };
    const Case cases[] = {
        {"level, facing east", {90, 0, 0}},
        {"level, facing north", {0, 0, 0}},
        {"as the simulator stands", {123.4, 1.2, -0.8}},
        {"nose up", {200, 30, 0}},
        {"nose down, rolled", {310, -25, 15}},
        {"rolled far", {45, 5, -60}},
    };
    constexpr double kIdentityHead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Case& c : cases) {
        sim::ImuSample sample;
        sample.orientation = sim::ImuOrientationFloats(c.attitude);
        const sim::Record record = sim::BuildImu(sample);
        CINSData ins;
        ASSERT_TRUE(ins.Decode(ByteSpan(record))) << c.what;
        CImuOrientation imu;
        ASSERT_TRUE(imu.SetOrientation(ins.Orientation())) << c.what;
        EXPECT_NEAR(imu.Heading(), c.attitude.heading, 1e-3) << c.what;
        EXPECT_NEAR(imu.Pitch(), c.attitude.pitch, 1e-3) << c.what;
        EXPECT_NEAR(imu.Roll(), c.attitude.roll, 1e-3) << c.what;

        CCoordTrans compass;
        ASSERT_TRUE(compass.Init(kFrameXYZ, kFrameENU, kIdentityHead, false));
        ASSERT_TRUE(compass.SetAttitude(c.attitude.heading, c.attitude.pitch, c.attitude.roll));
        const std::array<double, 3> xyz{0.3, -0.7, 0.2};
        std::array<double, 3> byImu{}, byCompass{};
        ASSERT_TRUE(imu.Rotate(xyz, byImu));
        ASSERT_TRUE(compass.Transform(xyz, byCompass));
        // The instrument's own east, north, up records turn the same way.
        const std::array<double, 3> own = sim::XyzToEnu(xyz, c.attitude);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(byImu[i], byCompass[i], 1e-6) << c.what << " " << i;
            EXPECT_NEAR(own[i], byCompass[i], 1e-9) << c.what << " " << i;
        }
    }
}
