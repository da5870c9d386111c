#pragma once
// Spike detection for one velocity component: phase-space thresholding
// (Goring & Nikora 2002, with Wahl's 2003 robust estimates: the median for
// the mean and the MAD for the standard deviation) and Goring & Nikora's
// acceleration thresholding, both repeated until no new spike turns up.
// A record in bursts is despiked burst by burst (the caller hands one burst
// at a time); a continuous record in consecutive windows.

#include "analysis/QcFlags.h"

#include <cstddef>
#include <span>
#include <vector>

namespace kestra {

enum class DespikeMethod { None, PhaseSpace, Acceleration };

struct DespikeOptions {
    DespikeMethod method = DespikeMethod::PhaseSpace;
    // Samples per window; 0: the whole series is one window.
    std::size_t window = 0;
    // Needed by the acceleration method.
    double samplingRateHz = 0.0;
    // Acceleration method: the limit in g and the velocity band in standard
    // deviations beyond which a fast change counts (Goring & Nikora suggest 1 to 1.5 for both).
    double accelerationLimitG = 1.0;
    double accelerationBandSigmas = 1.5;
    // A guard: the methods converge in a handful of passes.
    int maxIterations = 50;
};

// Fewer good samples than this in a window: it is left alone.
inline constexpr std::size_t kMinDespikeSamples = 8;
inline constexpr double kStandardGravity = 9.80665; // m/s^2

// Working memory, grown once to the longest window and then reused.
class CDespikeWorkspace {
public:
    void Reserve(std::size_t samples);

private:
    friend class CDespiker;
    std::vector<double> m_x, m_u, m_du, m_d2u, m_scratch;
    std::vector<std::size_t> m_index;
    std::vector<unsigned char> m_spike;
};

// Adds PhaseSpaceSpike or AccelerationSpike to flags[i] for each spike in
// velocity[i]. Samples already flagged for another reason are left out, as
// gaps. Returns the number of spikes found.
std::size_t FlagSpikes(std::span<const double> velocity, std::span<QcFlagWord> flags,
                       const DespikeOptions& options, CDespikeWorkspace& workspace);

enum class Replacement { None, LastValid, Linear };

// Writes velocity to out with each flagged sample replaced: by the last good
// value before it (or the first after it at the start), or by a straight line
// between the good values around it (the nearest good value at either end).
// Replaced samples gain QcFlag::Replaced. With Replacement::None, or without a
// single good sample, out is a copy. out may be velocity itself.
void ReplaceFlagged(std::span<const double> velocity, std::span<QcFlagWord> flags, Replacement mode,
                    std::span<double> out);

} // namespace kestra
