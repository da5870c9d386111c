/*
 * ComputeWindowStats makes two passes over the samples that are good and finite in all three
 * components. The first pass sums for the means. The second accumulates the six products of
 * deviations, from which the standard deviations and TKE follow. EstimateDissipation fits a
 * log-log line to the spectrum inside the band. Only when the slope lies near -5/3 does it invert
 * the inertial-subrange law, using the mean compensated level S·f^(5/3).
 */
#include "analysis/TurbulenceStats.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kestra {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

WindowStats ComputeWindowStats(const std::array<std::span<const double>, 3>& v,
                               const std::array<std::span<const QcFlagWord>, 3>& flags)
{
    WindowStats s;
    s.samples = v[0].size();
    // A sample counts only when all three components have it, flagged good and finite. Past the
    // end of any shorter span, every sample is bad, while samples still counts v[0].size().
    auto good = [&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
            if (i >= v[k].size() || i >= flags[k].size() || !IsGood(flags[k][i]) || !std::isfinite(v[k][i]))
                return false;
        return true;
    };
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < s.samples; ++i) {
        if (!good(i)) continue;
        ++s.goodSamples;
        for (int k = 0; k < 3; ++k) sum[k] += v[k][i];
    }
    s.goodFraction = s.samples ? static_cast<double>(s.goodSamples) / static_cast<double>(s.samples) : 0.0;
    if (s.goodSamples == 0) {
        s.mean.fill(kNaN);
        s.stdDev.fill(kNaN);
        s.reynolds.fill(kNaN);
        s.tke = kNaN;
        return s;
    }
    const double n = static_cast<double>(s.goodSamples);
    for (int k = 0; k < 3; ++k) s.mean[k] = sum[k] / n;
    std::array<double, 6> acc{};
    for (std::size_t i = 0; i < s.samples; ++i) {
        if (!good(i)) continue;
        // u, w2 and w are the first, second and third components' deviations from their means.
        const double u = v[0][i] - s.mean[0], w2 = v[1][i] - s.mean[1], w = v[2][i] - s.mean[2];
        acc[kUU] += u * u;
        acc[kVV] += w2 * w2;
        acc[kWW] += w * w;
        acc[kUV] += u * w2;
        acc[kUW] += u * w;
        acc[kVW] += w2 * w;
    }
    // Dividing by the good count, not count − 1, gives population moments.
    for (int k = 0; k < 6; ++k) s.reynolds[k] = acc[k] / n;
    for (int k = 0; k < 3; ++k) s.stdDev[k] = std::sqrt(s.reynolds[k]);
    s.tke = 0.5 * (s.reynolds[kUU] + s.reynolds[kVV] + s.reynolds[kWW]);
    return s;
}

DissipationResult EstimateDissipation(std::span<const double> f, std::span<const double> psd, double meanSpeed,
                                      const DissipationFit& fit)
{
    DissipationResult r;
    r.slope = kNaN;
    // Least squares of log S on log f over the band, and the mean level of S f^(5/3).
    double sx = 0, sy = 0, sxx = 0, sxy = 0, level = 0;
    std::size_t m = 0;
    for (std::size_t k = 0; k < f.size() && k < psd.size(); ++k) {
        // Points outside the band, or with a frequency or density that is not positive (NaN
        // included), are skipped because the logs need positive values.
        if (f[k] < fit.fromHz || f[k] > fit.toHz || !(f[k] > 0.0) || !(psd[k] > 0.0)) continue;
        const double x = std::log(f[k]), y = std::log(psd[k]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        level += psd[k] * std::pow(f[k], 5.0 / 3.0);
        ++m;
    }
    if (m < fit.minPoints) return r;
    const double dm = static_cast<double>(m);
    const double den = dm * sxx - sx * sx;
    // den is m times the spread of log f. It is not positive when every band point shares one
    // frequency.
    if (!(den > 0.0)) return r;
    r.slope = (dm * sxy - sx * sy) / den;
    // With tolerance 0.4, slopes from -2.07 to -1.27 pass. Otherwise, or without a positive speed,
    // epsilon stays empty while the slope is still reported.
    if (!(std::fabs(r.slope + 5.0 / 3.0) <= fit.slopeTolerance) || !(meanSpeed > 0.0)) return r;
    level /= dm;
    const double advection = std::pow(meanSpeed / (2.0 * std::numbers::pi), 2.0 / 3.0);
    // Solves level = α ε^(2/3) (U/2π)^(2/3) for ε by raising level / (α (U/2π)^(2/3)) to the power
    // 1.5.
    r.epsilon = std::pow(level / (fit.kolmogorov * advection), 1.5);
    return r;
}

} // namespace kestra
