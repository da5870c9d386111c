#pragma once
// The ASCII recording line written for each velocity sample.

#include "formats/CurrentData.h"
#include "formats/SensorData.h"

#include <cstddef>

namespace kestra {

// Room for the longest line (every field at its widest, three beams).
inline constexpr std::size_t kAsciiLineCapacity = 512;

// Formats the line for the velocity record in `current` with the last system
// data in `sensor`, ended by CR LF, into `out` (kAsciiLineCapacity bytes).
// Returns the length written.
std::size_t FormatAsciiLine(const CCurrentData& current, const CSensorData& sensor, char* out);

} // namespace kestra
