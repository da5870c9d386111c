#pragma once
// Range from the probe of a probe check sample.

namespace kestra {

inline constexpr double kNoDistance = -99999.0;

// Distance from the probe in mm of sample index x at sound speed c (m/s), or
// -99999 where the geometry gives none.
double ProbeDistance(double x, double soundSpeed);

} // namespace kestra
