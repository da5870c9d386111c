/*
 * Checks SoundSpeedUnesco(temperature, salinity, pressure) against known values and trends. Also
 * checks SoundSpeedTable, which for one salinity holds the surface speed at half-degree steps from
 * -4 degrees, scaled by 16384 / 1500, rounded and clamped to 65535.
 */
#include "formats/SoundSpeed.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestra;

TEST(SoundSpeed, PublishedCheckValue)
{
    EXPECT_NEAR(SoundSpeedUnesco(40.0, 40.0, 1000.0), 1731.995, 0.0005);
}

TEST(SoundSpeed, KnownPoints)
{
    struct Case {
        double t, s, p, c, tol;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 1402.388, 0.0005}, // pure water at the surface: the constant term
        {25.0, 35.0, 0.0, 1534.4, 0.1},
        {0.0, 35.0, 0.0, 1449.1, 0.1},
    };
    for (const auto& c : cases) EXPECT_NEAR(SoundSpeedUnesco(c.t, c.s, c.p), c.c, c.tol);
}

TEST(SoundSpeed, RisesWithTemperatureSalinityAndPressureInTheOcean)
{
    const double base = SoundSpeedUnesco(10.0, 35.0, 10.0);
    EXPECT_GT(SoundSpeedUnesco(11.0, 35.0, 10.0), base);
    EXPECT_GT(SoundSpeedUnesco(10.0, 36.0, 10.0), base);
    EXPECT_GT(SoundSpeedUnesco(10.0, 35.0, 100.0), base);
}

TEST(SoundSpeed, NegativeSalinityStaysFinite)
{
    EXPECT_TRUE(std::isfinite(SoundSpeedUnesco(10.0, -5.0, 0.0)));
}

TEST(SoundSpeed, TableEntriesStepHalfADegreeFromMinusFour)
{
    const auto table = SoundSpeedTable(35.0);
    for (int i : {0, 1, 28, 89}) {
        // Index 89 is 40.5 degrees; index 48 below is 20 degrees.
        const double t = -4.0 + 0.5 * i;
        EXPECT_EQ(table[static_cast<std::size_t>(i)],
                  std::lround(SoundSpeedUnesco(t, 35.0, 0.0) * 16384.0 / 1500.0))
            << i;
    }
    // Fresh water at 20 degrees: 1482.34 m/s -> 16190.7 -> 16191.
    EXPECT_EQ(SoundSpeedTable(0.0)[48], 16191);
}

TEST(SoundSpeed, TableClampsHugeSalinity)
{
    // Salinity this large pushes every scaled entry past 16 bits, so each is held at 65535.
    for (auto v : SoundSpeedTable(1.0e6)) EXPECT_EQ(v, 65535);
}
