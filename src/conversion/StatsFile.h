#pragma once
// Burst and window statistics of a recording, from its cleaned velocities:
//   <base>_stats.csv    one row per window: where it starts, its samples,
//                       the fraction of good ones, mean and standard deviation
//                       of each component, turbulent kinetic energy, the six
//                       Reynolds stresses (kinematic), the slope of the
//                       streamwise spectrum and the dissipation rate (or
//                       "not determined")
//   <base>_spectra.csv  Welch spectra (Hann window) of each component per window
// or, as NetCDF, both tables in one file:
//   <base>_stats.nc     the window table along `window`, the spectra along
//                       `spectrum_row` (window number, frequency, densities)

#include "analysis/QcPipeline.h"
#include "analysis/TurbulenceStats.h"
#include "conversion/ZorvFile.h"

#include <array>
#include <string>
#include <vector>

namespace kestra {

inline constexpr const char* kStatsEnding = "_stats.csv";
inline constexpr const char* kSpectraEnding = "_spectra.csv";
inline constexpr const char* kStatsNetCdfEnding = "_stats.nc";
inline constexpr double kDefaultStatsWindowSeconds = 600.0;
// Welch segments: at most this many samples (fewer in short windows).
inline constexpr std::size_t kMaxSpectrumSegment = 1024;

struct StatsOptions {
    double windowSeconds = kDefaultStatsWindowSeconds;
    QcSettings qc;
    // CSV (two files) or NetCDF (one).
    OutputFormat format = OutputFormat::Csv;
};

// One window's figures and spectra.
struct StatsWindow {
    std::size_t firstSample = 0; // from 1
    int burst = 0;
    WindowStats stats;
    DissipationResult dissipation;
    std::vector<double> frequency;        // empty: too short for a spectrum
    std::array<std::vector<double>, 3> psd;
};

// Writes the windows as NetCDF to `path`. False with message set on failure
// (or in a build without NetCDF).
bool WriteStatsNetCdf(const std::string& path, const std::vector<StatsWindow>& windows, double samplingRateHz,
                      const std::string& inputPath, std::string& message);

// Cleans the velocities of `file` and writes the outputs. False, with
// message set, when the file cannot be read or an output not written.
bool WriteFileStatistics(CZorvFile& file, const std::string& base, const StatsOptions& options, std::string& message);

} // namespace kestra
