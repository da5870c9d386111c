#pragma once
// Burst and window statistics of a recording, from its cleaned velocities:
//   <base>_stats.csv    one row per window: where it starts, its samples,
//                       the fraction of good ones, mean and standard deviation
//                       of each component, turbulent kinetic energy, the six
//                       Reynolds stresses (kinematic), the slope of the
//                       streamwise spectrum and the dissipation rate (or
//                       "not determined")
//   <base>_spectra.csv  Welch spectra (Hann window) of each component per window

#include "analysis/QcPipeline.h"
#include "conversion/ZorvFile.h"

#include <string>

namespace kestra {

inline constexpr const char* kStatsEnding = "_stats.csv";
inline constexpr const char* kSpectraEnding = "_spectra.csv";
inline constexpr double kDefaultStatsWindowSeconds = 600.0;
// Welch segments: at most this many samples (fewer in short windows).
inline constexpr std::size_t kMaxSpectrumSegment = 1024;

struct StatsOptions {
    double windowSeconds = kDefaultStatsWindowSeconds;
    QcSettings qc;
};

// Cleans the velocities of `file` and writes the two files. False, with
// message set, when the file cannot be read or an output not written.
bool WriteFileStatistics(CZorvFile& file, const std::string& base, const StatsOptions& options, std::string& message);

} // namespace kestra
