#pragma once
// The display filter: running exponential mean, variance and deviation of
// the velocity, amplitude, SNR and correlation of each beam and of the
// pressure, fed with every counted velocity sample. And the distance to a
// boundary from a probe check estimate.

#include "formats/CurrentData.h"

#include <array>

namespace kestra {

struct FilterStatistic {
    double mean = 0.0;
    double variance = 0.0;
    double deviation = 0.0;
    bool first = true;
};

struct DisplayFilter {
    double alpha = 1.0; // weight of the new sample
    double beta = 0.0;  // weight of the running value
    FilterStatistic pressure;
    std::array<FilterStatistic, kRecordBeamSlots> velocity{};
    std::array<FilterStatistic, kRecordBeamSlots> amplitude{};
    std::array<FilterStatistic, kRecordBeamSlots> snr{};
    std::array<FilterStatistic, kRecordBeamSlots> correlation{};
};

// The time constant when the settings give none, seconds.
inline constexpr double kDefaultFilterTimeConstant = 5.0;

// n = rate x time constant, truncated; beta = (n - 1) / n for n >= 2, else 0.
void ResetFilter(DisplayFilter& filter, double samplingRateHz, double timeConstantSeconds);
void FeedStatistic(FilterStatistic& s, double x, double alpha, double beta);
// One velocity sample; beams beyond the record's are left alone.
void FeedFilter(DisplayFilter& filter, const CCurrentData& current);

// D(n) in mm for a boundary n range samples away at sound speed c (m/s; a
// value that is not positive counts as 1500); -99999 when it cannot be computed.
double BoundaryDistance(double samples, double soundSpeed);
// The two rows of the distance group: from the probe, and from the sampling
// volume at head position `samplingVolume` (0: not known). 0 without an estimate.
double DistanceFromProbe(double boundary, double soundSpeed);
double DistanceFromSamplingVolume(double boundary, double samplingVolume, double soundSpeed);

} // namespace kestra
