/*
 * Tests the Welch spectrum, the window statistics and the dissipation fit against signals whose
 * answers are known in closed form. The signals are a sinusoid, seeded white noise, components
 * tied by exact linear relations, and a synthetic inertial-range spectrum. Edge cases cover input
 * too short for a segment, windows with no good sample, and spectra where no dissipation can be
 * determined.
 */
#include "analysis/Spectrum.h"
#include "analysis/TurbulenceStats.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestra {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Spectrum, SinusoidVarianceAndPeak)
{
    // 0.1 m/s amplitude at 2 Hz, sampled at 64 Hz: variance 0.005, the
    // peak in the 2 Hz bin and the density summing to the variance.
    const double fs = 64.0, f0 = 2.0, amp = 0.1;
    // 120 s at 64 Hz: 7680 samples.
    const std::size_t n = 64 * 120;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5 + amp * std::sin(2 * kPi * f0 * static_cast<double>(i) / fs);

    std::array<std::vector<double>, 3> v{x, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    std::vector<QcFlagWord> ok(n, 0);
    const WindowStats s = ComputeWindowStats({v[0], v[1], v[2]}, {ok, ok, ok});
    EXPECT_NEAR(s.mean[0], 0.5, 1e-9);
    EXPECT_NEAR(s.reynolds[kUU], amp * amp / 2, 1e-7);
    EXPECT_NEAR(s.stdDev[0], amp / std::sqrt(2.0), 1e-6);
    // TKE is half the sum of the three variances; only u varies, so it is amp² / 4.
    EXPECT_NEAR(s.tke, amp * amp / 4, 1e-7);

    const std::size_t seg = WelchSegmentLength(n, 1024);
    ASSERT_EQ(seg, 1024u);
    std::vector<double> psd(seg / 2 + 1);
    CWelchWorkspace ws;
    // Half-overlapping segments: 2 * 7680 / 1024 = 15 in integer division, minus 1, gives 14.
    EXPECT_EQ(WelchPsd(x, fs, seg, psd, ws), 2 * n / seg - 1);
    const std::size_t peak = static_cast<std::size_t>(std::max_element(psd.begin(), psd.end()) - psd.begin());
    const double df = fs / static_cast<double>(seg);
    // The bin width is 64 / 1024 = 0.0625 Hz, so 2 Hz falls exactly on bin 32.
    EXPECT_DOUBLE_EQ(static_cast<double>(peak) * df, f0);
    double variance = 0.0;
    // The offset 0.5 does not reach the sum: the density integrates to the variance alone.
    for (double p : psd) variance += p * df;
    EXPECT_NEAR(variance, amp * amp / 2, 1e-6);
}

TEST(Spectrum, WhiteNoiseIsFlatAtTwiceTheVarianceOverTheRate)
{
    const double fs = 32.0;
    testsignals::CGauss g(3);
    std::vector<double> x(32768);
    for (double& v : x) v = g.Next();
    // A 512-sample segment gives 512 / 2 + 1 = 257 bins.
    std::vector<double> psd(257);
    CWelchWorkspace ws;
    ASSERT_GT(WelchPsd(x, fs, 512, psd, ws), 0u);
    double mean = 0.0;
    // Bins 10 to 249 are averaged, away from both ends; for unit variance the one-sided level is 2
    // / 32 = 0.0625, with a 5 % tolerance.
    for (std::size_t k = 10; k < 250; ++k) mean += psd[k];
    mean /= 240.0;
    EXPECT_NEAR(mean, 2.0 / fs, 0.05 * 2.0 / fs);
}

TEST(Spectrum, ShortInputGivesNoSegment)
{
    EXPECT_EQ(WelchSegmentLength(3, 1024), 0u);
    // These cases pin the chosen length: 3 samples give none, 1500 give the full 1024, and 1000
    // give 512.
    EXPECT_EQ(WelchSegmentLength(1500, 1024), 1024u);
    EXPECT_EQ(WelchSegmentLength(1000, 1024), 512u);
    std::vector<double> x(100, 1.0), psd(129, -1.0);
    CWelchWorkspace ws;
    // 100 samples cannot fill a 256-sample segment: no segment, and the -1 sentinel shows psd was
    // not written.
    EXPECT_EQ(WelchPsd(x, 16.0, 256, psd, ws), 0u);
    EXPECT_EQ(psd[0], -1.0);
}

TEST(WindowStats, KnownCovarianceAndGoodFraction)
{
    // u = a, v = 2a + 1, w = -a over a = -2..2 plus one flagged sample:
    // var(a) = 2, so uu 2, vv 8, ww 2, uv 4, uw -2, vw -4.
    std::vector<double> u{-2, -1, 0, 1, 2, 99}, v{-3, -1, 1, 3, 5, 99}, w{2, 1, 0, -1, -2, 99};
    std::vector<QcFlagWord> good(6, 0), bad = good;
    bad[5] = QcFlag::LowSnr;
    // Only w marks sample 5, yet goodSamples is 5, so a sample flagged in any component is left
    // out of the statistics for all three.
    const WindowStats s = ComputeWindowStats({u, v, w}, {good, good, bad});
    EXPECT_EQ(s.samples, 6u);
    EXPECT_EQ(s.goodSamples, 5u);
    EXPECT_DOUBLE_EQ(s.goodFraction, 5.0 / 6.0);
    const double expected[6] = {2, 8, 2, 4, -2, -4};
    // The Reynolds terms are ordered uu, vv, ww, uv, uw, vw; TKE is (2 + 8 + 2) / 2 = 6.
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(s.reynolds[k], expected[k]) << k;
    // The good v values -3, -1, 1, 3, 5 average to 1; the flagged 99 does not count.
    EXPECT_DOUBLE_EQ(s.mean[1], 1.0);
    EXPECT_DOUBLE_EQ(s.tke, 6.0);
}

TEST(WindowStats, NoGoodSampleGivesNaN)
{
    std::vector<double> u{1, 2};
    std::vector<QcFlagWord> bad{QcFlag::LowSnr, QcFlag::ChecksumFailed};
    const WindowStats s = ComputeWindowStats({u, u, u}, {bad, bad, bad});
    EXPECT_EQ(s.goodSamples, 0u);
    EXPECT_TRUE(std::isnan(s.mean[0]));
    EXPECT_TRUE(std::isnan(s.tke));
}

TEST(Dissipation, RecoversEpsilonFromAnInertialSpectrum)
{
    // S(f) built from epsilon = 1e-5 W/kg at 0.3 m/s.
    const double eps = 1e-5, speed = 0.3, alpha = 0.51;
    std::vector<double> f, s;
    for (int k = 1; k <= 128; ++k) {
        f.push_back(k * 0.125);
        // S(f) = α ε^(2/3) (U / 2π)^(2/3) f^(-5/3) over 0.125 to 16 Hz, so the fit must return ε
        // and a slope of -5/3 exactly.
        s.push_back(alpha * std::pow(eps, 2.0 / 3) * std::pow(speed / (2 * kPi), 2.0 / 3) * std::pow(f.back(), -5.0 / 3));
    }
    const DissipationResult r = EstimateDissipation(f, s, speed, DissipationFit{});
    ASSERT_TRUE(r.epsilon.has_value());
    EXPECT_NEAR(*r.epsilon, eps, 1e-9);
    EXPECT_NEAR(r.slope, -5.0 / 3, 1e-9);
}

TEST(Dissipation, NotDeterminedWithoutAnInertialSubrange)
{
    std::vector<double> f, flat, few;
    for (int k = 1; k <= 128; ++k) {
        f.push_back(k * 0.125);
        flat.push_back(1e-4); // white: slope 0
    }
    const DissipationResult white = EstimateDissipation(f, flat, 0.3, DissipationFit{});
    EXPECT_FALSE(white.epsilon.has_value());
    EXPECT_NEAR(white.slope, 0.0, 1e-9);
    // No mean flow: frozen turbulence does not hold.
    std::vector<double> inertial;
    for (double v : f) inertial.push_back(std::pow(v, -5.0 / 3));
    EXPECT_FALSE(EstimateDissipation(f, inertial, 0.0, DissipationFit{}).epsilon.has_value());
    // Too few points in the band.
    DissipationFit narrow;
    narrow.fromHz = 1.0;
    narrow.toHz = 1.3;
    // The band from 1.0 to 1.3 Hz holds only f = 1.0, 1.125 and 1.25, three points.
    EXPECT_FALSE(EstimateDissipation(f, inertial, 0.3, narrow).epsilon.has_value());
}

} // namespace
} // namespace kestra
