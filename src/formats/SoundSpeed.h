#pragma once
// Speed of sound in sea water and the instrument's sound speed table.

#include <array>
#include <cstdint>

namespace kestra {

// UNESCO 1983 (Chen and Millero) speed of sound in sea water, m/s.
// T in degrees C, S in ppt, P in bar (gauge; pass dbar / 10).
double SoundSpeedUnesco(double temperatureC, double salinityPpt, double pressureBar);

inline constexpr int kSoundSpeedTableSize = 90;
inline constexpr double kSoundSpeedTableFirstC = -4.0;
inline constexpr double kSoundSpeedTableStepC = 0.5;

// Entry i = round(c(-4.0 + 0.5 i, S, 0) * 16384 / 1500), clamped to
// 0..65535, rounding half away from zero.
std::array<std::uint16_t, kSoundSpeedTableSize> SoundSpeedTable(double salinityPpt);

} // namespace kestra
