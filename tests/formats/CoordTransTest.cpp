#include "formats/CoordTrans.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace kestra;

namespace {

using Triple = std::array<double, 3>;
using HeadInts = std::array<std::int16_t, 9>;

constexpr double kTol = 1e-12;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const HeadInts kIdentityHead{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
// A plausible three-beam head: beams spread in X/Y, all tilted up in Z.
const HeadInts kHead{6461, -3232, -3232, 0, -5596, 5596, 1506, 1506, 1506};

void ExpectTriple(const Triple& got, const Triple& want, const std::string& what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], kTol) << what << ", component " << i;
}

Triple Apply(CCoordTrans& ct, const Triple& in)
{
    Triple out{kNaN, kNaN, kNaN};
    EXPECT_TRUE(ct.Transform(in, out)) << ct.GetError();
    return out;
}

} // namespace

// Identity head matrix, XYZ -> ENU. The heading is the compass direction of
// the X axis; with h = heading - 90 the first column of H, (cos h, -sin h),
// is where X lands and the second, (sin h, cos h), where Y lands. So heading 0
// puts X north and Y west, 90 is the identity, 180 puts X south (-North) and
// Y east, 270 puts X west and Y south. Tilt, at heading 90 (H = I): pitch 90
// makes P's first column (0, 0, 1), so X points up, and its third column
// (-1, 0, 0), where Z lands; roll 90 makes the second column (0, 0, 1) (Y up)
// and the third (0, -1, 0).
// With the flag set, F = diag(1, -1, -1) flips Y and Z before the rotation.
TEST(CCoordTrans, XyzToEnuWithKnownAttitude)
{
    const double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
    struct Case {
        double heading, pitch, roll;
        bool down;
        Triple in, out;
    };
    const Case cases[] = {
        {90, 0, 0, false, {1, 2, 3}, {1, 2, 3}},
        {0, 0, 0, false, {1, 2, 3}, {-2, 1, 3}}, // east = -Y, north = X
        {0, 0, 0, false, {1, 0, 0}, {0, 1, 0}},
        {180, 0, 0, false, {1, 0, 0}, {0, -1, 0}},
        {180, 0, 0, false, {0, 1, 0}, {1, 0, 0}},
        {270, 0, 0, false, {1, 0, 0}, {-1, 0, 0}},
        {270, 0, 0, false, {0, 1, 0}, {0, -1, 0}},
        {-90, 0, 0, false, {1, 0, 0}, {-1, 0, 0}}, // same as 270
        {90, 90, 0, false, {1, 0, 0}, {0, 0, 1}},
        {90, 90, 0, false, {0, 0, 1}, {-1, 0, 0}},
        {90, 0, 90, false, {0, 1, 0}, {0, 0, 1}},
        {90, 0, 90, false, {0, 0, 1}, {0, -1, 0}},
        {90, 30, 0, false, {1, 0, 0}, {c30, 0, s30}},
        {0, 90, 0, false, {0, 0, 1}, {0, -1, 0}}, // tilted forward, facing north: Z points south
        {90, 0, 0, true, {1, 1, 1}, {1, -1, -1}},
        {0, 0, 0, true, {1, 2, 3}, {2, 1, -3}},
        {90, 0, 90, true, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        CCoordTrans ct;
        ASSERT_TRUE(ct.Init(kFrameXYZ, kFrameENU, kIdentityHead, c.down)) << ct.GetError();
        ASSERT_TRUE(ct.SetAttitude(c.heading, c.pitch, c.roll)) << ct.GetError();
        ExpectTriple(Apply(ct, c.in), c.out,
                     "h " + std::to_string(c.heading) + " p " + std::to_string(c.pitch) + " r " +
                         std::to_string(c.roll) + (c.down ? " down" : " up"));
    }
}

TEST(CCoordTrans, HeadingZeroIsExact)
{
    CCoordTrans ct;
    ASSERT_TRUE(ct.Init(kFrameXYZ, kFrameENU, kIdentityHead, false));
    ASSERT_TRUE(ct.SetAttitude(0, 0, 0));
    const double want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ct.HeadingMatrix().At(r, c), want[r][c]);
    Triple out{};
    ASSERT_TRUE(ct.Transform(Triple{0, 1, 0}, out));
    EXPECT_EQ(out[1], 0.0); // no rounding residue in north
}

TEST(CCoordTrans, HeadMatrixIsScaledAndFlipped)
{
    CCoordTrans ct;
    ASSERT_TRUE(ct.Init(kFrameBeam, kFrameXYZ, kHead, false));
    EXPECT_EQ(ct.HeadMatrix().At(0, 1), -3232 / 4096.0);
    EXPECT_EQ(ct.FlippedHeadMatrix().At(0, 1), -3232 / 4096.0);
    EXPECT_EQ(ct.FlippedHeadMatrix().At(1, 2), -5596 / 4096.0);
    EXPECT_EQ(ct.FlippedHeadMatrix().At(2, 0), -1506 / 4096.0);
    // beam 1 alone gives the first column of T
    ExpectTriple(Apply(ct, {1, 0, 0}), {6461 / 4096.0, 0, 1506 / 4096.0}, "beam 1");
}

TEST(CCoordTrans, BeamToXyzIgnoresOrientation)
{
    CCoordTrans up, down;
    ASSERT_TRUE(up.Init(kFrameBeam, kFrameXYZ, kHead, false));
    ASSERT_TRUE(down.Init(kFrameBeam, kFrameXYZ, kHead, true));
    const Triple b{0.3, -0.2, 0.7};
    ExpectTriple(Apply(down, b), Apply(up, b), "beam -> XYZ");

    ASSERT_TRUE(up.Init(kFrameXYZ, kFrameBeam, kHead, false));
    ASSERT_TRUE(down.Init(kFrameXYZ, kFrameBeam, kHead, true));
    ExpectTriple(Apply(down, b), Apply(up, b), "XYZ -> beam");
}

TEST(CCoordTrans, RoundTrips)
{
    struct Case {
        int a, b;
        bool down;
        double heading, pitch, roll;
    };
    const Case cases[] = {
        {kFrameBeam, kFrameXYZ, false, 0, 0, 0},  {kFrameBeam, kFrameXYZ, true, 0, 0, 0},
        {kFrameBeam, kFrameENU, false, 37, 12, -8}, {kFrameBeam, kFrameENU, true, 215, -5, 171},
        {kFrameXYZ, kFrameENU, false, 0, 3, 4},   {kFrameXYZ, kFrameENU, true, 301, 45, -30},
    };
    const Triple v{0.25, -1.5, 0.125};
    for (const Case& c : cases) {
        CCoordTrans there, back;
        ASSERT_TRUE(there.Init(c.a, c.b, kHead, c.down)) << there.GetError();
        ASSERT_TRUE(back.Init(c.b, c.a, kHead, c.down)) << back.GetError();
        ASSERT_TRUE(there.SetAttitude(c.heading, c.pitch, c.roll));
        ASSERT_TRUE(back.SetAttitude(c.heading, c.pitch, c.roll));
        ExpectTriple(Apply(back, Apply(there, v)), v,
                     std::to_string(c.a) + " -> " + std::to_string(c.b) + (c.down ? " down" : ""));
    }
}

// Beam -> ENU with the flag uses T' = F T: at heading 90 and no tilt it is
// the XYZ velocity with Y and Z negated.
TEST(CCoordTrans, OrientationFlipOfBeamToEnu)
{
    CCoordTrans toXyz, toEnu;
    ASSERT_TRUE(toXyz.Init(kFrameBeam, kFrameXYZ, kHead, true));
    ASSERT_TRUE(toEnu.Init(kFrameBeam, kFrameENU, kHead, true));
    ASSERT_TRUE(toEnu.SetAttitude(90, 0, 0));
    const Triple b{0.3, -0.2, 0.7};
    const Triple x = Apply(toXyz, b);
    ExpectTriple(Apply(toEnu, b), {x[0], -x[1], -x[2]}, "flagged beam -> ENU");
}

TEST(CCoordTrans, SameFrameIsIdentity)
{
    for (int f : {kFrameENU, kFrameXYZ, kFrameBeam}) {
        CCoordTrans ct;
        const HeadInts zero{};
        ASSERT_TRUE(ct.Init(f, f, zero, true)) << ct.GetError();
        ASSERT_TRUE(ct.SetAttitude(123, 45, 67));
        ExpectTriple(Apply(ct, {1, 2, 3}), {1, 2, 3}, "frame " + std::to_string(f));
    }
}

TEST(CCoordTrans, SingularHeadMatrix)
{
    const HeadInts zeroRow{4096, 0, 0, 0, 0, 0, 0, 0, 4096};
    const HeadInts equalRows{100, 200, 300, 100, 200, 300, 1, 2, 4};
    struct Case {
        int from, to;
        const HeadInts& head;
    };
    const Case cases[] = {
        {kFrameENU, kFrameBeam, zeroRow},
        {kFrameXYZ, kFrameBeam, zeroRow},
        {kFrameXYZ, kFrameBeam, equalRows},
    };
    for (const Case& c : cases) {
        CCoordTrans ct;
        EXPECT_FALSE(ct.Init(c.from, c.to, c.head, false));
        EXPECT_EQ(ct.GetError(), "Inversion of a singular matrix");
        // A caller that carries on anyway gets no numbers.
        Triple out{7, 7, 7};
        EXPECT_FALSE(ct.Transform(Triple{1, 1, 1}, out));
        EXPECT_EQ(out, (Triple{7, 7, 7}));
        EXPECT_FALSE(ct.SetAttitude(10, 0, 0));
        EXPECT_EQ(ct.GetError(), "Inversion of a singular matrix");
    }
    // Forward through a singular head needs no inverse.
    CCoordTrans ct;
    EXPECT_TRUE(ct.Init(kFrameBeam, kFrameXYZ, zeroRow, false));
}

TEST(CCoordTrans, BadInputsFailWithoutNumbers)
{
    const std::array<double, 9> nanHead{1, 0, 0, 0, kNaN, 0, 0, 0, 1};
    const std::array<double, 9> hugeHead{1e308, 1e308, 0, 0, 1, 0, 0, 0, 1};
    const std::array<double, 9> tinyHead{1e-320, 0, 0, 0, 1e-320, 0, 0, 0, 1e-320};
    CCoordTrans ct;

    EXPECT_FALSE(ct.Init(3, kFrameXYZ, kIdentityHead, false));
    EXPECT_EQ(ct.GetError(), kCoordUnknownFrame);
    EXPECT_FALSE(ct.Init(kFrameXYZ, -1, kIdentityHead, false));
    EXPECT_FALSE(ct.Init(kFrameBeam, kFrameXYZ, nanHead, false));
    EXPECT_EQ(ct.GetError(), kCoordNotFinite);
    EXPECT_FALSE(ct.Init(kFrameXYZ, kFrameBeam, tinyHead, false));
    EXPECT_EQ(ct.GetError(), "Inversion of a singular matrix");

    // A bad attitude invalidates R until a good one arrives.
    ASSERT_TRUE(ct.Init(kFrameXYZ, kFrameENU, kIdentityHead, false));
    for (double bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(ct.SetAttitude(bad, 0, 0));
        EXPECT_FALSE(ct.SetAttitude(0, bad, 0));
        EXPECT_FALSE(ct.SetAttitude(0, 0, bad));
    }
    Triple out{7, 7, 7};
    EXPECT_FALSE(ct.Transform(Triple{1, 0, 0}, out));
    EXPECT_EQ(out, (Triple{7, 7, 7}));
    ASSERT_TRUE(ct.SetAttitude(1e300, -1e300, 1e300)); // huge but finite angles are fine
    ASSERT_TRUE(ct.SetAttitude(90, 0, 0));
    ExpectTriple(Apply(ct, {1, 0, 0}), {1, 0, 0}, "after recovery");

    // A bad input sample fails alone; R stays usable.
    EXPECT_FALSE(ct.Transform(Triple{kNaN, 0, 0}, out));
    EXPECT_FALSE(ct.Transform(Triple{0, kInf, 0}, out));
    EXPECT_EQ(out, (Triple{7, 7, 7}));
    ExpectTriple(Apply(ct, {0, 1, 0}), {0, 1, 0}, "after a bad sample");

    // Overflow in the product is refused too.
    ASSERT_TRUE(ct.Init(kFrameBeam, kFrameXYZ, hugeHead, false));
    EXPECT_FALSE(ct.Transform(Triple{10, 10, 0}, out));
    EXPECT_EQ(ct.GetError(), kCoordNotFinite);
}
