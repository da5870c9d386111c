/*
 * Checks the display filter's smoothing and the boundary distances. ResetFilter takes n as rate
 * times time constant truncated to a whole number and sets beta to (n - 1) / n, zero when n is 0
 * or 1, and alpha to 1 - beta. FeedStatistic takes its first sample as the mean, then blends each
 * new one in with alpha and beta and measures variance against the updated mean.
 */
#include "online/DisplayFilter.h"

#include "formats/DataRecord.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestra;

TEST(DisplayFilter, CoefficientsFollowRateAndTimeConstant)
{
    struct Case {
        double rate, timeConstant, beta;
    };
    const Case cases[] = {
        {16, 5.0, 79.0 / 80.0},
        {64, 5.0, 319.0 / 320.0},
        {1, 1.5, 0.0},  // n = 1: the last sample is shown
        {2, 1.0, 0.5},  // n = 2
        {8, 0.3, 0.5},  // 2.4 truncates to 2
        {0, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        DisplayFilter f;
        ResetFilter(f, c.rate, c.timeConstant);
        EXPECT_DOUBLE_EQ(f.beta, c.beta) << c.rate << " Hz, " << c.timeConstant << " s";
        EXPECT_DOUBLE_EQ(f.alpha, 1.0 - c.beta);
        EXPECT_TRUE(f.velocity[0].first);
    }
}

TEST(DisplayFilter, FirstSampleSetsTheMeanAndLaterOnesBlendIn)
{
    FilterStatistic s;
    FeedStatistic(s, 2.0, 0.25, 0.75);
    EXPECT_DOUBLE_EQ(s.mean, 2.0);
    EXPECT_DOUBLE_EQ(s.deviation, 0.0);
    FeedStatistic(s, 6.0, 0.25, 0.75);
    EXPECT_DOUBLE_EQ(s.mean, 3.0);                      // 0.25 * 6 + 0.75 * 2
    // Mean 3 after the second sample; 0.25 × (6 - 3)² = 2.25, whose root is the 1.5 deviation.
    EXPECT_DOUBLE_EQ(s.variance, 0.25 * 9.0);           // against the mean just updated
    EXPECT_DOUBLE_EQ(s.deviation, 1.5);
}

TEST(DisplayFilter, WithoutSmoothingTheLastSampleShowsWithNoDeviation)
{
    FilterStatistic s;
    for (double x : {1.0, 5.0, -3.0}) FeedStatistic(s, x, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(s.mean, -3.0);
    EXPECT_DOUBLE_EQ(s.deviation, 0.0);
}

TEST(BoundaryDistance, FromProbeAndSamplingVolume)
{
    const double e = 1500.0 / 480.0 * 100.0;
    // e is 1500 / 480 × 100 = 312.5 for sampling volume 100 at 1500 m/s.
    const double d100 = (e * e - 5780.98) * 0.5 / (e - 25.3);
    EXPECT_NEAR(BoundaryDistance(100, 1500), 159.9, 0.05);
    EXPECT_DOUBLE_EQ(BoundaryDistance(100, 1500), d100);
    EXPECT_DOUBLE_EQ(BoundaryDistance(100, 0), d100); // unknown sound speed counts as 1500
    // At 20, e = 62.5, and e² = 3906.25 is below 5780.98, so no distance exists.
    EXPECT_EQ(BoundaryDistance(20, 1500), kNoData);   // e below the square root
    for (double b : {0.0, -1.0}) {
        EXPECT_EQ(DistanceFromProbe(b, 1500), 0.0);
        EXPECT_EQ(DistanceFromSamplingVolume(b, 50, 1500), 0.0);
    }
    EXPECT_DOUBLE_EQ(DistanceFromSamplingVolume(100, 0, 1500), d100);
    // Distance from the sampling volume is the boundary distance less that of the given volume.
    EXPECT_DOUBLE_EQ(DistanceFromSamplingVolume(100, 50, 1500), d100 - BoundaryDistance(50, 1500));
    EXPECT_EQ(DistanceFromSamplingVolume(100, 10, 1500), kNoData);
}
