#pragma once
// Statistics of a burst or a window of velocity samples: mean, standard
// deviation, turbulent kinetic energy, the Reynolds stresses (kinematic:
// covariances in m^2/s^2; times the water's density for a stress), the
// fraction of good samples, and the dissipation rate from the inertial
// subrange of the streamwise spectrum where it shows one.

#include "analysis/QcFlags.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace kestra {

inline constexpr const char* kNotDetermined = "not determined";

// Order of the six stresses.
enum ReynoldsIndex { kUU, kVV, kWW, kUV, kUW, kVW };

struct WindowStats {
    std::size_t samples = 0;
    std::size_t goodSamples = 0; // every component good
    double goodFraction = 0.0;
    std::array<double, 3> mean{}, stdDev{};
    double tke = 0.0;                  // m^2/s^2
    std::array<double, 6> reynolds{};  // m^2/s^2
};

// Moments over the samples whose three flag words are all good (population
// moments: divided by the number of samples). Without a good sample every
// figure is NaN but the counts.
WindowStats ComputeWindowStats(const std::array<std::span<const double>, 3>& velocity,
                               const std::array<std::span<const QcFlagWord>, 3>& flags);

// Inertial-subrange fit: S(f) = alpha * eps^(2/3) * (U / 2 pi)^(2/3) * f^(-5/3)
// under frozen turbulence, with U the mean speed past the probe.
struct DissipationFit {
    double fromHz = 1.0;
    double toHz = 8.0;
    double kolmogorov = 0.51;      // one-dimensional longitudinal constant
    double slopeTolerance = 0.4;   // accepted |slope + 5/3|
    std::size_t minPoints = 5;
};

struct DissipationResult {
    std::optional<double> epsilon; // W/kg; empty: not determined
    double slope = 0.0;            // fitted log-log slope (NaN without a fit)
};

// frequency and psd as WelchPsd gives them; meanSpeed in m/s.
DissipationResult EstimateDissipation(std::span<const double> frequency, std::span<const double> psd,
                                      double meanSpeed, const DissipationFit& fit);

} // namespace kestra
