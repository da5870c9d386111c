#pragma once
// What the data viewer draws of a time span of a recording: each channel's
// lines reduced to the lowest and highest value per pixel column, the flagged
// samples (one marker per column and component), the statistics of the span
// and the spectra of its cleaned velocities. Computed on a worker; the window
// only hands the points to its charts.

#include "analysis/TurbulenceStats.h"
#include "app/ViewerRecording.h"

#include <array>
#include <vector>

namespace kestra::app {

enum ViewerChannel { kViewVelocity, kViewAmplitude, kViewSnr, kViewCorrelation };
inline constexpr int kViewerChannels = 4;

// Points in drawing order; a NaN y breaks the line.
struct ViewerLine {
    std::vector<double> x, y;
    std::size_t Size() const { return x.size(); }
};

struct ViewerPicture {
    double from = 0.0, to = 0.0; // the span, s since 1970
    std::size_t first = 0, count = 0; // its samples
    std::array<std::array<ViewerLine, 3>, kViewerChannels> lines;
    // Markers at the measured velocity of flagged samples.
    std::array<ViewerLine, 3> flagged;
    std::array<std::size_t, 3> flaggedSamples{};
    WindowStats stats;
    DissipationResult dissipation;
    // Welch spectra of the cleaned velocities (empty when the span is too short).
    std::vector<double> frequency;
    std::array<std::vector<double>, 3> psd;
    std::size_t spectrumSamples = 0;
};

// Above this many samples the spectra average evenly spread pieces of the
// span instead of all of it, so a zoom out stays quick.
inline constexpr std::size_t kMaxSpectrumSamples = 1u << 15;
inline constexpr std::size_t kSpectrumPieces = 8;

// The picture of [from, to] at `columns` pixel columns. A span with at most
// two samples per column keeps every sample.
ViewerPicture DrawViewerPicture(const ViewerRecording& recording, const ViewerQuality& quality, double from,
                                double to, int columns);

} // namespace kestra::app
