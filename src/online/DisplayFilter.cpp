/*
 * Smooths pressure and the per-beam velocity, amplitude, SNR and correlation for display with an
 * exponential running mean and variance. The weights come from the sampling rate and time constant
 * when the filter is reset. It also turns boundary sample positions into distances from the probe
 * or from the sampling volume.
 */
#include "online/DisplayFilter.h"

#include "formats/DataRecord.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

constexpr double kDefaultSoundSpeed = 1500.0;  // m/s
constexpr double kSamplesPerMetreSecond = 480.0; // e = c / 480 x n, mm
constexpr double kDistanceSquareTerm = 5780.98;
constexpr double kDistanceOffset = 25.3;

} // namespace

void ResetFilter(DisplayFilter& filter, double samplingRateHz, double timeConstantSeconds)
{
    filter = DisplayFilter();
    const double product = samplingRateHz * timeConstantSeconds;
    // Truncated like the integer it is; nonsense rates give the unfiltered view.
    const long n = std::isfinite(product) && product > 0 ? static_cast<long>(std::min(product, 1e9)) : 0;
    // Example: 8 Hz with 2 s gives n = 16, beta 15/16 = 0.9375 and alpha 0.0625; n below 2 gives
    // alpha 1, so each sample replaces the mean.
    filter.beta = n >= 2 ? static_cast<double>(n - 1) / static_cast<double>(n) : 0.0;
    filter.alpha = 1.0 - filter.beta;
}

void FeedStatistic(FilterStatistic& s, double x, double alpha, double beta)
{
    // The first sample seeds the mean with zero spread; later variance uses the deviation from the
    // already updated mean.
    if (s.first) {
        s.mean = x;
        s.variance = 0.0;
        s.deviation = 0.0;
        s.first = false;
        return;
    }
    s.mean = alpha * x + beta * s.mean;
    const double d = x - s.mean;
    s.variance = alpha * d * d + beta * s.variance;
    s.deviation = std::sqrt(s.variance);
}

void FeedFilter(DisplayFilter& f, const CCurrentData& current)
{
    FeedStatistic(f.pressure, current.Pressure(), f.alpha, f.beta);
    const CurrentCell& cell = current.Cell();
    const int beams = std::clamp(current.Beams(), 0, kRecordBeamSlots);
    for (int b = 0; b < beams; ++b) {
        const auto i = static_cast<std::size_t>(b);
        FeedStatistic(f.velocity[i], cell.velocity[i], f.alpha, f.beta);
        FeedStatistic(f.amplitude[i], cell.amplitude[i], f.alpha, f.beta);
        FeedStatistic(f.snr[i], cell.snr[i], f.alpha, f.beta);
        FeedStatistic(f.correlation[i], cell.correlation[i], f.alpha, f.beta);
    }
}

double BoundaryDistance(double samples, double soundSpeed)
{
    const double c = soundSpeed > 0 ? soundSpeed : kDefaultSoundSpeed;
    const double e = c / kSamplesPerMetreSecond * samples;
    // At or below the square root of the square term (about 76.03), or for NaN, there is no
    // distance.
    if (!(e > std::sqrt(kDistanceSquareTerm))) return kNoData;
    // Example: sound speed 1500 and 48 samples give e = 150 and (22500 - 5780.98) * 0.5 / 124.7,
    // about 67.04.
    return (e * e - kDistanceSquareTerm) * 0.5 / (e - kDistanceOffset);
}

double DistanceFromProbe(double boundary, double soundSpeed)
{
    return boundary > 0 ? BoundaryDistance(boundary, soundSpeed) : 0.0;
}

double DistanceFromSamplingVolume(double boundary, double samplingVolume, double soundSpeed)
{
    if (!(boundary > 0)) return 0.0;
    const double d = BoundaryDistance(boundary, soundSpeed);
    // A zero sampling volume gives the plain boundary distance.
    if (samplingVolume == 0) return d;
    const double s = BoundaryDistance(samplingVolume, soundSpeed);
    // A difference with a distance that cannot be computed means nothing.
    if (d == kNoData || s == kNoData) return kNoData;
    return d - s;
}

} // namespace kestra
