#pragma once
// Position of the boundary echo in a probe check amplitude profile.

#include <cstdint>
#include <span>

namespace kestra {

// No estimate for a beam or for the combination.
inline constexpr float kNoBoundary = -1.0f;

// Boundary position in range samples for one beam's amplitude profile, or
// kNoBoundary: the search needs more than 125 samples, a rise of 15 counts
// over 5 samples from sample 110 on, and a peak whose 11-point parabola fit
// lies inside the profile and is curved (|a| > 0.01).
float EstimateBoundary(std::span<const std::uint8_t> profile);

// One estimate from the per-beam estimates (1 to 3 values; anything else
// gives kNoBoundary).
float CombineBoundaryEstimates(std::span<const float> beams);

} // namespace kestra
