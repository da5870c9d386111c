#pragma once
// Robust location and scale of a sample: the median and the median absolute
// deviation scaled to a normal distribution's standard deviation.

#include <span>

namespace kestra {

// 1 / the normal distribution's 75th percentile: MAD * this estimates sigma.
inline constexpr double kMadToSigma = 1.4826;

// Median of x; reorders x. NaN when empty.
double MedianInPlace(std::span<double> x);

// Median of x, using scratch (at least x.size() values) as working space.
double Median(std::span<const double> x, std::span<double> scratch);

// kMadToSigma * median |x - median(x)|; falls back to the standard deviation
// when more than half the values are equal (quantised, quiet data), so a lone
// outlier still stands out. scratch as for Median.
double RobustSigma(std::span<const double> x, std::span<double> scratch);

} // namespace kestra
