#pragma once
// Quality control per sample and beam: correlation, signal-to-noise ratio,
// the velocity range of the plan and the record's own checksum.

#include "analysis/QcFlags.h"

#include <array>
#include <cstdint>
#include <span>

namespace kestra {

inline constexpr int kQcComponents = 3;
inline constexpr double kDefaultMinCorrelation = 70.0; // percent
inline constexpr double kDefaultMinSnr = 5.0;          // dB

struct QcThresholds {
    double minCorrelation = kDefaultMinCorrelation;
    double minSnr = kDefaultMinSnr;
    // |velocity| above this is out of range; 0 or less: no range test.
    double velocityLimit = 0.0;
};

// Columns of n samples; slot k holds beam k's correlation and SNR and the
// k-th velocity component.
struct QcInput {
    std::array<std::span<const double>, kQcComponents> velocity;
    std::array<std::span<const double>, kQcComponents> snr;
    std::array<std::span<const std::uint8_t>, kQcComponents> correlation;
    // Non-zero where the record failed its checksum; may be empty.
    std::span<const std::uint8_t> checksumFailed;
    int components = kQcComponents;
    // Velocities in XYZ or ENU mix every beam: a doubtful beam then taints
    // every component. In beam coordinates each beam stands alone.
    bool beamCoordinates = false;
};

// Sets the quality reasons of each sample into flags[k] (which must hold as
// many words as the input has samples); other bits already set are kept.
void ApplyQualityControl(const QcInput& in, const QcThresholds& t,
                         const std::array<std::span<QcFlagWord>, kQcComponents>& flags);

} // namespace kestra
